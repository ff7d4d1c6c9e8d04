#pragma once

// The program the desktop opens a file with, found by the desktop's own
// lookup (xdg-mime: the file's type, then that type's default entry) and the
// desktop entry's command.

#include <QString>

namespace zy {

// The desktop entry id (e.g. "org.gnome.gedit.desktop") of the program the
// desktop opens the file with; empty when the lookup gives none.
QString DesktopEntryFor(const QString &path);

// The Exec line of a desktop entry, found by its id in the applications
// folders of the user's and the system's data folders; empty when none.
QString DesktopEntryCommand(const QString &entryId);

// Whether the desktop would open the file with a program that is known and
// is not wine (by its entry's id and by every word of its command).
bool DesktopProgramKnownNotWine(const QString &path);

} // namespace zy
