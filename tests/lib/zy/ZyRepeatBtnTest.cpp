#include "ZyRepeatBtn.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zy;

namespace {

// Plays a script through the core: P left press, p other press, T tick,
// R left release, r other release, O pointer outside, I pointer inside,
// S synthetic press (space key), D tick while disabled, C a press handler
// that sets Count itself (to 10).
void Play(TZyRepeatCore &core, const std::string &script) {
  for (char c : script) {
    switch (c) {
    case 'P':
      core.LeftPress(true, false);
      break;
    case 'p':
      break; // the core ignores other buttons' presses
    case 'T':
      core.Tick(true);
      break;
    case 'D':
      core.Tick(false);
      break;
    case 'R':
      core.Release(true);
      break;
    case 'r':
      core.Release(false);
      break;
    case 'O':
      core.Move(-3, 5, 20, 20);
      break;
    case 'I':
      core.Move(5, 5, 20, 20);
      break;
    case 'S':
      core.LeftPress(true, true);
      break;
    case 'C':
      core.SetCount(10);
      break;
    }
  }
}

// A repeat button on a shown owner.
struct ShownButton {
  QWidget owner;
  TZyRepeatBtn *btn = new TZyRepeatBtn(&owner);
  ShownButton() {
    btn->resize(30, 20);
    owner.show();
  }
};

} // namespace

TEST(ZyRepeatCore, StepWrapsToTheOtherBoundOnlyWithLoop) {
  struct Case {
    int count, increment;
    bool loop;
    int expected;
  };
  const Case cases[] = {
      {100, 1, true, -100}, {100, 1, false, 100}, {-100, -1, true, 100}, {-100, -1, false, -100},
      {99, 5, true, -100},  {99, 5, false, 99},   {-99, -5, true, 100},  {0, 1, true, 1},
      {5, -1, false, 4},    {100, 0, false, 100},
  };
  for (const Case &c : cases) {
    TZyRepeatCore core;
    core.SetCount(c.count);
    core.SetIncrement(c.increment);
    core.SetLoop(c.loop);
    Play(core, "PR");
    EXPECT_EQ(core.Count(), c.expected) << c.count << " + " << c.increment << " loop " << c.loop;
  }
}

TEST(ZyRepeatCore, EventOrdersStepAsOneClickOrOneStepPerTick) {
  struct Case {
    const char *script;
    int count;
    bool timerRunning;
  };
  const Case cases[] = {
      {"PR", 1, false},                      // a click steps once
      {"PTTTR", 3, false},                   // held three intervals; the release adds none
      {"PTTT", 3, true},                     // still held: the timer runs on
      {"PRT", 1, false},                     // a late tick after the release steps nothing
      {"PTOTR", 1, false},                   // nor one queued after the pointer left
      {"PRR", 1, false},                     // a second release has no press to end
      {"R", 0, false},                       // a release without a press
      {"prR", 0, false},                     // other buttons never step
      {"PrR", 1, false},                     // another button's release keeps the left press
      {"PrTR", 1, false},                    //   and its repetition
      {"POR", 1, false},                     // dragged off before any tick: the release steps once
      {"PTOR", 1, false},                    // dragged off after a tick: repetition stops
      {"POIT", 0, false},                    // coming back does not resume it
      {"ST", 0, false},                      // space: the first tick stops the timer
      {"S", 0, true},      {"PD", 0, false}, // disabled while held: the timer stops
      {"PPR", 1, false},                     // a repeated press record is one click
      {"PCR", 10, false},                    // the handler moved Count: the release adds none
      {"CPR", 11, false},                    //   but a change before the press does not count
  };
  for (const Case &c : cases) {
    TZyRepeatCore core;
    Play(core, c.script);
    EXPECT_EQ(core.Count(), c.count) << c.script;
    EXPECT_EQ(core.TimerRunning(), c.timerRunning) << c.script;
    if (std::string(c.script).ends_with('R')) {
      EXPECT_FALSE(core.Pressing()) << c.script;
    }
  }
}

TEST(ZyRepeatCore, PropertyRules) {
  TZyRepeatCore core;
  core.SetMinCount(10);
  core.SetMaxCount(5); // not above MinCount 10
  EXPECT_EQ(core.MaxCount(), 100);
  core.SetMaxCount(10);
  EXPECT_EQ(core.MaxCount(), 100);
  core.SetMinCount(100); // not below MaxCount
  EXPECT_EQ(core.MinCount(), 10);
  core.SetInterval(0);
  core.SetInterval(-5);
  EXPECT_EQ(core.Interval(), 200);
  core.SetInterval(400);
  EXPECT_EQ(core.Interval(), 400);
  core.SetCount(1000); // any value
  EXPECT_EQ(core.Count(), 1000);
  Play(core, "P");
  EXPECT_EQ(core.CountAtPress(), 1000);
  EXPECT_FALSE(core.Repeated());
  Play(core, "T");
  EXPECT_TRUE(core.Repeated());
}

