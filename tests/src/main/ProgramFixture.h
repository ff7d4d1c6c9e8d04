#pragma once

// The real program as a child process on an X server of the test's own
// (Xvfb: the tests running beside it neither take its focus nor see its
// window manager), on the fixture's database and a home of its own
// (settings, data, cache, runtime and temporary folders), with xdotool to
// find its windows and type into them. A window manager (openbox) may run
// on the display too.

#include "DmFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ProgramFixture : public DmFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // Why the test cannot run here (xdotool, Xvfb or the window manager
  // missing); empty when it can.
  QString Missing() const { return missing_; }
  // The environment of a new home with this settings file.
  QProcessEnvironment PrepareHome(const QByteArray &settings);
  // Starts the program at path on the fixture's database (which the
  // fixture's data module lets go first).
  void StartProgram(const QString &path, const QProcessEnvironment &env);
  bool Running() const { return program_.state() == QProcess::Running; }
  // SIGTERM, as the user's close; whether the program ended with 0.
  bool EndProgram();
  // The fixture's data module on the database again, once the program ended.
  void ReopenDatabase();
  // xdotool's output trimmed; empty when it failed.
  QString Xdo(const QStringList &arguments);
  // The id of the program's visible main window once it has stayed the same
  // for two seconds; empty when none came.
  QString SettledMainWindow();
  // The window with the keyboard focus (the client window, also under a
  // window manager); empty when the focus is on none.
  QString FocusedWindow() { return Xdo({"getwindowfocus"}); }
  // Set before SetUp: openbox manages the display.
  bool withWindowManager_ = false;
  QString home_;
  QProcess program_;

private:
  void startDisplay();
  void startWindowManager();

  QString missing_;
  QString xdotool_;
  QString display_;
  QProcess xvfb_;
  QProcess wm_;
};

// The program file of a web engine process that runs below pid, or "".
QString WebEngineBelow(qint64 pid);
// Whether a process of the web engine runs below pid.
inline bool WebEngineRunsBelow(qint64 pid) {
  return !WebEngineBelow(pid).isEmpty();
}
