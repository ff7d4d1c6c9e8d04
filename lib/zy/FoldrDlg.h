#pragma once

// TSelectFolderDialog: lets the user pick a folder. The browser opens at
// InitialFolder, 5 pixels right of and below the top-left corner of the
// owner window's client area when that window is showing.

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace zy {

enum TSpecialFolder {
  sfDesktop,
  sfPrograms,
  sfControls,
  sfPrinters,
  sfPersonal,
  sfFavorites,
  sfStartup,
  sfRecent,
  sfSendTo,
  sfBitnucket,
  sfStartMenu,
  sfDesktopDirectory,
  sfDrives,
  sfNetWork,
  sfNetHood,
  sfFonts,
  sfTemplates,
  sfCommon_StartMenu,
  sfCommon_Programs,
  sfCommon_Startup,
  sfCommon_DesktopDirectory,
  sfAppData,
  sfPrintHood,
};

// The shell folder number (CSIDL) of a special folder.
int SpecialFolderCsidl(TSpecialFolder folder);

enum TSelectFolderOption : std::uint16_t {
  bifReturnOnlyFSDIRs = 0x0001,
  bifDontGoBelowDomain = 0x0002,
  bifStatusText = 0x0004,
  bifReturnFSAncestors = 0x0008,
  bifBrowseForComputer = 0x1000,
  bifBrowseForPrinter = 0x2000,
  bifBrowseIncludeFiles = 0x4000,
};
using TSelectFolderOptions = std::uint16_t;

class TSelectFolderDialog : public QObject {
  Q_OBJECT
public:
  // owner: the window the browser belongs to (the application's active
  // window when none is given).
  explicit TSelectFolderDialog(QObject *owner = nullptr);

  TSpecialFolder RootFolder = sfDesktop;
  TSpecialFolder InitialFolder = sfDrives;
  QString Title;
  TSelectFolderOptions Options = bifReturnOnlyFSDIRs;
  std::function<void(QObject *sender)> OnInitialized;
  std::function<void(QObject *sender, const QString &path)> OnSelChanged;

  // Shows the browser modally; true when the user chose a folder.
  bool Execute();
  // The chosen folder, after Execute answered true.
  QString GetFolder() const { return folder_; }

  QString StatusText() const { return statusText_; }
  // Stored; while the browser is open with bifStatusText it is shown at once.
  void SetStatusText(const QString &text);

  // The open browser, else null.
  QFileDialog *Browser() const { return browser_; }

private:
  QPointer<QWidget> ownerWindow_;
  QPointer<QFileDialog> browser_;
  QString folder_;
  QString statusText_;
};

} // namespace zy
