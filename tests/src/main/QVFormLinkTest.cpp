// The dialogs on the running main window, through the link they use when
// no other is installed.

#include "MainFixture.h"

#include "QVBookMarkForm.h"
#include "QVDBUnit.h"
#include "QVFindItem.h"
#include "QVFormLink.h"
#include "QVOption.h"
#include "QVPageProp.h"
#include "QVToolSet.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyEdit.h"
#include "src/common/QVAppInf.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using DialogsOnMain = MainFixture;

QStringList Texts(const QMenu *menu) {
  QStringList out;
  for (const QAction *a : menu->actions())
    out << a->text();
  return out;
}

// Takes four windows in turn through one running main window. The database is filled before
// Start() opens it, so the tree already holds the book and the page.
TEST_F(DialogsOnMain, WindowsReachTheMainWindowsTreeMenusAndStatusBar) {
  DM->CreateDatabase(dbFolder_, true);
  const int book = AddBook(QString::fromUtf8("本A"));
  const int page = AddPage(book, QString::fromUtf8("頁"));
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  FormMain->show();
  QTreeWidgetItem *pageNode = FormMain->FindNode(book, page);
  ASSERT_NE(pageNode, nullptr);
  FormMain->TreeView->setCurrentItem(pageNode);
  // Selecting the node has to carry the page into AppInf, which tells the windows below what is
  // current. Without it, the later checks would have no basis.
  ASSERT_EQ(AppInf->PageID, page);

  {
    TFormBookMark marks(FormMain);
    // The constructor alone makes the window known to the main window, before it is shown.
    EXPECT_EQ(FormMain->BookmarkWindow, &marks);
    // Counts the entries the menu has without bookmarks, so it must be read before the first one
    // is added.
    const int fixed = int(FormMain->PopupActionBarBookmark->actions().size());
    marks.ShowWindow();
    EXPECT_EQ(marks.EditTitle->text(), QString::fromUtf8("頁"));
    marks.ButtonAddClick();
    EXPECT_EQ(FormMain->PopupActionBarBookmark->actions().size(), fixed + 1);
    EXPECT_EQ(Texts(FormMain->PopupActionBarBookmark).last(), QString::fromUtf8("頁"));
    marks.EditTitle->setText("again");
    // The title is new but the page is the same, and that is what counts: a second bookmark for an
    // item is refused with a message in the status bar.
    marks.ButtonAddClick();
    EXPECT_EQ(FormMain->StatusPanel0->text(),
              QString::fromUtf8("既に同じアイテムに対して、しおりが設定済みです。"));
    marks.close();
  }

  {
    // Moves the selection away from the page, so that only opening the search result can bring it
    // back.
    FormMain->TreeView->setCurrentItem(FormMain->TreeView->topLevelItem(0));
    TFormFind find(FormMain);
    EXPECT_EQ(FormMain->SearchWindow, &find);
    find.ShowFindWindow();
    find.PageControlFind->setCurrentWidget(find.TabSheetFindPage);
    find.ZyComboBoxFindPage->setEditText(QString::fromUtf8("頁"));
    find.ButtonExecFindClick();
    ASSERT_EQ(find.ListViewFindResult->topLevelItemCount(), 1);
    find.ListViewFindResult->setCurrentItem(find.ListViewFindResult->topLevelItem(0));
    find.ListViewFindResultPageDblClick();
    EXPECT_EQ(FormMain->TreeView->currentItem(), pageNode);
    EXPECT_EQ(AppInf->PageID, page);
    find.close();
  }

  {
    TFormOption options(FormMain);
    options.show();
    options.EditRootNodeName->setText("Top");
    options.ButtonOkClick();
    // The root node takes the new name at once, with no restart.
    EXPECT_EQ(FormMain->TreeView->topLevelItem(0)->text(0), "Top");
  }

  {
    TFormToolSetting tools(FormMain);
    tools.show();
    // Add comes first to create the entry; the fields then describe it and OK stores it. The menu
    // is checked only after the window has closed.
    tools.ButtonAddClick();
    tools.ZyEditTitle->setText("Viewer");
    tools.ZyEditCommand->setText("/usr/bin/true");
    tools.ButtonOKClick();
    tools.reject();
    EXPECT_TRUE(Texts(FormMain->MenuTools).contains("Viewer"));
  }
}

TEST_F(DialogsOnMain, PagePropertiesOverTheMainWindow) {
  DM->CreateDatabase(dbFolder_, true);
  const int book = AddBook("Shelf");
  const int page = AddPage(book, "Notes");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  FormMain->show();
  // No other link is installed, so this has to be the one that leads to the real main window.
  ASSERT_EQ(FormLink()->MainWindow(), FormMain);
  QTreeWidgetItem *node = FormMain->FindNode(book, page);
  ASSERT_NE(node, nullptr);
  FormMain->TreeView->setCurrentItem(node);
  ASSERT_EQ(AppInf->PageID, page);
  // Text and modified flag are both set by hand to look like typing that has not been saved yet.
  FormMain->MemoKeywordWin->document()->setPlainText("typed, not stored");
  FormMain->MemoKeywordWin->document()->setModified(true);

  TFormPageProperty form(FormMain);
  // Set before FormShow(), which prepares the dialog for display.
  form.StartPage = 1;
  form.FormShow();
  form.show();
  EXPECT_EQ(form.EditBookName->text(), FormMain->LabelTreeTop->text());
  // The page was created without this text, so the dialog must have taken it from the main
  // window's keyword field and not from the database.
  EXPECT_EQ(form.MemoKeyword->toPlainText(), "typed, not stored");
  form.ZyComboBoxPageTitle->lineEdit()->setText("Renamed");
  form.MemoKeyword->setPlainText("kept");
  form.ButtonOKClick();

  EXPECT_FALSE(form.isVisible());
  // The new title has to arrive in two places: the node in the tree and, in the next check, the
  // database.
  EXPECT_EQ(node->text(0), "Renamed");
  EXPECT_EQ(DM->pgGetPageName(book, page), "Renamed");
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "kept"); // loaded again from the page
  // With the flag cleared, the old "typed, not stored" no longer counts as a pending change to the
  // page.
  EXPECT_FALSE(FormMain->IsKeywordModified());
}

} // namespace
