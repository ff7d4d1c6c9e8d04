#include "ZyEdit.h"

#include <QApplication>
#include <QEvent>

namespace zy {

TZyEdit::TZyEdit(QWidget *parent) : QLineEdit(parent) {}

void TZyEdit::SetColor(TColor value) {
  color_ = value;
  QPalette p = palette();
  // Every colour group, so that the colour also shows while disabled.
  p.setColor(QPalette::Base, ColorToQColor(value, QApplication::palette(this)));
  setPalette(p);
}

void TZyEdit::changeEvent(QEvent *event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && disabledColor_ != clNone)
    SetColor(isEnabled() ? clWindow : disabledColor_);
}

} // namespace zy
