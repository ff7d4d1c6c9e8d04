/*
 * Drives the tool settings dialog with clicks, key presses and direct calls to its handlers, then
 * compares the rows of its list box, its edits and the tools in AppInf->ToolItems, which have to
 * agree. Tools a test needs are put into ToolItems before Open builds the dialog. EntryMode is the
 * state the tests follow: 0 while browsing the list, 1 while an existing tool is edited, 2 while a
 * new one is added. Changes made in an entry reach ToolItems only when it is confirmed.
 */
#include "QVToolSet.h"
#include "DlgFixture.h"
#include "lib/zy/ZyEdit.h"
#include "lib/zy/ZyListBox.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyToolItems.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class ToolSetTest : public DlgTest {
protected:
  // Writes straight into the shared tool list through the reference Add returns. Fields not set
  // here, such as ShowCmd, keep the values Add gave them.
  void AddTool(const QString &title, const QString &command, const QString &param,
               const QString &dir = {}) {
    zy::TZyToolItem &t = AppInf->ToolItems.Add();
    t.Title = title;
    t.Command = command;
    t.CommandParam = param;
    t.DefaultDir = dir;
  }
  // The caller owns the dialog. Held as a local of the test body, it is destroyed before the
  // fixture is torn down.
  std::unique_ptr<TFormToolSetting> Open() {
    auto form = std::make_unique<TFormToolSetting>(link_->MainWindow());
    form->show();
    return form;
  }
  // Reads the texts from the widget and not from ToolItems, so comparing with Titles shows whether
  // list and data have drifted apart.
  QStringList Rows(const TFormToolSetting &form) const {
    QStringList out;
    for (int i = 0; i < form.ZyListBoxTools->count(); ++i)
      out << form.ZyListBoxTools->item(i)->text();
    return out;
  }
  QStringList Titles() const {
    QStringList out;
    for (int i = 0; i < AppInf->ToolItems.Count(); ++i)
      out << AppInf->ToolItems.Items(i).Title;
    return out;
  }
  // Item views take mouse events on their viewport, and visualItemRect is in its coordinates. The
  // row must exist, since item() gives null otherwise.
  void ClickRow(TFormToolSetting &form, int row) {
    QListWidgetItem *item = form.ZyListBoxTools->item(row);
    const QRect r = form.ZyListBoxTools->visualItemRect(item);
    QTest::mouseClick(form.ZyListBoxTools->viewport(), Qt::LeftButton, {}, r.center());
  }
};

} // namespace

