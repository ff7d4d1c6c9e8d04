/*
 * Turns a pattern of Shift-JIS bytes into a tree whose leaves are ranges of 16-bit codes.
 * GetREChar and ParseEscape read codes at a 1-based index, TREScanner makes tokens of them, and
 * TREParser builds the nodes with one token of lookahead: each parsing step expects its first
 * token to be current and leaves the one after its last current. The tree owns the nodes and
 * shares equal leaves. Once the whole pattern is read, overlapping leaves are split, and bad
 * patterns end in an ERegExpParser carrying a position.
 */
#include "RegExpParser.h"

#include "lib/platform/SjisCodec.h"

#include <algorithm>

namespace zy::search {

namespace {
bool IsLead(unsigned char c) {
  return zy::IsSjisLeadByte(c);
}
// The index counts from 1 and must lie within the text; nothing is checked here.
unsigned char ByteAt(std::string_view text, int index) {
  return static_cast<unsigned char>(text[static_cast<size_t>(index - 1)]);
}
int HexValue(RECode c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}
} // namespace

// Reads one character and moves past it: the bytes 0x83 0x41 give 0x8341 and move the index by 2.
// At the end it returns 0 and stays put, so callers take 0 as the end of the text.
RECode GetREChar(std::string_view text, int &index) {
  int n = static_cast<int>(text.size());
  if (index > n)
    return 0;
  unsigned char c = ByteAt(text, index);
  if (IsLead(c)) {
    if (index == n)
      throw ERegExpParser(msg::kBadDoubleByte, index);
    RECode code = static_cast<RECode>(c << 8 | ByteAt(text, index + 1));
    index += 2;
    return code;
  }
  ++index;
  return c;
}

// Going back a single byte could land inside a character: after 0x83 0x5C the byte before is a
// trail byte that equals a backslash. The walk remembers where the last character began instead.
void UnGetREChar(std::string_view text, int &index) {
  if (index <= 1)
    return;
  // Walk from the start: a byte's role (lead, trail) depends on what precedes it.
  int i = 1, last = 1;
  while (i < index) {
    last = i;
    i += IsLead(ByteAt(text, i)) && i < static_cast<int>(text.size()) ? 2 : 1;
  }
  index = last;
}

// A code whose high byte is no lead byte yields its low byte alone: 0x0041 gives "A".
std::string RECharToStr(RECode code) {
  if (IsLead(static_cast<unsigned char>(code >> 8)))
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code & 0xFF));
}

// Expects the index just after the backslash and leaves it after the escape. A character with no
// special meaning stands for itself, which is how "\*" yields a star.
RECode ParseEscape(std::string_view text, int &index) {
  const int start = index;
  RECode c = GetREChar(text, index);
  switch (c) {
  case 0:
    throw ERegExpParser(msg::kBackslashAtEnd, index);
  case 'b':
    return 8;
  case 'r':
    return 13;
  case 'n':
    return 10;
  case 't':
    return 9;
  // Takes one to four hex digits and gives back the first character that is none: "\x41g" is 4 *
  // 16 + 1 = 65, with 'g' still to be read.
  case 'x': {
    unsigned value = 0;
    int digits = 0;
    while (digits < 4) {
      int before = index;
      RECode d = GetREChar(text, index);
      int v = HexValue(d);
      if (v < 0) {
        index = before;
        break;
      }
      value = value * 16 + static_cast<unsigned>(v);
      ++digits;
    }
    if (digits == 0)
      throw ERegExpParser(msg::kBadHex, index);
    return static_cast<RECode>(value);
  }
  default:
    break;
  }
  // Up to six octal digits: "\101" is 65. "\177777" is 65535, the largest code; "\200000" would be
  // 65536 and is refused before it can be cut to 16 bits.
  if (c >= '0' && c <= '7') {
    index = start; // the digit is read again as the first of the number
    unsigned value = 0;
    for (int digits = 0; digits < 6; ++digits) {
      int before = index;
      RECode d = GetREChar(text, index);
      if (d < '0' || d > '7') {
        index = before;
        break;
      }
      if (value * 8 + (d - '0') > 65535)
        throw ERegExpParser(msg::kBadOctal, index);
      value = value * 8 + (d - '0');
    }
    return static_cast<RECode>(value);
  }
  return c;
}

void TREScanner::SetPattern(std::string_view pattern) {
  pattern_.assign(pattern);
  index_ = 1;
  inBracket_ = false;
  token_ = retk_End;
  code_ = upper_ = 0;
}

