#include "BigView.h"
#include "BvFakeMeasurerFixture.h"
#include "BvLayout.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace {

using zy::TBigView;
using zy::TBvPos;

// 「漢」 in Shift-JIS.
const std::string kKanji = "\x8A\xBF";

// A view with the fake measurer (10 px per byte character, 16 px lines), no
// frame, and a viewport of 204 x 80: 5 visible lines.
struct View {
  explicit View(zy::TScrollStyle bars = zy::ssNone, int width = 204) {
    v.SetBvStyle(0);
    v.SetScrollBar(bars);
    v.SetMeasurer(std::make_shared<bvtest::FakeMeasurer>());
    const int barW = v.verticalScrollBar()->sizeHint().width();
    const int barH = v.horizontalScrollBar()->sizeHint().height();
    const bool vbar = bars == zy::ssVertical || bars == zy::ssBoth;
    const bool hbar = bars == zy::ssHorizontal || bars == zy::ssBoth;
    v.resize(width + (vbar ? barW : 0), 80 + (hbar ? barH : 0));
    v.show();
  }
  void Lines(std::initializer_list<std::string> lines) {
    for (const std::string &s : lines)
      v.Add(s);
  }
  TBigView v;
};

bool HasGreen(const QImage &img, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x)
      if (img.pixelColor(x, y) == QColor(0, 255, 0))
        return true;
  return false;
}

TEST(BigView, TopAndBottomLine) {
  View w(zy::ssVertical);
  EXPECT_EQ(w.v.VisibleLines(), 5);
  EXPECT_EQ(w.v.TopLine(), 0); // empty: both 0
  EXPECT_EQ(w.v.BottomLine(), 0);
  for (int i = 0; i < 20; ++i)
    w.v.Add("line " + std::to_string(i));
  EXPECT_EQ(w.v.BottomLine(), 4);
  w.v.SetBottomLine(19);
  EXPECT_EQ(w.v.TopLine(), 15);
  w.v.SetTopLine(100); // clamped to the last view line
  EXPECT_EQ(w.v.TopLine(), 19);
  EXPECT_EQ(w.v.BottomLine(), 19);

  // The scroll bar: without ScOver the last line stops at the bottom.
  w.v.VScroll(zy::bvsBottom, 0, 300);
  EXPECT_EQ(w.v.TopLine(), 15);
  w.v.SetScOver(true);
  w.v.VScroll(zy::bvsBottom, 0, 300);
  EXPECT_EQ(w.v.TopLine(), 19);
  w.v.VScroll(zy::bvsTop, 0, 300);
  EXPECT_EQ(w.v.TopLine(), 0);

  // Thumb position -1 brings each bar back in line and moves nothing.
  w.v.SetTopLine(10);
  QScrollBar *bar = w.v.verticalScrollBar();
  const int inLine = bar->value();
  ASSERT_GT(inLine, 0);
  {
    const QSignalBlocker quiet(bar);
    bar->setValue(0);
  }
  w.v.VScroll(zy::bvsThumbPosition, -1, 300);
  EXPECT_EQ(w.v.TopLine(), 10);
  EXPECT_EQ(bar->value(), inLine);

  int changing = -1, changed = -1;
  w.v.OnViewLineChanging = [&](TBigView *, int &v) {
    changing = v;
    v = 3; // the handler may move it
  };
  w.v.OnViewLineChanged = [&](TBigView *, int &v) { changed = v; };
  w.v.SetTopLine(7);
  EXPECT_EQ(changing, 7);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(w.v.TopLine(), 3);
}

