/*
 * Moves settings between a SettingsStore, the application state in TQVAppInf and the widgets of
 * the main window. Section templates such as misc and window hold one list of keys for both
 * directions: with a Loader they fill the fields, with a Saver they write them, and numbers are
 * checked against kNumberKeys when read. At start, LoadSettings has to run before
 * ApplyControlSettings, which hands the values to the widgets; before saving,
 * CollectControlSettings takes them back and SaveSettings then writes them. The window state goes
 * its own way through SaveWindowState. The overloads without a store read the user's file first
 * and raise EQVError when that fails.
 */
#include "QVSettings.h"

#include "QVAppInf.h"
#include "QVCommon.h"
#include "QVUtils.h"
#include "lib/platform/SettingsStore.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFontSizeCombo.h"
#include "lib/zy/ZyTagCloud.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

// The family name has full-width characters, so it comes from UTF-8; s() below reads Latin-1 and
// suits only plain text such as section and key names.
const QString kDefaultFontName = QString::fromUtf8("ＭＳ Ｐゴシック");

QString s(const char *text) {
  return QString::fromLatin1(text);
}

// A numeric key of the settings file with the default that a missing value,
// one that is no number, or one outside the key's range reads as. The range
// is what the dialog that edits the value offers; for values no dialog
// edits, what their holder takes without harm (pixel sizes and positions in
// the window system's 16 bits). Keys the program only holds and writes back
// take every number.
struct TQVNumberKey {
  // Section and Key are bare pointers, and numberKey compares the characters behind them, since
  // widths and font build their keys at run time.
  const char *Section;
  const char *Key;
  int Default;
  int Min = INT_MIN;
  int Max = INT_MAX;
  bool Color = false; // instead of Min..Max: red-green-blue or a system colour

  // Min and Max are not looked at for a colour: a system colour is stored as a negative number
  // (-16777200 is 0xFF000010), which a range from 0 to 0xFFFFFF would turn away.
  bool Accepts(int v) const {
    return Color ? zy::IsStoredColor(static_cast<zy::TColor>(v)) : v >= Min && v <= Max;
  }
};

// This also fits std::int16_t, the type of the column width arrays, so widths can narrow a checked
// number without loss; a larger limit would break that.
constexpr int kPixels = 32767;
constexpr int kFontSize = zy::TZyFontSizeCombo::kMaxSize;

// The two zeros only fill the places of Min and Max, which Accepts skips once Color is true.
constexpr TQVNumberKey colorKey(const char *sec, const char *key, int def) {
  return {sec, key, def, 0, 0, true};
}

