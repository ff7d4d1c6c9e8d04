/*
 * Checks the compiled side of the regular expression engine: which patterns stay cached, when a
 * pattern reduces to fixed text, how character codes move the automaton between states, and when a
 * pattern is refused as too complex. Tests set a pattern on a TRegularExpression or TGrep, then
 * inspect the current entry and its DFA, or search a small text through GrepBytes and compare line
 * numbers and contents. Setting a pattern changes which entry is current, so the order of calls
 * within a test matters.
 */
#include "GrepFixture.h"
#include "bmRegExp.h"

#include "lib/platform/SjisCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <pthread.h>

using namespace zy::search;
using zytest::FoundLine;

namespace {

// The empty pattern is a real compiled entry at index 0, so the object can be queried before any
// SetRegExp. It also counts towards the cache sizes expected in the tests below.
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
  // The empty entry, p0 and the 28 patterns p1 to p28 bring the cache to exactly 30.
  for (int i = 1; i < 29; ++i)
    re.SetRegExp(std::to_string(i).insert(0, 1, 'p'));
  EXPECT_EQ(re.CacheCount(), 30);
  re.SetRegExp("p0"); // a hit does not move its entry
  // New entries go in at index 1, behind the fixed empty pattern, so 28 later insertions have
  // pushed p0 from 1 to 29, the last slot.
  EXPECT_EQ(re.CurrentIndex(), 29);
  re.SetRegExp("p29"); // the oldest insertion goes, however recently used
  EXPECT_EQ(re.CacheCount(), 30);
  EXPECT_EQ(re.FindCacheEntry("p0"), -1);
  EXPECT_EQ(re.CacheKey(0), "");
  EXPECT_EQ(re.CacheKey(1), "p29");
  re.SetRegExp("p0");
  EXPECT_EQ(re.CurrentIndex(), 1);
}

// A parse error falls back to the empty pattern at index 0 and caches nothing for the failed text,
// so abc has to be set again before the second half.
TEST(TRegularExpression, FailedPatterns) {
  TGrep grep;
  grep.SetRegExp("abc");
  EXPECT_THROW(grep.SetRegExp("(a"), ERegExpParser);
  EXPECT_EQ(grep.CurrentIndex(), 0);
  EXPECT_EQ(grep.RegExp(), "");
  EXPECT_EQ(grep.FindCacheEntry("(a"), -1);
  EXPECT_THROW(grep.SetRegExp("(a"), ERegExpParser); // fails again, same way

  grep.SetRegExp("abc");
  // Switching the dictionary on compiles the current text again at once, which adds a third entry
  // beside the empty pattern and the plain abc.
  grep.SetUseFuzzyCharDic(true);
  EXPECT_EQ(grep.CacheCount(), 3); // the same text with and without the dictionary
  EXPECT_THROW(grep.SetRegExp("a\\"), ERegExpParser);
  EXPECT_EQ(grep.RegExp(), "abc"); // a rewriting error keeps the pattern in force
}

// The text is the fixed string the pattern reduces to, with ^ and $ each turned into a line feed.
// It is empty when plain is false but also for the empty pattern, so both fields are checked.
struct PlainCase {
  const char *pattern;
  bool fuzzy;
  bool plain;
  std::string text;
};

// The two fuzzy rows differ because a has dictionary variants and becomes an alternation, while
// the double-byte character has none and stays fixed text.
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
  // Here the closure may be skipped, so a genuine empty move joins a to b and the line is found.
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

// To know whether the 25th character from the end was an a, a deterministic automaton must
// remember the last 25 characters, which takes 2^25 or 33,554,432 states. The limit has to stop
// construction long before that. The smaller pattern looks back only four characters and needs 16.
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

// Runs f on a thread whose stack is as small as a worker's may be, so that a
// walk whose depth follows the pattern's length overflows it.
void OnSmallStack(const std::function<void()> &f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // An exception leaving a thread's start function ends the process, so f has to catch the ones it
  // expects.
  auto body = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()> *>(&f)), 0);
  // Joining before the return keeps f, which the thread reaches through a pointer, alive until the
  // work is done.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Appends whole units only, so the result may fall short of bytes but does not exceed it. The
