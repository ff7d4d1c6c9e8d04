// As root (containers, build machines) the program shows web pages: its web
// engine runs without the sandbox it cannot have there. The real program
// runs as a child process, without the variable the tests set for
// themselves, on a prepared database and settings file; the keys walk the
// tree to a page whose first scrap is an HTML file.

#include "DmFixture.h"

#include "src/common/QVCommon.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether a process of the web engine runs below pid.
bool webEngineRunsBelow(qint64 pid) {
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
    const qsizetype open = line.indexOf('(');
    if (open < 0 || close < open)
      continue;
    const QByteArray comm = line.mid(open + 1, close - open - 1);
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() > 1 && rest[1].toLongLong() == pid && comm.startsWith("QtWebEngine"))
      return true;
  }
  return false;
}

QString run(const QString &program, const QStringList &arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(10000))
    return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class RootWebView : public DmFixture {};

TEST_F(RootWebView, TheFirstHtmlScrapShowsAndTheProgramClosesCleanly) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "not root";
  const QString xdotool = QStandardPaths::findExecutable("xdotool");
  if (xdotool.isEmpty())
    GTEST_SKIP() << "xdotool is not installed";

  const QString files = TempDir("files");
  WriteFile(files + "/page.html", "<html><body><h1>hello</h1></body></html>");
  const int book = AddBook("Book");
  const int page = AddPage(book, "Page");
  AddScrap(book, page, files + "/page.html", cFTYPE_ID_HTM);
  const QString db = folder_;
  dm_.reset(); // the program opens the file next

  // Folders of its own, and settings that show a page's first scrap.
  const QString home = TempDir("home");
  for (const char *sub : {"config/Orvane", "data", "cache", "tmp", "run"})
    ASSERT_TRUE(QDir().mkpath(home + "/" + sub));
  QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  WriteFile(home + "/config/Orvane/Pandrel.conf",
            "[Pandrel]\r\nVersion=3.0.0\r\n[MISC]\r\nPageViewType=0\r\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
  env.remove("QTWEBENGINE_DISABLE_SANDBOX");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  env.insert("TMPDIR", home + "/tmp");

  QProcess program;
  program.setProcessEnvironment(env);
  program.start(ZY_PROGRAM_PATH, {"/DB", db});
  ASSERT_TRUE(program.waitForStarted());
  const QString pid = QString::number(program.processId());
  // The splash bears the same title until the main window follows it: the
  // window is the one the search keeps finding.
  auto findWindow = [&] {
    return run(xdotool, {"search", "--onlyvisible", "--pid", pid, "--name", "^Zy's PANDREL$"})
        .section('\n', -1);
  };
  auto running = [&] { return program.state() == QProcess::Running; };
  auto settledWindow = [&] {
    QString last;
    for (int same = 0, round = 0; round < 120 && running(); ++round) {
      const QString window = findWindow();
      same = !window.isEmpty() && window == last ? same + 1 : 0;
      if (same == 4)
        return window;
      last = window;
      QTest::qWait(500);
    }
    return QString();
  };
  // The root is selected: down to the book, open it, down to its page.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown && running(); ++attempt) {
    const QString window = settledWindow();
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().toStdString();
    run(xdotool, {"windowfocus", "--sync", window});
    run(xdotool, {"key", "--delay", "200", "Down", "Right", "Down"});
    shown = QTest::qWaitFor([&] { return webEngineRunsBelow(program.processId()) || !running(); },
                            20000);
  }
  EXPECT_TRUE(shown);
  QTest::qWait(3000); // the engine had its time to refuse
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(webEngineRunsBelow(program.processId()));

  ::kill(pid_t(program.processId()), SIGTERM); // closed as the user closes it
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_FALSE(program.readAllStandardError().contains("without --no-sandbox"));
  EXPECT_TRUE(QFile::exists(db + "/QVTREE.DAT")); // the tree cache was stored
  QFile log(home + "/data/orvane/ZyPANDREL/QV.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_EQ(text.count("QTWEBENGINE_DISABLE_SANDBOX=1"), 1) << text.toStdString();
  EXPECT_FALSE(text.contains("ERR : ")) << text.toStdString();
}

} // namespace