// Operators lose their meaning inside brackets, so the scanner keeps a mode: an opening bracket
// switches it on for the next call, the closing one off.
REToken_t TREScanner::GetToken() {
  if (inBracket_) {
    token_ = GetTokenInBracket();
    if (token_ == retk_RBra)
      inBracket_ = false;
  } else {
    token_ = GetTokenStd();
    if (token_ == retk_LBra || token_ == retk_LBraNegative)
      inBracket_ = true;
  }
  return token_;
}

REToken_t TREScanner::GetTokenStd() {
  RECode c = GetREChar(pattern_, index_);
  // Kept for operators as well: the anchor nodes take the character's own code from here, for
  // carets and dollars that turn out to be ordinary characters.
  code_ = c;
  switch (c) {
  case 0:
    return retk_End;
  case '$':
    return retk_LTail;
  case '(':
    return retk_LPar;
  case ')':
    return retk_RPar;
  case '*':
    return retk_Star;
  case '+':
    return retk_Plus;
  case '.':
    return retk_Dot;
  case '?':
    return retk_QMark;
  case '|':
    return retk_Union;
  case ']':
    return retk_RBra;
  case '^':
    return retk_LHead;
  case '[': {
    // "[^" is one token, so a character is read ahead and given back when it is not the caret.
    int before = index_;
    RECode d = GetREChar(pattern_, index_);
    if (d == 0)
      throw ERegExpParser(msg::kNeedRBracket, index_);
    if (d == '^')
      return retk_LBraNegative;
    index_ = before;
    return retk_LBra;
  }
  case '\\':
    code_ = ParseEscape(pattern_, index_);
    return retk_Char;
  default:
    return retk_Char;
  }
}

REToken_t TREScanner::GetTokenInBracket() {
  RECode c = GetREChar(pattern_, index_);
  if (c == 0)
    throw ERegExpParser(msg::kNeedRBracket, index_);
  if (c == ']') {
    code_ = c;
    return retk_RBra;
  }
  // An escape is resolved after the test for "]" and before the one for a hyphen, so "\]" and "\-"
  // are members.
  if (c == '\\')
    c = ParseEscape(pattern_, index_);
  int beforeD = index_;
  RECode d = GetREChar(pattern_, index_);
  if (d == 0)
    throw ERegExpParser(msg::kNeedRBracket, index_);
  if (d == '-') {
    int beforeE = index_;
    RECode e = GetREChar(pattern_, index_);
    if (e == 0)
      throw ERegExpParser(msg::kNeedRBracket, index_);
    if (e == ']') {
      // A hyphen right before the closing bracket is a member of its own.
      (void)beforeE;
      // Back to the hyphen, not to the bracket: "[a-]" gives 'a' now, and the next call reads '-'
      // as a single member.
      index_ = beforeD;
      code_ = c;
      return retk_Char;
    }
    if (e == '\\')
      e = ParseEscape(pattern_, index_);
    // Ends are compared as codes: "[z-a]" is refused, while "[a-a]" is a range of one.
    if (e < c)
      throw ERegExpParser(msg::kBadRange, index_);
    code_ = c;
    upper_ = e;
    return retk_CharRange;
  }
  index_ = beforeD;
  code_ = c;
  return retk_Char;
}

// ---- parse tree ----

RE_ParseTreeNode_t *TREParseTree::NewNode(REOperation_t op) {
  if (count_ >= kMaxNodes)
    throw ERegExpParser(kTooComplexMessage, 1);
  // Nodes live in blocks that are never resized, so node pointers stay valid while the tree grows;
  // store_ moves just the owners of the blocks.
  if (blockUsed_ == blockSize_) {
    blockSize_ = store_.empty() ? kFirstBlock : std::min(2 * blockSize_, kLastBlock);
    store_.push_back(std::make_unique<RE_ParseTreeNode_t[]>(blockSize_));
    blockUsed_ = 0;
  }
  RE_ParseTreeNode_t &node = store_.back()[blockUsed_++];
  node.op = op;
  // Ids run from 0 without gaps, so arrays can be indexed by them, as RequiredCodes does.
  node.id = static_cast<uint32_t>(count_++);
  return &node;
}

RE_ParseTreeNode_t *TREParseTree::MakeInternalNode(REOperation_t op, RE_ParseTreeNode_t *left,
                                                   RE_ParseTreeNode_t *right) {
  RE_ParseTreeNode_t *node = NewNode(op);
  node->left = left;
  node->right = right;
  nodes_.push_back(node);
  return node;
}