// nested cases rely on this to balance: 75,000 bytes of "(a|" are 25,000 copies, matching kLong /
// 4 closing parentheses. The unit must not be empty, or the loop would not end.
std::string Repeat(const std::string &unit, size_t bytes) {
  std::string out;
  while (out.size() + unit.size() <= bytes)
    out += unit;
  return out;
}

TEST(TRE_DFA, LongPatternsAnswerOnASmallStack) {
  constexpr size_t kLong = 100000;
  const std::string kana = zy::search::TSjisAlphabet().Convert("日本語のもじをさがす");
  const std::string text = Repeat(kana, kLong); // 50,000 characters
  const std::string katakana =
      Repeat(zy::search::TSjisAlphabet().Convert("日本語ノモジヲサガス"), kLong);
  std::string members; // every other double-byte code from 0x8140, as escapes
  // Stepping by two leaves a gap after each code, so neighbours cannot merge into one range. It
  // also makes 0x8140 a member and 0x8141 not, the pair that the class and negated class cases
  // search for.
  for (unsigned c = 0x8140; members.size() < kLong; c += 2) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%04X", c);
    members += escape;
  }
  const std::string cls = "[" + members + "]", negated = "[^" + members + "]";

  // MatchesOrRefused leaves the complexity limit free to go either way, but a pattern that does
  // compile must still find the right lines.
  enum Expect { Matches, Refused, MatchesOrRefused };
  struct Case {
    const char *name;
    std::string pattern;
    bool fuzzy;
    Expect expect;
    std::string line; // a line it must report, if any
    std::string miss; // a line it must not report
  };
  const Case cases[] = {
      {"exact text", "^" + text + "$", false, Matches, text, text + "x"},
      {"fuzzy text", text, true, MatchesOrRefused, katakana, kana},
      {"alternatives", Repeat("a|", kLong) + "b", false, Matches, "b", "c"},
      {"closures", Repeat("a*", kLong) + "b", false, Matches, "aab", "aa"},
      {"optional", Repeat("a?", kLong) + "b", false, MatchesOrRefused, "aab", "aa"},
      {"nested groups", std::string(kLong / 2, '(') + "a" + std::string(kLong / 2, ')'), false,
       Matches, "xax", "x"},
      {"nested alternatives", Repeat("(a|", kLong * 3 / 4) + "b" + std::string(kLong / 4, ')'),
       false, Matches, "b", "c"},
      {"nested closures", std::string(kLong / 3, '(') + "a" + Repeat(")*", kLong * 2 / 3) + "b",
       false, Matches, "aab", "a"},
      {"nested plus", std::string(kLong / 3, '(') + "a" + Repeat(")+", kLong * 2 / 3), false,
       Refused, "", ""},
      {"dots", Repeat(".", kLong), false, MatchesOrRefused, "", "x"},
      {"class", cls, false, Matches, "\x81\x40", "\x81\x41"},
      {"negated class", negated, false, Matches, "\x81\x41", "\x81\x40"},
      {"nested ranges",
       [] {
         // The decimal digits of i are read as hex, so 10 gives 0x10. The starts still rise, and
         // each range lies inside the one before. Splitting them into disjoint pieces cuts each
         // range at all later starts, so the work grows with the square of their number.
         std::string p;
         for (unsigned i = 1; p.size() < kLong; ++i)
           p += "[\\x" + std::to_string(i) + "-\\xFCFC]";
         return p;
       }(),
       false, Refused, "", ""},
  };
  OnSmallStack([&] {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // Created inside the loop on the small thread, so that destroying a deeply nested pattern is
      // tested there as well as compiling it.
      TGrep grep;
      try {
        zytest::SetPattern(grep, c.pattern, c.fuzzy);
      } catch (const ERegExpParser &e) {
        EXPECT_NE(c.expect, Matches) << e.what();
        EXPECT_STREQ(e.what(), kTooComplexMessage);
        continue;
      }
      EXPECT_NE(c.expect, Refused);
      // The line that must be missed comes first, so the only find allowed is number 2. An empty
      // line field means that nothing may be found.
      auto expected =
          c.line.empty() ? std::vector<FoundLine>{} : std::vector<FoundLine>{{2, c.line}};
      EXPECT_EQ(zytest::GrepBytes(grep, c.miss + "\n" + c.line + "\n"), expected);
    }
  });
}

} // namespace
