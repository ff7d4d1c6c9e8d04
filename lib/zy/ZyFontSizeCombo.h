#pragma once

// An editable pick of a font size in points; typing takes digits only.

#include "ZyComboBox.h"

namespace zy {

class TZyFontSizeCombo : public TZyComboBox {
  Q_OBJECT
public:
  static constexpr int kSizes[17] = {6,  8,  9,  10, 11, 12, 14, 16, 18,
                                     20, 22, 24, 26, 28, 36, 48, 72};

  // Larger sizes are refused: no screen shows a line of such text.
  static constexpr int kMaxSize = 999;

  explicit TZyFontSizeCombo(QWidget *parent = nullptr);

  // The text as a whole number from 1 to kMaxSize. While the text is no such number
  // (empty, "10.5") the last size it was, or was set to, is answered, so a
  // half-typed size never reaches the settings as 0.
  int FontSize() const;
  // Sets the text and picks the row with it, no row when none has it. A size
  // outside 1..kMaxSize shows but is not kept.
  void SetFontSize(int size);

protected:
  // Passes backspace, "." and digits; refuses every other character with a
  // beep. Keys that type nothing (arrows, Delete) and the dialog keys
  // (Return, Escape, Tab) pass.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  static bool ParseSize(const QString &text, int &size);
  int lastSize_ = 0;
};

} // namespace zy
