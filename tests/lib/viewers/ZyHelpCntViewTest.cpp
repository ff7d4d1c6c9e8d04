#include "lib/viewers/ZyHelpCntView.h"

#include "lib/platform/SjisCodec.h"
#include "lib/platform/WinHelp.h"
#include "support/TestEnv.h"

#include "EnvFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zy;

namespace {

// Writes the lines as Shift-JIS with CR LF, as the contents files of that
// system are.
QString WriteCnt(const QString &dir, const QString &name, const QStringList &lines,
                 bool utf8 = false) {
  QByteArray bytes;
  for (const QString &line : lines) {
    TSjisUserTable codes;
    const std::string text = utf8 ? line.toStdString() : Utf8ToSjis(line.toStdString(), codes);
    bytes += QByteArray(text.data(), qsizetype(text.size())) + "\r\n";
  }
  const QString path = dir + u'/' + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

QString Call(const TWinHelpCall &c) {
  return QStringLiteral("%1|%2|%3|%4")
      .arg(c.helpFile)
      .arg(c.command, 0, 16)
      .arg(c.data, c.workingDir);
}

// The tree as indented text: one line per node, two blanks a level, "*" for
// a topic page.
QString Outline(const TZyHelpCntView &view) {
  QStringList out;
  for (int i = 0; i < view.NodeCount(); ++i) {
    int depth = 0;
    for (QTreeWidgetItem *p = view.Node(i)->parent(); p; p = p->parent())
      ++depth;
    const TZyHelpCntInfo &info = view.NodeInfo(i);
    const bool topic = !info.TopicID.isEmpty() || !info.Macro.isEmpty();
    out << QString(depth * 2, u' ') + (topic ? QStringLiteral("*") : QString()) +
               view.Node(i)->text(0);
  }
  return out.join(u'\n');
}

class ZyHelpCntViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetWinHelpLauncher([this](const TWinHelpCall &c) {
      calls << Call(c);
      return launcherWorks;
    });
  }
  void TearDown() override { SetWinHelpLauncher({}); }

  const QString dir = QString::fromStdString(zytest::makeTempDir("cnt"));
  QStringList calls;
  bool launcherWorks = true;
};

TEST_F(ZyHelpCntViewTest, BaseTitleTopicsAndTheirJumps) {
  const QString cnt = WriteCnt(dir, "guide.cnt",
                               {":Base main.hlp", ":Title ガイド", "; a comment", ":Index x=y.hlp",
                                "1 Chapter", "2 First topic=IDH_FIRST",
                                R"(2 Second=IDH_SECOND@C:\Help\other.hlp>main)", "\x1A"});
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(cnt));
  EXPECT_EQ(view.Title(), "ガイド");
  EXPECT_EQ(view.CntFileName(), cnt);
  EXPECT_EQ(view.CntFolder(), dir + "/");
  EXPECT_EQ(view.DefaultHelpFile(), dir + "/guide.HLP");
  EXPECT_EQ(Outline(view), "Chapter\n  *First topic\n  *Second");
  EXPECT_EQ(view.topLevelItemCount(), 1);
  EXPECT_FALSE(view.Node(0)->icon(0).isNull());

  const TZyHelpCntInfo &second = view.NodeInfo(2);
  EXPECT_EQ(second.BaseFile, "main.hlp");
  EXPECT_EQ(second.TopicID, "IDH_SECOND");
  EXPECT_EQ(second.HelpFile, R"(C:\Help\other.hlp)");
  EXPECT_EQ(second.Window, "main");

  EXPECT_TRUE(view.OpenTopic(view.Node(2)));
  EXPECT_TRUE(view.OpenTopic(view.Node(1)));
  EXPECT_FALSE(view.OpenTopic(view.Node(0))); // a book opens nothing
  const QString hlp = dir + "/guide.HLP";
  EXPECT_EQ(calls, QStringList({hlp + R"(|102|JumpID("C:\\Help\\other.hlp>main", "IDH_SECOND")|)" +
                                    dir + "/",
                                hlp + R"(|102|JumpID("main.hlp", "IDH_FIRST")|)" + dir + "/"}));
  EXPECT_EQ(view.OpenHelpFile(), hlp);

  // Loading again first closes the help file opened last.
  calls.clear();
  ASSERT_TRUE(view.LoadFromFile(cnt));
  EXPECT_EQ(calls, QStringList({hlp + "|2||"}));
}

