#include "GrepFixture.h"
#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"

#include <gtest/gtest.h>

using namespace zy::search;
using zytest::FoundLineNumbers;

namespace {

// Enough well-formed UTF-8 for a few malformed bytes to be let through.
const std::string kUtf8Lead = [] {
  std::string s;
  for (int i = 0; i < 40; ++i)
    s += "日本語";
  return s + "\n";
}();

// Each character the pattern names has a code no other character shares,
// however many it names and wherever they lie; malformed bytes are no
// character at all.
TEST(TSjisAlphabet, NoCharacterTakesANamedOnesCode) {
  struct Case {
    std::string pattern;
    std::vector<std::string> lines; // after kUtf8Lead
    std::vector<int64_t> found;     // counted from the first of lines
  };
  const Case cases[] = {
      // The private-use character that owns the area's top code.
      {"\uE757", {"😀", "\uE758", "\uE757", "\uE756"}, {3}},
      {"[\uE757]x", {"😀x", "\uE758x", "\uE757x"}, {3}},
      // More than eight named characters, 😈 right after 😇.
      {"[😇éüñß한국어☕✔]", {"😈", "😆", "😇", "ä"}, {3}},
      {"😇|é|ü|ñ|ß|한|국|어|☕|✔", {"😈", "😇"}, {2}},
      {"[😇é]", {"😈", "😇"}, {2}},
      // Overlong and surrogate forms are malformed, whatever their bits say
      // (no fixed text in the pattern, so that each line is converted).
      {"a[/:]b",
       {"a\xC0\xAF"
        "b",
        "a\xE0\x80\xAF"
        "b",
        "a/b"},
       {3}},
      {"a[o:]b",
       {"a\xC1\xAF"
        "b",
        "aob"},
       {2}},
      {"x[힣-\uE000]y", {"x\xED\xA0\x80y", "x\xED\xBF\xBFy", "x\uD7FFy"}, {3}},
      {"x[^힣-\uE000]+y", {"x\xED\xA0\x80y", "x\uD7FFy"}, {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
    std::string file = kUtf8Lead;
    for (const std::string &l : c.lines)
      file += l + "\n";
    std::vector<int64_t> expected;
    for (int64_t n : c.found)
      expected.push_back(n + 1);
    EXPECT_EQ(FoundLineNumbers(grep, file), expected);
  }
}

// A pattern set again with an alphabet of its own that reads text alike
// finds its compiled entry; one whose alphabet reads text otherwise does not.
TEST(TSjisAlphabet, CacheTellsAlphabetsByWhatTheyName) {
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("☕", TGrepMode::Regex));
  const TRE_DFA *coffee = &grep.CurrentDFA();
  ApplyGrepPattern(grep, MakeGrepPattern("x", TGrepMode::Regex));
  ApplyGrepPattern(grep, MakeGrepPattern("☕", TGrepMode::Regex));
  EXPECT_EQ(&grep.CurrentDFA(), coffee);
  EXPECT_EQ(grep.CacheCount(), 3);
  // ✔ alone is written with the code ☕ alone was.
  const TGrepPattern check = MakeGrepPattern("✔", TGrepMode::Regex);
  ASSERT_EQ(check.Pattern, grep.CacheKey(grep.CurrentIndex()));
  ApplyGrepPattern(grep, check);
  EXPECT_EQ(grep.CacheCount(), 4);
  EXPECT_EQ(FoundLineNumbers(grep, "☕\n✔\n"), (std::vector<int64_t>{2}));
}

// The quick reading of common forms gives what reading each character on
// its own gives, for every cut of the text: Hangul up to U+D7FF and the
// surrogates after it, other leads, emoji, ASCII runs and malformed bytes.
TEST(TSjisAlphabet, ConvertReadsAsCharacterByCharacter) {
  auto plain = [](TSjisAlphabet &alphabet, std::string_view utf8) {
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    for (size_t i = 0, len = 1; i < utf8.size(); i += len) {
      const int32_t cp = zy::ReadUtf8Char(p + i, utf8.size() - i, len);
      const auto c = static_cast<char32_t>(cp);
      const unsigned code = cp < 0                    ? alphabet.MalformedCode()
                            : TSjisAlphabet::Lacks(c) ? alphabet.CodeOf(c)
                                                      : zy::Cp932Table()[c];
      if (code > 0xFF)
        out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
    return out;
  };
  const std::string texts[] = {
      "파일 한국어 퀀 힣\uD7FF 가",
      "\xED\x9F\xBF|\xED\xA0\x80|\xED\xBF\xBF|\xED\x9E|\xED",
      "日本語 café 😀☕ résumé ✔ 東京 🚄 ｱｲ",
      "plain ascii run of text, then 한국어 and more ascii",
      "\xC0\xAF\xE0\x80\xAF\xE0\xA0\x80\xF4\x90\x80\x80\xF0\x9F\x98\xFF\x80\xBF\xE3\x81",
      "\xEF\xBF\xBF\xEE\x80\x80\xE1\x80\x80\xEC\x9D\xBC\xEA\xB0\x80",
  };
  TSjisAlphabet named;
  ASSERT_TRUE(named.Name("파일한😀", {{U'가', U'힣'}, {0xD000, 0xD7FF}}));
  for (TSjisAlphabet alphabet : {TSjisAlphabet(), named})
    for (const std::string &text : texts)
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string_view part(text.data(), cut);
        ASSERT_EQ(alphabet.Convert(part), plain(alphabet, part))
            << testing::PrintToString(std::string(part));
      }
}

} // namespace
