/*
 * Tests the find window on the viewers it can search: rich text, the text viewer and the help
 * contents. AppInf->ScrapType chooses the viewer and link_ supplies it, so both are set before a
 * search. Find first starts at the top; find next goes on from the place kept in the window and
 * forgets it once nothing more is found. Place, history and case choice live in globals that
 * outlast each window, which is why SetUp resets them.
 */
#include "QVFindText.h"
#include "DlgFixture.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ZyHelpCntView.h"
#include "lib/zy/ZyComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

namespace {

const QString kNotFound = QString::fromUtf8("発見できませんでした。");

class FindTextTest : public DlgTest {
protected:
  // These globals would carry over from one test to the next. -9999 means that no place is stored,
  // and the window then opens at an offset from the main window.
  void SetUp() override {
    DlgTest::SetUp();
    FindTextLeft = FindTextTop = -9999;
    FindTextHistory.Clear();
    FindTextSenseCase = false;
  }
  // Opens a window (modeless, as the tests drive it) on a scrap of the type.
  std::unique_ptr<TFormFindText> Open(QVScrapType type) {
    // Set before the window is built, because the type decides whether the case box can be used
    // and which viewer is searched.
    AppInf->ScrapType = type;
    auto form = std::make_unique<TFormFindText>(link_->MainWindow());
    form->show();
    return form;
  }
  void Type(TFormFindText &form, const QString &text) { form.ZyComboBoxFindStr->setEditText(text); }
};

} // namespace

TEST_F(FindTextTest, RichTextIgnoresCaseAndWalksThroughEveryHit) {
  QTextEdit rich;
  rich.setPlainText("Alpha beta ALPHA gamma alpha");
  link_->Rich = &rich;
  auto form = Open(cFTYPE_ID_RTF);
  EXPECT_FALSE(form->CheckBoxSenseCase->isEnabled());
  EXPECT_FALSE(form->CheckBoxSenseCase->isChecked());
  EXPECT_FALSE(form->ButtonFindFirst->isEnabled()); // empty text
  EXPECT_FALSE(form->ButtonFindNext->isEnabled());

  Type(*form, "alpha");
  EXPECT_TRUE(form->ButtonFindFirst->isEnabled());
  QTest::mouseClick(form->ButtonFindFirst, Qt::LeftButton);
  EXPECT_EQ(rich.textCursor().selectionStart(), 0);
  EXPECT_EQ(rich.textCursor().selectedText(), "Alpha");
  EXPECT_TRUE(form->ButtonFindNext->isEnabled());
  // The next search starts one character after the start of the hit at 0, not after its end.
  EXPECT_EQ(form->NextStart, 1);

  QList<int> hits;
  for (int i = 0; i < 2; ++i) {
    form->ButtonFindNextClick();
    hits << rich.textCursor().selectionStart();
  }
  EXPECT_EQ(hits, (QList<int>{11, 23}));
  EXPECT_EQ(link_->LastStatus(), "");

  // Past the last hit: reported with a beep, find next off, state reset.
  form->ButtonFindNextClick();
  EXPECT_EQ(link_->LastStatus(), kNotFound);
  EXPECT_TRUE(link_->LastBeep());
  EXPECT_FALSE(form->ButtonFindNext->isEnabled());
  EXPECT_EQ(form->NextStart, -1);
  form->ButtonFindNextClick(); // nothing to continue from
  // The last hit, at 23, stays selected: a failed or idle find next doesn't move the cursor.
  EXPECT_EQ(rich.textCursor().selectionStart(), 23);

  // Find first starts again from the beginning.
  form->ButtonFindFirstClick();
  EXPECT_EQ(rich.textCursor().selectionStart(), 0);
}

TEST_F(FindTextTest, TextViewerFindsWithAndWithoutLetterCase) {
  zy::TBigView view;
  view.resize(400, 300);
  view.SetWordWrap(false);
  view.Add("first line");
  view.Add("Needle here, needle there");
  view.AddStrings({"日本語の針 needle"});
  link_->BigView = &view;

  // Declared after the viewer and so destroyed before it, while link_->BigView still points to a
  // living object.
  auto form = Open(cFTYPE_ID_TXT);
  EXPECT_TRUE(form->CheckBoxSenseCase->isEnabled());
  Type(*form, "needle");
  form->CheckBoxSenseCase->setChecked(true);
  form->ButtonFindFirstClick();
  // Lines count from 0, so 1 is the second line. Its "Needle" is passed over for the case, and the
  // hit is the later "needle".
  EXPECT_EQ(form->TextLine, 1);
  EXPECT_EQ(view.SelStart().line, 1);
  const int firstColumn = view.SelStart().col;
  form->ButtonFindNextClick();
  EXPECT_EQ(view.SelStart().line, 2);
  form->ButtonFindNextClick();
  EXPECT_EQ(link_->LastStatus(), kNotFound);

  // Without the case box "Needle" is found first, ahead of "needle".
  form->CheckBoxSenseCase->setChecked(false);
  form->ButtonFindFirstClick();
  EXPECT_EQ(view.SelStart().line, 1);
  EXPECT_LT(view.SelStart().col, firstColumn);

  // Japanese text reaches the viewer as Shift-JIS.
  Type(*form, QString::fromUtf8("針"));
  form->ButtonFindFirstClick();
  EXPECT_EQ(view.SelStart().line, 2);
  EXPECT_TRUE(form->ButtonFindNext->isEnabled());
}