TEST(BigView, CaretKeys) {
  View w;
  w.v.SetCaret(true);
  // Line 1: a kanji, "b", a kanji.
  w.Lines({"abcdef", kKanji + "b" + kKanji, "xyz", "", "0123456789"});
  for (int i = 0; i < 10; ++i)
    w.v.Add("more");
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    TBvPos from, to;
    bool keepsAnchor;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier,
                              ctrl = Qt::ControlModifier;
  const Case cases[] = {
      {Qt::Key_Right, none, {1, 1}, {3, 1}, false}, // over a double-byte character
      {Qt::Key_Left, none, {4, 1}, {3, 1}, false},
      {Qt::Key_Left, none, {3, 1}, {1, 1}, false},
      {Qt::Key_Left, none, {1, 0}, {1, 0}, false},  // column 1 stays
      {Qt::Key_Right, none, {7, 0}, {7, 0}, false}, // the line's end stays
      {Qt::Key_Down, none, {2, 0}, {3, 1}, false},  // onto a second byte: on
      {Qt::Key_Up, none, {2, 2}, {1, 1}, false},    // onto a second byte: back
      {Qt::Key_Up, none, {5, 4}, {1, 3}, false},    // clamped to the empty line's end
      {Qt::Key_Home, none, {4, 0}, {1, 0}, false},
      {Qt::Key_End, none, {2, 0}, {7, 0}, false},
      {Qt::Key_Home, ctrl, {3, 4}, {1, 0}, false},
      {Qt::Key_End, ctrl, {1, 0}, {5, 14}, false},
      {Qt::Key_PageDown, none, {2, 0}, {2, 5}, false},
      {Qt::Key_Right, shift, {1, 0}, {2, 0}, true},
      {Qt::Key_End, shift | ctrl, {1, 0}, {5, 14}, true},
  };
  for (const Case &c : cases) {
    w.v.SetTopLine(0);
    w.v.SetSelStart(c.from);
    w.v.SetSelEnd(c.from);
    QTest::keyClick(&w.v, c.key, c.mods);
    EXPECT_EQ(w.v.CaretPos(), c.to)
        << QTest::toString(c.key) << " from " << c.from.col << "," << c.from.line;
    EXPECT_EQ(w.v.SelEnd(), c.to);
    EXPECT_EQ(w.v.SelStart(), c.keepsAnchor ? c.from : c.to);
  }
  // Ctrl+End scrolled the caret into view.
  EXPECT_EQ(w.v.BottomLine(), 14);

  // Without Select, Shift with a caret key does nothing.
  w.v.SetSelect(false);
  w.v.SetSelStart({1, 0});
  w.v.SetSelEnd({1, 0});
  QTest::keyClick(&w.v, Qt::Key_Right, shift);
  EXPECT_EQ(w.v.CaretPos(), (TBvPos{1, 0}));
}

