#pragma once

// Driving modal windows from a test: each helper fails the test when the
// window it waits for never comes up or has to be closed by force, so that
// checks inside a callback cannot pass unrun.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace zytest {

// While it lives, a modal window that stays up longer than `limitMs` is
// closed with -1 and the test fails: a hung dialog neither hangs nor passes.
class ModalWatchdog {
public:
  explicit ModalWatchdog(int limitMs = 10000);
  ModalWatchdog(const ModalWatchdog &) = delete;
  ModalWatchdog &operator=(const ModalWatchdog &) = delete;

private:
  void Poll();
  int limitMs_;
  QTimer timer_;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
};

// Runs `run` under a ModalWatchdog.
void WithWatchdog(const std::function<void()> &run);

// Runs `show`, which opens a modal window, and `act` on that window once it
// is up (the active modal widget) and `ready`, when given, holds for it; all
// under a ModalWatchdog. Fails the test when no such window came, and
// returns whether `act` ran.
[[nodiscard]] bool WithModal(const std::function<void()> &show,
                             const std::function<void(QWidget *)> &act,
                             const std::function<bool(QWidget *)> &ready = nullptr);

} // namespace zytest
