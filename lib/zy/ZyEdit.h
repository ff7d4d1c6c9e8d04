#pragma once

// A one-line edit that can take a colour of its own while disabled.

#include "ZyColors.h"

#include <QLineEdit>

namespace zy {

class TZyEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TZyEdit(QWidget *parent = nullptr);

  // The background colour (the window colour at first).
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // When set (not clNone), the background while disabled; enabling again
  // returns to the window colour. clNone leaves Color alone.
  TColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(TColor value) { disabledColor_ = value; }

protected:
  void changeEvent(QEvent *event) override;

private:
  TColor color_ = clWindow;
  TColor disabledColor_ = clNone;
};

} // namespace zy
