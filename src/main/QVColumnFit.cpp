#include "QVColumnFit.h"

#include "QVTextWidths.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLayout>
#include <QMap>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

// The widest date the lists write.
const char kWidestDate[] = "2026/12/13 20:41:12";

// The room a cell takes beside its text: the style's text margins on both
// sides, a pixel more each for rounding.
int CellMargins(const QTreeView *view) {
  return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 2);
}

// The room an item's icon takes before its text.
int IconRoom(const QTreeView *view) {
  const QSize size = view->iconSize();
  return (size.isValid() ? size.width()
                         : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view)) +
         CellMargins(view);
}

const char kPathDelegateName[] = "PathDelegate";

// Draws a path by FitPath in the room its cell's text has.
class TPathDelegate : public QStyledItemDelegate {
public:
  explicit TPathDelegate(QObject *parent) : QStyledItemDelegate(parent) {
    setObjectName(QString::fromLatin1(kPathDelegateName));
  }

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget *widget = option->widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    option->text = FitPath(option->text, option->fontMetrics, text.width() - 2 * margin);
  }
};

const TPathDelegate *PathDelegateOf(const QTreeView *view) {
  return view->findChild<TPathDelegate *>(QString::fromLatin1(kPathDelegateName),
                                          Qt::FindDirectChildrenOnly);
}

// Whether the view shows the column by FitPath.
bool IsPathColumn(const QTreeView *view, int column) {
  const TPathDelegate *delegate = PathDelegateOf(view);
  return delegate && view->itemDelegateForColumn(column) == delegate;
}

// The most a measured column asks for.
int MostWidth(const QTreeView *view) {
  const QScreen *screen = view->screen();
  return screen ? screen->availableGeometry().width() / 2 : 800;
}

// About twelve characters of the view's font: the least a name or path
// column gives up to. Latin letters, since a CJK font's average is a
// full-width character.
int TwelveCharacters(const QTreeView *view) {
  const QFontMetrics fm(view->font());
  return (12 * fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz")) + 25) / 26;
}

// The width the column's caption takes, with the sort mark a click on a
// clickable header shows beside it.
int CaptionWidth(const QTreeView *view, int column) {
  QHeaderView *header = view->header();
  if (header->isSortIndicatorShown() || !header->sectionsClickable())
    return header->sectionSizeHint(column);
  const QSignalBlocker block(header);
  header->setSortIndicatorShown(true);
  const int width = header->sectionSizeHint(column);
  header->setSortIndicatorShown(false);
  return width;
}

// The width a cell takes as the view draws it: its delegate's size for the
// view's font, icon size and style.
int CellWidth(const QTreeView *view, const QModelIndex &index) {
  const QStyleOptionViewItem option = ItemViewOption(view);
  const QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
  return delegate ? delegate->sizeHint(option, index).width() : 0;
}

// A path's file name: what follows its last separator.
QString FileNameOf(const QString &path) {
  return path.mid(path.lastIndexOf(u'/') + 1);
}

// The least of a path a cut leaves in sight: its name behind an ellipsis
// and a separator.
QString PathLeast(const QString &path) {
  const QString name = FileNameOf(path);
  return name == path || name.isEmpty() ? path : QStringLiteral("…/") + name;
}

// Shows a cut cell's text whole in a tooltip; cells with a tooltip of their
// own keep it.
class TCutCellTips : public QObject {
public:
  explicit TCutCellTips(QTreeView *view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("CutCellTips"));
    view->viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::ToolTip || watched != view_->viewport())
      return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    if (!index.isValid() || !index.data(Qt::ToolTipRole).isNull())
      return false;
    if (IsCellCut(view_, index)) {
      QToolTip::showText(help->globalPos(), index.data().toString(), view_->viewport());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }

private:
  QTreeView *view_;
};

// Keeps the fitted columns of one view: those that fill the free width or
// yield it, and those kept whole.
class TColumnFiller : public QObject {
public:
  enum TKind { kFills, kYields, kWhole };

