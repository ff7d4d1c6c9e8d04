#include "ZyTitleRoom.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

namespace zy {

int TitleBarWidth(const QString &title) {
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics fm(font);
  // The icon and three buttons (minimise, maximise, close), each about a
  // title bar high and square, and the frame's margins.
  const int button = fm.height() + 10;
  return fm.horizontalAdvance(title) + 4 * button + 24;
}

void KeepTitleWhole(QWidget *window) {
  window->setMinimumWidth(std::max(window->minimumWidth(), TitleBarWidth(window->windowTitle())));
}

void KeepTitleWhole(QMessageBox *box) {
  // The box takes its layout's minimum width when it shows: a spacer across
  // the layout holds that open.
  auto *grid = qobject_cast<QGridLayout *>(box->layout());
  if (!grid)
    return;
  const QMargins margins = grid->contentsMargins();
  const int width = TitleBarWidth(box->windowTitle()) - margins.left() - margins.right();
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace zy
