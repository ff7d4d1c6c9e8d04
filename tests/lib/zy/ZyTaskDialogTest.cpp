/*
 * Checks the modal message box: which buttons it offers, what it answers, and where and how it is
 * shown. WithDialog opens a box through FormMessageDlg or TaskDialogMessage, which block until it
 * closes, and meanwhile runs a callback that inspects the box and ends it by a button, Esc or
 * close. The callback must copy out what it wants to check, because the box no longer exists once
 * the call returns. Child widgets are found by object name, with the button's id appended to
 * "TaskButton". The application title and display name are process-wide, so tests that depend on
 * them set them first.
 */
#include "ZyTaskDialog.h"
#include "ZyUtils.h"
#include "support/ModalRun.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace zy;

namespace {

// Runs `show` (which opens a modal message dialog) and, once the dialog is up,
// `act` on it (zytest::WithModal: a dialog that never came or stayed open
// fails the test).
int WithDialog(const std::function<int()> &show, const std::function<void(TTaskDialog *)> &act) {
  // Not an id of any button, so a call that never returned cannot pass for a real answer.
  int result = -99;
  // The box must also be the active window before `act` runs, since focus and key input depend on
  // that and not just on the box being visible.
  EXPECT_TRUE(zytest::WithModal(
      [&] { result = show(); }, [&](QWidget *w) { act(qobject_cast<TTaskDialog *>(w)); },
      [](QWidget *w) { return qobject_cast<TTaskDialog *>(w) && w->isActiveWindow(); }));
  return result;
}

// Returns void because ASSERT_NE can only leave a void function. A missing button ends this helper
// alone and leaves the box open, which WithModal then reports as a failure.
void Click(TTaskDialog *dlg, int id) {
  auto *b = dlg->findChild<QPushButton *>(QStringLiteral("TaskButton%1").arg(id));
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

// The captions come in the order of the child list, so comparing them also checks the order in
// which the buttons were put into the box.
QStringList Captions(TTaskDialog *dlg) {
  QStringList out;
  for (auto *b : dlg->findChildren<QPushButton *>())
    out << b->text();
  return out;
}

} // namespace

TEST(ZyTaskDialog, ButtonTableGivesCaptionsAndIdsInRowOrder) {
  // 0x07FF has its eleven lowest bits set, one for each row of the table. The ids do not rise with
  // the rows: Yes is first with id 6, while OK is third with id 1.
  const QList<TTaskButton> all = TaskDialogButtons(0x07FF);
  const QStringList captions = {"はい(&Y)",         "いいえ(&N)",     "OK",        "キャンセル",
                                "中止(&A)",         "再試行(&R)",     "無視(&I)",  "すべて(&A)",
                                "すべていいえ(&O)", "すべてはい(&A)", "ヘルプ(&H)"};
  const QList<int> ids = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 100};
  ASSERT_EQ(all.size(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(all[i].caption, captions[i]) << i;
    EXPECT_EQ(all[i].id, ids[i]) << i;
  }
  // Order follows the rows, not the order the caller names them in.
  const QList<TTaskButton> some = TaskDialogButtons(mbCancel | mbHelp | mbYes);
  ASSERT_EQ(some.size(), 3);
  EXPECT_EQ(some[0].id, mrYes);
  EXPECT_EQ(some[1].id, mrCancel);
  EXPECT_EQ(some[2].id, kHelpButtonId);
}

// The answer is the id of the pressed button, except for Help: its id is 100, but the caller gets
// 0. The expected answers are plain numbers, so a changed constant shows up here as well.
TEST(ZyTaskDialog, AnswersPressedButtonAndHelpAnswersZero) {
  QWidget owner;
  owner.setGeometry(100, 100, 400, 300);
  owner.show();
  QGuiApplication::setApplicationDisplayName("Zy's PANDREL");

  struct Case {
    TMsgDlgButtons buttons;
    int press;
    int answer;
  };
  const Case cases[] = {{mbYes | mbNo, mrYes, 6},
                        {mbYes | mbNo, mrNo, 7},
                        {mbOK | mbHelp, kHelpButtonId, 0},
                        {mbAbort | mbRetry | mbIgnore, mrRetry, 4},
                        {mbYesToAll | mbNoToAll, mrNoToAll, 9},
                        {mbAll, mrAll, 8}};
  for (const Case &c : cases) {
    const int answer =
        WithDialog([&] { return FormMessageDlg(&owner, "Q", mtConfirmation, 0, c.buttons); },
                   [&](TTaskDialog *dlg) { Click(dlg, c.press); });
    EXPECT_EQ(answer, c.answer) << c.press;
  }
}

TEST(ZyTaskDialog, ShowsTitleMessageIconAndButtonsInOrder) {
  QWidget owner;
  owner.setGeometry(100, 100, 400, 300);
  owner.show();
  QGuiApplication::setApplicationDisplayName("Zy's PANDREL");
  QString title, instruction;
  QStringList captions;
  // Starts as a type the box is not opened with, so the check below fails if the callback never
  // stored one.
  TMsgDlgType type = mtCustom;
  QString focused; // the dialog is gone afterwards: keep the name only
  WithDialog(
      [&] {
        return FormMessageDlg(&owner, "削除しますか？\r\n二行目", mtConfirmation, 0,
                              mbNo | mbYes | mbHelp);
      },
      [&](TTaskDialog *dlg) {
        title = dlg->windowTitle();
        instruction = dlg->findChild<QLabel *>("MainInstruction")->text();
        captions = Captions(dlg);
        type = dlg->DialogType();
        focused = dlg->focusWidget() ? dlg->focusWidget()->objectName() : "<none>";
        Click(dlg, mrNo);
      });
  // This test sets only the display name, and the box is expected to take its title from there.
  EXPECT_EQ(title, "Zy's PANDREL");
  // A CR LF pair in the message reaches the label as a single line feed.
  EXPECT_EQ(instruction, "削除しますか？\n二行目");
  EXPECT_EQ(captions, QStringList({"はい(&Y)", "いいえ(&N)", "ヘルプ(&H)"}));
  EXPECT_EQ(type, mtConfirmation);
  EXPECT_EQ(focused, "TaskButton6"); // the first button
}

// Esc and the close box answer the choice that leaves things as they are;
// the default button stays the first, so a later Enter cannot answer yes.
TEST(ZyTaskDialog, EscapeAndCloseAnswerTheSafeChoice) {
  struct Case {
    TMsgDlgButtons buttons;
    int answer;
  };
  // The rows fix which choice wins when several would do: Cancel comes before No, and No before No
  // to All. Abort is taken when it stands beside Yes, and OK serves when it is alone or only
  // joined by Help.
  const Case cases[] = {{mbYes | mbNo, mrNo},
                        {mbYes | mbNo | mbCancel, mrCancel},
                        {mbOK | mbCancel, mrCancel},
                        {mbOK, mrOk},
                        {mbOK | mbHelp, mrOk},
                        {mbYes | mbAbort, mrAbort},
                        {mbYesToAll | mbNoToAll, mrNoToAll},
                        {mbYes | mbNo | mbYesToAll | mbNoToAll | mbHelp, mrNo}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.buttons);
    EXPECT_EQ(SafeAnswer(c.buttons), c.answer);
    QString defaultButton;
    EXPECT_EQ(
        WithDialog([&] { return TaskDialogMessage(nullptr, "t", "m", 0, c.buttons, mtWarning); },
                   [&](TTaskDialog *dlg) {
                     for (auto *b : dlg->findChildren<QPushButton *>())
                       if (b->isDefault())
                         defaultButton = b->objectName();
                     QTest::keyClick(dlg, Qt::Key_Escape);
                   }),
        c.answer);
    // The default button and the Esc answer are separate: for Yes and No, the default is
    // TaskButton6 while Esc answers 7.
    EXPECT_EQ(defaultButton,
              QStringLiteral("TaskButton%1").arg(TaskDialogButtons(c.buttons)[0].id));
    // A second box is needed because the first is already closed, and close() reaches the box by
    // another route than the Esc key.
    EXPECT_EQ(
        WithDialog([&] { return TaskDialogMessage(nullptr, "t", "m", 0, c.buttons, mtWarning); },
                   [](TTaskDialog *dlg) { dlg->close(); }),
        c.answer);
  }
  // A set with no such choice stays open.
  EXPECT_EQ(SafeAnswer(mbRetry | mbIgnore), mrNone);
  bool stayedOpen = false;
  EXPECT_EQ(WithDialog(
                [] { return TaskDialogMessage(nullptr, "t", "m", 0, mbRetry | mbIgnore, mtError); },
                [&](TTaskDialog *dlg) {
                  QTest::keyClick(dlg, Qt::Key_Escape);
                  // Neither Esc nor close() may end this box, so visibility is read after both.
                  // The click on Ignore is then what lets the blocked call return.
                  dlg->close();
                  stayedOpen = dlg->isVisible();
                  Click(dlg, mrIgnore);
                }),
            mrIgnore);
  EXPECT_TRUE(stayedOpen);
}

