/*
 * Lists the installed families and answers the picked row's text or, failing that, the name last
 * assigned. An assigned name without a row of its own is looked up through DrawingFamily, and
 * drawingRow_ marks the row standing in for it. Moving to another row drops the mark, so returning
 * there picks the family itself.
 */
#include "ZyFontNameCombo.h"

#include "lib/platform/FontSubstitutes.h"

#include <QFontDatabase>

namespace zy {

TZyFontNameCombo::TZyFontNameCombo(QWidget *parent) : TZyComboBox(parent) {
  SetListItemHeight(16);
  addItems(QFontDatabase::families());
  setCurrentIndex(count() > 0 ? 0 : -1);
  fontName_ = currentText();
  connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (row != drawingRow_)
      drawingRow_ = -1;
  });
}

QString TZyFontNameCombo::FontName() const {
  return currentIndex() >= 0 && currentIndex() != drawingRow_ ? currentText() : fontName_;
}

void TZyFontNameCombo::SetFontName(const QString &name) {
  fontName_ = name;
  int row = findText(name, Qt::MatchFixedString); // letter case ignored
  const QString drawing = row < 0 ? DrawingFamily(name) : QString();
  if (!drawing.isEmpty())
    row = findText(drawing, Qt::MatchFixedString);
  setCurrentIndex(row);
  // Assigned even when the index did not change: currentIndexChanged then stays silent and would
  // leave an old mark.
  drawingRow_ = drawing.isEmpty() ? -1 : row;
  // Shown while no row is picked.
  setPlaceholderText(row < 0 ? name : QString());
}

} // namespace zy
