/*
 * Builds a nondeterministic automaton from the parse tree, makes it deterministic by following
 * sets of its states over ranges of codes, and separately gathers from the tree the runs of codes
 * a match must hold. TRE_NFA::Run has to finish before TRE_DFA::Run, which reads the states and
 * moves through a reference. Both count what they make or look at and throw ERegExpParser past a
 * limit, so an oversized pattern is refused. RequiredCodes needs neither automaton, just the tree.
 */
#include "RegExpAutomaton.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zy::search {

void TRE_NFA::Grow() {
  if (++size_ > kMaxSize)
    throw ERegExpParser(kTooComplexMessage, 1);
}

int TRE_NFA::NewState() {
  Grow();
  return stateCount_++;
}

void TRE_NFA::AddTransition(int from, RECode low, RECode high, int to, bool empty) {
  Grow();
  made_.push_back({from, {low, high, to, empty}});
}

// Entry and exit are made first, as states 0 and 1; GenerateStateList compares against them to
// tell whether an anchor stands at an end of the pattern.
void TRE_NFA::Run() {
  made_.clear();
  stateCount_ = 0;
  size_ = 0;
  EntryState = NewState();
  ExitState = NewState();
  GenerateStateList(parser_.Root(), EntryState, ExitState);
  // Group the transitions by their state, keeping the order they were made in.
  first_.assign(static_cast<size_t>(stateCount_) + 1, 0);
  // first_[s + 1] counts the moves of state s, and the running sum turns it into their end. Counts
  // of 2, 0 and 1 give 0, 2, 2, 3: state 1 has an empty range.
  for (const auto &m : made_)
    ++first_[static_cast<size_t>(m.first) + 1];
  for (size_t s = 1; s < first_.size(); ++s)
    first_[s] += first_[s - 1];
  transitions_.resize(made_.size());
  std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
  for (const auto &m : made_)
    transitions_[fill[static_cast<size_t>(m.first)]++] = m.second;
  made_ = {};
}

void TRE_NFA::GenerateStateList(const RE_ParseTreeNode_t *root, int entry, int exit) {
  // A concatenation is as deep as the pattern is long: the walk keeps its own
  // stack. Left children are taken first, so states are numbered in pattern
  // order.
  struct Item {
    const RE_ParseTreeNode_t *node;
    int from, to;
  };
  std::vector<Item> stack{{root, entry, exit}};
  while (!stack.empty()) {
    const auto [node, from, to] = stack.back();
    stack.pop_back();
    switch (node->op) {
    case reop_Char:
      AddTransition(from, node->low, node->high, to);
      break;
    // A union hands its own ends down, so in "a|^b" the caret still leaves EntryState and anchors.
    // In "a^b" it leaves a middle state and matches the character itself.
    case reop_LHead:
      // A caret anchors only where nothing can come before it.
      if (from == EntryState)
        AddTransition(from, lineHead_, lineHead_, to);
      else
        AddTransition(from, node->low, node->high, to);
      break;
    case reop_LTail:
      if (to == ExitState)
        AddTransition(from, lineTail_, lineTail_, to);
      else
        AddTransition(from, node->low, node->high, to);
      break;
    case reop_Concat: {
      int middle = NewState();
      stack.push_back({node->right, middle, to});
      stack.push_back({node->left, from, middle});
      break;
    }
    case reop_Union:
      stack.push_back({node->right, from, to});
      stack.push_back({node->left, from, to});
      break;
    // from -> s1 -> to passes without reading a code; each round goes s1 -> operand -> s2 -> s1.
    // The loop has states of its own because from and to may be shared with other branches, which
    // must not be drawn into it.
    case reop_Closure: {
      int s1 = NewState();
      int s2 = NewState();
      AddTransition(from, 0, 0, s1, true);
      AddTransition(s2, 0, 0, s1, true);
      AddTransition(s1, 0, 0, to, true);
      stack.push_back({node->left, s1, s2});
      break;
    }
    case reop_Empty:
      AddTransition(from, 0, 0, to, true);
      break;
    default:
      throw std::runtime_error("This cannot happen in TRE_NFA.GenerateStateList");
    }
  }
}

void TRE_DFA::Spend(size_t work) {
  work_ += work;
  if (work_ > kMaxWork)
    throw ERegExpParser(kTooComplexMessage, 1);
}