TEST_F(ZyHelpCntViewTest, LevelsOfTopicsAndBooks) {
  const QString cnt = WriteCnt(
      dir, "levels.cnt",
      {"1 Book",        " Topic=IDH_X",      "1 Right after=IDH_Y", "5 Deep=IDH_Z",
       "1 Second book", "2 Sub book",        "1 Lower=IDH_L",       "2 Run=!ExecFile(notepad)",
       "0 Zero=IDH_0",  "-1 Negative=IDH_N", "Topic=IDH_NOBLANK",   "1 =IDH_NOTEXT",
       "1 NoTarget=",   "1 NoId=@other.hlp", "Book without level",  "x Not a level",
       "1 Empty book",  "2 Empty inside",    "1 Other book",        "2 Last=IDH_LAST"});
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(cnt));
  // A topic is always one level below the book before it; books without
  // topics disappear, nested ones too.
  EXPECT_EQ(Outline(view), "Book\n"
                           "  *Topic\n"
                           "  *Right after\n"
                           "  *Deep\n"
                           "Second book\n"
                           "  *Lower\n"
                           "  *Run\n"
                           "Other book\n"
                           "  *Last");
  EXPECT_EQ(view.NodeInfo(6).Macro, "!ExecFile(notepad)");
  const QString open = view.OpenHelpFile();
  EXPECT_TRUE(view.OpenTopic(view.Node(6)));
  EXPECT_EQ(calls, QStringList({dir + "/levels.HLP|102|ExecFile(notepad)|"}));
  EXPECT_EQ(view.OpenHelpFile(), open); // a macro opens no help file of its own
}

TEST_F(ZyHelpCntViewTest, BookLinesJumpingLevelsStillLoad) {
  // The first node goes to the top; a book more than one level deeper than
  // the line before it becomes that line's child (here a topic's).
  const QString cnt =
      WriteCnt(dir, "deep.cnt",
               {"2 Outer", "3 T1=IDH_1", "5 Deep book", "6 T2=IDH_2", "2 Next", "3 T3=IDH_3"});
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(cnt));
  EXPECT_EQ(Outline(view), "Outer\n  *T1\n    Deep book\n      *T2\nNext\n  *T3");
}

TEST_F(ZyHelpCntViewTest, IncludesAreFoundAndCyclesReadOnce) {
  const QString sub = QString::fromStdString(zytest::makeTempDir("cntsub"));
  const QString wine = QString::fromStdString(zytest::makeTempDir("wine"));
  ASSERT_TRUE(QDir().mkpath(wine + "/drive_c/windows/help"));
  ASSERT_TRUE(QDir().mkpath(wine + "/drive_c/reg"));
  ASSERT_TRUE(
      QFile::link("../drive_c", wine + "/dosdevices/c:") ||
      (QDir().mkpath(wine + "/dosdevices") && QFile::link("../drive_c", wine + "/dosdevices/c:")));
  QFile reg(wine + "/system.reg");
  ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
  reg.write("WINE REGISTRY Version 2\n\n[Software\\\\Microsoft\\\\Windows\\\\Help] 1\n"
            "\"registered.cnt\"=\"C:\\\\reg\"\n");
  reg.close();
  const envtest::ScopedEnv prefix("WINEPREFIX", QFile::encodeName(wine));

  // Beside the main file (the current folder is elsewhere), in the Windows
  // help folder (any letter case), in a registered help folder.
  WriteCnt(dir, "Beside.CNT",
           {":Title Not used", ":Base beside.hlp", "1 Beside book", "2 B=IDH_B"});
  WriteCnt(wine + "/drive_c/windows/help", "windows.cnt", {"2 W=IDH_W", ":Include main.cnt"});
  WriteCnt(wine + "/drive_c/reg", "registered.cnt", {"1 Registered", "2 R=IDH_R"});
  const QString cnt = WriteCnt(
      dir, "main.cnt",
      {":Title Main", ":Base main.hlp", "1 Main book", "2 M=IDH_M", R"(:Include sub\beside.cnt)",
       "2 After=IDH_A", ":Include windows.cnt", ":include registered.cnt", ":Include main.cnt"});
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(sub);
  TZyHelpCntView view;
  EXPECT_EQ(view.HelpPaths(), QStringList({"registered.cnt=" + wine + "/drive_c/reg"}));
  const bool loaded = view.LoadFromFile(cnt);
  QDir::setCurrent(oldCurrent);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(view.Title(), "Main");
  // windows.cnt's include of main.cnt, and main.cnt's of itself, are cycles.
  // An include goes on at the level before it: "After" and "W" join the
  // included book.
  EXPECT_EQ(Outline(view), "Main book\n  *M\nBeside book\n  *B\n  *After\n  *W\nRegistered\n  *R");
  EXPECT_EQ(view.NodeInfo(3).BaseFile, "beside.hlp");
  EXPECT_EQ(view.NodeInfo(4).BaseFile, "main.hlp"); // the main file's base goes on
  EXPECT_EQ(view.NodeInfo(5).BaseFile, "");         // an included file starts without one

  // A missing include: the error reaches the caller, the view stays empty.
  const QString broken = WriteCnt(dir, "broken.cnt", {"1 Book", ":Include missing.cnt", "2 T=IDH"});
  try {
    view.LoadFromFile(broken);
    ADD_FAILURE();
  } catch (const EInOutError &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "ﾌｧｲﾙ [missing.cnt] が見つかりません。");
  }
  EXPECT_EQ(view.NodeCount(), 0);
  EXPECT_EQ(view.topLevelItemCount(), 0);
  EXPECT_TRUE(view.Title().isEmpty());
}

