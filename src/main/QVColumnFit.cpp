#include "QVColumnFit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QMap>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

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

// Keeps the fitted columns of one view: those that fill the free width or
// yield it, and those kept whole.
class TColumnFiller : public QObject {
public:
  enum TKind { kFills, kYields, kWhole };

  explicit TColumnFiller(QTreeView *view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("ColumnFiller"));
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
    // Rows come and go in batches (a search, a sort): measured once the
    // batch is in.
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
              if (parent == view_->rootIndex())
                Measure(first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
              if (from.parent() == view_->rootIndex())
                Measure(from.row(), to.row());
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Later(true); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Later(true); });
    // A new order (a sort) holds the same cells.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Later(false); });
  }

  // The columns of the given kinds are taken anew.
  void SetColumns(const QList<int> &columns, TKind kind, const QList<TKind> &replaced) {
    for (auto it = columns_.begin(); it != columns_.end();)
      it = replaced.contains(it->kind) ? columns_.erase(it) : std::next(it);
    for (int c : columns)
      columns_.insert(c, {kind, view_->columnWidth(c), 0, 0});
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
    for (auto it = columns_.begin(); it != columns_.end(); ++it)
      it->content = it->least = CaptionWidth(view_, it.key());
    Measure(0, view_->model()->rowCount(view_->rootIndex()) - 1);
  }

private:
  struct TColumn {
    TKind kind;
    int width;   // the width it was given: a filling column's weight
    int content; // its caption and cells
    int least;   // what it gives up to
  };

  void Measure(int first, int last) {
    const QAbstractItemModel *model = view_->model();
    const QFontMetrics fm(view_->font());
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
      for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, it.key(), view_->rootIndex());
        const QString text = index.data().toString();
        const bool icon = !index.data(Qt::DecorationRole).isNull();
        int width = 0;
        if (path) {
          const QString name = QFileInfo(text).fileName();
          // A path cut keeps its name behind the ellipsis and a separator.
          const QString shown = name == text || name.isEmpty() ? text : QStringLiteral("…/") + name;
          width = fm.horizontalAdvance(shown) + (icon ? iconRoom : 0) + margins;
        } else {
          int advance;
          if (it->kind != kWhole) {
            advance = fm.horizontalAdvance(text);
          } else if (const auto known = advances.constFind(text); known != advances.cend()) {
            advance = *known;
          } else {
            advance = fm.horizontalAdvance(text);
            advances.insert(text, advance);
          }
          // A pixel more: texts laid out whole may round a pixel wider than
          // the sum of their advances.
          if (chrome[icon] < 0)
            chrome[icon] = std::max(0, CellWidth(view_, index) - advance) + 1;
          width = chrome[icon] + advance;
        }
        it->content = std::max(it->content, std::min(most, width));
        it->least =
            std::max(it->least, std::min(it->content, twelve + (icon ? iconRoom : 0) + margins));
      }
    }
    Later(false);
  }

  // Fills once the events of now have run; remeasure: every row anew first.
  void Later(bool remeasure) {
    remeasure_ = remeasure_ || remeasure;
    if (pending_)
      return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (remeasure_) {
        remeasure_ = false;
        MeasureAll();
      }
      Fill();
    });
  }

  void Fill() {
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
    int contents = 0, leasts = 0;
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c))
        continue;
      if (Fills(c)) {
        open << c;
        contents += ContentWidth(c);
        leasts += columns_[c].least;
        continue;
      }
      const int width = widths.value(c, header->sectionSize(c));
      all -= width;
      if (header->visualIndex(c) <= lastFitted)
        inSight -= width;
    }
    if (all >= contents)
      Share(open, all, widths);
    else if (inSight >= contents)
      for (int c : open)
        widths[c] = ContentWidth(c); // the columns past them go out of sight
    else
      for (int c : open) {
        // Each gives up the same part of what it has beyond its least.
        const TColumn &column = columns_[c];
        const int above = ContentWidth(c) - column.least;
        widths[c] = column.least +
                    (contents > leasts
                         ? int(qint64(above) * std::max(0, inSight - leasts) / (contents - leasts))
                         : 0);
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
  const QString name = QFileInfo(path).fileName();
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
  // Up to the last fitted column; those past it may stay out of sight.
  const int last = filler ? filler->LastFitted() : header->count() - 1;
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c) && header->visualIndex(c) <= last)
      width += filler ? filler->ContentWidth(c) : view->columnWidth(c);
  return width;
}

namespace {

void InvalidateLayouts(QWidget *from, const QWidget *window) {
  for (QWidget *w = from; w; w = w->parentWidget()) {
    if (w->layout())
      w->layout()->invalidate();
    if (w == window)
      break;
  }
}

} // namespace

int WindowWidthShowing(QWidget *window, QTreeView *view, int least) {
  // Measured with the fonts the window shows with.
  window->ensurePolished();
  if (TColumnFiller *filler = const_cast<TColumnFiller *>(FillerOf(view)))
    filler->MeasureAll();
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
  const QScreen *screen = window->screen();
  const int frame = window->frameGeometry().width() - window->geometry().width();
  const int most = (screen ? screen->availableGeometry().width() : 1024) - frame;
  return std::max(least, std::min(want, most));
}

bool FillsFreeWidth(const QTreeView *view, int column) {
  const TColumnFiller *filler = FillerOf(view);
  return filler && filler->TakesFreeWidth(column);
}

bool IsFitted(const QTreeView *view, int column) {
  const TColumnFiller *filler = FillerOf(view);
  return filler && filler->Fits(column);
}