// Adds every state reachable by empty moves. Raising the stamp unmarks all states at once; the
// marks are cleared just when it wraps to 0, since old ones could then equal a new stamp. The set
// leaves sorted and without duplicates, which RegisterState needs to compare sets and search them.
void TRE_DFA::Close(std::vector<int> &set) {
  if (++stamp_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    stamp_ = 1;
  }
  for (int s : set)
    mark_[static_cast<size_t>(s)] = stamp_;
  stack_.assign(set.begin(), set.end());
  while (!stack_.empty()) {
    int s = stack_.back();
    stack_.pop_back();
    const auto ts = nfa_.Transitions(s);
    Spend(ts.size() + 1);
    for (const auto &t : ts)
      if (t.empty && mark_[static_cast<size_t>(t.target)] != stamp_) {
        mark_[static_cast<size_t>(t.target)] = stamp_;
        set.push_back(t.target);
        stack_.push_back(t.target);
      }
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

int TRE_DFA::RegisterState(const std::vector<int> &set) {
  const size_t hash = IntSetHash{}(set);
  // Different sets can share a hash, so the sets themselves are compared. An equal set has to give
  // back its old number, as this is what closes the loops of the automaton.
  for (auto [it, end] = index_.equal_range(hash); it != end; ++it) {
    const RE_DFAState_t &st = states_[static_cast<size_t>(it->second)];
    if (st.setSize == set.size() && std::equal(set.begin(), set.end(), pool_.begin() + st.setBegin))
      return it->second;
  }
  if (states_.size() >= kMaxStates)
    throw ERegExpParser(kTooComplexMessage, 1);
  Spend(set.size());
  RE_DFAState_t state;
  state.accepting = std::binary_search(set.begin(), set.end(), nfa_.ExitState);
  state.setBegin = static_cast<uint32_t>(pool_.size());
  state.setSize = static_cast<uint32_t>(set.size());
  pool_.insert(pool_.end(), set.begin(), set.end());
  states_.push_back(state);
  int id = static_cast<int>(states_.size()) - 1;
  index_.emplace(hash, id);
  return id;
}

// Sweeps the sorted bounds with the ranges that cover the current piece in active_. Moves on a-z
// to 1 and on m-p to 2 give the pieces a-l {1}, m-p {1, 2} and q-z {1}, each set then closed and
// registered.
void TRE_DFA::ComputeMoves(int state) {
  // Every range is cut at every other range's bounds, so the moves are
  // disjoint even where anchor codes overlap the leaves of a class.
  edges_.clear();
  bounds_.clear();
  // This reference holds only until RegisterState below adds to states_, which may move the
  // elements; that is why the moves are stored at the end through the index again.
  const RE_DFAState_t &st = states_[static_cast<size_t>(state)];
  for (uint32_t k = 0; k < st.setSize; ++k) {
    const auto ts = nfa_.Transitions(pool_[st.setBegin + k]);
    Spend(ts.size() + 1);
    for (const auto &t : ts)
      if (!t.empty) {
        edges_.push_back({t.low, t.high, t.target});
        bounds_.push_back(t.low);
        bounds_.push_back(uint32_t(t.high) + 1);
      }
  }
  if (edges_.empty())
    return;
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
  std::sort(edges_.begin(), edges_.end(),
            [](const Edge &a, const Edge &b) { return a.low < b.low; });

  std::vector<RE_DFATransition_t> moves;
  active_.clear();
  size_t next = 0;
  for (size_t b = 0; b + 1 < bounds_.size(); ++b) {
    uint32_t low = bounds_[b], high = bounds_[b + 1] - 1;
    Spend(active_.size() + 1);
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [low](const Edge *e) { return e->high < low; }),
                  active_.end());
    while (next < edges_.size() && edges_[next].low <= low)
      active_.push_back(&edges_[next++]);
    if (active_.empty())
      continue;
    targets_.clear();
    for (const Edge *e : active_)
      targets_.push_back(e->target);
    Close(targets_);
    int target = RegisterState(targets_);
    // Neighbouring pieces with one target become one move: the three leaves of "[abc]" end as the
    // single move a-c.
    if (!moves.empty() && moves.back().target == target && moves.back().high + 1u == low) {
      moves.back().high = static_cast<RECode>(high);
    } else {
      if (++transitions_ > kMaxTransitions)
        throw ERegExpParser(kTooComplexMessage, 1);
      moves.push_back({static_cast<RECode>(low), static_cast<RECode>(high), target});
    }
  }
  states_[static_cast<size_t>(state)].transitions = std::move(moves);
}

