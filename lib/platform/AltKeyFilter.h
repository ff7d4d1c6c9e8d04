#pragma once

// Alt with a letter is a command key in this program's dialogs and menus,
// never typing: an Alt combination that no shortcut or mnemonic takes must
// not put its letter into the text field that has the focus (X11 hands the
// letter along with the key, and Qt's text fields accept it).

class QKeyEvent;
class QObject;

namespace zy {

// Whether the key press would type its text into a text field although Alt
// is held (without Ctrl or Meta, which some layouts use to compose).
bool IsAltTyping(const QKeyEvent &event);

// Installs, once, the application-wide filter that drops such key presses
// before a text field sees them. Needs a QApplication.
void InstallAltKeyFilter();

} // namespace zy
