/*
 * Drives the drop confirmation dialog through its modal exec(). Each test first sets BookID and
 * PageID in inf_, since the dialog opens according to the current selection. WithModal then takes
 * two lambdas: one builds and runs the dialog and copies DropMode out before it is destroyed, the
 * other acts on the open window. The local mode carries the answer back for the final check.
 */
#include "QVDropConfirm.h"
#include "DialogFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// One selection and what the dialog must offer for it. -1 stands for no book or no page: with book
// 1 and page -1, a new page and a new book can be chosen, and OK answers 2.
struct Case {
  const char *name;
  int book;
  int page;
  bool selectPage, newPage, newBook; // enabled
  int preselected;                   // the mode OK answers
};

class DropConfirmTest : public DialogFixture {};

TEST_F(DropConfirmTest, ChoicesFollowTheCurrentSelection) {
  const Case cases[] = {
      {"page", 1, 1, true, false, false, 1},
      {"book", 1, -1, false, true, true, 2},
      {"root", -1, -1, false, false, true, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    inf_->BookID = c.book;
    inf_->PageID = c.page;
    // 0 is not an expected answer, so a dialog that never ran can't pass the check below.
    int mode = 0;
    EXPECT_TRUE(WithModal(
        [&] {
          TFormDropConfirm dlg(&main_->form);
          EXPECT_EQ(dlg.exec(), QDialog::Accepted);
          mode = dlg.DropMode;
        },
        [&](QWidget *w) {
          auto *dlg = qobject_cast<TFormDropConfirm *>(w);
          ASSERT_NE(dlg, nullptr);
          EXPECT_EQ(dlg->RadioButtonSelectPage->isEnabled(), c.selectPage);
          EXPECT_EQ(dlg->RadioButtonNewPage->isEnabled(), c.newPage);
          EXPECT_EQ(dlg->RadioButtonNewBook->isEnabled(), c.newBook);
          EXPECT_EQ(dlg->focusWidget(), dlg->ButtonOk);
          QTest::keyClick(dlg->ButtonOk, Qt::Key_Return);
        }));
    EXPECT_EQ(mode, c.preselected);
  }
}

TEST_F(DropConfirmTest, CancelEscAndCloseBoxAnswerMinusOne) {
  inf_->BookID = 1;
  inf_->PageID = -1;
  const std::function<void(TFormDropConfirm *)> ways[] = {
      [](TFormDropConfirm *d) { d->ButtonCancel->click(); },
      [](TFormDropConfirm *d) { QTest::keyClick(d, Qt::Key_Escape); },
      [](TFormDropConfirm *d) { d->close(); },
  };
  for (const auto &way : ways) {
    int mode = 0;
    EXPECT_TRUE(WithModal(
        [&] {
          TFormDropConfirm dlg(&main_->form);
          EXPECT_EQ(dlg.exec(), QDialog::Rejected);
          mode = dlg.DropMode;
        },
        [&](QWidget *w) {
          auto *dlg = qobject_cast<TFormDropConfirm *>(w);
          // A choice is made first, so -1 shows that leaving the dialog outweighs the ticked
          // button.
          dlg->RadioButtonNewBook->setChecked(true);
          way(dlg);
        }));
    EXPECT_EQ(mode, -1);
  }
}

TEST_F(DropConfirmTest, NewBookChosenOverPreselectedNewPageAndHelpKey) {
  inf_->BookID = 1;
  inf_->PageID = -1;
  int mode = 0;
  EXPECT_TRUE(WithModal(
      [&] {
        TFormDropConfirm dlg(&main_->form);
        dlg.exec();
        mode = dlg.DropMode;
      },
      [&](QWidget *w) {
        auto *dlg = qobject_cast<TFormDropConfirm *>(w);
        QApplication::setActiveWindow(dlg);
        QTest::keyClick(dlg, Qt::Key_F1);
        dlg->RadioButtonNewBook->setChecked(true);
        dlg->ButtonOk->click();
      }));
  EXPECT_EQ(mode, 3);
  EXPECT_TRUE(main_->calls.contains("ShowHelpTopic 0 18"));
}

} // namespace
