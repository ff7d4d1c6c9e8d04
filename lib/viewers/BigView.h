#pragma once

// TBigView: read-only viewer for large Shift-JIS texts. Source lines live in
// a TBvStrings and map to view lines (whole, or wrapped by bytes or by pixel
// width, never inside a double-byte character). Only visible view lines are
// drawn, into a viewport-sized bitmap that scrolling shifts.

#include "BvLayout.h"
#include "BvStrings.h"
#include "BvTextLoad.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QIODevice;
class QMenu;
class QTimer;

namespace zy {

enum TBvStyle : unsigned {
  bvCaption = 1u << 0,
  bvVResize = 1u << 1,
  bvHResize = 1u << 2,
  bvMove = 1u << 3,
  bvClientLow = 1u << 4,
  bvDblFrame = 1u << 5,
};
using TBvStyles = unsigned;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A position: 1-based byte column in a view line (length + 1 is the line's
// end, 0 no position) and a 0-based view line.
struct TBvPos {
  int col = 0;
  int line = 0;
  bool operator==(const TBvPos &) const = default;
};

// Scroll commands of VScroll and HScroll.
enum TBvScrollCode {
  bvsLineUp,
  bvsLineDown,
  bvsPageUp,
  bvsPageDown,
  bvsThumbPosition,
  bvsThumbTrack,
  bvsTop,
  bvsBottom,
};

class TBvCaptionBar;
class TBvSelectionMime;

class TBigView : public QAbstractScrollArea {
  Q_OBJECT
public:
  using TBvStyleEvent = std::function<void(TBigView *, TBvStyles &)>;
  using TViewLineEvent = std::function<void(TBigView *, int &)>;

  explicit TBigView(QWidget *parent = nullptr);
  ~TBigView() override;

  // Virtual list operations in their designed order. View indexes outside
  // the view lines raise the list's index error.
  virtual std::string GetViewLine(int view) const;
  virtual void SetViewLine(int view, std::string_view text);
  virtual int Add(std::string_view text);
  virtual void AddStrings(const QStringList &list);
  virtual void Assign(const QStringList &list);
  virtual void Clear();
  virtual void AssignTo(QStringList &list) const;
  virtual void Delete(int view);
  virtual void Exchange(int view1, int view2);
  virtual int Find(std::string_view text, int &line, int &column) const;
  virtual int IndexOf(std::string_view text) const;
  virtual void Insert(int view, std::string_view text);
  virtual void LoadFromFile(const QString &fileName);
  virtual void LoadFromStream(QIODevice &stream);
  virtual void SaveToFile(const QString &fileName) const;
  virtual void SaveToStream(QIODevice &stream) const;

  // What a text laid out apart from the view is laid out for.
  TBvLayoutParams LayoutParams() const;
  // Shows a text read apart from the view, as LoadFromStream shows what it
  // reads. Its lines move in (text is left empty); its view lines and widths
  // are taken as they are when made for the view's present layout, so a
  // text of any size is taken without a pass over it.
  void TakeText(TBvText &text);

  void Redraw();
  void SetTopLine(int view);
  void SetBottomLine(int view);
  void SetLeftColumn(int column);
  int ViewLineCount() const { return view_.Count(); }
  int LineCount() const { return lines_.Count(); }
  void RebuildViewLines(int source);
  TBvViewLine ViewLine(int view) const { return view_.At(view); }
  const TBvStrings &Lines() const { return lines_; }

  void VScroll(TBvScrollCode code, int position, int interval);
  void HScroll(TBvScrollCode code, int position, int interval);

  // Searches from the view position; a hit is selected and scrolled to the
  // top. Option 0 or 1 ignore ASCII letter case, 2 or 3 respect it.
  int FindText(std::string_view text, int &line, int option, int &column);
  // The selected Shift-JIS bytes, lines joined with CR LF. Without a buffer:
  // the size needed. -1 when nothing is selected.
  long long GetSelTextBuf(std::string *buffer) const;
  // The selection as the platform's text: lines joined with LF.
  QString SelectedText() const;
  // The selection to the clipboard; every selection the user makes is the
  // X primary selection as well, where the platform has one.
  void CopyToClipboard();
  void SelectAll();
  void ClearSelection();
  void SetSelStart(TBvPos p);
  void SetSelEnd(TBvPos p);
  void PositionCaret(TBvPos p);
  bool EnsureCaretVisible(TBvPos p);
  TBvPos PointToPos(QPoint point) const;
  TBvPos PointToBytePos(QPoint point) const;
  void SelectWordAt(QPoint point);

  TBvPos SelStart() const { return selStart_; }
  TBvPos SelEnd() const { return selEnd_; }
  TBvPos CaretPos() const { return caretPos_; }
  int TopLine() const { return topLine_; }
  int BottomLine() const { return bottomLine_; }
  int VisibleLines() const { return visibleLines_; }
  int LineHeight() const { return lineHeight_; }
  int CharWidth() const { return charWidth_; }
  int LeftColumn() const { return leftColumn_; }
  int ScrollStep() const { return scrollStep_; }

  // Properties.
  TBvStyles BvStyle() const { return bvStyle_; }
  void SetBvStyle(TBvStyles style);
  int Capacity() const { return lines_.Capacity(); }
  void SetCapacity(int n) { lines_.SetCapacity(n); }
  QString Caption() const { return caption_; }
  void SetCaption(const QString &caption); // at most 255 UTF-8 bytes are kept
  bool Caret() const { return caret_; }
  void SetCaret(bool on);
  bool CRMark() const { return crMark_; }
  void SetCRMark(bool on);
  int MaxChar() const { return maxChar_; }
  void SetMaxChar(int n);
  int PCanLimit() const { return pcanLimit_; }
  void SetPCanLimit(int n) { pcanLimit_ = n < 0 ? 0 : n; }
  bool ScOver() const { return scOver_; }
  void SetScOver(bool on);
  TScrollStyle ScrollBar() const { return scrollBar_; }
  void SetScrollBar(TScrollStyle s);
  int ScrollSense() const { return scrollSense_; }
  void SetScrollSense(int n);
  bool Select() const { return select_; }
  void SetSelect(bool on) { select_ = on; }
  int ViewTabStop() const { return viewTabStop_; }
  void SetViewTabStop(int n);
  int WrapByte() const { return wrapByte_; }
  void SetWrapByte(int n);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  QMenu *PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu *menu) { popupMenu_ = menu; }
  // Background (Color) and text colour, as palette roles Base and Text.
  void SetColors(const QColor &background, const QColor &text);

  TBvStyleEvent OnBvStyleChanging, OnBvStyleChanged;
  TViewLineEvent OnViewLineChanging, OnViewLineChanged;

  // Text measuring and the clock of scroll acceleration; tests inject both.
  void SetMeasurer(std::shared_ptr<TBvMeasurer> measurer);
  void SetClock(std::function<long long()> msecClock);
  // The drawing bitmap (viewport-sized).
  const QImage &Bitmap() const { return bitmap_; }
  // The horizontal scroll range's end in columns, from measured widths.
  int HorizontalColumns() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TBvSelectionMime;

  // Where the reader is, in source positions, across a rebuild of the view
  // lines.
  struct TPlace {
    int topSource = 0;
    TBvPos selStart, selEnd, caret;
  };

  TBvMeasurer &Measurer();
  TBvWrapParams WrapParams() const;
  int TabWidth() const { return BvTabWidth(viewTabStop_, charWidth_); }
  void UpdateMetrics();
  void Relayout();
  void RebuildAll();
  void Rewrap();
  TPlace RememberPlace() const;
  void RestorePlace(const TPlace &place);
  void UpdateMaxChar(int fromView);
  void ApplyExtent(const TBvExtent &extent);
  void UpdateScrollRanges();
  int TopMaximum() const;
  void ResetPositions();
  void AfterListChange(int fromSource, bool redraw);

  // Drawing.
  void Render();
  void ClearBitmap();
  void DrawLines(int firstView, int lastView);
  void InvertSelection(int firstView, int lastView);
  void Throttle();
  void ScrollBitmap(int lines);

  // Positions.
  TBvPos Clamp(TBvPos p) const;
  TBvPos ToSource(TBvPos p) const;
  TBvPos ToView(TBvPos sourcePos) const;
  std::int64_t WidthBefore(int view, int column) const;
  TBvPos PointToColumn(QPoint point, bool everyByte) const;

  // Scrolling.
  void SetVScrollPos(int pos);
  void ScrollAcceleration(int interval);
  void SyncTopFromBar();
  // Sets the vertical bar's position from the top line.
  void SyncBarFromTop();
  void OnBarAction(Qt::Orientation o, int action);
  void AutoScroll();
  void ApplyFrame();
  // Sizing by the border (bvVResize, bvHResize): the edges under a point of
  // the frame that may be dragged, and one step of a drag.
  unsigned SizingEdges(QPoint pos) const;
  bool FrameMouse(QMouseEvent *event);

  // The text between source positions a and b (either order), lines joined
  // with eol; as GetSelTextBuf counts, without a buffer.
  long long TextBetween(TBvPos a, TBvPos b, std::string_view eol, std::string *buffer) const;
  // Offers the selection the user made as the primary selection.
  void OfferSelection();

  // Keys.
  bool CaretKey(QKeyEvent *event);
  void ScrollKey(QKeyEvent *event);

  TBvStrings lines_;
  TBvViewLines view_;
  TBvLayoutParams laidOutFor_; // what the view lines were made for
  std::shared_ptr<TBvMeasurer> measurer_;
  bool injectedMeasurer_ = false;
  std::function<long long()> clock_;

  int topLine_ = 0, bottomLine_ = 0, visibleLines_ = 0;
  int lineHeight_ = 1, charWidth_ = 1, leftColumn_ = 0;
  int maxChar_ = 255;
  std::int64_t maxWidth_ = 0; // widest view line measured, pixels
  QImage bitmap_;
  QColor bitmapColor_;

  int vposHist_[3] = {0, 0, 0};
  int leftHist_[3] = {0, 0, 0};
  int scrollStep_ = 1, accelCount_ = 0;
  long long lastScroll_ = -1000000;

  int paintCount_ = 0;
  int updating_ = 0;
  bool settingBars_ = false;

  TBvPos selStart_, selEnd_, caretPos_;
  std::uint64_t textSerial_ = 0; // steps with every change of the text
  bool selecting_ = false;
  QPoint lastMouse_;
  QTimer *autoScroll_;
  QTimer *blink_;
  bool caretOn_ = false;
  bool focused_ = false;

  TBvStyles bvStyle_ = bvClientLow;
  QString caption_;
  TBvCaptionBar *captionBar_ = nullptr;
  bool caret_ = false;
  bool crMark_ = false;
  int pcanLimit_ = 0;
  bool scOver_ = false;
  TScrollStyle scrollBar_ = ssNone;
  int scrollSense_ = 1;
  bool select_ = true;
  int viewTabStop_ = 8;
  int wrapByte_ = 0;
  bool wordWrap_ = true;
  QMenu *popupMenu_ = nullptr;
  unsigned sizing_ = 0; // edges being dragged
  QPoint sizeGrab_;
  QRect sizeStart_;
};

} // namespace zy
