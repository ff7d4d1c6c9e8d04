/*
 * Writes rows into one of three kinds of list through a single interface, and converts stored
 * date-times to text and back. The writer finds the widget's kind once, in its constructor, and
 * each method then branches on the pointer that is set. Thumbnail and plain lists take a row at
 * once, while tree rows wait in pending_ until Flush. Images have to be set before the rows are
 * added, because Add makes the tree's and plain list's icons from them.
 */
#include "QVNodeList.h"

#include "QVNodeImages.h"
#include "lib/viewers/ImageListView.h"
#include "src/common/QVUtils.h"
#include "src/db/QVBaseDao.h"

#include <FbDateTime.h>

#include <QAbstractItemView>
#include <QDate>
#include <QFontMetrics>
#include <QIcon>
#include <QListWidget>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidget>

#include <cstdio>

TQVNodeListWriter::TQVNodeListWriter(QWidget *list, bool holdUpdates)
    : list_(list), holdUpdates_(holdUpdates) {
  view_ = qobject_cast<zy::TImageListView *>(list);
  tree_ = qobject_cast<QTreeWidget *>(list);
  plain_ = qobject_cast<QListWidget *>(list);
  if (!holdUpdates_)
    return;
  if (view_)
    view_->BeginUpdate();
  if (tree_) {
    // The earlier state is kept and put back at the end, so a tree whose updates someone else had
    // turned off stays that way.
    treeUpdates_ = tree_->updatesEnabled();
    tree_->setUpdatesEnabled(false);
  }
}

TQVNodeListWriter::~TQVNodeListWriter() {
  // Flushed while repainting is still held, so the last rows appear together with the rest.
  Flush();
  for (QTreeWidgetItem *item : pending_) // the list is gone
    delete item;
  if (!list_ || !holdUpdates_)
    return;
  if (view_)
    view_->EndUpdate();
  if (tree_)
    tree_->setUpdatesEnabled(treeUpdates_);
}

void TQVNodeListWriter::Clear() {
  // Rows not yet flushed belong to the writer, not to the tree, so clearing the list would not
  // free them.
  for (QTreeWidgetItem *item : pending_)
    delete item;
  pending_.clear();
  if (list_)
    ClearNodeList(list_);
}

void TQVNodeListWriter::SetImages(const QList<QPixmap> &large, const QList<QPixmap> &small) {
  if (list_ && view_)
    view_->SetLargeImages(large);
  SetSmallImages(small);
}

void TQVNodeListWriter::SetSmallImages(const QList<QPixmap> &small) {
  small_ = small;
  if (list_ && view_)
    view_->SetSmallImages(small);
}

void TQVNodeListWriter::Add(const QString &file, const QString &caption, int image,
                            const QStringList &subItems, const TNodeInfo &info) {
  if (!list_)
    return;
  const QVariant data = QVariant::fromValue(info);
  if (view_) {
    // The flag is never reset: a writer that has been overtaken adds no more thumbnails for the
    // rest of its life.
    if (abandoned_)
      return;
    zy::TImageListItem *item = view_->Items()->Add(file);
    // Making the item's thumbnail lets window events run (an HTML page is
    // waited for); one of them filled the list anew. That list stands and
    // the rest of this one is dropped.
    if (!item) {
      abandoned_ = true;
      return;
    }
    item->SetCaption(caption);
    item->SetImageIndex(image);
    item->SetSubItems(subItems);
    item->SetData(data);
    return;
  }
  // An index outside the small images gives a row without an icon, though a tree row still stores
  // the index.
  const QIcon icon = image >= 0 && image < small_.size() ? QIcon(small_.at(image)) : QIcon();
  if (tree_) {
    // The caption is column 0 and the further texts follow from column 1.
    QStringList texts{caption};
    texts += subItems;
    auto *item = new QTreeWidgetItem(texts);
    item->setData(0, kNodeInfoRole, data);
    item->setData(0, kNodeImageRole, image);
    item->setIcon(0, icon);
    pending_.push_back(item);
  } else if (plain_) {
    // Giving the list as parent appends the item and hands over its ownership.
    auto *item = new QListWidgetItem(icon, caption, plain_);
    item->setData(kNodeInfoRole, data);
  }
}

void TQVNodeListWriter::Flush() {
  if (!list_ || !tree_ || pending_.empty())
    return;
  QList<QTreeWidgetItem *> items(pending_.begin(), pending_.end());
  // The tree owns the rows from here on; left in pending_, they would be deleted a second time by
  // Clear or the destructor.
  pending_.clear();
  tree_->addTopLevelItems(items);
}

int TQVNodeListWriter::Count() const {
  if (!list_)
    return 0;
  if (view_)
    return view_->Items()->Count();
  if (tree_)
    return tree_->topLevelItemCount() + int(pending_.size());
  if (plain_)
    return plain_->count();
  return 0;
}

bool TQVNodeListWriter::IsShowing() const {
  return IsValid() && list_->isVisible();
}

QList<QPixmap> NodeImagePixmaps(int size) {
  QList<QPixmap> pixmaps;
  for (const QIcon &icon : SmallImageList())
    pixmaps << icon.pixmap(size, size);
  return pixmaps;
}

QString FormatDateTimeText(double value) {
  const fbdb::FbDateTime t = TQVBaseDao::ToFbDateTime(value);
  char text[32];
  int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d", t.year, t.month, t.day);
  // The fraction counts as well: half a second past midnight is shown with " 00:00:00", midnight
  // itself with the date alone.
  if (t.hour || t.minute || t.second || t.fraction)
    n += std::snprintf(text + n, sizeof text - size_t(n), " %02d:%02d:%02d", t.hour, t.minute,
                       t.second);
  return QString::fromLatin1(text, n);
}

int DateColumnWidth(const QAbstractItemView *view) {
  // The widest digit in every place, so that no date of the font is wider.
  const QFontMetrics fm(view->font());
  QChar widest = QLatin1Char('0');
  for (char c = '1'; c <= '9'; ++c)
    if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
      widest = QLatin1Char(c);
  QString sample = QStringLiteral("0000/00/00 00:00:00");
  // With 8 as the widest digit the sample becomes "8888/88/88 88:88:88".
  sample.replace(QLatin1Char('0'), widest);
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return fm.horizontalAdvance(sample) + 2 * margin + 1;
}

bool ParseDateTimeText(const QString &text, double &value) {
  // The time may be missing as a whole, and its seconds on their own: "2024/3/5" and "2024/3/5
  // 7:08" match, "2024/3/5 7" does not.
  static const QRegularExpression re(QStringLiteral(
      "^\\s*(\\d{1,4})/(\\d{1,2})/(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch())
    return false;
  fbdb::FbDateTime t;
  t.year = m.captured(1).toInt();
  t.month = m.captured(2).toInt();
  t.day = m.captured(3).toInt();
  // A part that did not match is an empty text and converts to 0, so a date alone means midnight.
  t.hour = m.captured(4).toInt();
  t.minute = m.captured(5).toInt();
  t.second = m.captured(6).toInt();
  // The pattern checks only the number of digits; this turns away dates such as 2023/2/29 and
  // times such as 24:00. The caller's value is left as it was.
  if (!QDate::isValid(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  value = TQVBaseDao::FromFbDateTime(t);
  return true;
}
