#pragma once

// Writing books, pages and scraps into the lists the data module fills: the
// thumbnail list view of the main window, a tree widget used as a report list
// (the sort dialog and the search results) or a plain list widget.

#include "src/common/QVCommon.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractItemView;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace zy {
class TImageListView;
}

// Item-data roles of the sort dialog's scrap rows, beside kNodeInfoRole
// (which carries the scrap's number as read) and the node-image role.
inline constexpr int kRecBookmarkRole = 0x0102;   // TRecBookmark
inline constexpr int kScrapDateTimeRole = 0x0103; // the stored time (double)

// Items for a tree widget are collected and added at once at Flush and when
// the writer ends. With holdUpdates the list does not repaint while the
// writer lives; without, a long-lived writer shows each batch it flushes.
class TQVNodeListWriter {
public:
  explicit TQVNodeListWriter(QWidget *list, bool holdUpdates = true);
  ~TQVNodeListWriter();
  TQVNodeListWriter(const TQVNodeListWriter &) = delete;
  TQVNodeListWriter &operator=(const TQVNodeListWriter &) = delete;

  // False for a widget that is none of the list kinds.
  bool IsValid() const { return list_ && (view_ || tree_ || plain_); }
  // Empties the list (ClearNodeList).
  void Clear();
  // The images item image indexes refer to. A tree or plain list shows the
  // small image as the item's icon.
  void SetImages(const QList<QPixmap> &large, const QList<QPixmap> &small);
  void SetSmallImages(const QList<QPixmap> &small);
  // One item: the file it stands for (thumbnail list only), its caption,
  // image index, the texts of the further columns and its node record.
  void Add(const QString &file, const QString &caption, int image, const QStringList &subItems,
           const TNodeInfo &info);
  void Flush();
  // Items in the list, the pending ones included.
  int Count() const;
  // Whether the list is on screen (a closed window's list takes no rows).
  bool IsShowing() const;

private:
  QPointer<QWidget> list_; // window events may run while a writer lives
  zy::TImageListView *view_ = nullptr;
  QTreeWidget *tree_ = nullptr;
  QListWidget *plain_ = nullptr;
  QList<QPixmap> small_;
  std::vector<QTreeWidgetItem *> pending_;
  bool holdUpdates_;
  bool treeUpdates_ = true;
  bool abandoned_ = false; // the thumbnail list was filled anew meanwhile
};

// The main window's node images (page, books, root, ...) at one size.
QList<QPixmap> NodeImagePixmaps(int size);

// A stored date-time (days since 1899-12-30) as the lists show it:
// "yyyy/MM/dd hh:mm:ss", the time left out at midnight exactly.
QString FormatDateTimeText(double value);
// The width a column of the view needs to show any such date whole, at the
// view's font and with its style's cell margins.
int DateColumnWidth(const QAbstractItemView *view);
// The other way; false when the text is no date written that way.
bool ParseDateTimeText(const QString &text, double &value);