TEST_F(FindTextTest, HelpContentsContinueAfterTheFoundNode) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("cnt"));
  QFile cnt(dir + "/guide.cnt");
  ASSERT_TRUE(cnt.open(QIODevice::WriteOnly));
  // The Base line makes no node. The other four count from 0, so "Setup" is node 1 and "setup
  // again" node 3.
  cnt.write(":Base guide.hlp\r\n1 Intro\r\n2 Setup guide=IDH_A\r\n2 Usage=IDH_B\r\n"
            "2 setup again=IDH_C\r\n");
  cnt.close();
  zy::TZyHelpCntView help;
  ASSERT_TRUE(help.LoadFromFile(dir + "/guide.cnt"));
  link_->HelpCnt = &help;
  auto form = Open(cFTYPE_ID_HLP);
  Type(*form, "setup");
  form->ButtonFindFirstClick();
  EXPECT_EQ(help.IndexOfNode(help.currentItem()), 1);
  form->ButtonFindNextClick(); // from the node after the found one
  EXPECT_EQ(help.IndexOfNode(help.currentItem()), 3);
  // One past the last node: the next search has nothing left to look at.
  EXPECT_EQ(form->NextNode, 4);
  form->ButtonFindFirstClick();
  // Ticked between the two calls to show that find next reads the box each time and keeps its
  // place.
  form->CheckBoxSenseCase->setChecked(true);
  form->ButtonFindNextClick(); // "setup again" in lower case only
  EXPECT_EQ(help.IndexOfNode(help.currentItem()), 3);
  form->ButtonFindNextClick();
  EXPECT_EQ(link_->LastStatus(), kNotFound);
  EXPECT_EQ(form->NextNode, 0);
}

TEST_F(FindTextTest, OtherTypesFindNothingAndEmptyEnterDoesNothing) {
  QTextEdit rich;
  rich.setPlainText("abc");
  link_->Rich = &rich;
  auto form = Open(cFTYPE_ID_JPG);
  QTest::keyClick(form->ZyComboBoxFindStr, Qt::Key_Return);
  EXPECT_TRUE(link_->Statuses.isEmpty());
  EXPECT_TRUE(form->isVisible());
  Type(*form, "abc");
  QTest::keyClick(form->ZyComboBoxFindStr, Qt::Key_Return);
  // The empty Enter above recorded no status at all; this one records an empty text. The rich text
  // does contain "abc", but this type is not searched.
  EXPECT_EQ(link_->LastStatus(), ""); // cleared, nothing searched
  EXPECT_FALSE(rich.textCursor().hasSelection());
  EXPECT_FALSE(form->ButtonFindNext->isEnabled());
  EXPECT_TRUE(form->isVisible()); // Enter does not close the window
}

TEST_F(FindTextTest, PlaceHistoryAndCaseChoiceOutliveTheWindow) {
  QTextEdit rich;
  link_->Rich = &rich;
  zy::TBigView view;
  link_->BigView = &view;
  QWidget *main = link_->MainWindow();
  {
    auto form = Open(cFTYPE_ID_TXT);
    EXPECT_EQ(form->pos(), QPoint(main->x() + 40, main->y() + 20));
    Type(*form, "one");
    // The viewer is empty, so nothing can be found, yet the text enters the history all the same.
    form->ButtonFindFirstClick();
    Type(*form, "ONE"); // the same text in other letters is not added again
    form->ButtonFindFirstClick();
    Type(*form, "two");
    QTest::keyClick(form->ZyComboBoxFindStr->lineEdit(), Qt::Key_Return);
    form->CheckBoxSenseCase->setChecked(true);
    form->move(main->x() + 100, main->y() + 60);
    // Closing stores the place and the case choice. The block then destroys the window, so what
    // follows can come only from the globals.
    form->reject();
    EXPECT_FALSE(form->isVisible());
  }
  EXPECT_EQ(FindTextHistory.Count(), 2);
  EXPECT_TRUE(FindTextSenseCase);
  EXPECT_EQ(QPoint(FindTextLeft, FindTextTop), QPoint(main->x() + 100, main->y() + 60));

  auto again = Open(cFTYPE_ID_TXT);
  EXPECT_EQ(again->pos(), QPoint(main->x() + 100, main->y() + 60));
  EXPECT_EQ(again->ZyComboBoxFindStr->count(), 2);
  EXPECT_EQ(again->ZyComboBoxFindStr->itemText(1), "two");
  EXPECT_TRUE(again->CheckBoxSenseCase->isChecked());
  again->accept();

  // Rich text shows the box unticked, and closing keeps that as the choice.
  auto rtf = Open(cFTYPE_ID_RTF);
  EXPECT_FALSE(rtf->CheckBoxSenseCase->isChecked());
  rtf->reject();
  EXPECT_FALSE(FindTextSenseCase);

  // A stored place off the screen is pulled back into the work area.
  const QRect area = main->screen()->availableGeometry();
  FindTextLeft = area.right() + 500;
  FindTextTop = area.bottom() + 500;
  auto clamped = Open(cFTYPE_ID_TXT);
  // Compared with x plus width, because QRect::right() is one less than that.
  EXPECT_LE(clamped->x() + clamped->width(), area.x() + area.width());
  EXPECT_LE(clamped->y() + clamped->height(), area.y() + area.height());
  // The corrected place is written back on opening, without waiting for the window to close.
  EXPECT_EQ(FindTextLeft, clamped->x());
}

TEST_F(FindTextTest, HelpKeyShowsTheWindowsTopic) {
  auto form = Open(cFTYPE_ID_TXT);
  QApplication::setActiveWindow(form.get());
  QTest::keyClick(form->ZyComboBoxFindStr->lineEdit(), Qt::Key_F1);
  EXPECT_EQ(link_->HelpContexts, (QList<int>{26}));
}
