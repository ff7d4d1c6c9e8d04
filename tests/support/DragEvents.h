#pragma once

// Drags from another program as the window system hands them to a window:
// each event goes to the deepest widget under the point, and Qt passes it up
// from there to the first widget that accepts drops and takes it.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace zytest {

struct DragOutcome {
  QWidget *under = nullptr; // the deepest widget at the point
  bool entered = false;     // the enter was accepted
  Qt::DropAction action = Qt::IgnoreAction;
};

// An enter, a move and a drop of data at the point of window (in its
// coordinates), copy or move allowed.
inline DragOutcome DragAndDrop(QWidget *window, const QPoint &at, const QMimeData &data) {
  DragOutcome out;
  out.under = window->childAt(at);
  if (!out.under)
    out.under = window;
  const QPoint pos = out.under->mapFrom(window, at);
  const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(pos, allowed, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(out.under, &enter);
  out.entered = enter.isAccepted();
  out.action = enter.dropAction();
  QDragMoveEvent move(pos, allowed, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(out.under, &move);
  QDropEvent drop(pos, allowed, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(out.under, &drop);
  return out;
}

} // namespace zytest
