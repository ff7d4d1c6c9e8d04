#pragma once

// The user's settings file: which section and key holds each setting, with
// its default. Settings of application state are fields of TQVAppInf and
// its ViewOption; settings of the main window's controls live in
// TQVControlSettings, which the main window fills from its controls before
// saving and applies to them after loading.

#include "lib/zy/ZyColors.h"

#include <QFont>
#include <QRect>
#include <QString>

class QPlainTextEdit;
class QTextEdit;
class QTreeView;
class QWidget;
namespace zy {
class SettingsStore;
class TBigView;
class TImageListView;
class TZyTagCloud;
} // namespace zy

// The largest tab stop the option dialog offers and the settings file keeps.
inline constexpr int kMaxTextTabStop = 50;

class TQVAppInf;

// The data version this program writes.
inline constexpr char kQVDataVersion[] = "3.0.0";

// A font as stored: name, size in points, style 0 regular, 1 bold, 2 italic,
// 3 bold italic.
struct TQVFontSetting {
  QString Name = QString::fromUtf8("ＭＳ Ｐゴシック");
  int Size = 9;
  int Style = 0;

  friend bool operator==(const TQVFontSetting &, const TQVFontSetting &) = default;
};

// The font to give a control. The stored name stays the family (a stored
// name that is not installed is drawn through a font substitution).
QFont ToQFont(const TQVFontSetting &setting);

// Takes a control's font back into the setting: an empty family or a size
// that is not positive leaves the stored name or size as it was.
void CollectFont(const QFont &font, TQVFontSetting &setting);

// A control's colour back as a stored colour: the stored one is kept while
// it still shows as that colour (so a system colour stays a system colour).
zy::TColor CollectColor(const QColor &shown, zy::TColor stored);

// Settings kept in the main window's controls.
struct TQVControlSettings {
  // Window
  int WinLeft = 10;
  int WinTop = 10;
  int WinWidth = 630;
  int WinHeight = 460;
  int WindowState = 0; // 0 normal, 1 minimised (loaded as normal), 2 maximised
  int TreeWidth = 150;
  bool KeywordWinWordWrap = false;
  TQVFontSetting KeywordWinFont;
  TQVFontSetting TreeViewFont; // the scrap list takes a copy
  bool TreeViewShowButtons = true;
  bool TreeViewShowLines = true;
  QString TagCloudFontName = QString::fromUtf8("ＭＳ Ｐゴシック");
  int TagCloudColor = 0; // the tag cloud takes 0..8 and ignores others
  bool TagCloudVisibleCount = true;

  // ViewText (the size is ViewOption.TextFontSize, the unzoomed size)
  bool TextWordWrap = false; // the rich-text viewer follows
  int TextTabStop = 8;       // 0..kMaxTextTabStop
  zy::TColor TextBackColor = zy::clWhite;
  zy::TColor TextForeColor = zy::clBlack;
  TQVFontSetting TextFont;

  // ViewHlpCnt
  bool HelpVisibleTitle = true;
  zy::TColor HelpTitleForeColor = zy::clWhite;
  zy::TColor HelpTitleBackColor = zy::clBtnShadow;
  TQVFontSetting HelpTreeViewFont;
};

// The main window's controls that hold settings. Any may be null: a control
// the window lacks is skipped.
struct TQVMainControls {
  QWidget *Window = nullptr;    // position, size and state
  QWidget *PanelTree = nullptr; // width; a pane of a splitter or a plain widget
  QWidget *ControlBar = nullptr;
  QWidget *StatusBar = nullptr;
  QPlainTextEdit *MemoKeywordWin = nullptr;
  // Font; the expand buttons and connecting lines go to its properties
  // "showButtons" and "showLines" (a tree that declares them draws them).
  QTreeView *TreeView = nullptr;
  zy::TImageListView *ListView = nullptr; // style, and a copy of the tree font
  zy::TZyTagCloud *TagCloud = nullptr;
  zy::TBigView *BigViewText = nullptr;
  QTextEdit *RichEditViewRtf = nullptr;  // word wrap follows the text viewer
  QWidget *PanelHelpViewTitle = nullptr; // visibility, text and background colour
  QWidget *HelpCntView = nullptr;        // font
};

// Gives the controls their settings once LoadSettings has run, in the order
// the window is built: the window's geometry (a stored minimised state is
// normal), the panes, fonts and colours. The scrap list takes ViewStyle when
// it is 0..4; ViewOption.TextFontSize becomes the text viewer's resulting
// font size. Bars follow ToolBarVisible and StatusBarVisible; the keyword
// pane's visibility and height stay with the main window.
void ApplyControlSettings(TQVAppInf &inf, const TQVControlSettings &settings,
                          const TQVMainControls &controls);

// Takes the settings back from the controls before SaveSettings. Position and
// size are taken only while the window is in its normal state (the last
// normal geometry stays otherwise); the text viewer gives its font name and
// style, not its zoomed size.
void CollectControlSettings(const TQVMainControls &controls, TQVControlSettings &settings);

// The main window's place on a first start (no size stored yet): three
// quarters of the monitor's work area each way, centred in it, never smaller
// than the designed 630 x 460 unless the work area is.
QRect FirstStartGeometry(const QRect &workArea);

// Fills application state and the control settings from the store: every
// missing or unreadable value takes its default (the window's place on a
// first start: FirstStartGeometry of the primary monitor). Writes the log line of a
// changed data version.
void LoadSettings(TQVAppInf &inf, TQVControlSettings &controls, const zy::SettingsStore &store);

// Writes every setting but the window state into the store (the window's
// position and size only while it is not maximised), replacing the tools.
void SaveSettings(const TQVAppInf &inf, const TQVControlSettings &controls,
                  zy::SettingsStore &store);

// The number a window state is stored as: 0 normal, 1 minimised (also when
// it was maximised before), 2 maximised or full screen.
int WindowStateNumber(Qt::WindowStates state);

// Writes the window state (0 normal, 1 minimised, 2 maximised) only.
void SaveWindowState(int windowState, zy::SettingsStore &store);

// The same on the user's settings file (SettingsStore::DefaultPath()). A file
// that cannot be read or written raises EQVError; saving leaves other keys of
// the file as they are.
void LoadSettings(TQVAppInf &inf, TQVControlSettings &controls);
void SaveSettings(const TQVAppInf &inf, const TQVControlSettings &controls);
void SaveWindowState(int windowState);
