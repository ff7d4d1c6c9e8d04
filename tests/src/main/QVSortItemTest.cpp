/*
 * Tests the sort dialog from the order it shows to the order it stores. Each test fills the
 * database, points AppInf at a book or page, and only then opens the dialog, which loads its lists
 * from there. Rows are reordered by sorting a column or by moving the selected row, and nothing is
 * stored until OK. The checks then read the tables back by id, since the stored order is the order
 * of the ids: a new order means new ids, and whatever refers to a row has to follow it.
 */
#include "QVSortItem.h"
#include "DlgFixture.h"
#include "TextFitFixture.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyRepeatBtn.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// The link stands in for the main window: it hands the dialog its owner and tree, and records the
// status texts and refreshed nodes that the tests check.
class SortTest : public DlgDmTest {
protected:
  // The base SetUp comes first, because link_ is used right after it.
  void SetUp() override {
    DlgDmTest::SetUp();
    link_->Tree = &tree_;
  }
  // PageSelected has to be set before show(), as it decides which tabs appear: 1 leaves the scrap
  // tab alone, 0 gives the book and page tabs.
  std::unique_ptr<TFormSort> Open(int pageSelected) {
    auto form = std::make_unique<TFormSort>(link_->MainWindow());
    form->PageSelected = pageSelected;
    form->SetSelectItem("node");
    form->show();
    return form;
  }
  static QStringList Captions(const QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out << list->topLevelItem(i)->text(0);
    return out;
  }
  // The row must exist: topLevelItem() gives null beyond the end, and the next call would go
  // through it.
  void Select(QTreeWidget *list, int row) {
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
  }
  // The node of a book in the test tree.
  QTreeWidgetItem *BookNode(int book) {
    // Walks the whole tree, nested nodes included. Kind is compared as well as BookId, so a node
    // of another kind carrying the same book id is passed over.
    for (QTreeWidgetItemIterator it(&tree_); *it; ++it) {
      const auto info = (*it)->data(0, kNodeInfoRole).value<TNodeInfo>();
      if (info.Kind == cNODE_BOOK && info.BookId == book)
        return *it;
    }
    return nullptr;
  }
  QTreeWidget tree_;
};

} // namespace

