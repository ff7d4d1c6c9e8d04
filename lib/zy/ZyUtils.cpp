/*
 * Small helpers for the user interface: the program title and message boxes that carry it, window
 * placement, a numeric code for a platform version, clipboard and combo box lookups, and the way
 * from a help command to an HTML page. Placement works in layers: CenterFormOnForm finds a
 * position, FitToWorkArea picks the screen and FitRectToArea does the clamping. The title and the
 * clipboard format list are kept in function statics between calls.
 */
#include "ZyUtils.h"

#include "HelpWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zy {

namespace {
// The string is created on first use, so the title can be set even while other statics are still
// being initialised.
QString &applicationTitle() {
  static QString title;
  return title;
}
} // namespace

void SetApplicationTitle(const QString &title) {
  applicationTitle() = title;
}

QString ApplicationTitle() {
  // An empty title counts as not set.
  return applicationTitle().isEmpty() ? QGuiApplication::applicationDisplayName()
                                      : applicationTitle();
}

int FormMessageDlg(QWidget *form, const QString &message, TMsgDlgType type, int helpContext,
                   TMsgDlgButtons buttons) {
  // Without a form no box is shown, and 0 is answered as if nothing had been pressed.
  if (!form)
    return 0;
  QWidget *owner = form->window();
  owner->raise();
  owner->activateWindow();
  // The platform is always at version 6 or later here: the task dialog form.
  return TaskDialogMessage(owner, ApplicationTitle(), message, helpContext, buttons, type);
}

QRect FitRectToArea(const QRect &rect, const QRect &workArea) {
  // Right and bottom are exclusive edges; QRect::right() would be one less. In an area 1920 wide
  // from 0, a window 400 wide at 1800 moves to 1520. One 2000 wide at 100 first gets -80, which
  // the max below turns into 0.
  const int areaRight = workArea.x() + workArea.width();
  const int areaBottom = workArea.y() + workArea.height();
  int left = rect.x();
  int top = rect.y();
  if (left < workArea.x())
    left = workArea.x();
  else if (left + rect.width() > areaRight)
    left = areaRight - rect.width();
  if (top < workArea.y())
    top = workArea.y();
  else if (top + rect.height() > areaBottom)
    top = areaBottom - rect.height();
  // Larger than the work area: keep the top-left corner (the title bar) on it.
  left = std::max(left, workArea.x());
  top = std::max(top, workArea.y());
  return QRect(left, top, rect.width(), rect.height());
}

// Changes left and top in place and leaves them alone when there is no screen. Note that height
// comes before width.
void FitToWorkArea(QWidget *form, int &left, int &top, int height, int width) {
  QScreen *screen = form ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect fitted = FitRectToArea(QRect(left, top, width, height), screen->availableGeometry());
  left = fitted.x();
  top = fitted.y();
}

void CenterFormOnForm(QWidget *owner, QWidget *form) {
  if (!owner || !form)
    return;
  const QRect o = owner->frameGeometry();
  const QRect f = form->frameGeometry();
  // Both rectangles include the window frame, as does the position move() takes. An owner at 100,
  // 800 wide, puts a form 300 wide at 100 + 400 - 150 = 350.
  int left = o.x() + o.width() / 2 - f.width() / 2;
  int top = o.y() + o.height() / 2 - f.height() / 2;
  FitToWorkArea(owner, left, top, f.height(), f.width());
  form->move(left, top);
}

// Combinations not listed fall through to 17: platform 2 with version 6.1 gives 16, but 6.2 leaves
// the switch and gives 17.
int GetWindowsVersionCode(const TOsVersionInfo &v) {
  if (v.platformId == 1 && v.major == 4) {
    if (v.minor == 0) {
      const int build = v.build & 0xFFFF;
      if (build == 1111)
        return 2;
      if (build >= 1212 && build <= 9999)
        return 3;
      return 1;
    }
    if (v.minor == 10)
      return v.csdVersion.size() >= 2 && v.csdVersion[1] == QLatin1Char('A') ? 6 : 5;
    // The length is tested before the second character is read, so a short or empty csdVersion
    // gives 5.
    if (v.minor == 90)
      return 12;
  }
  if (v.platformId == 2) {
    switch (v.major) {
    case 3:
      if (v.minor == 10)
        return 7;
      if (v.minor == 50)
        return 8;
      if (v.minor == 51)
        return 9;
      break;
    case 4:
      return 10;
    case 5:
      if (v.minor == 0)
        return 11;
      if (v.minor == 1)
        return 13;
      if (v.minor == 2)
        return 14;
      break;
    case 6:
      if (v.minor == 0)
        return 15;
      if (v.minor == 1)
        return 16;
      break;
    default:
      break;
    }
  }
  return 17;
}

