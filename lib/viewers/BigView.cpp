/*
 * Shows a long text in a scrolling area, with optional wrapping, selection, caret, caption and
 * sizing frame. lines_ holds the source lines and view_ the pieces they are cut into; the top
 * line, caret and selection are kept as positions in view lines and pass through source positions
 * when the pieces are cut anew. An edit changes lines_, after which AfterListChange cuts and
 * measures again from the edited line and sets the scroll ranges. Drawing goes into bitmap_, which
 * paintEvent copies to the viewport before adding the caret, while a short scroll shifts the
 * bitmap and draws just the lines that came in. Steps that would each draw run with updating_
 * above zero, followed where needed by one Redraw.
 */
#include "BigView.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace zy {

namespace {

// Holds drawing back while a change is under way, and lets it go again when
// the change ends by an exception (a failed load must not freeze the view).
class TRedrawHold {
public:
  // A count rather than a flag, so that holds can nest: drawing resumes when the outermost one is
  // gone. Letting go draws nothing by itself, so the code that held it calls Redraw afterwards
  // when the picture has to change.
  explicit TRedrawHold(int &count) : count_(count) { ++count_; }
  ~TRedrawHold() { --count_; }
  TRedrawHold(const TRedrawHold &) = delete;
  TRedrawHold &operator=(const TRedrawHold &) = delete;

private:
  int &count_;
};

constexpr int kMargin = 4;        // left margin in which nothing is drawn
constexpr int kKeyInterval = 200; // ms: keys and mouse auto-scrolling
constexpr int kBarInterval = 300; // ms: the scroll bars
constexpr int kCaretWidth = 2;
constexpr int kSizingBorder = 4; // frame width with bvVResize or bvHResize

// One bit for each edge, so that a corner is two bits together, such as 1 | 4 for the top left.
enum : unsigned { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8 };

// Nearest integer, halves to the even one; beyond the range of int, its
// nearest end (widths of very wide text divided by small ones get there).
int RoundEven(double v) {
  // The clamp has to come before the cast, since converting a double outside the range of int is
  // undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::clamp(std::nearbyint(v), double(INT_MIN), double(INT_MAX)));
}

bool IsLeadAt(std::string_view s, std::size_t i) {
  return i < s.size() && IsSjisLeadByte(static_cast<unsigned char>(s[i]));
}

bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The position a scroll command leads to from pos, clamped to the bar.
int ScrollTarget(TBvScrollCode code, int pos, int position, int page, int step,
                 const QScrollBar &bar) {
  // position counts just for the two thumb codes. The others move from pos: with pos 10, step 3
  // and a bar from 0 to 11, a line down stops at 11.
  switch (code) {
  case bvsLineUp:
    pos -= step;
    break;
  case bvsLineDown:
    pos += step;
    break;
  case bvsPageUp:
    pos -= page;
    break;
  case bvsPageDown:
    pos += page;
    break;
  case bvsThumbPosition:
  case bvsThumbTrack:
    pos = position;
    break;
  case bvsTop:
    pos = bar.minimum();
    break;
  case bvsBottom:
    pos = bar.maximum();
    break;
  }
  return std::clamp(pos, bar.minimum(), bar.maximum());
}

// Glyphs of the current font per character code, so that one view line is
// drawn with one glyph run at exactly the measured positions.
class GlyphCache {
public:
  // Setting the same font again keeps the glyphs found so far. Another font empties the table,
  // which has one slot for each 16-bit code and is filled by Glyph as codes turn up.
  void SetFont(const QFont &font) {
    if (valid_ && font == font_)
      return;
    font_ = font;
    raw_ = QRawFont::fromFont(font, QFontDatabase::Japanese);
    glyphs_.assign(65536, kUnknown);
    seen_ = {};
    ascent_ = QFontMetrics(font).ascent();
    valid_ = true;
  }
  // The codes of the text drawn from now on. Kept alive here and looked at at
  // once, so that a table made later at the same address is told apart.
  void SetCodes(const std::shared_ptr<const TSjisUserTable> &codes) {
    codes_ = codes;
    if (seen_.Changed(codes_.get()) && !glyphs_.empty())
      BvForgetUserCodes(glyphs_, kUnknown);
  }
  // 0: draw the character's text on its own (no glyph in the raw font).
  quint32 Glyph(unsigned code, const TSjisUserCodes &codes) {
    if (seen_.Changed(codes_.get()))
      BvForgetUserCodes(glyphs_, kUnknown);
    quint32 &g = glyphs_[code & 0xFFFF];
    if (g == kUnknown) {
      // Zero is stored before the lookup, so that a code without a single glyph is remembered as
      // such and not looked up again at each drawing. Text of two UTF-16 units, a surrogate pair
      // for instance, takes this way as well.
      g = 0;
      const QString &text = BvCharText(code, codes);
      if (raw_.isValid() && text.size() == 1) {
        QList<quint32> ids = raw_.glyphIndexesForString(text);
        if (ids.size() == 1)
          g = ids[0];
      }
    }
    return g;
  }
  const QRawFont &Raw() const { return raw_; }
  const QFont &Font() const { return font_; }
  int Ascent() const { return ascent_; }

private:
  static constexpr quint32 kUnknown = 0xFFFFFFFFu;
  bool valid_ = false;
  QFont font_;
  QRawFont raw_;
  std::vector<quint32> glyphs_;
  std::shared_ptr<const TSjisUserTable> codes_;
  TBvUserCodesSeen seen_;
  int ascent_ = 0;
};

// One cache serves all views. A view therefore has to set its own font and codes before it asks
// for glyphs, as another view may have drawn in between.
GlyphCache &Glyphs() {
  static GlyphCache cache;
  return cache;
}

} // namespace

// The caption strip shown with bvCaption; with bvMove it drags the view.
class TBvCaptionBar : public QWidget {
public:
  explicit TBvCaptionBar(TBigView *view) : QWidget(view), view_(view) {}
  int BarHeight() const { return fontMetrics().height() + 4; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, view_->Caption());
  }
  void mousePressEvent(QMouseEvent *e) override {
    view_->setFocus(Qt::MouseFocusReason);
    // The distance from the view's position to the pointer, which stays fixed during the drag.
    // With the view at 100 and the pointer at 130 it is 30, so a pointer moved to 150 puts the
    // view at 120.
    grab_ = e->globalPosition().toPoint() - view_->pos();
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    if ((e->buttons() & Qt::LeftButton) && (view_->BvStyle() & bvMove))
      view_->move(e->globalPosition().toPoint() - grab_);
  }

private:
  TBigView *view_;
  QPoint grab_;
};

TBigView::TBigView(QWidget *parent)
    : QAbstractScrollArea(parent), view_(lines_), autoScroll_(new QTimer(this)),
      blink_(new QTimer(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  resize(65, 65);
  clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
  autoScroll_->setInterval(20);
  connect(autoScroll_, &QTimer::timeout, this, [this] { AutoScroll(); });
  // The flash time is a whole on and off period, so one phase is half of it: 1000 ms gives 500.
  // The lower limit also holds when the system answers 0 because its cursor does not blink.
  blink_->setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
  connect(blink_, &QTimer::timeout, this, [this] {
    caretOn_ = !caretOn_;
    viewport()->update();
  });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int a) { OnBarAction(Qt::Vertical, a); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int a) { OnBarAction(Qt::Horizontal, a); });
  verticalScrollBar()->installEventFilter(this);
  horizontalScrollBar()->installEventFilter(this);
  ApplyFrame();
  SetScrollBar(ssNone);
  lineHeight_ = std::abs(QFontInfo(font()).pixelSize()) + 2;
  Relayout();
}

TBigView::~TBigView() = default;

TBvMeasurer &TBigView::Measurer() {
  // The order of the tests matters: the cast is valid just for a measurer made here, and an
  // injected one never reaches it. A measurer made here is replaced when the view's font has
  // changed; an injected one stays whatever the font is.
  if (!measurer_ ||
      (!injectedMeasurer_ && static_cast<TBvFontMeasurer *>(measurer_.get())->Font() != font()))
    measurer_ = std::make_shared<TBvFontMeasurer>(font());
  // Handed over at each call, because taking a new text can bring other codes with it.
  measurer_->SetCodes(lines_.Codes());
  return *measurer_;
}

void TBigView::SetMeasurer(std::shared_ptr<TBvMeasurer> measurer) {
  // A null measurer brings back the one made from the font, which Measurer creates on its next
  // call.
  measurer_ = std::move(measurer);
  injectedMeasurer_ = measurer_ != nullptr;
  // Widths from the former measurer must go, because ApplyExtent can raise maxWidth_ but not lower
  // it.
  maxWidth_ = 0;
  Relayout();
  RebuildAll();
  UpdateMaxChar(0);
  UpdateScrollRanges();
  Redraw();
}

void TBigView::SetClock(std::function<long long()> msecClock) {
  clock_ = std::move(msecClock);
}

