#include "WindowActivation.h"

#include "AppFilter.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zy {

namespace {

class TWindowActivation : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() ||
        !watched->isWidgetType())
      return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || !TakesActivation(window))
      return false;
    if (type == QEvent::Show) {
      ++shows_;
      lastShown_ = window;
      window->activateWindow();
      return false;
    }
    // Hidden while another window had the focus: that one keeps it. (An
    // active window is no longer active when its hide event comes.)
    QWidget *active = QApplication::activeWindow();
    if ((active && active != window) || !window->parentWidget())
      return false;
    QWidget *owner = window->parentWidget()->window();
    // After the hide has run its course: the closing dialog may open the
    // next window, which is activated then and wins. The platform tells the
    // loss of the focus a moment later, so the hidden window may still count
    // as active then.
    QTimer::singleShot(0, owner,
                       [this, owner, hidden = QPointer<QWidget>(window), showsAtHide = shows_] {
                         // A window shown since (by the closing dialog's own handlers) takes
                         // the focus, even before the platform has told it so.
                         if (shows_ != showsAtHide && lastShown_ && lastShown_->isVisible())
                           return;
                         QWidget *active = QApplication::activeWindow();
                         if (active && active != hidden && active->isVisible())
                           return;
                         if (owner->isVisible() && !owner->isMinimized())
                           owner->activateWindow();
                       });
    return false;
  }

private:
  unsigned shows_ = 0;
  QPointer<QWidget> lastShown_;
};

} // namespace

bool TakesActivation(const QWidget *window) {
  const Qt::WindowType type = window->windowType();
  return (type == Qt::Window || type == Qt::Dialog) &&
         !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
         !window->testAttribute(Qt::WA_DontShowOnScreen) &&
         !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void InstallWindowActivation() {
  InstallAppFilterOnce("zyWindowActivation",
                       [](QObject *app) -> QObject * { return new TWindowActivation(app); });
}

} // namespace zy