// There is one leaf per range: both operands in "aa" are the same node, and a change to a leaf
// shows in every parent.
RE_ParseTreeNode_t *TREParseTree::MakeLeaf(RECode low, RECode high) {
  RE_ParseTreeNode_t *&slot = leafIndex_[LeafKey(low, high)];
  if (!slot) {
    RE_ParseTreeNode_t *node = NewNode(reop_Char);
    node->low = low;
    node->high = high;
    leaves_.push_back(node);
    slot = node;
  }
  return slot;
}

RE_ParseTreeNode_t *TREParseTree::MakeLHeadNode(RECode code) {
  auto *n = MakeInternalNode(reop_LHead, nullptr, nullptr);
  n->low = n->high = code;
  return n;
}

RE_ParseTreeNode_t *TREParseTree::MakeLTailNode(RECode code) {
  auto *n = MakeInternalNode(reop_LTail, nullptr, nullptr);
  n->low = n->high = code;
  return n;
}

const std::vector<RECodeRange> &AnyCharRanges() {
  // Codes 0, 10 (LF) and 13 (CR) are left out, so neither "." nor a negated class matches a line
  // end. NegativeCharClass relies on the ascending order.
  static const std::vector<RECodeRange> ranges{{1, 9}, {11, 12}, {14, 0xFCFC}};
  return ranges;
}

RE_ParseTreeNode_t *TREParseTree::MakeAnyCharsNode() {
  RE_ParseTreeNode_t *result = nullptr;
  for (const auto &r : AnyCharRanges()) {
    auto *leaf = MakeLeaf(r.low, r.high);
    result = result ? MakeInternalNode(reop_Union, result, leaf) : leaf;
  }
  return result;
}

// Afterwards two different leaves never overlap. For the leaves a-z and m the bounds are a, m, n
// and the code after z, so a-z becomes a-l, m and n-z, sharing the existing leaf m.
void TREParseTree::MakeLeavesDisjoint() {
  // The coarsest split that makes leaves equal or disjoint cuts each leaf at
  // every other leaf's bounds, so one sweep over the sorted bounds gives it.
  std::vector<uint32_t> bounds;
  bounds.reserve(leaves_.size() * 2);
  for (auto *leaf : leaves_) {
    bounds.push_back(leaf->low);
    bounds.push_back(uint32_t(leaf->high) + 1);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  auto boundIndex = [&](uint32_t b) {
    return static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), b) - bounds.begin());
  };
  // Nested ranges can ask for a piece per bound in every leaf: count them
  // before anything is made.
  std::vector<RE_ParseTreeNode_t *> toSplit;
  size_t added = 0;
  for (auto *leaf : leaves_) {
    size_t pieces = boundIndex(uint32_t(leaf->high) + 1) - boundIndex(leaf->low);
    if (pieces > 1) {
      // Gathered first because MakeLeaf appends to leaves_, which must not happen while the list
      // is being walked.
      toSplit.push_back(leaf);
      added += 2 * pieces; // at most one new leaf and one union per piece
    }
  }
  if (toSplit.empty())
    return;
  if (count_ + added > kMaxNodes)
    throw ERegExpParser(kTooComplexMessage, 1);
  for (auto *leaf : toSplit) {
    std::vector<RE_ParseTreeNode_t *> pieces;
    // The end of the leaf plus one is itself a bound, so bounds[b + 1] exists. A piece has no
    // bound inside it, so MakeLeaf cannot return a leaf that is still to be split.
    for (size_t b = boundIndex(leaf->low); bounds[b] <= leaf->high; ++b)
      pieces.push_back(
          MakeLeaf(static_cast<RECode>(bounds[b]), static_cast<RECode>(bounds[b + 1] - 1)));
    RE_ParseTreeNode_t *left = pieces[0];
    // Stops before the last piece, since the leaf itself becomes the topmost union: three pieces
    // give ((p0 | p1) | p2).
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
      left = MakeInternalNode(reop_Union, left, pieces[i]);
    // The leaf turns into the union in place, so every reference sees it.
    leafIndex_.erase(LeafKey(leaf->low, leaf->high));
    leaf->op = reop_Union;
    leaf->left = left;
    leaf->right = pieces.back();
  }
  auto firstUnion = std::stable_partition(leaves_.begin(), leaves_.end(),
                                          [](const auto *p) { return p->op == reop_Char; });
  nodes_.insert(nodes_.end(), firstUnion, leaves_.end());
  leaves_.erase(firstUnion, leaves_.end());
}