// A number that goes through readNumber or Saver::integer needs a row here, or numberKey throws. A
// value out of range falls back to the default and is not clamped: a TabStop of 60 reads as 8, and
// a Tools Count of 1500 as 0, so no tool is loaded.
const TQVNumberKey kNumberKeys[] = {
    {"MISC", "PageViewType", 1},    // any other number is 1
    {"MISC", "ViewStyle", 3},       // held; the scrap list takes 0..4
    {"Tools", "Count", 0, 0, 1000}, // more than any menu shows
    {"Window", "WinLeft", 10, -kPixels - 1, kPixels},
    {"Window", "WinTop", 10, -kPixels - 1, kPixels},
    {"Window", "WinWidth", 630, 1, kPixels},
    {"Window", "WinHeight", 460, 1, kPixels},
    {"Window", "WindowState", 0, 0, 2},
    {"Window", "TreeWidth", 150, 0, kPixels},
    {"Window", "ListViewBookColumnWidth0", 200, 0, kPixels},
    {"Window", "ListViewBookColumnWidth1", 50, 0, kPixels},
    {"Window", "ListViewBookColumnWidth2", 300, 0, kPixels},
    {"Window", "ListViewBookColumnWidth3", 300, 0, kPixels},
    {"Window", "ListViewPageColumnWidth0", 200, 0, kPixels},
    {"Window", "ListViewPageColumnWidth1", 50, 0, kPixels},
    {"Window", "ListViewPageColumnWidth2", 100, 0, kPixels},
    {"Window", "ListViewPageColumnWidth3", 200, 0, kPixels},
    {"Window", "ListViewPageColumnWidth4", 300, 0, kPixels},
    {"Window", "ListViewTagColumnWidth0", 200, 0, kPixels},
    {"Window", "ListViewTagColumnWidth1", 50, 0, kPixels},
    {"Window", "ListViewTagColumnWidth2", 100, 0, kPixels},
    {"Window", "ListViewTagColumnWidth3", 50, 0, kPixels},
    {"Window", "ListViewTagColumnWidth4", 100, 0, kPixels},
    {"Window", "ListViewTagColumnWidth5", 200, 0, kPixels},
    {"Window", "KeywordWinVisible", 1}, // only 1 shows the pane
    {"Window", "KeywordWinHeight", -1, -1, kPixels},
    {"Window", "KeywordWinFontSize", 9, 1, kFontSize},
    {"Window", "KeywordWinFontStyle", 0, 0, 3},
    {"Window", "TreeViewFontSize", 9, 1, kFontSize},
    {"Window", "TreeViewFontStyle", 0, 0, 3},
    {"Window", "TagCloudColor", 0, 0,
     int(zy::TZyTagCloud::kTagColors.size()) - 1}, // the tag cloud's colour schemes
    {"Find", "FindOption", 1, 1, 2},
    {"Find", "FindPageOption", 1, 1, 2},
    {"Find", "FindBookOperator", 0}, // any other number is 1
    {"Find", "FindPageOperator", 0},
    {"ViewText", "TabStop", 8, 0, kMaxTextTabStop},
    colorKey("ViewText", "BackColor", 16777215),
    colorKey("ViewText", "ForeColor", 0),
    {"ViewText", "FontSize", 9, 1, kFontSize},
    {"ViewText", "FontStyle", 0, 0, 3},
    {"ViewImage", "ViewSize", 1, 1, 3},
    {"ViewImage", "ZoomPercent", 10}, // held; nothing reads it
    {"ViewHTML", "MsHTMLFontSize", 2, 0, 4},
    colorKey("ViewHlpCnt", "TitleForeColor", 16777215),
    colorKey("ViewHlpCnt", "TitleBackColor", -16777200),
    {"ViewHlpCnt", "TreeViewFontSize", 9, 1, kFontSize},
    {"ViewHlpCnt", "TreeViewFontStyle", 0, 0, 3},
};

// A failed lookup is a slip in the program, not in the user's file, hence logic_error instead of
// EQVError.
const TQVNumberKey &numberKey(const char *sec, const char *key) {
  for (const TQVNumberKey &k : kNumberKeys)
    if (std::strcmp(k.Section, sec) == 0 && std::strcmp(k.Key, key) == 0)
      return k;
  throw std::logic_error(std::string("no range for the setting ") + sec + "/" + key);
}

// The stored number, or def when it is missing, no number or out of range.
int readNumber(const zy::SettingsStore &store, const char *sec, const char *key, int def) {
  // def comes back unchecked, so a caller that passes its own must pass a usable number. With
  // WinWidth stored as 0, below the minimum of 1, the result is the width the caller worked out.
  const int v = store.ReadInteger(s(sec), s(key), def);
  return numberKey(sec, key).Accepts(v) ? v : def;
}

int readNumber(const zy::SettingsStore &store, const char *sec, const char *key) {
  return readNumber(store, sec, key, numberKey(sec, key).Default);
}

// Reads or writes one value per call, so that loading and saving walk the
// same list of sections and keys and cannot drift apart. Numbers take their
// defaults and ranges from kNumberKeys.
struct Loader {
  // The section templates test this flag with if constexpr, so steps that change the state after a
  // read, such as ParseScrapSearchPath, are not part of saving. SaveSettings relies on that when
  // it casts const away.
  static constexpr bool loading = true;
  const zy::SettingsStore &store;

  void str(const char *sec, const char *key, QString &v, const QString &def) {
    v = store.ReadString(s(sec), s(key), def);
  }
  void integer(const char *sec, const char *key, int &v) { v = readNumber(store, sec, key); }
  // With a default of the moment instead of the key's own.
  void integer(const char *sec, const char *key, int &v, int def) {
    v = readNumber(store, sec, key, def);
  }
  void boolean(const char *sec, const char *key, bool &v, bool def) {
    v = store.ReadBool(s(sec), s(key), def);
  }
};

struct Saver {
  static constexpr bool loading = false;
  zy::SettingsStore &store;

