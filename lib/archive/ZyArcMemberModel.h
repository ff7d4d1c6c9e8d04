#pragma once

// Rows of the archive member list: six text cells per member, the member's
// date for sorting, and the icon row of its extension.

#include "ArcRecords.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace zy {
class TZyAssocIcon;
}

namespace zyarc {

struct TArcMemberRow {
  QString cells[6]; // name, size, stored size, date, ratio, folders
  // DOS date and time as one number, as they are (local time); -1 when the
  // cell shows "?".
  qint64 date = -1;
  int image = -1;   // icon cache row, -1 for none
};

// The row of a member record: the name without its folders, the folders
// with their last separator, and the cells as the list shows them. A record
// whose name ends in a separator gives an empty name.
TArcMemberRow MakeArcMemberRow(const TArchiveEntryInfo &e);

class TZyArcMemberModel : public QAbstractTableModel {
public:
  static constexpr int kColumns = 6;

  explicit TZyArcMemberModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  const TArcMemberRow &Row(int row) const { return rows_[row]; }
  void Append(QVector<TArcMemberRow> &rows);
  void Clear();
  // Reorders the rows; less(a, b) as for std::stable_sort.
  void Sort(const std::function<bool(const TArcMemberRow &, const TArcMemberRow &)> &less);
  void SetIconCache(zy::TZyAssocIcon *cache);

private:
  QVector<TArcMemberRow> rows_;
  QPointer<zy::TZyAssocIcon> icons_;
};

} // namespace zyarc
