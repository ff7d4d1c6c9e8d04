/*
 * Offers the sizes of kSizes and free typing, and remembers the last usable number in lastSize_.
 * Text changes, typed or set by a row, pass through ParseSize, which overwrites lastSize_ only on
 * success; FontSize falls back on it. The event filter screens key presses before the line edit
 * sees them.
 */
#include "ZyFontSizeCombo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace zy {

TZyFontSizeCombo::TZyFontSizeCombo(QWidget *parent) : TZyComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  SetListItemHeight(16);
  for (int size : kSizes)
    addItem(QString::number(size), size);
  setCurrentIndex(0);
  lastSize_ = kSizes[0];
  lineEdit()->installEventFilter(this);
  connect(this, &QComboBox::editTextChanged, this, [this](const QString &text) {
    int size;
    if (ParseSize(text, size))
      lastSize_ = size;
  });
}

bool TZyFontSizeCombo::ParseSize(const QString &text, int &size) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value <= 0 || value > kMaxSize)
    return false;
  size = value;
  return true;
}

int TZyFontSizeCombo::FontSize() const {
  int size;
  return ParseSize(currentText(), size) ? size : lastSize_;
}

void TZyFontSizeCombo::SetFontSize(int size) {
  const QString text = QString::number(size);
  if (size > 0 && size <= kMaxSize)
    lastSize_ = size;
  const int row = findText(text);
  if (row >= 0) {
    setCurrentIndex(row);
  } else {
    // Clears the edit text, so the new text must follow; the empty text in between fails ParseSize
    // and leaves lastSize_ alone.
    setCurrentIndex(-1);
    setEditText(text);
  }
}

bool TZyFontSizeCombo::eventFilter(QObject *watched, QEvent *event) {
  if (watched != lineEdit() || event->type() != QEvent::KeyPress)
    return QComboBox::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  switch (key->key()) {
  // Several of these keys carry a control character as their text, which the test below would
  // refuse with a beep.
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Escape:
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Delete:
  case Qt::Key_Backspace:
    return false;
  default:
    break;
  }
  const QString text = key->text();
  if (text.isEmpty())
    return false;
  if (text.size() == 1 && (text[0] == u'.' || (text[0] >= u'0' && text[0] <= u'9')))
    return false;
  QApplication::beep();
  return true;
}

} // namespace zy
