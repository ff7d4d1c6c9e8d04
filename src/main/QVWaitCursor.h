#pragma once

// The hourglass for the lifetime of the object: every way out of a handler
// restores the cursor it found.

#include <QApplication>

class TQVWaitCursor {
public:
  explicit TQVWaitCursor(Qt::CursorShape shape = Qt::WaitCursor) {
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(shape);
      active_ = true;
    }
  }
  ~TQVWaitCursor() {
    if (active_)
      QApplication::restoreOverrideCursor();
  }
  TQVWaitCursor(const TQVWaitCursor &) = delete;
  TQVWaitCursor &operator=(const TQVWaitCursor &) = delete;

private:
  bool active_ = false;
};