TEST(BigView, ScrollKeysWithoutCaret) {
  View w(zy::ssBoth);
  w.v.SetWordWrap(false);
  for (int i = 0; i < 30; ++i)
    w.v.Add(std::string(60, 'a'));
  QTest::keyClick(&w.v, Qt::Key_Down);
  EXPECT_EQ(w.v.TopLine(), 1);
  QTest::keyClick(&w.v, Qt::Key_PageDown);
  EXPECT_EQ(w.v.TopLine(), 5); // a page is VisibleLines - 1
  QTest::keyClick(&w.v, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(w.v.TopLine(), 25);
  QTest::keyClick(&w.v, Qt::Key_Up, Qt::ShiftModifier); // not a scroll key
  EXPECT_EQ(w.v.TopLine(), 25);
  QTest::keyClick(&w.v, Qt::Key_Right);
  EXPECT_EQ(w.v.LeftColumn(), 1);
  QTest::keyClick(&w.v, Qt::Key_End);
  EXPECT_EQ(w.v.LeftColumn(), w.v.horizontalScrollBar()->maximum());
  EXPECT_GT(w.v.LeftColumn(), 30);
}

TEST(BigView, ScrollAccelerationFollowsTheClock) {
  View w(zy::ssVertical);
  for (int i = 0; i < 200; ++i)
    w.v.Add("x");
  long long now = 0;
  w.v.SetClock([&] { return now; });
  w.v.SetScrollSense(0);  // ignored
  w.v.SetScrollSense(11); // ignored
  EXPECT_EQ(w.v.ScrollSense(), 1);
  w.v.SetScrollSense(3);
  for (int i = 0; i < 13; ++i) {
    now += 50;
    w.v.VScroll(zy::bvsLineDown, 0, 200);
  }
  EXPECT_EQ(w.v.ScrollStep(), 2);
  now += 1000; // a pause resets the step
  w.v.VScroll(zy::bvsLineDown, 0, 200);
  EXPECT_EQ(w.v.ScrollStep(), 1);
}

TEST(BigView, WordSelection) {
  View w;
  w.Lines({"foo_bar2 baz", "a" + kKanji + "b"});
  struct Case {
    QPoint at;
    TBvPos a, b;
  };
  const Case cases[] = {
      {{4 + 4 * 10 + 5, 8}, {1, 0}, {9, 0}},    // on "b" of bar: foo_bar2
      {{4 + 8 * 10 + 5, 8}, {9, 0}, {10, 0}},   // the blank alone
      {{4 + 10 + 5, 24}, {2, 1}, {4, 1}},       // the kanji, hit on its first half
      {{4 + 10 + 15, 24}, {2, 1}, {4, 1}},      // and on its second half
      {{4 + 11 * 10 + 5, 8}, {10, 0}, {13, 0}}, // the run at the line's end
  };
  for (const Case &c : cases) {
    QTest::mouseDClick(w.v.viewport(), Qt::LeftButton, {}, c.at);
    EXPECT_EQ(w.v.SelStart(), c.a) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(w.v.SelEnd(), c.b) << c.at.x() << "," << c.at.y();
  }
  w.v.SetSelect(false);
  w.v.ClearSelection();
  QTest::mouseDClick(w.v.viewport(), Qt::LeftButton, {}, QPoint(49, 8));
  EXPECT_EQ(w.v.SelStart(), w.v.SelEnd());
}

TEST(BigView, MouseDragSelects) {
  View w;
  w.Lines({"abcdef", "ghijkl"});
  QTest::mousePress(w.v.viewport(), Qt::LeftButton, {}, QPoint(4 + 15, 8));
  QTest::mouseMove(w.v.viewport(), QPoint(4 + 35, 24));
  QTest::mouseRelease(w.v.viewport(), Qt::LeftButton, {}, QPoint(4 + 35, 24));
  EXPECT_EQ(w.v.SelStart(), (TBvPos{2, 0}));
  EXPECT_EQ(w.v.SelEnd(), (TBvPos{4, 1}));

  // Without Select a press only moves the caret.
  w.v.SetSelect(false);
  QTest::mousePress(w.v.viewport(), Qt::LeftButton, {}, QPoint(4 + 15, 8));
  QTest::mouseMove(w.v.viewport(), QPoint(4 + 35, 24));
  QTest::mouseRelease(w.v.viewport(), Qt::LeftButton, {}, QPoint(4 + 35, 24));
  EXPECT_EQ(w.v.SelStart(), w.v.SelEnd());
  EXPECT_EQ(w.v.CaretPos(), (TBvPos{2, 0}));
}

TEST(BigView, CopyText) {
  View w;
  w.Lines({"abcdef", "ghijkl", kKanji});
  QClipboard *clip = QApplication::clipboard();
  clip->setText("untouched");

  EXPECT_EQ(w.v.GetSelTextBuf(nullptr), -1); // nothing selected
  w.v.CopyToClipboard();
  EXPECT_EQ(clip->text(), "untouched");

  struct Case {
    TBvPos a, b;
    std::string text;
  };
  const Case cases[] = {
      {{4, 0}, {3, 1}, "def\r\ngh"},  // rest of line 1, CR LF, two bytes of line 2
      {{3, 1}, {4, 0}, "def\r\ngh"},  // either end may come first
      {{7, 0}, {2, 1}, "\r\ng"},      // starts at the end: an empty first piece
      {{1, 1}, {1, 2}, "ghijkl\r\n"}, // ends at column 1: an empty last piece
      {{1, 2}, {3, 2}, kKanji},
  };
  for (const Case &c : cases) {
    w.v.SetSelStart(c.a);
    w.v.SetSelEnd(c.b);
    std::string got;
    EXPECT_EQ(w.v.GetSelTextBuf(&got), static_cast<long long>(c.text.size()));
    EXPECT_EQ(got, c.text);
    EXPECT_GE(w.v.GetSelTextBuf(nullptr), static_cast<long long>(c.text.size()));
  }
  EXPECT_EQ(w.v.GetSelTextBuf(nullptr), 2); // a size, not the text

  w.v.SelectAll();
  w.v.CopyToClipboard();
  // The platform's text: Unicode, LF line ends, no break after the last.
  EXPECT_EQ(clip->text(), "abcdef\nghijkl\n漢");
  w.v.ClearSelection();
  EXPECT_EQ(w.v.GetSelTextBuf(nullptr), -1);
}

TEST(BigView, FindTextSelectsAndScrolls) {
  View w;
  for (int i = 0; i < 10; ++i)
    w.v.Add("filler");
  w.Lines({"xx ABC", "yy abc"});
  int line = 0, column = 1;
  ASSERT_EQ(w.v.FindText("abc", line, 2, column), 1); // case respected: skips ABC
  EXPECT_EQ(line, 11);
  EXPECT_EQ(column, 4);
  line = 0, column = 1;
  ASSERT_EQ(w.v.FindText("abc", line, 0, column), 1);
  EXPECT_EQ(line, 10);
  EXPECT_EQ(w.v.TopLine(), 10);
  EXPECT_EQ(w.v.SelStart(), (TBvPos{4, 10}));
  EXPECT_EQ(w.v.SelEnd(), (TBvPos{7, 10}));
  column += 1; // a further hit
  ASSERT_EQ(w.v.FindText("abc", line, 0, column), 1);
  EXPECT_EQ(line, 11);
  ++column;
  EXPECT_EQ(w.v.FindText("abc", line, 0, column), 0);

  // A hit across a wrap is selected whole and copies whole.
  w.v.Clear();
  w.v.SetWrapByte(5);
  w.v.Add("0123needle");
  line = 0, column = 1;
  ASSERT_EQ(w.v.FindText("needle", line, 2, column), 1);
  EXPECT_EQ(w.v.SelStart(), (TBvPos{5, 0}));
  EXPECT_EQ(w.v.SelEnd(), (TBvPos{6, 1}));
  std::string got;
  w.v.GetSelTextBuf(&got);
  EXPECT_EQ(got, "needle");

  int l = 0, c = 1;
  ASSERT_EQ(w.v.Find("NEEDLE", l, c), 1); // in view coordinates
  EXPECT_EQ(l, 0);
  EXPECT_EQ(c, 5);
}

TEST(BigView, FindTextBringsAHitAlongAnUnwrappedLineIntoSight) {
  View w(zy::ssBoth);
  w.v.SetWordWrap(false);
  w.v.Add(std::string(100, 'x') + "needle" + std::string(50, 'y'));
  w.v.Add("needle first");
  int line = 0, column = 1;
  ASSERT_EQ(w.v.FindText("needle", line, 0, column), 1);
  // 10 px per character: the hit spans 1000..1060 of a 204 px wide client.
  const int left = w.v.LeftColumn() * 10;
  EXPECT_LE(left, 1000);
  EXPECT_GE(left + w.v.viewport()->width(), 1060);
  ++column;
  ASSERT_EQ(w.v.FindText("needle", line, 0, column), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(w.v.LeftColumn(), 0); // back to a hit at the start of a line
}

// What the view draws for a line: the text of each character code.
QString DrawnText(const zy::TBigView &v, const std::string &viewLine) {
  QString drawn;
  zy::BvForEachChar(viewLine, [&](std::size_t, std::size_t, unsigned code) {
    drawn += zy::BvCharText(code, *v.Lines().Codes());
  });
  return drawn;
}

TEST(BigView, Utf8FileShowsTheRightCharacters) {
  // Characters CP932 lacks are drawn, copied and found as themselves.
  const QStringList memo = {
      "表示テスト", "French résumé naïve café", "☕ ✔", "𠮷野家", "한국어", "这个", "abc"};
  const QString name = QString::fromStdString(zytest::makeTempDir("bv")) + "/u.txt";
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write((memo.join("\r\n") + "\r\n").toUtf8());
  f.close();
  View w;
  w.v.SetWordWrap(false);
  w.v.LoadFromFile(name);
  ASSERT_EQ(w.v.LineCount(), memo.size());
  EXPECT_EQ(w.v.GetViewLine(0), "\x95\x5C\x8E\xA6\x83\x65\x83\x58\x83\x67");
  for (int i = 0; i < memo.size(); ++i)
    EXPECT_EQ(DrawnText(w.v, w.v.GetViewLine(i)), memo[i]);
  QStringList back;
  w.v.AssignTo(back);
  EXPECT_EQ(back, memo);
  w.v.SelectAll();
  w.v.CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), memo.join("\n"));
  // The find dialog's pattern goes the same way: ☕ is not é nor 한.
  const std::string coffee = w.v.Lines().NeedleBytes("☕").value();
  int line = 0, column = 1;
  ASSERT_EQ(w.v.FindText(coffee, line, 2, column), 1);
  EXPECT_EQ(line, 2);
  ++column;
  EXPECT_EQ(w.v.FindText(coffee, line, 2, column), 0);

  // A Shift-JIS file reads as before, its own user-defined character as
  // iconv reads it.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("\x95\x5C\xF0\x40"
          "caf\x82\xA0\r\n");
  f.close();
  w.v.LoadFromFile(name);
  w.v.AssignTo(back);
  EXPECT_EQ(back, QStringList({"表\uE000cafあ"}));
  EXPECT_EQ(DrawnText(w.v, w.v.GetViewLine(0)), "表\uE000cafあ");
  // Text added later takes a free code of the file; its own code stays its.
  w.v.AddStrings({"ꙮ\uE000"});
  EXPECT_EQ(DrawnText(w.v, w.v.GetViewLine(1)), "ꙮ\uE000");
  EXPECT_EQ(DrawnText(w.v, w.v.GetViewLine(0)), "表\uE000cafあ");
  EXPECT_EQ(w.v.GetViewLine(1).substr(2), "\xF0\x40");
}

