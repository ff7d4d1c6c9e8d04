/*
 * Checks how pattern text is read: the message and position of syntax errors, the codes that
 * escapes and bracket classes stand for, and the splitting of overlapping classes into disjoint
 * leaves. Some tests run TREParser or TREScanner directly. Others compile through
 * TRegularExpression and look at the plain codes or step the automaton by hand, so they cover the
 * parser and the DFA construction together.
 */
#include "GrepFixture.h"
#include "RegExpParser.h"
#include "lib/platform/SjisCodec.h"

#include <gtest/gtest.h>

using namespace zy::search;

namespace {

// Positions count from 1 and mostly name the place just after the refused token: "a**" fails at 4,
// one past its three characters. The lone lead byte in "a\x82" is reported at its own place, 2.
struct ErrorCase {
  std::string pattern;
  const char *message;
  int position;
};

// Octal 200000 is 65536, one more than a 16-bit code can hold. In "[]a]" the first bracket already
// closes the class, so it counts as empty; a literal one needs a backslash.
TEST(RegExpParser, SyntaxErrorsCarryMessageAndPosition) {
  const ErrorCase cases[] = {
      {"a\x82", msg::kBadDoubleByte, 2},
      {"a\\", msg::kBackslashAtEnd, 3},
      {"\\xG", msg::kBadHex, 3},
      {"\\x", msg::kBadHex, 3},
      {"\\200000", msg::kBadOctal, 8},
      {"[", msg::kNeedRBracket, 2},
      {"[a", msg::kNeedRBracket, 3},
      {"[a-", msg::kNeedRBracket, 4},
      {"[z-a]", msg::kBadRange, 5},
      {"[]", msg::kBadClass, 3},
      {"[^]", msg::kBadClass, 4},
      {"[]a]", msg::kBadClass, 3},
      {"(a", msg::kNeedRParen, 3},
      {"a**", msg::kNeedOperand, 4},
      {"a+?", msg::kNeedOperand, 4},
      {"*", msg::kNeedOperand, 2},
      {"]", msg::kNeedOperand, 2},
      {"a)", msg::kExtraChars, 3},
      // A negated class that leaves no character is refused like an empty one.
      {"[^\\x01-\\xFCFC]", msg::kBadClass, 15},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    TREParser parser(c.pattern);
    try {
      parser.Run();
      ADD_FAILURE() << "no error";
    } catch (const ERegExpParser &e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Position, c.position);
    }
  }
}

// Grouping makes a closure an operand again, so "(a*)*" is valid although "a**" is not. A hyphen
// at either end of a class is a literal.
TEST(RegExpParser, ValidPatterns) {
  for (const char *p : {"", "()", "a|", "|a", "(a*)*", "[a-]", "[-a]", "[a-a]", "[\\]a]", "^", "$",
                        "[^$]", "a^b$c", "\x82\xA0+"}) {
    SCOPED_TRACE(p);
    TREParser parser(p);
    EXPECT_NO_THROW(parser.Run());
  }
  // Even an empty pattern yields a root node, so code walking the tree need not expect a null root
  // here.
  TREParser empty("");
  empty.Run();
  EXPECT_EQ(empty.Root()->op, reop_Empty);
}

// The codes a plain pattern stands for.
std::vector<RECode> CodesOf(const std::string &pattern) {
  TRegularExpression re;
  re.SetRegExp(pattern);
  EXPECT_TRUE(re.IsPlainString()) << pattern;
  // Returned by value, because the DFA belongs to re and goes away with it.
  return re.CurrentDFA().PlainCodes;
}

TEST(RegExpParser, Escapes) {
  using V = std::vector<RECode>;
  EXPECT_EQ(CodesOf("\\x41"), V{'A'});
  EXPECT_EQ(CodesOf("\\x414"), V{0x0414});
  EXPECT_EQ(CodesOf("\\x41G"), (V{'A', 'G'}));
  EXPECT_EQ(CodesOf("\\12"), V{10});
  // An octal escape takes at most six digits, so the 7 becomes a character of its own. Hex takes
  // up to four, and three are enough for 0x0414.
  EXPECT_EQ(CodesOf("\\1234567"), (V{0123456, '7'}));
  EXPECT_EQ(CodesOf("\\177777"), V{0xFFFF});
  EXPECT_EQ(CodesOf("\\b\\r\\n\\t\\d\\."), (V{8, 13, 10, 9, 'd', '.'}));
  EXPECT_EQ(CodesOf("\\\x82\xA0"), V{0x82A0});
  // A trail byte equal to a backslash or bracket is part of its character.
  EXPECT_EQ(CodesOf("\x83\x5C"), V{0x835C});
}

