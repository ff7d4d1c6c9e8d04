// The settings file: read at start, written back at close as the program
// does (into the store it read, so keys of others stay), read again. Every
// setting must come back as it was loaded, and so must an entry of any name.
#include "src/common/QVSettings.h"

#include "FuzzSupport.h"
#include "lib/platform/SettingsStore.h"
#include "src/common/QVAppInf.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace {

// A value that converts to QString is kept as it is. Any other is cast to qlonglong, so a bool set
// to true reads 1 and an enum reads its number.
template <typename T> QString Text(const T &v) {
  if constexpr (std::is_convertible_v<T, QString>)
    return v;
  else
    return QString::number(static_cast<qlonglong>(v));
}

void Add(QStringList &out, const char *name, const auto &v) {
  out << QLatin1String(name) + QLatin1Char('=') + Text(v);
}

// Name, size and style share one line, so a change in any of the three shows up as one differing
// line with the whole font in it.
void AddFont(QStringList &out, const char *name, const TQVFontSetting &f) {
  out << QLatin1String(name) + QLatin1Char('=') + f.Name + QLatin1Char('/') +
             QString::number(f.Size) + QLatin1Char('/') + QString::number(f.Style);
}

// One line per column with the index joined to the name, such as Book0=120 and Book1=80; N comes
// from the array, so the count follows its type.
template <size_t N>
void AddWidths(QStringList &out, const char *name, const std::array<std::int16_t, N> &w) {
  for (size_t i = 0; i < N; ++i)
    out << QLatin1String(name) + QString::number(i) + QLatin1Char('=') + QString::number(w[i]);
}

// Every value the settings load fills, one line each.
QStringList Describe(const TQVAppInf &a, const TQVControlSettings &c) {
  QStringList out;
  Add(out, "ScrapSearchPath", a.ScrapSearchPath);
  // The list is compared as one joined text and so takes a single line however many folders it
  // holds.
  Add(out, "ScrapSearchDirs", a.ScrapSearchDirs.GetText());
  Add(out, "ScrapPathAutoEdit", a.ScrapPathAutoEdit);
  Add(out, "AutoBackup", a.AutoBackup);
  Add(out, "AutoAssoc", a.AutoAssoc);
  Add(out, "TreeNoCache", a.TreeNoCache);
  Add(out, "AutoScrapType", a.AutoScrapType);
  Add(out, "PageViewType", a.PageViewType);
  Add(out, "ViewStyle", a.ViewStyle);
  Add(out, "UserSelectDir", a.UserSelectDir);
  Add(out, "DBPath", a.DBPath);
  Add(out, "DBPathChange", a.DBPathChange);
  // The number of lines depends on the tool count. A tool lost in the save shifts every later
  // line, and the comparison then stops at the first line that moved.
  for (int i = 0; i < a.ToolItems.Count(); ++i) {
    const zy::TZyToolItem &t = a.ToolItems.Items(i);
    // The index goes in first and the three texts together in one call. Chained calls would take a
    // "%3" inside a title for a placeholder and mix the fields.
    out << QStringLiteral("Tool%1=%2|%3|%4").arg(i).arg(t.Title, t.Command, t.CommandParam);
  }
  Add(out, "WinLeft", c.WinLeft);
  Add(out, "WinTop", c.WinTop);
  Add(out, "WinWidth", c.WinWidth);
  Add(out, "WinHeight", c.WinHeight);
  Add(out, "WindowState", c.WindowState);
  Add(out, "TreeWidth", c.TreeWidth);
  AddWidths(out, "Book", a.BookColumnWidths);
  AddWidths(out, "Page", a.PageColumnWidths);
  AddWidths(out, "Tag", a.TagColumnWidths);
  Add(out, "ToolBarVisible", a.ToolBarVisible);
  Add(out, "StatusBarVisible", a.StatusBarVisible);
  Add(out, "KeywordWinVisible", a.KeywordWinVisible);
  Add(out, "KeywordWinHeight", a.KeywordWinHeight);
  Add(out, "KeywordWinWordWrap", c.KeywordWinWordWrap);
  AddFont(out, "KeywordWinFont", c.KeywordWinFont);
  Add(out, "TreeViewFullExpand", a.TreeViewFullExpand);
  AddFont(out, "TreeViewFont", c.TreeViewFont);
  Add(out, "TreeViewShowButtons", c.TreeViewShowButtons);
  Add(out, "TreeViewShowLines", c.TreeViewShowLines);
  Add(out, "TreeViewRootNodeName", a.TreeViewRootNodeName);
  Add(out, "TagCloudFontName", c.TagCloudFontName);
  Add(out, "TagCloudColor", c.TagCloudColor);
  Add(out, "TagCloudVisibleCount", c.TagCloudVisibleCount);
  Add(out, "TargetTitle", a.TargetTitle);
  Add(out, "TargetKeyword", a.TargetKeyword);
  Add(out, "FindOption", a.FindOption);
  Add(out, "FindPageOption", a.FindPageOption);
  Add(out, "FindBookOperator", a.FindBookOperator);
  Add(out, "FindPageOperator", a.FindPageOperator);
  Add(out, "TextWordWrap", c.TextWordWrap);
  Add(out, "TextTabStop", c.TextTabStop);
  Add(out, "TextBackColor", c.TextBackColor);
  Add(out, "TextForeColor", c.TextForeColor);
  AddFont(out, "TextFont", c.TextFont);
  Add(out, "TextFontSize", a.ViewOption.TextFontSize);
  Add(out, "ViewSize", a.ViewOption.ViewSize);
  Add(out, "ZoomPercent", a.ViewOption.ZoomPercent);
  Add(out, "UseSPI", a.ViewOption.UseSPI);
  Add(out, "MsHTMLFontSize", a.ViewOption.MsHTMLFontSize);
  Add(out, "HelpVisibleTitle", c.HelpVisibleTitle);
  Add(out, "HelpTitleForeColor", c.HelpTitleForeColor);
  Add(out, "HelpTitleBackColor", c.HelpTitleBackColor);
  AddFont(out, "HelpTreeViewFont", c.HelpTreeViewFont);
  return out;
}

