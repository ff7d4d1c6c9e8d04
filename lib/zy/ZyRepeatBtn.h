#pragma once

// Counter buttons that repeat while held: a press starts a timer, every tick
// steps the counter and raises the press event again, and a click too short
// to repeat steps once on its release.

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

class QTimer;

namespace zy {

// The press/tick/release rules without a timer or a widget, so that every
// order of events can be played through directly. The owner starts or stops
// its timer as TimerRunning() says after each call.
class TZyRepeatCore {
public:
  int Count() const { return count_; }
  void SetCount(int value) { count_ = value; }
  int Interval() const { return interval_; }
  void SetInterval(int value); // ignores value <= 0
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value; }
  bool Loop() const { return loop_; }
  void SetLoop(bool value) { loop_ = value; }
  int MaxCount() const { return maxCount_; }
  void SetMaxCount(int value); // only above MinCount
  int MinCount() const { return minCount_; }
  void SetMinCount(int value); // only below MaxCount

  bool Pressing() const { return pressing_; }
  bool Repeated() const { return repeated_; }
  int CountAtPress() const { return countAtPress_; }
  bool TimerRunning() const { return timerRunning_; }

  // Count + Increment; beyond a bound it wraps to the other bound with Loop,
  // else stays.
  void Step();

  // A left press on an enabled button (a press of another button or on a
  // disabled one does nothing here). A synthetic press (a tick, the space
  // key) keeps the timer going without recording a press.
  void LeftPress(bool enabled, bool synthetic);
  // Ignored while the timer is meant to be stopped. Answers true when the tick stepped; the owner
  // then raises the press event again as a synthetic press.
  bool Tick(bool enabled);
  // Pointer movement while held: leaving the button stops the repetition.
  void Move(int x, int y, int width, int height);
  // A mouse button's release. Only the left release that ends a recorded
  // press counts: it steps when the press did not repeat and Count is still
  // what it was at the press. Answers whether it ended a press.
  bool Release(bool left);

private:
  int count_ = 0;
  int interval_ = 200;
  int increment_ = 1;
  bool loop_ = true;
  int maxCount_ = 100;
  int minCount_ = -100;
  bool pressing_ = false;
  bool repeated_ = false;
  int countAtPress_ = 0;
  bool timerRunning_ = false;
};

// What both button classes share: the published counter properties, the
// core and the timer that drives it.
class TZyRepeatEngine {
public:
  virtual ~TZyRepeatEngine() = default;

  int Count() const { return core_.Count(); }
  void SetCount(int value) { core_.SetCount(value); }
  int Interval() const { return core_.Interval(); }
  void SetInterval(int value) { core_.SetInterval(value); }
  int Increment() const { return core_.Increment(); }
  void SetIncrement(int value) { core_.SetIncrement(value); }
  bool Loop() const { return core_.Loop(); }
  void SetLoop(bool value) { core_.SetLoop(value); }
  int MaxCount() const { return core_.MaxCount(); }
  void SetMaxCount(int value) { core_.SetMaxCount(value); }
  int MinCount() const { return core_.MinCount(); }
  void SetMinCount(int value) { core_.SetMinCount(value); }
  bool Pressing() const { return core_.Pressing(); }
  bool Repeated() const { return core_.Repeated(); }
  int CountAtPress() const { return core_.CountAtPress(); }

  // Made at the first press; nullptr before.
  QTimer *RepeatTimer() const { return timer_; }
  // What the timer runs on each period.
  void TimerTick();

protected:
  virtual QWidget *Widget() = 0;
  // Copies Count to the sync partner, when there is one.
  virtual void SyncCount() = 0;
  // Raises the press event for a left press at (-1, -1).
  virtual void RaiseRepeatPress() = 0;

  void HandlePress(Qt::MouseButton button, bool synthetic);
  void HandleMove(const QPoint &pos);
  // Answers whether the release ended a press.
  bool HandleRelease(Qt::MouseButton button);
  void ApplyTimer(bool restart);

  TZyRepeatCore core_;

private:
  QTimer *timer_ = nullptr;
};

// The mouse handling of both button classes over their toolkit base. Self
// declares the OnMouseDown and OnMouseUp signals. A tool button stops its
// timer only after the release handlers have run.
template <class Base, class Self, bool StopTimerLate>
class TZyRepeatButton : public Base, public TZyRepeatEngine {
public:
  explicit TZyRepeatButton(QWidget *owner) : Base(owner) {}

  // Another button whose Count follows this one's after every change.
  Self *SyncComponent() const { return sync_; }
  void SetSyncComponent(Self *value) { sync_ = value; }

protected:
  QWidget *Widget() override { return this; }
  void SyncCount() override {
    if (sync_)
      sync_->SetCount(Count());
  }
  void RaiseRepeatPress() override {
    emit static_cast<Self *>(this)->OnMouseDown(Qt::LeftButton, Qt::NoModifier, QPoint(-1, -1));
  }
  void mousePressEvent(QMouseEvent *event) override {
    HandlePress(event->button(), false);
    Base::mousePressEvent(event);
    emit static_cast<Self *>(this)->OnMouseDown(event->button(), event->modifiers(),
                                                event->position().toPoint());
  }
  // The second press of a double click has already arrived as a press of its
  // own; handling this one as a press too would raise OnMouseDown twice.
  void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent *event) override {
    HandleMove(event->position().toPoint());
    Base::mouseMoveEvent(event);
  }
  // Steps first, then the release handlers, then the toolkit's own release
  // (clicked, a default action).
  void mouseReleaseEvent(QMouseEvent *event) override {
    HandleRelease(event->button());
    if (!StopTimerLate)
      ApplyTimer(false);
    emit static_cast<Self *>(this)->OnMouseUp(event->button(), event->modifiers(),
                                              event->position().toPoint());
    Base::mouseReleaseEvent(event);
    if (StopTimerLate)
      ApplyTimer(false);
  }

private:
  QPointer<Self> sync_;
};

class TZyRepeatBtn : public TZyRepeatButton<QPushButton, TZyRepeatBtn, false> {
  Q_OBJECT
public:
  explicit TZyRepeatBtn(QWidget *owner = nullptr);

signals:
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
};

// Takes no keyboard input.
class TZyRepeatSpeedBtn : public TZyRepeatButton<QToolButton, TZyRepeatSpeedBtn, true> {
  Q_OBJECT
public:
  explicit TZyRepeatSpeedBtn(QWidget *owner = nullptr);

signals:
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
};

} // namespace zy