// The UTF-8 of a BMP character.
std::string Utf8Of(char32_t c) {
  if (c < 0x800)
    return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
}

QString WriteTemp(const std::string &name, const std::string &bytes) {
  const QString path = QString::fromStdString(zytest::makeTempDir("bv") + "/" + name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), qsizetype(bytes.size()));
  return path;
}

TEST(BigView, EachFileHasUserDefinedCodesOfItsOwn) {
  // 3,000 distinct Hangul syllables, one a line: more than the area holds.
  std::string hangul;
  for (char32_t c = 0xAC00; c < 0xAC00 + 3000; ++c)
    hangul += Utf8Of(c) + "\n";
  View w;
  w.v.LoadFromFile(WriteTemp("many.txt", hangul));
  ASSERT_EQ(w.v.LineCount(), 3000);
  QStringList lines;
  w.v.AssignTo(lines);
  EXPECT_EQ(lines[0], QString::fromStdString(Utf8Of(0xAC00)));
  EXPECT_EQ(lines[1879], QString::fromStdString(Utf8Of(0xAC00 + 1879)));
  EXPECT_EQ(lines[1880], "〓"); // past the area, within this file only
  EXPECT_FALSE(w.v.Lines().NeedleBytes(QString::fromStdString(Utf8Of(0xAC00 + 2999))));

  // Whatever the run met before, a new file shows each character as itself,
  // and only its own 〓 is found as 〓.
  const QStringList memo = {"한국어 ☕", "〓 geta", QString::fromStdString(Utf8Of(0xAC00 + 2999))};
  w.v.LoadFromFile(WriteTemp("memo.txt", memo.join("\n").toStdString()));
  w.v.AssignTo(lines);
  EXPECT_EQ(lines, memo);
  EXPECT_EQ(DrawnText(w.v, w.v.GetViewLine(2)), memo[2]);
  for (const char *needle : {"〓", "국", "☕"}) {
    int line = 0, column = 1;
    ASSERT_EQ(w.v.FindText(*w.v.Lines().NeedleBytes(needle), line, 2, column), 1) << needle;
    EXPECT_EQ(line, QString(needle) == "〓" ? 1 : 0) << needle;
    ++column;
    EXPECT_EQ(w.v.FindText(*w.v.Lines().NeedleBytes(needle), line, 2, column), 0) << needle;
  }
  // A character the file lacks is not found, nor given a code of the file.
  EXPECT_FALSE(w.v.Lines().NeedleBytes("가"));
  EXPECT_EQ(w.v.Lines().Codes()->Given(), 5u);
}

