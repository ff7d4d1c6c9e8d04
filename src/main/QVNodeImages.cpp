#include "QVNodeImages.h"

#include <QTreeWidgetItem>
#include <QVariant>

namespace {
QList<QIcon> &images() {
  static QList<QIcon> list;
  return list;
}
// The icons as item data, made once: the tree sets one on every node.
QList<QVariant> &imageData() {
  static QList<QVariant> list;
  return list;
}
} // namespace

void SetSmallImageList(const QList<QIcon> &icons) {
  images() = icons;
  imageData().clear();
  for (const QIcon &icon : icons)
    imageData().append(QVariant(icon));
}

const QList<QIcon> &SmallImageList() {
  return images();
}

QIcon SmallImage(int index) {
  const QList<QIcon> &list = images();
  return index >= 0 && index < list.size() ? list[index] : QIcon();
}

void SetNodeImage(QTreeWidgetItem *node, int index) {
  if (!node)
    return;
  node->setData(0, kNodeImageRole, index);
  const QList<QVariant> &data = imageData();
  node->setData(0, Qt::DecorationRole,
                index >= 0 && index < data.size() ? data[index] : QVariant(QIcon()));
}

int NodeImage(const QTreeWidgetItem *node) {
  bool ok = false;
  int index = node ? node->data(0, kNodeImageRole).toInt(&ok) : -1;
  return ok ? index : -1;
}
