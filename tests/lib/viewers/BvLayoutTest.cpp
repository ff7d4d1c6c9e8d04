#include "BvLayout.h"
#include "BvFailingAllocFixture.h"
#include "BvFakeMeasurerFixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <map>
#include <thread>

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
  // A line a pixel wider than the window, of uneven characters: the first
  // try is the whole line again, which must not end the search.
  FakeMeasurer uneven;
  uneven.widths['a'] = 6;
  uneven.widths['b'] = 9;
  EXPECT_EQ(Wrap(std::string(16, 'a') + "bbb", PixelWrap(122), uneven),
            (std::vector<std::uint32_t>{0, 18}));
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

// The pixel search as the design words it (but for a piece that never fitted,
// which shrinks until it does): every try measured afresh with BvTextWidth.
// The layout measures incrementally and must cut the same.
std::vector<std::uint32_t> ReferencePixelWrap(std::string_view line, const TBvWrapParams &p,
                                              zy::TBvMeasurer &m) {
  const std::int64_t W = std::max(p.clientWidth, p.charWidth), low = W - 2 * p.charWidth;
  const std::int64_t lineWidth = zy::BvTextWidth(m, line, p.tabWidth);
  if (line.empty() || lineWidth <= W)
    return {0};
  const std::int64_t average = std::max<std::int64_t>(lineWidth / std::int64_t(line.size()), 1);
  std::vector<std::uint32_t> starts;
  for (std::size_t c = 0; c < line.size();) {
    std::int64_t n = W / average, w = lineWidth, fitting = 0;
    bool grew = false, shrank = false;
    while (!(low < w && w < W)) {
      n += w <= low ? 1 : 0;
      n -= w > W ? 1 : 0;
      n = std::clamp<std::int64_t>(n, 1, std::int64_t(line.size() - c));
      const std::int64_t previous = w;
      w = zy::BvTextWidth(m, line.substr(c, std::size_t(n)), p.tabWidth);
      if (w <= W)
        fitting = std::max(fitting, n);
      grew = grew || w > previous;
      shrank = shrank || w < previous;
      if (w == previous || (grew && shrank))
        break;
    }
    if (w > W && fitting > 0)
      n = fitting;
    else
      while (w > W && n > 1)
        w = zy::BvTextWidth(m, line.substr(c, std::size_t(--n)), p.tabWidth);
    if (zy::BvIsTrailByte(line, c + std::size_t(n)) && --n < 1)
      n = 2;
    starts.push_back(std::uint32_t(c));
    c += std::size_t(n);
  }
  return starts;
}

TEST(BvLayout, PixelSearchMatchesTheDesignedWalk) {
  FakeMeasurer m;
  m.widths['i'] = 3;
  m.widths['W'] = 17;
  m.widths['z'] = 0;
  m.widths[0x82A0] = 16;
  m.widths[0x88] = 30; // a lone first byte wider than its character
  const char *const pieces[] = {"a", "i", "W", "z", "\t", "\x82\xA0", "\x88\x9F", "\x82"};
  unsigned long long seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::string line;
    const int chars = 1 + int(seed % 400);
    for (int k = 0; k < chars; ++k) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      line += pieces[(seed >> 33) % 8];
    }
    for (int width : {7, 100, 333}) {
      TBvWrapParams p = PixelWrap(width);
      p.tabWidth = 40;
      const std::vector<std::uint32_t> starts = Wrap(line, p, m);
      ASSERT_EQ(starts, ReferencePixelWrap(line, p, m)) << "round " << round << ", width " << width;
      // Every piece fits the window, but one character wider by itself.
      for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : line.size();
        const std::string_view piece = std::string_view(line).substr(starts[k], end - starts[k]);
        const bool oneChar =
            piece.size() == 1 ||
            (piece.size() == 2 && zy::IsSjisLeadByte(static_cast<unsigned char>(piece[0])));
        ASSERT_TRUE(oneChar || zy::BvTextWidth(m, piece, p.tabWidth) <= width)
            << "round " << round << ", width " << width << ", piece " << k;
      }
    }
  }
}

