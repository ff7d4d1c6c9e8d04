#include "ZyArcFileListView.h"

#include "ArcIdle.h"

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
    : QTreeView(owner), model_(new TZyArcMemberModel(this)),
      archiveFile_(std::make_shared<TArchiveFile>()) {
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
  const unsigned me = ++listing_;
  ClearList();
  if (name.isEmpty())
    return;
  // An older listing running below this call is inside its component: this
  // one takes a fresh component and leaves that one to its listing.
  if (running_ > 0)
    archiveFile_ = std::make_shared<TArchiveFile>();
  const std::shared_ptr<TArchiveFile> af = archiveFile_;
  QPointer<TZyArcFileListView> alive(this);
  ++running_;
  struct TRunning {
    QPointer<TZyArcFileListView> &view;
    ~TRunning() {
      if (view)
        --view->running_;
    }
  } running{alive};
  // Destroyed, or a newer listing took over: touch nothing of the view.
  const auto overtaken = [&] { return !alive || listing_ != me; };

  af->SetFileName(name.toStdString());
  // Events also run inside the library's long reads (opening a large ZIP
  // reads its whole central directory at once).
  const TArcIdleScope idle([] { QCoreApplication::processEvents(); }, kEventSliceMs);
  af->OpenArchive(reinterpret_cast<TWindowHandle>(this), 0);
  if (overtaken()) {
    af->CloseArchive();
    return;
  }
  QVector<TArcMemberRow> batch;
  QElapsedTimer slice;
  slice.start();
  try {
    TArchiveEntryInfo e;
    int rc = af->FindFirst("*.*", e);
    while (rc == 0) {
      if (overtaken())
        break;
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
      rc = af->FindNext(e);
      if (!overtaken() && slice.elapsed() >= kEventSliceMs) {
        model_->Append(batch);
        QCoreApplication::processEvents();
        slice.restart();
      }
    }
  } catch (...) {
    if (!overtaken())
      model_->Append(batch);
    af->CloseArchive();
    throw;
  }
  if (!overtaken())
    model_->Append(batch);
  af->CloseArchive();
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
