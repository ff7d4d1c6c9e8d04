#pragma once

// Small routines the windows share: the owner-centred message dialog, placing
// a dialog over its owner inside the monitor's work area, the version code,
// the HTML clipboard format, choosing a combo-box row by text, the help
// window binding, and the trace routines.

#include "ZyTaskDialog.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>

class QComboBox;
class QWidget;

namespace zy {

// The program's title, which message boxes carry. It is not the toolkit's
// application display name, which would be added to every window's title
// after its own caption. Until set, the display name.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// Asks the user through the message dialog, over form (its window is brought
// to the front first), titled with ApplicationTitle. Answers the modal result
// of the pressed button; no form shows nothing and answers 0.
int FormMessageDlg(QWidget *form, const QString &message, TMsgDlgType type, int helpContext,
                   TMsgDlgButtons buttons);

// Centres form over owner (both top-level frames), kept inside the work area
// of owner's monitor. Nothing happens when either is missing.
void CenterFormOnForm(QWidget *owner, QWidget *form);

// Moves a rectangle of the given top-left corner and size into the work area
// of the monitor that shows form (the primary one without form). A rectangle
// larger than the work area starts at the work area's left (top) edge, so
// that its title bar stays reachable.
void FitToWorkArea(QWidget *form, int &left, int &top, int height, int width);
// The same against a given work area.
QRect FitRectToArea(const QRect &rect, const QRect &workArea);

// Version fields as the platform's version query reports them (minor as
// reported: NT 3.1 is 3/10, Windows 98 is 4/10).
struct TOsVersionInfo {
  int platformId = 0; // 1 the 95 family, 2 the NT family
  int major = 0;
  int minor = 0;
  int build = 0;
  QString csdVersion; // service-pack text
};

// Windows version codes: 1..3 and 5, 6, 12 the 95 family, 7..11 and 13..16 the
// NT family up to 6.1, 17 anything else; 4 is never given.
int GetWindowsVersionCode(const TOsVersionInfo &v);
// The version this platform answers as: the NT family at 6.1, so that every
// check for a version from 6 on (global event names, the task dialog) holds.
TOsVersionInfo PlatformVersionInfo();
int GetWindowsVersionCode();
bool IsVistaOrLater();
bool IsVista();

// Offers plain text the user selected as the X primary selection (a middle
// click pastes it); nothing where the platform has none.
void SetPrimarySelection(const QString &text);

// The position of the HTML text format among the formats the clipboard offers
// now; -1 when it offers none.
int GetHtmlClipboardFormat();

// Mode 1: selects the row the combo box finds for text (letter case ignored)
// and answers whether a row is selected; a text not found clears the
// selection. Any other mode: the first row equal to text without regard to
// case becomes the selection and the answer is true; none equal keeps the
// selection and answers false. No combo box answers false.
bool SelectItemByText(QComboBox *combo, const QString &text, int mode);

// Tree and list views look the same on every desktop here: nothing to do.
void SetExplorerTheme(QWidget *window);

// The repaint after keyboard-cue changes is not needed here: the component is
// held by the main window and does nothing.
class TVistaAltFix : public QObject {
public:
  explicit TVistaAltFix(QObject *owner = nullptr) : QObject(owner) {}
  bool RepaintAll = true;
};

// Help commands.
inline constexpr unsigned HH_DISPLAY_TOPIC = 0x0000;
inline constexpr unsigned HH_DISPLAY_TOC = 0x0001;
inline constexpr unsigned HH_DISPLAY_INDEX = 0x0002;
inline constexpr unsigned HH_HELP_CONTEXT = 0x000F;
inline constexpr unsigned HH_CLOSE_ALL = 0x0012;

// The help file's pages are HTML files in the folder "help" beside the help
// file (for ".../ZyPANDREL.CHM" that is ".../help"): "<context>.html" for
// HH_HELP_CONTEXT, "index.html" for the default topic and the contents,
// "keywords.html" (else "index.html") for the index. Shows the page in the
// help window and answers non-zero; answers 0 and does nothing when the page
// is missing or the command unknown. HH_CLOSE_ALL closes the help window.
int HtmlHelp(QWidget *window, const QString &file, unsigned command, std::uintptr_t data);
// The page HtmlHelp would show, or empty.
QString HelpPagePath(const QString &file, unsigned command, std::uintptr_t data);

// Trace routines: the texts are discarded.
inline void DebugTrace(const QString &) {}
inline void DebugTraceStr(const QString &, const QString &) {}
inline void DebugTraceInt(const QString &, int) {}
inline void DebugTraceBool(const QString &, bool) {}

} // namespace zy