  explicit TColumnFiller(QTreeView *view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("ColumnFiller"));
    ShowCutCellsInToolTips(view);
    view->header()->setStretchLastSection(false);
    view->viewport()->installEventFilter(this);
    connect(view->header(), &QHeaderView::sectionResized, this, [this](int column) {
      if (filling_)
        return;
      // A width given from elsewhere (the user's drag) is kept from now on.
      columns_.remove(column);
      Fill();
    });
    connect(view->header(), &QHeaderView::sectionCountChanged, this, [this] { Fill(); });
    // Rows come and go in batches (a search, a sort) and are filled in
    // after they come: measured once the events of now have run, as they
    // are then.
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
              if (parent != view_->rootIndex())
                return;
              // The rows waiting from here on moved down.
              if (pendingFirst_ >= 0 && pendingLast_ >= first)
                pendingLast_ += last - first + 1;
              Pend(first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
              if (from.parent() == view_->rootIndex())
                Pend(from.row(), to.row());
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Later(true); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Later(true); });
    // A new order (a sort) holds the same cells, but the rows waiting are
    // elsewhere.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Later(pendingFirst_ >= 0); });
  }

  // The columns of the given kinds are taken anew.
  void SetColumns(const QList<int> &columns, TKind kind, const QList<TKind> &replaced) {
    for (auto it = columns_.begin(); it != columns_.end();)
      it = replaced.contains(it->kind) ? columns_.erase(it) : std::next(it);
    for (int c : columns)
      columns_.insert(c, {kind, view_->columnWidth(c), 0, 0, 0});
    MeasureAll();
    Fill();
  }

  bool Fits(int column) const { return columns_.contains(column); }

  bool TakesFreeWidth(int column) const {
    return columns_.contains(column) && columns_[column].kind == kFills;
  }

  bool Fills(int column) const {
    return columns_.contains(column) && columns_[column].kind != kWhole;
  }

  // The column's width with its contents shown whole.
  int ContentWidth(int column) const {
    const auto it = columns_.find(column);
    if (it == columns_.end())
      return view_->columnWidth(column);
    return it->kind == kFills ? it->content : std::max(it->width, it->content);
  }

  // The visual index of the last fitted column.
  int LastFitted() const {
    const QHeaderView *header = view_->header();
    int last = -1;
    for (auto it = columns_.cbegin(); it != columns_.cend(); ++it)
      if (it.key() < header->count() && !header->isSectionHidden(it.key()))
        last = std::max(last, header->visualIndex(it.key()));
    return last;
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize && watched == view_->viewport())
      Fill();
    return QObject::eventFilter(watched, event);
  }

  void MeasureAll() {
    pendingFirst_ = pendingLast_ = -1;
    remeasure_ = false;
    for (auto it = columns_.begin(); it != columns_.end(); ++it)
      it->content = it->named = it->least = CaptionWidth(view_, it.key());
    Measure(0, view_->model()->rowCount(view_->rootIndex()) - 1);
    measuredWith_ = Stamp();
  }

  // Every row anew when what the cells are drawn with changed since they
  // were last measured (the window's fonts and style, once polished);
  // else the rows still waiting.
  void MeasureIfChanged() {
    if (Stamp() != measuredWith_)
      MeasureAll();
    else
      Flush();
  }

  // The rows waiting measured now.
  void Flush() {
    if (remeasure_) {
      MeasureAll();
    } else if (pendingFirst_ >= 0) {
      const int first = pendingFirst_, last = pendingLast_;
      pendingFirst_ = pendingLast_ = -1;
      Measure(first, last);
    }
  }