TEST(BigView, WideLinesDrawAtViewportSize) {
  View w(zy::ssBoth);
  w.v.SetWordWrap(false);
  w.v.Add(std::string(7000, 'a')); // 70,000 px: wider than 16 bits hold
  w.v.Add(std::string(1 << 20, 'b'));
  EXPECT_EQ(w.v.Bitmap().width(), w.v.viewport()->width());
  EXPECT_EQ(w.v.MaxChar(), 1 << 20);
  EXPECT_EQ(w.v.HorizontalColumns(), (1 << 20) + 1); // from measured widths

  w.v.SetCaret(true);
  w.v.SetSelStart({1, 0});
  w.v.SetSelEnd({1, 0});
  QTest::keyClick(&w.v, Qt::Key_End);
  EXPECT_EQ(w.v.CaretPos(), (TBvPos{7001, 0}));
  // The caret's column is in view: the left column follows the full width.
  const int left = w.v.LeftColumn() * 10;
  EXPECT_LE(left, 70000);
  EXPECT_GE(left + w.v.viewport()->width(), 70000);

  // Pixel wrapping: pieces of the long lines fit the window (204 px: 19
  // bytes of 10 px lie in the band 184 < w < 204).
  w.v.SetWordWrap(true);
  EXPECT_EQ(w.v.ViewLineCount(), (7000 + 18) / 19 + ((1 << 20) + 18) / 19);
  for (int v : {0, 1, 368, 369, 5000})
    EXPECT_LE(w.v.ViewLine(v).length * 10, w.v.viewport()->width()) << v;
}

TEST(BigView, LineEndMarks) {
  View w;
  w.v.SetWrapByte(10);
  w.Lines({std::string(15, 'a'), ""});
  w.v.SetCRMark(true);
  const QImage &img = w.v.Bitmap();
  // The wrapped line has one mark, after its last piece (5 bytes: x = 4 + 50 + 5).
  EXPECT_FALSE(HasGreen(img, 0, img.width(), 0, 16));
  EXPECT_TRUE(HasGreen(img, 59, 60, 16, 32));
  // The empty line: x = 4 + round(10 / 2).
  EXPECT_TRUE(HasGreen(img, 9, 10, 32, 48));
  w.v.SetCRMark(false);
  EXPECT_FALSE(HasGreen(w.v.Bitmap(), 0, img.width(), 0, 80));
}

