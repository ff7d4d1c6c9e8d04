#include "QVNodeImages.h"
#include "QVCommon.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QIcon Solid(Qt::GlobalColor c) {
  QPixmap pm(16, 16);
  pm.fill(c);
  return QIcon(pm);
}

TNodeInfo InfoOf(const QTreeWidgetItem *node) {
  return node->data(0, kNodeInfoRole).value<TNodeInfo>();
}

} // namespace

// A node that holds its record and image itself answers, changes and copies
// like an item that keeps them among its roles.
TEST(TreeNode, BehavesLikeAnyItem) {
  SetSmallImageList({Solid(Qt::red), Solid(Qt::green), Solid(Qt::blue)});
  QTreeWidget tree;
  auto *book = new TQVTreeNode("本", NewNodeInfo(cNODE_BOOK, 3, -1, -1), kImageBookClosed);
  book->addChild(new TQVTreeNode("p", NewNodeInfo(cNODE_PAGE, 3, 1, -1), kImagePage));
  tree.addTopLevelItem(book);

  EXPECT_EQ(book->text(0), "本");
  EXPECT_EQ(InfoOf(book), NewNodeInfo(cNODE_BOOK, 3, -1, -1));
  EXPECT_EQ(NodeImage(book), kImageBookClosed);
  EXPECT_EQ(book->icon(0).cacheKey(), SmallImage(kImageBookClosed).cacheKey());

  // A change of image or record reaches the view; other roles and columns
  // are kept as by any item.
  QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
  SetNodeImage(book, kImageBookOpen);
  EXPECT_GT(changed.count(), 0);
  EXPECT_EQ(book->icon(0).cacheKey(), SmallImage(kImageBookOpen).cacheKey());
  changed.clear();
  book->setData(0, kNodeInfoRole, QVariant::fromValue(NewNodeInfo(cNODE_BOOK, 4, -1, -1)));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(InfoOf(book).BookId, 4);
  book->setToolTip(0, "tip");
  book->setText(1, "second column");
  EXPECT_EQ(book->toolTip(0), "tip");
  EXPECT_EQ(book->text(1), "second column");
  EXPECT_FALSE(book->data(1, kNodeInfoRole).isValid());

  std::unique_ptr<QTreeWidgetItem> copy(book->clone());
  EXPECT_EQ(copy->text(0), "本");
  EXPECT_EQ(InfoOf(copy.get()).BookId, 4);
  EXPECT_EQ(NodeImage(copy.get()), kImageBookOpen);
  ASSERT_EQ(copy->childCount(), 1);
  EXPECT_EQ(InfoOf(copy->child(0)), NewNodeInfo(cNODE_PAGE, 3, 1, -1));
}
