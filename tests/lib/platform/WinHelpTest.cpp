/*
 * Follows a WinHelp call from its macro text to the process that shows the help, and checks how
 * help folders are found in a Wine prefix. In place of a viewer runs a shell script that writes
 * its arguments and process id to files, which ReadAll and WaitFor poll. The launcher and the
 * viewer command are global settings, so the tests that change them set them back to empty.
 */
#include "lib/platform/WinHelp.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace zy;

namespace {

// A missing file reads as empty, so a poller can treat both as "not there yet". Trimming removes
// the newline that echo appends.
QString ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Tests the condition before the clock, so one that already holds returns at once. Events are
// processed between the 10 ms sleeps so that work queued on this thread goes on during the wait.
bool WaitFor(const std::function<bool()> &cond, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms)
      return false;
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  return true;
}

TEST(WinHelpTest, JumpIdMacrosAreTakenApart) {
  struct Case {
    const char *macro;
    bool ok;
    const char *file, *window, *topic;
  };
  // In the second macro the doubled backslashes become single ones and ">main" is split off as the
  // window. The third shows that case and blanks around the parts do not matter; the last lacks a
  // topic and is refused.
  const Case cases[] = {
      {R"(JumpID("main.hlp", "IDH_A"))", true, "main.hlp", "", "IDH_A"},
      {R"(JumpID("C:\\Help\\other.hlp>main", "IDH_B"))", true, R"(C:\Help\other.hlp)", "main",
       "IDH_B"},
      {R"( jumpid ( "a.hlp" , "X" ) )", true, "a.hlp", "", "X"},
      {"ExecFile(notepad)", false, "", "", ""},
      {R"(JumpID("a.hlp"))", false, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.macro);
    QString file, window, topic;
    ASSERT_EQ(ParseJumpID(QString::fromUtf8(c.macro), &file, &window, &topic), c.ok);
    if (c.ok) {
      EXPECT_EQ(file, QString::fromUtf8(c.file));
      EXPECT_EQ(window, QString::fromUtf8(c.window));
      EXPECT_EQ(topic, QString::fromUtf8(c.topic));
    }
  }
}

TEST(WinHelpTest, HelpFoldersComeFromTheWinePrefixRegistry) {
  const QString wine = QString::fromStdString(zytest::makeTempDir("wine"));
  ASSERT_TRUE(QDir().mkpath(wine + "/dosdevices"));
  ASSERT_TRUE(QDir().mkpath(wine + "/drive_c/windows/help"));
  const QString d = QString::fromStdString(zytest::makeTempDir("ddrive"));
  // The link is relative to dosdevices, so c: leads to drive_c in the prefix, while d: leads to a
  // folder outside it.
  ASSERT_TRUE(QFile::link("../drive_c", wine + "/dosdevices/c:"));
  ASSERT_TRUE(QFile::link(d, wine + "/dosdevices/d:"));
  QFile reg(wine + "/system.reg");
  ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
  // Each four backslashes here are two in the file, which the registry format reads as one. Only
  // the exact Help section counts, not the deeper Help\Other or the one after it.
  reg.write("WINE REGISTRY Version 2\n"
            "[Software\\\\Microsoft\\\\Windows\\\\Help\\\\Other] 1\n"
            "\"no.hlp\"=\"C:\\\\no\"\n"
            "[Software\\\\Microsoft\\\\Windows\\\\Help] 1700000000\n"
            "#time=1d9\n"
            "\"winhlp32.hlp\"=\"C:\\\\windows\\\\help\"\n"
            "\"caf\\x00e9.hlp\"=str(2):\"D:\\\\Docs\"\n"
            "\"size\"=dword:00000001\n"
            "\"nodrive.hlp\"=\"Q:\\\\x\"\n"
            "[Software\\\\Other]\n"
            "\"later.hlp\"=\"C:\\\\later\"\n");
  // Closing flushes the buffered text, which must be on disk before the registry is read.
  reg.close();
  const QByteArray old = qgetenv("WINEPREFIX");
  qputenv("WINEPREFIX", QFile::encodeName(wine));
  // Two entries remain: \x00e9 is decoded to é and str(2) is taken like a plain string, while the
  // dword and the path on the unlinked drive Q: drop out. D:\Docs is listed although no such
  // folder was created.
  EXPECT_EQ(RegisteredHelpPaths(), QStringList({"winhlp32.hlp=" + wine + "/drive_c/windows/help",
                                                QStringLiteral("café.hlp=") + d + "/Docs"}));
  qputenv("WINEPREFIX", QFile::encodeName(wine + "/none"));
  EXPECT_TRUE(RegisteredHelpPaths().isEmpty());
  if (old.isNull())
    qunsetenv("WINEPREFIX");
  else
    qputenv("WINEPREFIX", old);
}

