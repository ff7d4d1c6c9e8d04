#include "QVColumnFit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMap>
#include <QScreen>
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

// Keeps the filling columns of one view at their share of the free width.
class TColumnFiller : public QObject {
public:
  explicit TColumnFiller(QTreeView *view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("ColumnFiller"));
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
              if (!parent.isValid())
                Measure(first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
              if (!from.parent().isValid())
                Measure(from.row(), to.row());
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Later(true); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Later(true); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Later(true); });
  }

  void SetColumns(const QList<int> &columns) {
    columns_.clear();
    for (int c : columns)
      columns_.insert(c, {view_->columnWidth(c), 0});
    MeasureAll();
    Fill();
  }

  bool Fills(int column) const { return columns_.contains(column); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize && watched == view_->viewport())
      Fill();
    return QObject::eventFilter(watched, event);
  }

private:
  struct TColumn {
    int weight; // the width it was given
    int least;  // its caption and file names
  };

  void MeasureAll() {
    for (auto it = columns_.begin(); it != columns_.end(); ++it)
      it->least = ColumnWidthFor(view_, it.key(), {});
    Measure(0, view_->model()->rowCount() - 1);
  }

  void Measure(int first, int last) {
    const QAbstractItemModel *model = view_->model();
    const QFontMetrics fm(view_->font());
    const QScreen *screen = view_->screen();
    const int most = screen ? screen->availableGeometry().width() / 2 : 800;
    for (auto it = columns_.begin(); it != columns_.end(); ++it) {
      for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, it.key());
        const QString text = index.data().toString();
        const QString name = QFileInfo(text).fileName();
        // A path cut keeps its name behind the ellipsis and a separator.
        const QString shown = !IsPathColumn(view_, it.key()) || name == text || name.isEmpty()
                                  ? text
                                  : QStringLiteral("…/") + name;
        const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : IconRoom(view_);
        it->least = std::max(
            it->least, std::min(most, fm.horizontalAdvance(shown) + icon + CellMargins(view_)));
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
    int free = view_->viewport()->width();
    QList<int> open;
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c))
        continue;
      if (columns_.contains(c))
        open << c;
      else
        free -= header->sectionSize(c);
    }
    // Shares in proportion to the weights; a column whose share is below its
    // least takes its least and leaves the rest to the others.
    QMap<int, int> widths;
    bool again = true;
    while (again && !open.isEmpty()) {
      again = false;
      int weights = 0;
      for (int c : open)
        weights += std::max(1, columns_[c].weight);
      int given = 0;
      for (int i = 0; i < open.size(); ++i) {
        const int c = open[i];
        const int share =
            i + 1 == open.size()
                ? free - given
                : int(qint64(std::max(0, free)) * std::max(1, columns_[c].weight) / weights);
        given += share;
        widths[c] = share;
      }
      for (int i = 0; i < open.size(); ++i) {
        const int c = open[i];
        if (widths[c] < columns_[c].least) {
          widths[c] = columns_[c].least;
          free -= widths[c];
          open.removeAt(i);
          again = true;
          break;
        }
      }
    }
    filling_ = true;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
      view_->setColumnWidth(it.key(), it.value());
    filling_ = false;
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

} // namespace

int ColumnWidthFor(const QTreeView *view, int column, const QString &text) {
  const QFontMetrics fm(view->font());
  return std::max(fm.horizontalAdvance(text) + CellMargins(view),
                  view->header()->sectionSizeHint(column));
}

int DateColumnWidth(const QTreeView *view, int column) {
  return ColumnWidthFor(view, column, QString::fromLatin1(kWidestDate));
}

void WidenToContents(QTreeView *view, const QList<int> &columns) {
  const QFontMetrics fm(view->font());
  const QScreen *screen = view->screen();
  const int most = screen ? screen->availableGeometry().width() / 2 : 800;
  const QAbstractItemModel *model = view->model();
  for (int c : columns) {
    int widest = view->columnWidth(c);
    for (int row = 0; row < model->rowCount(); ++row)
      widest = std::max(
          widest, std::min(most, fm.horizontalAdvance(model->index(row, c).data().toString()) +
                                     CellMargins(view)));
    view->setColumnWidth(c, widest);
  }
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

void FillFreeWidth(QTreeView *view, const QList<int> &columns) {
  view->header()->setStretchLastSection(false);
  auto *filler = const_cast<TColumnFiller *>(FillerOf(view));
  if (!filler)
    filler = new TColumnFiller(view);
  filler->SetColumns(columns);
}

bool FillsFreeWidth(const QTreeView *view, int column) {
  const TColumnFiller *filler = FillerOf(view);
  return filler && filler->Fills(column);
}
