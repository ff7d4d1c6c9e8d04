#pragma once

// Parse tree -> nondeterministic automaton -> deterministic automaton over
// 16-bit character codes.

#include "RegExpParser.h"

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
  TRE_NFA(const TREParser &parser, RECode lineHead, RECode lineTail)
      : parser_(parser), lineHead_(lineHead), lineTail_(lineTail) {}
  void Run();

  int EntryState = 0;
  int ExitState = 1;
  const std::vector<std::vector<RE_NFATransition_t>> &States() const { return states_; }

private:
  int NewState();
  void AddTransition(int from, RECode low, RECode high, int to, bool empty = false);
  void GenerateStateList(const RE_ParseTreeNode_t *node, int from, int to);

  const TREParser &parser_;
  RECode lineHead_, lineTail_;
  std::vector<std::vector<RE_NFATransition_t>> states_;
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
  std::vector<int> nfaStates; // sorted
  bool visited = false;
  bool accepting = false;
  std::vector<RE_DFATransition_t> transitions; // ascending, pairwise disjoint
};

class TRE_DFA {
public:
  // Beyond this many states a pattern is refused: subset construction can
  // grow exponentially with the pattern.
  static constexpr size_t kMaxStates = 20000;

  explicit TRE_DFA(const TRE_NFA &nfa) : nfa_(nfa) {}
  void Run();

  int InitialState = 0;
  // Codes that every match holds in this order, one after the other (may be
  // empty); the file scan looks for them before running the automaton.
  std::vector<RECode> RequiredCodes;
  bool IsPlainString = false;
  std::string PlainString;
  std::vector<RECode> PlainCodes;
  const std::vector<RE_DFAState_t> &States() const { return states_; }
  // The target of the transition whose range holds the code, or -1.
  int NextState(int state, RECode code) const;

private:
  void Close(std::vector<int> &set) const;
  int RegisterState(std::vector<int> set);
  void ComputeMoves(int state);
  void CheckPlainString();

  const TRE_NFA &nfa_;
  std::vector<RE_DFAState_t> states_;
  std::unordered_map<std::vector<int>, int, IntSetHash> index_;
};

// The longest run of codes found in every string the tree matches, as far as
// a simple walk over the tree can tell (anchors count as unknown characters).
std::vector<RECode> RequiredCodes(const RE_ParseTreeNode_t *root);

inline constexpr char kTooComplexMessage[] = "正規表現が複雑すぎます。";

} // namespace zy::search