// Fixed values, not a query of the system, so the version checks that use them answer the same on
// every run.
TOsVersionInfo PlatformVersionInfo() {
  return {2, 6, 1, 7601, QString()};
}

int GetWindowsVersionCode() {
  return GetWindowsVersionCode(PlatformVersionInfo());
}

bool IsVistaOrLater() {
  return PlatformVersionInfo().major >= 6;
}

bool IsVista() {
  return IsVistaOrLater();
}

void SetPrimarySelection(const QString &text) {
  QClipboard *clip = QGuiApplication::clipboard();
  // An empty text leaves the present selection in place instead of clearing it. Platforms without
  // a primary selection are skipped.
  if (clip && clip->supportsSelection() && !text.isEmpty())
    clip->setText(text, QClipboard::Selection);
}

// On X11 each clipboard query is a round trip to the owning program, and the
// action updates ask at every idle time: the format list is read once per
// clipboard change.
int GetHtmlClipboardFormat() {
  static QStringList formats;
  static bool stale = true;
  static bool watching = false;
  QClipboard *clip = QGuiApplication::clipboard();
  if (!clip)
    return -1;
  // Connected once only; a connection per call would pile up handlers. The handler just marks the
  // list stale, and the next call reads it.
  if (!watching) {
    QObject::connect(clip, &QClipboard::dataChanged, [] { stale = true; });
    watching = true;
  }
  if (stale) {
    const QMimeData *data = clip->mimeData();
    formats = data ? data->formats() : QStringList();
    stale = false;
  }
  // The answer is a position in the format list, so 0 means found and -1 means absent.
  return static_cast<int>(formats.indexOf(QStringLiteral("text/html")));
}

bool SelectItemByText(QComboBox *combo, const QString &text, int mode) {
  if (!combo)
    return false;
  if (mode == 1) {
    // Also ignores letter case. A miss here sets index -1 and so clears the selection, whereas the
    // loop for other modes leaves it unchanged.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
    return combo->currentIndex() >= 0;
  }
  const QString wanted = text.toUpper();
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemText(i).toUpper() == wanted) {
      combo->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

void SetExplorerTheme(QWidget *) {}

QString HelpPagePath(const QString &file, unsigned command, std::uintptr_t data) {
  if (file.isEmpty())
    return {};
  // Pages are looked for in a "help" folder beside the given file; the file itself is not opened.
  const QDir pages(QFileInfo(file).absolutePath() + QStringLiteral("/help"));
  auto existing = [&pages](const QString &name) {
    const QString path = pages.filePath(name);
    return QFileInfo(path).isFile() ? path : QString();
  };
  switch (command) {
  case HH_DISPLAY_TOPIC:
  case HH_DISPLAY_TOC:
    return existing(QStringLiteral("index.html"));
  case HH_DISPLAY_INDEX: {
    const QString keywords = existing(QStringLiteral("keywords.html"));
    return keywords.isEmpty() ? existing(QStringLiteral("index.html")) : keywords;
  }
  case HH_HELP_CONTEXT:
    // Data 120 asks for "120.html". A missing page gives an empty path, with no fallback to the
    // index.
    return existing(QStringLiteral("%1.html").arg(static_cast<qulonglong>(data)));
  default:
    return {};
  }
}

int HtmlHelp(QWidget * /*window*/, const QString &file, unsigned command, std::uintptr_t data) {
  if (command == HH_CLOSE_ALL) {
    // Asked before closing, since the answer tells whether a help window was open. This command
    // needs no file, so it is handled ahead of the page lookup.
    const bool open = CurrentHelpWindow() != nullptr;
    CloseHelpWindow();
    return open ? 1 : 0;
  }
  const QString page = HelpPagePath(file, command, data);
  return !page.isEmpty() && ShowHelpPage(page) ? 1 : 0;
}

} // namespace zy