  // The signatures match Loader's, down to the unused default, so that one call in a template
  // compiles for both. The values arrive as non-const references for the same reason and are only
  // read here.
  void str(const char *sec, const char *key, QString &v, const QString &) {
    store.WriteString(s(sec), s(key), v);
  }
  // The value is written as it stands; its range counts when it is read back. The lookup is there
  // for its throw: a new key without a row fails on saving as well as on loading.
  void integer(const char *sec, const char *key, int &v, int = 0) {
    numberKey(sec, key); // every number the file holds has its range
    store.WriteInteger(s(sec), s(key), v);
  }
  void boolean(const char *sec, const char *key, bool &v, bool) {
    store.WriteBool(s(sec), s(key), v);
  }
};

// A byte field read as an integer where any non-zero number is held as 1.
template <typename Io> void flag01(Io &io, const char *sec, const char *key, std::uint8_t &v) {
  // A stored 7 becomes 1 and 0 stays 0. integer() needs an int to refer to, and reducing the
  // number before it goes into the byte keeps 256 from turning into 0.
  int n = v;
  io.integer(sec, key, n);
  if constexpr (Io::loading)
    v = n != 0 ? 1 : 0;
}

// The colour travels through the store as a plain int. On loading, readNumber lets through what
// IsStoredColor accepts or else the key's default, so the cast back gets no other number.
template <typename Io> void color(Io &io, const char *sec, const char *key, zy::TColor &v) {
  int n = static_cast<int>(v);
  io.integer(sec, key, n);
  if constexpr (Io::loading)
    v = static_cast<zy::TColor>(n);
}

template <typename Io, size_t N>
void widths(Io &io, const char *prefix, std::array<std::int16_t, N> &w) {
  // Keys are numbered from 0, so the second book column is ListViewBookColumnWidth1. An array
  // longer than its run of rows in kNumberKeys makes numberKey throw; a new column needs its row
  // there too.
  for (size_t i = 0; i < N; ++i) {
    const QByteArray key = QByteArray(prefix) + QByteArray::number(qulonglong(i));
    int n = w[i];
    io.integer("Window", key.constData(), n);
    if constexpr (Io::loading)
      w[i] = static_cast<std::int16_t>(n);
  }
}

// A font name that is empty in the file keeps the default.
template <typename Io> void fontName(Io &io, const char *sec, const char *key, QString &name) {
  // The copy keeps an empty stored string out of name: a missing key gets the default through
  // str(), an empty one through the test below.
  QString v = name;
  io.str(sec, key, v, kDefaultFontName);
  if constexpr (Io::loading)
    name = v.isEmpty() ? kDefaultFontName : v;
}

template <typename Io>
void font(Io &io, const char *sec, const QByteArray &prefix, TQVFontSetting &f) {
  // With the prefix KeywordWin the keys are KeywordWinFontName, KeywordWinFontSize and
  // KeywordWinFontStyle. Each joined QByteArray lives until its call returns, so the pointer from
  // constData() holds for the lookup.
  fontName(io, sec, (prefix + "FontName").constData(), f.Name);
  io.integer(sec, (prefix + "FontSize").constData(), f.Size);
  io.integer(sec, (prefix + "FontStyle").constData(), f.Style);
}

template <typename Io> void misc(Io &io, TQVAppInf &inf) {
  const char *sec = "MISC";
  io.str(sec, "ScrapSearchPath", inf.ScrapSearchPath, {});
  // The call gets no argument, so ScrapSearchPath has to be loaded first.
  if constexpr (Io::loading)
    inf.ParseScrapSearchPath();
  io.boolean(sec, "ScrapPathAutoEdit", inf.ScrapPathAutoEdit, false);
  io.boolean(sec, "AutoBackup", inf.AutoBackup, true);
  io.boolean(sec, "AutoAssoc", inf.AutoAssoc, false);
  io.boolean(sec, "TreeNoCache", inf.TreeNoCache, false);
  io.boolean(sec, "AutoScrapType", inf.AutoScrapType, true);
  flag01(io, sec, "PageViewType", inf.PageViewType);
  io.integer(sec, "ViewStyle", inf.ViewStyle);
  io.str(sec, "UserSelectDir", inf.UserSelectDir, {});
  // Loading hands the path to SetDBPath; saving writes the field unless DBPathChange is 2, and
  // then the path already in the store stays.
  if constexpr (Io::loading) {
    QString dbPath;
    io.str(sec, "DBPath", dbPath, {});
    inf.SetDBPath(dbPath);
  } else if (inf.DBPathChange != 2) { // a folder given for this run only
    io.str(sec, "DBPath", inf.DBPath, {});
  }
  // In memory DBPathChange can be 0, 1 or 2, but the file holds a flag, so loading yields 0 or 1.
  // It is assigned after SetDBPath, so the file's flag is what remains.
  bool changed = inf.DBPathChange != 0;
  io.boolean(sec, "DBPathChange", changed, false);
  if constexpr (Io::loading)
    inf.DBPathChange = changed ? 1 : 0;
}

