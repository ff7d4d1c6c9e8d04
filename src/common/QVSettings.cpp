#include "QVSettings.h"

#include "QVAppInf.h"
#include "QVCommon.h"
#include "QVUtils.h"
#include "lib/platform/SettingsStore.h"

namespace {

const QString kDefaultFontName = QString::fromUtf8("ＭＳ Ｐゴシック");
constexpr int kDefaultFontSize = 9;

QString s(const char *text) {
  return QString::fromLatin1(text);
}

// Reads or writes one value per call, so that loading and saving walk the
// same list of sections and keys and cannot drift apart.
struct Loader {
  static constexpr bool loading = true;
  const zy::SettingsStore &store;

  void str(const char *sec, const char *key, QString &v, const QString &def) {
    v = store.ReadString(s(sec), s(key), def);
  }
  void integer(const char *sec, const char *key, int &v, int def) {
    v = store.ReadInteger(s(sec), s(key), def);
  }
  void boolean(const char *sec, const char *key, bool &v, bool def) {
    v = store.ReadBool(s(sec), s(key), def);
  }
};

struct Saver {
  static constexpr bool loading = false;
  zy::SettingsStore &store;

  void str(const char *sec, const char *key, QString &v, const QString &) {
    store.WriteString(s(sec), s(key), v);
  }
  void integer(const char *sec, const char *key, int &v, int) {
    store.WriteInteger(s(sec), s(key), v);
  }
  void boolean(const char *sec, const char *key, bool &v, bool) {
    store.WriteBool(s(sec), s(key), v);
  }
};

// A byte field read as an integer where any non-zero number is held as 1.
template <typename Io>
void flag01(Io &io, const char *sec, const char *key, std::uint8_t &v, int def) {
  int n = v;
  io.integer(sec, key, n, def);
  if constexpr (Io::loading)
    v = n != 0 ? 1 : 0;
}

template <typename Io>
void color(Io &io, const char *sec, const char *key, zy::TColor &v, int def) {
  int n = static_cast<int>(v);
  io.integer(sec, key, n, def);
  if constexpr (Io::loading)
    v = static_cast<zy::TColor>(n);
}

template <typename Io, size_t N>
void widths(Io &io, const char *prefix, std::array<std::int16_t, N> &w,
            const std::array<std::int16_t, N> &def) {
  for (size_t i = 0; i < N; ++i) {
    const QByteArray key = QByteArray(prefix) + QByteArray::number(qulonglong(i));
    int n = w[i];
    io.integer("Window", key.constData(), n, def[i]);
    if constexpr (Io::loading)
      w[i] = static_cast<std::int16_t>(n);
  }
}

// A font name that is empty in the file keeps the default; a size that is not
// positive is ignored; an unknown style is regular.
template <typename Io> void fontName(Io &io, const char *sec, const char *key, QString &name) {
  QString v = name;
  io.str(sec, key, v, kDefaultFontName);
  if constexpr (Io::loading)
    name = v.isEmpty() ? kDefaultFontName : v;
}

template <typename Io> void fontSize(Io &io, const char *sec, const char *key, int &size) {
  int v = size;
  io.integer(sec, key, v, kDefaultFontSize);
  if constexpr (Io::loading)
    size = v > 0 ? v : kDefaultFontSize;
}

template <typename Io> void fontStyle(Io &io, const char *sec, const char *key, int &style) {
  int v = style;
  io.integer(sec, key, v, 0);
  if constexpr (Io::loading)
    style = (v >= 0 && v <= 3) ? v : 0;
}

template <typename Io>
void font(Io &io, const char *sec, const QByteArray &prefix, TQVFontSetting &f) {
  fontName(io, sec, (prefix + "FontName").constData(), f.Name);
  fontSize(io, sec, (prefix + "FontSize").constData(), f.Size);
  fontStyle(io, sec, (prefix + "FontStyle").constData(), f.Style);
}

template <typename Io> void misc(Io &io, TQVAppInf &inf) {
  const char *sec = "MISC";
  io.str(sec, "ScrapSearchPath", inf.ScrapSearchPath, {});
  if constexpr (Io::loading)
    inf.ParseScrapSearchPath();
  io.boolean(sec, "ScrapPathAutoEdit", inf.ScrapPathAutoEdit, false);
  io.boolean(sec, "AutoBackup", inf.AutoBackup, true);
  io.boolean(sec, "AutoAssoc", inf.AutoAssoc, false);
  io.boolean(sec, "TreeNoCache", inf.TreeNoCache, false);
  io.boolean(sec, "AutoScrapType", inf.AutoScrapType, true);
  flag01(io, sec, "PageViewType", inf.PageViewType, 1);
  io.integer(sec, "ViewStyle", inf.ViewStyle, 3);
  io.str(sec, "UserSelectDir", inf.UserSelectDir, {});
  if constexpr (Io::loading) {
    QString dbPath;
    io.str(sec, "DBPath", dbPath, {});
    inf.SetDBPath(dbPath);
  } else if (inf.DBPathChange != 2) { // a folder given for this run only
    io.str(sec, "DBPath", inf.DBPath, {});
  }
  bool changed = inf.DBPathChange != 0;
  io.boolean(sec, "DBPathChange", changed, false);
  if constexpr (Io::loading)
    inf.DBPathChange = changed ? 1 : 0;
}

template <typename Io> void window(Io &io, TQVAppInf &inf, TQVControlSettings &c) {
  const char *sec = "Window";
  if (Io::loading || c.WindowState != 2) { // keep the last normal geometry
    io.integer(sec, "WinLeft", c.WinLeft, 10);
    io.integer(sec, "WinTop", c.WinTop, 10);
    io.integer(sec, "WinWidth", c.WinWidth, 630);
    io.integer(sec, "WinHeight", c.WinHeight, 460);
  }
  if constexpr (Io::loading) {
    io.integer(sec, "WindowState", c.WindowState, 0);
    if (c.WindowState == 1)
      c.WindowState = 0;
  }
  io.integer(sec, "TreeWidth", c.TreeWidth, 150);
  widths(io, "ListViewBookColumnWidth", inf.BookColumnWidths, {200, 50, 300, 300});
  widths(io, "ListViewPageColumnWidth", inf.PageColumnWidths, {200, 50, 100, 200, 300});
  widths(io, "ListViewTagColumnWidth", inf.TagColumnWidths, {200, 50, 100, 50, 100, 200});
  io.boolean(sec, "ToolBarVisible", inf.ToolBarVisible, true);
  io.boolean(sec, "StatusBarVisible", inf.StatusBarVisible, true);
  if constexpr (Io::loading) {
    int n = 1;
    io.integer(sec, "KeywordWinVisible", n, 1);
    inf.SetKeywordWinVisible(n == 1);
  } else {
    io.boolean(sec, "KeywordWinVisible", inf.KeywordWinVisible, true);
  }
  io.integer(sec, "KeywordWinHeight", inf.KeywordWinHeight, -1);
  io.boolean(sec, "KeywordWinWordWrap", c.KeywordWinWordWrap, false);
  font(io, sec, "KeywordWin", c.KeywordWinFont);
  io.boolean(sec, "TreeViewFullExpand", inf.TreeViewFullExpand, false);
  font(io, sec, "TreeView", c.TreeViewFont);
  io.boolean(sec, "TreeViewShowButtons", c.TreeViewShowButtons, true);
  io.boolean(sec, "TreeViewShowLines", c.TreeViewShowLines, true);
  io.str(sec, "TreeViewRootNodeName", inf.TreeViewRootNodeName, QString::fromUtf8("パンドレル"));
  fontName(io, sec, "TagCloudFontName", c.TagCloudFontName);
  io.integer(sec, "TagCloudColor", c.TagCloudColor, 0);
  io.boolean(sec, "TagCloudVisibleCount", c.TagCloudVisibleCount, true);
}

template <typename Io> void find(Io &io, TQVAppInf &inf) {
  const char *sec = "Find";
  io.boolean(sec, "TargetTitle", inf.TargetTitle, true);
  io.boolean(sec, "TargetKeyword", inf.TargetKeyword, true);
  io.integer(sec, "FindOption", inf.FindOption, 1);
  io.integer(sec, "FindPageOption", inf.FindPageOption, 1);
  flag01(io, sec, "FindBookOperator", inf.FindBookOperator, 0);
  flag01(io, sec, "FindPageOperator", inf.FindPageOperator, 0);
}

template <typename Io> void viewOptions(Io &io, TQVViewOption &v, TQVControlSettings &c) {
  io.boolean("ViewText", "WordWrap", c.TextWordWrap, false);
  io.integer("ViewText", "TabStop", c.TextTabStop, 8);
  color(io, "ViewText", "BackColor", c.TextBackColor, 16777215);
  color(io, "ViewText", "ForeColor", c.TextForeColor, 0);
  fontName(io, "ViewText", "FontName", c.TextFont.Name);
  fontStyle(io, "ViewText", "FontStyle", c.TextFont.Style);
  // The unzoomed size, never the size a zoomed viewer shows.
  fontSize(io, "ViewText", "FontSize", v.TextFontSize);
  if constexpr (Io::loading)
    c.TextFont.Size = v.TextFontSize;

  io.integer("ViewImage", "ViewSize", v.ViewSize, 1);
  io.integer("ViewImage", "ZoomPercent", v.ZoomPercent, 10);
  io.boolean("ViewImage", "UseSPI", v.UseSPI, false);

  io.integer("ViewHTML", "MsHTMLFontSize", v.MsHTMLFontSize, 2);

  io.boolean("ViewHlpCnt", "VisibleTitle", c.HelpVisibleTitle, true);
  color(io, "ViewHlpCnt", "TitleForeColor", c.HelpTitleForeColor, 16777215);
  color(io, "ViewHlpCnt", "TitleBackColor", c.HelpTitleBackColor, -16777200);
  font(io, "ViewHlpCnt", "TreeView", c.HelpTreeViewFont);
}

void loadTools(TQVAppInf &inf, const zy::SettingsStore &store) {
  const int count = store.ReadInteger(s("Tools"), s("Count"), 0);
  for (int i = 0; i < count; ++i) {
    zy::TZyToolItem &tool = inf.ToolItems.Add();
    const QString n = QString::number(i);
    tool.Title = store.ReadString(s("Tools"), s("Tool") + n + s("Title"));
    tool.Command = store.ReadString(s("Tools"), s("Tool") + n + s("Command"));
    tool.CommandParam = store.ReadString(s("Tools"), s("Tool") + n + s("CommandParam"));
  }
}

void saveTools(const TQVAppInf &inf, zy::SettingsStore &store) {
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
  if (setting.Size > 0)
    font.setPointSize(setting.Size);
  font.setBold(setting.Style == 1 || setting.Style == 3);
  font.setItalic(setting.Style == 2 || setting.Style == 3);
  return font;
}

void CollectFont(const QFont &font, TQVFontSetting &setting) {
  if (!font.family().isEmpty())
    setting.Name = font.family();
  if (font.pointSize() > 0)
    setting.Size = font.pointSize();
  setting.Style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0);
}

zy::TColor CollectColor(const QColor &shown, zy::TColor stored) {
  if (zy::ColorToQColor(stored) == shown)
    return stored;
  return zy::QColorToColor(shown);
}

void LoadSettings(TQVAppInf &inf, TQVControlSettings &controls, const zy::SettingsStore &store) {
  inf.Version = store.ReadString(s("Pandrel"), s("Version"));
  if (!inf.Version.isEmpty() && inf.Version != s(kQVDataVersion)) {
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
  store.WriteString(s("Pandrel"), s("Version"), s(kQVDataVersion));
  misc(io, state);
  saveTools(inf, store);
  window(io, state, ctl);
  find(io, state);
  viewOptions(io, state.ViewOption, ctl);
}

void SaveWindowState(int windowState, zy::SettingsStore &store) {
  store.WriteInteger(s("Window"), s("WindowState"), windowState);
}

namespace {

zy::SettingsStore openStore() {
  zy::SettingsStore store;
  QString error;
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
  zy::SettingsStore store = openStore();
  SaveWindowState(windowState, store);
  commit(store);
}