private:
  struct TColumn {
    TKind kind;
    int width;   // the width it was given: a filling column's weight
    int content; // its caption and cells
    int named;   // its paths' file names behind an ellipsis; content for others
    int least;   // what it gives up to
  };

  // What the cells' widths follow: fonts, style, icon size, the screen's
  // width, captions and delegates.
  struct TMeasuredWith {
    QFont font, headerFont;
    const QStyle *style = nullptr;
    QSize iconSize;
    QList<int> numbers;
    bool operator==(const TMeasuredWith &) const = default;
  };

  TMeasuredWith Stamp() const {
    TMeasuredWith s{view_->font(),
                    view_->header()->font(),
                    view_->style(),
                    view_->iconSize(),
                    {MostWidth(view_), CellMargins(view_)}};
    for (auto it = columns_.cbegin(); it != columns_.cend(); ++it)
      s.numbers << it.key() << CaptionWidth(view_, it.key()) << IsPathColumn(view_, it.key());
    return s;
  }

  void Pend(int first, int last) {
    if (first > last)
      return;
    if (pendingFirst_ < 0) {
      pendingFirst_ = first;
      pendingLast_ = last;
    } else {
      pendingFirst_ = std::min(pendingFirst_, first);
      pendingLast_ = std::max(pendingLast_, last);
    }
    Later(false);
  }

  TTextWidths &Widths() {
    if (!widths_ || widths_->Font() != view_->font())
      widths_ = std::make_unique<TTextWidths>(view_->font());
    return *widths_;
  }

  void Measure(int first, int last) {
    if (first > last)
      return;
    const QAbstractItemModel *model = view_->model();
    TTextWidths &widths = Widths();
    const int most = MostWidth(view_);
    const int margins = CellMargins(view_);
    const int iconRoom = IconRoom(view_);
    const int twelve = TwelveCharacters(view_);
    for (auto it = columns_.begin(); it != columns_.end(); ++it) {
      const bool path = IsPathColumn(view_, it.key());
      // What the view draws beside a cell's text, without and with an icon:
      // taken from the first such cell, so that long lists measure text only.
      int chrome[2] = {-1, -1};
      QHash<QString, int> advances; // short columns repeat their texts
      // The text's width, laid out only when it may be wider than widest.
      const auto advanceBeyond = [&](const QString &text, int room, int widest) {
        // A column at its most grows no wider: no text need be measured.
        if (widest >= most)
          return most - room;
        const int bound = widths.Bound(text);
        if (bound >= 0 && room + bound <= widest)
          return bound;
        if (const auto known = advances.constFind(text); known != advances.cend())
          return *known;
        const int advance = widths.Exact(text);
        advances.insert(text, advance);
        return advance;
      };
      // The last text, without and with an icon, and its widths: rows of a
      // folder follow one another.
      QString previous[2];
      int previousWidth[2] = {-1, -1};
      int previousNamed[2] = {-1, -1};
      for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, it.key(), view_->rootIndex());
        const QString text = index.data().toString();
        const bool icon = !index.data(Qt::DecorationRole).isNull();
        int width = 0;
        int named = 0;
        if (previousWidth[icon] >= 0 && text == previous[icon]) {
          width = previousWidth[icon];
          named = previousNamed[icon];
        } else if (path) {
          const int room = (icon ? iconRoom : 0) + margins;
          width = room + advanceBeyond(text, room, it->content);
          const QString least = PathLeast(text);
          named = least == text ? width : room + advanceBeyond(least, room, it->named);
        } else {
          int advance;
          if (chrome[icon] < 0) {
            advance = widths.Exact(text);
            // A pixel more: texts laid out whole may round a pixel wider
            // than the sum of their advances.
            chrome[icon] = std::max(0, CellWidth(view_, index) - advance) + 1;
          } else {
            advance = advanceBeyond(text, chrome[icon], it->content);
          }
          width = named = chrome[icon] + advance;
        }
        previous[icon] = text;
        previousWidth[icon] = width;
        previousNamed[icon] = named;
        it->content = std::max(it->content, std::min(most, width));
        it->named = std::max(it->named, std::min(most, named));
        it->least =
            std::max(it->least, std::min(it->content, twelve + (icon ? iconRoom : 0) + margins));
      }
    }
  }

  // Fills once the events of now have run; remeasure: every row anew first.
  void Later(bool remeasure) {
    remeasure_ = remeasure_ || remeasure;
    if (pending_)
      return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      Fill();
    });
  }

  void Fill() {
    Flush();
    const QHeaderView *header = view_->header();
    QMap<int, int> widths;
    // The columns to keep in sight: up to the last fitted one.
    const int lastFitted = LastFitted();
    for (auto it = columns_.cbegin(); it != columns_.cend(); ++it)
      if (it->kind == kWhole && it.key() < header->count())
        widths[it.key()] = std::max(it->width, it->content);
    int all = view_->viewport()->width(); // what the other columns leave
    int inSight = all;                    // what those in sight leave
    QList<int> open;
    int contents = 0;
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c))
        continue;
      if (Fills(c)) {
        open << c;
        contents += ContentWidth(c);
        continue;
      }
      const int width = widths.value(c, header->sectionSize(c));
      all -= width;
      if (header->visualIndex(c) <= lastFitted)
        inSight -= width;
    }
    if (all >= contents) {
      Share(open, all, widths);
    } else {
      QList<TFitColumn> fitted;
      int named = 0; // with the paths' folders given up
      for (int c : open) {
        const TColumn &column = columns_[c];
        fitted.append({column.kind == kYields, ContentWidth(c), column.named, column.least});
        named += std::clamp(column.named, std::min(column.least, ContentWidth(c)), ContentWidth(c));
      }
      // Paths give up their folders before the columns past them go out of
      // sight; names are cut only after those.
      const int room = all >= named ? all : inSight >= named ? named : inSight;
      const QList<int> given = ShortOfRoomWidths(fitted, room);
      for (qsizetype i = 0; i < open.size(); ++i)
        widths[open[i]] = given[i];
    }
    filling_ = true;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
      if (view_->columnWidth(it.key()) != it.value())
        view_->setColumnWidth(it.key(), it.value());
    filling_ = false;
  }

  // With room for every column's contents: the yielding columns take their
  // contents, the filling ones share the rest in proportion to their
  // weights; a filling column whose share is below its contents takes them
  // and leaves the rest to the others.
  void Share(QList<int> open, int free, QMap<int, int> &widths) const {
    for (int i = open.size() - 1; i >= 0; --i)
      if (columns_[open[i]].kind == kYields) {
        widths[open[i]] = ContentWidth(open[i]);
        free -= widths[open[i]];
        open.removeAt(i);
      }
    bool again = true;
    while (again && !open.isEmpty()) {
      again = false;
      int weights = 0;
      for (int c : open)
        weights += std::max(1, columns_[c].width);
      int given = 0;
      for (int i = 0; i < open.size(); ++i) {
        const int c = open[i];
        const int share =
            i + 1 == open.size()
                ? free - given
                : int(qint64(std::max(0, free)) * std::max(1, columns_[c].width) / weights);
        given += share;
        widths[c] = share;
      }
      for (int i = 0; i < open.size(); ++i) {
        const int c = open[i];
        if (widths[c] < columns_[c].content) {
          widths[c] = columns_[c].content;
          free -= widths[c];
          open.removeAt(i);
          again = true;
          break;
        }
      }
    }
  }

  QTreeView *view_;
  QMap<int, TColumn> columns_;
  bool filling_ = false;
  bool pending_ = false;
  bool remeasure_ = false;
  // Rows inserted or changed since they were last measured; -1: none.
  int pendingFirst_ = -1, pendingLast_ = -1;
  std::unique_ptr<TTextWidths> widths_;
  TMeasuredWith measuredWith_;
};