TEST(ZyRepeatBtn, HoldRaisesMouseDownPerTickAndTheReleaseAddsNoStep) {
  ShownButton shown;
  TZyRepeatBtn *btn = shown.btn;
  EXPECT_EQ(btn->parentWidget(), &shown.owner);
  QSignalSpy downs(btn, &TZyRepeatBtn::OnMouseDown);
  QSignalSpy ups(btn, &TZyRepeatBtn::OnMouseUp);
  QSignalSpy clicks(btn, &QPushButton::clicked);

  QTest::mousePress(btn, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_NE(btn->RepeatTimer(), nullptr);
  EXPECT_TRUE(btn->RepeatTimer()->isActive());
  EXPECT_EQ(btn->RepeatTimer()->interval(), 200);
  for (int i = 0; i < 3; ++i)
    btn->TimerTick();
  EXPECT_EQ(downs.count(), 4);
  EXPECT_EQ(downs[1][2].toPoint(), QPoint(-1, -1));
  EXPECT_EQ(btn->Count(), 3);
  QTest::mouseRelease(btn, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(btn->Count(), 3);
  EXPECT_FALSE(btn->RepeatTimer()->isActive());
  EXPECT_EQ(ups.count(), 1);

  // A short click steps exactly once, clicked signal included.
  clicks.clear();
  QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(btn->Count(), 4);
  EXPECT_EQ(clicks.count(), 1);
  // A right click never steps, even on a fresh counter.
  auto *fresh = new TZyRepeatBtn(&shown.owner);
  fresh->resize(30, 20);
  fresh->show();
  QTest::mouseClick(fresh, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseClick(fresh, Qt::MiddleButton, {}, QPoint(5, 5));
  EXPECT_EQ(fresh->Count(), 0);
}

TEST(ZyRepeatBtn, DragOffStopsRepetitionAndSpaceRaisesOnePress) {
  ShownButton shown;
  TZyRepeatBtn *btn = shown.btn;
  QTest::mousePress(btn, Qt::LeftButton, {}, QPoint(5, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 5), btn->mapToGlobal(QPointF(60, 5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(btn, &move);
  EXPECT_FALSE(btn->RepeatTimer()->isActive());
  QTest::mouseRelease(btn, Qt::LeftButton, {}, QPoint(60, 5));
  EXPECT_EQ(btn->Count(), 1);

  QSignalSpy downs(btn, &TZyRepeatBtn::OnMouseDown);
  btn->setFocus();
  QTest::keyClick(btn, Qt::Key_Space);
  EXPECT_EQ(downs.count(), 1);
  EXPECT_TRUE(btn->RepeatTimer()->isActive());
  btn->TimerTick();
  EXPECT_FALSE(btn->RepeatTimer()->isActive());
  EXPECT_EQ(btn->Count(), 1);
  EXPECT_EQ(downs.count(), 1);
  // A held space key raises the press event at every key-down.
  QTest::keyPress(btn, Qt::Key_Space);
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(btn, &again);
  QTest::keyRelease(btn, Qt::Key_Space);
  EXPECT_EQ(downs.count(), 3);
  EXPECT_EQ(btn->Count(), 1);
}

TEST(ZyRepeatBtn, ADoubleClickIsTwoClicks) {
  ShownButton shown;
  TZyRepeatBtn *btn = shown.btn;
  QSignalSpy downs(btn, &TZyRepeatBtn::OnMouseDown);
  // The events of a double click as the window system delivers them.
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(5, 5), btn->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(btn, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_EQ(btn->Count(), 2);
  EXPECT_EQ(downs.count(), 2);
  EXPECT_FALSE(btn->Pressing());
  EXPECT_FALSE(btn->RepeatTimer()->isActive());
}

TEST(ZyRepeatSpeedBtn, SyncPartnersShareOneCounter) {
  QWidget owner;
  auto *prior = new TZyRepeatSpeedBtn(&owner);
  auto *next = new TZyRepeatSpeedBtn(&owner);
  prior->SetIncrement(-1);
  for (auto *b : {prior, next}) {
    b->resize(20, 20);
    b->SetMinCount(1);
    b->SetMaxCount(5);
    b->SetCount(1);
    b->SetInterval(400);
  }
  prior->SetSyncComponent(next);
  next->SetSyncComponent(prior);
  owner.show();
  QTest::mouseClick(prior, Qt::LeftButton, {}, QPoint(3, 3)); // wraps 1 -> 5
  EXPECT_EQ(prior->Count(), 5);
  EXPECT_EQ(next->Count(), 5);
  QTest::mousePress(next, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(next->RepeatTimer()->interval(), 400);
  next->TimerTick(); // 5 -> 1
  next->TimerTick(); // 1 -> 2
  EXPECT_EQ(prior->Count(), 2);
  QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(next->Count(), 2);
  EXPECT_EQ(prior->Count(), 2);
  EXPECT_FALSE(next->RepeatTimer()->isActive());
  // Disabled buttons neither record presses nor repeat.
  next->setEnabled(false);
  QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(next->Count(), 2);
}