TBvWrapParams TBigView::WrapParams() const {
  TBvWrapParams p;
  p.wordWrap = wordWrap_;
  p.wrapByte = wrapByte_;
  p.clientWidth = viewport()->width();
  p.charWidth = charWidth_;
  p.tabWidth = TabWidth();
  return p;
}

// ---- layout ----------------------------------------------------------------

void TBigView::UpdateMetrics() {
  TBvMeasurer &m = Measurer();
  // Both sizes are at least 1, since the layout and the scrolling divide by them.
  lineHeight_ = std::max(1, m.LineHeight());
  charWidth_ = std::max(1, m.Advance('x'));
  const int client = viewport()->width();
  // maxChar_ grows until it fills the viewport: a width of 805 with characters of 8 gives 101 + 1
  // = 102. The product is compared in 64 bits so that a large maxChar_ cannot overflow it.
  if (static_cast<long long>(client) > static_cast<long long>(maxChar_) * charWidth_)
    maxChar_ = RoundEven(double(client) / charWidth_) + 1;
}

TBigView::TPlace TBigView::RememberPlace() const {
  TPlace place;
  if (view_.Count() > 0) {
    // The top is kept as a source line without a column, so after cutting anew the view starts at
    // the first piece of that line. An empty view leaves the place at its defaults, and
    // RestorePlace does nothing for an empty view.
    place.topSource = view_.At(std::min(topLine_, view_.Count() - 1)).source;
    place.selStart = ToSource(selStart_);
    place.selEnd = ToSource(selEnd_);
    place.caret = ToSource(caretPos_);
  }
  return place;
}

// Sets the top line and the selection again from source positions after
// the view lines were rebuilt; call with drawing suppressed.
void TBigView::RestorePlace(const TPlace &place) {
  if (view_.Count() == 0)
    return;
  // The positions are set before the top line because SetTopLine reads them: with a selection it
  // puts the caret at the selection's end, without one it pulls the caret into the visible lines.
  selStart_ = ToView(place.selStart);
  selEnd_ = ToView(place.selEnd);
  caretPos_ = ToView(place.caret);
  SetTopLine(view_.FirstViewOf(std::min(place.topSource, lines_.Count() - 1)));
}

// Brings all that depends on the viewport's size or the font up to date. The order is fixed: the
// count of visible lines needs the new line height, the scroll ranges need the new view lines, and
// the top line is settled last, when the bitmap has its new size.
void TBigView::Relayout() {
  UpdateMetrics();
  // Whole lines only: a height of 305 with lines of 20 gives 15, and paintEvent fills the
  // remaining 5 pixels with the background.
  visibleLines_ = std::max(viewport()->height() / lineHeight_, 0);
  // Pieces cut by pixel width are cut again only when what they were cut for
  // changed: showing the view, or a change of its height, leaves them.
  const bool rewrap = wordWrap_ && wrapByte_ == 0 && !laidOutFor_.SameLayout(LayoutParams());
  // Taken before the rebuild, as it translates through the old view lines.
  const TPlace place = rewrap ? RememberPlace() : TPlace();
  if (rewrap) {
    const TRedrawHold hold(updating_);
    RebuildAll();
  } else if (maxWidth_ == 0) {
    // Widths are measured again only when a font change or a new text
    // dropped them: a size change of a 100 MB text must not scan it all.
    UpdateMaxChar(0);
  }
  UpdateScrollRanges();
  const int h = visibleLines_ * lineHeight_;
  const int w = std::max(viewport()->width(), 1);
  if (bitmap_.width() != w || bitmap_.height() != h) {
    bitmap_ = QImage(w, std::max(h, 1), QImage::Format_RGB32);
    bitmapColor_ = palette().color(QPalette::Base);
    bitmap_.fill(bitmapColor_);
  }
  {
    const TRedrawHold hold(updating_);
    if (rewrap)
      RestorePlace(place);
    // Going through the bottom line pulls the text down when the view grew taller than what is
    // left below the top line, so that no empty space opens under the last line unless scOver_
    // allows it.
    if (view_.Count() > visibleLines_)
      SetBottomLine(topLine_ + visibleLines_ - 1);
    else
      SetTopLine(topLine_);
  }
  Redraw();
}

void TBigView::RebuildAll() {
  RebuildViewLines(0);
}

void TBigView::RebuildViewLines(int source) {
  view_.Rebuild(source, WrapParams(), Measurer());
  // A rebuild from the first source line renews everything, so the old widest width and layout
  // settings lapse. After a rebuild from a later line the earlier pieces still stand, and so do
  // both values.
  if (source == 0) {
    maxWidth_ = 0;
    laidOutFor_ = LayoutParams();
  }
}

// Measures from fromView on, which spares an edit near the end a pass over the whole text. As the
// result can only raise the stored width, text that became narrower leaves the horizontal range as
// wide as before until maxWidth_ is set to 0.
void TBigView::UpdateMaxChar(int fromView) {
  const TBvWrapParams p = WrapParams();
  ApplyExtent(
      BvMeasureViewLines(view_, fromView, BvMeasuresWidths(p) ? &Measurer() : nullptr, p.tabWidth));
}

// MaxChar grows to the longest view line, never shrinks.
void TBigView::ApplyExtent(const TBvExtent &extent) {
  // Where the wrapping makes measuring needless, the text counts as wide as the viewport.
  maxWidth_ = std::max<std::int64_t>(
      maxWidth_, BvMeasuresWidths(WrapParams()) ? extent.width : viewport()->width());
  if (extent.longest > maxChar_)
    maxChar_ = extent.longest;
}

int TBigView::HorizontalColumns() const {
  // The width rounded up to columns, and one more: 805 pixels with characters of 8 give 101 + 1 =
  // 102. The sum is made in 64 bits and cut to the range of int at the end.
  return static_cast<int>(
      std::min<std::int64_t>((maxWidth_ + charWidth_ - 1) / charWidth_ + 1, 0x7FFFFFFF));
}

int TBigView::TopMaximum() const {
  const int n = view_.Count();
  // The last line that may stand at the top when the bar is at its end: with 100 lines and 20
  // visible it is 80, or 99 with scOver_, where the last line can scroll up to the top.
  return std::max(scOver_ ? n - 1 : n - visibleLines_, 0);
}

void TBigView::UpdateScrollRanges() {
  // While this is set, scrollContentsBy ignores the value changes that the new ranges cause, which
  // would otherwise be taken for scrolling by the user.
  settingBars_ = true;
  const int n = view_.Count();
  if (scrollBar_ == ssVertical || scrollBar_ == ssBoth) {
    int max = scOver_ ? n - 1 : n - visibleLines_;
    // The bar's range is never empty: 10 lines in a view of 20 give -10, raised to 1. Moving that
    // bar does nothing, because SyncTopFromBar multiplies by TopMaximum, which is 0 then.
    max = std::max(std::min(max, n - 1), 1);
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, max);
    bar->setPageStep(std::max(visibleLines_, 1));
  }
  if (scrollBar_ == ssHorizontal || scrollBar_ == ssBoth) {
    const int fit = RoundEven(double(viewport()->width()) / charWidth_);
    QScrollBar *bar = horizontalScrollBar();
    bar->setRange(0, std::max(HorizontalColumns() - fit, 0));
    bar->setPageStep(std::max(fit, 1));
    // Set after the range, since a bar cuts its value to the range in force.
    bar->setValue(leftColumn_);
  }
  settingBars_ = false;
  // The same top line is set again, without drawing, to fit it to the new line count and to work
  // out bottomLine_ and the caret anew.
  const TRedrawHold hold(updating_);
  SetTopLine(topLine_);
}

// ---- drawing ---------------------------------------------------------------

void TBigView::ClearBitmap() {
  // paintEvent compares this colour with the palette's to learn that the bitmap was drawn for
  // another background.
  bitmapColor_ = palette().color(QPalette::Base);
  bitmap_.fill(bitmapColor_);
  viewport()->update();
}

void TBigView::Redraw() {
  if (updating_ > 0)
    return;
  Render();
  Throttle();
}

void TBigView::Render() {
  ClearBitmap();
  if (view_.Count() > 0) {
    // The order is needed: the selection is made by inverting pixels that are already drawn.
    DrawLines(topLine_, bottomLine_);
    InvertSelection(topLine_, bottomLine_);
  }
}

// paintCount_ counts the redraws since the last paintEvent. Up to the limit an update is
// requested, which Qt may merge with others; beyond it repaint paints at once, so that a long run
// of changes without a return to the event loop still shows on the screen.
void TBigView::Throttle() {
  if (paintCount_ < pcanLimit_) {
    ++paintCount_;
    viewport()->update();
  } else {
    viewport()->repaint();
  }
}

