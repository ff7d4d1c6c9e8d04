#pragma once

// The program's main block: one running instance per user, the data module
// and the main window, the message loop until the main window closes.

#include <QString>
#include <QStringList>

class QApplication;

// The name of the per-user lock that makes the running instance.
inline constexpr char kInstanceLockName[] = "__ZY_PANDREL";

namespace zy {
class SingleInstance;
}

// Takes the per-user lock; when another process holds it (or it cannot be
// taken) the warning "既に起動されています。" is shown and false answered.
bool AcquireSingleInstance(zy::SingleInstance &lock);

// Runs the program in an existing application object: the arguments are
// those after the program's name. Answers the exit code.
int QVMainBlock(QApplication &app, const QStringList &arguments);
