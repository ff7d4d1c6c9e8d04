#include "ZyRepeatBtn.h"

#include <QKeyEvent>
#include <QTimer>

namespace zy {

// ---- TZyRepeatCore ----

void TZyRepeatCore::SetInterval(int value) {
  if (value > 0)
    interval_ = value;
}

void TZyRepeatCore::SetMaxCount(int value) {
  if (value > minCount_)
    maxCount_ = value;
}

void TZyRepeatCore::SetMinCount(int value) {
  if (value < maxCount_)
    minCount_ = value;
}

void TZyRepeatCore::Step() {
  const qint64 v = qint64(count_) + increment_;
  if (v > maxCount_) {
    if (loop_)
      count_ = minCount_;
  } else if (v >= minCount_) {
    count_ = int(v);
  } else if (loop_) {
    count_ = maxCount_;
  }
}

void TZyRepeatCore::LeftPress(bool enabled, bool synthetic) {
  if (!enabled)
    return;
  if (!synthetic) {
    pressing_ = true;
    repeated_ = false;
    countAtPress_ = count_;
  }
  timerRunning_ = true;
}

bool TZyRepeatCore::Tick(bool enabled) {
  // A tick queued before the timer stopped is stale.
  if (!timerRunning_)
    return false;
  if (!enabled || !pressing_) {
    timerRunning_ = false;
    return false;
  }
  repeated_ = true;
  Step();
  return true;
}

void TZyRepeatCore::Move(int x, int y, int width, int height) {
  if (timerRunning_ && (x < 0 || x > width || y < 0 || y > height))
    timerRunning_ = false;
}

bool TZyRepeatCore::Release(bool left) {
  // A release that follows no left press (another button, or a press that
  // began elsewhere) must not move the counter.
  if (!left || !pressing_)
    return false;
  pressing_ = false;
  timerRunning_ = false;
  // A press handler that moved the counter itself has had its step.
  if (!repeated_ && count_ == countAtPress_)
    Step();
  return true;
}

// ---- TZyRepeatEngine ----

void TZyRepeatEngine::ApplyTimer(bool restart) {
  if (core_.TimerRunning()) {
    if (!timer_) {
      timer_ = new QTimer(Widget());
      QObject::connect(timer_, &QTimer::timeout, Widget(), [this] { TimerTick(); });
    }
    if (restart || !timer_->isActive())
      timer_->start(core_.Interval());
  } else if (timer_) {
    timer_->stop();
  }
}

void TZyRepeatEngine::TimerTick() {
  const bool stepped = core_.Tick(Widget()->isEnabled());
  if (!stepped) {
    ApplyTimer(false);
    return;
  }
  SyncCount();
  HandlePress(Qt::LeftButton, true);
  RaiseRepeatPress();
}

void TZyRepeatEngine::HandlePress(Qt::MouseButton button, bool synthetic) {
  if (button != Qt::LeftButton || !Widget()->isEnabled())
    return;
  core_.LeftPress(true, synthetic);
  ApplyTimer(true);
}

void TZyRepeatEngine::HandleMove(const QPoint &pos) {
  core_.Move(pos.x(), pos.y(), Widget()->width(), Widget()->height());
  ApplyTimer(false);
}

bool TZyRepeatEngine::HandleRelease(Qt::MouseButton button) {
  const bool ended = core_.Release(button == Qt::LeftButton);
  if (ended)
    SyncCount();
  return ended;
}

// ---- TZyRepeatBtn ----

TZyRepeatBtn::TZyRepeatBtn(QWidget *owner) : TZyRepeatButton(owner) {}

void TZyRepeatBtn::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Space) {
    QPushButton::keyPressEvent(event);
    return;
  }
  // Space raises the press event once per key-down (so a held key repeats at
  // the keyboard's rate); no press is recorded, so the first tick stops the
  // timer and the counter stays.
  event->accept();
  HandlePress(Qt::LeftButton, true);
  RaiseRepeatPress();
}

void TZyRepeatBtn::keyReleaseEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Space)
    event->accept();
  else
    QPushButton::keyReleaseEvent(event);
}

// ---- TZyRepeatSpeedBtn ----

TZyRepeatSpeedBtn::TZyRepeatSpeedBtn(QWidget *owner) : TZyRepeatButton(owner) {
  setFocusPolicy(Qt::NoFocus);
}

} // namespace zy
