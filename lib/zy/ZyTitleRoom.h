#pragma once

// Window managers draw a window's title in a bold face of about the
// application's size, between the window's icon and its buttons; a window
// narrower than that shows its title cut.

#include <QString>

class QMessageBox;
class QWidget;

namespace zy {

// The width a top-level window needs for its title to show whole.
int TitleBarWidth(const QString &title);

// The window at least that wide from now on.
void KeepTitleWhole(QWidget *window);

// The same for a message box, which sets its own size when it shows.
void KeepTitleWhole(QMessageBox *box);

} // namespace zy