template <typename Io> void window(Io &io, TQVAppInf &inf, TQVControlSettings &c) {
  const char *sec = "Window";
  // At 2 nothing is written and the geometry already in the store remains. At 1 it is written:
  // CollectControlSettings changes the geometry only at 0, so the fields still hold the last
  // normal place.
  if (Io::loading || c.WindowState != 2) { // keep the last normal geometry
    QRect place(10, 10, 630, 460);
    if constexpr (Io::loading) {
      const QScreen *screen = QGuiApplication::primaryScreen();
      // Both sizes must be missing to count as a first start; with one of them present, the fixed
      // place above is the fallback. Each of the four numbers falls back alone, so a stored
      // WinLeft still wins over the centred position.
      if (screen && !io.store.ValueExists(s(sec), s("WinWidth")) &&
          !io.store.ValueExists(s(sec), s("WinHeight")))
        place = FirstStartGeometry(screen->availableGeometry());
    }
    io.integer(sec, "WinLeft", c.WinLeft, place.x());
    io.integer(sec, "WinTop", c.WinTop, place.y());
    io.integer(sec, "WinWidth", c.WinWidth, place.width());
    io.integer(sec, "WinHeight", c.WinHeight, place.height());
  }
  // There is no saving side here: SaveWindowState writes this key, and SaveSettings leaves the
  // stored state as it is. A stored 1 becomes 0, so after loading the field is 0 or 2.
  if constexpr (Io::loading) {
    io.integer(sec, "WindowState", c.WindowState);
    if (c.WindowState == 1)
      c.WindowState = 0;
  }
  io.integer(sec, "TreeWidth", c.TreeWidth);
  widths(io, "ListViewBookColumnWidth", inf.BookColumnWidths);
  widths(io, "ListViewPageColumnWidth", inf.PageColumnWidths);
  widths(io, "ListViewTagColumnWidth", inf.TagColumnWidths);
  io.boolean(sec, "ToolBarVisible", inf.ToolBarVisible, true);
  io.boolean(sec, "StatusBarVisible", inf.StatusBarVisible, true);
  // Read as a number so that 1 alone shows the pane: a stored 2 hides it, while a missing value
  // takes the default 1 and shows it.
  if constexpr (Io::loading) {
    int n = 1;
    io.integer(sec, "KeywordWinVisible", n);
    inf.SetKeywordWinVisible(n == 1);
  } else {
    io.boolean(sec, "KeywordWinVisible", inf.KeywordWinVisible, true);
  }
  io.integer(sec, "KeywordWinHeight", inf.KeywordWinHeight);
  io.boolean(sec, "KeywordWinWordWrap", c.KeywordWinWordWrap, false);
  font(io, sec, "KeywordWin", c.KeywordWinFont);
  io.boolean(sec, "TreeViewFullExpand", inf.TreeViewFullExpand, false);
  font(io, sec, "TreeView", c.TreeViewFont);
  io.boolean(sec, "TreeViewShowButtons", c.TreeViewShowButtons, true);
  io.boolean(sec, "TreeViewShowLines", c.TreeViewShowLines, true);
  io.str(sec, "TreeViewRootNodeName", inf.TreeViewRootNodeName, QString::fromUtf8("パンドレル"));
  fontName(io, sec, "TagCloudFontName", c.TagCloudFontName);
  io.integer(sec, "TagCloudColor", c.TagCloudColor);
  io.boolean(sec, "TagCloudVisibleCount", c.TagCloudVisibleCount, true);
}

template <typename Io> void find(Io &io, TQVAppInf &inf) {
  const char *sec = "Find";
  io.boolean(sec, "TargetTitle", inf.TargetTitle, true);
  io.boolean(sec, "TargetKeyword", inf.TargetKeyword, true);
  io.integer(sec, "FindOption", inf.FindOption);
  io.integer(sec, "FindPageOption", inf.FindPageOption);
  // flag01 and a range treat the same number differently: 2 is a valid FindPageOption and stays 2,
  // whereas 2 as FindPageOperator becomes 1.
  flag01(io, sec, "FindBookOperator", inf.FindBookOperator);
  flag01(io, sec, "FindPageOperator", inf.FindPageOperator);
}

