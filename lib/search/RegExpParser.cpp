#include "RegExpParser.h"

#include "lib/platform/SjisCodec.h"

#include <algorithm>
#include <map>
#include <set>

namespace zy::search {

namespace {
bool IsLead(unsigned char c) { return zy::IsSjisLeadByte(c); }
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

std::string RECharToStr(RECode code) {
  if (IsLead(static_cast<unsigned char>(code >> 8)))
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code & 0xFF));
}

RECode ParseEscape(std::string_view text, int &index) {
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
  if (c >= '0' && c <= '7') {
    UnGetREChar(text, index);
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
      index_ = beforeD;
      code_ = c;
      return retk_Char;
    }
    if (e == '\\')
      e = ParseEscape(pattern_, index_);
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

RE_ParseTreeNode_t *TREParseTree::MakeInternalNode(REOperation_t op, RE_ParseTreeNode_t *left,
                                                   RE_ParseTreeNode_t *right) {
  auto node = std::make_unique<RE_ParseTreeNode_t>();
  node->op = op;
  node->left = left;
  node->right = right;
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

RE_ParseTreeNode_t *TREParseTree::MakeLeaf(RECode low, RECode high) {
  for (auto &leaf : leaves_)
    if (leaf->low == low && leaf->high == high)
      return leaf.get();
  auto node = std::make_unique<RE_ParseTreeNode_t>();
  node->op = reop_Char;
  node->low = low;
  node->high = high;
  leaves_.push_back(std::move(node));
  return leaves_.back().get();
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

void TREParseTree::MakeLeavesDisjoint() {
  // The coarsest split that makes leaves equal or disjoint cuts each leaf at
  // every other leaf's bounds, so one sweep over the sorted bounds gives it.
  std::set<uint32_t> bounds;
  for (auto &leaf : leaves_) {
    bounds.insert(leaf->low);
    bounds.insert(uint32_t(leaf->high) + 1);
  }
  std::vector<RE_ParseTreeNode_t *> toSplit;
  for (auto &leaf : leaves_) {
    auto it = bounds.upper_bound(leaf->low);
    if (*it <= leaf->high)
      toSplit.push_back(leaf.get());
  }
  for (auto *leaf : toSplit) {
    std::vector<RE_ParseTreeNode_t *> pieces;
    uint32_t low = leaf->low;
    for (auto it = bounds.upper_bound(low); low <= leaf->high; ++it) {
      uint32_t next = *it;
      pieces.push_back(MakeLeaf(static_cast<RECode>(low), static_cast<RECode>(next - 1)));
      low = next;
    }
    RE_ParseTreeNode_t *left = pieces[0];
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
      left = MakeInternalNode(reop_Union, left, pieces[i]);
    // The leaf turns into the union in place, so every reference sees it.
    auto pos = std::find_if(leaves_.begin(), leaves_.end(),
                            [leaf](const auto &p) { return p.get() == leaf; });
    nodes_.push_back(std::move(*pos));
    leaves_.erase(pos);
    leaf->op = reop_Union;
    leaf->left = left;
    leaf->right = pieces.back();
  }
}

void TREParseTree::DisposeNodes() {
  nodes_.clear();
  leaves_.clear();
  Root = nullptr;
}

// ---- parser ----

void TREParser::Fail(const char *message) { throw ERegExpParser(message, scanner_.Index()); }

void TREParser::Run() {
  tree_.DisposeNodes();
  scanner_.SetPattern(std::string(scanner_.Pattern()));
  scanner_.GetToken();
  tree_.Root = Regexp();
  if (scanner_.Token() != retk_End)
    Fail(msg::kExtraChars);
  tree_.MakeLeavesDisjoint();
}

RE_ParseTreeNode_t *TREParser::Regexp() {
  RE_ParseTreeNode_t *t = Term();
  while (scanner_.Token() == retk_Union) {
    scanner_.GetToken();
    t = tree_.MakeInternalNode(reop_Union, t, Term());
  }
  return t;
}

RE_ParseTreeNode_t *TREParser::Term() {
  auto ends = [this] {
    REToken_t t = scanner_.Token();
    return t == retk_Union || t == retk_RPar || t == retk_End;
  };
  if (ends())
    return tree_.MakeInternalNode(reop_Empty, nullptr, nullptr);
  RE_ParseTreeNode_t *f = Factor();
  while (!ends())
    f = tree_.MakeInternalNode(reop_Concat, f, Factor());
  return f;
}

RE_ParseTreeNode_t *TREParser::Factor() {
  RE_ParseTreeNode_t *p = Primary();
  switch (scanner_.Token()) {
  case retk_Star:
    scanner_.GetToken();
    return tree_.MakeInternalNode(reop_Closure, p, nullptr);
  case retk_Plus:
    scanner_.GetToken();
    return tree_.MakeInternalNode(reop_Concat, p,
                                  tree_.MakeInternalNode(reop_Closure, p, nullptr));
  case retk_QMark:
    scanner_.GetToken();
    return tree_.MakeInternalNode(reop_Union, p,
                                  tree_.MakeInternalNode(reop_Empty, nullptr, nullptr));
  default:
    return p;
  }
}

RE_ParseTreeNode_t *TREParser::Primary() {
  RE_ParseTreeNode_t *result = nullptr;
  switch (scanner_.Token()) {
  case retk_Char:
    result = tree_.MakeLeaf(scanner_.Code(), scanner_.Code());
    scanner_.GetToken();
    return result;
  case retk_LPar:
    scanner_.GetToken();
    result = Regexp();
    if (scanner_.Token() != retk_RPar)
      Fail(msg::kNeedRParen);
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
    Fail(msg::kNeedOperand);
  }
}

namespace {
// Reads the members of a bracket expression up to its "]".
template <typename Scanner, typename OnMember>
void ReadMembers(Scanner &scanner, OnMember onMember, int &errorAt) {
  scanner.GetToken();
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

RE_ParseTreeNode_t *TREParser::NegativeCharClass() {
  std::vector<RECodeRange> members;
  int errorAt = 0;
  ReadMembers(
      scanner_, [&](RECode low, RECode high) { members.push_back({low, high}); }, errorAt);
  if (errorAt)
    throw ERegExpParser(msg::kBadClass, errorAt);
  // What remains of the any-character set once every member is taken out.
  std::vector<RECodeRange> rest = AnyCharRanges();
  for (const auto &m : members) {
    std::vector<RECodeRange> next;
    for (const auto &r : rest) {
      if (m.high < r.low || m.low > r.high) {
        next.push_back(r);
        continue;
      }
      if (r.low < m.low)
        next.push_back({r.low, static_cast<RECode>(m.low - 1)});
      if (m.high < r.high)
        next.push_back({static_cast<RECode>(m.high + 1), r.high});
    }
    rest.swap(next);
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
