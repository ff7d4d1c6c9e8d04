#pragma once

// The program's main block: one running instance per user, the data module
// and the main window, the message loop until the main window closes.

#include <QApplication>
#include <QString>
#include <QStringList>

// The name of the per-user lock that makes the running instance.
inline constexpr char kInstanceLockName[] = "__ZY_PANDREL";

namespace zy {
class SingleInstance;
}

// Takes the per-user lock; when another process holds it (or it cannot be
// taken) the warning "既に起動されています。" is shown and false answered.
bool AcquireSingleInstance(zy::SingleInstance &lock);

// The application object. An error that escapes a window's handler (the data
// module's errors pass through the commands and dialogs as designed) ends
// that handler and is shown here, the general error report, instead of
// ending the program.
class TQVApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override;
};

// The general error report of an error that escaped a handler; call it
// inside a catch block only.
void ReportEventError();

// Qt's own texts (file dialog, edit menus, standard buttons) in Japanese, as
// the program's own texts are: the toolkit's translation is installed into
// app. False when it is not installed on this system (the texts stay
// English).
bool InstallQtTranslation(QApplication &app);

// The windows made once for the run after the main window (page properties,
// options, search, bookmarks, sort, tag editor, database folder), owned by
// it; freed before it, their globals cleared.
void CreateLongLivedDialogs();
void FreeLongLivedDialogs();

// Runs the program in an existing application object: the arguments are
// those after the program's name. Answers the exit code.
int QVMainBlock(QApplication &app, const QStringList &arguments);
