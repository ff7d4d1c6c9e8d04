#include "RegExpAutomaton.h"

#include <algorithm>
#include <stdexcept>

namespace zy::search {

int TRE_NFA::NewState() {
  states_.emplace_back();
  return static_cast<int>(states_.size()) - 1;
}

void TRE_NFA::AddTransition(int from, RECode low, RECode high, int to, bool empty) {
  states_[from].push_back({low, high, to, empty});
}

void TRE_NFA::Run() {
  states_.clear();
  EntryState = NewState();
  ExitState = NewState();
  GenerateStateList(parser_.Root(), EntryState, ExitState);
}

void TRE_NFA::GenerateStateList(const RE_ParseTreeNode_t *node, int from, int to) {
  switch (node->op) {
  case reop_Char:
    AddTransition(from, node->low, node->high, to);
    break;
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
    GenerateStateList(node->left, from, middle);
    GenerateStateList(node->right, middle, to);
    break;
  }
  case reop_Union:
    GenerateStateList(node->left, from, to);
    GenerateStateList(node->right, from, to);
    break;
  case reop_Closure: {
    int s1 = NewState();
    int s2 = NewState();
    AddTransition(from, 0, 0, s1, true);
    GenerateStateList(node->left, s1, s2);
    AddTransition(s2, 0, 0, s1, true);
    AddTransition(s1, 0, 0, to, true);
    break;
  }
  case reop_Empty:
    AddTransition(from, 0, 0, to, true);
    break;
  default:
    throw std::runtime_error("This cannot happen in TRE_NFA.GenerateStateList");
  }
}

void TRE_DFA::Close(std::vector<int> &set) const {
  const auto &states = nfa_.States();
  std::vector<char> in(states.size(), 0);
  for (int s : set)
    in[s] = 1;
  std::vector<int> stack(set);
  while (!stack.empty()) {
    int s = stack.back();
    stack.pop_back();
    for (const auto &t : states[s])
      if (t.empty && !in[t.target]) {
        in[t.target] = 1;
        set.push_back(t.target);
        stack.push_back(t.target);
      }
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

int TRE_DFA::RegisterState(std::vector<int> set) {
  auto it = index_.find(set);
  if (it != index_.end())
    return it->second;
  if (states_.size() >= kMaxStates)
    throw ERegExpParser(kTooComplexMessage, 1);
  RE_DFAState_t state;
  state.accepting = std::binary_search(set.begin(), set.end(), nfa_.ExitState);
  state.nfaStates = set;
  states_.push_back(std::move(state));
  int id = static_cast<int>(states_.size()) - 1;
  index_.emplace(std::move(set), id);
  return id;
}

void TRE_DFA::ComputeMoves(int state) {
  // Every range is cut at every other range's bounds, so the moves are
  // disjoint even where anchor codes overlap the leaves of a class.
  struct Edge {
    uint32_t low, high;
    int target;
  };
  std::vector<Edge> edges;
  std::vector<uint32_t> bounds;
  for (int s : states_[state].nfaStates)
    for (const auto &t : nfa_.States()[s])
      if (!t.empty) {
        edges.push_back({t.low, t.high, t.target});
        bounds.push_back(t.low);
        bounds.push_back(uint32_t(t.high) + 1);
      }
  if (edges.empty())
    return;
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.low < b.low; });

  std::vector<RE_DFATransition_t> moves;
  std::vector<const Edge *> active;
  size_t next = 0;
  for (size_t b = 0; b + 1 < bounds.size(); ++b) {
    uint32_t low = bounds[b], high = bounds[b + 1] - 1;
    active.erase(std::remove_if(active.begin(), active.end(),
                                [low](const Edge *e) { return e->high < low; }),
                 active.end());
    while (next < edges.size() && edges[next].low <= low)
      active.push_back(&edges[next++]);
    if (active.empty())
      continue;
    std::vector<int> targets;
    for (const Edge *e : active)
      targets.push_back(e->target);
    Close(targets);
    int target = RegisterState(std::move(targets));
    if (!moves.empty() && moves.back().target == target && moves.back().high + 1u == low)
      moves.back().high = static_cast<RECode>(high);
    else
      moves.push_back({static_cast<RECode>(low), static_cast<RECode>(high), target});
  }
  states_[state].transitions = std::move(moves);
}

void TRE_DFA::Run() {
  states_.clear();
  index_.clear();
  std::vector<int> initial{nfa_.EntryState};
  Close(initial);
  InitialState = RegisterState(std::move(initial));
  for (size_t i = 0; i < states_.size(); ++i) {
    states_[i].visited = true;
    ComputeMoves(static_cast<int>(i));
  }
  CheckPlainString();
}

int TRE_DFA::NextState(int state, RECode code) const {
  const auto &ts = states_[state].transitions;
  auto it = std::upper_bound(ts.begin(), ts.end(), code,
                             [](RECode c, const RE_DFATransition_t &t) { return c < t.low; });
  if (it == ts.begin())
    return -1;
  --it;
  return code <= it->high ? it->target : -1;
}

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
struct Literals {
  bool exact = false;            // the node matches exactly one string: `all`
  std::vector<RECode> all, prefix, suffix, must;
};

void Longest(std::vector<RECode> &best, const std::vector<RECode> &v) {
  if (v.size() > best.size())
    best = v;
}

Literals Analyse(const RE_ParseTreeNode_t *n) {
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
    Literals a = Analyse(n->left), b = Analyse(n->right);
    auto join = [](std::vector<RECode> x, const std::vector<RECode> &y) {
      x.insert(x.end(), y.begin(), y.end());
      return x;
    };
    r.exact = a.exact && b.exact;
    r.all = r.exact ? join(a.all, b.all) : std::vector<RECode>{};
    r.prefix = a.exact ? join(a.all, b.prefix) : a.prefix;
    r.suffix = b.exact ? join(a.suffix, b.all) : b.suffix;
    r.must = a.must;
    Longest(r.must, b.must);
    Longest(r.must, join(a.suffix, b.prefix));
    Longest(r.must, r.prefix);
    Longest(r.must, r.suffix);
    return r;
  }
  case reop_Union: {
    Literals a = Analyse(n->left), b = Analyse(n->right);
    if (a.exact && b.exact && a.all == b.all)
      return a;
    size_t k = 0;
    while (k < a.prefix.size() && k < b.prefix.size() && a.prefix[k] == b.prefix[k])
      ++k;
    r.prefix.assign(a.prefix.begin(), a.prefix.begin() + static_cast<ptrdiff_t>(k));
    k = 0;
    while (k < a.suffix.size() && k < b.suffix.size() &&
           a.suffix[a.suffix.size() - 1 - k] == b.suffix[b.suffix.size() - 1 - k])
      ++k;
    r.suffix.assign(a.suffix.end() - static_cast<ptrdiff_t>(k), a.suffix.end());
    if (a.must == b.must)
      r.must = a.must;
    Longest(r.must, r.prefix);
    Longest(r.must, r.suffix);
    return r;
  }
  default: // closures match the empty string; anchors stand for unknown codes
    return r;
  }
}
} // namespace

std::vector<RECode> RequiredCodes(const RE_ParseTreeNode_t *root) {
  return root ? Analyse(root).must : std::vector<RECode>{};
}

} // namespace zy::search
