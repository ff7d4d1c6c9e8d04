/*
 * Turns archive member records into compact rows and serves them to a Qt view as text, icons and
 * alignment. TArcMemberRowMaker splits the path and checks the date; the row keeps plain numbers,
 * and ArcMemberCellText formats them each time a cell is asked for, for display and for sorting
 * alike. The model holds the rows, and appending, clearing or reordering them is announced through
 * Qt's signals, so that attached views stay in step. The icon cache is not owned; its change
 * signal only makes the first column repaint.
 */
#include "ZyArcMemberModel.h"

#include "ZyFileAssocIcon.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cstring>
#include <string_view>

#include <algorithm>

namespace zyarc {

namespace {

// In column order: a position here must agree with the cases of ArcMemberCellText and the column
// numbers tested in data().
const char *const kCaptions[TZyArcMemberModel::kColumns] = {"ファイル名", "サイズ", "格納サイズ",
                                                            "更新日時",   "圧縮率", "パス"};

// Thousands separators, no decimals, right-aligned in 12 characters.
QString SizeText(std::uint64_t size) {
  static const QLocale loc = [] {
    QLocale l = QLocale::system();
    // The default options group the digits, which Qt leaves off for the C locale. The locale is
    // set up once, at the first call.
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    return l;
  }();
  return loc.toString(static_cast<qulonglong>(size)).rightJustified(12, u' ');
}

// "yyyy/mm/dd hh:mm:ss", without the time at midnight; written digit by
// digit, as a long list writes one for each member it measures or sorts.
QString DateText(int y, int mo, int d, int h, int mi, int s) {
  // 19 is the longest result, as in "2024/05/17 08:30:00". put() fills a field from its last digit
  // back, so 5 in two digits becomes "05".
  char16_t text[19];
  qsizetype n = 0;
  const auto put = [&](int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[n + i] = char16_t(u'0' + value % 10);
    n += digits;
  };
  put(y, 4);
  text[n++] = u'/';
  put(mo, 2);
  text[n++] = u'/';
  put(d, 2);
  if (h != 0 || mi != 0 || s != 0) {
    text[n++] = u' ';
    put(h, 2);
    text[n++] = u':';
    put(mi, 2);
    text[n++] = u':';
    put(s, 2);
  }
  return QString(reinterpret_cast<const QChar *>(text), n);
}

} // namespace

TArcMemberRow TArcMemberRowMaker::Make(const TArchiveEntryInfo &e) {
  TArcMemberRow row;
  // The length is bounded by the field, so a name that fills it without a NUL is not read past its
  // end.
  const std::string_view full(e.FileName, strnlen(e.FileName, sizeof e.FileName));
  // "/" and "\\" are never part of another character in UTF-8.
  const size_t cut = full.find_last_of("/\\");
  // "a/b/c.txt" gives the folder "a/b/" and the name "c.txt"; without a separator the cut is at 0
  // and the folder is empty.
  const size_t nameAt = cut == std::string_view::npos ? 0 : cut + 1;
  const std::string_view name = full.substr(nameAt), folder = full.substr(0, nameAt);
  row.name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Converted only when the folder differs from the previous record's; a run of members in one
  // folder shares a single string buffer.
  if (folder != lastFolderBytes_) {
    lastFolderBytes_.assign(folder);
    lastFolder_ = QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size()));
  }
  row.folder = lastFolder_;
  row.size = e.OriginalSize64;
  row.stored = e.CompressedSize64;
  row.ratio = e.Ratio;
  // DOS packing: 0x58B1 is 44, 5 and 17, hence 2024/05/17; the time 0x43C0 is 08:30:00. Seconds
  // are stored halved.
  const int y = (e.Date >> 9) + 1980, mo = (e.Date >> 5) & 0x0F, d = e.Date & 0x1F;
  const int h = e.Time >> 11, mi = (e.Time >> 5) & 0x3F, s = (e.Time & 0x1F) * 2;
  // An impossible date, such as month 0, leaves -1. Year down to seconds run from high bits to
  // low, so comparing the packed numbers compares the times.
  if (QDate::isValid(y, mo, d) && QTime::isValid(h, mi, s))
    row.date = (qint64(e.Date) << 16) | e.Time;
  return row;
}

