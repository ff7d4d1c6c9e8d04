/*
 * Checks how settings travel between a store, the two structs in AppRun and the widgets.
 * LoadSettings fills the structs from the store, ApplyControlSettings puts them on the controls,
 * CollectControlSettings reads the controls back into the control struct, and SaveSettings writes
 * both structs to the store. The window state has a writer of its own, SaveWindowState. Most tests
 * pass in a store on a temporary path, while the test of the user's file works on the default path
 * and has to clean up after itself.
 */
#include "src/common/QVSettings.h"
#include "src/common/QVAppInf.h"

#include "lib/platform/SettingsStore.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyTagCloud.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

#include "support/TestEnv.h"

namespace {

// Decodes explicitly as UTF-8, because many literals here hold Japanese text that a Latin-1
// conversion would garble.
QString u(const char *s) {
  return QString::fromUtf8(s);
}

// Asks for a temporary directory on every call, so a test that opens the same file twice keeps the
// returned path instead of calling this again.
QString confPath() {
  return QString::fromStdString(zytest::makeTempDir("settings")) + u("/Pandrel.conf");
}

// The state of one program run. A second AppRun starts from the built-in values, so whatever
// LoadSettings puts into it cannot be left over from the run that saved.
struct AppRun {
  TQVAppInf inf;
  TQVControlSettings ctl;
};

} // namespace

// Every key the program writes, with its default.
TEST(Settings, FirstStartWritesEveryDefault) {
  zy::SettingsStore store(confPath());
  AppRun run;
  // The log path is not tied to this test's store, so an older log is removed first; otherwise the
  // check below that loading logged nothing could fail because of an earlier run.
  const QString logPath = LogFilePath();
  QFile::remove(logPath);
  LoadSettings(run.inf, run.ctl, store);
  // A store without a version counts as a first start, not as an upgrade: the flag stays 0 and no
  // log line is written.
  EXPECT_EQ(run.inf.VersionChanged, 0);
  EXPECT_FALSE(QFile::exists(logPath));
  EXPECT_FALSE(run.inf.ScrapPathAutoEdit); // the stored default, unlike the built-in one
  EXPECT_TRUE(run.inf.KeywordWinVisible);
  EXPECT_EQ(run.inf.DBPathChange, 0);

  SaveSettings(run.inf, run.ctl, store);
  const char *const pt = "ＭＳ Ｐゴシック";
  // Saving straight after loading an empty store makes the defaults visible as text. Column widths
  // are only sampled here; the key count further down covers the ones left out.
  const std::tuple<const char *, const char *, const char *> expected[] = {
      {"Pandrel", "Version", "3.0.0"},
      {"MISC", "ScrapSearchPath", ""},
      {"MISC", "ScrapPathAutoEdit", "0"},
      {"MISC", "AutoBackup", "1"},
      {"MISC", "AutoAssoc", "0"},
      {"MISC", "TreeNoCache", "0"},
      {"MISC", "AutoScrapType", "1"},
      {"MISC", "PageViewType", "1"},
      {"MISC", "ViewStyle", "3"},
      {"MISC", "UserSelectDir", ""},
      {"MISC", "DBPath", ""},
      {"MISC", "DBPathChange", "0"},
      {"Tools", "Count", "0"},
      {"Window", "TreeWidth", "150"},
      {"Window", "ListViewBookColumnWidth0", "200"},
      {"Window", "ListViewBookColumnWidth3", "300"},
      {"Window", "ListViewPageColumnWidth2", "100"},
      {"Window", "ListViewPageColumnWidth4", "300"},
      {"Window", "ListViewTagColumnWidth3", "50"},
      {"Window", "ListViewTagColumnWidth5", "200"},
      {"Window", "ToolBarVisible", "1"},
      {"Window", "StatusBarVisible", "1"},
      {"Window", "KeywordWinVisible", "1"},
      {"Window", "KeywordWinHeight", "-1"},
      {"Window", "KeywordWinWordWrap", "0"},
      {"Window", "KeywordWinFontName", pt},
      {"Window", "KeywordWinFontSize", "9"},
      {"Window", "KeywordWinFontStyle", "0"},
      {"Window", "TreeViewFullExpand", "0"},
      {"Window", "TreeViewFontName", pt},
      {"Window", "TreeViewFontSize", "9"},
      {"Window", "TreeViewFontStyle", "0"},
      {"Window", "TreeViewShowButtons", "1"},
      {"Window", "TreeViewShowLines", "1"},
      {"Window", "TreeViewRootNodeName", "パンドレル"},
      {"Window", "TagCloudFontName", pt},
      {"Window", "TagCloudColor", "0"},
      {"Window", "TagCloudVisibleCount", "1"},
      {"Find", "TargetTitle", "1"},
      {"Find", "TargetKeyword", "1"},
      {"Find", "FindOption", "1"},
      {"Find", "FindPageOption", "1"},
      {"Find", "FindBookOperator", "0"},
      {"Find", "FindPageOperator", "0"},
      {"ViewText", "WordWrap", "0"},
      {"ViewText", "TabStop", "8"},
      {"ViewText", "BackColor", "16777215"},
      {"ViewText", "ForeColor", "0"},
      {"ViewText", "FontName", pt},
      {"ViewText", "FontStyle", "0"},
      {"ViewText", "FontSize", "9"},
      {"ViewImage", "ViewSize", "1"},
      {"ViewImage", "ZoomPercent", "10"},
      {"ViewImage", "UseSPI", "0"},
      {"ViewHTML", "MsHTMLFontSize", "2"},
      {"ViewHlpCnt", "VisibleTitle", "1"},
      {"ViewHlpCnt", "TitleForeColor", "16777215"},
      {"ViewHlpCnt", "TitleBackColor", "-16777200"},
      {"ViewHlpCnt", "TreeViewFontName", pt},
      {"ViewHlpCnt", "TreeViewFontSize", "9"},
      {"ViewHlpCnt", "TreeViewFontStyle", "0"},
  };
  for (auto [sec, key, value] : expected) {
    // Existence is checked apart from the value, so a key that was not written is reported as such
    // and not just as a wrong value.
    EXPECT_TRUE(store.ValueExists(u(sec), u(key))) << sec << "/" << key;
    EXPECT_EQ(store.ReadString(u(sec), u(key)), u(value)) << sec << "/" << key;
  }
  // The first window takes a share of the monitor.
  const QRect first = FirstStartGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  // The fallback of -1 shows up as a mismatch if one of the four geometry keys was not written.
  EXPECT_EQ(QRect(store.ReadInteger(u("Window"), u("WinLeft"), -1),
                  store.ReadInteger(u("Window"), u("WinTop"), -1),
                  store.ReadInteger(u("Window"), u("WinWidth"), -1),
                  store.ReadInteger(u("Window"), u("WinHeight"), -1)),
            first);
  // The 15 widths are 4 book, 5 page and 6 tag columns. Together with 4 geometry keys, the tree
  // width and 18 others that makes 38, so a key added to this section has to be counted here too.
  EXPECT_EQ(store.Keys(u("Window")).size(), 4 + 1 + 15 + 18); // geometry, tree, widths, the rest
  // SaveSettings leaves the window state out; only SaveWindowState writes it.
  EXPECT_FALSE(store.ValueExists(u("Window"), u("WindowState")));
  // The list comparison is sensitive to order, so this fixes the order of the sections as well as
  // their names.
  EXPECT_EQ(store.Sections(),
            (QStringList{u("Pandrel"), u("MISC"), u("Tools"), u("Window"), u("Find"), u("ViewText"),
                         u("ViewImage"), u("ViewHTML"), u("ViewHlpCnt")}));
}

