#pragma once

// A combo box whose dropped-down list has a width and a row height of its own.

#include <QComboBox>
#include <QStyledItemDelegate>

namespace zy {

// Gives every row one fixed height, never less than a line of the row's font
// (a Windows font name stands for a taller Japanese font here).
class TZyRowHeightDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TZyRowHeightDelegate(int height, QObject *parent)
      : QStyledItemDelegate(parent), height_(height) {}
  int RowHeight() const { return height_; }
  void SetRowHeight(int value) { height_ = value; }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  int height_;
};

class TZyComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TZyComboBox(QWidget *parent = nullptr);

  // Width of the dropped-down list (never narrower than the box itself).
  int DropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int value); // ignores value <= 0
  // Height of the list rows, applied again at every drop-down. An assigned
  // height below the font's line height would clip the text and is raised
  // to it; values <= 0 are ignored.
  int ListItemHeight() const;
  void SetListItemHeight(int value);

  // Raises OnDropDown first, so that its handler can fill the rows.
  void showPopup() override;

signals:
  // The list is about to drop down.
  void OnDropDown();

protected:
  TZyRowHeightDelegate *RowDelegate() const { return delegate_; }
  // Replaces the row delegate (one that draws the rows itself); it keeps the
  // row height of the one it replaces.
  void SetRowDelegate(TZyRowHeightDelegate *delegate);
  void ApplyListItemHeight();

private:
  int dropDownWidth_;
  int listItemHeight_ = 15;
  TZyRowHeightDelegate *delegate_;
};

} // namespace zy
