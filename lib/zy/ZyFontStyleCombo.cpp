/*
 * Shows the rows of kRows and stores each row's flags as an integer in the item data, from which
 * FontStyles rebuilds the set. SetFontStyles goes the other way through fixed indexes into kRows,
 * so the order of that table and those indexes must agree.
 */
#include "ZyFontStyleCombo.h"

namespace zy {

const TLookUpRec TZyFontStyleCombo::kRows[4] = {
    {"標準", {}},
    {"ﾎﾞｰﾙﾄﾞ", TFontStyle::Bold},
    {"ｲﾀﾘｯｸ", TFontStyle::Italic},
    {"ﾎﾞｰﾙﾄﾞｲﾀﾘｯｸ", TFontStyle::Bold | TFontStyle::Italic},
};

TZyFontStyleCombo::TZyFontStyleCombo(QWidget *parent) : TZyComboBox(parent) {
  SetListItemHeight(16);
  for (const TLookUpRec &row : kRows)
    addItem(QString::fromUtf8(row.Name), int(row.Styles.toInt()));
  setCurrentIndex(0);
}

TFontStyles TZyFontStyleCombo::FontStyles() const {
  const int row = currentIndex();
  return row >= 0 ? TFontStyles::fromInt(itemData(row).toInt()) : TFontStyles();
}

void TZyFontStyleCombo::SetFontStyles(TFontStyles styles) {
  const bool bold = styles.testFlag(TFontStyle::Bold);
  const bool italic = styles.testFlag(TFontStyle::Italic);
  int row;
  // Underline and strike-out are ignored beside bold or italic: Bold | Underline picks row 1.
  if (!styles)
    row = 0;
  else if (bold && italic)
    row = 3;
  else if (bold)
    row = 1;
  else if (italic)
    row = 2;
  else
    return;
  setCurrentIndex(findText(QString::fromUtf8(kRows[row].Name)));
}

} // namespace zy