const TColumnFiller *FillerOf(const QTreeView *view) {
  return view->findChild<TColumnFiller *>(QStringLiteral("ColumnFiller"),
                                          Qt::FindDirectChildrenOnly);
}

TColumnFiller *FillerFor(QTreeView *view) {
  auto *filler = const_cast<TColumnFiller *>(FillerOf(view));
  return filler ? filler : new TColumnFiller(view);
}

} // namespace

QList<int> ShortOfRoomWidths(const QList<TFitColumn> &columns, int room) {
  QList<int> widths;
  int total = 0;
  for (const TFitColumn &c : columns) {
    widths << c.content;
    total += c.content;
  }
  // Level 0 is a column's contents, 1 its names in sight, 2 its least.
  const auto level = [](const TFitColumn &c, int at) {
    const int least = std::min(c.least, c.content);
    if (at == 0)
      return c.content;
    if (at == 1)
      return std::clamp(c.named, least, c.content);
    return least;
  };
  int lack = total - room;
  // The yielding columns' folders go first, then the filling ones'; then
  // the yielding columns down to their least, then the filling ones.
  for (int step = 0; step < 4 && lack > 0; ++step) {
    const bool yields = step % 2 == 0;
    const int from = step / 2;
    int above = 0;
    for (const TFitColumn &c : columns)
      if (c.yields == yields)
        above += level(c, from) - level(c, from + 1);
    if (above <= 0)
      continue;
    const int give = std::min(lack, above);
    // Each gives up the same part of what it has above the next level; the
    // pixels rounding leaves go from the first that still have some.
    int given = 0;
    for (qsizetype i = 0; i < columns.size(); ++i)
      if (columns[i].yields == yields) {
        const int part = level(columns[i], from) - level(columns[i], from + 1);
        const int cut = int(qint64(part) * give / above);
        widths[i] = level(columns[i], from) - cut;
        given += cut;
      }
    for (qsizetype i = 0; i < columns.size() && given < give; ++i)
      if (columns[i].yields == yields && widths[i] > level(columns[i], from + 1)) {
        --widths[i];
        ++given;
      }
    lack -= give;
  }
  return widths;
}