void TBigView::DrawLines(int firstView, int lastView) {
  const int n = view_.Count();
  if (n == 0 || bitmap_.isNull())
    return;
  // Lines outside the visible part are cut off here, so callers may pass a range that reaches past
  // the end.
  lastView = std::min({lastView, n - 1, topLine_ + visibleLines_ - 1});
  GlyphCache &glyphs = Glyphs();
  glyphs.SetFont(font());
  glyphs.SetCodes(lines_.Codes());
  const TSjisUserCodes &codes = *lines_.Codes();
  TBvMeasurer &m = Measurer();
  const int tab = TabWidth();
  // Positions along a line are 64-bit pixels from the start of the text, and left and right are
  // the edges of the visible part on that scale. Only the difference to left becomes a drawing
  // coordinate.
  const std::int64_t left = std::int64_t(leftColumn_) * charWidth_;
  const std::int64_t right = left + bitmap_.width();
  QPainter p(&bitmap_);
  p.setFont(font());
  p.setPen(palette().color(QPalette::Text));
  p.setClipRect(0, 0, bitmap_.width(), visibleLines_ * lineHeight_);
  QList<quint32> ids;
  QList<QPointF> positions;
  for (int v = std::max(firstView, topLine_); v <= lastView; ++v) {
    const int y = (v - topLine_) * lineHeight_;
    const qreal base = y + glyphs.Ascent();
    std::string_view text = view_.Text(v);
    ids.clear();
    positions.clear();
    std::int64_t x = 0;
    bool done = false;
    BvForEachChar(text, [&](std::size_t, std::size_t, unsigned code) {
      // The walk over the characters goes on to the end of the line; once one starts right of the
      // bitmap, this turns the remaining calls into quick returns.
      if (done)
        return;
      if (code == '\t') {
        x = BvNextTab(x, tab);
        return;
      }
      const int adv = m.Advance(code);
      const std::int64_t at = x;
      x += adv;
      if (at + kMargin > right) {
        done = true;
        return;
      }
      // A character is left out just when it ends before the left edge, and its width still
      // counts. With left at 80, one from 72 to 80 ends at 84 with the margin, so it is drawn at
      // -4 and shows its right half.
      if (x + kMargin < left)
        return;
      const qreal px = qreal(at + kMargin - left);
      // Characters with a glyph are collected and drawn together after the line; the others are
      // drawn as text right away. A control character without a glyph draws nothing but keeps its
      // width.
      if (quint32 g = glyphs.Glyph(code, codes)) {
        ids.append(g);
        positions.append(QPointF(px, base));
      } else if (code >= 0x20) {
        p.drawText(QPointF(px, base), BvCharText(code, codes));
      }
    });
    if (!ids.isEmpty()) {
      QGlyphRun run;
      run.setRawFont(glyphs.Raw());
      run.setGlyphIndexes(ids);
      run.setPositions(positions);
      p.drawGlyphRun(QPointF(0, 0), run);
    }
    TBvViewLine vl = view_.At(v);
    if (crMark_ && vl.last) {
      // A downward arrow after the source line's last piece.
      const int half = RoundEven(charWidth_ / 2.0);
      const qreal mx = qreal(BvTextWidth(m, text, tab) + kMargin + half - left);
      const qreal y0 = y + lineHeight_ - 2;
      const qreal head = RoundEven((lineHeight_ - 2) / 4.0);
      p.save();
      p.setPen(QPen(QColor(0, 255, 0), 1));
      p.drawLine(QPointF(mx, y0), QPointF(mx, y0 - (lineHeight_ - 2)));
      p.drawLine(QPointF(mx, y0), QPointF(mx - (half - 2), y0 - head));
      p.drawLine(QPointF(mx, y0), QPointF(mx + half - 2, y0 - head));
      p.restore();
    }
  }
}

void TBigView::InvertSelection(int firstView, int lastView) {
  // Works by XOR on the bitmap, so it has to run exactly once on freshly drawn lines; a second run
  // would take the selection away again. That is why callers pass the same range here as to
  // DrawLines.
  if (selStart_ == selEnd_ || view_.Count() == 0 || bitmap_.isNull())
    return;
  // Sorted copies, as selecting upwards or to the left leaves the end before the start. The
  // members keep their order because the start is the fixed end of the selection.
  TBvPos a = selStart_, b = selEnd_;
  if (b.line < a.line || (b.line == a.line && b.col < a.col))
    std::swap(a, b);
  if (b.line < topLine_ || a.line > bottomLine_)
    return;
  if (a.line < topLine_)
    a = {1, topLine_};
  // Column length + 1 lies behind the last byte, so the cut selection covers its last visible line
  // to the end.
  if (b.line > bottomLine_)
    b = {static_cast<int>(view_.Text(bottomLine_).size()) + 1, bottomLine_};
  firstView = std::max(firstView, a.line);
  lastView = std::min(lastView, b.line);
  const std::int64_t left = std::int64_t(leftColumn_) * charWidth_;
  for (int v = firstView; v <= lastView; ++v) {
    const int len = static_cast<int>(view_.Text(v).size());
    const int startCol = v == a.line ? std::max(a.col, 1) : 1;
    if (len + 1 < startCol)
      continue; // the part beyond the line's end is not shown
    std::int64_t x0 = WidthBefore(v, startCol) + kMargin - left;
    std::int64_t x1 =
        (v == b.line ? WidthBefore(v, b.col) : WidthBefore(v, len + 1)) + kMargin - left;
    // The clamp keeps x0 and x1 inside the row, which the loop below writes to without any further
    // check.
    x0 = std::clamp<std::int64_t>(x0, 0, bitmap_.width());
    x1 = std::clamp<std::int64_t>(x1, 0, bitmap_.width());
    const int y = (v - topLine_) * lineHeight_;
    for (int row = y; row < y + lineHeight_ && row < bitmap_.height(); ++row) {
      auto *line = reinterpret_cast<quint32 *>(bitmap_.scanLine(row));
      // Flips the three colour bytes of the pixel and leaves the top byte alone.
      for (std::int64_t x = x0; x < x1; ++x)
        line[x] ^= 0x00FFFFFFu;
    }
  }
}

// Shifts the bitmap by `lines` view lines (positive: content moves up) and
// draws only the lines that came into view.
void TBigView::ScrollBitmap(int lines) {
  if (updating_ > 0 || bitmap_.isNull())
    return;
  // SetTopLine comes here with fewer lines than are visible, and with topLine_ and bottomLine_
  // already new. The shift is then smaller than the bitmap's used height, and the sizes of the
  // moves below stay positive.
  const int shift = std::abs(lines) * lineHeight_;
  const int h = visibleLines_ * lineHeight_;
  const qsizetype bpl = bitmap_.bytesPerLine();
  uchar *bits = bitmap_.bits();
  const QColor bg = palette().color(QPalette::Base);
  if (lines > 0) {
    std::memmove(bits, bits + shift * bpl, static_cast<std::size_t>((h - shift) * bpl));
    QPainter(&bitmap_).fillRect(0, h - shift, bitmap_.width(), shift, bg);
    const int first = topLine_ + visibleLines_ - lines;
    DrawLines(first, bottomLine_);
    InvertSelection(first, bottomLine_);
  } else {
    std::memmove(bits + shift * bpl, bits, static_cast<std::size_t>((h - shift) * bpl));
    QPainter(&bitmap_).fillRect(0, 0, bitmap_.width(), shift, bg);
    const int last = topLine_ - lines - 1;
    DrawLines(topLine_, last);
    InvertSelection(topLine_, last);
  }
  viewport()->update();
  Throttle();
}

void TBigView::paintEvent(QPaintEvent *event) {
  const QColor bg = palette().color(QPalette::Base);
  if (bitmapColor_ != bg)
    Render(); // the colour changed: draw anew here, a repaint would recurse
  QPainter p(viewport());
  const QRect clip = event->rect();
  p.drawImage(clip.topLeft(), bitmap_, clip.intersected(bitmap_.rect()));
  const int h = visibleLines_ * lineHeight_;
  if (viewport()->height() > h)
    p.fillRect(0, h, viewport()->width(), viewport()->height() - h, bg);
  // Tells Throttle that the screen has caught up.
  paintCount_ = 0;
  // The caret goes onto the viewport and not into the bitmap, so a blink costs one copy of the
  // bitmap and leaves no trace to be removed.
  if (caret_ && focused_ && caretOn_ && view_.Count() > 0 && caretPos_.line >= topLine_ &&
      caretPos_.line <= bottomLine_) {
    const std::int64_t x = WidthBefore(caretPos_.line, caretPos_.col) -
                           std::int64_t(charWidth_) * leftColumn_ + kMargin;
    if (x >= 0 && x < viewport()->width())
      p.fillRect(int(x), (caretPos_.line - topLine_) * lineHeight_, kCaretWidth, lineHeight_,
                 palette().color(QPalette::Text));
  }
}

// ---- top line and scrolling -------------------------------------------------