TEST(WinHelpTest, LauncherCanBeReplaced) {
  std::vector<TWinHelpCall> calls;
  SetWinHelpLauncher([&](const TWinHelpCall &c) {
    calls.push_back(c);
    return false;
  });
  EXPECT_FALSE(WinHelp("/h/a.hlp", HELP_COMMAND, "JumpID(\"a.hlp\", \"X\")", "/h/"));
  // Reset ahead of the ASSERT, which may leave the test early: the launcher refers to the local
  // calls.
  SetWinHelpLauncher({});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].helpFile, "/h/a.hlp");
  EXPECT_EQ(calls[0].command, HELP_COMMAND);
  EXPECT_EQ(calls[0].data, "JumpID(\"a.hlp\", \"X\")");
  EXPECT_EQ(calls[0].workingDir, "/h/");
}

TEST(WinHelpTest, OutsideViewerGetsTheTopicAndQuitEndsIt) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("viewer"));
  const QString work = QString::fromStdString(zytest::makeTempDir("work"));
  const QString script = dir + "/viewer.sh";
  QFile s(script);
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  // The first argument names the output files, and shift leaves those WinHelp added. The id is
  // written last, so once it can be read the arguments are complete. exec keeps the shell's
  // process id for sleep, whose 30 seconds outlast the 10 second wait, so an end seen in time
  // comes from the quit.
  s.write("out=\"$1\"; shift\n"
          "echo \"$PWD|$*\" > \"$out.args\"\n"
          "echo $$ > \"$out.pid\"\n"
          "exec sleep 30\n");
  s.close();
  const QString out = dir + "/run";
  SetWinHelpCommand(QStringLiteral("/bin/sh \"%1\" \"%2\"").arg(script, out));
  EXPECT_EQ(WinHelpCommand(), QStringList({"/bin/sh", script, out}));

  ASSERT_TRUE(
      WinHelp("/h/guide.HLP", HELP_COMMAND, R"(JumpID("C:\\Help\\x.hlp>main", "IDH_X"))", work));
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(out + ".pid").isEmpty(); }));
  // File and topic come from the macro, not from guide.HLP, and the window name is left out.
  EXPECT_EQ(ReadAll(out + ".args"), work + R"(|-i IDH_X C:\Help\x.hlp)");
  const pid_t pid = ReadAll(out + ".pid").toInt();
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);

  EXPECT_TRUE(WinHelp("/h/guide.HLP", HELP_QUIT, QString()));
  // An ended child still counts as existing until it is reaped, so this waits for both.
  EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0; }));

  // Another macro opens the help file itself.
  QFile::remove(out + ".pid");
  ASSERT_TRUE(WinHelp("/h/guide.HLP", HELP_COMMAND, "ExecFile(notepad)"));
  // The old id file had to go first, or this wait would end at once on the previous run's id.
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(out + ".pid").isEmpty(); }));
  // With no working folder given, the viewer starts in the current one.
  EXPECT_EQ(ReadAll(out + ".args"), QDir::currentPath() + "|/h/guide.HLP");
  const pid_t second = ReadAll(out + ".pid").toInt();
  EXPECT_TRUE(WinHelp("/h/guide.HLP", HELP_QUIT, QString()));
  EXPECT_TRUE(WaitFor([&] { return ::kill(second, 0) != 0; }));

  // A file named like a switch stays a file.
  QFile::remove(out + ".pid");
  ASSERT_TRUE(WinHelp("/h/guide.HLP", HELP_COMMAND, R"(JumpID("-p.hlp", "-x"))", work));
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(out + ".pid").isEmpty(); }));
  // Only the file gets the ./ prefix; the topic follows -i as its value and stays as written.
  EXPECT_EQ(ReadAll(out + ".args"), work + "|-i -x ./-p.hlp");
  EXPECT_TRUE(WinHelp("/h/guide.HLP", HELP_QUIT, QString()));

  // No viewer installed: nothing is shown.
  SetWinHelpCommand(QString());
  const QByteArray path = qgetenv("PATH");
  // This folder holds only the script and its output, so no viewer is found whatever the machine
  // has installed.
  qputenv("PATH", QFile::encodeName(dir));
  EXPECT_TRUE(WinHelpCommand().isEmpty());
  EXPECT_FALSE(WinHelp("/h/guide.HLP", HELP_COMMAND, "ExecFile(notepad)"));
  qputenv("PATH", path);
}

} // namespace
