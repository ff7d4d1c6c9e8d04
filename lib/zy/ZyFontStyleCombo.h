#pragma once

// Picks one of the four font style rows: regular, bold, italic, bold italic.

#include "ZyComboBox.h"
#include <QFlags>

namespace zy {

enum class TFontStyle : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

struct TLookUpRec {
  const char *Name; // UTF-8
  TFontStyles Styles;
};

class TZyFontStyleCombo : public TZyComboBox {
  Q_OBJECT
public:
  static const TLookUpRec kRows[4];

  explicit TZyFontStyleCombo(QWidget *parent = nullptr);

  // The styles of the picked row; none when no row is picked.
  TFontStyles FontStyles() const;
  // Picks the row of the set's bold and italic; a set with underline or
  // strike-out alone keeps the current row.
  void SetFontStyles(TFontStyles styles);
};

} // namespace zy
