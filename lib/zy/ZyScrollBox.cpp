/*
 * Turns key presses into scroll bar moves and passes the bars' own actions on as signals. Keys go
 * through setValue, which clamps to the bar's range and triggers no slider action, so they raise
 * neither OnHScroll nor OnVScroll. Keys without a case here go to QScrollArea.
 */
#include "ZyScrollBox.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace zy {

namespace {

// The whole extent the bar scrolls over, content included.
int Range(const QScrollBar *bar) {
  // The maximum already has the last page in view, so the page is added: content 900 high in a
  // view of 300 has maximum 600 and gives 900.
  return bar->maximum() - bar->minimum() + bar->pageStep();
}

void MoveBy(QScrollBar *bar, int delta) {
  bar->setValue(bar->value() + delta);
}

} // namespace

TZyScrollBox::TZyScrollBox(QWidget *parent) : QScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
    // The slider position is already the new one here, while value() is still the old.
    emit OnHScroll(this, action, horizontalScrollBar()->sliderPosition());
  });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
    emit OnVScroll(this, action, verticalScrollBar()->sliderPosition());
  });
}

void TZyScrollBox::keyPressEvent(QKeyEvent *event) {
  QScrollBar *h = horizontalScrollBar();
  QScrollBar *v = verticalScrollBar();
  // Keypad keys carry an extra modifier flag; if it stayed, Home on the keypad would match neither
  // case.
  const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
  const bool none = shift == Qt::NoModifier;
  const bool ctrlAlone = shift == Qt::ControlModifier;
  switch (event->key()) {
  case Qt::Key_PageUp:
    MoveBy(v, -Range(v) / 3);
    break;
  case Qt::Key_PageDown:
    MoveBy(v, Range(v) / 3);
    break;
  case Qt::Key_End:
    if (none)
      h->setValue(Range(h));
    else if (ctrlAlone)
      v->setValue(Range(v));
    break;
  case Qt::Key_Home:
    if (none)
      h->setValue(0);
    else if (ctrlAlone)
      v->setValue(0);
    break;
  case Qt::Key_Left:
    MoveBy(h, ctrlAlone ? -Range(h) / 3 : -h->singleStep());
    break;
  case Qt::Key_Up:
    MoveBy(v, ctrlAlone ? -Range(v) / 3 : -v->singleStep());
    break;
  case Qt::Key_Right:
    MoveBy(h, ctrlAlone ? Range(h) / 3 : h->singleStep());
    break;
  case Qt::Key_Down:
    MoveBy(v, ctrlAlone ? Range(v) / 3 : v->singleStep());
    break;
  default:
    QScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

} // namespace zy
