#pragma once

// What stands in for the platform's WinHelp: help files of that system are
// shown by an outside viewer (wine's winhlp32 where installed), started
// through a launcher that the program, or a test, can replace. Also the help
// folders that system registers, read from a wine prefix's registry.

#include <QString>
#include <QStringList>

#include <functional>

namespace zy {

// The WinHelp commands the contents viewer sends.
inline constexpr unsigned HELP_QUIT = 0x0002;
inline constexpr unsigned HELP_COMMAND = 0x0102;

struct TWinHelpCall {
  QString helpFile;
  unsigned command = 0;
  QString data;       // HELP_COMMAND: the macro
  QString workingDir; // relative names in the call are taken from here; empty: the current folder
};

// Answers whether the call was carried out.
using TWinHelpLauncher = std::function<bool(const TWinHelpCall &call)>;

// Replaces the launcher; an empty one brings back the outside viewer.
void SetWinHelpLauncher(TWinHelpLauncher launcher);

// The outside viewer's command line (program and leading arguments, split at
// blanks; double quotes group). Empty: "winhlp32" when it is on PATH, else
// "wine winhlp32.exe" when wine is, else none.
void SetWinHelpCommand(const QString &commandLine);
QStringList WinHelpCommand();

// Sends one call through the launcher. The outside viewer gets
// "-i <topic> <file>" for a JumpID macro and the help file alone for any other
// macro; HELP_QUIT ends the viewer started for that file. False when no viewer
// is installed or it cannot be started.
bool WinHelp(const QString &helpFile, unsigned command, const QString &data,
             const QString &workingDir = QString());

// The parts of a JumpID("file", "id") or JumpID("file>window", "id") macro,
// doubled backslashes made single. False for any other macro.
bool ParseJumpID(const QString &macro, QString *file, QString *window, QString *topic);

// "name=path" for each value of the key Software\Microsoft\Windows\Help of
// the wine prefix ($WINEPREFIX, else ~/.wine), its paths turned into local
// ones through the prefix's drive links. Empty when there is no such key.
QStringList RegisteredHelpPaths();

} // namespace zy