template <typename Io> void viewOptions(Io &io, TQVViewOption &v, TQVControlSettings &c) {
  io.boolean("ViewText", "WordWrap", c.TextWordWrap, false);
  io.integer("ViewText", "TabStop", c.TextTabStop);
  color(io, "ViewText", "BackColor", c.TextBackColor);
  color(io, "ViewText", "ForeColor", c.TextForeColor);
  // font() does not fit the text viewer, because its name and style belong to c but its size to v.
  fontName(io, "ViewText", "FontName", c.TextFont.Name);
  io.integer("ViewText", "FontStyle", c.TextFont.Style);
  // The unzoomed size, never the size a zoomed viewer shows.
  io.integer("ViewText", "FontSize", v.TextFontSize);
  // Only loading copies the size. Saving takes v.TextFontSize and ignores c.TextFont.Size.
  if constexpr (Io::loading)
    c.TextFont.Size = v.TextFontSize;

  io.integer("ViewImage", "ViewSize", v.ViewSize);
  io.integer("ViewImage", "ZoomPercent", v.ZoomPercent);
  io.boolean("ViewImage", "UseSPI", v.UseSPI, false);

  io.integer("ViewHTML", "MsHTMLFontSize", v.MsHTMLFontSize);

  io.boolean("ViewHlpCnt", "VisibleTitle", c.HelpVisibleTitle, true);
  color(io, "ViewHlpCnt", "TitleForeColor", c.HelpTitleForeColor);
  color(io, "ViewHlpCnt", "TitleBackColor", c.HelpTitleBackColor);
  font(io, "ViewHlpCnt", "TreeView", c.HelpTreeViewFont);
}

void loadTools(TQVAppInf &inf, const zy::SettingsStore &store) {
  // Items are appended, so ToolItems has to be empty beforehand or the loaded tools come after the
  // old ones. The key's range limits the loop to 1000 turns whatever the file says.
  const int count = readNumber(store, "Tools", "Count");
  for (int i = 0; i < count; ++i) {
    zy::TZyToolItem &tool = inf.ToolItems.Add();
    // The first tool has the keys Tool0Title, Tool0Command and Tool0CommandParam. saveTools builds
    // the same names, so the two must change together.
    const QString n = QString::number(i);
    tool.Title = store.ReadString(s("Tools"), s("Tool") + n + s("Title"));
    tool.Command = store.ReadString(s("Tools"), s("Tool") + n + s("Command"));
    tool.CommandParam = store.ReadString(s("Tools"), s("Tool") + n + s("CommandParam"));
  }
}

void saveTools(const TQVAppInf &inf, zy::SettingsStore &store) {
  // Deleting has to come first, since it would take the new Count and tools with it.
  store.DeleteTree(s("Tools")); // a shorter list leaves no stale tools
  store.WriteInteger(s("Tools"), s("Count"), inf.ToolItems.Count());
  for (int i = 0; i < inf.ToolItems.Count(); ++i) {
    const zy::TZyToolItem &tool = inf.ToolItems.Items(i);
    const QString n = QString::number(i);
    store.WriteString(s("Tools"), s("Tool") + n + s("Title"), tool.Title);
    store.WriteString(s("Tools"), s("Tool") + n + s("Command"), tool.Command);
    store.WriteString(s("Tools"), s("Tool") + n + s("CommandParam"), tool.CommandParam);
  }
}

} // namespace

QFont ToQFont(const TQVFontSetting &setting) {
  QFont font(setting.Name);
  // QFont takes only positive point sizes; at 0 or less the font keeps its default size.
  if (setting.Size > 0)
    font.setPointSize(setting.Size);
  // Style works as two bits, 1 for bold and 2 for italic, so 3 sets both; CollectFont puts the
  // number together the same way.
  font.setBold(setting.Style == 1 || setting.Style == 3);
  font.setItalic(setting.Style == 2 || setting.Style == 3);
  return font;
}

void CollectFont(const QFont &font, TQVFontSetting &setting) {
  if (!font.family().isEmpty())
    setting.Name = font.family();
  // pointSize() is -1 for a font whose size was set in pixels.
  if (font.pointSize() > 0)
    setting.Size = font.pointSize();
  setting.Style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0);
}

zy::TColor CollectColor(const QColor &shown, zy::TColor stored) {
  // The stored number is resolved to the colour it stands for now and compared with the one on
  // screen. Without this test, one load and save would turn a system colour into a fixed one.
  if (zy::ColorToQColor(stored) == shown)
    return stored;
  return zy::QColorToColor(shown);
}

