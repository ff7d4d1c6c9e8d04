#pragma once

// Pattern language of the search engine: Shift-JIS characters read as 16-bit
// codes, the token scanner and the parser that builds a tree whose leaves are
// pairwise equal-or-disjoint ranges of codes.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zy::search {

// A pattern's syntax error. The message is UTF-8 text for the user; Position
// is the 1-based byte index in the (Shift-JIS) pattern being read.
class ERegExpParser : public std::runtime_error {
public:
  ERegExpParser(const std::string &message, int position)
      : std::runtime_error(message), Position(position) {}
  static ERegExpParser CreateAt(const std::string &message, int position) {
    return ERegExpParser(message, position);
  }
  int Position;
};

namespace msg {
inline constexpr char kBadDoubleByte[] = "不正な２バイト文字コードです。";
inline constexpr char kBackslashAtEnd[] = "\"\\\"の次には文字が必要です。";
inline constexpr char kBadHex[] = "不正な１６進数コード表記です。";
inline constexpr char kBadOctal[] = "不正な８進数コード表記です。";
inline constexpr char kNeedRBracket[] = "右ブラケット\"]\"が必要です";
inline constexpr char kBadRange[] = "不正なキャラクタ範囲です";
// A range with an end CP932 lacks runs in Unicode's order.
inline constexpr char kBadUnicodeRange[] =
    "不正なキャラクタ範囲です（Shift-JISにない文字を端に持つ範囲は、Unicodeの順に書いてください）";
inline constexpr char kBadClass[] = "不正なキャラクタクラス指定です。";
inline constexpr char kNeedRParen[] = "右(閉じ)括弧が必要です";
inline constexpr char kNeedOperand[] = "普通の文字、または左括弧\"(\"が必要です";
inline constexpr char kExtraChars[] = "正規表現に余分な文字があります";
} // namespace msg

// A pattern whose automaton would take more memory or time than a search may
// spend; raised as ERegExpParser like a syntax error.
inline constexpr char kTooComplexMessage[] = "正規表現が複雑すぎます。";
// A pattern naming more characters CP932 lacks, with its ranges, than one
// search tells apart; it names the count that always fits
// (TSjisAlphabet::MaxNamedAndRanges), which a pattern refused exceeds.
inline constexpr char kTooManyCharsMessage[] =
    "Shift-JISにない文字が多すぎて、検索で区別できません。そうした文字の種類と範囲の数は、"
    "合わせて930まで指定できます。";

using RECode = uint16_t;

// Character reading over a pattern; index is 1-based (next byte to read).
RECode GetREChar(std::string_view text, int &index);
void UnGetREChar(std::string_view text, int &index);
std::string RECharToStr(RECode code);
RECode ParseEscape(std::string_view text, int &index);

enum REToken_t : uint8_t {
  retk_Char,
  retk_CharRange,
  retk_Union,
  retk_LPar,
  retk_RPar,
  retk_Star,
  retk_Plus,
  retk_QMark,
  retk_LBra,
  retk_LBraNegative,
  retk_RBra,
  retk_Dot,
  retk_LHead,
  retk_LTail,
  retk_End
};

class TREScanner {
public:
  explicit TREScanner(std::string_view pattern = {}) { SetPattern(pattern); }
  virtual ~TREScanner() = default;

  void SetPattern(std::string_view pattern);
  REToken_t GetToken();

  const std::string &Pattern() const { return pattern_; }
  int Index() const { return index_; }
  REToken_t Token() const { return token_; }
  RECode Code() const { return code_; }
  RECode UpperCode() const { return upper_; }

protected:
  virtual REToken_t GetTokenStd();
  virtual REToken_t GetTokenInBracket();

private:
  std::string pattern_;
  int index_ = 1;
  REToken_t token_ = retk_End;
  RECode code_ = 0;
  RECode upper_ = 0;
  bool inBracket_ = false;
};

enum REOperation_t : uint8_t {
  reop_Char,
  reop_LHead,
  reop_LTail,
  reop_Concat,
  reop_Union,
  reop_Closure,
  reop_Empty
};

struct RE_ParseTreeNode_t {
  REOperation_t op;
  RECode low = 0, high = 0;           // leaves, line head and line tail
  RE_ParseTreeNode_t *left = nullptr; // other kinds
  RE_ParseTreeNode_t *right = nullptr;
  uint32_t id = 0; // creation order within its tree, from 0: walks index by it
};

// Owns every node; each is listed as a leaf or as an internal node, and a
// node may be referred to from several places.
class TREParseTree {
public:
  // Beyond this many nodes a pattern is refused as too complex.
  static constexpr size_t kMaxNodes = 1000000;

  virtual ~TREParseTree() = default;

  RE_ParseTreeNode_t *MakeInternalNode(REOperation_t op, RE_ParseTreeNode_t *left,
                                       RE_ParseTreeNode_t *right);
  RE_ParseTreeNode_t *MakeLeaf(RECode low, RECode high);
  RE_ParseTreeNode_t *MakeLHeadNode(RECode code);
  RE_ParseTreeNode_t *MakeLTailNode(RECode code);
  virtual RE_ParseTreeNode_t *MakeAnyCharsNode();
  // Splits leaves so that any two are equal or disjoint; every node keeps the
  // set of codes it matches (a split leaf turns into a union in place).
  void MakeLeavesDisjoint();
  void DisposeNodes();

  RE_ParseTreeNode_t *Root = nullptr;
  const std::vector<RE_ParseTreeNode_t *> &Leaves() const { return leaves_; }
  const std::vector<RE_ParseTreeNode_t *> &Nodes() const { return nodes_; }
  // Every id of a node of this tree is below this.
  size_t IdCount() const { return count_; }

private:
  RE_ParseTreeNode_t *NewNode(REOperation_t op);
  static uint32_t LeafKey(RECode low, RECode high) { return uint32_t(low) << 16 | high; }

  // Owns every node, in blocks that never move and double in size up to a
  // limit, so that a short pattern takes little; the lists say what each is.
  static constexpr size_t kFirstBlock = 32, kLastBlock = 4096;
  std::vector<std::unique_ptr<RE_ParseTreeNode_t[]>> store_;
  size_t count_ = 0, blockUsed_ = 0, blockSize_ = 0;
  std::vector<RE_ParseTreeNode_t *> nodes_;
  std::vector<RE_ParseTreeNode_t *> leaves_;
  std::unordered_map<uint32_t, RE_ParseTreeNode_t *> leafIndex_;
};

// The ranges of the any-character set: every code but NUL, LF and CR, up to
// the highest Shift-JIS code.
struct RECodeRange {
  RECode low, high;
};
const std::vector<RECodeRange> &AnyCharRanges();

class TREParser {
public:
  explicit TREParser(std::string_view pattern) : scanner_(pattern) {}
  void Run();
  TREParseTree &Tree() { return tree_; }
  RE_ParseTreeNode_t *Root() const { return tree_.Root; }

private:
  RE_ParseTreeNode_t *Regexp();
  RE_ParseTreeNode_t *Postfix(RE_ParseTreeNode_t *operand);
  RE_ParseTreeNode_t *Primary();
  RE_ParseTreeNode_t *CharClass();
  RE_ParseTreeNode_t *NegativeCharClass();
  [[noreturn]] void Fail(const char *message);

  TREScanner scanner_;
  TREParseTree tree_;
};

} // namespace zy::search