void TBigView::SetTopLine(int v) {
  const int n = view_.Count();
  v = std::clamp(v, 0, std::max(n - 1, 0));
  // A handler may put in another line, hence the second clamp.
  if (OnViewLineChanging) {
    OnViewLineChanging(this, v);
    v = std::clamp(v, 0, std::max(n - 1, 0));
  }
  const int old = topLine_;
  topLine_ = v;
  // The last line that really exists in the view: top 95 with 20 visible lines and 100 in all
  // gives 99. With no lines it is 0, so code that uses it as an index checks the count first.
  bottomLine_ = std::max(std::min(v + visibleLines_ - 1, n - 1), 0);
  // Without a selection the caret is kept inside the visible lines and the empty selection goes
  // with it. With one the caret stays at the selection's end, even out of sight, since moving it
  // would change what is selected.
  if (selStart_ == selEnd_) {
    TBvPos c = caretPos_;
    if (c.line < topLine_)
      c.line = topLine_;
    else if (c.line > bottomLine_)
      c.line = bottomLine_;
    if (!(c == caretPos_)) {
      selStart_ = selEnd_ = Clamp(c);
      PositionCaret(selEnd_);
    }
  } else {
    PositionCaret(selEnd_);
  }
  const int d = topLine_ - old;
  if (d != 0) {
    SyncBarFromTop();
    // After a jump of a full view or more nothing in the bitmap can be used again.
    if (std::abs(d) >= visibleLines_)
      Redraw();
    else
      ScrollBitmap(d);
  } else {
    // An unmoved top line still draws, unless drawing is held, because the text or the caret may
    // have changed.
    Redraw();
  }
  if (OnViewLineChanged) {
    int t = topLine_;
    OnViewLineChanged(this, t);
  }
}

void TBigView::SyncBarFromTop() {
  if (scrollBar_ != ssVertical && scrollBar_ != ssBoth)
    return;
  settingBars_ = true;
  const int tmax = TopMaximum();
  QScrollBar *bar = verticalScrollBar();
  // The top line as a share of its maximum, carried over to the bar's range, the reverse of
  // SyncTopFromBar. When all lines fit there is no share to take, and the bar goes to 0.
  bar->setValue(tmax > 0 ? RoundEven(double(topLine_) / tmax * bar->maximum()) : 0);
  settingBars_ = false;
}

void TBigView::SetBottomLine(int b) {
  const int n = view_.Count();
  b = std::clamp(b, 0, std::max(n - 1, 0));
  int top = b - (visibleLines_ - 1);
  if (scOver_ && topLine_ > top && topLine_ <= b)
    top = topLine_;
  SetTopLine(std::max(top, 0));
}

void TBigView::SetLeftColumn(int column) {
  // The last three columns, oldest first, from which ScrollAcceleration reads whether the movement
  // keeps its direction.
  leftHist_[0] = leftHist_[1];
  leftHist_[1] = leftHist_[2];
  column = std::clamp(column, 0, std::max(HorizontalColumns() - 1, 0));
  leftHist_[2] = column;
  leftColumn_ = column;
  if (scrollBar_ == ssHorizontal || scrollBar_ == ssBoth) {
    // Without this the new bar value would come back through scrollContentsBy as a scroll of its
    // own.
    settingBars_ = true;
    horizontalScrollBar()->setValue(column);
    settingBars_ = false;
  }
  PositionCaret(caretPos_);
  Redraw();
}

void TBigView::SetVScrollPos(int pos) {
  vposHist_[0] = vposHist_[1];
  vposHist_[1] = vposHist_[2];
  vposHist_[2] = pos;
  settingBars_ = true;
  verticalScrollBar()->setValue(pos);
  settingBars_ = false;
}

void TBigView::ScrollAcceleration(int interval) {
  const long long now = clock_();
  auto monotonic = [](const int *h) {
    return (h[0] < h[1] && h[1] < h[2]) || (h[0] > h[1] && h[1] > h[2]);
  };
  // A scroll belongs to a run when it follows the last one within the interval and the three
  // positions before it strictly rise or fall. A pause, a turn or standing still at an end of the
  // text breaks the run and brings the step back to 1.
  const bool recent = now - lastScroll_ <= interval;
  const bool vmono = monotonic(vposHist_), hmono = monotonic(leftHist_);
  if (recent && (vmono || hmono)) {
    // Every tenth scroll of a run makes the step one larger, until it reaches scrollSense_; a
    // sense of 1 means a constant step. The cap keeps the step from growing past a view's height
    // or width, so that no text is skipped unseen.
    if (scrollStep_ < scrollSense_ && ++accelCount_ > 9) {
      int cap = std::max(visibleLines_ - 1, 1);
      if (hmono && !vmono)
        cap = std::max(viewport()->width() / charWidth_, 1);
      scrollStep_ = std::min(scrollStep_ + 1, cap);
      accelCount_ = 0;
    }
  } else {
    scrollStep_ = 1;
    accelCount_ = 0;
  }
  lastScroll_ = now;
}

void TBigView::VScroll(TBvScrollCode code, int position, int interval) {
  if (scrollBar_ != ssVertical && scrollBar_ != ssBoth)
    return;
  QScrollBar *bar = verticalScrollBar();
  if (code == bvsThumbPosition && position == -1) {
    SyncBarFromTop(); // the top line stays: only the bar comes back in line
    return;
  }
  // Judges the run by the positions before this one; SetVScrollPos adds the new one afterwards.
  ScrollAcceleration(interval);
  const int page = std::max(visibleLines_ - 1, 1);
  // The bar's value is moved first and the top line is derived from it, so both the limits and the
  // acceleration work in the bar's units.
  const int pos = ScrollTarget(code, bar->value(), position, page, scrollStep_, *bar);
  SetVScrollPos(pos);
  SyncTopFromBar();
}

void TBigView::SyncTopFromBar() {
  QScrollBar *bar = verticalScrollBar();
  const int max = std::max(bar->maximum(), 1);
  const int top = RoundEven(double(bar->value()) / max * TopMaximum());
  // An equal line is left alone, which spares a redraw when a bar movement is too small to change
  // it.
  if (top != topLine_)
    SetTopLine(top);
}

void TBigView::HScroll(TBvScrollCode code, int position, int interval) {
  if (scrollBar_ != ssHorizontal && scrollBar_ != ssBoth)
    return;
  QScrollBar *bar = horizontalScrollBar();
  if (code == bvsThumbPosition && position == -1) {
    settingBars_ = true;
    bar->setValue(leftColumn_);
    settingBars_ = false;
    return;
  }
  ScrollAcceleration(interval);
  const int page = std::max(viewport()->width() / charWidth_, 1);
  // One step of this bar is one column, so the target is used as it is, without the scaling the
  // vertical bar needs.
  SetLeftColumn(ScrollTarget(code, leftColumn_, position, page, scrollStep_, *bar));
}

void TBigView::OnBarAction(Qt::Orientation o, int action) {
  QScrollBar *bar = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  TBvScrollCode code;
  switch (action) {
  case QAbstractSlider::SliderSingleStepSub:
    code = bvsLineUp;
    break;
  case QAbstractSlider::SliderSingleStepAdd:
    code = bvsLineDown;
    break;
  case QAbstractSlider::SliderPageStepSub:
    code = bvsPageUp;
    break;
  case QAbstractSlider::SliderPageStepAdd:
    code = bvsPageDown;
    break;
  case QAbstractSlider::SliderToMinimum:
    code = bvsTop;
    break;
  case QAbstractSlider::SliderToMaximum:
    code = bvsBottom;
    break;
  default:
    code = bvsThumbTrack;
    break;
  }
  // At this point Qt has moved the slider's position for the action but not yet the bar's value,
  // so the value still tells where the view stands and the slider where the user wants to go.
  const int track = bar->sliderPosition();
  if (o == Qt::Vertical)
    VScroll(code, track, kBarInterval);
  else
    HScroll(code, track, kBarInterval);
  // Qt takes the slider's position as the new value after this handler. Putting the slider where
  // the view really went keeps Qt's own step from replacing the accelerated or clamped one.
  bar->setSliderPosition(o == Qt::Vertical ? bar->value() : leftColumn_);
}

void TBigView::scrollContentsBy(int, int) {
  // Wheel and other value changes that came without an action.
  if (settingBars_)
    return;
  if (horizontalScrollBar()->value() != leftColumn_ &&
      (scrollBar_ == ssHorizontal || scrollBar_ == ssBoth))
    SetLeftColumn(horizontalScrollBar()->value());
  if (scrollBar_ == ssVertical || scrollBar_ == ssBoth)
    SyncTopFromBar();
}

// ---- positions, caret, selection -------------------------------------------

TBvPos TBigView::Clamp(TBvPos p) const {
  const int n = view_.Count();
  if (n == 0)
    return {0, 0};
  // Columns are bytes counted from 1, and length + 1 is the place behind the last byte. Column 0
  // is let through: it stands for no position in an empty view, and SelectAll starts from it.
  p.line = std::clamp(p.line, 0, n - 1);
  const int len = static_cast<int>(view_.Text(p.line).size());
  p.col = std::clamp(p.col, 0, len + 1);
  return p;
}

TBvPos TBigView::ToSource(TBvPos p) const {
  if (view_.Count() == 0)
    return {0, 0};
  p = Clamp(p);
  TBvViewLine v = view_.At(p.line);
  // In a piece that starts at byte 81 of its source line, column 5 is source column 85. The
  // maximum turns column 0 into 1, which TextBetween relies on when it subtracts 1.
  return {std::max(v.start - 1 + p.col, 1), v.source};
}

