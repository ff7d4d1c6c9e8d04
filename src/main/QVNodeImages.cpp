/*
 * Keeps one icon list for the whole program, both as icons and as ready item data, and marks tree
 * nodes with an image index and the matching icon. SetNodeImage writes both through setData, which
 * TQVTreeNode directs to its own fields and a plain item to its role list, so NodeImage reads
 * either kind alike.
 */
#include "QVNodeImages.h"

#include "src/common/QVCommon.h"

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
  // Both lists must keep the same length and order, since one index serves for both.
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
  // An index outside the list is still stored and read back by NodeImage; the node just shows an
  // empty icon.
  node->setData(0, Qt::DecorationRole,
                index >= 0 && index < data.size() ? data[index] : QVariant(QIcon()));
}

int NodeImage(const QTreeWidgetItem *node) {
  bool ok = false;
  int index = node ? node->data(0, kNodeImageRole).toInt(&ok) : -1;
  // A node without a stored index leaves ok false and so gives -1, as a null node does.
  return ok ? index : -1;
}

TQVTreeNode::TQVTreeNode(const QString &caption, const TNodeInfo &info, int image) {
  setText(0, caption);
  info_ = QVariant::fromValue(info);
  SetNodeImage(this, image);
}

const QVariant *TQVTreeNode::field(int column, int role) const {
  if (column != 0)
    return nullptr;
  switch (role) {
  case kNodeInfoRole:
    return &info_;
  case kNodeImageRole:
    return &image_;
  case Qt::DecorationRole:
    return &icon_;
  default:
    return nullptr;
  }
}

QVariant TQVTreeNode::data(int column, int role) const {
  const QVariant *own = field(column, role);
  return own ? *own : QTreeWidgetItem::data(column, role);
}

void TQVTreeNode::setData(int column, int role, const QVariant &value) {
  auto *own = const_cast<QVariant *>(field(column, role));
  if (!own) {
    QTreeWidgetItem::setData(column, role, value);
    return;
  }
  *own = value;
  // The base class is bypassed for these roles, so the view has to be told of the change here.
  emitDataChanged();
}

QTreeWidgetItem *TQVTreeNode::clone() const {
  // The whole subtree, each node copied as what it is.
  auto *copy = new TQVTreeNode(*this);
  for (int i = 0; i < childCount(); ++i)
    copy->addChild(child(i)->clone());
  return copy;
}
