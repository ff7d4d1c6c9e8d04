// Books and pages: the tree, the book contents list, moving and deleting.

#include "DmFixture.h"

#include "QVNodeImages.h"
#include "lib/viewers/ImageListView.h"

#include <QTimer>
#include <QTreeWidget>

namespace {

using TreeTest = DmFixture;

TNodeInfo InfoOf(const QTreeWidgetItem *node) {
  return node->data(0, kNodeInfoRole).value<TNodeInfo>();
}

// "caption[child child ...]" with each node's image index.
std::string Dump(const QTreeWidgetItem *node) {
  std::string s = node->text(0).toStdString() + ":" + std::to_string(NodeImage(node));
  if (node->childCount()) {
    s += "[";
    for (int i = 0; i < node->childCount(); ++i) {
      if (i)
        s += " ";
      s += Dump(node->child(i));
    }
    s += "]";
  }
  return s;
}

// Joins caption, sub-items, image index and the kind, book and page ids with bars: a page gives
// "page one|ページ|kw text|pt|0|1,1,1". An empty sub-item shows as two bars in a row.
std::string Row(zy::TImageListItem *item) {
  const TNodeInfo info = item->Data().value<TNodeInfo>();
  return item->Caption().toStdString() + "|" + item->SubItems().join("|").toStdString() + "|" +
         std::to_string(item->ImageIndex()) + "|" + std::to_string(info.Kind) + "," +
         std::to_string(info.BookId) + "," + std::to_string(info.PageId);
}

TEST_F(TreeTest, AFileWithoutBooksGivesTheRootAloneExpanded) {
  QTreeWidget tree;
  // bkMakeTree has to clear this item, or the count below would be 2.
  new QTreeWidgetItem(&tree, QStringList{"stale"});
  dm_->bkMakeTree(&tree);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem *root = tree.topLevelItem(0);
  EXPECT_EQ(Dump(root), "パンドレル:42");
  EXPECT_EQ(InfoOf(root), NewNodeInfo(-1, -1, -1, -1));
  EXPECT_EQ(InfoOf(root).Kind, cNODE_ROOT);
  EXPECT_TRUE(root->isExpanded());
}

TEST_F(TreeTest, ChildBooksComeBeforePagesInIdOrder) {
  const int a = AddBook("A");
  const int b = AddBook("B", a);
  AddBook("C", a);
  AddBook("B1", b);
  for (const char *p : {"p1", "p2", "p3"})
    AddPage(a, p);
  const int d = AddBook("D");
  AddPage(b, "bp");
  // Parent ids that loop are not followed (and never reached from the top).
  Exec("INSERT INTO qv_book(book_id, book_name, parent_id) VALUES(10, 'loop1', 11)");
  Exec("INSERT INTO qv_book(book_id, book_name, parent_id) VALUES(11, 'loop2', 10)");
  Exec("INSERT INTO qv_book(book_id, book_name, parent_id) VALUES(12, 'self', 12)");

  QTreeWidget tree;
  dm_->bkMakeTree(&tree);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem *root = tree.topLevelItem(0);
  // Books 10, 11 and 12 have each other or themselves as parent and not -1, so the walk from the
  // top misses them. C and D have no children and get no brackets.
  EXPECT_EQ(Dump(root), "パンドレル:42[A:2[B:2[B1:2 bp:0] C:2 p1:0 p2:0 p3:0] D:2]");
  EXPECT_TRUE(root->isExpanded());
  EXPECT_FALSE(root->child(0)->isExpanded());
  EXPECT_EQ(InfoOf(root->child(0)->child(0)), NewNodeInfo(cNODE_BOOK, b, -1, -1));
  // Index 2 is p1, as B and C take 0 and 1. A page's info carries the id of the book that owns it.
  EXPECT_EQ(InfoOf(root->child(0)->child(2)), NewNodeInfo(cNODE_PAGE, a, 1, -1));
  EXPECT_EQ(InfoOf(root->child(1)), NewNodeInfo(cNODE_BOOK, d, -1, -1));

  // One subtree at a time, as the sort dialog rebuilds it; a loop ends.
  QTreeWidget part;
  QTreeWidgetItem *top = new QTreeWidgetItem(&part, QStringList{"top"});
  dm_->bkMakeTreeNode(&part, top, b);
  // The caption argument replaces the stored name loop1. Book 11 goes below it, and its child 10
  // is not entered a second time.
  dm_->bkMakeTreeNode(&part, top, 10, "given");
  // Without a parent node the book becomes a new top-level item, the second one of this tree.
  dm_->bkMakeTreeNode(&part, nullptr, 12);
  dm_->pgMakeTree(&part, top, a);
  EXPECT_EQ(Dump(top), "top:-1[B:2[B1:2 bp:0] given:2[loop2:2] p1:0 p2:0 p3:0]");
  EXPECT_EQ(Dump(part.topLevelItem(1)), "self:2");
}

TEST_F(TreeTest, EventsDuringTheRebuildMayDropTheTree) {
  AddBook("A");
  AddBook("B");
  // A plain pointer, since the timer deletes the tree in the middle of the call; a smart pointer
  // here would free it twice.
  QTreeWidget *tree = new QTreeWidget;
  // Window events run while the tree is rebuilt; the window may close.
  QTimer::singleShot(0, [&] {
    delete tree;
    tree = nullptr;
  });
  // No event loop runs in this test, so the timer can fire only if bkMakeTree processes events
  // itself. After that it must notice that the tree is gone and not touch it again.
  dm_->bkMakeTree(tree);
  EXPECT_EQ(tree, nullptr);
}

TEST_F(TreeTest, BookContentsListInEachMode) {
  const int a = AddBook("A");
  const int b = AddBook("B", a);
  AddPage(a, "page one", "kw text");
  dm_->AddTag(b, -1, -1, "zeta");
  dm_->AddTag(b, -1, -1, "alpha");
  dm_->AddTag(a, 1, -1, "pt");
  dm_->AddTag(a, 1, 5, "a scrap's tag stays off the page row");

  zy::TImageListView list;
  dm_->bkMakeList(&list, a, 1);
  ASSERT_EQ(list.Items()->Count(), 2);
  // Mode 1 lists child books ahead of pages. Tags are joined by name, not in the order added: zeta
  // went in first.
  EXPECT_EQ(Row(list.Items()->Item(0)), "B|ブック||alpha, zeta|2|0,2,-1");
  EXPECT_EQ(Row(list.Items()->Item(1)), "page one|ページ|kw text|pt|0|1,1,1");

  dm_->bkMakeList(&list, b, 2); // no child books
  EXPECT_EQ(list.Items()->Count(), 0);
  dm_->bkMakeList(&list, -1, 2); // the root's: the top-level books
  ASSERT_EQ(list.Items()->Count(), 1);
  // Mode 2 has two sub-items where mode 1 has three; both are empty here, hence the three bars.
  EXPECT_EQ(Row(list.Items()->Item(0)), "A|||2|0,1,-1");

  QTreeWidget pages; // the sort dialog's page list
  pages.setColumnCount(2);
  // Mode 3 leaves child books out: B is under A as well, yet one row comes back.
  dm_->bkMakeList(&pages, a, 3);
  ASSERT_EQ(pages.topLevelItemCount(), 1);
  EXPECT_EQ(pages.topLevelItem(0)->text(0), "page one");
  EXPECT_EQ(pages.topLevelItem(0)->text(1), "kw text");
  EXPECT_EQ(InfoOf(pages.topLevelItem(0)), NewNodeInfo(cNODE_PAGE, a, 1, -1));
}

TEST_F(TreeTest, MovingBooksAndReorderingPages) {
  const int a = AddBook("A");
  const int child = AddBook("child", a);
  EXPECT_EQ(dm_->bkMoveBook(5, 0), -1);
  EXPECT_EQ(dm_->bkMoveBook(0, -1), -1);
  EXPECT_EQ(dm_->bkMoveBook(child, -2), -1);
  const int moved = dm_->bkMoveBook(child, -1);
  // Moving gives the book a new id, here 3 after 1 and 2, so callers must go on with the returned
  // one.
  EXPECT_EQ(moved, 3);
  EXPECT_EQ(Rows("SELECT parent_id FROM qv_book WHERE book_id = 3"), "-1");

  for (const char *p : {"p1", "p2", "p3"})
    AddPage(a, p);
  // Each move puts the page at the end under a fresh id: 3 becomes 4, 1 becomes 5, 2 becomes 6.
  // Pages not yet moved keep their ids, so the loop can use the old numbers.
  for (int page : {3, 1, 2})
    dm_->pgMovePage(a, page, a);
  EXPECT_EQ(Rows("SELECT page_name FROM qv_page WHERE book_id = 1 ORDER BY page_id"), "p3|p1|p2");
  EXPECT_EQ(Rows("SELECT page_id FROM qv_page WHERE book_id = 1 ORDER BY page_id"), "4|5|6");
}

TEST_F(TreeTest, DeletingABookTakesEverythingBelowIt) {
  const int a = AddBook("A");
  const int child = AddBook("child", a);
  const int grand = AddBook("grand", child);
  const int other = AddBook("other");
  const int pa = AddPage(a, "pa");
  const int pg = AddPage(grand, "pg");
  AddScrap(a, pa, "/x/1.txt");
  AddScrap(grand, pg, "/x/2.txt");
  const int po = AddPage(other, "po");
  AddScrap(other, po, "/x/3.txt");
  for (int book : {a, child, grand, other})
    dm_->AddTag(book, -1, -1, "t");
  dm_->AddTag(a, pa, -1, "t");
  dm_->AddTag(grand, pg, 1, "t");
  dm_->AddTag(other, po, 1, "t");
  dm_->bmAddBookMark(a, -1, -1, "book");
  dm_->bmAddBookMark(grand, -1, -1, "grand");
  dm_->bmAddBookMark(a, pa, -1, "page");
  dm_->bmAddBookMark(grand, pg, 1, "scrap");
  const int kept = dm_->bmAddBookMark(other, po, 1, "kept");

  dm_->bkDelete(a);
  EXPECT_EQ(Rows("SELECT book_name FROM qv_book"), "other");
  EXPECT_EQ(Rows("SELECT page_name FROM qv_page"), "po");
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap"), "/x/3.txt");
  // Seven tags went in, five of them on A's branch; the two left are on book other and its scrap.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item"), 2);
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_bkmk"), std::to_string(kept));

  // Parent ids that loop end the delete as well.
  Exec("INSERT INTO qv_book(book_id, book_name, parent_id) VALUES(20, 'l1', 21)");
  Exec("INSERT INTO qv_book(book_id, book_name, parent_id) VALUES(21, 'l2', 20)");
  // Each of the two books is the other's parent, so both are taken and the call still returns.
  dm_->bkDelete(20);
  EXPECT_EQ(Rows("SELECT book_name FROM qv_book"), "other");
}

TEST_F(TreeTest, DeleteStepsForChildrenAndPages) {
  const int a = AddBook("A");
  const int child = AddBook("child", a);
  AddPage(child, "cp");
  AddPage(a, "p1");
  AddPage(a, "p2");
  dm_->bkDeleteChild(a);
  EXPECT_EQ(Rows("SELECT book_name FROM qv_book"), "A");
  // The query names no book, so it also shows that cp went with its book.
  EXPECT_EQ(Rows("SELECT page_name FROM qv_page ORDER BY page_id"), "p1|p2");
  dm_->pgBlockDeletePage(a);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_page"), 0);
  EXPECT_EQ(Rows("SELECT book_name FROM qv_book"), "A");
}

} // namespace