TEST(BigView, ListOperations) {
  View w;
  w.v.SetWrapByte(4);
  EXPECT_EQ(w.v.Add("abcdefgh"), 2);
  EXPECT_EQ(w.v.Add("ij"), 3);
  EXPECT_EQ(w.v.IndexOf("ij"), 2);
  w.v.Insert(2, "new");
  EXPECT_EQ(w.v.GetViewLine(2), "new");
  w.v.SetViewLine(1, "XY"); // the bytes of the second piece
  EXPECT_EQ(std::string(w.v.Lines().Get(0)), "abcdXY");
  w.v.Exchange(0, 3);
  EXPECT_EQ(std::string(w.v.Lines().Get(0)), "ij");
  w.v.Delete(0);
  EXPECT_EQ(w.v.LineCount(), 2);
  EXPECT_THROW(w.v.Delete(10), std::out_of_range);
  EXPECT_THROW(w.v.GetViewLine(-1), std::out_of_range);
  w.v.Clear();
  EXPECT_EQ(w.v.ViewLineCount(), 0);
  EXPECT_EQ(w.v.TopLine(), 0);
}

TEST(BigView, PropertySettersKeepTheirRanges) {
  View w;
  w.v.SetMaxChar(0); // 1, then the client width's round(204 / 10) + 1
  EXPECT_EQ(w.v.MaxChar(), 21);
  w.v.SetViewTabStop(-1);
  EXPECT_EQ(w.v.ViewTabStop(), 8);
  w.v.SetWrapByte(-1);
  EXPECT_EQ(w.v.WrapByte(), 0);
  // The caption keeps at most 255 bytes and never half a character.
  w.v.SetCaption(QString(100, QChar(0x3042))); // 「あ」: 3 bytes each
  EXPECT_EQ(w.v.Caption(), QString(85, QChar(0x3042)));

  zy::TBvStyles asked = 0, inForce = 0;
  w.v.OnBvStyleChanging = [&](TBigView *, zy::TBvStyles &s) {
    asked = s;
    s |= zy::bvCaption; // the handler may change it
  };
  w.v.OnBvStyleChanged = [&](TBigView *, zy::TBvStyles &s) { inForce = s; };
  w.v.SetBvStyle(zy::bvDblFrame);
  EXPECT_EQ(asked, zy::TBvStyles(zy::bvDblFrame));
  EXPECT_EQ(inForce, zy::TBvStyles(zy::bvDblFrame | zy::bvCaption));
  EXPECT_EQ(w.v.BvStyle(), inForce);
}

TEST(BigView, AnyTabStopDraws) {
  // A tab stop times the width of "x" overflowed: with "x" 8 px wide, a stop
  // of 2^29 gave tabs no width at all, and measuring a tab divided by it.
  for (int xWidth : {8, 1}) {
    View w(zy::ssBoth);
    auto m = std::make_shared<bvtest::FakeMeasurer>();
    m->widths['x'] = xWidth;
    w.v.SetMeasurer(m);
    w.v.SetCaret(true);
    w.Lines({"a\tb\tc", "\t\t\t", "x"});
    for (int tabStop : {536870912, INT_MAX, 1073741824, 50}) {
      for (bool wrap : {false, true}) {
        SCOPED_TRACE(testing::Message() << xWidth << " px, stop " << tabStop << ", wrap " << wrap);
        w.v.SetWordWrap(wrap);
        w.v.SetViewTabStop(tabStop);
        EXPECT_EQ(w.v.ViewTabStop(), tabStop);
        w.v.SetSelStart({1, 1});
        w.v.SetSelEnd({1, 1});
        QTest::keyClick(&w.v, Qt::Key_End); // the caret after the widest tabs
        EXPECT_EQ(w.v.CaretPos().col, int(w.v.GetViewLine(1).size()) + 1);
        EXPECT_GE(w.v.LeftColumn(), 0);
        w.v.HScroll(zy::bvsBottom, 0, 300);
        w.v.Redraw();
        // Past "a" lies the first tab.
        w.v.SetLeftColumn(0);
        EXPECT_EQ(w.v.PointToPos(QPoint(4 + 12, 2)).col, 2);
      }
    }
  }
}