// Follows scraps c, a, b, added as ids 1, 2, 3, through sorting and moving to the stored order a,
// c, b. The bookmark on scrap 1 and the tag on scrap 2 must end up on the new ids of the same
// files.
TEST_F(SortTest, ScrapOrderIsStoredWithBookmarksAndTags) {
  const int book = AddBook("b");
  const int page = AddPage(book, "p");
  AddScrap(book, page, "/x/c.txt", cFTYPE_ID_TXT, {}, 45000.0);
  AddScrap(book, page, "/x/a.txt", cFTYPE_ID_TXT, {}, 45002.25);
  AddScrap(book, page, "/x/b.jpg", cFTYPE_ID_JPG, {}, 45001.5);
  const int mark = dm_->bmAddBookMark(book, page, 1, "mark on c");
  dm_->AddTag(book, page, 2, "tag-a");
  AppInf->BookID = book;
  AppInf->PageID = page;

  auto form = Open(1);
  EXPECT_FALSE(form->PageControl->isTabVisible(0));
  EXPECT_FALSE(form->PageControl->isTabVisible(1));
  EXPECT_TRUE(form->PageControl->isTabVisible(2));
  EXPECT_EQ(form->CurrentList, form->ListViewScrap);
  EXPECT_EQ(form->LabelSelectItem->text(), "node");
  EXPECT_EQ(form->ZyComboBoxSortItem->count(), 4);
  EXPECT_EQ(form->ZyComboBoxSortItem->itemText(2), QString::fromUtf8("登録日付"));
  EXPECT_FALSE(form->ButtonOk->isEnabled());
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/x/c.txt", "/x/a.txt", "/x/b.jpg"}));
  // Dates show whole whatever width the main window's list stored.
  const QStringList cut = CellProblems(form->ListViewScrap, 2);
  EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();

  // The date column sorts by date, ascending at the first click.
  form->ListViewColumnClick(form->ListViewScrap, 2);
  EXPECT_TRUE(form->ButtonOk->isEnabled());
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/x/c.txt", "/x/b.jpg", "/x/a.txt"}));
  form->ZyComboBoxSortItemChange(2); // the combo acts as the same click: descending
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/x/a.txt", "/x/b.jpg", "/x/c.txt"}));
  // A real click, five pixels inside the first section. A newly chosen column starts ascending,
  // and by name that gives a, b, c, the same rows as the descending dates just before.
  QTest::mouseClick(form->ListViewScrap->header()->viewport(), Qt::LeftButton, {},
                    QPoint(form->ListViewScrap->header()->sectionPosition(0) + 5, 5));
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/x/a.txt", "/x/b.jpg", "/x/c.txt"}));

  // c to the top, step by step; the first row cannot go further up.
  Select(form->ListViewScrap, 2);
  EXPECT_TRUE(form->ZyRepeatBtnUp->isEnabled());
  EXPECT_FALSE(form->ZyRepeatBtnDown->isEnabled());
  // From a, b, c the first step gives a, c, b and the second c, a, b; the third finds c in the
  // first row and changes nothing.
  for (int i = 0; i < 3; ++i)
    form->ZyRepeatBtnMouseDown(form->ZyRepeatBtnUp);
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/x/c.txt", "/x/a.txt", "/x/b.jpg"}));
  EXPECT_FALSE(form->ZyRepeatBtnUp->isEnabled());
  QTest::mouseClick(form->ZyRepeatBtnDown, Qt::LeftButton);
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/x/a.txt", "/x/c.txt", "/x/b.jpg"}));

  form->ButtonOkClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  const std::string where =
      " WHERE book_id = " + std::to_string(book) + " AND page_id = " + std::to_string(page);
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap" + where + " ORDER BY scrap_id"),
            "/x/a.txt|/x/c.txt|/x/b.jpg");
  // c.txt was scrap 1 and is now second, so its bookmark points at 2.
  EXPECT_EQ(
      Rows("SELECT scrap_id FROM qv_scrap" + where + " AND bookmark_id = " + std::to_string(mark)),
      "2");
  // a.txt went from 2 to 1, and its tag went with it.
  EXPECT_EQ(Rows("SELECT scrap_id FROM qv_tag_item" + where + " AND title = 'tag-a'"), "1");
  // Scrap 3 is now b.jpg, so this shows that the file type moved with the name.
  EXPECT_EQ(Rows("SELECT file_type FROM qv_scrap" + where + " AND scrap_id = 3"), "6");
  // The busy text is shown first and cleared by the end.
  EXPECT_EQ(link_->Statuses.first().first, QString::fromUtf8("並び替え中です..."));
  EXPECT_EQ(link_->LastStatus(), "");
  EXPECT_EQ(form->ListViewScrap->topLevelItemCount(), 0); // emptied on closing
}