TBvPos TBigView::ToView(TBvPos s) const {
  if (view_.Count() == 0 || lines_.Count() == 0)
    return {0, 0};
  s.line = std::clamp(s.line, 0, lines_.Count() - 1);
  const int v = view_.ViewOf(s.line, s.col);
  TBvViewLine vl = view_.At(v);
  // The reverse of ToSource: source column 85 in a piece starting at 81 gives 85 - 81 + 1 = 5.
  return Clamp({s.col - std::max(vl.start, 1) + 1, v});
}

std::int64_t TBigView::WidthBefore(int view, int column) const {
  std::string_view text = view_.Text(view);
  const std::size_t n =
      static_cast<std::size_t>(std::clamp(column - 1, 0, static_cast<int>(text.size())));
  // Column 1 has no bytes before it and gives 0. The cast is needed because Measurer creates or
  // replaces the measurer on demand, though nothing about the text changes.
  return BvTextWidth(const_cast<TBigView *>(this)->Measurer(), text.substr(0, n), TabWidth());
}

void TBigView::SetSelStart(TBvPos p) {
  selStart_ = Clamp(p);
}

void TBigView::SetSelEnd(TBvPos p) {
  // The caret goes with the end of the selection and not with its start, so the start can serve as
  // the fixed point while the end is dragged.
  selEnd_ = Clamp(p);
  PositionCaret(selEnd_);
}

void TBigView::PositionCaret(TBvPos p) {
  caretPos_ = Clamp(p);
  // A caret that has just moved shows at once, even if the blinking was in its dark phase.
  caretOn_ = true;
  if (caret_)
    viewport()->update();
}

// Answers whether anything scrolled, and in that case it has already redrawn. A caller that
// changed the selection has to redraw itself on false.
bool TBigView::EnsureCaretVisible(TBvPos p) {
  p = Clamp(p);
  if (view_.Count() == 0)
    return false;
  bool moved = false;
  const int oldTop = topLine_, oldLeft = leftColumn_;
  {
    const TRedrawHold hold(updating_);
    if (p.line < topLine_)
      SetTopLine(p.line);
    else if (p.line > bottomLine_)
      SetBottomLine(p.line);
    const std::int64_t x = WidthBefore(p.line, p.col);
    const int client = viewport()->width();
    if (x < std::int64_t(leftColumn_) * charWidth_)
      SetLeftColumn(RoundEven(double(x) / charWidth_));
    else if (x > std::int64_t(leftColumn_) * charWidth_ + client)
      SetLeftColumn(static_cast<int>(std::min<std::int64_t>(
          std::int64_t(RoundEven(double(x - client) / charWidth_)) + 1, INT_MAX)));
  }
  moved = topLine_ != oldTop || leftColumn_ != oldLeft;
  if (moved)
    Redraw();
  return moved;
}

TBvPos TBigView::PointToColumn(QPoint point, bool everyByte) const {
  const int n = view_.Count();
  if (n == 0)
    return {0, 0};
  bool above = false, below = false;
  int y = point.y();
  if (y < 0) {
    y = 0;
    above = true;
  }
  // A point below the whole lines counts as being on the line after them, which may be the one cut
  // off at the lower edge.
  y = std::min(y, visibleLines_ * lineHeight_);
  const std::int64_t x =
      std::max<std::int64_t>(point.x() + std::int64_t(charWidth_) * leftColumn_ - kMargin, 0);
  int line = y / lineHeight_ + topLine_;
  if (line > n - 1) {
    line = n - 1;
    below = true;
  }
  std::string_view text = view_.Text(line);
  const int len = static_cast<int>(text.size());
  if (below)
    return {len + 1, line};
  if (above)
    return {1, line};
  // The first character whose right edge reaches x; with everyByte a
  // double-byte character's first byte takes its left half.
  TBvMeasurer &m = const_cast<TBigView *>(this)->Measurer();
  const int tab = TabWidth();
  std::int64_t w = 0;
  int found = len + 1;
  BvForEachChar(text, [&](std::size_t i, std::size_t size, unsigned code) {
    // found starts one past the line's end and doubles as the flag: once it lies within the line,
    // the remaining characters are passed over.
    if (found <= len)
      return;
    const std::int64_t start = w;
    w = code == '\t' ? BvNextTab(w, tab) : w + m.Advance(code);
    const int first = static_cast<int>(i) + 1;
    // Take a double-byte character at columns 5 and 6 drawn from 32 to 48. With everyByte x 38
    // gives column 5 and x 45 gives 6; without it both give 5.
    if (everyByte && size == 2 && start + (w - start) / 2 >= x)
      found = first; // left half: the first byte
    else if (w >= x)
      found = everyByte ? first + static_cast<int>(size) - 1 : first;
  });
  return {found, line};
}

TBvPos TBigView::PointToPos(QPoint point) const {
  return PointToColumn(point, false);
}

TBvPos TBigView::PointToBytePos(QPoint point) const {
  return PointToColumn(point, true);
}

void TBigView::SelectWordAt(QPoint point) {
  const TBvPos p = PointToBytePos(point);
  if (view_.Count() == 0 || p.col < 1)
    return;
  std::string_view text = view_.Text(p.line);
  const std::size_t at = static_cast<std::size_t>(p.col - 1);
  if (at >= text.size())
    return;
  // Walk the characters, keeping the start of the current run of word bytes.
  std::size_t runStart = 0, selA = 0, selB = 0;
  bool inRun = false, hit = false;
  // The walk starts at the line's beginning because a Shift-JIS trail byte can have the value of
  // an ASCII letter, so looking backwards from the point could take half a character for a word
  // byte.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = IsLeadAt(text, i) && i + 1 < text.size() ? 2 : 1;
    const bool word = size == 1 && IsWordByte(text[i]);
    if (hit) {
      if (!(inRun && word))
        break;
      selB = i + 1;
    } else {
      if (word && !inRun)
        runStart = i;
      inRun = word;
      if (at < i + size) {
        hit = true;
        // In "ab foo_1 x" a press on byte 5 finds the run that began at byte 3; the loop then
        // extends it to byte 8, so columns 4 to 9 are selected. A character that is no word byte
        // is selected alone, with both bytes if it has two.
        selA = word ? runStart : i;
        selB = i + size;
        if (!word)
          break;
      }
    }
    i += size;
  }
  if (!hit)
    return;
  SetSelStart({static_cast<int>(selA) + 1, p.line});
  SetSelEnd({static_cast<int>(selB) + 1, p.line});
  OfferSelection();
  Redraw();
}

void TBigView::SelectAll() {
  const int n = view_.Count();
  if (n == 0)
    return;
  // Neither the caret nor the top line moves, so selecting everything leaves the reader's place
  // alone.
  selStart_ = {0, 0};
  selEnd_ = {static_cast<int>(view_.Text(n - 1).size()) + 1, n - 1};
  OfferSelection();
  Redraw();
}

void TBigView::ClearSelection() {
  selStart_ = selEnd_ = {0, 0};
  Redraw();
}

// The primary selection, made into text only when another program asks for
// it: a selection of a whole large file costs nothing until then. It is
// empty once the view or its text is gone.
class TBvSelectionMime : public QMimeData {
public:
  // The positions are source positions, so another wrapping in the meantime does not disturb them.
  // A change of the text raises the view's serial, after which the kept number no longer fits and
  // nothing is handed out.
  TBvSelectionMime(const TBigView *view, TBvPos a, TBvPos b)
      : view_(view), serial_(view->textSerial_), a_(a), b_(b) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
  QVariant retrieveData(const QString &mimeType, QMetaType type) const override {
    if (!mimeType.startsWith(QLatin1String("text/plain")) || !view_ ||
        view_->textSerial_ != serial_)
      return {};
    std::string bytes;
    view_->TextBetween(a_, b_, "\n", &bytes);
    const QString text = view_->lines_.ToQString(bytes);
    if (type.id() == QMetaType::QByteArray)
      return text.toUtf8();
    return text;
  }

private:
  QPointer<const TBigView> view_;
  std::uint64_t serial_;
  TBvPos a_, b_;
};

// Without a buffer it just counts, so the caller can learn the size first. No selection gives -1,
// which sets it apart from a selection without any text.
long long TBigView::GetSelTextBuf(std::string *buffer) const {
  if (selStart_ == selEnd_ || view_.Count() == 0)
    return -1;
  return TextBetween(ToSource(selStart_), ToSource(selEnd_), "\r\n", buffer);
}

