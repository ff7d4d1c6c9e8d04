#include "lib/platform/WindowActivation.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// Which windows are activated as they show: menus, tool tips and windows
// drawn for a picture only (the hidden browser of the thumbnail makers)
// must leave the focus where it is.
TEST(WindowActivation, OnlyWindowsAndDialogsOnTheScreenTakeTheFocus) {
  struct Case {
    const char *name;
    std::function<QWidget *()> make;
    bool takes;
  };
  const Case cases[] = {
      {"window", [] { return new QWidget; }, true},
      {"dialog", [] { return new QDialog; }, true},
      {"menu", [] { return new QMenu; }, false},
      {"tool tip", [] { return new QWidget(nullptr, Qt::ToolTip); }, false},
      {"splash", [] { return new QWidget(nullptr, Qt::SplashScreen); }, false},
      {"tool window", [] { return new QWidget(nullptr, Qt::Tool); }, false},
      {"no focus", [] { return new QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus); },
       false},
      {"shown without activating",
       [] {
         auto *w = new QWidget;
         w->setAttribute(Qt::WA_ShowWithoutActivating);
         return w;
       },
       false},
      {"not on the screen",
       [] {
         auto *w = new QWidget;
         w->setAttribute(Qt::WA_DontShowOnScreen);
         return w;
       },
       false},
  };
  for (const Case &c : cases) {
    const std::unique_ptr<QWidget> window(c.make());
    EXPECT_EQ(zy::TakesActivation(window.get()), c.takes) << c.name;
  }
}

} // namespace
