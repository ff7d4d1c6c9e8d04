#pragma once

// A window that opens takes the keyboard focus, and when the active window
// closes, the window that owns it gets the focus back. Window managers
// mostly do both; an X server without one does neither, and the keys then
// went nowhere until the user clicked a window.

class QWidget;

namespace zy {

// Whether showing the window should activate it: normal windows and dialogs
// that are drawn on the screen and accept the focus (not menus, tool tips,
// splash screens, tool windows or windows shown without activating).
bool TakesActivation(const QWidget *window);

// Installs, once, the application-wide filter that activates such a window
// when it is shown and, when it hides while active, the visible window that
// owns it. Needs a QApplication.
void InstallWindowActivation();

} // namespace zy
