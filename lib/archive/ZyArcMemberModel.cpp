#include "ZyArcMemberModel.h"

#include "ZyFileAssocIcon.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cstring>

#include <algorithm>

namespace zyarc {

namespace {

const char *const kCaptions[TZyArcMemberModel::kColumns] = {
    "ファイル名", "サイズ", "格納サイズ", "更新日時", "圧縮率", "パス"};

// Thousands separators, no decimals, right-aligned in 12 characters.
QString SizeText(std::uint64_t size) {
  static const QLocale loc = [] {
    QLocale l = QLocale::system();
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    return l;
  }();
  return loc.toString(static_cast<qulonglong>(size)).rightJustified(12, u' ');
}

} // namespace

TArcMemberRow MakeArcMemberRow(const TArchiveEntryInfo &e) {
  TArcMemberRow row;
  const QString full = QString::fromUtf8(e.FileName, static_cast<qsizetype>(
                                                         strnlen(e.FileName, sizeof e.FileName)));
  const qsizetype cut = std::max(full.lastIndexOf(u'/'), full.lastIndexOf(u'\\'));
  row.cells[0] = full.mid(cut + 1);
  row.cells[5] = full.left(cut + 1);
  row.cells[1] = SizeText(e.OriginalSize64);
  row.cells[2] = e.CompressedSize64 == 0 ? QStringLiteral("???") : SizeText(e.CompressedSize64);

  const int y = (e.Date >> 9) + 1980, mo = (e.Date >> 5) & 0x0F, d = e.Date & 0x1F;
  const int h = e.Time >> 11, mi = (e.Time >> 5) & 0x3F, s = (e.Time & 0x1F) * 2;
  if (QDate::isValid(y, mo, d) && QTime::isValid(h, mi, s)) {
    row.date = (qint64(e.Date) << 16) | e.Time;
    row.cells[3] = h == 0 && mi == 0 && s == 0
                       ? QString::asprintf("%04d/%02d/%02d", y, mo, d)
                       : QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  } else {
    row.cells[3] = QStringLiteral("?");
  }

  double ratio = 0;
  if (e.Ratio != 0)
    ratio = e.Ratio / 10.0;
  else if (e.OriginalSize64 != 0 && e.CompressedSize64 != 0)
    ratio = static_cast<double>(e.CompressedSize64) / static_cast<double>(e.OriginalSize64) * 100;
  row.cells[4] = ratio == 0 ? QStringLiteral("???")
                            : QStringLiteral(" %1 %").arg(ratio, 7, 'f', 1);
  return row;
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
    return row.cells[index.column()];
  case Qt::DecorationRole:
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
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.append(std::move(rows));
  endInsertRows();
  rows.clear();
}

void TZyArcMemberModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TZyArcMemberModel::Sort(
    const std::function<bool(const TArcMemberRow &, const TArcMemberRow &)> &less) {
  emit layoutAboutToBeChanged();
  std::stable_sort(rows_.begin(), rows_.end(), less);
  emit layoutChanged();
}

void TZyArcMemberModel::SetIconCache(zy::TZyAssocIcon *cache) {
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
