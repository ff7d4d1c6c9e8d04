#pragma once

// The members of one archive file as a six-column report with a file-type
// icon per member; a click on a column header sorts by it, flipping the
// direction on each click. The window stays responsive while a large
// archive is listed.

#include "Archives.h"
#include "ZyArcMemberModel.h"

#include <QTreeView>

#include <memory>

namespace zy {
class TZyAssocIcon;
}

namespace zyarc {

class TZyArcFileListView : public QTreeView {
  Q_OBJECT
public:
  explicit TZyArcFileListView(QWidget *owner = nullptr);
  ~TZyArcFileListView() override;

  // Setting a name lists that archive; exceptions of the archive layer
  // (unknown format, missing library) pass to the caller, with the rows
  // listed so far kept. Every listing starts by clearing the list and the
  // stored name, so the name reads empty afterwards.
  QString FileName() const { return fileName_; }
  void SetFileName(const QString &name);

  // The file-type icon cache (not owned); without one the rows have no image.
  zy::TZyAssocIcon *AssocIcon() const { return assocIcon_; }
  void SetAssocIcon(zy::TZyAssocIcon *cache);

  void ClearList();
  // Flips the column's direction and sorts by it.
  void ColumnClick(int column);
  // -1, 0 or 1 for two rows under a signed sort direction (magnitude: the
  // column counted from 1; negative: descending).
  int CompareItems(const TArcMemberRow &a, const TArcMemberRow &b, int direction) const;
  int SortDirection(int column) const { return sortDirections_[column]; }

  int RowCount() const { return model_->rowCount(); }
  const TArcMemberRow &Row(int row) const { return model_->Row(row); }
  QString CellText(int row, int column) const {
    return ArcMemberCellText(model_->Row(row), column);
  }
  int ImageIndex(int row) const { return model_->Row(row).image; }
  // How the last listing ended: kArcEndOfList when it read the archive to
  // its end (the rows are all its members), else the error that stopped it.
  int LastResult() const { return lastResult_; }
  // The component the next listing uses ("FArchiveFile").
  TArchiveFile &ArchiveFile() { return *archiveFile_; }

private:
  void LoadArchive(const QString &name);
  void ResetSortDirections();

  TZyArcMemberModel *model_;
  // Shared with a running listing, which keeps it alive and closes it even
  // when the view goes away under it (from the events the listing lets run).
  std::shared_ptr<TArchiveFile> archiveFile_;
  QString fileName_;
  zy::TZyAssocIcon *assocIcon_ = nullptr;
  int sortDirections_[TZyArcMemberModel::kColumns];
  // Counts listings, so that a listing overtaken by a newer one stops.
  unsigned listing_ = 0;
  // Listings running now: more than one only while a newer listing runs
  // inside the events an older one lets run.
  int running_ = 0;
  int lastResult_ = kArcEndOfList;
};

} // namespace zyarc
