#pragma once

// The main window's 16x16 image list as the tree and the lists use it: a node
// or item keeps its image index (so the tree cache and the expand handlers can
// read it back) and shows the matching icon.

#include <QIcon>
#include <QList>
#include <QTreeWidgetItem>
#include <QVariant>

struct TNodeInfo;

// Indexes other code relies on.
inline constexpr int kImagePage = 0;
inline constexpr int kImageBookOpen = 1;
inline constexpr int kImageBookClosed = 2;
inline constexpr int kImageRoot = 42;

// The item-data role holding a tree node's image index.
inline constexpr int kNodeImageRole = 0x0101; // Qt::UserRole + 1

void SetSmallImageList(const QList<QIcon> &icons);
const QList<QIcon> &SmallImageList();
QIcon SmallImage(int index);

void SetNodeImage(QTreeWidgetItem *node, int index);
int NodeImage(const QTreeWidgetItem *node);

// A book tree node that keeps its record, image index and icon in fields of
// its own instead of the item's list of roles, which costs several
// allocations per role: the tree holds tens of thousands of nodes. Reads and
// writes through data() and setData() behave as for any item.
class TQVTreeNode : public QTreeWidgetItem {
public:
  TQVTreeNode(const QString &caption, const TNodeInfo &info, int image);
  QVariant data(int column, int role) const override;
  void setData(int column, int role, const QVariant &value) override;
  QTreeWidgetItem *clone() const override;

private:
  const QVariant *field(int column, int role) const;
  QVariant info_;
  QVariant image_;
  QVariant icon_;
};
