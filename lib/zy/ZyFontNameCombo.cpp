#include "ZyFontNameCombo.h"

#include "lib/platform/FontSubstitutes.h"

#include <QFontDatabase>

namespace zy {

TZyFontNameCombo::TZyFontNameCombo(QWidget *parent) : TZyComboBox(parent) {
  SetListItemHeight(16);
  addItems(QFontDatabase::families());
  // The stored Japanese font names are fonts the user can pick as well.
  addItems(SubstitutedFontNames());
  setCurrentIndex(count() > 0 ? 0 : -1);
  fontName_ = currentText();
}

QString TZyFontNameCombo::FontName() const {
  return currentIndex() >= 0 ? currentText() : fontName_;
}

void TZyFontNameCombo::SetFontName(const QString &name) {
  fontName_ = name;
  const int row = findText(name, Qt::MatchFixedString); // letter case ignored
  setCurrentIndex(row);
  // Shown while no row is picked.
  setPlaceholderText(row < 0 ? name : QString());
}

} // namespace zy