TEST(BigView, WrapChangesKeepTheReadersPlace) {
  View w(zy::ssBoth);
  w.v.SetWrapByte(10);
  for (int i = 0; i < 30; ++i)
    w.v.Add(std::string(25, char('a' + i % 26)));
  ASSERT_EQ(w.v.ViewLineCount(), 90);
  w.v.SetTopLine(30); // source line 10
  w.v.SetSelStart({3, 31});
  w.v.SetSelEnd({2, 32});
  std::string selected;
  w.v.GetSelTextBuf(&selected);

  struct Step {
    const char *what;
    std::function<void()> change;
    int top;
    TBvPos a, b;
  };
  const Step steps[] = {
      {"wrapping off", [&] { w.v.SetWordWrap(false); }, 10, {13, 10}, {22, 10}},
      {"by bytes again", [&] { w.v.SetWordWrap(true); }, 30, {3, 31}, {2, 32}},
      {"by 5 bytes", [&] { w.v.SetWrapByte(5); }, 50, {3, 52}, {2, 54}},
      // Pixel wrapping at 204 px: pieces of 19 bytes.
      {"by pixels", [&] { w.v.SetWrapByte(0); }, 20, {13, 20}, {3, 21}},
      {"a tab stop", [&] { w.v.SetViewTabStop(4); }, 20, {13, 20}, {3, 21}},
      // 84 px: pieces of 7 bytes (64 < 70 < 84), four per line.
      {"a narrower window",
       [&] { w.v.resize(w.v.width() - 120, w.v.height()); },
       40,
       {6, 41},
       {1, 43}},
  };
  for (const Step &step : steps) {
    step.change();
    EXPECT_EQ(w.v.TopLine(), step.top) << step.what;
    EXPECT_EQ(w.v.SelStart(), step.a) << step.what;
    EXPECT_EQ(w.v.SelEnd(), step.b) << step.what;
    std::string now;
    w.v.GetSelTextBuf(&now);
    EXPECT_EQ(now, selected) << step.what;
  }
}

TEST(BigView, AutoScrollRepeatsOnlyWhileTheViewCanMove) {
  View w(zy::ssVertical);
  for (int i = 0; i < 50; ++i)
    w.v.Add("line " + std::to_string(i));
  // Above the view with the first line on top: no scroll, no repeat.
  QTest::mousePress(w.v.viewport(), Qt::LeftButton, {}, QPoint(20, 40));
  QTest::mouseMove(w.v.viewport(), QPoint(20, -20));
  QTest::qWait(100);
  EXPECT_EQ(w.v.TopLine(), 0);
  EXPECT_EQ(w.v.SelEnd(), (TBvPos{1, 0}));
  // Below it: the view keeps scrolling with the pointer held still.
  QTest::mouseMove(w.v.viewport(), QPoint(20, 200));
  const int first = w.v.TopLine();
  EXPECT_GE(first, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.v.TopLine() > first; }, 10000));
  QTest::mouseRelease(w.v.viewport(), Qt::LeftButton, {}, QPoint(20, 200));
  const int stopped = w.v.TopLine();
  // The selection ends on the line under the pointer, the one below the view.
  EXPECT_EQ(w.v.SelEnd().line, std::min(stopped + 5, w.v.ViewLineCount() - 1));
  QTest::qWait(80);
  EXPECT_EQ(w.v.TopLine(), stopped); // the release ends it
  EXPECT_EQ(w.v.SelStart(), (TBvPos{2, 2}));
}

// Counts the paint events of a widget.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    paints += e->type() == QEvent::Paint;
    return false;
  }
};

TEST(BigView, PaintThrottleAndColour) {
  View w;
  w.Lines({"abc"});
  QApplication::processEvents();
  PaintCounter counter;
  w.v.viewport()->installEventFilter(&counter);
  w.v.SetPCanLimit(2);
  w.v.Redraw(); // invalidates
  w.v.Redraw(); // invalidates
  EXPECT_EQ(counter.paints, 0);
  w.v.Redraw(); // the third paints at once
  EXPECT_EQ(counter.paints, 1);
  w.v.Redraw();
  EXPECT_EQ(counter.paints, 1); // the paint reset the count
  w.v.SetPCanLimit(-3);
  EXPECT_EQ(w.v.PCanLimit(), 0);

  // A new background is painted at once, the text stays on it.
  w.v.SetColors(QColor(10, 20, 30), QColor(250, 250, 250));
  const QImage shown = w.v.viewport()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(150, 40), QColor(10, 20, 30));
  EXPECT_EQ(w.v.Bitmap().pixelColor(150, 8), QColor(10, 20, 30));
  w.v.viewport()->removeEventFilter(&counter);
}

