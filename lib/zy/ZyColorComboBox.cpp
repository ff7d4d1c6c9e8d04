/*
 * Shows colour rows as a swatch with a caption, painted by DrawRow both in the list, through the
 * delegate, and in the closed box, through paintEvent. The items carry no text, only a colour as
 * item data. Rebuild lays them out as the optional standard row, the 16 fixed colours and the last
 * row for another colour; RowColor and RowCaption rely on that order, so the three must change
 * together. OnChange comes from UserSelect alone, so setting the colour from code does not raise
 * it.
 */
#include "ZyColorComboBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace zy {

const TZyColorRow TZyColorComboBox::kColorRows[16] = {
    {"黒", RgbColor(0, 0, 0)},         {"茶色", RgbColor(128, 0, 0)},
    {"緑", RgbColor(0, 128, 0)},       {"オリーブ", RgbColor(128, 128, 0)},
    {"紺", RgbColor(0, 0, 128)},       {"紫", RgbColor(128, 0, 128)},
    {"青緑", RgbColor(0, 128, 128)},   {"灰色", RgbColor(128, 128, 128)},
    {"銀色", RgbColor(192, 192, 192)}, {"赤", RgbColor(255, 0, 0)},
    {"黄緑", RgbColor(0, 255, 0)},     {"黄", RgbColor(255, 255, 0)},
    {"青", RgbColor(0, 0, 255)},       {"赤紫", RgbColor(255, 0, 255)},
    {"水色", RgbColor(0, 255, 255)},   {"白", RgbColor(255, 255, 255)},
};

namespace {

// Draws the rows of the dropped-down list.
class TZyColorRowDelegate : public TZyRowHeightDelegate {
public:
  TZyColorRowDelegate(TZyColorComboBox *combo, int height)
      : TZyRowHeightDelegate(height, combo), combo_(combo) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect,
                      option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    // DrawRow changes the pen and brush, and the view goes on using this painter for other rows.
    painter->save();
    combo_->DrawRow(*painter, index.row(), option.rect,
                    option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->restore();
  }

private:
  TZyColorComboBox *combo_;
};

} // namespace

TZyColorComboBox::TZyColorComboBox(QWidget *parent) : TZyComboBox(parent) {
  resize(80, height());
  SetRowDelegate(new TZyColorRowDelegate(this, ListItemHeight()));
  Rebuild();
  connect(this, &QComboBox::activated, this, &TZyColorComboBox::UserSelect);
}

void TZyColorComboBox::Rebuild() {
  // Refilling moves the current index, which would signal picks nobody made. The earlier blocking
  // state is restored afterwards, so a caller's own block stays in force.
  const bool blocked = blockSignals(true);
  clear();
  if (hasStandardRow_)
    addItem(QString(), standardColor_);
  for (const TZyColorRow &row : kColorRows)
    addItem(QString(), row.Color);
  addItem(QString(), clNone);
  // Adding the first item to an empty combo box selects it, so the selection is cleared once the
  // rows are in.
  setCurrentIndex(-1);
  blockSignals(blocked);
}

// The rebuild drops the current pick, so set the standard colour and its name before the selected
// colour.
void TZyColorComboBox::SetStandardColor(TColor value) {
  standardColor_ = value;
  Rebuild();
}

void TZyColorComboBox::SetStandardColorName(const QString &value) {
  standardColorName_ = value;
  hasStandardRow_ = !value.isEmpty();
  Rebuild();
}

TColor TZyColorComboBox::RowColor(int row) const {
  if (IsLastRow(row))
    return customColor_;
  if (hasStandardRow_ && row == 0)
    return standardColor_;
  // With a standard row the fixed colours start at row 1: row 3 then shows kColorRows[2], without
  // it kColorRows[3].
  const int colorRow = row - (hasStandardRow_ ? 1 : 0);
  return colorRow >= 0 && colorRow < 16 ? kColorRows[colorRow].Color : clNone;
}

QString TZyColorComboBox::RowCaption(int row) const {
  if (IsLastRow(row))
    return kOtherColorCaption;
  if (hasStandardRow_ && row == 0)
    return standardColorName_;
  const int colorRow = row - (hasStandardRow_ ? 1 : 0);
  return colorRow >= 0 && colorRow < 16 ? QString::fromUtf8(kColorRows[colorRow].Name) : QString();
}

TColor TZyColorComboBox::SelectColor() const {
  const int row = currentIndex();
  return row < 0 ? clNone : RowColor(row);
}

void TZyColorComboBox::SetSelectColor(TColor color) {
  if (color == clNone) {
    setCurrentIndex(hasStandardRow_ ? 0 : -1);
    return;
  }
  // The search skips the last row and runs upwards, so a fixed colour wins over an equal standard
  // colour. With white as the standard colour there are 18 rows, and white picks row 16, not row
  // 0.
  for (int row = count() - 2; row >= 0; --row)
    if (itemData(row).toUInt() == color) {
      setCurrentIndex(row);
      return;
    }
  customColor_ = color;
  setCurrentIndex(count() - 1);
  // If the last row was already picked, the index does not change and the new custom colour would
  // not show without this repaint.
  update();
}

bool TZyColorComboBox::ExecuteColorDialog(TColor &color) {
  const QColor chosen = QColorDialog::getColor(ColorToQColor(color, palette()), this);
  if (!chosen.isValid())
    return false;
  color = QColorToColor(chosen);
  return true;
}

void TZyColorComboBox::UserSelect(int row) {
  if (IsLastRow(row)) {
    // The dialog works on a copy, so cancelling keeps the earlier custom colour. The last row
    // stays picked and OnChange is still raised.
    TColor color = customColor_;
    if (ExecuteColorDialog(color))
      customColor_ = color;
    update();
  }
  emit OnChange();
}

void TZyColorComboBox::DrawRow(QPainter &painter, int row, const QRect &rect,
                               const QColor &textColor) const {
  const bool enabled = isEnabled();
  const QColor face = ColorToQColor(clBtnFace, palette());
  painter.setPen(enabled ? QColor(Qt::black) : face);
  painter.setBrush(enabled ? ColorToQColor(RowColor(row), palette()) : face);
  // In a rect 100 pixels wide starting at 0, right() is 99: the swatch runs from 2 to 49 and the
  // caption starts at 53. A narrower box shrinks the swatch, not the caption.
  painter.drawRect(
      QRect(QPoint(rect.left() + 2, rect.top() + 2), QPoint(rect.right() - 50, rect.bottom() - 2)));
  painter.setPen(enabled ? textColor : ColorToQColor(clGrayText, palette()));
  painter.setBrush(Qt::NoBrush);
  const QRect text(rect.right() - 46, rect.top(), 46, rect.height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, RowCaption(row));
}

void TZyColorComboBox::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0)
    return;
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  DrawRow(painter, currentIndex(), field, palette().color(QPalette::Text));
}

} // namespace zy