TEST(BvLayout, WrapByPixelsGuardsNarrowText) {
  FakeMeasurer m;
  m.widths['a'] = 0; // measures under one pixel per byte
  m.widths['b'] = 50;
  // 200 px over 204 bytes: an average of 0 would divide by zero. With 1 the
  // search starts at 100 bytes; adding a byte of no width stops it. The
  // 200 px of "bbbb" are cut to fit the window.
  EXPECT_EQ(Wrap(std::string(200, 'a') + "bbbb", PixelWrap(100), m),
            (std::vector<std::uint32_t>{0, 100, 200, 202}));
  // A long line of such bytes stays linear: pieces of 100 bytes.
  const std::vector<std::uint32_t> starts =
      Wrap(std::string(100000, 'a') + "bbb", PixelWrap(100), m);
  ASSERT_EQ(starts.size(), 1002u);
  EXPECT_EQ(starts[1], 100u);
  EXPECT_EQ(starts[1000], 100000u);
}

TEST(BvLayout, WidthsAreFullAndTabsStopFromTheTextStart) {
  FakeMeasurer m;
  // Tab widths from any tab stop, never past an int nor below 1 pixel.
  struct Tab {
    int tabStop, charWidth, width;
  };
  for (const Tab t : {Tab{8, 10, 80}, Tab{0, 10, 80}, Tab{-5, 10, 80}, Tab{536870912, 8, INT_MAX},
                      Tab{INT_MAX, INT_MAX, INT_MAX}, Tab{3, 0, 1}})
    EXPECT_EQ(zy::BvTabWidth(t.tabStop, t.charWidth), t.width) << t.tabStop << " x " << t.charWidth;
  for (int tabWidth : {0, -3})
    EXPECT_EQ(zy::BvTextWidth(m, "a\tb", tabWidth), 21) << tabWidth; // taken as 1 px
  EXPECT_EQ(zy::BvTextWidth(m, "\t\t\t", INT_MAX), 3LL * INT_MAX);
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

// A user-defined code measured while free is measured again once the text's
// table gives it to a character, or once another text's table is measured.
TEST(BvLayout, UserDefinedCodesAreMeasuredByTheTextsOwnTable) {
  struct TextMeasurer : zy::TBvMeasurer {
    int CharAdvance(unsigned code) override { return int(zy::BvCharText(code, Codes()).size()); }
    int LineHeight() override { return 16; }
  } m;
  auto codes = std::make_shared<zy::TSjisUserTable>();
  m.SetCodes(codes);
  for (unsigned lead = 0xF0; lead <= 0xF9; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      EXPECT_EQ(m.Advance(lead << 8 | trail), trail == 0x7F ? 2 : 1); // F07F: U+FFFD and DEL
  const std::string cheese = zy::Utf8ToSjis("🧀", *codes); // outside the BMP: two UTF-16 units
  ASSERT_EQ(cheese.size(), 2u);
  EXPECT_EQ(zy::BvTextWidth(m, cheese, 80), 2);
  // Another text's table, where the same code is free again.
  m.SetCodes(std::make_shared<zy::TSjisUserTable>());
  EXPECT_EQ(zy::BvTextWidth(m, cheese, 80), 1);
}

// Measures as FakeMeasurer, noting the characters asked for and the
// threads that asked; one character, or the nth one asked, may stop a load.
class WatchedMeasurer : public FakeMeasurer {
public:
  int CharAdvance(unsigned code) override {
    ++asked[code];
    ++calls;
    if (std::this_thread::get_id() != caller)
      ++askedElsewhere;
    if ((code == stopAt || calls == stopOnCall) && control)
      control->Stop();
    return FakeMeasurer::CharAdvance(code);
  }
  std::map<unsigned, int> asked;
  int askedElsewhere = 0;
  int calls = 0;
  std::thread::id caller = std::this_thread::get_id();
  unsigned stopAt = 0;
  int stopOnCall = 0;
  zy::TBvLoadControl *control = nullptr;
};

// Lines of single- and double-byte characters and tabs, many enough to be
// measured on several threads. Line `widest` is "WW" (1000 px with W 500 px
// wide), line `longest` 70 bytes of "a" (700 px), line `odd` holds the only
// "Z" and a kanji no other line has.
void FillLines(zy::TBvStrings &lines, int count, int widest, int longest, int odd = -1) {
  for (int i = 0; i < count; ++i) {
    if (i == widest)
      lines.Add("WW");
    else if (i == longest)
      lines.Add(std::string(70, 'a'));
    else if (i == odd)
      lines.Add("Z\x88\x9F");
    else
      lines.Add(std::string(static_cast<std::size_t>(i % 3), '\t') + "ab\x82\xA0" +
                std::string(static_cast<std::size_t>(i % 40), 'x'));
  }
}

// What BvMeasureViewLines must find, measured line by line on this thread.
zy::TBvExtent OneByOne(const zy::TBvViewLines &view, zy::TBvMeasurer &m, int tabWidth) {
  zy::TBvExtent e;
  for (int v = 0; v < view.Count(); ++v) {
    const std::string_view text = view.Text(v);
    e.longest = std::max(e.longest, static_cast<int>(text.size()));
    e.width = std::max(e.width, zy::BvTextWidth(m, text, tabWidth));
  }
  return e;
}

// Helper threads measure by the advances the calling thread asked for, and
// leave it the lines with a character it has not asked for yet (the first
// chunk holds none of "W" and "Z"); each character is asked once, on the
// calling thread.
TEST(BvLayout, ManyLinesMeasuredOnSeveralThreadsGiveTheSerialExtent) {
  const int chunk = 1 << 14, count = 8 * chunk + 123;
  const struct {
    const char *what;
    int widest, longest, odd;
  } places[] = {
      {"widest last", count - 1, 0, 3 * chunk + 1},
      {"widest within", 5 * chunk + 5, chunk + 7, count - 2},
      {"longest last", 6 * chunk, count - 1, 2 * chunk},
  };
  for (const auto &place : places)
    for (const TBvWrapParams &p : {TBvWrapParams(), ByteWrap(7)})
      for (const bool asked : {false, true}) {
        SCOPED_TRACE(std::string(place.what) + (p.wordWrap ? ", wrapped" : ", unwrapped") +
                     (asked ? ", characters asked before" : ""));
        zy::TBvStrings lines;
        FillLines(lines, count, place.widest, place.longest, place.odd);
        FakeMeasurer serial;
        serial.widths['W'] = 500;
        zy::TBvViewLines view(lines);
        view.Rebuild(0, p, serial);
        const zy::TBvExtent one = OneByOne(view, serial, 80);
        EXPECT_EQ(one.width, 1000);
        EXPECT_EQ(one.longest, p.wordWrap ? 7 : 70);

        WatchedMeasurer m;
        m.widths['W'] = 500;
        if (asked)
          OneByOne(view, m, 80);
        zy::TBvLoadControl control;
        const zy::TBvExtent many = zy::BvMeasureViewLines(view, 0, &m, 80, &control);
        EXPECT_EQ(many.width, one.width);
        EXPECT_EQ(many.longest, one.longest);
        EXPECT_EQ(control.Progress(), 1000);
        EXPECT_EQ(m.askedElsewhere, 0);
        for (const auto &[code, times] : m.asked)
          EXPECT_EQ(times, 1) << std::hex << code;
        EXPECT_TRUE(m.asked.count('Z') && m.asked.count(0x889F));
      }
}

// The helpers start once the calling thread has measured its first chunk:
// a stop asked within that chunk, or within a later one while they measure,
// ends the measure once they are done with the text.
TEST(BvLayout, AStopEndsTheMeasureOnceTheHelpersAreDone) {
  if (QThread::idealThreadCount() < 2)
    GTEST_SKIP() << "one processor: no helpers";
  const int chunk = 1 << 14;
  const struct {
    const char *what;
    int stopOnCall;
    unsigned stopAt;
  } cases[] = {
      {"within the caller's first chunk", 1, 0},
      {"at a character met past the first chunk", 0, 'Z'},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WatchedMeasurer m;
    zy::TBvLoadControl control;
    m.control = &control;
    m.stopOnCall = c.stopOnCall;
    m.stopAt = c.stopAt;
    {
      zy::TBvStrings lines;
      FillLines(lines, 6 * chunk, 3, 4, 4 * chunk + 9);
      zy::TBvViewLines view(lines);
      EXPECT_THROW(zy::BvMeasureViewLines(view, 0, &m, 80, &control), zy::TBvLoadStopped);
    }
    // The text is gone: a helper still measuring would read freed lines.
    EXPECT_TRUE(control.Stopping());
    EXPECT_EQ(m.asked['Z'], c.stopAt == 'Z' ? 1 : 0) << "measured on past the stop";
  }
}

// A helper whose memory runs out stops the measure, and the calling thread
// throws that once the helpers are done, instead of the program ending.
TEST(BvLayout, MemoryRunningOutOnAHelperFailsTheMeasure) {
  if (QThread::idealThreadCount() < 2)
    GTEST_SKIP() << "one processor: no helpers";
  // Past the first chunk, each chunk has a kanji of its own: a helper
  // leaves its line, which takes memory. The calling thread, measuring its
  // second chunk, waits until a helper has met the failure.
  class WaitingMeasurer : public FakeMeasurer {
  public:
    int CharAdvance(unsigned code) override {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (code > 0x889F && code < 0x88A8 && !bvtest::failedElsewhere.load() &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return FakeMeasurer::CharAdvance(code);
    }
  };
  const int chunk = 1 << 14;
  zy::TBvStrings lines;
  for (int i = 0; i < 6 * chunk; ++i)
    lines.Add(i >= chunk && i % chunk == 5 ? std::string("\x88") + char(0x9F + i / chunk)
                                           : std::string("ab\tc"));
  zy::TBvViewLines view(lines);
  WaitingMeasurer m;
  bvtest::ownThread = std::this_thread::get_id();
  bvtest::failedElsewhere = false;
  bvtest::failElsewhere = true;
  EXPECT_THROW(zy::BvMeasureViewLines(view, 0, &m, 80), std::bad_alloc);
  bvtest::failElsewhere = false;
  EXPECT_TRUE(bvtest::failedElsewhere) << "no helper met a failing allocation";
  // Measured again with memory, the text gives its extent.
  EXPECT_EQ(zy::BvMeasureViewLines(view, 0, &m, 80).width, 90);
}

// A font measures the same on several threads as line by line, the text's
// user-defined codes included.
TEST(BvLayout, AFontMeasuresTheSameOnSeveralThreads) {
  QFont font;
  font.setPixelSize(15);
  zy::TBvStrings lines;
  for (int i = 0; i < 3 * (1 << 14); ++i)
    lines.Add(
        lines.FromQString(QString::fromUtf8(i % 2 ? "한국어\t텍스트 %1" : "日本語の\tテキスト %1")
                              .arg(i * 7919 % 100000)));
  lines.Add(lines.FromQString(QString::fromUtf8("가각갂갃간갅갆갇갈갉갊갋갌갍갎갏")));
  zy::TBvViewLines view(lines);
  zy::TBvFontMeasurer serial(font), threaded(font);
  serial.SetCodes(lines.Codes());
  threaded.SetCodes(lines.Codes());
  const zy::TBvExtent one = OneByOne(view, serial, 64);
  const zy::TBvExtent many = zy::BvMeasureViewLines(view, 0, &threaded, 64);
  EXPECT_GT(one.width, 0);
  EXPECT_EQ(many.width, one.width);
  EXPECT_EQ(many.longest, one.longest);
}

} // namespace
