#pragma once

// Rows of the archive member list: what each member shows in the six
// columns, kept as numbers where the cell is a number and written out only
// when a cell is asked for (a row on screen, a sort), so that a listing of
// many members formats only what is seen.

#include "ArcRecords.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

#include <string>
#include <vector>

namespace zy {
class TZyAssocIcon;
}

namespace zyarc {

struct TArcMemberRow {
  QString name;   // without its folders (the caption)
  QString folder; // the folders with their last separator; empty at the top
  std::uint64_t size = 0;
  std::uint64_t stored = 0; // 0: unknown
  std::uint16_t ratio = 0;  // the library's, in thousandths; 0: none
  // DOS date and time as one number, as they are (local time); -1 when the
  // cell shows "?".
  qint64 date = -1;
  int image = -1; // icon cache row, -1 for none
};

} // namespace zyarc

Q_DECLARE_TYPEINFO(zyarc::TArcMemberRow, Q_RELOCATABLE_TYPE);

namespace zyarc {

// Makes the rows of a listing one member record after another; members of
// one folder share its text.
class TArcMemberRowMaker {
public:
  // The name without its folders, the folders with their last separator; a
  // record whose name ends in a separator gives an empty name.
  TArcMemberRow Make(const TArchiveEntryInfo &e);

private:
  std::string lastFolderBytes_;
  QString lastFolder_;
};

// The row of one member record.
TArcMemberRow MakeArcMemberRow(const TArchiveEntryInfo &e);
// The text of a cell, column 0 to 5: name, size, stored size, date, ratio,
// folders.
QString ArcMemberCellText(const TArcMemberRow &row, int column);

class TZyArcMemberModel : public QAbstractTableModel {
public:
  static constexpr int kColumns = 6;

  explicit TZyArcMemberModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  const TArcMemberRow &Row(int row) const { return rows_[row]; }
  // Moves the rows in at the end and empties rows.
  void Append(QVector<TArcMemberRow> &rows);
  void Clear();
  // Gives back the room the rows do not use.
  void Squeeze() { rows_.squeeze(); }
  // Puts the rows in the order given (order[i]: the row that comes i-th);
  // selections and other kept indexes follow their rows.
  void Reorder(const std::vector<int> &order);
  void SetIconCache(zy::TZyAssocIcon *cache);

private:
  QVector<TArcMemberRow> rows_;
  QPointer<zy::TZyAssocIcon> icons_;
};

} // namespace zyarc