void TRE_DFA::Run() {
  states_.clear();
  pool_.clear();
  index_.clear();
  mark_.assign(nfa_.StateCount(), 0);
  stamp_ = 0;
  work_ = transitions_ = 0;
  std::vector<int> initial{nfa_.EntryState};
  Close(initial);
  InitialState = RegisterState(initial);
  // The list grows while it is walked: ComputeMoves appends the states it discovers, and the loop
  // ends once no new set turns up.
  for (size_t i = 0; i < states_.size(); ++i) {
    states_[i].visited = true;
    ComputeMoves(static_cast<int>(i));
  }
  CheckPlainString();
  // Only the construction needs the sets; a cached automaton keeps its moves.
  pool_ = {};
  index_ = {};
  mark_ = {};
  stack_ = {};
  targets_ = {};
  edges_ = {};
  bounds_ = {};
  active_ = {};
}

// Finds the last move that starts at or below the code, which works because moves are ascending
// and disjoint. With a-f and m-z, 'h' lands on a-f and fails its upper bound, giving -1. The state
// must be a valid index, so a returned -1 may not be passed back in.
int TRE_DFA::NextState(int state, RECode code) const {
  const auto &ts = states_[state].transitions;
  auto it = std::upper_bound(ts.begin(), ts.end(), code,
                             [](RECode c, const RE_DFATransition_t &t) { return c < t.low; });
  if (it == ts.begin())
    return -1;
  --it;
  return code <= it->high ? it->target : -1;
}

// Follows the automaton while each state has one move on one code. "ab" is plain; "ab?" is not, as
// the state after 'a' accepts and still has a move. An empty pattern counts as plain with an empty
// string, and an anchor's code is collected like any other.
void TRE_DFA::CheckPlainString() {
  IsPlainString = false;
  PlainString.clear();
  PlainCodes.clear();
  int s = InitialState;
  std::vector<char> seen(states_.size(), 0);
  while (!states_[s].transitions.empty()) {
    const auto &st = states_[s];
    if (st.transitions.size() > 1 || st.transitions[0].low != st.transitions[0].high ||
        st.accepting || seen[s]) {
      PlainString.clear();
      PlainCodes.clear();
      return;
    }
    seen[s] = 1;
    PlainCodes.push_back(st.transitions[0].low);
    PlainString += RECharToStr(st.transitions[0].low);
    s = st.transitions[0].target;
  }
  IsPlainString = true;
}