TArcMemberRow MakeArcMemberRow(const TArchiveEntryInfo &e) {
  return TArcMemberRowMaker().Make(e);
}

QString ArcMemberCellText(const TArcMemberRow &row, int column) {
  switch (column) {
  case 0:
    return row.name;
  case 1:
    return SizeText(row.size);
  case 2:
    return row.stored == 0 ? QStringLiteral("???") : SizeText(row.stored);
  case 3: {
    if (row.date < 0)
      return QStringLiteral("?");
    const unsigned date = static_cast<unsigned>(row.date >> 16), time = row.date & 0xFFFF;
    const int y = (date >> 9) + 1980, mo = (date >> 5) & 0x0F, d = date & 0x1F;
    const int h = time >> 11, mi = (time >> 5) & 0x3F, s = (time & 0x1F) * 2;
    return DateText(y, mo, d, h, mi, s);
  }
  case 4: {
    double ratio = 0;
    if (row.ratio != 0)
      ratio = row.ratio / 10.0;
    else if (row.size != 0 && row.stored != 0)
      ratio = static_cast<double>(row.stored) / static_cast<double>(row.size) * 100;
    return ratio == 0 ? QStringLiteral("???") : QStringLiteral(" %1 %").arg(ratio, 7, 'f', 1);
  }
  case 5:
    return row.folder;
  default:
    return {};
  }
}

TZyArcMemberModel::TZyArcMemberModel(QObject *parent) : QAbstractTableModel(parent) {}

int TZyArcMemberModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TZyArcMemberModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TZyArcMemberModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size())
    return {};
  const TArcMemberRow &row = rows_[index.row()];
  switch (role) {
  case Qt::DisplayRole:
    return ArcMemberCellText(row, index.column());
  case Qt::DecorationRole:
    // The QPointer turns null when the cache is destroyed, so rows that still hold an image number
    // simply lose their icon.
    if (index.column() == 0 && icons_ && row.image >= 0)
      return icons_->SmallImage(row.image);
    return {};
  case Qt::TextAlignmentRole:
    if (index.column() == 1 || index.column() == 2 || index.column() == 4)
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  default:
    return {};
  }
}

QVariant TZyArcMemberModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
    return QString::fromUtf8(kCaptions[section]);
  return {};
}

void TZyArcMemberModel::Append(QVector<TArcMemberRow> &rows) {
  if (rows.isEmpty())
    return;
  const int first = static_cast<int>(rows_.size());
  // Qt wants the last row inclusive: 50 rows added to 100 are announced as 100 to 149.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  // The first rows are taken as they stand: a list filled at once copies
  // none.
  if (rows_.isEmpty())
    rows_.swap(rows);
  else
    rows_.append(std::move(rows));
  endInsertRows();
  rows.clear();
}

void TZyArcMemberModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TZyArcMemberModel::Reorder(const std::vector<int> &order) {
  // Must come before the rows move and before the persistent indexes are read, as views may save
  // their state as such indexes on this signal.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  QVector<TArcMemberRow> rows;
  rows.reserve(rows_.size());
  std::vector<int> newRow(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // The order must name each row exactly once: rows are moved out, so a repeated number would
    // yield an emptied row and an omitted one would be lost.
    rows.push_back(std::move(rows_[order[i]]));
    // The inverse of order, for the kept indexes: order {2, 0, 1} gives newRow {1, 2, 0}, so a
    // selection on old row 0 moves to row 1.
    newRow[static_cast<size_t>(order[i])] = static_cast<int>(i);
  }
  rows_ = std::move(rows);
  const QModelIndexList kept = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(kept.size());
  for (const QModelIndex &i : kept)
    moved << index(newRow[static_cast<size_t>(i.row())], i.column());
  changePersistentIndexList(kept, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TZyArcMemberModel::SetIconCache(zy::TZyAssocIcon *cache) {
  // Without this, a replaced cache that lives on would still trigger repaints here.
  if (icons_)
    disconnect(icons_, nullptr, this, nullptr);
  icons_ = cache;
  if (cache)
    connect(cache, &zy::TZyAssocIcon::Changed, this, [this] {
      if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 0),
                         {Qt::DecorationRole});
    });
}

} // namespace zyarc