// Every node pointer handed out before, Root included, is invalid after this.
void TREParseTree::DisposeNodes() {
  store_.clear();
  count_ = blockUsed_ = blockSize_ = 0;
  nodes_.clear();
  leaves_.clear();
  leafIndex_.clear();
  Root = nullptr;
}

// ---- parser ----

void TREParser::Fail(const char *message) {
  throw ERegExpParser(message, scanner_.Index());
}

void TREParser::Run() {
  tree_.DisposeNodes();
  scanner_.SetPattern(std::string(scanner_.Pattern()));
  scanner_.GetToken();
  tree_.Root = Regexp();
  if (scanner_.Token() != retk_End)
    Fail(msg::kExtraChars);
  // Has to wait for the whole pattern, as a later leaf can cut an earlier one.
  tree_.MakeLeavesDisjoint();
}

// Regexp := Term { "|" Term }, Term := empty | Factor { Factor }, with a
// group as a Factor. Open groups are kept on a stack of their own, so that
// nesting costs memory rather than the thread's stack. Unions and
// concatenations lean to the left, as the grammar reads.
RE_ParseTreeNode_t *TREParser::Regexp() {
  // alternatives holds the finished terms joined by "|", term the concatenation being built; null
  // means none yet.
  struct Group {
    RE_ParseTreeNode_t *alternatives = nullptr;
    RE_ParseTreeNode_t *term = nullptr;
  };
  std::vector<Group> groups(1);
  auto endTerm = [this](Group &g) {
    // A term without factors matches the empty string, so "a|" and "()" are accepted.
    RE_ParseTreeNode_t *t = g.term ? g.term : tree_.MakeInternalNode(reop_Empty, nullptr, nullptr);
    g.alternatives = g.alternatives ? tree_.MakeInternalNode(reop_Union, g.alternatives, t) : t;
    g.term = nullptr;
  };
  auto addFactor = [&](RE_ParseTreeNode_t *primary) {
    RE_ParseTreeNode_t *f = Postfix(primary);
    Group &g = groups.back();
    g.term = g.term ? tree_.MakeInternalNode(reop_Concat, g.term, f) : f;
  };
  for (;;) {
    switch (scanner_.Token()) {
    case retk_Union:
      endTerm(groups.back());
      scanner_.GetToken();
      break;
    case retk_LPar:
      groups.emplace_back();
      scanner_.GetToken();
      break;
    case retk_RPar:
    case retk_End: {
      endTerm(groups.back());
      if (groups.size() == 1)
        return groups[0].alternatives; // Run decides whether a ")" is left over
      if (scanner_.Token() == retk_End)
        Fail(msg::kNeedRParen);
      RE_ParseTreeNode_t *inner = groups.back().alternatives;
      // The group is closed and the token after ")" read before addFactor runs: the factor then
      // joins the enclosing term, and Postfix sees a following operator. In "a(b|c)*" the union is
      // starred first, then appended to 'a'.
      groups.pop_back();
      scanner_.GetToken();
      addFactor(inner);
      break;
    }
    default:
      addFactor(Primary());
      break;
    }
  }
}

// At most one postfix operator: a second one is left for Primary to refuse.
RE_ParseTreeNode_t *TREParser::Postfix(RE_ParseTreeNode_t *p) {
  switch (scanner_.Token()) {
  case retk_Star:
    scanner_.GetToken();
    return tree_.MakeInternalNode(reop_Closure, p, nullptr);
  case retk_Plus:
    scanner_.GetToken();
    // "a+" becomes a followed by a*, with the same node in both places. The automaton generates it
    // once per use, so three nested "+" generate the innermost operand 2 * 2 * 2 = 8 times.
    return tree_.MakeInternalNode(reop_Concat, p, tree_.MakeInternalNode(reop_Closure, p, nullptr));
  case retk_QMark:
    scanner_.GetToken();
    return tree_.MakeInternalNode(reop_Union, p,
                                  tree_.MakeInternalNode(reop_Empty, nullptr, nullptr));
  default:
    return p;
  }
}

