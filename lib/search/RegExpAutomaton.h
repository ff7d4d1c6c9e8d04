#pragma once

// Parse tree -> nondeterministic automaton -> deterministic automaton over
// 16-bit character codes.

#include "RegExpParser.h"

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace zy::search {

struct RE_NFATransition_t {
  RECode low, high;
  int target;
  bool empty; // an empty move; no code is set aside to mark it
};

class TRE_NFA {
public:
  // Beyond this many states and transitions together a pattern is refused:
  // a subtree under nested "+" is generated once per use.
  static constexpr size_t kMaxSize = 2000000;

  TRE_NFA(const TREParser &parser, RECode lineHead, RECode lineTail)
      : parser_(parser), lineHead_(lineHead), lineTail_(lineTail) {}
  void Run();

  int EntryState = 0;
  int ExitState = 1;
  size_t StateCount() const { return first_.empty() ? 0 : first_.size() - 1; }
  // The transitions leaving a state.
  std::span<const RE_NFATransition_t> Transitions(int state) const {
    return {transitions_.data() + first_[static_cast<size_t>(state)],
            transitions_.data() + first_[static_cast<size_t>(state) + 1]};
  }

private:
  int NewState();
  void AddTransition(int from, RECode low, RECode high, int to, bool empty = false);
  void GenerateStateList(const RE_ParseTreeNode_t *node, int from, int to);
  void Grow();

  const TREParser &parser_;
  RECode lineHead_, lineTail_;
  // Made as (from, transition) pairs, then grouped by state: the transitions
  // of state s are transitions_[first_[s], first_[s + 1]).
  int stateCount_ = 0;
  std::vector<std::pair<int, RE_NFATransition_t>> made_;
  std::vector<RE_NFATransition_t> transitions_;
  std::vector<uint32_t> first_;
  size_t size_ = 0;
};

// Hash of a sorted set of state numbers.
struct IntSetHash {
  size_t operator()(const std::vector<int> &v) const {
    size_t h = 1469598103934665603ull;
    for (int x : v)
      h = (h ^ static_cast<size_t>(x)) * 1099511628211ull;
    return h;
  }
};

struct RE_DFATransition_t {
  RECode low, high;
  int target;
};

struct RE_DFAState_t {
  uint32_t setBegin = 0, setSize = 0; // its NFA states, sorted, in the construction's pool
  bool visited = false;
  bool accepting = false;
  std::vector<RE_DFATransition_t> transitions; // ascending, pairwise disjoint
};

class TRE_DFA {
public:
  // Subset construction can grow exponentially with the pattern: beyond
  // these a pattern is refused. The work counts the NFA states and
  // transitions looked at, which bounds the time a pattern may take.
  static constexpr size_t kMaxStates = 250000;
  static constexpr size_t kMaxTransitions = 4000000;
  static constexpr size_t kMaxWork = 12000000;

  explicit TRE_DFA(const TRE_NFA &nfa) : nfa_(nfa) {}
  // Builds the automaton; the sets of NFA states are dropped afterwards.
  void Run();

  int InitialState = 0;
  // Codes that every match holds in this order, one after the other (may be
  // empty); the file scan looks for them before running the automaton.
  std::vector<RECode> RequiredCodes;
  // Codes every match ends with (may be empty).
  std::vector<RECode> EndingCodes;
  bool IsPlainString = false;
  std::string PlainString;
  std::vector<RECode> PlainCodes;
  const std::vector<RE_DFAState_t> &States() const { return states_; }
  // The target of the transition whose range holds the code, or -1.
  int NextState(int state, RECode code) const;

private:
  struct Edge {
    uint32_t low, high;
    int target;
  };
  void Close(std::vector<int> &set);
  int RegisterState(const std::vector<int> &set);
  void ComputeMoves(int state);
  void CheckPlainString();
  void Spend(size_t work);

  const TRE_NFA &nfa_;
  std::vector<RE_DFAState_t> states_;
  // Construction only: the states' NFA sets one after the other, the states
  // by the hash of their set, closure membership by stamp, and scratch.
  std::vector<int> pool_;
  std::unordered_multimap<size_t, int> index_;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;
  std::vector<int> stack_, targets_;
  std::vector<Edge> edges_;
  std::vector<uint32_t> bounds_;
  std::vector<const Edge *> active_;
  size_t work_ = 0, transitions_ = 0;
};

// A long run of codes found in every string the tree matches (Held), and
// the codes every such string ends with (Ending), as far as a walk over the
// tree can tell (anchors count as unknown characters); runs are cut to a few
// dozen codes, enough for the scan to look for.
struct TRequiredCodes {
  std::vector<RECode> Held, Ending;
};
TRequiredCodes RequiredCodes(const TREParseTree &tree);

} // namespace zy::search