TEST_F(ToolSetTest, AddingNeedsTitleAndProgramAndKeepsTheTextAsTyped) {
  auto form = Open();
  EXPECT_TRUE(form->ButtonAdd->isEnabled());
  EXPECT_FALSE(form->ButtonEdit->isEnabled());
  EXPECT_FALSE(form->ZyEditTitle->isEnabled());
  QTest::mouseClick(form->ButtonAdd, Qt::LeftButton);
  // The new tool has its row as soon as the entry opens, and the list is locked so that the
  // selection cannot move during the entry.
  EXPECT_EQ(form->EntryMode, 2);
  EXPECT_EQ(form->ZyListBoxTools->count(), 1);
  EXPECT_FALSE(form->ZyListBoxTools->isEnabled());
  EXPECT_TRUE(form->ZyEditTitle->isEnabled());
  EXPECT_TRUE(form->ButtonCancel->isEnabled());
  EXPECT_FALSE(form->ButtonOk->isEnabled());

  // A title or program of blanks alone counts as empty. The valid case has to stay last, because
  // the steps after the loop confirm the texts it leaves in the edits.
  struct Case {
    const char *title, *program;
    bool ok;
  };
  for (const Case &c : {Case{"   ", "gimp", false}, Case{"Edit", " \t", false},
                        Case{"", "gimp", false}, Case{"  Edit  ", "gimp", true}}) {
    form->ZyEditTitle->setText(QString::fromUtf8(c.title));
    form->ZyEditCommand->setText(QString::fromUtf8(c.program));
    EXPECT_EQ(form->ButtonOk->isEnabled(), c.ok) << c.title << "/" << c.program;
  }
  form->ZyEditCommandParam->setText("-n");
  // The macro is appended after a separating blank: "-n" becomes "-n $FILE".
  form->ButtonAddMacroClick();
  EXPECT_EQ(form->ZyEditCommandParam->text(), "-n $FILE");
  // Enter in an edit confirms through the default button.
  QTest::keyClick(form->ZyEditTitle, Qt::Key_Return);
  EXPECT_EQ(form->EntryMode, 0);
  ASSERT_EQ(AppInf->ToolItems.Count(), 1);
  // Blanks are ignored only when deciding whether OK is enabled; the stored title keeps two on
  // each side.
  EXPECT_EQ(AppInf->ToolItems.Items(0).Title, "  Edit  ");
  EXPECT_EQ(AppInf->ToolItems.Items(0).CommandParam, "-n $FILE");
  EXPECT_EQ(AppInf->ToolItems.Items(0).ShowCmd, zy::TZyToolItem().ShowCmd);
  EXPECT_EQ(Rows(*form), QStringList{"  Edit  "});
  EXPECT_TRUE(form->ZyListBoxTools->isEnabled());
  EXPECT_FALSE(form->ZyEditTitle->isEnabled());

  // An empty parameter text takes the macro alone.
  form->ButtonAddClick();
  form->ButtonAddMacroClick();
  EXPECT_EQ(form->ZyEditCommandParam->text(), "$FILE");
  // Closing with the entry open drops it, and rebuilds the Tools menu.
  form->reject();
  EXPECT_EQ(AppInf->ToolItems.Count(), 1);
  // The count covers the whole session: confirming the first tool did not add a rebuild of its
  // own.
  EXPECT_EQ(link_->ToolMenuBuilds, 1);
}

