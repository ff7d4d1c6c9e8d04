// The large-text viewer over the bytes of a file: the source lines, their
// view lines (whole, wrapped by bytes or by pixels), drawing with the
// selection, hit tests, keys and the search.
//
// Input: byte 0 flags (bit 0 wrap, bit 1 a real font instead of the tests'
// fake measurer, bit 2 line-end marks, bit 3 scrolling past the end, bit 4
// caret keys, bits 5-7 the wrap length in bytes, 0 = by pixels), byte 1 the
// tab stop, bytes 2-3 the viewport size, bytes 4-11 two points that make the
// selection, bytes 12-15 keys; the rest is the file.
#include "FuzzSupport.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/BvDripDeviceFixture.h"
#include "lib/viewers/BvFakeMeasurerFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>

#include <climits>
#include <cstdint>
#include <memory>

namespace {

// A piece of a wrapped line keeps within the window, unless it is one
// character wider than the window by itself.
void checkPieces(zy::TBigView &view, zy::TBvMeasurer &m, const zy::TBvWrapParams &p) {
  const zy::TBvStrings &lines = view.Lines();
  const int views = view.ViewLineCount();
  if (views < lines.Count())
    __builtin_trap();
  int expectSource = 0, expectStart = 1;
  for (int v = 0; v < views; ++v) {
    const zy::TBvViewLine vl = view.ViewLine(v);
    if (vl.source != expectSource)
      __builtin_trap(); // every source line in order, none left out
    const std::string_view line = lines.Get(vl.source);
    const int len = static_cast<int>(line.size());
    if (len == 0) {
      if (vl.start != 0 || vl.length != 0 || !vl.last)
        __builtin_trap();
    } else {
      if (vl.start != expectStart || vl.length <= 0 || vl.start - 1 + vl.length > len)
        __builtin_trap();
      if (zy::BvIsTrailByte(line, static_cast<size_t>(vl.start - 1)))
        __builtin_trap(); // a double-byte character is never cut
      if (vl.last != (vl.start - 1 + vl.length == len))
        __builtin_trap();
      const std::string_view piece = line.substr(size_t(vl.start - 1), size_t(vl.length));
      int chars = 0;
      zy::BvForEachChar(piece, [&](size_t, size_t, unsigned) { ++chars; });
      if (p.wordWrap && p.wrapByte > 0 && vl.length > std::max(p.wrapByte, 2))
        __builtin_trap();
      if (p.wordWrap && p.wrapByte == 0 && chars > 1 &&
          zy::BvTextWidth(m, piece, p.tabWidth) > std::max(p.clientWidth, p.charWidth))
        __builtin_trap();
    }
    expectStart = vl.last ? 1 : vl.start + vl.length;
    expectSource = vl.last ? vl.source + 1 : vl.source;
  }
  if (expectSource != lines.Count())
    __builtin_trap();
}

// The text repeated past the bytes its encoding is told on, read a few bytes
// at a time, is what reading it at once makes of it: lines and codes.
void checkReadInPieces(const std::string &text, std::size_t chunk) {
  std::string bytes;
  while (bytes.size() < 70 * 1024)
    bytes += text;
  zy::TBvStrings once, pieces;
  QBuffer buf;
  buf.setData(bytes.data(), qsizetype(bytes.size()));
  buf.open(QIODevice::ReadOnly);
  once.LoadFromStream(buf);
  bvtest::DripDevice drip(bytes, chunk, true);
  pieces.LoadFromStream(drip);
  if (pieces.Count() != once.Count())
    __builtin_trap();
  for (int i = 0; i < once.Count(); ++i)
    if (pieces.Get(i) != once.Get(i))
      __builtin_trap();
  for (unsigned n = 0; n < zy::kSjisUserCodes; ++n)
    if (pieces.Codes()->CharOf(zy::SjisUserCode(n)) != once.Codes()->CharOf(zy::SjisUserCode(n)))
      __builtin_trap();
}

int u16(const uint8_t *p) {
  return p[0] | p[1] << 8;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 16)
    return 0;
  static zy::TBigView *view = [] {
    auto *v = new zy::TBigView;
    v->SetBvStyle(0);
    v->SetScrollBar(zy::ssBoth);
    v->show();
    return v;
  }();
  static const auto fake = std::make_shared<bvtest::FakeMeasurer>();
  static const int wrapBytes[] = {0, 1, 2, 3, 7, 10, 80, 255};