namespace {

// ApplyControlSettings sets these properties and CollectControlSettings reads them back. On a tree
// that does not declare them, setProperty makes them dynamic properties, so the values still
// survive the round trip.
const char kShowButtons[] = "showButtons";
const char kShowLines[] = "showLines";

// A pane of a splitter gets its width through the splitter and its
// neighbour the rest. Like a panel docked at the side, the pane keeps its
// width when the window is resized: the neighbour takes the stretch (which
// also makes a splitter that is not laid out yet honour the width).
void setPaneWidth(QWidget *pane, int width, int windowWidth) {
  // Without a horizontal splitter of at least two panes there is no neighbour to trade width with,
  // so the pane is resized directly.
  auto *split = qobject_cast<QSplitter *>(pane->parentWidget());
  if (!split || split->orientation() != Qt::Horizontal || split->count() < 2) {
    pane->resize(width, pane->height());
    return;
  }
  QList<int> sizes = split->sizes();
  const int index = split->indexOf(pane);
  // The next pane gives or takes the space; the last pane has none after it and uses the one
  // before.
  const int other = index + 1 < sizes.size() ? index + 1 : index - 1;
  const int sum = std::accumulate(sizes.begin(), sizes.end(), 0);
  // With sizes 200, 300 and 100 and a new width of 150 for the first pane, total is 600, others is
  // 100 and the neighbour gets 350. Before the first layout the sizes add up to 0 and the window
  // width stands in: two panes in 630 get 150 and 480.
  const int total = sum > 0 ? sum : windowWidth;
  const int others = sum - sizes[index] - sizes[other]; // panes beside the two keep theirs
  // The stretch is set only when neither pane has one, so a factor given elsewhere is kept.
  if (split->widget(other)->sizePolicy().horizontalStretch() == 0 &&
      pane->sizePolicy().horizontalStretch() == 0)
    split->setStretchFactor(other, 1);
  sizes[index] = width;
  // At least 1, because QSplitter treats a size of 0 as a collapsed pane.
  sizes[other] = std::max(total - width - others, 1);
  split->setSizes(sizes);
}

// Changes one role in a copy of the palette, so the other roles keep their colours and two calls
// can follow each other on one widget.
void setPalette(QWidget *w, QPalette::ColorRole role, zy::TColor color) {
  QPalette pal = w->palette();
  pal.setColor(role, zy::ColorToQColor(color));
  w->setPalette(pal);
}

} // namespace

QRect FirstStartGeometry(const QRect &workArea) {
  // A work area of 1920 x 1040 gives 1440 x 780 at an offset of 240, 130. One of 800 x 600 would
  // give 600 x 450, so the minimum applies: 630 x 460 at 85, 70. The outer min comes last so that
  // a work area narrower than 630 still holds the window.
  const int width = std::min(std::max(workArea.width() * 3 / 4, 630), workArea.width());
  const int height = std::min(std::max(workArea.height() * 3 / 4, 460), workArea.height());
  return {workArea.x() + (workArea.width() - width) / 2,
          workArea.y() + (workArea.height() - height) / 2, width, height};
}

