#include "GrepFixture.h"
#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zy::search;
using zytest::FoundLineNumbers;
using zytest::Utf8Of;

namespace {

// CP932's code of c, 0 when it has none (the private-use characters of the
// user-defined area have theirs).
unsigned Cp932Code(char32_t c) {
  return c < 0x10000 && zy::Cp932Table()[c] != zy::kSjisLacks ? zy::Cp932Table()[c] : 0;
}

// Each range against characters on lines of their own, as UTF-8 and as
// Shift-JIS wherever CP932 has the character: a line is found exactly when
// its character lies between the range's ends, in Unicode's order when an
// end is a character CP932 lacks or a private-use one, else in CP932's code
// order; the negated class finds the other lines. Characters CP932 writes
// alike are told apart in Unicode's order; in a Shift-JIS file their code
// is the one character it reads as.
TEST(Utf8RegExp, RangesHoldWhatTheirOrderPutsBetweenTheirEnds) {
  const char32_t chars[] = {
      U'A',
      U'z',
      U'/',
      0x00A5,
      0x00E0,
      0x00E9,
      0x00F7,
      0x00FF,
      0x03B1,
      0x0414,
      0x043E,
      0x2160,
      0x216B,
      0x3042,
      0x30A2,
      0x30F3,
      0xFF71,
      0x4E00,
      0x4E9C,
      0x65E5,
      0x672C,
      0x8A9E,
      0x7E8A,
      0x9ED1,
      0x3400,
      0x4EEC,
      0x8BF4,
      0x9FFF,
      0xAC00,
      0xAC01,
      0xD55C,
      0xD7A3,
      0x2615,
      0x2714,
      0x1F600,
      0x1F607,
      0x1F608,
      0xE000,
      0xE001,
      0xE004,
      0xE005,
      0xE010,
      0xE756,
      0xE757,
      0xE758,
      0xF8FF,
      // What CP932 writes alike: ¥ and the backslash, ‾ and ~, ¢ and ￠, ‖
      // and ∥; — and ― both lie in one range below.
      U'\\',
      U'~',
      0x203E,
      0x00A2,
      0xFFE0,
      0x2016,
      0x2225,
      0x2014,
      0x2015,
  };
  struct Case {
    char32_t low, high;
  };
  const Case cases[] = {
      {0x00E0, 0x00FF},  // à-ÿ, ÷ between
      {0x00A1, 0x00FF},  // ¡-ÿ: ¥, which CP932 writes as its backslash
      {0x3400, 0x9FFF},  // every ideograph, CP932's among them
      {0x4EEC, 0x8BF4},  // 们-说
      {0xE000, 0xE005},  // private-use ends
      {0xE000, 0xE757},  // the whole user-defined area
      {0xE001, 0xE004},  // named inside, the rest between
      {0xE757, 0x1F600}, // a private-use end and an emoji
      {0x30A2, 0xAC00},  // ア-가: CP932 to lacking
      {0x4E00, 0x9FFF},  // 一-U+9FFF
      {0x00E0, 0x0414},  // à-Д
      {0xAC00, 0xD7A3},  // 가-힣
      {0x1F600, 0x1F607},
      {0x30A2, 0x30F3}, // ア-ン: CP932's order
      {0x4E9C, 0x7E8A}, // 亜-纊: CP932's order, across the user-defined area
      {U'A', U'z'},
      {0x3042, 0x2160}, // あ-Ⅰ: CP932's order, up to NEC's row (IBM's Ⅰ is after it)
      {0x2160, 0x216B}, // Ⅰ-Ⅻ: NEC's and IBM's Ⅰ
      {0xAC00, 0xAC00}, // 가-가
      {0x2000, 0x206F}, // ‖ and ‾, not ∥ and ~
      {0x00A5, 0x00A2}, // ¥-¢: CP932's order, the backslash and ￠ with them
  };
  std::string utf8File, sjisFile;
  std::vector<char32_t> utf8Lines, sjisLines;
  std::vector<unsigned> sjisCodes;
  for (char32_t c : chars) {
    utf8File += Utf8Of(c) + "\n";
    utf8Lines.push_back(c);
  }
  auto sjisLine = [&](char32_t c, unsigned code) {
    if (code > 0xFF)
      sjisFile += static_cast<char>(code >> 8);
    sjisFile += static_cast<char>(code & 0xFF);
    sjisFile += "\r\n";
    sjisLines.push_back(c);
    sjisCodes.push_back(code);
  };
  // The top of the user-defined area is left out: a Shift-JIS file's own
  // characters there share the codes the search gives others.
  const auto &folded = TSjisAlphabet::Folded();
  for (char32_t c : chars)
    if (Cp932Code(c) && (c < 0xE100 || c > 0xE757) &&
        std::find(folded.begin(), folded.end(), c) == folded.end())
      sjisLine(c, Cp932Code(c));
  sjisLine(0x7E8A, 0xED40); // 纊 as NEC writes it
  sjisLine(0x2160, 0xFA4A); // Ⅰ as IBM writes it
  ASSERT_FALSE(zy::LooksLikeUtf8Text(sjisFile));
  for (const Case &c : cases) {
    const bool unicodeOrder = !Cp932Code(c.low) || !Cp932Code(c.high) ||
                              zy::SjisUserIndex(Cp932Code(c.low)) >= 0 ||
                              zy::SjisUserIndex(Cp932Code(c.high)) >= 0;
    auto between = [&](char32_t ch, unsigned code) {
      if (unicodeOrder)
        return ch >= c.low && ch <= c.high;
      return code != 0 && code >= Cp932Code(c.low) && code <= Cp932Code(c.high);
    };
    const std::string range = Utf8Of(c.low) + "-" + Utf8Of(c.high) + "]";
    for (bool negated : {false, true}) {
      const std::string pattern = (negated ? "[^" : "[") + range;
      SCOPED_TRACE(pattern);
      TGrep grep;
      ASSERT_NO_THROW(ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex)));
      std::vector<int64_t> expected;
      for (size_t i = 0; i < utf8Lines.size(); ++i)
        if (between(utf8Lines[i], Cp932Code(utf8Lines[i])) != negated)
          expected.push_back(static_cast<int64_t>(i) + 1);
      EXPECT_EQ(FoundLineNumbers(grep, utf8File), expected) << "UTF-8";
      expected.clear();
      for (size_t i = 0; i < sjisLines.size(); ++i)
        if (between(sjisLines[i], sjisCodes[i]) != negated)
          expected.push_back(static_cast<int64_t>(i) + 1);
      EXPECT_EQ(FoundLineNumbers(grep, sjisFile), expected) << "Shift-JIS";
    }
  }
}

