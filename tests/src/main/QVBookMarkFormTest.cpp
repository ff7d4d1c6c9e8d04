/*
 * Exercises the bookmark window together with the bookmark storage in dm_, the main window's menu
 * and the calls recorded by link_. A test picks the current item with SelectPage, opens the window
 * through ShowWindow, and then adds, deletes or visits bookmarks. What follows is checked in the
 * list, in the storage and in the menu, which have to agree. A bookmark belongs to a book, a page
 * and a scrap number, where -1 stands for the page itself.
 */
#include "QVBookMarkForm.h"
#include "DlgFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString kAlready = QString::fromUtf8("既に同じアイテムに対して、しおりが設定済みです。");

// One book with one page of three scraps, and a tree whose root has that page as its only child.
// Tree and menu are members, and link_ holds just their addresses.
class BookMarkTest : public DlgDmTest {
protected:
  void SetUp() override {
    DlgDmTest::SetUp();
    book_ = AddBook(QString::fromUtf8("本"));
    page_ = AddPage(book_, QString::fromUtf8("頁"));
    AddScrap(book_, page_, "/tmp/a.txt");
    AddScrap(book_, page_, "/tmp/b.txt");
    AddScrap(book_, page_, "/tmp/c.txt");
    auto *root = new QTreeWidgetItem(QStringList{"root"});
    tree_.addTopLevelItem(root);
    pageNode_ = new QTreeWidgetItem(root, QStringList{QString::fromUtf8("頁")});
    link_->Tree = &tree_;
    // Two entries that are not bookmarks; the tests check that they stay in front whenever the
    // bookmark entries change.
    menu_.addAction("fixed 1");
    menu_.addAction("fixed 2");
    link_->Menu = &menu_;
  }
  // The page selected in the tree, with a scrap current or not.
  void SelectPage(int scrap) {
    // The tree's current item and the ids in AppInf are set together so that both point at the
    // same page.
    tree_.setCurrentItem(pageNode_);
    AppInf->BookID = book_;
    AppInf->PageID = page_;
    AppInf->ScrapIndex = scrap;
  }
  std::unique_ptr<TFormBookMark> Open() {
    auto form = std::make_unique<TFormBookMark>(link_->MainWindow());
    // ShowWindow, not a plain show, loads the list, proposes a title and places the window at its
    // first showing.
    form->ShowWindow();
    return form;
  }
  QStringList Rows(const TFormBookMark &form) const {
    QStringList out;
    for (int i = 0; i < form.ListBoxBookMark->count(); ++i)
      out << form.ListBoxBookMark->item(i)->text();
    return out;
  }
  QStringList MenuTexts() const {
    QStringList out;
    for (QAction *a : menu_.actions())
      out << a->text();
    return out;
  }

  int book_ = -1, page_ = -1;
  QTreeWidget tree_;
  QTreeWidgetItem *pageNode_ = nullptr;
  QMenu menu_;
};

} // namespace