long long TBigView::TextBetween(TBvPos a, TBvPos b, std::string_view eol,
                                std::string *buffer) const {
  if (b.line < a.line || (b.line == a.line && b.col < a.col))
    std::swap(a, b);
  const long long eolSize = static_cast<long long>(eol.size());
  long long size = 0;
  bool lastEmpty = false;
  if (buffer)
    buffer->clear();
  // The piece ends before column b.col. From column 2 of "abc" over an empty line to column 3 of
  // "def" with a CR LF end gives "bc", two line ends and "de", 8 bytes in all.
  for (int s = a.line; s <= b.line && s < lines_.Count(); ++s) {
    std::string_view text = lines_.Get(s);
    const std::size_t from = static_cast<std::size_t>(s == a.line ? a.col : 1) - 1;
    std::string_view piece;
    if (from < text.size()) {
      if (s < b.line)
        piece = text.substr(from);
      else if (static_cast<std::size_t>(b.col - 1) > from)
        piece = text.substr(from, static_cast<std::size_t>(b.col - 1) - from);
    }
    if (s > a.line) {
      size += eolSize;
      if (buffer)
        buffer->append(eol);
    }
    size += static_cast<long long>(piece.size());
    if (buffer)
      buffer->append(piece);
    lastEmpty = s == b.line && piece.empty();
  }
  if (buffer)
    return static_cast<long long>(buffer->size());
  return lastEmpty ? size + eolSize : size;
}

QString TBigView::SelectedText() const {
  if (selStart_ == selEnd_ || view_.Count() == 0)
    return {};
  std::string bytes;
  TextBetween(ToSource(selStart_), ToSource(selEnd_), "\n", &bytes);
  return lines_.ToQString(bytes);
}

void TBigView::CopyToClipboard() {
  if (GetSelTextBuf(nullptr) < 1)
    return;
  QGuiApplication::clipboard()->setText(SelectedText());
}

void TBigView::OfferSelection() {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection() || selStart_ == selEnd_ || view_.Count() == 0)
    return;
  // The clipboard takes ownership of the object, so it is not deleted here.
  clipboard->setMimeData(new TBvSelectionMime(this, ToSource(selStart_), ToSource(selEnd_)),
                         QClipboard::Selection);
}

// line and column are view positions on the way in and out, while the search itself runs over
// source lines. Without a hit the answer is 0 and line, column and selection keep their values.
int TBigView::FindText(std::string_view text, int &line, int option, int &column) {
  if (view_.Count() == 0)
    return 0;
  TBvPos s = ToSource({std::max(column, 1), std::max(line, 0)});
  if (line >= view_.Count())
    return 0;
  if (!lines_.FindText(text, s.line, option, s.col))
    return 0;
  const TBvPos hit = ToView(s);
  // The end through the source, so a hit across a wrap is selected whole.
  const TBvPos end = ToView({s.col + static_cast<int>(text.size()), s.line});
  line = hit.line;
  column = hit.col;
  selStart_ = hit;
  selEnd_ = end;
  {
    const TRedrawHold hold(updating_);
    PositionCaret(selEnd_);
    SetTopLine(line);
    // A hit far along an unwrapped line is brought into sight sideways too,
    // its start winning over its end.
    EnsureCaretVisible(selEnd_);
    EnsureCaretVisible(hit);
  }
  Redraw();
  return 1;
}

int TBigView::Find(std::string_view text, int &line, int &column) const {
  if (view_.Count() == 0 || line >= view_.Count()) {
    // A failed search leaves the position behind the last line, so a loop that passes it in again
    // ends. Unlike FindText, a hit here changes neither the selection nor the top line.
    line = view_.Count();
    column = 1;
    return 0;
  }
  TBvPos s = ToSource({std::max(column, 1), std::max(line, 0)});
  if (!lines_.Find(text, s.line, s.col)) {
    line = view_.Count();
    column = 1;
    return 0;
  }
  const TBvPos v = ToView(s);
  line = v.line;
  column = v.col;
  return 1;
}

// ---- list operations -------------------------------------------------------

void TBigView::ResetPositions() {
  selStart_ = selEnd_ = caretPos_ = {0, 0};
  topLine_ = 0;
  leftColumn_ = 0;
}

void TBigView::AfterListChange(int fromSource, bool redraw) {
  // Makes an offered selection of the old text answer with nothing from now on.
  ++textSerial_;
  {
    const TRedrawHold hold(updating_);
    // Asked before the rebuild. The pieces of earlier source lines keep their numbers, so the
    // result still marks where measuring has to begin afterwards.
    const int firstView =
        fromSource < lines_.Count() && view_.Count() > 0 ? view_.FirstViewOf(fromSource) : 0;
    RebuildViewLines(fromSource);
    UpdateMaxChar(std::min(firstView, view_.Count()));
    UpdateScrollRanges();
  }
  if (redraw)
    Redraw();
}

std::string TBigView::GetViewLine(int view) const {
  if (view < 0 || view >= view_.Count())
    lines_.Error();
  return std::string(view_.Text(view));
}

void TBigView::SetViewLine(int view, std::string_view text) {
  if (view < 0 || view >= view_.Count())
    lines_.Error();
  const TBvViewLine v = view_.At(view);
  std::string line(lines_.Get(v.source));
  const std::size_t at = static_cast<std::size_t>(std::max(v.start - 1, 0));
  // Replaces just the bytes of this piece: start 81 and length 80 cover the bytes at 80 to 159 of
  // the source line. The pieces after it are cut anew, since a text of another length moves them.
  line.replace(at, static_cast<std::size_t>(v.length), text);
  lines_.Put(v.source, line);
  AfterListChange(v.source, view >= topLine_ && view <= bottomLine_);
}

int TBigView::Add(std::string_view text) {
  // Asked before the line goes in: a new last line can only be seen if the view was not full, so
  // adding to a long text draws nothing. The answer is the new count of view lines, not the index
  // of the added one.
  const bool notFull = view_.Count() < visibleLines_;
  const int source = lines_.Add(text);
  {
    const TRedrawHold hold(updating_);
    AfterListChange(source, false);
  }
  if (notFull)
    Redraw();
  return view_.Count();
}

void TBigView::AddStrings(const QStringList &list) {
  const bool notFull = view_.Count() < visibleLines_;
  const int source = lines_.Count();
  lines_.AddStrings(list);
  AfterListChange(source, notFull);
}

void TBigView::Assign(const QStringList &list) {
  lines_.Assign(list);
  ResetPositions();
  maxWidth_ = 0;
  AfterListChange(0, true);
}

void TBigView::Clear() {
  BvReleaseLines(lines_);
  ResetPositions();
  maxWidth_ = 0;
  AfterListChange(0, false);
  ClearBitmap();
  Redraw();
}

void TBigView::AssignTo(QStringList &list) const {
  lines_.AssignTo(list);
}

void TBigView::Delete(int view) {
  if (view < 0 || view >= view_.Count())
    lines_.Error();
  // The whole source line goes, with all the view lines it was cut into. The selection is dropped
  // because its line numbers may now belong to other text.
  const int source = view_.At(view).source;
  lines_.Delete(source);
  selStart_ = selEnd_ = {0, 0};
  AfterListChange(source, false);
  if (topLine_ > std::max(view_.Count() - 1, 0))
    SetTopLine(view_.Count() - 1);
  Redraw();
}

void TBigView::Exchange(int view1, int view2) {
  const int n = view_.Count();
  if (view1 < 0 || view1 >= n || view2 < 0 || view2 >= n)
    lines_.Error();
  const int s1 = view_.At(view1).source, s2 = view_.At(view2).source;
  lines_.Exchange(s1, s2);
  const bool visible =
      (view1 >= topLine_ && view1 <= bottomLine_) || (view2 >= topLine_ && view2 <= bottomLine_);
  // Everything from the earlier of the two lines on is cut again, because lines of different
  // length change the numbers of the view lines between and after them.
  AfterListChange(std::min(s1, s2), visible);
}

int TBigView::IndexOf(std::string_view text) const {
  const int s = lines_.IndexOf(text);
  return s < 0 ? -1 : view_.FirstViewOf(s);
}

void TBigView::Insert(int view, std::string_view text) {
  const int n = view_.Count();
  if (view < 0 || view > n)
    lines_.Error();
  // At a later piece of a wrapped line the new text goes before the whole source line, not into
  // it. The index one past the last view line appends.
  const int source = view == n ? lines_.Count() : view_.At(view).source;
  lines_.Insert(source, text);
  AfterListChange(source, view <= bottomLine_);
}

// Loads read into a text of their own: one that fails leaves the view as it
// was.
void TBigView::LoadFromFile(const QString &fileName) {
  TBvText text;
  text.Lines().LoadFromFile(fileName);
  TakeText(text);
}

void TBigView::LoadFromStream(QIODevice &stream) {
  TBvText text;
  text.Lines().LoadFromStream(stream);
  TakeText(text);
}

TBvLayoutParams TBigView::LayoutParams() const {
  TBvLayoutParams params;
  params.font = font();
  params.byFont = !injectedMeasurer_;
  params.wrap = WrapParams();
  return params;
}

