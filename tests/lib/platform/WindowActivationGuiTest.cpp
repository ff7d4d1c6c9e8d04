// The activation filter on a real X server without a window manager, where
// nothing but the filter moves the keyboard focus between the program's
// windows: two top-level windows and a dialog owned by the first.

#include "lib/platform/WindowActivation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QShowEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The X window holding the input focus, asked after every request the
// program has made so far.
WId FocusOnServer() {
  auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11->connection();
  const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  return reply ? reply->focus : 0;
}

class WindowActivation : public testing::Test {
protected:
  static void SetUpTestSuite() { zy::InstallWindowActivation(); }

  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server";
    first_ = std::make_unique<QWidget>();
    first_->setWindowTitle(QStringLiteral("first"));
    second_ = std::make_unique<QWidget>();
    second_->setWindowTitle(QStringLiteral("second"));
    dialog_ = new QDialog(first_.get());
    dialog_->setWindowTitle(QStringLiteral("dialog"));
    for (QWidget *w : {first_.get(), second_.get(), static_cast<QWidget *>(dialog_)})
      w->resize(200, 120);
    second_->move(400, 0);
  }

  // Shows the window and waits until it is drawn.
  static void Show(QWidget *w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }

  // Whether the window comes to hold the focus, on the server and in the
  // program, within a few seconds.
  static testing::AssertionResult Becomes(QWidget *w) {
    if (QTest::qWaitFor(
            [&] { return FocusOnServer() == w->winId() && QApplication::activeWindow() == w; },
            10000))
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "focus on " << FocusOnServer() << " and "
           << (QApplication::activeWindow()
                   ? QApplication::activeWindow()->windowTitle().toStdString()
                   : std::string("no window"))
           << ", not on " << w->windowTitle().toStdString();
  }

  // Runs what the filter has left for later (posted before this call), then
  // tells where the focus is on the server.
  static WId FocusWhenSettled() {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    return FocusOnServer();
  }

  std::unique_ptr<QWidget> first_, second_;
  QDialog *dialog_ = nullptr; // owned by first_
};

TEST_F(WindowActivation, AShownWindowIsActivated) {
  Show(first_.get());
  EXPECT_TRUE(Becomes(first_.get()));
  Show(second_.get());
  EXPECT_TRUE(Becomes(second_.get()));
  Show(dialog_);
  EXPECT_TRUE(Becomes(dialog_));
}

// The owner gets the focus back from its closing dialog, unless the user has
// moved to another window meanwhile, or the dialog's closing opened one.
TEST_F(WindowActivation, AClosingDialogGivesTheFocusBackOnlyWhereItStillWas) {
  Show(first_.get());
  Show(second_.get());
  Show(dialog_);
  ASSERT_TRUE(Becomes(dialog_));
  dialog_->close();
  EXPECT_TRUE(Becomes(first_.get()));

  Show(dialog_);
  ASSERT_TRUE(Becomes(dialog_));
  second_->activateWindow(); // the user clicks the other window
  ASSERT_TRUE(Becomes(second_.get()));
  dialog_->close();
  EXPECT_EQ(FocusWhenSettled(), second_->winId());
  EXPECT_TRUE(Becomes(second_.get()));

  second_->hide();
  Show(dialog_);
  ASSERT_TRUE(Becomes(dialog_));
  bool opened = false;
  QObject::connect(dialog_, &QDialog::finished, second_.get(), [&] {
    second_->show();
    opened = true;
  });
  // The new window may take the focus only once the server has mapped it;
  // the owner must not hold it at any moment in between.
  bool ownerFocused = false;
  const QMetaObject::Connection watch = QObject::connect(
      qApp, &QGuiApplication::focusWindowChanged, second_.get(), [&](QWindow *focus) {
        ownerFocused = ownerFocused || (focus && focus == first_->windowHandle());
      });
  dialog_->reject();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(Becomes(second_.get()));
  EXPECT_EQ(FocusWhenSettled(), second_->winId());
  QObject::disconnect(watch);
  EXPECT_FALSE(ownerFocused);
}

// Without a window manager a minimised window stays mapped and could still
// take the focus; the filter must leave it minimised and unfocused.
TEST_F(WindowActivation, AMinimisedOwnerIsNotRaisedByItsClosingDialog) {
  Show(first_.get());
  Show(dialog_);
  ASSERT_TRUE(Becomes(dialog_));
  first_->showMinimized();
  ASSERT_TRUE(first_->isMinimized());
  dialog_->close();
  EXPECT_NE(FocusWhenSettled(), first_->winId());
  EXPECT_NE(QApplication::activeWindow(), first_.get());
  EXPECT_TRUE(first_->isMinimized());
}

// Show and hide events the window manager causes (a window restored, another
// desktop shown) are not the program's own: they move no focus.
TEST_F(WindowActivation, ShowAndHideFromTheWindowManagerAreLeftAlone) {
  Show(first_.get());
  Show(second_.get());
  ASSERT_TRUE(Becomes(second_.get()));
  QShowEvent show;
  QSpontaneKeyEvent::setSpontaneous(&show);
  qApp->notify(first_.get(), &show); // as the platform delivers it: sendEvent clears the mark
  EXPECT_EQ(FocusWhenSettled(), second_->winId());

  Show(dialog_);
  ASSERT_TRUE(Becomes(dialog_));
  QHideEvent hide;
  QSpontaneKeyEvent::setSpontaneous(&hide);
  qApp->notify(dialog_, &hide);
  EXPECT_EQ(FocusWhenSettled(), dialog_->winId());
  EXPECT_EQ(QApplication::activeWindow(), dialog_);
}

} // namespace
