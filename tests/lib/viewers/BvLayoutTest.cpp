#include "BvLayout.h"
#include "BvFakeMeasurerFixture.h"

#include <gtest/gtest.h>

namespace {

using bvtest::FakeMeasurer;
using zy::TBvWrapParams;

std::vector<std::uint32_t> Wrap(std::string_view line, const TBvWrapParams &p, zy::TBvMeasurer &m) {
  std::vector<std::uint32_t> starts;
  zy::BvWrapLine(line, p, m, starts);
  return starts;
}

TBvWrapParams ByteWrap(int n) {
  TBvWrapParams p;
  p.wordWrap = true;
  p.wrapByte = n;
  p.charWidth = 10;
  p.tabWidth = 80;
  return p;
}

TBvWrapParams PixelWrap(int width) {
  TBvWrapParams p = ByteWrap(0);
  p.clientWidth = width;
  return p;
}

TEST(BvLayout, WrapByBytes) {
  FakeMeasurer m;
  const std::string ascii(25, 'a');
  // 「あ」 = 82 A0: a lead byte at byte 10 shortens the first piece to 9.
  const std::string lead = std::string(9, 'a') + "\x82\xA0" + std::string(14, 'b');
  struct Case {
    std::string line;
    int wrapByte;
    std::vector<std::uint32_t> starts;
  };
  const Case cases[] = {
      {ascii, 10, {0, 10, 20}},
      {lead, 10, {0, 9, 19}},
      {"\x82\xA0\x82\xA0", 1, {0, 2}}, // a piece never splits a character, even of 1 byte
      {"", 10, {0}},
      {ascii, 25, {0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Wrap(c.line, ByteWrap(c.wrapByte), m), c.starts) << c.line << "/" << c.wrapByte;

  TBvWrapParams off = ByteWrap(10);
  off.wordWrap = false;
  EXPECT_EQ(Wrap(ascii, off, m), std::vector<std::uint32_t>{0});
}

TEST(BvLayout, WrapByPixelsFillsTheBand) {
  FakeMeasurer m;
  // 100 px client, band 80 < w < 100: pieces of 9 ASCII characters (90 px).
  EXPECT_EQ(Wrap(std::string(25, 'a'), PixelWrap(100), m), (std::vector<std::uint32_t>{0, 9, 18}));
  EXPECT_EQ(Wrap(std::string(9, 'a'), PixelWrap(100), m), std::vector<std::uint32_t>{0});
  // Kanji of 20 px: 4 of them (80 px) are not inside the band, 5 (100) not
  // either; the search settles on the piece that fits.
  std::string kanji;
  for (int i = 0; i < 12; ++i)
    kanji += "\x88\x9F";
  const std::vector<std::uint32_t> starts = Wrap(kanji, PixelWrap(100), m);
  ASSERT_GE(starts.size(), 2u);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::uint32_t len = starts[k + 1] - starts[k];
    EXPECT_EQ(len % 2, 0u) << "piece " << k << " splits a character";
    EXPECT_LE(zy::BvTextWidth(m, std::string_view(kanji).substr(starts[k], len), 80), 100);
  }
}

TEST(BvLayout, WrapByPixelsGuardsNarrowText) {
  FakeMeasurer m;
  m.widths['a'] = 0; // measures under one pixel per byte
  m.widths['b'] = 50;
  const std::string line = std::string(200, 'a') + "bbbb";
  const std::vector<std::uint32_t> starts = Wrap(line, PixelWrap(100), m);
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.back() < line.size(), true);
}

TEST(BvLayout, WidthsAreFullAndTabsStopFromTheTextStart) {
  FakeMeasurer m;
  EXPECT_EQ(zy::BvTextWidth(m, "a\tb", 80), 90);
  EXPECT_EQ(zy::BvTextWidth(m, "\t", 80), 80);
  EXPECT_EQ(zy::BvTextWidth(m, std::string(8, 'a') + "\tb", 80), 170); // at a stop: the next one
  const std::string wide(7000, 'a');                                   // 70,000 px: past 16 bits
  EXPECT_EQ(zy::BvTextWidth(m, wide, 80), 70000);
}

TEST(BvLayout, ViewLinesMapBothWays) {
  FakeMeasurer m;
  zy::TBvStrings lines;
  lines.Add(std::string(25, 'a'));
  lines.Add("");
  lines.Add("short");
  zy::TBvViewLines view(lines);
  view.Rebuild(0, ByteWrap(10), m);
  ASSERT_EQ(view.Count(), 5);
  const zy::TBvViewLine v2 = view.At(2);
  EXPECT_EQ(v2.source, 0);
  EXPECT_EQ(v2.start, 21);
  EXPECT_EQ(v2.length, 5);
  EXPECT_EQ(v2.piece, 2);
  EXPECT_TRUE(v2.last);
  EXPECT_FALSE(view.At(0).last);
  EXPECT_EQ(view.At(3).start, 0); // an empty line
  EXPECT_EQ(view.At(3).length, 0);
  EXPECT_EQ(view.ViewOf(0, 10), 0);
  EXPECT_EQ(view.ViewOf(0, 11), 1);
  EXPECT_EQ(view.ViewOf(2, 3), 4);
  EXPECT_EQ(view.FirstViewOf(2), 4);

  // Rebuilding from a source line keeps the pieces before it.
  lines.Put(2, std::string(12, 'c'));
  view.Rebuild(2, ByteWrap(10), m);
  EXPECT_EQ(view.Count(), 6);
  EXPECT_EQ(view.Text(5), "cc");
  EXPECT_EQ(view.Text(1), std::string(10, 'a'));
}

} // namespace