void TBigView::TakeText(TBvText &text) {
  if (topLine_ != 0)
    ClearBitmap();
  BvReleaseLines(lines_);
  // The old lines were released just before, so the passed text is left with an empty list.
  std::swap(lines_, text.Lines());
  ++textSerial_;
  ResetPositions();
  maxWidth_ = 0;
  // A text cut beforehand for the same font and wrapping brings its view lines and measures with
  // it, and these are taken over as they are. Otherwise the cutting happens here, as after any
  // other change of the whole text.
  if (!text.LaidOut() || !text.Params().SameLayout(LayoutParams())) {
    AfterListChange(0, true);
    return;
  }
  {
    const TRedrawHold hold(updating_);
    view_.TakeFrom(std::move(text.View()));
    laidOutFor_ = text.Params();
    // Needs maxWidth_ at 0, set above, or the width of the former text would remain as a lower
    // limit.
    ApplyExtent(text.Extent());
    UpdateScrollRanges();
  }
  Redraw();
}

void TBigView::SaveToFile(const QString &fileName) const {
  lines_.SaveToFile(fileName);
}

void TBigView::SaveToStream(QIODevice &stream) const {
  lines_.SaveToStream(stream);
}

// ---- properties --------------------------------------------------------------

void TBigView::ApplyFrame() {
  // The sizing frame wins over the double one and that over the sunken one. It has a width of its
  // own because FrameMouse gets its events from the frame area, which must be there to be grabbed.
  const bool sizable = bvStyle_ & (bvVResize | bvHResize);
  setMouseTracking(sizable); // the sizing cursors over the border
  if (sizable) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kSizingBorder);
  } else if (bvStyle_ & bvDblFrame) {
    setFrameStyle(QFrame::Box | QFrame::Raised);
    setLineWidth(2);
  } else if (bvStyle_ & bvClientLow) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
  if (bvStyle_ & bvCaption) {
    if (!captionBar_)
      captionBar_ = new TBvCaptionBar(this);
    const QRect r = contentsRect();
    captionBar_->setGeometry(r.left(), r.top(), r.width(), captionBar_->BarHeight());
    captionBar_->show();
    // Pushes the viewport down by the height of the strip, so that the caption covers no text.
    setViewportMargins(0, captionBar_->BarHeight(), 0, 0);
  } else {
    if (captionBar_)
      captionBar_->hide();
    setViewportMargins(0, 0, 0, 0);
  }
}

void TBigView::SetBvStyle(TBvStyles style) {
  if (OnBvStyleChanging)
    OnBvStyleChanging(this, style);
  bvStyle_ = style;
  ApplyFrame();
  if (OnBvStyleChanged) {
    TBvStyles now = bvStyle_;
    OnBvStyleChanged(this, now);
  }
}

void TBigView::SetCaption(const QString &caption) {
  QByteArray utf8 = caption.toUtf8();
  if (utf8.size() > 255) {
    // Steps back over UTF-8 continuation bytes. One ASCII letter and 100 characters of three bytes
    // make 301 bytes; the character at 253 spans the limit, so the cut moves from 255 to 253.
    qsizetype cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
      --cut; // never split a character
    utf8.truncate(cut);
  }
  caption_ = QString::fromUtf8(utf8);
  if (captionBar_)
    captionBar_->update();
}

void TBigView::SetCaret(bool on) {
  caret_ = on;
  // The blink timer runs just while the caret is on and the view has the focus; the focus events
  // start and stop it by the same rule.
  if (on && focused_)
    blink_->start();
  else
    blink_->stop();
  caretOn_ = on;
  viewport()->update();
}

void TBigView::SetCRMark(bool on) {
  if (crMark_ == on)
    return;
  crMark_ = on;
  Redraw();
}

void TBigView::SetMaxChar(int n) {
  n = std::max(n, 1);
  if (n == maxChar_)
    return;
  maxChar_ = n;
  // Laying out may raise the value again, as it has to fill the viewport at least.
  Relayout();
}

void TBigView::SetScOver(bool on) {
  scOver_ = on;
  UpdateScrollRanges();
}

void TBigView::SetScrollBar(TScrollStyle s) {
  scrollBar_ = s;
  setVerticalScrollBarPolicy(s == ssVertical || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                : Qt::ScrollBarAlwaysOff);
  Relayout();
}

void TBigView::SetScrollSense(int n) {
  // Values outside 1 to 10 are ignored and the former one stays.
  if (n >= 1 && n <= 10)
    scrollSense_ = n;
}

// Rebuilds every view line for new wrap settings. The top source line and
// the selection stay where they were in the text, as a width change keeps
// them, so that switching wrapping does not lose the reader's place.
void TBigView::Rewrap() {
  // Has to be taken while the old view lines are still there, for the same reason as in Relayout.
  const TPlace place = RememberPlace();
  {
    const TRedrawHold hold(updating_);
    RebuildAll();
    UpdateMaxChar(0);
    const int fit = RoundEven(double(viewport()->width()) / charWidth_);
    // Wrapping can make the text much narrower, so the left column is brought back into the new
    // range. This needs the widths measured above, and the scroll bar then gets the corrected
    // column.
    leftColumn_ = std::min(leftColumn_, std::max(HorizontalColumns() - fit, 0));
    UpdateScrollRanges();
    RestorePlace(place);
  }
  Redraw();
}

void TBigView::SetViewTabStop(int n) {
  if (n < 0 || n == viewTabStop_)
    return;
  viewTabStop_ = n;
  Rewrap(); // tabs change widths, so pixel pieces and the horizontal range
}

void TBigView::SetWrapByte(int n) {
  if (n < 0 || n == wrapByte_)
    return;
  wrapByte_ = n;
  Rewrap();
}

void TBigView::SetWordWrap(bool on) {
  if (on == wordWrap_)
    return;
  wordWrap_ = on;
  Rewrap();
}

void TBigView::SetColors(const QColor &background, const QColor &text) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, background);
  pal.setColor(QPalette::Text, text);
  setPalette(pal);
  // Needed for the text colour: paintEvent compares just the background, so a new text colour
  // alone would leave the old drawing in place.
  Redraw();
}

// ---- events ------------------------------------------------------------------

void TBigView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // Comes before the layout because the frame and the caption strip settle how large the viewport
  // is.
  ApplyFrame();
  Relayout();
}

void TBigView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Dropping the width makes Relayout measure all lines with the new font.
    maxWidth_ = 0;
    Relayout();
  } else if (event->type() == QEvent::PaletteChange) {
    viewport()->update();
  }
}

bool TBigView::event(QEvent *event) {
  // Mouse events of the view's own area are those of its frame (the
  // viewport's come through viewportEvent).
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::MouseButtonRelease:
    if (FrameMouse(static_cast<QMouseEvent *>(event)))
      return true;
    break;
  default:
    break;
  }
  return QAbstractScrollArea::event(event);
}

bool TBigView::eventFilter(QObject *watched, QEvent *event) {
  // A press on a scroll bar gives the view the focus first.
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == verticalScrollBar() || watched == horizontalScrollBar()))
    setFocus(Qt::MouseFocusReason);
  return QAbstractScrollArea::eventFilter(watched, event);
}

unsigned TBigView::SizingEdges(QPoint pos) const {
  const bool v = bvStyle_ & bvVResize, h = bvStyle_ & bvHResize;
  if (!v && !h)
    return 0;
  const int fw = frameWidth();
  // With a frame of 4 and a width of 200, x from 0 to 3 is the left edge and from 196 to 199 the
  // right one.
  unsigned horizontal = 0, vertical = 0;
  if (pos.x() < fw)
    horizontal = kEdgeLeft;
  else if (pos.x() >= width() - fw)
    horizontal = kEdgeRight;
  if (pos.y() < fw)
    vertical = kEdgeTop;
  else if (pos.y() >= height() - fw)
    vertical = kEdgeBottom;
  if (horizontal && vertical) // a corner sizes both ways
    return h && v ? horizontal | vertical : 0;
  return (h ? horizontal : 0) | (v ? vertical : 0);
}

bool TBigView::FrameMouse(QMouseEvent *e) {
  const QPoint global = e->globalPosition().toPoint();
  switch (e->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) {
      sizing_ = SizingEdges(e->position().toPoint());
      sizeGrab_ = global;
      // Each move is worked out from the geometry and pointer at the press, not from the last
      // move, so the edge meets the pointer again after it was held back by the smallest size.
      sizeStart_ = geometry();
    }
    return true;
  case QEvent::MouseMove: {
    if (!sizing_) {
      const unsigned edges = SizingEdges(e->position().toPoint());
      const bool hor = edges & (kEdgeLeft | kEdgeRight), ver = edges & (kEdgeTop | kEdgeBottom);
      if (!edges)
        unsetCursor();
      else if (hor && ver)
        setCursor((edges == (kEdgeLeft | kEdgeTop) || edges == (kEdgeRight | kEdgeBottom))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
      else
        setCursor(hor ? Qt::SizeHorCursor : Qt::SizeVerCursor);
      return false;
    }
    // Only the edges the style allows move; the other size stays fixed.
    const QPoint d = global - sizeGrab_;
    const QSize min = minimumSizeHint().expandedTo(minimumSize());
    QRect r = sizeStart_;
    if (sizing_ & kEdgeLeft)
      r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - min.width()));
    if (sizing_ & kEdgeRight)
      r.setRight(std::max(r.right() + d.x(), r.left() - 1 + min.width()));
    if (sizing_ & kEdgeTop)
      r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - min.height()));
    if (sizing_ & kEdgeBottom)
      r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1 + min.height()));
    setGeometry(r);
    return true;
  }
  case QEvent::MouseButtonRelease:
    if (e->button() == Qt::LeftButton)
      sizing_ = 0;
    return true;
  default:
    return false;
  }
}

