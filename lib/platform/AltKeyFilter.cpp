#include "AltKeyFilter.h"

#include "AppFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zy {

namespace {

class TAltKeyFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Shortcuts and mnemonics are matched before the key press is
    // delivered, so only a combination nobody took arrives here.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
      return false;
    // Only fields that take typed text: they enable input methods.
    auto *widget = static_cast<QWidget *>(watched);
    if (!widget->testAttribute(Qt::WA_InputMethodEnabled))
      return false;
    return IsAltTyping(*static_cast<QKeyEvent *>(event));
  }
};

} // namespace

bool IsAltTyping(const QKeyEvent &event) {
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
    return false;
  const QString text = event.text();
  return !text.isEmpty() && text.at(0).isPrint();
}

void InstallAltKeyFilter() {
  InstallAppFilterOnce("zyAltKeyFilter",
                       [](QObject *app) -> QObject * { return new TAltKeyFilter(app); });
}

} // namespace zy
