#include "ZyArcFileListView.h"

#include "ArcIdle.h"

#include "ZyFileAssocIcon.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>

#include <cstdint>
#include <numeric>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace zyarc {

namespace {

constexpr int kWidths[TZyArcMemberModel::kColumns] = {150, 70, 70, 150, 80, 200};
// Rows go to the view and waiting events run at least this often.
constexpr qint64 kEventSliceMs = 15;
// Rows go to the view at most this often while a listing runs.
constexpr qint64 kAppendGapMs = 200;
constexpr qsizetype kRowsReserved = 1 << 18;

// The icon row of a name's extension; the few extensions of a listing are
// asked of the cache once each.
class TIconRows {
public:
  explicit TIconRows(zy::TZyAssocIcon *cache) : cache_(cache) {}
  int Of(const QString &name) {
    if (!cache_)
      return -1;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QStringView ext = dot < 0 ? QStringView() : QStringView(name).mid(dot);
    for (const auto &[known, image] : seen_)
      if (known == ext)
        return image;
    const int image = cache_->IconIndexOf(ext.toString());
    if (seen_.size() < 16)
      seen_.emplace_back(ext.toString(), image);
    return image;
  }

private:
  zy::TZyAssocIcon *cache_;
  std::vector<std::pair<QString, int>> seen_;
};

// Asks the system to back the room with 2 MiB pages where it can: one
// fault instead of hundreds for a long list's rows. Only advice; without
// it the pages come one by one.
void BackWithLargePages(void *p, std::size_t bytes) {
  constexpr std::uintptr_t kLarge = 2u << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kLarge - 1);
  if (to > from)
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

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
  lastResult_ = kArcEndOfList;
  if (name.isEmpty())
    return;
  lastResult_ = kArcErrRead; // until the listing reaches the end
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
  const int opened = af->OpenArchive(reinterpret_cast<TWindowHandle>(this), 0);
  if (overtaken()) {
    af->CloseArchive();
    return;
  }
  QVector<TArcMemberRow> batch;
  // Room for many rows, as address space only: the system backs a page when
  // a row first lands in it, so a long list is never copied to grow and a
  // short one costs nothing; the room left over is given back at the end.
  batch.reserve(kRowsReserved);
  BackWithLargePages(batch.data(),
                     static_cast<std::size_t>(batch.capacity()) * sizeof(TArcMemberRow));
  TArcMemberRowMaker maker;
  TIconRows icons(assocIcon_);
  QElapsedTimer slice, sinceAppend;
  slice.start();
  sinceAppend.start();
  int rc = 0;
  try {
    TArchiveEntryInfo e;
    rc = af->FindFirst("*.*", e);
    while (rc == 0) {
      if (overtaken())
        break;
      // Folders are skipped by their kind; members stored without
      // compression are listed like any other.
      if (e.Attribute[0] != 'd') {
        TArcMemberRow row = maker.Make(e);
        if (!row.name.isEmpty()) {
          row.image = icons.Of(row.name);
          batch.push_back(std::move(row));
        }
      }
      rc = af->FindNext(e);
      if (!overtaken() && slice.elapsed() >= kEventSliceMs) {
        // Every append lays the whole list out and paints it again: rows
        // join when a while has passed and they at least double the list,
        // so that a list filled at once is laid out once, a long listing
        // shows its rows as it goes, and the work stays in proportion to
        // the list.
        if (sinceAppend.elapsed() >= kAppendGapMs && batch.size() >= model_->rowCount()) {
          model_->Append(batch);
          sinceAppend.restart();
        }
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
  if (!overtaken()) {
    model_->Append(batch);
    model_->Squeeze();
    lastResult_ = opened != 0 ? opened : rc;
  }
  af->CloseArchive();
}

namespace {

int CompareTexts(const QString &a, const QString &b) {
  static const QCollator collator; // the user's locale
  const int c = collator.compare(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareDates(const TArcMemberRow &a, const TArcMemberRow &b) {
  // Rows whose date is unknown (-1) come before every date.
  return a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
}

} // namespace

int TZyArcFileListView::CompareItems(const TArcMemberRow &a, const TArcMemberRow &b,
                                     int direction) const {
  const int k = std::abs(direction);
  const int r = k == 4 ? CompareDates(a, b)
                       : CompareTexts(ArcMemberCellText(a, k - 1), ArcMemberCellText(b, k - 1));
  return direction < 0 ? -r : r;
}

void TZyArcFileListView::ColumnClick(int column) {
  if (column < 0 || column >= TZyArcMemberModel::kColumns)
    return;
  TWaitCursor wait;
  const int direction = -sortDirections_[column];
  sortDirections_[column] = direction;
  // As CompareItems, with each row's text written once rather than at
  // every comparison.
  const int n = model_->rowCount();
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  const int sign = direction < 0 ? -1 : 1;
  if (column == 3) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return sign * CompareDates(model_->Row(a), model_->Row(b)) < 0;
    });
  } else {
    std::vector<QString> texts(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
      texts[static_cast<size_t>(r)] = ArcMemberCellText(model_->Row(r), column);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return sign * CompareTexts(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]) < 0;
    });
  }
  model_->Reorder(order);
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

} // namespace zyarc
