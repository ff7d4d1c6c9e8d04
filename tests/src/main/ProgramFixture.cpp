#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

QString runTool(const QString &program, const QStringList &arguments, const QString &display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

QString WebEngineBelow(qint64 pid) {
  const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &entry : entries) {
    bool number = false;
    entry.toLongLong(&number);
    if (!number)
      continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    // "pid (comm) state ppid ...": the name may hold blanks and brackets.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
      continue;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[1].toLongLong() != pid)
      continue;
    // The engine's processes are told their part: "--type=zygote" and so on.
    QFile cmdline("/proc/" + entry + "/cmdline");
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(QByteArray("\0--type=", 8)))
      return QFile::symLinkTarget("/proc/" + entry + "/exe");
  }
  return {};
}

void ProgramFixture::SetUp() {
  // The servers come first: a process started later inherits the open
  // database file, and its lock keeps the program's engine out.
  xdotool_ = QStandardPaths::findExecutable("xdotool");
  if (xdotool_.isEmpty())
    missing_ = "xdotool is not installed";
  else
    startDisplay();
  if (missing_.isEmpty() && withWindowManager_)
    startWindowManager();
  DmFixture::SetUp();
}

void ProgramFixture::startDisplay() {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) {
    missing_ = "Xvfb is not installed";
    return;
  }
  // The server picks a free display and writes its number on standard
  // output once it takes connections.
  xvfb_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"});
  if (!xvfb_.waitForStarted() ||
      !QTest::qWaitFor([&] { return xvfb_.canReadLine() || xvfb_.state() != QProcess::Running; },
                       20000) ||
      !xvfb_.canReadLine()) {
    missing_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + QString::fromLatin1(xvfb_.readLine().trimmed());
}

void ProgramFixture::TearDown() {
  if (Running()) {
    ::kill(pid_t(program_.processId()), SIGTERM);
    if (!program_.waitForFinished(30000))
      program_.kill();
    program_.waitForFinished();
  }
  for (QProcess *p : {&wm_, &xvfb_})
    if (p->state() == QProcess::Running) {
      p->terminate();
      if (!p->waitForFinished(5000))
        p->kill();
      p->waitForFinished();
    }
  DmFixture::TearDown();
}

QProcessEnvironment ProgramFixture::PrepareHome(const QByteArray &settings) {
  home_ = TempDir("home");
  for (const char *sub : {"config/Orvane", "data", "cache", "tmp", "run"})
    QDir().mkpath(home_ + "/" + sub);
  QFile::setPermissions(home_ + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  WriteFile(home_ + "/config/Orvane/Pandrel.conf", settings);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display_);
  env.remove("XAUTHORITY");
  env.insert("XDG_CONFIG_HOME", home_ + "/config");
  env.insert("XDG_DATA_HOME", home_ + "/data");
  env.insert("XDG_CACHE_HOME", home_ + "/cache");
  env.insert("XDG_RUNTIME_DIR", home_ + "/run");
  env.insert("TMPDIR", home_ + "/tmp");
  return env;
}

void ProgramFixture::StartProgram(const QString &path, const QProcessEnvironment &env) {
  dm_.reset(); // the program opens the file next
  program_.setProcessEnvironment(env);
  program_.start(path, {"/DB", folder_});
  program_.waitForStarted();
}

bool ProgramFixture::EndProgram() {
  ::kill(pid_t(program_.processId()), SIGTERM);
  return program_.waitForFinished(60000) && program_.exitStatus() == QProcess::NormalExit &&
         program_.exitCode() == 0;
}

void ProgramFixture::ReopenDatabase() {
  dm_ = std::make_unique<TDM>();
  DM = dm_.get();
  dm_->ConnectDB(folder_ + "/QV.FDB");
}

QString ProgramFixture::Xdo(const QStringList &arguments) {
  return runTool(xdotool_, arguments, display_);
}

QString ProgramFixture::SettledMainWindow() {
  const QString pid = QString::number(program_.processId());
  // The splash bears the main window's title and may stay for seconds on a
  // busy machine; it is the narrow one (409 pixels, not resizable), the main
  // window is wider.
  const auto mainOne = [&] {
    const QStringList found =
        Xdo({"search", "--onlyvisible", "--pid", pid, "--name", "^Zy's PANDREL$"})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString &window : found) {
      const QString geometry = Xdo({"getwindowgeometry", "--shell", window});
      const qsizetype at = geometry.indexOf("WIDTH=");
      if (at >= 0 && geometry.mid(at + 6).section('\n', 0, 0).toInt() > 420)
        return window;
    }
    return QString();
  };
  QString last;
  for (int same = 0, round = 0; round < 120 && Running(); ++round) {
    const QString window = mainOne();
    same = !window.isEmpty() && window == last ? same + 1 : 0;
    if (same == 4)
      return window;
    last = window;
    QTest::qWait(500);
  }
  return {};
}

void ProgramFixture::startWindowManager() {
  const QString openbox = QStandardPaths::findExecutable("openbox");
  if (openbox.isEmpty()) {
    missing_ = "openbox is not installed";
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display_);
  env.remove("XAUTHORITY");
  wm_.setProcessEnvironment(env);
  wm_.setProcessChannelMode(QProcess::MergedChannels);
  wm_.start(openbox, {"--sm-disable"});
  // Once it manages the display it gives the focus to a window of its own
  // (without one, the focus follows the pointer and the query fails).
  if (!wm_.waitForStarted() || !QTest::qWaitFor([&] { return !FocusedWindow().isEmpty(); }, 10000))
    missing_ = "openbox did not start";
}
