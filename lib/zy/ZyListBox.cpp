/*
 * Measures rows as they are inserted, keeps the greatest width in maxExtent_ and stretches the
 * horizontal scroll bar to reach it. The base class computes its own range on every layout pass,
 * so the stretching is repeated after it in updateGeometries.
 */
#include "ZyListBox.h"

#include "ZyComboBox.h"

#include <QScrollBar>

#include <algorithm>

namespace zy {

TZyListBox::TZyListBox(QWidget *parent) : QListWidget(parent) {
  setItemDelegate(new TZyRowHeightDelegate(15, this));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TZyListBox::rowsInserted(const QModelIndex &parent, int start, int end) {
  QListWidget::rowsInserted(parent, start, end);
  const QFontMetrics metrics(font());
  for (int row = start; row <= end; ++row) {
    const QString text = model()->index(row, 0, parent).data().toString();
    // Capped before the cast to quint16, which would otherwise wrap a very wide row to a small
    // number.
    const int width = std::min(metrics.horizontalAdvance(text + QLatin1Char('X')), 0xFFFF);
    if (width > maxExtent_)
      maxExtent_ = quint16(width);
  }
  updateGeometries();
}

void TZyListBox::updateGeometries() {
  QListWidget::updateGeometries();
  QScrollBar *bar = horizontalScrollBar();
  // An extent of 500 in a viewport 300 wide needs a maximum of 200; a larger range from the base
  // class stands.
  const int maximum = std::max(bar->maximum(), int(maxExtent_) - viewport()->width());
  if (maximum > bar->maximum()) {
    bar->setRange(0, maximum);
    bar->setPageStep(viewport()->width());
  }
}

} // namespace zy
