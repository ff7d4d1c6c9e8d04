/*
 * Checks the rewriting step that runs before parsing, where literal characters are replaced by
 * groups of their dictionary variants. The Fuzzy helper converts a UTF-8 pattern to Shift-JIS,
 * runs TREPreProcessor with the dictionary switched on and converts the result back, so
 * expectations can be written as readable text. Other tests cover the dictionary's bytes, error
 * positions and quoting.
 */
#include "RegExpPreProcessor.h"
#include "SjisAlphabet.h"
#include "lib/platform/SjisCodec.h"

#include <gtest/gtest.h>

using namespace zy::search;

namespace {

std::string Fuzzy(const std::string &utf8Pattern) {
  TREPreProcessor pre;
  pre.FuzzyCharDicList.push_back(&FuzzyCharDic());
  pre.UseFuzzyCharDic = true;
  pre.SetPattern(zy::search::TSjisAlphabet().Convert(utf8Pattern));
  pre.Run();
  return zy::SjisToUtf8Plain(pre.ProcessedPattern);
}

TEST(FuzzyCharDic, HoldsCp932Bytes) {
  const auto &dic = FuzzyCharDic();
  // Stops the test on a mismatch, since the fixed indexes below would otherwise reach outside the
  // list.
  ASSERT_EQ(dic.Lines.size(), 145u);
  size_t words = 0;
  for (const auto &line : dic.Lines)
    words += line.size();
  EXPECT_EQ(words, 571u);
  EXPECT_EQ(dic.Lines[48][1], "\x81\x60"); // ～
  EXPECT_EQ(dic.Lines[48][0], "\x81\x5B"); // ー
  // An empty word becomes an empty alternative, as in "(ー|～|ｰ|)", so the long vowel may be missing
  // from the text.
  EXPECT_EQ(dic.Lines[48][3], "");         // the optional long vowel
  EXPECT_EQ(dic.Lines[27][3], "\x87\x40"); // ①
  EXPECT_EQ(dic.Lines[27][4], "\x87\x54"); // Ⅰ
  EXPECT_EQ(dic.Lines[0], (std::vector<std::string>{"\x82\x60", "\x82\x81", "A", "a"}));
  EXPECT_EQ(dic.Lines[36], (std::vector<std::string>{"\x81\x40", " "}));
  EXPECT_EQ(dic.Lines[38], (std::vector<std::string>{"\"", "\x81\x68"}));
  EXPECT_EQ(dic.Lines[68][0], ",");
}

// The parentheses make a following * cover the whole set of variants. Two characters listed as one
// word, such as か゛, are replaced together, while かﾞ is not listed and becomes two groups. Classes
// and bare metacharacters pass through, and variants that are metacharacters come out escaped.
TEST(TREPreProcessor, RewritesLiteralCharacters) {
  const std::pair<const char *, const char *> cases[] = {
      {"a", "(Ａ|ａ|A|a)"},
      {"1", "(1|１|一|①|Ⅰ|壱)"},
      {"\\.", "(｡|\\.|。|．)"},
      {".", "."},
      {"漢", "漢"},
      {"\\漢", "\\漢"}, {"\\q", "(Ｑ|ｑ|Q|q)"},
      {"\\x41", "(Ａ|ａ|A|a)"},
      {"ー", "(ー|～|ｰ|)"},
      {"～", "(ー|～|ｰ|)"},
      {"ｰ", "(ー|～|ｰ|)"},
      {"-", "(-|ー|－|～|ｰ)"},
      {"が", "(が|ガ|ｶﾞ|か゛|カ゛)"},
      {"か゛", "(が|ガ|ｶﾞ|か゛|カ゛)"},
      {"かﾞ", "(か|カ|ｶ)(ﾞ|゛)"},
      {"ab*", "(Ａ|ａ|A|a)(Ｂ|ｂ|B|b)*"},
      {"ｶﾞ*", "(が|ガ|ｶﾞ|か゛|カ゛)*"},
      {"ヴァ", "(ば|バ|ﾊﾞ|は゛|ハ゛|ヴァ|う゛ぁ|ウ゛ァ|ｳﾞｧ)"},
      {"うぃ", "(う|ウ|ｳ|ぅ|ゥ|ｩ)(い|イ|ｲ|ぃ|ィ|ｨ)"},
      {"ゐ", "(ヰ|ゐ|うぃ|ウィ|ｳｨ)"},
      {"[^a]", "[^a]"},
      {"[a-z]x", "[a-z](Ｘ|ｘ|X|x)"},
      {"\\$", "(\\$|＄)"},
      {"\\\\", "(\\\\|￥)"},
      {"\\|", "(\\||｜)"},
      {"^a$", "^(Ａ|ａ|A|a)$"},
      {",", "(,|､|、|，)"},
      {" ", "(　| )"},
      {"ん", "(ん|ン|ﾝ)"},
  };
  for (const auto &[pattern, expected] : cases)
    EXPECT_EQ(Fuzzy(pattern), expected) << pattern;
}

TEST(TREPreProcessor, OffPassesPatternUnread) {
  TREPreProcessor pre;
  pre.SetPattern("a\\");
  pre.Run();
  EXPECT_EQ(pre.ProcessedPattern, "a\\");
  pre.UseSynonymDic = true; // no synonym dictionary: the text comes back, but it is read
  // Run goes by the flags as they stand at the call, so the same pattern that passed before now
  // throws.
  EXPECT_THROW(pre.Run(), ERegExpParser);
  pre.SetPattern("a[b]");
  pre.Run();
  EXPECT_EQ(pre.ProcessedPattern, "a[b]");
}

TEST(TREPreProcessor, ErrorsPointIntoTheTypedPattern) {
  try {
    Fuzzy("ab\\");
    ADD_FAILURE();
  } catch (const ERegExpParser &e) {
    EXPECT_STREQ(e.what(), msg::kBackslashAtEnd);
    // The position is one past the three typed characters; counted in the much longer rewritten
    // text it would be useless to the user.
    EXPECT_EQ(e.Position, 4);
  }
}

TEST(QuoteRegExpMetaChars, QuotesWholeCharactersOnly) {
  // The hyphen stays bare, since it has a special meaning only inside brackets.
  EXPECT_EQ(QuoteRegExpMetaChars("a.b-c$"), "a\\.b-c\\$");
  EXPECT_EQ(QuoteRegExpMetaChars("\x83\x5C\\"), "\x83\x5C\\\\"); // ソ keeps its trail byte
}

} // namespace
