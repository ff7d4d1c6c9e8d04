// Text the main window puts on the clipboard outside the text viewer: Linux
// line ends, and what the user selects is also the X primary selection.

#include "ViewFixture.h"

#include "QVAction.h"
#include "lib/viewers/ImageListView.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <functional>

namespace {

class ClipboardGui : public ViewFixture {
protected:
  void SetUp() override {
    ViewFixture::SetUp();
    Restart(); // the tree then shows the fixture's book
    ASSERT_TRUE(StartShown());
    clipboard_ = QApplication::clipboard();
    ASSERT_TRUE(clipboard_->supportsSelection()) << "needs an X server";
    QApplication::setActiveWindow(FormMain);
    FormMain->activateWindow();
    const int scrap =
        AddScrap(File("a.rtf", "{\\rtf1 first line\\line second\\par third\\par}"), cFTYPE_ID_RTF);
    ASSERT_TRUE(Show(scrap));
    // As opening the scrap from its page leaves the window.
    AppInf->ScrapCount = scrap;
    FormMain->ListView->hide();
  }
  // As the idle updater would before the user reaches the command.
  static bool RunUpdated(TActionItem *action) {
    FormMain->ActionManager->UpdateActions();
    return action->Execute();
  }
  QClipboard *clipboard_ = nullptr;
};

TEST_F(ClipboardGui, CopiedRichTextHasLinuxLineEnds) {
  FormMain->ViewerCopySelectAll();
  EXPECT_EQ(clipboard_->text(), "first line\nsecond\nthird\n");
}

// Select All, by the menu command or its keys, selects for the user: the
// selection is offered as the primary selection, in LF lines.
TEST_F(ClipboardGui, SelectAllIsAlsoThePrimarySelection) {
  const struct {
    const char *pane;
    std::function<QWidget *()> focus; // the widget that then has the focus
    QString expected;
  } panes[] = {
      {"rich text viewer",
       [] {
         FormMain->RichEditViewRtf->setFocus();
         return FormMain->RichEditViewRtf;
       },
       "first line\nsecond\nthird\n"},
      {"keyword pane",
       [] {
         FormMain->MemoKeywordWin->setPlainText("one\ntwo");
         FormMain->MemoKeywordWin->setFocus();
         return FormMain->MemoKeywordWin;
       },
       "one\ntwo"},
      {"tree caption edit",
       [this]() -> QWidget * {
         QTreeWidgetItem *node = FormMain->FindNode(book_, -1);
         if (!node)
           return nullptr;
         FormMain->TreeView->setCurrentItem(node);
         FormMain->TreeView->editItem(node, 0);
         QLineEdit *editor = TQVAction::CaptionEditor(fpTree);
         if (editor)
           editor->setFocus();
         return editor;
       },
       QString::fromUtf8("本")},
  };
  for (const auto &p : panes) {
    for (bool keys : {false, true}) {
      SCOPED_TRACE(std::string(p.pane) + (keys ? " by keys" : " by the command"));
      clipboard_->setText("before", QClipboard::Selection);
      QWidget *widget = p.focus();
      ASSERT_NE(widget, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 10000));
      if (keys)
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
      else
        EXPECT_TRUE(RunUpdated(FormMain->ActionSelectAll));
      EXPECT_EQ(clipboard_->text(QClipboard::Selection).toStdString(), p.expected.toStdString());
    }
  }
}

} // namespace
