#include "sjisconv.h"

#include <gtest/gtest.h>

using zy::search::TAutoSjisConv;

namespace {

std::string Convert(const std::string &in) {
  TAutoSjisConv conv;
  std::string out = "stale";
  conv.Convert(in, out);
  return out;
}

TEST(TAutoSjisConv, ConvertsBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain ASCII\r\nline", "plain ASCII\r\nline"},
      {"\x1B$B\x24\x22\x1B(B", "\x82\xA0"},               // JIS あ
      {"a\x1B$B\x30\x21\x1B(Bb", "a\x88\x9F" "b"},         // JIS 亜 between ASCII
      {"\x1B(I\x31\x1B(B", "\xB1"},                        // JIS half-width ｱ
      {"x\x0E\x31\x0Fy", "x\xB1y"},                        // SO/SI kana
      {"\xA4\xA2", "\x82\xA0"},                            // EUC-JP あ
      {"\x8E\xB1", "\xB1"},                                // EUC-JP half-width ｱ
      {"\xB0\xA1\x41", "\x88\x9F" "A"},                     // EUC-JP 亜 then ASCII
      {"\x82\xA0\x82\xA2", "\x82\xA0\x82\xA2"},            // Shift-JIS stays
      {"\xB1\xB2\xB3", "\xB1\xB2\xB3"},                    // odd half-width run: Shift-JIS
      {"\xB1\xB2", "\x89\x51"},                            // even: taken as EUC-JP
      {std::string("ab\0cd", 5), "ab"},                    // cut at a zero byte
      {"\x1B$B\x24", "\x24"},                              // lone last byte in double-byte mode
      {"\xA4\xA2\n\xA4", "\x82\xA0\n\xA4"},                // lone last EUC-JP byte
      {"\x1B$B\x24\x22\x24", "\x82\xA0\x24"},
      {"\x1BXY", "\x1BXY"},                                // unknown escape copied
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(Convert(in), out) << testing::PrintToString(in);
}

TEST(TAutoSjisConv, DetectsByTheFirstLine) {
  EXPECT_EQ(TAutoSjisConv::DetectCode("abc"), TAutoSjisConv::Jis);
  EXPECT_EQ(TAutoSjisConv::DetectCode("\xA4\xA2"), TAutoSjisConv::Euc);
  EXPECT_EQ(TAutoSjisConv::DetectCode("\x82\xA0"), TAutoSjisConv::Sjis);
  EXPECT_EQ(TAutoSjisConv::DetectCode("\x8E\xE0\xA4\xA2"), TAutoSjisConv::Sjis); // SS2 then no kana
  EXPECT_EQ(TAutoSjisConv::DetectCode("abc\n\x82\xA0"), TAutoSjisConv::Jis);
  // The EUC-JP last line is converted with the rule of the first.
  EXPECT_EQ(Convert("\xA4\xA2\n\xA4\xA4"), "\x82\xA0\n\x82\xA2");
}

TEST(TAutoSjisConv, CallsDoNotInfluenceEachOther) {
  TAutoSjisConv conv;
  std::string out;
  conv.Convert("\x1B$B\x24\x22", out); // ends in double-byte mode
  EXPECT_EQ(out, "\x82\xA0");
  conv.Convert("\x24\x22", out);
  EXPECT_EQ(out, "\x24\x22");
}

} // namespace
