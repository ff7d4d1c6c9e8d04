/*
 * Timers do the work here, because a modal window blocks its caller in a nested event loop that
 * still delivers timeouts. WithModal polls for the window to act on, while the watchdog it runs
 * under closes one that stays too long.
 */
#include "ModalRun.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace zytest {

ModalWatchdog::ModalWatchdog(int limitMs) : limitMs_(limitMs) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(50);
}

void ModalWatchdog::Poll() {
  QWidget *w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) {
    seen_ = nullptr;
    return;
  }
  // Another window on top restarts the clock, so the limit counts for one window's unbroken time
  // as the active one.
  if (w != seen_) {
    seen_ = w;
    since_.start();
    return;
  }
  if (since_.elapsed() < limitMs_)
    return;
  ADD_FAILURE() << "a modal window was still open after " << limitMs_
                << " ms and was closed: " << w->metaObject()->className() << " \""
                << w->windowTitle().toStdString() << "\"";
  seen_ = nullptr;
  if (auto *dlg = qobject_cast<QDialog *>(w))
    dlg->done(-1);
  else
    w->close();
}

void WithWatchdog(const std::function<void()> &run) {
  ModalWatchdog watchdog;
  run();
}

bool WithModal(const std::function<void()> &show, const std::function<void(QWidget *)> &act,
               const std::function<bool(QWidget *)> &ready) {
  bool came = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *w = QApplication::activeModalWidget();
    if (came || !w || !w->isVisible() || (ready && !ready(w)))
      return;
    // Set before act runs: act may spin the event loop, and the next timeout would otherwise call
    // it again.
    came = true;
    act(w);
  });
  poll.start(5);
  WithWatchdog(show);
  if (!came)
    ADD_FAILURE() << "the modal window the test acts on never came up";
  return came;
}

} // namespace zytest