QStyleOptionViewItem ItemViewOption(const QTreeView *view) {
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.widget = view;
  option.font = view->font();
  option.fontMetrics = QFontMetrics(option.font);
  const int small = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
  option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(small, small);
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.textElideMode = view->textElideMode();
  return option;
}

bool IsCellCut(const QTreeView *view, const QModelIndex &index) {
  const QString text = index.data().toString();
  if (text.isEmpty())
    return false;
  // The width the whole text takes, whatever the column's own delegate
  // shows of it.
  static const QStyledItemDelegate plain;
  const int need = plain.sizeHint(ItemViewOption(view), index).width();
  const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
  return need > shown.width() + 1;
}

void ShowCutCellsInToolTips(QTreeView *view) {
  if (!view->findChild<TCutCellTips *>(QStringLiteral("CutCellTips"), Qt::FindDirectChildrenOnly))
    new TCutCellTips(view);
}

int ColumnWidthFor(const QTreeView *view, int column, const QString &text) {
  const QFontMetrics fm(view->font());
  return std::max(fm.horizontalAdvance(text) + CellMargins(view), CaptionWidth(view, column));
}

int DateColumnWidth(const QTreeView *view, int column) {
  return ColumnWidthFor(view, column, QString::fromLatin1(kWidestDate));
}

void WidenToContents(QTreeView *view, const QList<int> &columns) {
  FillerFor(view)->SetColumns(columns, TColumnFiller::kWhole, {TColumnFiller::kWhole});
}

QString FitPath(const QString &path, const QFontMetrics &fm, int width) {
  if (fm.horizontalAdvance(path) <= width)
    return path;
  const QString name = FileNameOf(path);
  if (name.isEmpty() || name == path)
    return fm.elidedText(path, Qt::ElideMiddle, width);
  const QString least = QStringLiteral("…/") + name;
  if (fm.horizontalAdvance(least) > width)
    return fm.elidedText(name, Qt::ElideMiddle, width); // keeps the extension
  const QString folder = fm.elidedText(path.left(path.size() - name.size()), Qt::ElideMiddle,
                                       width - fm.horizontalAdvance(name));
  // Texts measured together may come out a pixel wider than their parts.
  const QString shown = folder + name;
  return folder.size() > 2 && fm.horizontalAdvance(shown) <= width ? shown : least;
}