TEST_F(BookMarkTest, ProposedTitleAndAddingOncePerItem) {
  SelectPage(-1);
  auto form = Open();
  EXPECT_EQ(form->EditTitle->text(), QString::fromUtf8("頁"));
  EXPECT_TRUE(form->ButtonAdd->isEnabled());
  EXPECT_FALSE(form->ButtonDelete->isEnabled());
  EXPECT_FALSE(form->menuShowBookMark->isEnabled());
  QWidget *main = link_->MainWindow();
  // The first showing is offset from the main window by 80 pixels across and 20 down.
  EXPECT_EQ(form->pos(), QPoint(main->x() + 80, main->y() + 20));

  QTest::mouseClick(form->ButtonAdd, Qt::LeftButton);
  EXPECT_EQ(Rows(*form), QStringList{QString::fromUtf8("頁")});
  EXPECT_EQ(form->ListBoxBookMark->currentRow(), 0);
  // The new row is current, yet the title is empty, and an empty title disables adding.
  EXPECT_EQ(form->EditTitle->text(), "");
  EXPECT_FALSE(form->ButtonAdd->isEnabled());
  EXPECT_TRUE(form->ButtonDelete->isEnabled());
  EXPECT_EQ(MenuTexts(), (QStringList{"fixed 1", "fixed 2", QString::fromUtf8("頁")}));
  EXPECT_TRUE(dm_->bmExists(book_, page_, -1));

  // A second bookmark on the same page is refused; the title is emptied.
  form->EditTitle->setText("again");
  form->ButtonAddClick();
  EXPECT_EQ(link_->LastStatus(), kAlready);
  EXPECT_TRUE(link_->LastBeep());
  EXPECT_EQ(form->EditTitle->text(), "");
  EXPECT_EQ(form->ListBoxBookMark->count(), 1);

  // Scrap 3 current: the caption gets the scrap number, and the scrap its own.
  SelectPage(3);
  form->ShowWindow();
  // The page already has a bookmark, but its scrap 3 counts as another item, so this one is
  // accepted and the list grows to 2.
  EXPECT_EQ(form->EditTitle->text(), QString::fromUtf8("頁（スクラップ：3）"));
  form->ButtonAddClick();
  EXPECT_EQ(form->ListBoxBookMark->count(), 2);
  EXPECT_TRUE(dm_->bmExists(book_, page_, 3));

  // The root takes none; the title stays.
  tree_.setCurrentItem(tree_.topLevelItem(0));
  // With all three ids at -1 no book, page or scrap is current, which matches the root being
  // selected.
  AppInf->BookID = AppInf->PageID = AppInf->ScrapIndex = -1;
  form->EditTitle->setText("root mark");
  form->ButtonAddClick();
  EXPECT_EQ(link_->LastStatus(), QString::fromUtf8("ルートにしおりは設定できません。"));
  EXPECT_EQ(form->EditTitle->text(), "root mark");
  EXPECT_EQ(form->ListBoxBookMark->count(), 2);
}

TEST_F(BookMarkTest, EnterAddsOnlyNewTitlesButTheButtonAddsAnyway) {
  SelectPage(1);
  auto form = Open();
  form->EditTitle->setText("Mark");
  QTest::keyClick(form->EditTitle, Qt::Key_Return);
  EXPECT_EQ(Rows(*form), QStringList{"Mark"});

  // Another scrap is made current so that only the title can stand in the way, not the rule of one
  // bookmark per item.
  SelectPage(2);
  form->EditTitle->setText("MARK"); // listed, whatever the letter case
  QTest::keyClick(form->EditTitle, Qt::Key_Return);
  EXPECT_EQ(form->ListBoxBookMark->count(), 1);
  EXPECT_EQ(form->EditTitle->text(), "MARK");
  // The button skips the title comparison, so scrap 2 gets "MARK" beside the "Mark" of scrap 1.
  form->ButtonAddClick();
  EXPECT_EQ(Rows(*form), (QStringList{"Mark", "MARK"}));
  EXPECT_TRUE(form->isVisible());
}

// The title holds 250 characters, a surrogate pair counted once, and is
// stored whole.
TEST_F(BookMarkTest, TheTitleHoldsTwoHundredFiftyCharacters) {
  SelectPage(1);
  auto form = Open();
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
  form->EditTitle->clear();
  // Each pair takes two QChars, so the 250 that remain are 500 QChars; a limit of 250 QChars would
  // have left 125 pairs.
  form->EditTitle->insert(pair.repeated(300));
  EXPECT_EQ(form->EditTitle->text(), pair.repeated(250));
  form->ButtonAddClick();
  EXPECT_EQ(Rows(*form), QStringList{pair.repeated(250)});
}