void TBigView::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  focused_ = true;
  if (bvStyle_ & bvMove)
    raise();
  caretOn_ = true;
  if (caret_)
    blink_->start();
  viewport()->update();
}

void TBigView::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  focused_ = false;
  blink_->stop();
  viewport()->update();
}

bool TBigView::CaretKey(QKeyEvent *e) {
  // The keypad flag is dropped, so that the arrows of the keypad work like the others.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier))
    return false;
  if (shift && !select_)
    return false;
  const int key = e->key();
  const bool homeEnd = key == Qt::Key_Home || key == Qt::Key_End;
  // A false answer hands the key on to ScrollKey, so Ctrl with an arrow scrolls the view and
  // leaves the caret where it is.
  if (ctrl && !homeEnd)
    return false;
  const int n = view_.Count();
  TBvPos p = caretPos_;
  bool backward = false;
  int topMove = 0;
  auto lineLen = [this](int v) { return static_cast<int>(view_.Text(v).size()); };
  switch (key) {
  case Qt::Key_Up:
    p.line = std::max(p.line - 1, 0);
    backward = true;
    break;
  case Qt::Key_Down:
    p.line = std::min(p.line + 1, n - 1);
    break;
  case Qt::Key_Left:
    p.col = std::max(p.col - 1, 1);
    backward = true;
    break;
  case Qt::Key_Right:
    p.col = p.col + 1;
    break;
  case Qt::Key_PageUp:
    p.line = std::max(p.line - visibleLines_, 0);
    topMove = -visibleLines_;
    backward = true;
    break;
  case Qt::Key_PageDown:
    p.line = std::min(p.line + visibleLines_, n - 1);
    topMove = visibleLines_;
    break;
  case Qt::Key_Home:
    if (ctrl)
      p.line = 0;
    p.col = 1;
    backward = true;
    break;
  case Qt::Key_End:
    if (ctrl)
      p.line = n - 1;
    p.col = lineLen(p.line) + 1;
    break;
  default:
    return false;
  }
  p = Clamp(p);
  // A caret on the second byte of a double-byte character moves on in the direction of travel.
  // With the character at columns 5 and 6, Right from 5 lands on 6 and goes to 7, and Left from 7
  // goes to 5.
  if (p.col >= 1 && BvIsTrailByte(view_.Text(p.line), static_cast<std::size_t>(p.col - 1)))
    p.col += backward ? -1 : 1;
  SetSelEnd(p);
  // Without Shift the start follows the end and the selection is empty. With Shift the start is
  // left where it was and serves as the anchor.
  if (!shift) {
    SetSelStart(p);
    selecting_ = false;
  } else {
    selecting_ = true;
    OfferSelection();
  }
  // The top line moves by as much as the caret, so the caret keeps its row in the view where the
  // text is long enough.
  if (topMove != 0) {
    const TRedrawHold hold(updating_);
    SetTopLine(topLine_ + topMove);
  }
  // When nothing scrolled here the drawing is still due, both for the changed selection and for a
  // page move made under the hold above.
  if (!EnsureCaretVisible(caretPos_))
    Redraw();
  return true;
}

void TBigView::ScrollKey(QKeyEvent *e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods == Qt::ControlModifier;
  const bool plain = mods == Qt::NoModifier;
  // Shift and the other modifiers do not scroll; Ctrl makes an arrow move by a page. Home and End
  // go to the ends of the line when plain and to the ends of the text with Ctrl.
  if (!ctrl && !plain)
    return;
  const int key = e->key();
  if (scrollBar_ == ssVertical || scrollBar_ == ssBoth) {
    int code = -1;
    if (key == Qt::Key_Up)
      code = ctrl ? bvsPageUp : bvsLineUp;
    else if (key == Qt::Key_Down)
      code = ctrl ? bvsPageDown : bvsLineDown;
    else if (key == Qt::Key_PageUp && plain)
      code = bvsPageUp;
    else if (key == Qt::Key_PageDown && plain)
      code = bvsPageDown;
    else if (key == Qt::Key_Home && ctrl)
      code = bvsTop;
    else if (key == Qt::Key_End && ctrl)
      code = bvsBottom;
    if (code >= 0) {
      VScroll(static_cast<TBvScrollCode>(code), 0, kKeyInterval);
      return;
    }
  }
  if (scrollBar_ == ssHorizontal || scrollBar_ == ssBoth) {
    int code = -1;
    if (key == Qt::Key_Left)
      code = ctrl ? bvsPageUp : bvsLineUp;
    else if (key == Qt::Key_Right)
      code = ctrl ? bvsPageDown : bvsLineDown;
    else if (key == Qt::Key_Home && plain)
      code = bvsTop;
    else if (key == Qt::Key_End && plain)
      code = bvsBottom;
    if (code >= 0)
      HScroll(static_cast<TBvScrollCode>(code), 0, kKeyInterval);
  }
}

void TBigView::keyPressEvent(QKeyEvent *event) {
  // The caret code takes the line count less 1 as its last line and so needs at least one line.
  if (lines_.Count() == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  if (caret_ && CaretKey(event))
    return;
  ScrollKey(event);
}

void TBigView::keyReleaseEvent(QKeyEvent *event) {
  selecting_ = false;
  QAbstractScrollArea::keyReleaseEvent(event);
}

void TBigView::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint pt = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (!(bvStyle_ & bvCaption) && (bvStyle_ & bvMove) &&
        (event->modifiers() & Qt::ControlModifier)) {
      // lastMouse_ has two uses: while the view itself is dragged it holds the pointer's distance
      // from the view's position, and while selecting it holds the pointer within the viewport.
      lastMouse_ = event->globalPosition().toPoint() - pos();
      return;
    }
    // A press moves the caret even where selecting is off; just the drag that follows is then
    // ignored.
    selecting_ = select_;
    SetSelStart(PointToPos(pt));
    SetSelEnd(selStart_);
    Redraw();
  } else if (event->button() == Qt::RightButton && popupMenu_) {
    popupMenu_->popup(QCursor::pos());
  }
}

void TBigView::mouseDoubleClickEvent(QMouseEvent *event) {
  // The second press of a double click selects a word and starts no drag.
  selecting_ = false;
  if (event->button() == Qt::LeftButton && select_)
    SelectWordAt(event->position().toPoint());
}

void TBigView::mouseMoveEvent(QMouseEvent *event) {
  if (!(bvStyle_ & bvCaption) && (bvStyle_ & bvMove) && (event->buttons() & Qt::LeftButton) &&
      (event->modifiers() & Qt::ControlModifier) && !selecting_) {
    move(event->globalPosition().toPoint() - lastMouse_);
    return;
  }
  if (!selecting_)
    return;
  // Kept for the timer, which repeats the step while the pointer rests outside the view and sends
  // no more events.
  lastMouse_ = event->position().toPoint();
  AutoScroll();
}

// One step of selecting by mouse: scrolls one line or column toward a
// pointer outside the view and repeats from a timer while that moved.
void TBigView::AutoScroll() {
  if (!selecting_) {
    autoScroll_->stop();
    return;
  }
  const QPoint pt = lastMouse_;
  const int oldTop = topLine_, oldLeft = leftColumn_;
  if (pt.y() < 0 && topLine_ > 0)
    VScroll(bvsLineUp, 0, kKeyInterval);
  else if (pt.y() > viewport()->height() && bottomLine_ < view_.Count() - 1)
    VScroll(bvsLineDown, 0, kKeyInterval);
  if (pt.x() < 0 && leftColumn_ > 0)
    HScroll(bvsLineUp, 0, kKeyInterval);
  else if (pt.x() > viewport()->width() && leftColumn_ < horizontalScrollBar()->maximum())
    HScroll(bvsLineDown, 0, kKeyInterval);
  // Worked out after scrolling, so that the selection reaches into the line or column that has
  // just come into view.
  const TBvPos p = PointToPos(pt);
  if (p.col == 0) {
    autoScroll_->stop();
    return;
  }
  SetSelEnd(p);
  Redraw();
  // The timer goes on just as long as a step moved something; at the end of the text, or with the
  // pointer back inside, it stops.
  if (topLine_ != oldTop || leftColumn_ != oldLeft) {
    if (!autoScroll_->isActive())
      autoScroll_->start();
  } else {
    autoScroll_->stop();
  }
}

void TBigView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  autoScroll_->stop();
  if (selecting_) {
    selecting_ = false;
    const TBvPos p = PointToPos(event->position().toPoint());
    if (p.col != 0) {
      SetSelEnd(p);
      Redraw();
    }
    // Offered once at the end of the drag and not at each move, which would replace the primary
    // selection over and over.
    OfferSelection();
    if (p.col == 0)
      return;
  }
  setFocus(Qt::MouseFocusReason);
}

} // namespace zy
