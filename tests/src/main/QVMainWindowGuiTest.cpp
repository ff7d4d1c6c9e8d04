// The real program's windows and the keyboard focus, as xdotool sees them
// on an X server of the test's own, without and with a window manager: the
// main window keeps its X window when the first web page shows, and every
// window the commands open takes the focus and gives it back.

#include "ProgramFixture.h"

#include "src/common/QVCommon.h"

#include <QTest>

#include <utility>

namespace {

class MainWindowFocus : public ProgramFixture, public testing::WithParamInterface<bool> {
protected:
  MainWindowFocus() { withWindowManager_ = GetParam(); }
  void SetUp() override {
    ProgramFixture::SetUp();
    if (!Missing().isEmpty())
      GTEST_SKIP() << Missing().toStdString();
  }

  // A book with one page of a text scrap and an SVG picture; the settings
  // show a page's first scrap when the page is selected.
  void StartOnAPage() {
    const QString files = TempDir("files");
    WriteFile(files + "/memo.txt", "memo\n");
    WriteFile(files + "/picture.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
              "<rect width='40' height='40' fill='red'/></svg>");
    const int book = AddBook("Book");
    const int page = AddPage(book, "Page");
    AddScrap(book, page, files + "/memo.txt", cFTYPE_ID_TXT);
    AddScrap(book, page, files + "/picture.svg", cFTYPE_ID_SVG);
    StartProgram(ZY_PROGRAM_PATH,
                 PrepareHome("[Pandrel]\r\nVersion=3.0.0\r\n[MISC]\r\nPageViewType=0\r\n"));
    main_ = SettledMainWindow();
    ASSERT_FALSE(main_.isEmpty()) << program_.readAllStandardError().toStdString();
    // The window takes the focus as it opens.
    ASSERT_TRUE(FocusIs(main_));
    // The root is selected: down to the book, open it, down to its page.
    Xdo({"key", "--delay", "200", "Down", "Right", "Down"});
  }

  // Whether the focus comes to (or stays on) the window within a few
  // seconds; else where it is and which windows the program shows.
  testing::AssertionResult FocusIs(const QString &window) {
    if (QTest::qWaitFor([&] { return FocusedWindow() == window; }, 10000))
      return testing::AssertionSuccess();
    const QString raw = Xdo({"getwindowfocus", "-f"});
    QString shown;
    const QString pid = QString::number(program_.processId());
    for (const QString &w :
         Xdo({"search", "--pid", pid, "--name", "."}).split('\n', Qt::SkipEmptyParts))
      shown += QStringLiteral(" %1 \"%2\"").arg(w, Xdo({"getwindowname", w}));
    return testing::AssertionFailure()
           << "wanted " << window.toStdString() << ", focus on " << FocusedWindow().toStdString()
           << " (raw " << raw.toStdString() << " \"" << Xdo({"getwindowname", raw}).toStdString()
           << "\"); program's windows:" << shown.toStdString();
  }

  // The key opens the program's window with this title, which takes the
  // focus.
  void Open(const QStringList &keys, const QString &title) {
    Xdo(QStringList{"key", "--delay", "300"} + keys);
    const QString pid = QString::number(program_.processId());
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          window = Xdo({"search", "--onlyvisible", "--pid", pid, "--name", title});
          return !window.isEmpty();
        },
        10000))
        << keys.join(' ').toStdString();
    EXPECT_TRUE(FocusIs(window.section('\n', -1))) << keys.join(' ').toStdString();
  }

  QString main_;
};

TEST_P(MainWindowFocus, TheFirstWebPageKeepsTheWindowAndItsFocus) {
  ASSERT_NO_FATAL_FAILURE(StartOnAPage());
  QTest::qWait(1000); // the text scrap shows
  ASSERT_TRUE(FocusIs(main_));
  Xdo({"key", "alt+Right"}); // to the picture, shown by the web engine
  ASSERT_TRUE(QTest::qWaitFor([&] { return WebEngineRunsBelow(program_.processId()); }, 20000));
  QTest::qWait(3000); // the page has come and been drawn
  EXPECT_EQ(SettledMainWindow(), main_);
  EXPECT_TRUE(FocusIs(main_));
  EXPECT_TRUE(EndProgram());
  // The program and the engine's helpers print no warnings of the toolkit
  // on the way.
  const QString printed = QString::fromLocal8Bit(program_.readAllStandardError());
  EXPECT_FALSE(printed.contains("QCoreApplication::")) << printed.toStdString();
}

TEST_P(MainWindowFocus, WindowsTakeTheFocusAndGiveItBack) {
  ASSERT_NO_FATAL_FAILURE(StartOnAPage());
  QTest::qWait(1000); // the text scrap shows
  ASSERT_TRUE(FocusIs(main_));

  // The bookmark window: Enter in its title adds the proposed bookmark.
  ASSERT_NO_FATAL_FAILURE(Open({"alt+F2"}, QString::fromUtf8("^しおり$")));
  Xdo({"key", "Return"});
  QTest::qWait(500);
  Xdo({"key", "Escape"});
  EXPECT_TRUE(FocusIs(main_));

  // The other dialogs of the commands, by their keys and menus; Esc closes
  // each.
  const std::pair<QStringList, const char *> dialogs[] = {
      {{"ctrl+f"}, "^スクラップ内を検索$"},          {{"ctrl+t"}, "^タグ編集$"},
      {{"alt+f", "s", "s", "Return"}, "^並び替え$"}, {{"alt+t", "o"}, "^オプション設定$"},
      {{"alt+t", "d"}, "^データベースの設定$"},      {{"alt+t", "s"}, "^ツール設定$"},
  };
  for (const auto &[keys, title] : dialogs) {
    ASSERT_NO_FATAL_FAILURE(Open(keys, QString::fromUtf8(title)));
    Xdo({"key", "Escape"});
    EXPECT_TRUE(FocusIs(main_)) << title;
  }

  // The page dialog: its title is focused and selected, typing replaces it.
  ASSERT_NO_FATAL_FAILURE(Open({"alt+Return"}, QString::fromUtf8("のプロパティ$")));
  Xdo({"type", "--delay", "50", "Renamed"});
  Xdo({"key", "alt+o"});
  EXPECT_TRUE(FocusIs(main_));

  // F3 right after: the search window.
  ASSERT_NO_FATAL_FAILURE(Open({"F3"}, QString::fromUtf8("^アイテム検索$")));
  Xdo({"key", "Escape"});
  EXPECT_TRUE(FocusIs(main_));

  ASSERT_TRUE(EndProgram());
  ReopenDatabase();
  EXPECT_EQ(Rows("select title from qv_bkmk"), "Page（スクラップ：1）");
  EXPECT_EQ(Rows("select page_name from qv_page"), "Renamed");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, MainWindowFocus, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "Openbox" : "None";
                         });

} // namespace
