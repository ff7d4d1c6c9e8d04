// As root (containers, build machines) the program shows web pages: its web
// engine runs without the sandbox it cannot have there, and the program's
// own helper confines the renderers instead; where the kernel cannot confine
// them, no page shows and the log says why. The real program runs as a
// child process, without the variable the tests set for themselves, on a
// prepared database and settings file; the keys walk the tree to a page
// whose first scrap is an HTML file.

#include "ProgramFixture.h"

#include "src/common/QVCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <linux/filter.h>
#include <linux/seccomp.h>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

namespace {

class RootWebView : public ProgramFixture {
protected:
  // Starts the program on a page whose first scrap is an HTML file and walks
  // the tree to it; answers whether the engine started below the program.
  bool ShowTheHtmlScrap() {
    const QString files = TempDir("files");
    WriteFile(files + "/page.html", "<html><body><h1>hello</h1></body></html>");
    const int book = AddBook("Book");
    const int page = AddPage(book, "Page");
    AddScrap(book, page, files + "/page.html", cFTYPE_ID_HTM);

    // Settings that show a page's first scrap; none of the variables the
    // tests set for themselves.
    QProcessEnvironment env =
        PrepareHome("[Pandrel]\r\nVersion=3.0.0\r\n[MISC]\r\nPageViewType=0\r\n");
    env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
    env.remove("QTWEBENGINE_DISABLE_SANDBOX");
    env.remove("QTWEBENGINEPROCESS_PATH");
    StartProgram(ZY_PROGRAM_PATH, env);
    // The root is selected: down to the book, open it, down to its page.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown && Running(); ++attempt) {
      const QString window = SettledMainWindow();
      EXPECT_FALSE(window.isEmpty()) << program_.readAllStandardError().toStdString();
      if (window.isEmpty())
        return false;
      Xdo({"windowfocus", "--sync", window});
      Xdo({"key", "--delay", "200", "Down", "Right", "Down"});
      shown = QTest::qWaitFor(
          [&] { return WebEngineRunsBelow(program_.processId()) || !Running(); }, 20000);
    }
    QTest::qWait(3000); // the engine had its time to refuse
    return shown;
  }

  QString Log() {
    QFile log(home_ + "/data/orvane/ZyPANDREL/QV.LOG");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }
};

// The processes below pid, at any depth, with their command lines.
QList<QByteArray> CommandsBelow(qint64 pid) {
  QMap<qint64, qint64> parents;
  QMap<qint64, QByteArray> commands;
  for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 id = entry.toLongLong(&number);
    QFile stat("/proc/" + entry + "/stat"), cmdline("/proc/" + entry + "/cmdline");
    if (!number || !stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
      continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 1)
      parents[id] = rest[1].toLongLong();
    commands[id] = cmdline.readAll().replace('\0', ' ');
  }
  QList<QByteArray> below;
  for (auto it = commands.cbegin(); it != commands.cend(); ++it)
    for (qint64 up = parents.value(it.key()); up > 1; up = parents.value(up))
      if (up == pid) {
        below << it.value();
        break;
      }
  return below;
}

TEST_F(RootWebView, TheFirstHtmlScrapShowsAndTheProgramClosesCleanly) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "not root";
  if (!Missing().isEmpty())
    GTEST_SKIP() << Missing().toStdString();
  const QString db = folder_;
  EXPECT_TRUE(ShowTheHtmlScrap());
  ASSERT_TRUE(Running()) << program_.readAllStandardError().toStdString();
  // The engine runs the program's own helper, which confines its renderers
  // without the sandbox.
  EXPECT_EQ(WebEngineBelow(program_.processId()),
            QFileInfo(ZY_PROGRAM_PATH).absolutePath() + "/zypandrel_webprocess");

  EXPECT_TRUE(EndProgram()); // closed as the user closes it
  EXPECT_FALSE(program_.readAllStandardError().contains("without --no-sandbox"));
  EXPECT_TRUE(QFile::exists(db + "/QVTREE.DAT")); // the tree cache was stored
  const QString text = Log();
  EXPECT_EQ(text.count("QTWEBENGINE_DISABLE_SANDBOX=1"), 1) << text.toStdString();
  EXPECT_FALSE(text.contains("ERR : ")) << text.toStdString();
  EXPECT_FALSE(text.contains("WAR : ")) << text.toStdString();
}

// A kernel (or a container's filter) that refuses Landlock: the program
// shows no page, no renderer runs, and the log says why once.
TEST_F(RootWebView, WhereTheKernelCannotConfineNoRendererRuns) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "not root";
  if (!Missing().isEmpty())
    GTEST_SKIP() << Missing().toStdString();
  program_.setChildProcessModifier([] {
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, SYS_landlock_create_ruleset, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, SYS_landlock_restrict_self, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    static sock_fprog program{sizeof code / sizeof code[0], code};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
      ::_exit(5);
  });
  ShowTheHtmlScrap();
  ASSERT_TRUE(Running()) << program_.readAllStandardError().toStdString();
  for (const QByteArray &command : CommandsBelow(program_.processId()))
    EXPECT_TRUE(!command.contains("--type=renderer") &&
                (!command.contains("--type=zygote") || command.contains("--no-zygote-sandbox")))
        << command.toStdString();
  EXPECT_TRUE(EndProgram());
  const QString text = Log();
  EXPECT_EQ(text.count(QString::fromUtf8("WAR : Web 表示エンジンがサンドボックスなしで")), 1)
      << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Landlock に対応していません")))
      << text.toStdString();
}

} // namespace