TEST_F(SortTest, ChildBooksAndPagesAreRenumberedInTheChosenOrder) {
  const int parent = AddBook("parent");
  const int first = AddBook("first", parent);
  const int second = AddBook("second", parent);
  const int grandChild = AddBook("grandchild", second);
  const int inner = AddPage(grandChild, "inner page");
  AddScrap(grandChild, inner, "/y/deep.txt");
  AddPage(parent, "p1", "k1");
  AddPage(parent, "p2", "k2");
  // Built once the books and pages exist, so that BookNode can find the parent in it.
  dm_->bkMakeTree(&tree_);
  QTreeWidgetItem *node = BookNode(parent);
  ASSERT_NE(node, nullptr);
  tree_.setCurrentItem(node);
  AppInf->BookID = parent;
  // No page is current: the dialog sorts what lies directly under the parent book.
  AppInf->PageID = -1;

  auto form = Open(0);
  EXPECT_TRUE(form->PageControl->isTabVisible(0));
  EXPECT_TRUE(form->PageControl->isTabVisible(1));
  EXPECT_FALSE(form->PageControl->isTabVisible(2));
  EXPECT_EQ(Captions(form->ListViewBook), (QStringList{"first", "second"}));
  EXPECT_EQ(Captions(form->ListViewPage), (QStringList{"p1", "p2"}));
  EXPECT_EQ(form->ListViewPage->topLevelItem(1)->text(1), "k2");

  // The first click sorts ascending, which is already the stored order; the second turns it round.
  form->ListViewColumnClick(form->ListViewBook, 0);
  form->ListViewColumnClick(form->ListViewBook, 0); // descending
  EXPECT_EQ(Captions(form->ListViewBook), (QStringList{"second", "first"}));
  form->PageControl->setCurrentWidget(form->TabSheetPage);
  EXPECT_EQ(form->CurrentList, form->ListViewPage);
  EXPECT_EQ(form->ZyComboBoxSortItem->count(), 2);
  Select(form->ListViewPage, 1);
  form->ZyRepeatBtnMouseDown(form->ZyRepeatBtnUp);
  EXPECT_EQ(Captions(form->ListViewPage), (QStringList{"p2", "p1"}));

  // OK stores both lists, not just the page list in front.
  form->ButtonOkClick();
  const std::string books =
      "SELECT book_name FROM qv_book WHERE parent_id = " + std::to_string(parent) +
      " ORDER BY book_id";
  EXPECT_EQ(Rows(books), "second|first");
  EXPECT_EQ(Rows("SELECT page_name FROM qv_page WHERE book_id = " + std::to_string(parent) +
                 " ORDER BY page_id"),
            "p2|p1");
  // The moved book keeps its subtree: its child book, that book's page and scrap.
  const std::string moved = Rows("SELECT book_id FROM qv_book WHERE book_name = 'second'");
  EXPECT_NE(moved, std::to_string(second));
  EXPECT_EQ(Rows("SELECT parent_id FROM qv_book WHERE book_name = 'grandchild'"), moved);
  // Exactly one: the scrap two levels down is neither lost nor doubled by the renumbering.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap WHERE file_name = '/y/deep.txt'"), 1);

  // The tree below the node is rebuilt: books first, then pages, in order.
  QStringList children;
  // node was fetched before OK and is still read here: the rebuild replaces its children and keeps
  // the node itself.
  for (int i = 0; i < node->childCount(); ++i)
    children << node->child(i)->text(0);
  EXPECT_EQ(children, (QStringList{"second", "first", "p2", "p1"}));
  EXPECT_EQ(node->child(0)->childCount(), 1); // the grandchild under it
  EXPECT_EQ(link_->Refreshed, (QList<QTreeWidgetItem *>{node}));
  (void)first;
}

// Closing by reject() must leave the ids as they were, even after the shown order has changed.
TEST_F(SortTest, CancelStoresNothing) {
  const int book = AddBook("b");
  const int page = AddPage(book, "p");
  AddScrap(book, page, "/z/1");
  AddScrap(book, page, "/z/2");
  AppInf->BookID = book;
  AppInf->PageID = page;
  auto form = Open(1);
  // Two clicks, because the first, ascending, only repeats the stored order.
  form->ListViewColumnClick(form->ListViewScrap, 0);
  form->ListViewColumnClick(form->ListViewScrap, 0);
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/z/2", "/z/1"}));
  form->reject();
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap ORDER BY scrap_id"), "/z/1|/z/2");
  // No status text at all means that storing never began.
  EXPECT_TRUE(link_->Statuses.isEmpty());

  // Shown again: the codes start over and OK waits for a change.
  form->show();
  EXPECT_FALSE(form->ButtonOk->isEnabled());
  form->ListViewColumnClick(form->ListViewScrap, 0);
  EXPECT_EQ(Captions(form->ListViewScrap), (QStringList{"/z/1", "/z/2"}));
}