// A range reversed in Unicode's order is refused saying so; one reversed in
// CP932's order, or with an end no character is, as a bad range.
TEST(Utf8RegExp, ReversedRangesAreRefused) {
  struct Case {
    std::string pattern;
    const char *message;
  };
  const Case cases[] = {
      {"[\uE001-가]", msg::kBadUnicodeRange}, {"x[^힣-가]", msg::kBadUnicodeRange},
      {"[a가-ア]", msg::kBadUnicodeRange},    {"[ン-ア]", msg::kBadRange},
      {"[\\x8540-가]", msg::kBadRange},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    try {
      TGrep grep;
      ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
      ADD_FAILURE() << "accepted";
    } catch (const ERegExpParser &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Written with an escaped code, a range's end is the character the code is.
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("[\\x8341-가]", TGrepMode::Regex));
  EXPECT_EQ(FoundLineNumbers(grep, "Дом\nアイ\n각\n"), (std::vector<int64_t>{2}));
}

// Where a range tells ¥ apart from the backslash, the whole pattern does:
// ¥ typed finds ¥ alone, and the backslash only itself.
TEST(Utf8RegExp, ARangeTellsApartThroughoutItsPattern) {
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("[¡-ÿ]0|¥1|\\\\2", TGrepMode::Regex));
  EXPECT_EQ(FoundLineNumbers(grep, "¥0\n\\0\n¥1\n\\1\n¥2\n\\2\n"), (std::vector<int64_t>{1, 3, 6}));
}

// An escaped bracket opens no bracket expression: what follows is no range
// and stays as typed.
TEST(Utf8RegExp, EscapedBracketsHoldNoRange) {
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("\\[à-ÿ\\]", TGrepMode::Regex));
  EXPECT_EQ(FoundLineNumbers(grep, "é\n[à-ÿ]\n[é]\nà-ÿ\n"), (std::vector<int64_t>{2}));
}