// Both loads of an input, and all inputs of the process, go through the same inf. What would pile
// up there is reset first, or the second description would list the tools twice.
QStringList Load(TQVAppInf &inf, const zy::SettingsStore &store, TQVControlSettings &controls) {
  // The load appends tools and only ever raises VersionChanged.
  inf.ToolItems.Clear();
  inf.VersionChanged = 0;
  LoadSettings(inf, controls, store);
  return Describe(inf, controls);
}

// Every section, key and value of a store, in order.
QStringList Entries(const zy::SettingsStore &store) {
  QStringList out;
  // Sections and keys are listed in the order the store gives them, so an entry that only changes
  // its place counts as a difference too.
  for (const QString &section : store.Sections()) {
    out << QLatin1Char('[') + section + QLatin1Char(']');
    for (const QString &key : store.Keys(section))
      out << key + QLatin1Char('=') + store.ReadString(section, key);
  }
  return out;
}

// Returns when the lists are equal. Otherwise it prints the first pair that differs and stops the
// process, so the caller needs no check of its own.
void FailOnDifference(const QStringList &before, const QStringList &after) {
  if (before == after)
    return;
  for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
    // value() gives an empty string past the end, so lists of different length can be walked to
    // the longer end. With 3 lines against 4, the fourth is compared with an empty text.
    const QString b = before.value(i), a = after.value(i);
    if (a != b) {
      std::fprintf(stderr, "loaded:   %s\nreloaded: %s\n", qPrintable(b), qPrintable(a));
      break;
    }
  }
  __builtin_trap();
}

// Set once by LLVMFuzzerInitialize before the first input and kept for the life of the process.
TQVAppInf *inf = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // This has to come first: it also makes the private folder that XDG_* point into, before the
  // constructor below looks up its folders.
  zyfuzz::initQt();
  inf = new TQVAppInf; // made once: it looks up viewers and folders
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // All three stores below use this one path, so each Save is followed by a Load of the same file
  // in a new store.
  const QString path = QString::fromStdString(zyfuzz::writeTempFile(data, size, ".conf"));
  zy::SettingsStore store(path);
  if (!store.Load())
    __builtin_trap(); // a readable file always loads

  // The store alone: what it writes reads back the same, with an entry
  // whose names and value are the input's own ("\x01" between them).
  const QStringList parts = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                              qsizetype(std::min<size_t>(size, 256)))
                                .split(QChar(1));
  // "a", "b" and "c" split this way write c under key b of section a. A lone "a" has no second
  // part, so it serves as section and key with an empty value.
  store.WriteString(parts.value(0), parts.value(1, parts.value(0)), parts.value(2));
  // Taken from memory before the save, so the comparison sets what the store held against what the
  // file gives back, not one read against another.
  const QStringList entries = Entries(store);
  if (!store.Save())
    __builtin_trap();
  zy::SettingsStore reread(path);
  if (!reread.Load())
    __builtin_trap();
  FailOnDifference(entries, Entries(reread));

  // Every setting through a run of the program.
  TQVControlSettings controls;
  // The settings are read from the store that has already been through one save, and SaveSettings
  // then writes into that same store.
  const QStringList loaded = Load(*inf, reread, controls);
  SaveSettings(*inf, controls, reread);
  if (!reread.Save())
    __builtin_trap();
  zy::SettingsStore next(path);
  if (!next.Load())
    __builtin_trap();
  // A new object, so a control setting that the save lost cannot be hidden by the value the first
  // load left behind.
  TQVControlSettings nextControls;
  FailOnDifference(loaded, Load(*inf, next, nextControls));
  return 0;
}