// A load reads a bounded amount in all: an include naming a file without
// end (as /proc/self/pagemap is) or includes that multiply each other must
// not hold up or exhaust the program.
TEST_F(ZyHelpCntViewTest, IncludesReadBoundedAmounts) {
  // 64 x 64 reads of leaf.cnt, each two nodes, unless the reading stops.
  QStringList includes(64, ":Include mid.cnt");
  WriteCnt(dir, "leaf.cnt", {"1 Leaf", "2 T=IDH_T"});
  WriteCnt(dir, "mid.cnt", QStringList(64, ":Include leaf.cnt") << "; end");
  const QString top = WriteCnt(dir, "top.cnt", includes << "; end");
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(top));
  EXPECT_GT(view.NodeCount(), 0);
  EXPECT_LT(view.NodeCount(), 2 * 64 * 64);

  // A huge include: what lies past the first megabytes is not read.
  QFile huge(dir + "/huge.cnt");
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  const QByteArray comment = ";" + QByteArray(1022, 'x') + "\n";
  for (int i = 0; i < 8 * 1024; ++i)
    huge.write(comment);
  huge.write("1 Far\n2 Away=IDH_AWAY\n");
  huge.close();
  const QString cnt = WriteCnt(dir, "main.cnt", {"1 Near", "2 N=IDH_N", ":Include huge.cnt"});
  ASSERT_TRUE(view.LoadFromFile(cnt));
  EXPECT_EQ(Outline(view), "Near\n  *N");
}

TEST_F(ZyHelpCntViewTest, FilesThatGiveNoContents) {
  TZyHelpCntView view;
  EXPECT_FALSE(view.LoadFromFile(QString()));
  EXPECT_FALSE(view.LoadFromFile(dir + "/missing.cnt"));
  EXPECT_FALSE(view.LoadFromFile(WriteCnt(dir, "wrong.txt", {"1 Book", "2 T=IDH"})));
  EXPECT_EQ(view.NodeCount(), 0);
  // One line is too few; the file still counts as loaded.
  EXPECT_TRUE(view.LoadFromFile(WriteCnt(dir, "one.cnt", {"2 T=IDH"})));
  EXPECT_EQ(view.NodeCount(), 0);
  // Names of that system ignore letter case.
  WriteCnt(dir, "mixed.cnt", {"1 Book", "2 T=IDH"});
  QFile(dir + "/mixed.hlp").open(QIODevice::WriteOnly);
  EXPECT_TRUE(view.LoadFromFile(dir + "/MIXED.CNT"));
  EXPECT_EQ(view.DefaultHelpFile(), dir + "/mixed.hlp");
}

