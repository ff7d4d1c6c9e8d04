#pragma once

// The main window's 16x16 image list as the tree and the lists use it: a node
// or item keeps its image index (so the tree cache and the expand handlers can
// read it back) and shows the matching icon.

#include <QIcon>
#include <QList>

class QTreeWidgetItem;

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
