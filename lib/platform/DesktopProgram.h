#pragma once

// The program the desktop opens a file with, found by the desktop's own
// lookup (xdg-mime: the file's type, then that type's default entry) and the
// desktop entry's command.

#include <QString>
#include <QStringList>

namespace zy {

// The desktop entry id (e.g. "org.gnome.gedit.desktop") of the program the
// desktop opens the file with; empty when the lookup gives none.
QString DesktopEntryFor(const QString &path);

// The Exec line of a desktop entry's own group, found by its id in the
// applications folders of the user's and the system's data folders; empty
// when none, and when the entry says more than one or that it is started
// otherwise (by D-Bus).
QString DesktopEntryCommand(const QString &entryId);

// The words a POSIX shell makes of a command line that is one simple command
// it can be sure of: quotes and backslashes undone. False for any expansion,
// redirection, list, pipe, comment or pattern, which it cannot follow.
bool SplitSimpleCommand(const QString &text, QStringList &words);

enum class TWineJudgement { NotWine, Wine, Unknown };

// What a desktop entry's Exec line runs: wine or one of its front-ends
// (through env, sh -c, flatpak and any other program that runs its
// arguments; links on the way followed), something else, or not known
// (a line or a shell command it cannot follow, a program not found).
TWineJudgement JudgeDesktopCommand(const QString &exec);

// Whether the desktop would open the file with a program that is known and
// is not wine (by its entry's id and by what its command runs).
bool DesktopProgramKnownNotWine(const QString &path);

} // namespace zy