// Message boxes carry the program's title, which is not the toolkit's
// display name: that one would be added after every window's own caption.
TEST(ZyTaskDialog, TitledWithTheProgramsTitle) {
  QWidget owner;
  owner.setGeometry(100, 100, 400, 300);
  owner.show();
  // Clearing the display name makes sure the title seen below can only come from
  // SetApplicationTitle.
  QGuiApplication::setApplicationDisplayName(QString());
  SetApplicationTitle("Zy's PANDREL");
  QString title;
  WithDialog([&] { return FormMessageDlg(&owner, "m", mtInformation, 0, mbOK); },
             [&](TTaskDialog *dlg) {
               title = dlg->windowTitle();
               Click(dlg, mrOk);
             });
  EXPECT_EQ(title, "Zy's PANDREL");
  EXPECT_EQ(ApplicationTitle(), "Zy's PANDREL");
  EXPECT_NE(QGuiApplication::applicationDisplayName(), "Zy's PANDREL");
  // Resets the process-wide title so that later tests do not inherit it.
  SetApplicationTitle(QString());
}

TEST(ZyTaskDialog, NoOwnerShowsNothingAndAnswersZero) {
  bool shown = false;
  // If a box were opened, its own event loop would fire this timer and find the modal widget. If
  // none is, the timer fires during the qWait below and finds nothing.
  QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
  EXPECT_EQ(FormMessageDlg(nullptr, "m", mtError, 0, mbOK), 0);
  QTest::qWait(20);
  EXPECT_FALSE(shown);
}

