/*
 * Gives the dropped-down list its own width and row height, both applied again each time it opens.
 * The combo box keeps the requested height and the delegate holds the one in effect.
 */
#include "ZyComboBox.h"

#include <QAbstractItemView>
#include <QPointer>

#include <algorithm>

namespace zy {

QSize TZyRowHeightDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(std::max(height_, option.fontMetrics.height()));
  return size;
}

TZyComboBox::TZyComboBox(QWidget *parent)
    : QComboBox(parent), dropDownWidth_(width()), delegate_(new TZyRowHeightDelegate(15, this)) {
  setItemDelegate(delegate_);
  ApplyListItemHeight();
}

void TZyComboBox::SetDropDownWidth(int value) {
  if (value > 0)
    dropDownWidth_ = value;
}

int TZyComboBox::ListItemHeight() const {
  return delegate_->RowHeight();
}

void TZyComboBox::SetListItemHeight(int value) {
  if (value <= 0)
    return;
  listItemHeight_ = value;
  ApplyListItemHeight();
}

void TZyComboBox::ApplyListItemHeight() {
  // A request of 15 with a font line of 18 gives rows of 18. The request itself stays 15, so a
  // smaller font later brings the rows back down.
  delegate_->SetRowHeight(std::max(listItemHeight_, view()->fontMetrics().height()));
}

void TZyComboBox::SetRowDelegate(TZyRowHeightDelegate *delegate) {
  delegate->SetRowHeight(delegate_->RowHeight());
  // Older Qt versions delete the replaced delegate themselves.
  const QPointer<TZyRowHeightDelegate> old = delegate_;
  setItemDelegate(delegate);
  // The guarded pointer is null if setItemDelegate already deleted the old delegate, which makes
  // this delete do nothing.
  delete old.data();
  delegate_ = delegate;
}

void TZyComboBox::showPopup() {
  emit OnDropDown();
  ApplyListItemHeight();
  view()->setMinimumWidth(dropDownWidth_);
  QComboBox::showPopup();
}

} // namespace zy
