#pragma once

// Picks one of the installed font families, or a name that is drawn through
// one of them (a font substitution).

#include "ZyComboBox.h"

namespace zy {

class TZyFontNameCombo : public TZyComboBox {
  Q_OBJECT
public:
  explicit TZyFontNameCombo(QWidget *parent = nullptr);

  // The picked family. A name assigned that no row matches (a font that is
  // not installed, such as a stored Windows font name) is kept and answered
  // until a row is picked, so that saving settings never loses it. A name
  // drawn through an installed family shows as that family's row and is
  // kept the same way.
  QString FontName() const;
  void SetFontName(const QString &name);

private:
  QString fontName_;
  int drawingRow_ = -1; // the row that shows fontName_ drawn through it
};

} // namespace zy