TEST(Settings, FirstWindowIsAShareOfTheWorkAreaCentredInIt) {
  // The share is three quarters, with the rest halved for the margins and rounded down. For
  // 1400x900 that gives 1050x675 at (350/2, 225/2) = (175, 112). For 800x600 it would give
  // 600x450, which is raised to 630x460. The last case adds the area's own origin: 1920 + 160 =
  // 2080 and 28 + 124 = 152.
  const std::pair<QRect, QRect> cases[] = {
      {{0, 0, 1400, 900}, {175, 112, 1050, 675}},
      {{0, 0, 800, 600}, {85, 70, 630, 460}},         // the designed size at least
      {{0, 0, 600, 400}, {0, 0, 600, 400}},           // but never beyond the work area
      {{1920, 28, 1280, 996}, {2080, 152, 960, 747}}, // a second monitor under a top panel
  };
  for (const auto &[area, place] : cases)
    EXPECT_EQ(FirstStartGeometry(area), place) << area.width() << "x" << area.height();

  // A stored size is the user's, even the designed one.
  zy::SettingsStore store(confPath());
  // Storing a size is enough to turn the first-start placement off. No position is stored, so the
  // window gets the fixed default of 10, 10 and is not centred.
  store.WriteInteger(u("Window"), u("WinWidth"), 630);
  store.WriteInteger(u("Window"), u("WinHeight"), 460);
  AppRun run;
  LoadSettings(run.inf, run.ctl, store);
  EXPECT_EQ(QRect(run.ctl.WinLeft, run.ctl.WinTop, run.ctl.WinWidth, run.ctl.WinHeight),
            QRect(10, 10, 630, 460));
}