TEST_F(ZyHelpCntViewTest, FindNodeIsCaseAndDoubleByteAware) {
  const QString cnt = WriteCnt(dir, "find.cnt",
                               {"1 Introduction", "2 Intro page=IDH_I", "1 表示の説明",
                                "2 ソフトの起動=IDH_S", "2 Ｉｎｔｒｏ=IDH_W"});
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(cnt));
  EXPECT_EQ(view.FindNode(0, "intro", false), 0);
  EXPECT_EQ(view.currentItem(), view.Node(0));
  EXPECT_EQ(view.FindNode(1, "intro", false), 1);  // the find window goes on from index + 1
  EXPECT_EQ(view.FindNode(2, "intro", false), -1); // full-width letters are not ASCII
  EXPECT_EQ(view.FindNode(0, "intro", true), -1);
  EXPECT_EQ(view.FindNode(0, "Intro", true), 0);
  EXPECT_EQ(view.FindNode(0, "説明", false), 2);
  EXPECT_EQ(view.currentItem(), view.Node(2));
  // "ソ" is 0x83 0x5C: its second byte is no backslash.
  EXPECT_EQ(view.FindNode(0, "\\", false), -1);
  EXPECT_EQ(view.FindNode(0, "", false), -1);
  EXPECT_EQ(view.FindNode(-1, "intro", false), -1);
  EXPECT_EQ(view.FindNode(view.NodeCount(), "intro", false), -1);
}

TEST_F(ZyHelpCntViewTest, Utf8ContentsFileAndEnterKey) {
  const QString cnt =
      WriteCnt(dir, "utf8.cnt",
               {"1 日本語の本", "2 ページ=IDH_P", "2 Café ☕=IDH_C", "2 Résumé 한국어=IDH_R"}, true);
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(cnt));
  EXPECT_EQ(Outline(view), "日本語の本\n  *ページ\n  *Café ☕\n  *Résumé 한국어");
  // Characters CP932 lacks are found as themselves, not as one another.
  EXPECT_EQ(view.FindNode(0, "☕", false), 2);
  EXPECT_EQ(view.FindNode(0, "한", false), 3);
  EXPECT_EQ(view.FindNode(0, "✔", false), -1);

  // Enter on a book opens or closes it; on a topic it shows the topic.
  view.setCurrentItem(view.Node(0));
  view.Node(0)->setExpanded(false);
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_TRUE(view.Node(0)->isExpanded());
  EXPECT_TRUE(calls.isEmpty());
  view.setCurrentItem(view.Node(1));
  QTest::keyClick(&view, Qt::Key_Enter);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_TRUE(calls[0].contains("IDH_P"));

  // Without a help viewer the status bar says so.
  launcherWorks = false;
  QSignalSpy status(&view, &TZyHelpCntView::StatusText);
  EXPECT_FALSE(view.OpenTopic(view.Node(1)));
  ASSERT_EQ(status.size(), 1);
  EXPECT_TRUE(status[0][1].toBool());
}

TEST_F(ZyHelpCntViewTest, EachContentsFileHasCodesOfItsOwn) {
  // More characters CP932 lacks than the area holds: past them, 〓.
  QStringList many{"1 Hangul"};
  for (char16_t c = 0xAC00; c < 0xAC00 + 1900; ++c)
    many << QStringLiteral("2 %1=IDH").arg(QChar(c));
  TZyHelpCntView view;
  ASSERT_TRUE(view.LoadFromFile(WriteCnt(dir, "many.cnt", many, true)));
  EXPECT_EQ(view.Node(1880)->text(0), QString(QChar(0xAC00 + 1879)));
  EXPECT_EQ(view.Node(1881)->text(0), "〓");

  // Another file after it shows and finds its own characters.
  ASSERT_TRUE(view.LoadFromFile(
      WriteCnt(dir, "other.cnt", {"1 Book", "2 뷁 ☕=IDH_A", "2 〓 geta=IDH_B"}, true)));
  EXPECT_EQ(Outline(view), "Book\n  *뷁 ☕\n  *〓 geta");
  EXPECT_EQ(view.FindNode(0, "뷁", false), 1);
  EXPECT_EQ(view.FindNode(0, "〓", false), 2);

  // A Shift-JIS file's own user-defined character (F9FC reads as U+E757) is
  // found as itself; a character the file lacks is found nowhere, not at a
  // code the file uses for something else.
  const QString sjis = dir + "/own.cnt";
  QFile f(sjis);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("1 Book\r\n2 mark \xF9\xFC=IDH_M\r\n");
  f.close();
  ASSERT_TRUE(view.LoadFromFile(sjis));
  EXPECT_EQ(view.FindNode(0, "☕", false), -1);
  EXPECT_EQ(view.FindNode(0, QString(QChar(0xE757)), false), 1);
}

} // namespace