TEST(ZyTaskDialog, PlacedOverOwnerInsideWorkArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(area.x() + 100, area.y() + 80, 500, 400);
  owner.show();
  QRect placed;
  WithDialog([&] { return FormMessageDlg(&owner, "m", mtInformation, 0, mbOK); },
             [&](TTaskDialog *dlg) {
               placed = dlg->frameGeometry();
               Click(dlg, mrOk);
             });
  // One pixel of difference is allowed because centring an odd difference in size has to round.
  EXPECT_LE(std::abs(placed.center().x() - owner.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(placed.center().y() - owner.frameGeometry().center().y()), 1);

  // An owner mostly beyond the right edge: the dialog ends at the edge.
  owner.move(area.right() - 50, area.y() + 80);
  WithDialog([&] { return FormMessageDlg(&owner, "m", mtInformation, 0, mbOK); },
             [&](TTaskDialog *dlg) {
               placed = dlg->frameGeometry();
               Click(dlg, mrOk);
             });
  // Uses x plus width because QRect::right() is one less than the actual edge.
  EXPECT_EQ(placed.x() + placed.width(), area.x() + area.width());
}

TEST(ZyTaskDialog, LongTextsAreCutAndScrollWithButtonsOnScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(area.x() + 50, area.y() + 50, 400, 300);
  owner.show();

  QString shown;
  WithDialog([&] { return FormMessageDlg(&owner, QString(5000, QChar(u'長')), mtError, 0, mbOK); },
             [&](TTaskDialog *dlg) {
               shown = dlg->findChild<QLabel *>("MainInstruction")->text();
               Click(dlg, mrOk);
             });
  // 2048 characters of the 5000 are kept, and the ellipsis makes 2049.
  EXPECT_EQ(shown.size(), 2049);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));

  QStringList lines;
  for (int i = 0; i < 300; ++i)
    lines << QString("line %1").arg(i);
  QRect frame, button;
  bool scrolls = false;
  const int answer = WithDialog(
      [&] { return FormMessageDlg(&owner, lines.join("\r\n"), mtWarning, 0, mbYes | mbNo); },
      [&](TTaskDialog *dlg) {
        frame = dlg->frameGeometry();
        auto *no = dlg->findChild<QPushButton *>("TaskButton7");
        // Mapped to screen coordinates, since the button's own position is relative to its parent
        // and could not be compared with the work area.
        button = QRect(no->mapToGlobal(QPoint(0, 0)), no->size());
        scrolls = dlg->findChild<QWidget *>("TextScroll") != nullptr;
        Click(dlg, mrNo);
      });
  EXPECT_EQ(answer, mrNo);
  EXPECT_TRUE(scrolls);
  EXPECT_LE(frame.height(), area.height());
  // A frame of the right height is not enough: the button itself must be reachable, however long
  // the text is.
  EXPECT_TRUE(area.contains(button)) << button.y() << " " << area.bottom();

  // A short sentence neither scrolls nor wraps.
  int height = 0, lineHeight = 0;
  WithDialog(
      [&] {
        return FormMessageDlg(&owner, "ページ「テスト」を削除しますか？", mtWarning, 0, mbOK);
      },
      [&](TTaskDialog *dlg) {
        // Overwrites the true left by the previous box, so the check below speaks about this one.
        scrolls = dlg->findChild<QWidget *>("TextScroll") != nullptr;
        auto *label = dlg->findChild<QLabel *>("MainInstruction");
        height = label->height();
        lineHeight = label->fontMetrics().lineSpacing();
        Click(dlg, mrOk);
      });
  EXPECT_FALSE(scrolls);
  // Wrapped text would need at least two line spacings; staying below that still leaves room for
  // some padding around a single line.
  EXPECT_LT(height, 2 * lineHeight);
}

// The box holds up every window: a window that stays on top (a modeless
// search window) must not cover it, whoever owns the box.
TEST(ZyTaskDialog, StaysOnTopWhileAWindowThatStaysOnTopIsShown) {
  QWidget main;
  main.show();
  QWidget onTop;
  // Set before the first show, because changing window flags hides a widget that is already
  // visible.
  onTop.setWindowFlag(Qt::WindowStaysOnTopHint);
  auto staysOnTop = [](QWidget *owner) {
    // The box is only constructed, never shown, and is gone when the lambda returns. The flag must
    // therefore be decided in the constructor, from the windows visible at that moment.
    return TTaskDialog(owner, "t", "m", mbOK, mtError, QString()).windowFlags() &
           Qt::WindowStaysOnTopHint;
  };
  // onTop already carries the flag but is hidden, so it does not count.
  EXPECT_FALSE(staysOnTop(&main));
  onTop.show();
  EXPECT_TRUE(staysOnTop(&onTop));
  // The owner here is the ordinary window; another visible window that stays on top is enough to
  // raise the box.
  EXPECT_TRUE(staysOnTop(&main));
  onTop.hide();
  EXPECT_FALSE(staysOnTop(&main));
}
