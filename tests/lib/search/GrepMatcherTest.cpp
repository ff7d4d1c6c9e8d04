// Deciding a UTF-8 line that holds the fixed text every match ends with,
// from its own bytes: the verdict, where it gives up, and the line that
// stands for a matching one.

#include "GrepFixture.h"
#include "bmRegExp.h"

#include <gtest/gtest.h>

using namespace zy::search;
using Verdict = TUtf8LineJudge::Verdict;
using namespace std::string_literals;

namespace {

struct Judged {
  TGrep grep;
  std::unique_ptr<TGrepMatcher> matcher;
  TByteFinder needle;
  std::unique_ptr<TUtf8LineJudge> judge;

  explicit Judged(const char *pattern) {
    ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex));
    matcher = std::make_unique<TGrepMatcher>(grep.CurrentDFA());
    needle = TByteFinder(grep.Alphabet().ExactUtf8(matcher->LineNeedle()), true);
    judge = matcher->MakeUtf8Judge(grep.Alphabet(), needle);
  }
  Verdict Judge(const std::string &line) {
    const char *hit = needle.Find(line.data(), line.size());
    EXPECT_NE(hit, nullptr) << line;
    return hit ? judge->Judge(line.data(), line.data() + line.size(), hit) : Verdict::Unknown;
  }
};

TEST(TUtf8LineJudge, DecidesLinesFromTheirBytes) {
  const std::string many(400, 'x');
  std::string longRun;
  for (int i = 0; i < 400; ++i)
    longRun += "가";
  const struct {
    const char *pattern;
    std::vector<std::pair<std::string, Verdict>> lines;
  } cases[] = {
      {"[가-힣]+ 파일",
       {{"한 파일", Verdict::Match},
        {"파일", Verdict::NoMatch}, // the needle at the line's start
        {" 파일", Verdict::NoMatch},
        {"x파일 가", Verdict::NoMatch},
        {"x 파일 y파일 한 파일", Verdict::Match}, // only the last needle ends a match
        {"가\0파일"s, Verdict::Match},            // NUL reads as a blank
        {"가" + many + " 파일", Verdict::NoMatch},
        {longRun + " 파일", Verdict::Match}}},
      // The walk has to go back to the x: a long way, or over bytes that
      // form no character, is left to the conversion.
      {"x[가-힣]+ 파일",
       {{"x가나 파일", Verdict::Match},
        {"y가나 파일", Verdict::NoMatch},
        {"x" + longRun + " 파일", Verdict::Unknown},
        {"x\xFF가 파일", Verdict::Unknown},
        {"x\x80가 파일", Verdict::Unknown},
        {"x\xE3가 파일", Verdict::Unknown},
        {"x\xED\xA0\x80가 파일", Verdict::Unknown}, // a surrogate
        {"x\xE0\x80\xB8가 파일", Verdict::Unknown}, // an overlong form
        {"\xFFx가 파일", Verdict::Match}}},
      // Overlapping needles: only the second ends a match.
      {"[가-힣]파파", {{"파파파", Verdict::Match}, {"x파파", Verdict::NoMatch}}},
      // Characters CP932 lacks, named or not, private-use ones, single-byte
      // katakana and a four-byte character.
      {"[\uE000-\uE003]+파일", {{"\uE001파일", Verdict::Match}, {"\uE009파일", Verdict::NoMatch}}},
      {"[가-힣🎉]+ 파일", {{"🎉 파일", Verdict::Match}, {"☕ 파일", Verdict::NoMatch}}},
      {"(ｱ|é)+ ?파일", {{"xｱé파일", Verdict::Match}, {"ｲ 파일", Verdict::NoMatch}}},
      {"[ァ-ヶ]+파일", {{"ファ파일", Verdict::Match}, {"日파일", Verdict::NoMatch}}},
      // Every match begins with the fixed text: the automaton runs on from it.
      {"파일 [가-힣]+",
       {{"파일 가", Verdict::Match},
        {"파일 x", Verdict::NoMatch},
        {"x 파일", Verdict::NoMatch}, // the needle at the line's end
        {"파일 x 파일파일 나", Verdict::Match},
        {"파일\0가"s, Verdict::Match},
        {"파일 " + longRun, Verdict::Match}}},
      {"파일(x|[가-힣])*다",
       {{"파일가x다", Verdict::Match},
        {"파일 가다", Verdict::NoMatch},
        {"파일" + longRun + "다", Verdict::Unknown},
        {"파일가\xFF다", Verdict::Unknown}}},
      {"파파[xy]", {{"파파파x", Verdict::Match}, {"파파파", Verdict::NoMatch}}},
      {"파일(x|가)?", {{"가 파일", Verdict::Match}}}, // the needle is a match
  };
  for (const auto &c : cases) {
    Judged j(c.pattern);
    ASSERT_TRUE(j.judge) << c.pattern;
    for (const auto &[line, verdict] : c.lines)
      EXPECT_EQ(j.Judge(line), verdict) << c.pattern << " in " << testing::PrintToString(line);
  }
}

// The line read in place of a matching one matches as a whole line; where
// matches neither end nor begin with the fixed text, or a match may reach
// past the line, nothing is decided before conversion.
TEST(TUtf8LineJudge, OnlyForMatchesEndingOrBeginningWithTheNeedle) {
  for (const char *pattern :
       {"[가-힣]+ 파일", "(가|나)*파일", "[\uE000-\uE003]+파일", "파일 [가-힣]+", "파파[xy]"}) {
    Judged j(pattern);
    ASSERT_TRUE(j.judge) << pattern;
    const std::string &witness = j.matcher->Witness();
    EXPECT_EQ(zytest::ReferenceGrep(j.grep, witness),
              (std::vector<zytest::FoundLine>{{1, witness}}))
        << pattern;
  }
  for (const char *pattern :
       {"파일", "[가-힣] 파일 [가-힣]", "[^ ]+ 파일", "^[가-힣]+ 파일", "[가-힣]+ 파일$"})
    EXPECT_FALSE(Judged(pattern).judge) << pattern;
}

} // namespace