void ShowPathsByName(QTreeView *view, const QList<int> &paths) {
  TPathDelegate *delegate = const_cast<TPathDelegate *>(PathDelegateOf(view));
  if (!delegate)
    delegate = new TPathDelegate(view);
  for (int c = 0; c < view->header()->count(); ++c)
    if (paths.contains(c))
      view->setItemDelegateForColumn(c, delegate);
    else if (view->itemDelegateForColumn(c) == delegate)
      view->setItemDelegateForColumn(c, nullptr);
}

void FillFreeWidth(QTreeView *view, const QList<int> &columns, const QList<int> &yielding) {
  // A name cut keeps its extension.
  view->setTextElideMode(Qt::ElideMiddle);
  TColumnFiller *filler = FillerFor(view);
  filler->SetColumns(columns, TColumnFiller::kFills,
                     {TColumnFiller::kFills, TColumnFiller::kYields});
  filler->SetColumns(yielding, TColumnFiller::kYields, {});
}

int ContentsWidth(const QTreeView *view) {
  const TColumnFiller *filler = FillerOf(view);
  const QHeaderView *header = view->header();
  int width = 2 * view->frameWidth() +
              view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  if (filler)
    const_cast<TColumnFiller *>(filler)->Flush(); // the rows waiting count
  // Up to the last fitted column; those past it may stay out of sight.
  const int last = filler ? filler->LastFitted() : header->count() - 1;
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c) && header->visualIndex(c) <= last)
      width += filler ? filler->ContentWidth(c) : view->columnWidth(c);
  return width;
}

namespace {

// The layouts from the widget up to the window measure anew. The sizes a
// parent's layout keeps of each child are dropped too: they would stay from
// the window's last showing.
void InvalidateLayouts(QWidget *from, const QWidget *window) {
  for (QWidget *w = from; w; w = w->parentWidget()) {
    if (w->layout())
      w->layout()->invalidate();
    if (w == window)
      break;
    w->updateGeometry();
  }
}

} // namespace

int WindowWidthShowing(QWidget *window, QTreeView *view, int least) {
  // Measured with the fonts the window shows with.
  window->ensurePolished();
  if (TColumnFiller *filler = const_cast<TColumnFiller *>(FillerOf(view)))
    filler->MeasureIfChanged();
  int want;
  if (view->isVisible()) {
    // Laid out: the window grows by what the view lacks.
    if (window->layout())
      window->layout()->activate();
    want = window->width() + ContentsWidth(view) - view->width();
  } else {
    // The window's least width with the view as wide as its contents.
    const int before = view->minimumWidth();
    view->setMinimumWidth(ContentsWidth(view));
    InvalidateLayouts(view->parentWidget(), window);
    want = window->minimumSizeHint().width();
    view->setMinimumWidth(before);
    InvalidateLayouts(view->parentWidget(), window);
  }
  return std::max(least, std::min(want, MostWindowWidth(window)));
}

int MostWindowWidth(const QWidget *window) {
  const QScreen *screen = window->screen();
  int frame = window->frameGeometry().width() - window->geometry().width();
  // A window not shown yet has no frame: its owner's stands in for it.
  if (frame == 0 && !window->isVisible() && window->parentWidget()) {
    const QWidget *owner = window->parentWidget()->window();
    frame = owner->frameGeometry().width() - owner->geometry().width();
  }
  return (screen ? screen->availableGeometry().width() : 1024) - frame;
}

bool FillsFreeWidth(const QTreeView *view, int column) {
  const TColumnFiller *filler = FillerOf(view);
  return filler && filler->TakesFreeWidth(column);
}

bool IsFitted(const QTreeView *view, int column) {
  const TColumnFiller *filler = FillerOf(view);
  return filler && filler->Fits(column);
}