TEST(RegExpParser, BracketMembers) {
  // Takes a single step from the initial state; a negative state means there is no move for that
  // code. The class must therefore accept after exactly one character.
  auto accepts = [](const std::string &pattern, RECode code) {
    TRegularExpression re;
    re.SetRegExp(pattern);
    int s = re.NextDFAState(re.CurrentDFA().InitialState, code);
    return s >= 0 && re.CurrentDFA().States()[s].accepting;
  };
  EXPECT_TRUE(accepts("[a-]", '-'));
  EXPECT_TRUE(accepts("[-a]", '-'));
  EXPECT_TRUE(accepts("[\\]a]", ']'));
  EXPECT_TRUE(accepts("[^$]", 'x'));
  EXPECT_FALSE(accepts("[^$]", '$'));
  EXPECT_TRUE(accepts("[$^]", '^'));
  EXPECT_TRUE(accepts("[\x82\x9F-\x82\xF1]", 0x82A0)); // [ぁ-ん]
  // A negated class leaves out more than its members: code 0, both line end codes and anything
  // above 0xFCFC stay unmatched, so it cannot run across a line end.
  for (RECode c : {RECode('a'), RECode(0), RECode('\n'), RECode('\r'), RECode(0xFCFD)})
    EXPECT_FALSE(accepts("[^a]", c)) << c;
  for (RECode c : {RECode('b'), RECode(' '), RECode(0xFCFC), RECode(0x82A0)})
    EXPECT_TRUE(accepts("[^a]", c)) << c;
  EXPECT_FALSE(accepts(".", '\n'));
  // Code 11 lies between the excluded 10 and 13, a one-sided gap that is easily lost when the
  // complement is cut into ranges.
  EXPECT_TRUE(accepts("[^\\x01-\\x09]", 11));
  EXPECT_FALSE(accepts("[^\\x01-\\x09]", 5));
}

// The cuts fall at f, g, h and n, giving five pieces. The piece g belongs to all three operands,
// so gx, gy and gz must all match, while n leads only to y.
TEST(RegExpParser, LeavesAreMadeDisjoint) {
  TREParser parser("[a-m]|[f-z]|g");
  parser.Run();
  std::vector<std::pair<int, int>> ranges;
  for (const auto &leaf : parser.Tree().Leaves())
    ranges.emplace_back(leaf->low, leaf->high);
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{
                        {'a', 'e'}, {'f', 'f'}, {'g', 'g'}, {'h', 'm'}, {'n', 'z'}}));
  // Each operand still matches exactly its own set.
  TRegularExpression re;
  re.SetRegExp("[a-m]x|[f-z]y|gz");
  const TRE_DFA &dfa = re.CurrentDFA();
  auto matches = [&](RECode a, RECode b) {
    int s = dfa.NextState(dfa.InitialState, a);
    // A negative state has no transitions to look up, so the second step is skipped once the first
    // has failed.
    s = s < 0 ? -1 : dfa.NextState(s, b);
    return s >= 0 && dfa.States()[s].accepting;
  };
  for (RECode c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(matches(c, 'x'), c <= 'm') << char(c);
    EXPECT_EQ(matches(c, 'y'), c >= 'f') << char(c);
    EXPECT_EQ(matches(c, 'z'), c == 'g') << char(c);
  }
}

// The second GetToken throws inside the unclosed class. SetPattern must drop that state, or the
// scanner could not be used again after an error.
TEST(RegExpParser, ScannerForgetsBracketModeOnNewPattern) {
  TREScanner scanner("[a");
  scanner.GetToken();
  EXPECT_THROW(scanner.GetToken(), ERegExpParser);
  scanner.SetPattern("]");
  EXPECT_EQ(scanner.GetToken(), retk_RBra);
}

} // namespace
