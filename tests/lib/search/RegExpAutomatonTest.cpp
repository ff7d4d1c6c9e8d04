#include "GrepFixture.h"
#include "bmRegExp.h"

#include <gtest/gtest.h>

using namespace zy::search;
using zytest::FoundLine;

namespace {

TEST(TRegularExpression, NewObjectHoldsTheEmptyPattern) {
  TRegularExpression re;
  EXPECT_EQ(re.CacheCount(), 1);
  EXPECT_EQ(re.CurrentIndex(), 0);
  EXPECT_EQ(re.RegExp(), "");
  EXPECT_TRUE(re.IsPlainString());
  EXPECT_EQ(re.GetPlainString(), "");
}

TEST(TRegularExpression, CacheKeepsThirtyEntriesInInsertionOrder) {
  TRegularExpression re;
  re.SetRegExp("p0");
  const TRE_DFA *first = &re.CurrentDFA();
  re.SetRegExp("p0");
  EXPECT_EQ(&re.CurrentDFA(), first); // a hit does not compile again
  EXPECT_EQ(re.CacheCount(), 2);
  for (int i = 1; i < 29; ++i)
    re.SetRegExp(std::to_string(i).insert(0, 1, 'p'));
  EXPECT_EQ(re.CacheCount(), 30);
  re.SetRegExp("p0"); // a hit does not move its entry
  EXPECT_EQ(re.CurrentIndex(), 29);
  re.SetRegExp("p29"); // the oldest insertion goes, however recently used
  EXPECT_EQ(re.CacheCount(), 30);
  EXPECT_EQ(re.FindCacheEntry("p0"), -1);
  EXPECT_EQ(re.CacheKey(0), "");
  EXPECT_EQ(re.CacheKey(1), "p29");
  re.SetRegExp("p0");
  EXPECT_EQ(re.CurrentIndex(), 1);
}

TEST(TRegularExpression, FailedPatterns) {
  TGrep grep;
  grep.SetRegExp("abc");
  EXPECT_THROW(grep.SetRegExp("(a"), ERegExpParser);
  EXPECT_EQ(grep.CurrentIndex(), 0);
  EXPECT_EQ(grep.RegExp(), "");
  EXPECT_EQ(grep.FindCacheEntry("(a"), -1);
  EXPECT_THROW(grep.SetRegExp("(a"), ERegExpParser); // fails again, same way

  grep.SetRegExp("abc");
  grep.SetUseFuzzyCharDic(true);
  EXPECT_EQ(grep.CacheCount(), 3); // the same text with and without the dictionary
  EXPECT_THROW(grep.SetRegExp("a\\"), ERegExpParser);
  EXPECT_EQ(grep.RegExp(), "abc"); // a rewriting error keeps the pattern in force
}

struct PlainCase {
  const char *pattern;
  bool fuzzy;
  bool plain;
  std::string text;
};

TEST(TRE_DFA, PlainStrings) {
  const PlainCase cases[] = {
      {"", false, true, ""},          {"abc", false, true, "abc"},
      {"(a)", false, true, "a"},      {"^abc", false, true, "\nabc"},
      {"abc$", false, true, "abc\n"}, {"(^a)", false, true, "\na"},
      {"a*", false, false, ""},       {"ab?", false, false, ""},
      {"a|b", false, false, ""},      {"[ab]", false, false, ""},
      {"a", true, false, ""},         {"\x8A\xBF", true, true, "\x8A\xBF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    TGrep grep;
    zytest::SetPattern(grep, c.pattern, c.fuzzy);
    EXPECT_EQ(grep.IsPlainString(), c.plain);
    EXPECT_EQ(grep.GetPlainString(), c.text);
  }
  TGrep grep;
  grep.SetRegExp("a*");
  EXPECT_TRUE(grep.CurrentDFA().States()[grep.CurrentDFA().InitialState].accepting);
  grep.SetRegExp("(^a)*"); // under a closure the caret is a character
  EXPECT_GE(grep.NextDFAState(grep.CurrentDFA().InitialState, '^'), 0);
  EXPECT_LT(grep.NextDFAState(grep.CurrentDFA().InitialState, '\n'), 0);
}

TEST(TRE_DFA, NoCodeIsSetAsideForEmptyMoves) {
  // 0xFFFF is an ordinary code: "a\xFFFFb" must not match "ab".
  TGrep grep;
  grep.SetRegExp("a\\xFFFFb");
  EXPECT_TRUE(zytest::GrepBytes(grep, "ab\n").empty());
  grep.SetRegExp("a(\\xFFFF)*b");
  EXPECT_EQ(zytest::GrepBytes(grep, "ab\n").size(), 1u);
}

TEST(TRE_DFA, AnchorCodesAreSplitAgainstClasses) {
  // Both the anchored and the class alternative start with LF here.
  TGrep grep;
  grep.SetRegExp("^a|[\\x01-\\x7F]b");
  EXPECT_EQ(zytest::GrepBytes(grep, "xx\na\nb\nzb\n"),
            (std::vector<FoundLine>{{2, "a"}, {3, "b"}, {4, "zb"}}));
  grep.SetRegExp("a$|a[\\x01-\\x7F]c");
  EXPECT_EQ(zytest::GrepBytes(grep, "xa\nc\nya\n"), (std::vector<FoundLine>{{1, "xa"}, {3, "ya"}}));
}

TEST(TRE_DFA, ExplosivePatternIsRefusedQuickly) {
  std::string pattern = "(a|b)*a";
  for (int i = 0; i < 24; ++i)
    pattern += "(a|b)";
  TGrep grep;
  try {
    grep.SetRegExp(pattern);
    ADD_FAILURE();
  } catch (const ERegExpParser &e) {
    EXPECT_STREQ(e.what(), kTooComplexMessage);
  }
  EXPECT_EQ(grep.CurrentIndex(), 0);
  // A smaller one of the kind still works.
  grep.SetRegExp("(a|b)*a(a|b)(a|b)(a|b)");
  EXPECT_EQ(zytest::GrepBytes(grep, "bbbb\nbabbb\nbbab\n"), (std::vector<FoundLine>{{2, "babbb"}}));
}

} // namespace
