// The dialogs over the program's real main window.

#include "QVDialogHost.h"
#include "MainFixture.h"
#include "QVDBUnit.h"
#include "QVPageProp.h"
#include "src/common/QVAppInf.h"

#include "lib/zy/ZyComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

class DialogHost : public MainFixture {};

TEST_F(DialogHost, PagePropertiesOverTheMainWindow) {
  // The true connects DM to the new file, which AddBook and AddPage need before the program itself
  // has started.
  DM->CreateDatabase(dbFolder_, true);
  const int book = AddBook("Shelf");
  const int page = AddPage(book, "Notes");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  FormMain->show();
  ASSERT_EQ(MainWindow()->Form(), FormMain);
  QTreeWidgetItem *node = FormMain->FindNode(book, page);
  ASSERT_NE(node, nullptr);
  FormMain->TreeView->setCurrentItem(node);
  ASSERT_EQ(AppInf->PageID, page);
  FormMain->MemoKeywordWin->document()->setPlainText("typed, not stored");
  // Set by hand so that the text counts as an edit not yet stored.
  FormMain->MemoKeywordWin->document()->setModified(true);

  TFormPageProperty form(FormMain);
  form.StartPage = 1;
  form.FormShow();
  form.show();
  EXPECT_EQ(form.EditBookName->text(), FormMain->LabelTreeTop->text());
  // The dialog takes the keyword from the main window, since the database does not have it yet.
  EXPECT_EQ(form.MemoKeyword->toPlainText(), "typed, not stored");
  form.ZyComboBoxPageTitle->lineEdit()->setText("Renamed");
  form.MemoKeyword->setPlainText("kept");
  form.ButtonOKClick();

  EXPECT_FALSE(form.isVisible());
  // The same node pointer is read again: OK renames the item in place and does not rebuild the
  // tree.
  EXPECT_EQ(node->text(0), "Renamed");
  EXPECT_EQ(DM->pgGetPageName(book, page), "Renamed");
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "kept"); // loaded again from the page
  EXPECT_FALSE(FormMain->IsKeywordModified());
}

} // namespace
