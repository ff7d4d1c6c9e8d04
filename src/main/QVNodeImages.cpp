#include "QVNodeImages.h"

#include <QTreeWidgetItem>

namespace {
QList<QIcon> &images() {
  static QList<QIcon> list;
  return list;
}
} // namespace

void SetSmallImageList(const QList<QIcon> &icons) {
  images() = icons;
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
  node->setIcon(0, SmallImage(index));
}

int NodeImage(const QTreeWidgetItem *node) {
  bool ok = false;
  int index = node ? node->data(0, kNodeImageRole).toInt(&ok) : -1;
  return ok ? index : -1;
}