void ApplyControlSettings(TQVAppInf &inf, const TQVControlSettings &c, const TQVMainControls &w) {
  // The geometry comes before the maximised state, so that the window has its normal place to
  // return to when it is restored.
  if (w.Window) {
    w.Window->move(c.WinLeft, c.WinTop);
    w.Window->resize(c.WinWidth, c.WinHeight);
    if (c.WindowState == 2)
      w.Window->setWindowState(w.Window->windowState() | Qt::WindowMaximized);
  }
  if (w.PanelTree)
    setPaneWidth(w.PanelTree, c.TreeWidth, c.WinWidth);
  // The stored ViewStyle may be any number, so it is tested before the cast to the enum; outside
  // 0..4 the list keeps its style.
  if (w.ListView && inf.ViewStyle >= 0 && inf.ViewStyle <= 4)
    w.ListView->SetViewStyle(static_cast<zy::TImageViewStyle>(inf.ViewStyle));
  if (w.ControlBar)
    w.ControlBar->setVisible(inf.ToolBarVisible);
  if (w.StatusBar)
    w.StatusBar->setVisible(inf.StatusBarVisible);
  if (w.MemoKeywordWin) {
    // Wrapped: a vertical scroll bar only; otherwise both.
    w.MemoKeywordWin->setLineWrapMode(c.KeywordWinWordWrap ? QPlainTextEdit::WidgetWidth
                                                           : QPlainTextEdit::NoWrap);
    w.MemoKeywordWin->setHorizontalScrollBarPolicy(c.KeywordWinWordWrap ? Qt::ScrollBarAlwaysOff
                                                                        : Qt::ScrollBarAsNeeded);
    w.MemoKeywordWin->setFont(ToQFont(c.KeywordWinFont));
  }
  if (w.TreeView) {
    w.TreeView->setFont(ToQFont(c.TreeViewFont));
    w.TreeView->setProperty(kShowButtons, c.TreeViewShowButtons);
    w.TreeView->setProperty(kShowLines, c.TreeViewShowLines);
  }
  if (w.ListView)
    w.ListView->setFont(ToQFont(c.TreeViewFont));
  if (w.TagCloud) {
    // The settings hold only a family for the tag cloud, so size and style stay those of the
    // widget.
    QFont f = w.TagCloud->font();
    f.setFamily(c.TagCloudFontName);
    w.TagCloud->setFont(f);
    w.TagCloud->SetTagColorIndex(c.TagCloudColor);
    w.TagCloud->SetVisibleCount(c.TagCloudVisibleCount);
  }

  if (w.BigViewText) {
    w.BigViewText->SetWordWrap(c.TextWordWrap);
    w.BigViewText->SetViewTabStop(c.TextTabStop);
    w.BigViewText->SetColors(zy::ColorToQColor(c.TextBackColor),
                             zy::ColorToQColor(c.TextForeColor));
    TQVFontSetting font = c.TextFont;
    font.Size = inf.ViewOption.TextFontSize;
    w.BigViewText->setFont(ToQFont(font));
    // The size the viewer ends up with becomes the setting. A font sized in pixels reports -1 and
    // leaves the setting alone.
    if (w.BigViewText->font().pointSize() > 0)
      inf.ViewOption.TextFontSize = w.BigViewText->font().pointSize();
  }
  if (w.RichEditViewRtf)
    w.RichEditViewRtf->setLineWrapMode(c.TextWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  if (w.PanelHelpViewTitle) {
    w.PanelHelpViewTitle->setVisible(c.HelpVisibleTitle);
    // A plain widget does not fill itself with its Window colour unless this is on, and the
    // title's background set below would not show.
    w.PanelHelpViewTitle->setAutoFillBackground(true);
    setPalette(w.PanelHelpViewTitle, QPalette::WindowText, c.HelpTitleForeColor);
    setPalette(w.PanelHelpViewTitle, QPalette::Window, c.HelpTitleBackColor);
  }
  if (w.HelpCntView)
    w.HelpCntView->setFont(ToQFont(c.HelpTreeViewFont));
}

void CollectControlSettings(const TQVMainControls &w, TQVControlSettings &c) {
  if (w.Window) {
    c.WindowState = WindowStateNumber(w.Window->windowState());
    // A maximised window reports its maximised geometry, which would overwrite the place to
    // restore.
    if (c.WindowState == 0) {
      c.WinLeft = w.Window->x();
      c.WinTop = w.Window->y();
      c.WinWidth = w.Window->width();
      c.WinHeight = w.Window->height();
    }
  }
  if (w.PanelTree)
    c.TreeWidth = w.PanelTree->width();
  if (w.MemoKeywordWin) {
    c.KeywordWinWordWrap = w.MemoKeywordWin->lineWrapMode() != QPlainTextEdit::NoWrap;
    CollectFont(w.MemoKeywordWin->font(), c.KeywordWinFont);
  }
  if (w.TreeView) {
    CollectFont(w.TreeView->font(), c.TreeViewFont);
    const QVariant buttons = w.TreeView->property(kShowButtons);
    const QVariant lines = w.TreeView->property(kShowLines);
    // An invalid QVariant means that the tree has no such property; the loaded value then stays
    // instead of turning into false.
    if (buttons.isValid())
      c.TreeViewShowButtons = buttons.toBool();
    if (lines.isValid())
      c.TreeViewShowLines = lines.toBool();
  }
  if (w.TagCloud) {
    if (!w.TagCloud->font().family().isEmpty())
      c.TagCloudFontName = w.TagCloud->font().family();
    c.TagCloudColor = w.TagCloud->TagColorIndex();
    c.TagCloudVisibleCount = w.TagCloud->VisibleCount();
  }
  if (w.BigViewText) {
    c.TextWordWrap = w.BigViewText->WordWrap();
    c.TextTabStop = w.BigViewText->ViewTabStop();
    const QPalette pal = w.BigViewText->palette();
    c.TextBackColor = CollectColor(pal.color(QPalette::Base), c.TextBackColor);
    c.TextForeColor = CollectColor(pal.color(QPalette::Text), c.TextForeColor);
    const int size = c.TextFont.Size; // the zoomed size on screen is not a setting
    CollectFont(w.BigViewText->font(), c.TextFont);
    c.TextFont.Size = size;
  }
  if (w.PanelHelpViewTitle) {
    // isHidden() tells whether the title itself was hidden. isVisible() would also be false while
    // a parent is not shown, and saving at that moment would switch the title off.
    c.HelpVisibleTitle = !w.PanelHelpViewTitle->isHidden();
    const QPalette pal = w.PanelHelpViewTitle->palette();
    c.HelpTitleForeColor = CollectColor(pal.color(QPalette::WindowText), c.HelpTitleForeColor);
    c.HelpTitleBackColor = CollectColor(pal.color(QPalette::Window), c.HelpTitleBackColor);
  }
  if (w.HelpCntView)
    CollectFont(w.HelpCntView->font(), c.HelpTreeViewFont);
}

void LoadSettings(TQVAppInf &inf, TQVControlSettings &controls, const zy::SettingsStore &store) {
  // A store without a version, such as an empty one, counts as no change. The number read stays in
  // inf.Version even when it is an older one.
  inf.Version = store.ReadString(s("Pandrel"), s("Version"));
  if (!inf.Version.isEmpty() && inf.Version != s(kQVDataVersion)) {
    // WriteLog raises EQVError if the log cannot be written, which ends loading before the
    // settings below are read. SetLogFolder must have run earlier for the line to land in a chosen
    // folder.
    WriteLog(QString::fromUtf8("INF : バージョンアップ - ") + inf.Version + s(" : ") +
             s(kQVDataVersion));
    inf.VersionChanged = 1;
  }
  Loader io{store};
  misc(io, inf);
  loadTools(inf, store);
  window(io, inf, controls);
  find(io, inf);
  viewOptions(io, inf.ViewOption, controls);
}

void SaveSettings(const TQVAppInf &inf, const TQVControlSettings &controls,
                  zy::SettingsStore &store) {
  // The saver only reads the fields it is handed.
  auto &state = const_cast<TQVAppInf &>(inf);
  auto &ctl = const_cast<TQVControlSettings &>(controls);
  Saver io{store};
  // Writes the program's own data version, not inf.Version, so the next load finds no difference.
  store.WriteString(s("Pandrel"), s("Version"), s(kQVDataVersion));
  misc(io, state);
  saveTools(inf, store);
  window(io, state, ctl);
  find(io, state);
  viewOptions(io, state.ViewOption, ctl);
}

int WindowStateNumber(Qt::WindowStates state) {
  // Minimised is tested first, since a maximised window that is minimised carries both flags; it
  // is stored as 1 and comes back normal.
  if (state & Qt::WindowMinimized)
    return 1;
  return (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? 2 : 0;
}

void SaveWindowState(int windowState, zy::SettingsStore &store) {
  // Goes to the store without a check; a number outside 0..2 would read back as 0.
  store.WriteInteger(s("Window"), s("WindowState"), windowState);
}

namespace {

zy::SettingsStore openStore() {
  zy::SettingsStore store;
  QString error;
  // Throwing here also stops a save, so the file is not rewritten from a store that failed to
  // load.
  if (!store.Load(&error))
    throw EQVError(store.path() + QStringLiteral(": ") + error);
  return store;
}

void commit(const zy::SettingsStore &store) {
  QString error;
  if (!store.Save(&error))
    throw EQVError(store.path() + QStringLiteral(": ") + error);
}

} // namespace

void LoadSettings(TQVAppInf &inf, TQVControlSettings &controls) {
  LoadSettings(inf, controls, openStore());
}

void SaveSettings(const TQVAppInf &inf, const TQVControlSettings &controls) {
  zy::SettingsStore store = openStore(); // keys of others stay as they are
  SaveSettings(inf, controls, store);
  commit(store);
}

void SaveWindowState(int windowState) {
  // Reads the file afresh so that just the window state changes; settings held in memory but not
  // yet saved are not written along.
  zy::SettingsStore store = openStore();
  SaveWindowState(windowState, store);
  commit(store);
}