// A pattern may name 939 characters CP932 lacks, private-use ones spread over
// the user-defined area among them, each then found by itself alone; one more
// is refused in every mode.
TEST(Utf8RegExp, PatternsNameUpTo939CharactersCp932Lacks) {
  std::string named;
  std::vector<char32_t> privateUse;
  for (char32_t n = 0; n < 6; ++n) {
    privateUse.push_back(0xE000 + 3 + n * 370);
    named += Utf8Of(privateUse.back());
  }
  for (char32_t i = 0; i < 933; ++i)
    named += Utf8Of(0xAC00 + 2 * i); // no two side by side
  TGrep grep;
  ASSERT_NO_THROW(ApplyGrepPattern(grep, MakeGrepPattern("[" + named + "]", TGrepMode::Regex)));
  std::string utf8 = Utf8Of(0xAC00 + 2 * 932) + "\n" + Utf8Of(0xAC00 + 2 * 932 + 1) + "\n";
  std::string sjis;
  for (char32_t c : privateUse) {
    utf8 += Utf8Of(c) + "\n" + Utf8Of(c + 1) + "\n";
    // A Shift-JIS file's own: every other code of the area is taken.
    const unsigned code = zy::SjisUserCode(c - 0xE000);
    sjis.push_back(static_cast<char>(code >> 8));
    sjis.push_back(static_cast<char>(code & 0xFF));
    sjis.push_back('\n');
  }
  EXPECT_EQ(FoundLineNumbers(grep, utf8), (std::vector<int64_t>{1, 3, 5, 7, 9, 11, 13}));
  EXPECT_EQ(FoundLineNumbers(grep, sjis), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));

  auto refused = [](const std::string &pattern, TGrepMode mode) {
    try {
      MakeGrepPattern(pattern, mode);
      return false;
    } catch (const ERegExpParser &e) {
      EXPECT_STREQ(e.what(), kTooManyCharsMessage);
      return true;
    }
  };
  // A range from a character CP932 has cuts the codes once more.
  EXPECT_TRUE(refused("[" + named + "]|[ア-가]", TGrepMode::Regex));
  named += Utf8Of(0xD7A3);
  for (TGrepMode mode : {TGrepMode::Regex, TGrepMode::Exact, TGrepMode::Fuzzy})
    EXPECT_TRUE(refused(named, mode));
  std::string adjacent;
  for (char32_t i = 0; i < 940; ++i)
    adjacent += Utf8Of(0xAC00 + i);
  EXPECT_TRUE(refused(adjacent, TGrepMode::Exact));
}

// The refusal says how many characters CP932 lacks and ranges together a
// pattern may hold, and a pattern within that is taken however they lie:
// characters no two side by side, ranges cutting Unicode at fresh places
// and telling apart every character CP932 writes with another's code.
TEST(Utf8RegExp, RefusalCountsCharactersAndRanges) {
  const size_t limit = TSjisAlphabet::MaxNamedAndRanges;
  EXPECT_NE(std::string(kTooManyCharsMessage).find(std::to_string(limit) + "まで"),
            std::string::npos);
  EXPECT_NE(std::string(kTooManyCharsMessage).find("範囲"), std::string::npos);
  ASSERT_LE(TSjisAlphabet::Folded().size(), TSjisAlphabet::MaxToldApart);
  std::string ranges;
  std::vector<char32_t> ends;
  for (char32_t c : TSjisAlphabet::Folded()) {
    char32_t below = c - 1;
    while (!TSjisAlphabet::Lacks(below))
      --below;
    ranges += "[" + Utf8Of(below) + "-" + Utf8Of(c) + "]";
    if (std::find(ends.begin(), ends.end(), below) == ends.end())
      ends.push_back(below);
  }
  const size_t rangeCount = TSjisAlphabet::Folded().size();
  std::string named;
  for (size_t i = 0; i + ends.size() + rangeCount < limit; ++i)
    named += Utf8Of(0xAC00 + 2 * static_cast<char32_t>(i));
  TSjisAlphabet alphabet;
  ASSERT_NO_THROW(RegExpToSjis("[" + named + "]" + ranges, alphabet));
  for (char32_t c : TSjisAlphabet::Folded())
    EXPECT_TRUE(alphabet.ToldApart(c)) << static_cast<unsigned>(c);
  // Refused, each over the count it names.
  std::string many;
  for (char32_t i = 0; i < 900; ++i)
    many += Utf8Of(0xAC00 + 2 * i);
  for (int i = 0; i < 80; ++i)
    many += "[ぁ-" + Utf8Of(0xC000 + 2 * static_cast<char32_t>(i)) + "]";
  std::string more;
  for (char32_t i = 0; i < 939; ++i)
    more += Utf8Of(0xAC00 + 2 * i);
  for (const std::string &pattern : {many, more + "[a-가]"}) {
    try {
      TSjisAlphabet a;
      RegExpToSjis(pattern, a);
      ADD_FAILURE() << "accepted";
    } catch (const ERegExpParser &e) {
      EXPECT_STREQ(e.what(), kTooManyCharsMessage);
    }
  }
}

} // namespace