TEST(Settings, ChangedValuesRoundTripThroughTheFile) {
  const QString path = confPath();
  {
    // This run and its store end with the block, so the values checked afterwards can only have
    // come from the file.
    AppRun run;
    run.inf.ScrapSearchPath = u("/a, b/;/表/");
    // Leading blanks, both kinds of quote and a comma are characters that a text format could trim
    // or split on, so they must come back unchanged.
    run.inf.UserSelectDir = u("  /x/\"quoted\", 'too'");
    run.inf.TreeViewRootNodeName = u("本棚, その１");
    run.inf.ViewStyle = 7; // held even though no list style has that number
    run.inf.TagColumnWidths = {11, 12, 13, 14, 15, 16};
    run.inf.FindOption = 2;
    run.inf.FindPageOperator = 1;
    run.inf.ViewOption.MsHTMLFontSize = 4;
    run.inf.ViewOption.UseSPI = true;
    zy::TZyToolItem &tool = run.inf.ToolItems.Add();
    tool.Title = u("編集, 表示");
    tool.Command = u("/usr/bin/gedit");
    tool.CommandParam = u("--new-window \"$FILE\"");
    run.ctl.TextBackColor = zy::RgbColor(1, 2, 3);
    // A system colour has to be stored as its own number. If it were resolved to plain RGB on the
    // way, it would no longer follow the desktop's palette.
    run.ctl.HelpTitleBackColor = zy::clWindow;
    run.ctl.TreeViewFont = {u("Noto Sans CJK JP"), 11, 3};
    zy::SettingsStore store(path);
    SaveSettings(run.inf, run.ctl, store);
    // The values are read back through another store object, so they must be on disk by now. The
    // assertion stops the test here rather than letting every later check fail.
    ASSERT_TRUE(store.Save());
  }
  zy::SettingsStore store(path);
  ASSERT_TRUE(store.Load());
  AppRun back;
  LoadSettings(back.inf, back.ctl, store);
  EXPECT_EQ(back.inf.ScrapSearchPath, u("/a, b/;/表/"));
  // The semicolon separates the directories and the comma does not: "/a, b/;/表/" gives "/a, b/"
  // and "/表/".
  EXPECT_EQ(back.inf.ScrapSearchDirs.Count(), 2); // parsed at once
  EXPECT_EQ(back.inf.UserSelectDir, u("  /x/\"quoted\", 'too'"));
  EXPECT_EQ(back.inf.TreeViewRootNodeName, u("本棚, その１"));
  EXPECT_EQ(back.inf.ViewStyle, 7);
  EXPECT_EQ(back.inf.TagColumnWidths, (std::array<std::int16_t, 6>{11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(back.inf.FindOption, 2);
  EXPECT_EQ(back.inf.FindPageOperator, 1);
  EXPECT_EQ(back.inf.ViewOption.MsHTMLFontSize, 4);
  EXPECT_TRUE(back.inf.ViewOption.UseSPI);
  // An assertion rather than an expectation, because the next lines index item 0.
  ASSERT_EQ(back.inf.ToolItems.Count(), 1);
  EXPECT_EQ(back.inf.ToolItems.Items(0).Title, u("編集, 表示"));
  EXPECT_EQ(back.inf.ToolItems.Items(0).CommandParam, u("--new-window \"$FILE\""));
  EXPECT_EQ(back.ctl.TextBackColor, zy::RgbColor(1, 2, 3));
  EXPECT_EQ(back.ctl.HelpTitleBackColor, zy::clWindow);
  EXPECT_EQ(back.ctl.TreeViewFont, (TQVFontSetting{u("Noto Sans CJK JP"), 11, 3}));
}

TEST(Settings, ReadRules) {
  zy::SettingsStore store(confPath());
  // Mostly values that cannot be used as they stand, stored together because each key is judged on
  // its own: a bad one does not stop the others from loading.
  const std::tuple<const char *, const char *, const char *> stored[] = {
      {"Pandrel", "Version", "2.0.0"},      {"misc", "pageviewtype", "5"},
      {"Window", "WindowState", "1"},       {"Window", "KeywordWinVisible", "2"},
      {"Window", "TreeViewFontSize", "0"},  {"Window", "TreeViewFontStyle", "7"},
      {"Window", "KeywordWinFontName", ""}, {"Window", "KeywordWinFontSize", "-3"},
      {"Find", "FindBookOperator", "9"},    {"ViewText", "FontSize", "abc"},
      {"MISC", "DBPathChange", "1"},        {"MISC", "DBPath", "/srv/db"},
  };
  for (auto [sec, key, value] : stored)
    store.WriteString(u(sec), u(key), u(value));
  // Removed so that the line found below must come from this load.
  QFile::remove(LogFilePath());
  AppRun run;
  LoadSettings(run.inf, run.ctl, store);
  EXPECT_EQ(run.inf.Version, u("2.0.0"));
  // The stored 2.0.0 differs from the running 3.0.0, which sets the flag and writes the log line.
  // Version itself keeps the stored text after loading.
  EXPECT_EQ(run.inf.VersionChanged, 1);
  QFile log(LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Only the end of the log is compared, since the line has a leading part that the test does not
  // fix. The CR LF ending is part of what is expected.
  EXPECT_TRUE(QString::fromUtf8(log.readAll())
                  .endsWith(u(" : INF : バージョンアップ - 2.0.0 : 3.0.0\r\n")));
  EXPECT_EQ(run.inf.PageViewType, 1);
  EXPECT_EQ(run.ctl.WindowState, 0); // minimised starts normal
  // A stored 2 turns this flag off although its default is on, so an odd number in a flag does not
  // fall back to the default.
  EXPECT_FALSE(run.inf.KeywordWinVisible);
  EXPECT_EQ(run.ctl.TreeViewFont.Size, 9);
  EXPECT_EQ(run.ctl.TreeViewFont.Style, 0);
  // An empty name and a negative size are replaced separately, which leaves a font equal to a
  // default-built one.
  EXPECT_EQ(run.ctl.KeywordWinFont, TQVFontSetting{});
  // A stored 9 becomes 1 here, while a fresh start yields 0, so this key does not follow the rule
  // of falling back to the default.
  EXPECT_EQ(run.inf.FindBookOperator, 1);
  EXPECT_EQ(run.inf.ViewOption.TextFontSize, 9);
  // The path and its change flag are both taken over as stored, without the path having to exist
  // for this test.
  EXPECT_EQ(run.inf.DBPath, u("/srv/db"));
  EXPECT_EQ(run.inf.DBPathChange, 1);
}

// Every number is read within the range its dialog (or its holder) takes;
// anything else reads as the default, also when it once overflowed the
// text viewer's tab widths.
TEST(Settings, NumbersOutsideTheirRangeReadAsTheDefault) {
  using Field = std::function<int(const AppRun &)>;
  // Each reader picks one loaded value out of a run as an int, so that a single table can cover
  // fields of both structs and of different types.
  const Field tabStop = [](const AppRun &r) { return r.ctl.TextTabStop; };
  const Field tools = [](const AppRun &r) { return r.inf.ToolItems.Count(); };
  const Field winLeft = [](const AppRun &r) { return r.ctl.WinLeft; };
  const Field winHeight = [](const AppRun &r) { return r.ctl.WinHeight; };
  const Field state = [](const AppRun &r) { return r.ctl.WindowState; };
  // Column widths are small integers. The limit tried below is 32767, the largest signed 16-bit
  // value, whereas 70000 narrowed to 16 bits would quietly turn into 4464.
  const Field column = [](const AppRun &r) { return int(r.inf.PageColumnWidths[1]); };
  const Field treeWidth = [](const AppRun &r) { return r.ctl.TreeWidth; };
  const Field keywordHeight = [](const AppRun &r) { return r.inf.KeywordWinHeight; };
  const Field textSize = [](const AppRun &r) { return r.inf.ViewOption.TextFontSize; };
  const Field helpSize = [](const AppRun &r) { return r.ctl.HelpTreeViewFont.Size; };
  const Field tagColor = [](const AppRun &r) { return r.ctl.TagCloudColor; };
  const Field findOption = [](const AppRun &r) { return r.inf.FindPageOption; };
  const Field viewSize = [](const AppRun &r) { return r.inf.ViewOption.ViewSize; };
  const Field htmlSize = [](const AppRun &r) { return r.inf.ViewOption.MsHTMLFontSize; };
  const Field backColor = [](const AppRun &r) { return int(r.ctl.TextBackColor); };
  const Field titleColor = [](const AppRun &r) { return int(r.ctl.HelpTitleBackColor); };
  const Field zoomPercent = [](const AppRun &r) { return r.inf.ViewOption.ZoomPercent; };
  // The field is held by reference, so the named readers above have to outlive the table.
  struct Case {
    const char *sec, *key, *stored;
    const Field &field;
    int read;
  };
  // Where a limit matters the cases sit on both sides of it: 50 is kept as a tab stop and 51 reads
  // as 8. Colours have two valid ranges, plain RGB up to 16777215 and a band of negative system
  // colours, so -16777211 is kept while -16777100 falls back.
  const Case cases[] = {
      {"ViewText", "TabStop", "536870912", tabStop, 8},
      {"ViewText", "TabStop", "-1", tabStop, 8},
      {"ViewText", "TabStop", "51", tabStop, 8},
      {"ViewText", "TabStop", "50", tabStop, 50}, // the dialog's bounds are kept
      {"ViewText", "TabStop", "0", tabStop, 0},
      {"Tools", "Count", "2000000000", tools, 0},
      {"Tools", "Count", "-2", tools, 0},
      {"Tools", "Count", "2", tools, 2},
      {"Window", "WinLeft", "-40000", winLeft, 10},
      {"Window", "WinLeft", "-1200", winLeft, -1200}, // a monitor to the left
      {"Window", "WinHeight", "99999999", winHeight, 460},
      {"Window", "WinHeight", "0", winHeight, 460},
      {"Window", "WindowState", "3", state, 0},
      {"Window", "WindowState", "2", state, 2},
      {"Window", "ListViewPageColumnWidth1", "70000", column, 50},
      {"Window", "ListViewPageColumnWidth1", "-5", column, 50},
      {"Window", "ListViewPageColumnWidth1", "32767", column, 32767},
      {"Window", "TreeWidth", "-150", treeWidth, 150},
      {"Window", "KeywordWinHeight", "-7", keywordHeight, -1},
      {"Window", "KeywordWinHeight", "0", keywordHeight, 0},
      {"Window", "TagCloudColor", "9", tagColor, 0},
      {"Window", "TagCloudColor", "8", tagColor, 8},
      {"ViewText", "FontSize", "100000", textSize, 9},
      {"ViewText", "FontSize", "999", textSize, 999},
      {"ViewHlpCnt", "TreeViewFontSize", "1000", helpSize, 9},
      {"Find", "FindPageOption", "5", findOption, 1},
      {"Find", "FindPageOption", "2", findOption, 2},
      {"ViewImage", "ViewSize", "7", viewSize, 1},
      {"ViewHTML", "MsHTMLFontSize", "9", htmlSize, 2},
      {"ViewHTML", "MsHTMLFontSize", "-1", htmlSize, 2},
      {"ViewText", "BackColor", "2147483647", backColor, 16777215},
      {"ViewText", "BackColor", "16777216", backColor, 16777215},
      {"ViewText", "BackColor", "536870911", backColor, 16777215},  // no colour
      {"ViewText", "BackColor", "-16777211", backColor, -16777211}, // the window's colour
      {"ViewHlpCnt", "TitleBackColor", "-16777100", titleColor, -16777200},
      {"ViewHlpCnt", "TitleBackColor", "65280", titleColor, 65280},
      {"ViewImage", "ZoomPercent", "-30", zoomPercent, -30}, // held as it is
  };
  for (const Case &c : cases) {
    // A new store and a new run for every case keep one bad value from influencing the next.
    zy::SettingsStore store(confPath());
    // Without a stored width the load would count as a first start and size the window from the
    // screen, and the expected 10 and 460 for left and height would not hold.
    store.WriteString(u("Window"), u("WinWidth"), u("630")); // no first start
    store.WriteString(u(c.sec), u(c.key), u(c.stored));
    AppRun run;
    LoadSettings(run.inf, run.ctl, store);
    EXPECT_EQ(c.field(run), c.read) << c.sec << "/" << c.key << "=" << c.stored;
  }
}

TEST(Settings, WindowStateNumbers) {
  // Qt's states are flags that can be combined, while the file holds one number. Minimised is
  // therefore tested before maximised, and full screen shares the number of maximised.
  const std::pair<Qt::WindowStates, int> cases[] = {
      {Qt::WindowNoState, 0},
      {Qt::WindowMinimized, 1},
      {Qt::WindowMaximized, 2},
      {Qt::WindowFullScreen, 2},
      {Qt::WindowMinimized | Qt::WindowMaximized, 1}, // minimised from maximised
  };
  for (const auto &[state, number] : cases)
    EXPECT_EQ(WindowStateNumber(state), number) << int(state);
}

TEST(Settings, SavingRules) {
  zy::SettingsStore store(confPath());
  // These old values differ from what the run holds, so the checks can tell a key that was left
  // alone from one that was rewritten.
  store.WriteString(u("Window"), u("WinLeft"), u("44"));
  store.WriteString(u("MISC"), u("DBPath"), u("/stored"));
  // Three old titles against one tool in the run: saving has to remove the surplus entries, not
  // just overwrite the first.
  for (int i = 0; i < 3; ++i)
    store.WriteString(u("Tools"), u("Tool%1Title").arg(i), u("old"));

  AppRun run;
  run.ctl.WindowState = 2; // maximised: the last normal geometry stays
  run.ctl.WinLeft = 0;
  // A path given for this run only must not replace the user's stored one, so "/stored" is
  // expected to survive the save.
  run.inf.InitDBPath(u("/from/command/line"));
  run.inf.ViewOption.TextFontSize = 10;
  // The zoom is kept apart from the size, so the file gets 10 and not 13. Saving the sum would
  // make the text grow with every session.
  run.inf.ViewOption.TextZoom = 3; // zoomed on screen
  run.inf.ToolItems.Add().Title = u("only");
  SaveSettings(run.inf, run.ctl, store);
  // Called separately because SaveSettings reads the state only to decide about the geometry and
  // does not store it.
  SaveWindowState(2, store);

  EXPECT_EQ(store.ReadString(u("Window"), u("WinLeft")), u("44"));
  EXPECT_EQ(store.ReadString(u("Window"), u("WindowState")), u("2"));
  EXPECT_EQ(store.ReadString(u("MISC"), u("DBPath")), u("/stored"));
  EXPECT_EQ(store.ReadString(u("MISC"), u("DBPathChange")), u("1"));
  EXPECT_EQ(store.ReadString(u("ViewText"), u("FontSize")), u("10"));
  // Tool1Title and Tool2Title are gone. The remaining tool has all three of its keys even though
  // only its title was set.
  EXPECT_EQ(store.Keys(u("Tools")),
            (QStringList{u("Count"), u("Tool0Title"), u("Tool0Command"), u("Tool0CommandParam")}));
}

TEST(Settings, FontsAndColoursFromControls) {
  // A default-built setting names this font. QFont keeps the family it was asked for even when
  // another one is used for drawing, so the name can survive the trip through a widget.
  TQVFontSetting f; // "ＭＳ Ｐゴシック", which no Linux machine has
  QFont shown = ToQFont(f);
  EXPECT_EQ(shown.family(), f.Name);
  EXPECT_EQ(shown.pointSize(), 9);
  CollectFont(shown, f);
  EXPECT_EQ(f.Name, u("ＭＳ Ｐゴシック")); // never emptied
  EXPECT_EQ(f.Size, 9);

  // A font sized in pixels reports a point size of -1, and clearing the families leaves no name.
  // CollectFont has to keep the previous name and size for these, yet still take the style.
  QFont bold(QString(), -1);
  bold.setPixelSize(14); // no point size to take
  bold.setBold(true);
  bold.setItalic(true);
  bold.setFamilies({});
  CollectFont(bold, f);
  EXPECT_EQ(f.Name, u("ＭＳ Ｐゴシック"));
  EXPECT_EQ(f.Size, 9);
  // The style is a sum of bits, bold 1 and italic 2, so both together give 3. The setting below
  // uses 2 for italic alone.
  EXPECT_EQ(f.Style, 3);

  const TQVFontSetting italic{u("X"), 12, 2};
  EXPECT_TRUE(ToQFont(italic).italic());
  EXPECT_FALSE(ToQFont(italic).bold());

  // A widget only knows the resolved colour. CollectColor compares it with what the previous
  // setting resolves to: if they are equal the system colour is kept, otherwise the shown colour
  // is stored as RGB.
  const QColor btnShadow = zy::ColorToQColor(zy::clBtnShadow);
  EXPECT_EQ(CollectColor(btnShadow, zy::clBtnShadow), zy::clBtnShadow);
  EXPECT_EQ(CollectColor(QColor(1, 2, 3), zy::clBtnShadow), zy::RgbColor(1, 2, 3));
}

TEST(Settings, UserFileKeepsOtherKeysAndReportsFailures) {
  const QString conf = zy::SettingsStore::DefaultPath();
  zy::SettingsStore other(conf);
  // A key that the program does not write itself. It has to survive, so saving must merge with the
  // file's content instead of replacing the file.
  other.WriteString(u("Pandrel"), u("Kept"), u("yes"));
  ASSERT_TRUE(other.Save());
  AppRun run;
  // These overloads take no store and work on the file at the default path; the new store below
  // reads that file to prove it.
  SaveSettings(run.inf, run.ctl);
  SaveWindowState(2);
  zy::SettingsStore back(conf);
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.ReadString(u("Pandrel"), u("Kept")), u("yes"));
  EXPECT_EQ(back.ReadString(u("Pandrel"), u("Version")), u("3.0.0"));
  EXPECT_EQ(back.ReadString(u("Window"), u("WindowState")), u("2"));

  // Loads through the overload without a store, which has to find the state that SaveWindowState
  // wrote.
  AppRun again;
  LoadSettings(again.inf, again.ctl);
  EXPECT_EQ(again.ctl.WindowState, 2);

  QFile::remove(conf);
  // A directory at the file's path makes writing impossible, whatever rights the user running the
  // tests has.
  ASSERT_TRUE(QDir().mkpath(conf)); // a folder where the file should be
  EXPECT_THROW(SaveSettings(run.inf, run.ctl), EQVError);
  // The default path is shared with whatever runs later in this environment, so the directory must
  // not stay there.
  QDir(conf).removeRecursively();
}

namespace {

// The main window's controls that hold settings, laid out as the window has
// them: the tree pane beside the viewer area in a splitter.
struct MainControls {
  QWidget window;
  QSplitter *split = new QSplitter(&window);
  QWidget *panelTree = new QWidget(split);
  QWidget *viewArea = new QWidget(split);
  QWidget *controlBar = new QWidget(&window);
  QWidget *statusBar = new QWidget(&window);
  QPlainTextEdit *memo = new QPlainTextEdit(&window);
  QTreeWidget *tree = new QTreeWidget(panelTree);
  zy::TImageListView *list = new zy::TImageListView(viewArea);
  zy::TZyTagCloud *cloud = new zy::TZyTagCloud(panelTree);
  zy::TBigView *text = new zy::TBigView(viewArea);
  QTextEdit *rtf = new QTextEdit(viewArea);
  QLabel *helpTitle = new QLabel(viewArea);
  QWidget *helpView = new QWidget(viewArea);

  // A fixed width of 600 makes the pane sizes predictable; the tests calculate the second pane
  // from it.
  MainControls() { split->setGeometry(0, 0, 600, 400); }

  // Hands out borrowed pointers, so the result must not be used after this object is gone.
  TQVMainControls controls() {
    TQVMainControls c;
    c.Window = &window;
    c.PanelTree = panelTree;
    c.ControlBar = controlBar;
    c.StatusBar = statusBar;
    c.MemoKeywordWin = memo;
    c.TreeView = tree;
    c.ListView = list;
    c.TagCloud = cloud;
    c.BigViewText = text;
    c.RichEditViewRtf = rtf;
    c.PanelHelpViewTitle = helpTitle;
    c.HelpCntView = helpView;
    return c;
  }
};

} // namespace

TEST(Settings, ControlsTakeTheLoadedSettings) {
  zy::SettingsStore store(confPath());
  // Nearly every value differs from its default, so a control that was not touched shows up in the
  // checks. Keys left out, such as the title colours, test that defaults are applied too.
  const std::tuple<const char *, const char *, const char *> stored[] = {
      {"Window", "WinLeft", "30"},
      {"Window", "WinTop", "40"},
      {"Window", "WinWidth", "700"},
      {"Window", "WinHeight", "500"},
      {"Window", "TreeWidth", "180"},
      {"Window", "ToolBarVisible", "0"},
      {"Window", "KeywordWinWordWrap", "1"},
      {"Window", "TreeViewFontSize", "11"},
      {"Window", "TreeViewFontStyle", "1"},
      {"Window", "TreeViewShowLines", "0"},
      {"Window", "TagCloudColor", "4"},
      {"Window", "TagCloudVisibleCount", "0"},
      {"MISC", "ViewStyle", "4"},
      {"ViewText", "WordWrap", "1"},
      {"ViewText", "TabStop", "4"},
      {"ViewText", "BackColor", "197121"}, // 0x030201: red 1, green 2, blue 3
      {"ViewText", "FontSize", "12"},
      {"ViewText", "FontStyle", "2"},
      {"ViewHlpCnt", "VisibleTitle", "0"},
  };
  for (auto [sec, key, value] : stored)
    store.WriteString(u(sec), u(key), u(value));
  AppRun run;
  MainControls w;
  LoadSettings(run.inf, run.ctl, store);
  // Loading comes first, because applying takes its values from the two structs and is not given
  // the store.
  ApplyControlSettings(run.inf, run.ctl, w.controls());

  EXPECT_EQ(w.window.pos(), QPoint(30, 40));
  EXPECT_EQ(w.window.size(), QSize(700, 500));
  EXPECT_FALSE(w.window.windowState() & Qt::WindowMaximized);
  // The splitter's handle takes its share of the 600 pixels, so the second pane gets what remains
  // after 180 and the handle.
  EXPECT_EQ(w.split->sizes(), (QList<int>{180, 600 - 180 - w.split->handleWidth()}));
  // The window is not shown in this test, so isVisible() would be false for every child.
  // isHidden() tells only whether a widget was hidden explicitly.
  EXPECT_TRUE(w.controlBar->isHidden());
  EXPECT_FALSE(w.statusBar->isHidden());
  EXPECT_EQ(w.memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // With wrapping on no line is wider than the view, so the horizontal scroll bar is switched off
  // along with it.
  EXPECT_EQ(w.memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  const QString pt = u("ＭＳ Ｐゴシック");
  EXPECT_EQ(w.tree->font().family(), pt);
  EXPECT_EQ(w.tree->font().pointSize(), 11);
  EXPECT_TRUE(w.tree->font().bold());
  EXPECT_EQ(w.list->font(), w.tree->font()); // the scrap list copies the tree font
  // A QTreeWidget has no such properties of its own. They are dynamic ones attached to the widget,
  // and the collecting step reads them back under the same names.
  EXPECT_TRUE(w.tree->property("showButtons").toBool());
  EXPECT_FALSE(w.tree->property("showLines").toBool());
  EXPECT_EQ(w.list->ViewStyle(), zy::ivsThumbnail);
  EXPECT_EQ(w.cloud->font().family(), pt);
  EXPECT_EQ(w.cloud->TagColorIndex(), 4);
  EXPECT_FALSE(w.cloud->VisibleCount());
  EXPECT_TRUE(w.text->WordWrap());
  EXPECT_EQ(w.rtf->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(w.text->ViewTabStop(), 4);
  EXPECT_EQ(w.text->palette().color(QPalette::Base), QColor(1, 2, 3));
  EXPECT_EQ(w.text->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(w.text->font().pointSize(), 12);
  EXPECT_TRUE(w.text->font().italic());
  EXPECT_EQ(run.inf.ViewOption.TextFontSize, 12);
  EXPECT_TRUE(w.helpTitle->isHidden());
  // No title colours were stored, so these are the defaults: the negative number resolves to the
  // system shadow colour and 16777215 is white.
  EXPECT_EQ(w.helpTitle->palette().color(QPalette::Window), zy::ColorToQColor(zy::clBtnShadow));
  EXPECT_EQ(w.helpTitle->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(w.helpView->font().family(), pt);

  // A list style no list has is held, and the list keeps its own.
  AppRun odd;
  // Fresh controls are needed, because the first list already shows thumbnails and could not prove
  // that its style was left alone.
  MainControls w2;
  odd.inf.ViewStyle = 7;
  ApplyControlSettings(odd.inf, odd.ctl, w2.controls());
  // Compared with a newly built list, so the test does not depend on which style a list starts
  // with.
  EXPECT_EQ(w2.list->ViewStyle(), zy::TImageListView().ViewStyle());
  EXPECT_EQ(odd.inf.ViewStyle, 7);

  // Maximised over the stored normal geometry.
  odd.ctl.WindowState = 2;
  ApplyControlSettings(odd.inf, odd.ctl, w2.controls());
  EXPECT_TRUE(w2.window.windowState() & Qt::WindowMaximized);
}

TEST(Settings, ControlsGiveTheirSettingsBack) {
  zy::SettingsStore store(confPath());
  AppRun run;
  MainControls w;
  LoadSettings(run.inf, run.ctl, store);
  // Applied first so that controls and structs agree. Collecting falls back on the old values in
  // run.ctl wherever a control cannot give a usable one.
  ApplyControlSettings(run.inf, run.ctl, w.controls());

  // What the user changed while the program ran.
  w.window.move(55, 66);
  w.window.resize(800, 600);
  w.split->setSizes({210, 390});
  w.tree->setProperty("showButtons", false);
  w.cloud->SetTagColorIndex(8);
  w.text->SetColors(QColor(10, 20, 30), zy::ColorToQColor(zy::clBlack));
  // The size of 20 must not reach the file. Collecting is handed only run.ctl, while the text size
  // is saved from run.inf, which still holds 9.
  w.text->setFont(QFont(w.text->font().family(), 20)); // zoomed in on screen
  w.helpView->setFont(QFont(u("Noto Sans CJK JP"), 10));
  QFont memoFont = w.memo->font(); // a font whose point size is unknown
  // Setting pixels makes the point size -1, so the stored 9 has to stay.
  memoFont.setPixelSize(15);
  w.memo->setFont(memoFont);

  // Collecting has to come before saving, since SaveSettings sees the structs and not the widgets.
  CollectControlSettings(w.controls(), run.ctl);
  SaveSettings(run.inf, run.ctl, store);
  // The rows include values that were not changed, such as the title's system colour and the fonts
  // that are not installed: passing through a widget must not alter them.
  const std::tuple<const char *, const char *, const char *> expected[] = {
      {"Window", "WinLeft", "55"},
      {"Window", "WinWidth", "800"},
      {"Window", "TreeWidth", "210"},
      {"Window", "TreeViewShowButtons", "0"},
      {"Window", "TreeViewShowLines", "1"},
      {"Window", "TreeViewFontName", "ＭＳ Ｐゴシック"}, // not installed, still kept
      {"Window", "KeywordWinFontName", "ＭＳ Ｐゴシック"},
      {"Window", "KeywordWinFontSize", "9"},
      {"Window", "TagCloudColor", "8"},
      {"ViewText", "BackColor", "1971210"}, // 0x1E140A
      {"ViewText", "ForeColor", "0"},
      {"ViewText", "FontSize", "9"}, // the unzoomed size
      {"ViewText", "FontName", "ＭＳ Ｐゴシック"},
      {"ViewHlpCnt", "TitleBackColor", "-16777200"}, // still the system colour
      {"ViewHlpCnt", "TreeViewFontName", "Noto Sans CJK JP"},
      {"ViewHlpCnt", "TreeViewFontSize", "10"},
  };
  for (auto [sec, key, value] : expected)
    EXPECT_EQ(store.ReadString(u(sec), u(key)), u(value)) << sec << "/" << key;

  // Closed maximised: the last normal geometry stays in the file.
  w.window.move(0, 0);
  w.window.setWindowState(Qt::WindowMaximized);
  CollectControlSettings(w.controls(), run.ctl);
  EXPECT_EQ(run.ctl.WindowState, 2);
  SaveSettings(run.inf, run.ctl, store);
  EXPECT_EQ(store.ReadString(u("Window"), u("WinLeft")), u("55"));
}
