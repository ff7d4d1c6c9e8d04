#include "SjisCodec.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char *utf8;
  const char *sjis;
};

TEST(SjisCodec, RoundTripsCp932Extensions) {
  // CP932 (not plain Shift_JIS) has the NEC/IBM rows and maps ～ to 0x8160.
  const Case cases[] = {
      {"～", "\x81\x60"}, {"ー", "\x81\x5B"}, {"①", "\x87\x40"}, {"Ⅰ", "\x87\x54"},
      {"表", "\x95\x5C"}, {"ｱ", "\xB1"},      {"a\\b", "a\\b"},   {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zy::Utf8ToSjis(c.utf8), c.sjis) << c.utf8;
    EXPECT_EQ(zy::SjisToUtf8(c.sjis), c.utf8) << c.utf8;
  }
}

TEST(SjisCodec, UnmappableAndMalformedBecomeGeta) {
  EXPECT_EQ(zy::Utf8ToSjis("caf\xC3\xA9"), "caf\x81\xAC");        // é
  EXPECT_EQ(zy::Utf8ToSjis("a\xF0\x9F\x98\x80" "b"), "a\x81\xAC" "b"); // emoji: one mark
  EXPECT_EQ(zy::Utf8ToSjis("a\xFF" "b"), "a\x81\xAC" "b");
  EXPECT_EQ(zy::SjisToUtf8("a\x81"), "a\xEF\xBF\xBD"); // lone lead byte at the end
}

TEST(SjisCodec, Utf8Detection) {
  EXPECT_TRUE(zy::LooksLikeUtf8Text("表だよ\r\n"));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("plain ascii"));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("\x95\x5C"));                 // Shift-JIS
  // A sequence cut by the end of the sample is excused, one cut by the end of
  // the file is not: Shift-JIS "縺" is E3 81.
  std::string sample(zy::kEncodingProbeSize - 1, 'a');
  sample.insert(0, "\xE8\xA1\xA8");
  sample.resize(zy::kEncodingProbeSize - 1);
  sample += '\xE3';
  EXPECT_TRUE(zy::LooksLikeUtf8Text(sample));
  EXPECT_FALSE(zy::LooksLikeUtf8Text(std::string_view("\xE8\xA1\xA8\xE3", 4)));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("\xE3\x81"));
  EXPECT_FALSE(zy::IsValidUtf8("\xED\xA0\x80"));                    // surrogate
  EXPECT_FALSE(zy::IsValidUtf8("\xC0\xAF"));                        // overlong
}

} // namespace