bool Uniform(const QImage &img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != img.pixel(0, 0))
        return false;
  return true;
}

void LoadText(TBigView &v, const QByteArray &bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  v.LoadFromStream(buf);
}

TEST(BigView, ALoadThatFailsLeavesTheViewDrawingTheTextsAfterIt) {
  View w(zy::ssBoth);
  LoadText(w.v, "first text\nsecond line\n");
  ASSERT_FALSE(Uniform(w.v.Bitmap()));
  w.v.OnViewLineChanging = [](TBigView *, int &) { throw std::runtime_error("refused"); };
  EXPECT_THROW(LoadText(w.v, "other text\n"), std::runtime_error);
  w.v.OnViewLineChanging = nullptr;
  LoadText(w.v, QByteArray()); // an empty text: nothing of the earlier ones stays drawn
  EXPECT_TRUE(Uniform(w.v.Bitmap()));
  LoadText(w.v, "third\n");
  EXPECT_FALSE(Uniform(w.v.Bitmap()));
  EXPECT_EQ(w.v.GetViewLine(0), "third");
}

// Gives a few bytes, then fails as a broken disk does.
class FailingDevice : public QIODevice {
public:
  FailingDevice() { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char *data, qint64 max) override {
    if (given_ || max < 4)
      return -1;
    given_ = true;
    std::memcpy(data, "new\n", 4);
    return 4;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  bool given_ = false;
};

TEST(BigView, AReadThatFailsLeavesTheTextShownBefore) {
  View w(zy::ssBoth);
  w.v.SetWrapByte(4);
  LoadText(w.v, "first text\nsecond\n");
  ASSERT_EQ(w.v.ViewLineCount(), 5);
  FailingDevice bad;
  EXPECT_THROW(w.v.LoadFromStream(bad), std::system_error);
  EXPECT_EQ(w.v.LineCount(), 2);
  ASSERT_EQ(w.v.ViewLineCount(), 5);
  EXPECT_EQ(w.v.GetViewLine(0), "firs");
  EXPECT_EQ(w.v.GetViewLine(4), "nd");
  EXPECT_FALSE(Uniform(w.v.Bitmap()));
}

TEST(BigView, SizingBorderAndNonClientFocus) {
  QWidget parent;
  parent.resize(600, 400);
  TBigView v(&parent);
  v.setGeometry(50, 50, 200, 150);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  struct Case {
    zy::TBvStyles style;
    QPoint grab;
    QSize size;
  };
  const Case cases[] = {
      {zy::bvHResize, {199, 75}, {230, 150}},  // right edge
      {zy::bvHResize, {100, 149}, {200, 150}}, // bottom edge: not without bvVResize
      {zy::bvVResize, {100, 149}, {200, 180}}, // bottom edge
      {zy::bvVResize, {199, 149}, {200, 150}}, // a corner needs both
      {zy::bvVResize | zy::bvHResize, {199, 149}, {230, 180}},
      {zy::bvClientLow, {199, 75}, {200, 150}}, // no sizing border
  };
  for (const Case &c : cases) {
    v.SetBvStyle(c.style);
    v.setGeometry(50, 50, 200, 150);
    QTest::mousePress(&v, Qt::LeftButton, {}, c.grab);
    QTest::mouseMove(&v, c.grab + QPoint(30, 30));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, c.grab + QPoint(30, 30));
    EXPECT_EQ(v.size(), c.size) << c.style << " at " << c.grab.x() << "," << c.grab.y();
    EXPECT_EQ(v.pos(), QPoint(50, 50));
  }
  // Dragging the left edge moves the left side only.
  v.SetBvStyle(zy::bvHResize);
  v.setGeometry(50, 50, 200, 150);
  QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(1, 75));
  QTest::mouseMove(&v, QPoint(-19, 75));
  QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(-19, 75));
  EXPECT_EQ(v.geometry(), QRect(30, 50, 220, 150));

  // A press on a scroll bar gives the view the focus.
  QLineEdit other(&parent);
  other.setGeometry(300, 50, 100, 20);
  other.show();
  parent.activateWindow();
  other.setFocus();
  v.SetScrollBar(zy::ssVertical);
  QTest::mousePress(v.verticalScrollBar(), Qt::LeftButton, {}, QPoint(5, 40));
  QTest::mouseRelease(v.verticalScrollBar(), Qt::LeftButton, {}, QPoint(5, 40));
  EXPECT_EQ(QApplication::focusWidget(), &v);
}

} // namespace
