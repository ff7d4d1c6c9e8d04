#pragma once

// Picks one of 16 named colours, an optional standard colour in the first row,
// or another colour from the colour dialog through the last row.

#include "ZyColors.h"
#include "ZyComboBox.h"

namespace zy {

struct TZyColorRow {
  const char *Name; // UTF-8
  TColor Color;
};

class TZyColorComboBox : public TZyComboBox {
  Q_OBJECT
public:
  static const TZyColorRow kColorRows[16];
  static inline const QString kOtherColorCaption = QStringLiteral("その他...");

  explicit TZyColorComboBox(QWidget *parent = nullptr);

  // clNone while no row is picked.
  TColor SelectColor() const;
  // Picks the row of the colour; a colour of no row becomes CustomColor and
  // picks the last row (without the dialog). clNone picks the standard row
  // when there is one, else no row.
  void SetSelectColor(TColor color);

  TColor StandardColor() const { return standardColor_; }
  void SetStandardColor(TColor value);
  // A non-empty name adds the standard row.
  QString StandardColorName() const { return standardColorName_; }
  void SetStandardColorName(const QString &value);
  bool HasStandardRow() const { return hasStandardRow_; }
  // Whether the standard row is the picked one.
  bool StandardSelected() const { return hasStandardRow_ && currentIndex() == 0; }
  // The colour the last row shows.
  TColor CustomColor() const { return customColor_; }
  void SetCustomColor(TColor value) { customColor_ = value; }

  // The caption a row shows.
  QString RowCaption(int row) const;
  // The colour a row's swatch shows.
  TColor RowColor(int row) const;
  // Draws one row (swatch and caption) into rect; the background is filled
  // by the caller.
  void DrawRow(QPainter &painter, int row, const QRect &rect, const QColor &textColor) const;

signals:
  // The user picked a row (after the colour dialog, for the last row).
  void OnChange();

protected:
  // Asks for another colour; answers false when cancelled. The dialog is
  // owned by the control.
  virtual bool ExecuteColorDialog(TColor &color);
  void paintEvent(QPaintEvent *event) override;

private:
  void Rebuild();
  void UserSelect(int row);
  bool IsLastRow(int row) const { return row >= 0 && row == count() - 1; }

  TColor standardColor_ = clNone;
  QString standardColorName_;
  bool hasStandardRow_ = false;
  TColor customColor_ = clWhite;
};

} // namespace zy