// An operand other than a group.
RE_ParseTreeNode_t *TREParser::Primary() {
  RE_ParseTreeNode_t *result = nullptr;
  switch (scanner_.Token()) {
  case retk_Char:
    // The code is taken before GetToken, which overwrites it.
    result = tree_.MakeLeaf(scanner_.Code(), scanner_.Code());
    scanner_.GetToken();
    return result;
  case retk_LBra:
  case retk_LBraNegative:
    result = scanner_.Token() == retk_LBra ? CharClass() : NegativeCharClass();
    if (scanner_.Token() != retk_RBra)
      Fail(msg::kNeedRBracket);
    scanner_.GetToken();
    return result;
  case retk_Dot:
    result = tree_.MakeAnyCharsNode();
    scanner_.GetToken();
    return result;
  case retk_LHead:
    result = tree_.MakeLHeadNode(scanner_.Code());
    scanner_.GetToken();
    return result;
  case retk_LTail:
    result = tree_.MakeLTailNode(scanner_.Code());
    scanner_.GetToken();
    return result;
  default:
    // Reached by an operator with nothing to work on, as in "*a" or "a**", and by a "]" that
    // closes nothing. Fail throws, so nothing is returned.
    Fail(msg::kNeedOperand);
  }
}

namespace {
// Reads the members of a bracket expression up to its "]".
template <typename Scanner, typename OnMember>
void ReadMembers(Scanner &scanner, OnMember onMember, int &errorAt) {
  scanner.GetToken();
  // "[]" has no members. The index is past the opening bracket here, so it is never 0, which
  // callers read as no error.
  if (scanner.Token() == retk_RBra) {
    errorAt = scanner.Index();
    return;
  }
  while (scanner.Token() != retk_RBra) {
    RECode high = scanner.Token() == retk_CharRange ? scanner.UpperCode() : scanner.Code();
    onMember(scanner.Code(), high);
    scanner.GetToken();
  }
}
} // namespace

// Members may overlap or repeat, as in "[a-zm]"; MakeLeavesDisjoint sorts that out later.
RE_ParseTreeNode_t *TREParser::CharClass() {
  RE_ParseTreeNode_t *result = nullptr;
  int errorAt = 0;
  ReadMembers(
      scanner_,
      [&](RECode low, RECode high) {
        auto *leaf = tree_.MakeLeaf(low, high);
        result = result ? tree_.MakeInternalNode(reop_Union, result, leaf) : leaf;
      },
      errorAt);
  if (errorAt)
    throw ERegExpParser(msg::kBadClass, errorAt);
  return result;
}

// "[^a-z]" takes 97-122 out of the any-character ranges and leaves 1-9, 11-12, 14-96 and
// 123-0xFCFC.
RE_ParseTreeNode_t *TREParser::NegativeCharClass() {
  std::vector<RECodeRange> members;
  int errorAt = 0;
  ReadMembers(
      scanner_,
      [&](RECode low, RECode high) {
        members.push_back({low, high});
      },
      errorAt);
  if (errorAt)
    throw ERegExpParser(msg::kBadClass, errorAt);
  // What remains of the any-character set once every member is taken out:
  // one sweep over the members in ascending order.
  std::sort(members.begin(), members.end(),
            [](const RECodeRange &a, const RECodeRange &b) { return a.low < b.low; });
  std::vector<RECodeRange> rest;
  for (const auto &r : AnyCharRanges()) {
    // Wider than a code, so that one past a member ending at 0xFFFF does not wrap to 0.
    uint32_t low = r.low; // the lowest code of r not yet taken out or kept
    for (const auto &m : members) {
      // A member inside an earlier one is already behind low: after a-z, c-d is skipped and cannot
      // move low back.
      if (m.high < low)
        continue;
      if (m.low > r.high)
        break;
      if (m.low > low)
        rest.push_back({static_cast<RECode>(low), static_cast<RECode>(m.low - 1)});
      low = uint32_t(m.high) + 1;
      if (low > r.high)
        break;
    }
    if (low <= r.high)
      rest.push_back({static_cast<RECode>(low), r.high});
  }
  // A class that excludes every character could match nothing at all; it is
  // reported like an empty class instead of leaving an operand without a node.
  if (rest.empty())
    throw ERegExpParser(msg::kBadClass, scanner_.Index());
  RE_ParseTreeNode_t *result = nullptr;
  for (const auto &r : rest) {
    auto *leaf = tree_.MakeLeaf(r.low, r.high);
    result = result ? tree_.MakeInternalNode(reop_Union, result, leaf) : leaf;
  }
  return result;
}

} // namespace zy::search