  const uint8_t flags = data[0];
  const bool realFont = flags & 2;
  view->Clear();
  view->SetMeasurer(realFont ? nullptr : fake);
  view->SetWordWrap(flags & 1);
  view->SetCRMark(flags & 4);
  view->SetScOver(flags & 8);
  view->SetCaret(flags & 16);
  view->SetWrapByte(wrapBytes[flags >> 5]);
  // Tab stops as typed (up to 223), and beyond any sensible width.
  view->SetViewTabStop(data[1] < 224 ? data[1] : (data[1] - 223) * (INT_MAX / 32));
  view->resize(40 + data[2] * 8, 40 + data[3] * 4);
  QApplication::sendPostedEvents();

  QByteArray bytes(reinterpret_cast<const char *>(data + 16), qsizetype(size - 16));
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  view->LoadFromStream(stream);
  QApplication::sendPostedEvents();

  const int width = view->viewport()->width();
  zy::TBvWrapParams params;
  params.wordWrap = view->WordWrap();
  params.wrapByte = view->WrapByte();
  params.clientWidth = width;
  params.charWidth = view->CharWidth();
  params.tabWidth = zy::BvTabWidth(view->ViewTabStop(), view->CharWidth());
  std::unique_ptr<zy::TBvMeasurer> font;
  if (realFont) {
    // Measured with the file's own user-defined codes, as the view measures.
    font = std::make_unique<zy::TBvFontMeasurer>(view->font());
    font->SetCodes(view->Lines().Codes());
  }
  checkPieces(*view, realFont ? *font : *fake, params);

  const QPoint a(u16(data + 4) % (width + 40) - 20, u16(data + 6) % 4096 - 100);
  const QPoint b(u16(data + 8) % (width + 40) - 20, u16(data + 10) % 4096 - 100);
  const zy::TBvPos pa = view->PointToPos(a), pb = view->PointToBytePos(b);
  const int views = view->ViewLineCount();
  for (const zy::TBvPos &p : {pa, pb})
    if (views > 0 && (p.line < 0 || p.line >= views || p.col < 0 ||
                      p.col > static_cast<int>(view->ViewLine(p.line).length) + 1))
      __builtin_trap();
  view->SetSelStart(pa);
  view->SetSelEnd(pb);
  view->Redraw();
  std::string selected;
  const long long n = view->GetSelTextBuf(&selected);
  if (n != -1 && (n != static_cast<long long>(selected.size()) ||
                  selected.size() > view->Lines().TextBytes() + 2 * size_t(view->LineCount())))
    __builtin_trap();
  view->GetSelTextBuf(nullptr);
  view->SelectWordAt(b);

  static const int keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                             Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
  for (int i = 12; i < 16; ++i) {
    Qt::KeyboardModifiers mods;
    if (data[i] & 8)
      mods |= Qt::ShiftModifier;
    if (data[i] & 16)
      mods |= Qt::ControlModifier;
    QKeyEvent press(QEvent::KeyPress, keys[data[i] & 7], mods);
    QApplication::sendEvent(view, &press);
  }

  // A search for the bytes under the selection's start, from there on.
  if (views > 0 && size > 20) {
    int line = pa.line, column = pa.col;
    const std::string needle(reinterpret_cast<const char *>(data + 16),
                             std::min<size_t>(size - 16, 3));
    if (view->FindText(needle, line, data[0] & 3, column) &&
        (line < 0 || line >= view->ViewLineCount() || column < 1))
      __builtin_trap();
  }
  view->SelectAll();
  view->Redraw();

  if (size > 16 && (data[13] >> 5) == 0)
    checkReadInPieces(std::string(reinterpret_cast<const char *>(data + 16), size - 16),
                      1 + (data[12] >> 5));
  return 0;
}
