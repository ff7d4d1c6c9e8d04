// As root (containers, build machines) the program shows web pages: its web
// engine runs without the sandbox it cannot have there. The real program
// runs as a child process, without the variable the tests set for
// themselves, on a prepared database and settings file; the keys walk the
// tree to a page whose first scrap is an HTML file.

#include "ProgramFixture.h"

#include "src/common/QVCommon.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

namespace {

class RootWebView : public ProgramFixture {};

TEST_F(RootWebView, TheFirstHtmlScrapShowsAndTheProgramClosesCleanly) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "not root";
  if (!Missing().isEmpty())
    GTEST_SKIP() << Missing().toStdString();

  const QString files = TempDir("files");
  WriteFile(files + "/page.html", "<html><body><h1>hello</h1></body></html>");
  const int book = AddBook("Book");
  const int page = AddPage(book, "Page");
  AddScrap(book, page, files + "/page.html", cFTYPE_ID_HTM);
  const QString db = folder_;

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
    ASSERT_FALSE(window.isEmpty()) << program_.readAllStandardError().toStdString();
    Xdo({"windowfocus", "--sync", window});
    Xdo({"key", "--delay", "200", "Down", "Right", "Down"});
    shown = QTest::qWaitFor([&] { return WebEngineRunsBelow(program_.processId()) || !Running(); },
                            20000);
  }
  EXPECT_TRUE(shown);
  QTest::qWait(3000); // the engine had its time to refuse
  ASSERT_TRUE(Running()) << program_.readAllStandardError().toStdString();
  // The engine runs the program's own helper, which confines its renderers'
  // file access without the sandbox.
  EXPECT_EQ(WebEngineBelow(program_.processId()),
            QFileInfo(ZY_PROGRAM_PATH).absolutePath() + "/zypandrel_webprocess");

  EXPECT_TRUE(EndProgram()); // closed as the user closes it
  EXPECT_FALSE(program_.readAllStandardError().contains("without --no-sandbox"));
  EXPECT_TRUE(QFile::exists(db + "/QVTREE.DAT")); // the tree cache was stored
  QFile log(home_ + "/data/orvane/ZyPANDREL/QV.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_EQ(text.count("QTWEBENGINE_DISABLE_SANDBOX=1"), 1) << text.toStdString();
  EXPECT_FALSE(text.contains("ERR : ")) << text.toStdString();
}

} // namespace