TEST_F(BookMarkTest, DeleteMovesTheSelectionAndShowGoesToTheItem) {
  // Stored directly, before the window exists, so the rows can only come from the load at opening.
  for (int scrap : {1, 2, 3})
    dm_->bmAddBookMark(book_, page_, scrap, QString("m%1").arg(scrap));
  SelectPage(-1);
  auto form = Open();
  EXPECT_EQ(Rows(*form), (QStringList{"m1", "m2", "m3"}));
  EXPECT_EQ(form->ListBoxBookMark->selectedItems().size(), 0);

  form->ListBoxBookMark->setCurrentRow(1);
  EXPECT_EQ(form->EditTitle->text(), "m2");
  // Each row carries its bookmark's id in UserRole. It is read now because the row is deleted
  // further down.
  const int id = form->ListBoxBookMark->item(1)->data(Qt::UserRole).toInt();
  QTest::keyClick(form->ListBoxBookMark, Qt::Key_Return);
  form->ButtonShowClick();
  // Return in the list and the Show button each ask for the same bookmark, hence the id twice.
  EXPECT_EQ(link_->Bookmarks, (QList<int>{id, id}));

  QTest::keyClick(form->ListBoxBookMark, Qt::Key_Delete);
  EXPECT_EQ(Rows(*form), (QStringList{"m1", "m3"}));
  EXPECT_EQ(form->ListBoxBookMark->currentRow(), 1); // the row that took its place
  EXPECT_FALSE(dm_->bmExists(book_, page_, 2));
  EXPECT_EQ(MenuTexts(), (QStringList{"fixed 1", "fixed 2", "m1", "m3"}));
  form->ButtonDeleteClick(); // the last row: the new last row is selected
  EXPECT_EQ(form->ListBoxBookMark->currentRow(), 0);
  form->ButtonDeleteClick(); // the only row: no selection remains
  EXPECT_EQ(form->ListBoxBookMark->count(), 0);
  EXPECT_FALSE(form->ButtonDelete->isEnabled());
  EXPECT_EQ(form->EditTitle->text(), "");
  EXPECT_EQ(dm_->bmGetCount(), 0);
}

TEST_F(BookMarkTest, ReloadedAtShowAndWhenCountsDiffer) {
  SelectPage(-1);
  auto form = Open();
  EXPECT_EQ(form->ListBoxBookMark->count(), 0);
  // A bookmark made elsewhere appears once the main window asks for a refresh.
  dm_->bmAddBookMark(book_, page_, 1, "elsewhere");
  // The counts differ in both directions here: 1 stored against 0 listed, then 0 stored against 1
  // listed.
  form->RefreshList();
  EXPECT_EQ(Rows(*form), QStringList{"elsewhere"});
  dm_->bmDelete(form->ListBoxBookMark->item(0)->data(Qt::UserRole).toInt(), true);
  form->RefreshList();
  EXPECT_EQ(form->ListBoxBookMark->count(), 0);

  dm_->bmAddBookMark(book_, page_, 2, "later");
  form->hide();
  form->RefreshList(); // hidden: nothing
  EXPECT_EQ(form->ListBoxBookMark->count(), 0);
  form->move(form->x() + 30, form->y() + 10);
  // The position is read back after the move, so the later comparison uses where the window really
  // went.
  const QPoint placed = form->pos();
  form->ShowWindow();
  EXPECT_EQ(Rows(*form), QStringList{"later"});
  EXPECT_EQ(form->pos(), placed); // later shows keep their place
}

TEST_F(BookMarkTest, ActivationSwitchesTheMainWindowsShortcuts) {
  SelectPage(-1);
  auto form = Open();
  // The events are sent by hand, so the test does not depend on the window system activating the
  // window.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(form.get(), &activate);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(form.get(), &deactivate);
  // Deactivation undoes the switches in reverse order: S then U go off, U then S come back on.
  EXPECT_EQ(link_->Switches, (QStringList{"S-", "U-", "U+", "S+"}));
}
