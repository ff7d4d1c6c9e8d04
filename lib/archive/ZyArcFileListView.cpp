#include "ZyArcFileListView.h"

#include "ZyFileAssocIcon.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>

namespace zyarc {

namespace {

constexpr int kWidths[TZyArcMemberModel::kColumns] = {150, 70, 70, 150, 80, 200};
// Rows go to the view and waiting events run at least this often.
constexpr qint64 kEventSliceMs = 15;

struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TZyArcFileListView::TZyArcFileListView(QWidget *owner)
    : QTreeView(owner), model_(new TZyArcMemberModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  for (int c = 0; c < TZyArcMemberModel::kColumns; ++c)
    setColumnWidth(c, kWidths[c]);
  ResetSortDirections();
  connect(header(), &QHeaderView::sectionClicked, this, &TZyArcFileListView::ColumnClick);
}

TZyArcFileListView::~TZyArcFileListView() = default;

void TZyArcFileListView::ResetSortDirections() {
  for (int c = 0; c < TZyArcMemberModel::kColumns; ++c)
    sortDirections_[c] = -(c + 1);
}

void TZyArcFileListView::SetAssocIcon(zy::TZyAssocIcon *cache) {
  assocIcon_ = cache;
  model_->SetIconCache(cache);
}

void TZyArcFileListView::ClearList() {
  model_->Clear();
  ResetSortDirections();
  header()->setSortIndicatorShown(false);
  fileName_.clear();
}

void TZyArcFileListView::SetFileName(const QString &name) {
  fileName_ = name;
  LoadArchive(name);
}

void TZyArcFileListView::LoadArchive(const QString &name) {
  // A listing still running (this call came from the events it let run)
  // gives up its archive first.
  if (listingOpen_) {
    archiveFile_.CloseArchive();
    listingOpen_ = false;
  }
  const unsigned me = ++listing_;
  ClearList();
  if (name.isEmpty())
    return;
  archiveFile_.SetFileName(name.toStdString());
  archiveFile_.OpenArchive(reinterpret_cast<TWindowHandle>(this), 0);
  listingOpen_ = true;
  QPointer<TZyArcFileListView> alive(this);
  QVector<TArcMemberRow> batch;
  QElapsedTimer slice;
  slice.start();
  try {
    TArchiveEntryInfo e;
    int rc = archiveFile_.FindFirst("*.*", e);
    while (rc == 0) {
      // Folders are skipped by their kind; members stored without
      // compression are listed like any other.
      if (e.Attribute[0] != 'd') {
        TArcMemberRow row = MakeArcMemberRow(e);
        if (!row.cells[0].isEmpty()) {
          if (assocIcon_) {
            const qsizetype dot = row.cells[0].lastIndexOf(u'.');
            row.image = assocIcon_->IconIndexOf(dot < 0 ? QString() : row.cells[0].mid(dot));
          }
          batch.push_back(std::move(row));
        }
      }
      rc = archiveFile_.FindNext(e);
      if (slice.elapsed() >= kEventSliceMs) {
        model_->Append(batch);
        QCoreApplication::processEvents();
        if (!alive || listing_ != me)
          return; // destroyed, or a newer listing took over
        slice.restart();
      }
    }
  } catch (...) {
    model_->Append(batch);
    listingOpen_ = false;
    archiveFile_.CloseArchive();
    throw;
  }
  model_->Append(batch);
  listingOpen_ = false;
  archiveFile_.CloseArchive();
}

int TZyArcFileListView::CompareItems(const TArcMemberRow &a, const TArcMemberRow &b,
                                     int direction) const {
  const int k = std::abs(direction);
  int r;
  if (k == 4) {
    // Rows whose date is unknown (-1) come before every date.
    r = a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
  } else {
    static const QCollator collator; // the user's locale
    const int c = collator.compare(a.cells[k - 1], b.cells[k - 1]);
    r = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return direction < 0 ? -r : r;
}

void TZyArcFileListView::ColumnClick(int column) {
  if (column < 0 || column >= TZyArcMemberModel::kColumns)
    return;
  TWaitCursor wait;
  const int direction = -sortDirections_[column];
  sortDirections_[column] = direction;
  model_->Sort([&](const TArcMemberRow &a, const TArcMemberRow &b) {
    return CompareItems(a, b, direction) < 0;
  });
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

} // namespace zyarc