namespace {

// Runs longer than this are cut: the scan needs no longer needle, and a
// concatenation as long as the pattern would otherwise copy its runs at every
// level.
constexpr size_t kMaxRun = 64;

// What is known of every string a node matches: how it starts, how it ends, and a run it holds
// somewhere. An empty run means nothing is known, or that the node matches the empty string.
struct Literals {
  bool exact = false; // the node matches exactly one string: `all`
  std::vector<RECode> all, prefix, suffix, must;
};

void Longest(std::vector<RECode> &best, const std::vector<RECode> &v) {
  if (v.size() > best.size())
    best = v;
}

std::vector<RECode> Join(const std::vector<RECode> &x, const std::vector<RECode> &y) {
  std::vector<RECode> r;
  r.reserve(x.size() + y.size());
  r.insert(r.end(), x.begin(), x.end());
  r.insert(r.end(), y.begin(), y.end());
  return r;
}

// Any part of a run found in every match is found in every match too.
std::vector<RECode> Head(std::vector<RECode> v) {
  if (v.size() > kMaxRun)
    v.resize(kMaxRun);
  return v;
}
std::vector<RECode> Tail(std::vector<RECode> v) {
  if (v.size() > kMaxRun)
    v.erase(v.begin(), v.end() - static_cast<ptrdiff_t>(kMaxRun));
  return v;
}

// The runs of a node from those of its children (either may be null).
Literals Combine(const RE_ParseTreeNode_t *n, const Literals *a, const Literals *b) {
  Literals r;
  switch (n->op) {
  case reop_Char:
    if (n->low == n->high) {
      r.exact = true;
      r.all = r.prefix = r.suffix = r.must = {n->low};
    }
    return r;
  case reop_Empty:
    r.exact = true;
    return r;
  case reop_Concat: {
    // Two exact parts of 40 codes make 80, over the limit of 64: the result is not exact, but
    // keeps the first 64 codes as prefix and the last 64 as suffix. A prefix may grow into b only
    // when a is exact, else unknown codes lie between.
    r.exact = a->exact && b->exact && a->all.size() + b->all.size() <= kMaxRun;
    if (r.exact)
      r.all = Join(a->all, b->all);
    r.prefix = a->exact ? Head(Join(a->all, b->prefix)) : a->prefix;
    r.suffix = b->exact ? Tail(Join(a->suffix, b->all)) : b->suffix;
    r.must = a->must;
    Longest(r.must, b->must);
    // A run can cross the seam: "(.ab)(cd.)" holds "abcd", though neither side does alone.
    Longest(r.must, Head(Join(a->suffix, b->prefix)));
    Longest(r.must, r.prefix);
    Longest(r.must, r.suffix);
    return r;
  }
  // Only what both alternatives share survives: "cat|cut" keeps the prefix "c" and the suffix "t",
  // and must becomes "c", as Longest keeps the earlier run on a tie.
  case reop_Union: {
    if (a->exact && b->exact && a->all == b->all)
      return *a;
    size_t k = 0;
    while (k < a->prefix.size() && k < b->prefix.size() && a->prefix[k] == b->prefix[k])
      ++k;
    r.prefix.assign(a->prefix.begin(), a->prefix.begin() + static_cast<ptrdiff_t>(k));
    k = 0;
    while (k < a->suffix.size() && k < b->suffix.size() &&
           a->suffix[a->suffix.size() - 1 - k] == b->suffix[b->suffix.size() - 1 - k])
      ++k;
    r.suffix.assign(a->suffix.end() - static_cast<ptrdiff_t>(k), a->suffix.end());
    if (a->must == b->must)
      r.must = a->must;
    Longest(r.must, r.prefix);
    Longest(r.must, r.suffix);
    return r;
  }
  default: // closures match the empty string; anchors stand for unknown codes
    return r;
  }
}

// A closure has a child too but is left out: it may match without its operand, so the runs in
// there prove nothing.
bool HasOperands(const RE_ParseTreeNode_t *n) {
  return n->op == reop_Concat || n->op == reop_Union;
}

} // namespace

TRequiredCodes RequiredCodes(const TREParseTree &tree) {
  const RE_ParseTreeNode_t *root = tree.Root;
  if (!root)
    return {};
  // Nodes are shared (a leaf, the operand of "+"), and a tree is as deep as
  // its pattern is long: each node is combined once, in a walk with its own
  // stack, and its runs are dropped once every parent has taken them.
  std::vector<uint32_t> uses(tree.IdCount(), 0);
  // The root has no parent; this one use keeps its result from being released before the return.
  uses[root->id] = 1;
  std::vector<const RE_ParseTreeNode_t *> todo{root};
  while (!todo.empty()) {
    const RE_ParseTreeNode_t *n = todo.back();
    todo.pop_back();
    if (HasOperands(n))
      for (const RE_ParseTreeNode_t *c : {n->left, n->right})
        if (uses[c->id]++ == 0)
          todo.push_back(c);
  }
  std::vector<std::unique_ptr<Literals>> done(tree.IdCount());
  struct Frame {
    const RE_ParseTreeNode_t *node;
    bool opened;
  };
  std::vector<Frame> stack{{root, false}};
  while (!stack.empty()) {
    const RE_ParseTreeNode_t *n = stack.back().node;
    if (done[n->id]) {
      stack.pop_back();
      continue;
    }
    if (HasOperands(n) && !stack.back().opened) {
      // Set before the pushes, which may move the frames in memory.
      stack.back().opened = true;
      stack.push_back({n->right, false});
      stack.push_back({n->left, false});
      continue;
    }
    stack.pop_back();
    if (!HasOperands(n)) {
      done[n->id] = std::make_unique<Literals>(Combine(n, nullptr, nullptr));
      continue;
    }
    auto r =
        std::make_unique<Literals>(Combine(n, done[n->left->id].get(), done[n->right->id].get()));
    // In "aa" both operands are the same leaf: it was counted twice and is released at the second
    // step, after Combine has read it.
    for (const RE_ParseTreeNode_t *c : {n->left, n->right})
      if (--uses[c->id] == 0)
        done[c->id].reset();
    done[n->id] = std::move(r);
  }
  return {std::move(done[root->id]->must), std::move(done[root->id]->suffix)};
}

} // namespace zy::search
