#pragma once

// The program's help window: one browser window over the HTML help pages
// installed beside the program, made on first use and kept until closed.

#include <QString>

class QTextBrowser;

namespace zy {

// Shows the page (a local HTML file) in the help window, brought to the front.
// Answers false and shows nothing when the page does not exist.
bool ShowHelpPage(const QString &path);

// Closes the help window when it exists.
void CloseHelpWindow();

// The help window while it exists, else null.
QTextBrowser *CurrentHelpWindow();

} // namespace zy