TEST_F(ToolSetTest, EditAndCancelWithEscape) {
  AddTool("A", "a", "1");
  AddTool("B", "b", "2");
  auto form = Open();
  EXPECT_EQ(Rows(*form), (QStringList{"A", "B"}));
  ClickRow(*form, 1);
  EXPECT_EQ(form->ZyEditCommand->text(), "b");
  EXPECT_TRUE(form->ButtonEdit->isEnabled());
  EXPECT_TRUE(form->ZyRepeatBtnUp->isEnabled());
  // Row 1 is the last of two, so only moving up is possible; the menu action follows the button's
  // state.
  EXPECT_FALSE(form->ZyRepeatBtnDown->isEnabled());
  EXPECT_FALSE(form->menuTSDown->isEnabled());

  // Enter in the list opens the entry; Esc then cancels it, the dialog stays.
  QTest::keyClick(form->ZyListBoxTools, Qt::Key_Return);
  EXPECT_EQ(form->EntryMode, 1);
  EXPECT_FALSE(form->ButtonEdit->isEnabled());
  form->ZyEditCommand->setText("changed");
  QTest::keyClick(form->ZyEditCommand, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->EntryMode, 0);
  // Cancelling loads the edits from the stored tool again, so "changed" survives in neither place.
  EXPECT_EQ(form->ZyEditCommand->text(), "b");
  EXPECT_EQ(AppInf->ToolItems.Items(1).Command, "b");

  form->ButtonEditClick();
  form->ZyEditTitle->setText("B2");
  form->ButtonOKClick();
  EXPECT_EQ(Titles(), (QStringList{"A", "B2"}));
  EXPECT_EQ(Rows(*form), (QStringList{"A", "B2"}));
  EXPECT_EQ(AppInf->ToolItems.Items(1).CommandParam, "2");

  // Adding and cancelling removes the empty row again.
  form->ButtonAddClick();
  EXPECT_EQ(form->ZyListBoxTools->count(), 3);
  form->ButtonCancelClick();
  EXPECT_EQ(form->ZyListBoxTools->count(), 2);
  // A cancelled add leaves no row selected, and the edits are emptied to match.
  EXPECT_EQ(form->ZyListBoxTools->selectedItems().size(), 0);
  EXPECT_EQ(form->ZyEditTitle->text(), "");

  // Esc outside an entry closes.
  QTest::keyClick(form->ZyListBoxTools, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(link_->ToolMenuBuilds, 1);
}

TEST_F(ToolSetTest, MovesSwapTextsOnlyAndStopAtTheEnds) {
  // Each tool gets its own directory so that a swap of whole items would show: after the first
  // move position 0 would hold /dirB.
  AddTool("A", "a", "1", "/dirA");
  AddTool("B", "b", "2", "/dirB");
  AddTool("C", "c", "3", "/dirC");
  auto form = Open();
  ClickRow(*form, 0);
  EXPECT_FALSE(form->ZyRepeatBtnUp->isEnabled());
  // The button passed in tells the direction. A direct call gets past the disabled button, so
  // MoveTool has to check the ends itself.
  form->MoveTool(form->ZyRepeatBtnUp); // the first row cannot go up
  EXPECT_EQ(Titles(), (QStringList{"A", "B", "C"}));

  QTest::mouseClick(form->ZyRepeatBtnDown, Qt::LeftButton);
  EXPECT_EQ(Titles(), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(Rows(*form), Titles());
  // The selection follows the moved tool: A is now in row 1, so the next move down takes it on to
  // row 2.
  EXPECT_EQ(form->ZyListBoxTools->currentRow(), 1);
  EXPECT_EQ(AppInf->ToolItems.Items(0).Command, "b");
  EXPECT_EQ(AppInf->ToolItems.Items(0).DefaultDir, "/dirA"); // stays with its position
  EXPECT_EQ(form->ZyRepeatBtnUp->Count(), 1);

  form->menuTSDown->trigger();
  EXPECT_EQ(Titles(), (QStringList{"B", "C", "A"}));
  EXPECT_FALSE(form->ZyRepeatBtnDown->isEnabled());
  EXPECT_FALSE(form->menuTSDown->isEnabled());
  form->menuTSUp->trigger();
  EXPECT_EQ(Titles(), (QStringList{"B", "A", "C"}));

  // Delete key removes the selected tool without a question.
  QTest::keyClick(form->ZyListBoxTools, Qt::Key_Delete);
  // A was moved back to row 1 and is still selected, so it is the one removed.
  EXPECT_EQ(Titles(), (QStringList{"B", "C"}));
  EXPECT_EQ(Rows(*form), Titles());
  EXPECT_FALSE(form->ButtonDelete->isEnabled());
  QTest::keyClick(form->ZyListBoxTools, Qt::Key_Insert);
  EXPECT_EQ(form->EntryMode, 2);
}

TEST_F(ToolSetTest, BrowseFillsTheProgram) {
  const QString dir = QString::fromStdString(zytest::makeTempDir());
  QFile file(dir + "/tool.sh");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  auto form = Open();
  form->ButtonAddClick();
  EXPECT_EQ(form->OpenDialog->windowTitle(), QString::fromUtf8("ツール プログラム選択"));
  // Queued before the browse call, which does not return until its dialog is closed; the timer
  // fires in the dialog's own event loop. accept is invoked by name because QFileDialog declares
  // it protected.
  QTimer::singleShot(0, [&] {
    form->OpenDialog->setDirectory(dir);
    form->OpenDialog->selectFile(dir + "/tool.sh");
    QMetaObject::invokeMethod(form->OpenDialog, "accept");
  });
  form->ButtonBrowseClick();
  EXPECT_EQ(form->ZyEditCommand->text(), dir + "/tool.sh");
}
