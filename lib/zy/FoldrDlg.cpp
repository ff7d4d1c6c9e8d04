/*
 * Puts up Qt's own file dialog as a modal folder browser and keeps the folder that was accepted.
 * Execute builds the dialog on the stack and publishes it through browser_ while it runs, so
 * SetStatusText, called from the OnInitialized or OnSelChanged handlers, can find the label inside
 * it. The starting folder goes through the number table and a lookup that falls back to the home
 * folder.
 */
#include "FoldrDlg.h"

#include "ZyFileUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace zy {

namespace {

// Indexed by the TSpecialFolder value, so the order must match that enum: sfDrives is 12 and gives
// 17.
constexpr int kCsidl[] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};

// The folder a special folder stands for here; the drive list is the root.
QString FolderPath(TSpecialFolder folder) {
  if (folder == sfDrives)
    return QStringLiteral("/");
  try {
    const QString path = GetSpecialFolderPath(SpecialFolderCsidl(folder));
    if (!path.isEmpty() && QFileInfo(path).isDir())
      return path;
  } catch (const ESpecialFolder &) {
  }
  return QDir::homePath();
}

} // namespace

int SpecialFolderCsidl(TSpecialFolder folder) {
  return kCsidl[folder];
}

TSelectFolderDialog::TSelectFolderDialog(QObject *owner) : QObject(owner) {
  auto *w = qobject_cast<QWidget *>(owner);
  ownerWindow_ = w ? w->window() : QApplication::activeWindow();
}

void TSelectFolderDialog::SetStatusText(const QString &text) {
  statusText_ = text;
  if (browser_)
    if (auto *label = browser_->findChild<QLabel *>(QStringLiteral("StatusText")))
      label->setText(text);
}

bool TSelectFolderDialog::Execute() {
  QFileDialog dlg(ownerWindow_);
  browser_ = &dlg;
  // The label below needs the grid layout of Qt's own dialog; a native one offers none.
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setFileMode(QFileDialog::Directory);
  // With files listed, Directory mode still lets only a folder be chosen.
  dlg.setOption(QFileDialog::ShowDirsOnly, !(Options & bifBrowseIncludeFiles));
  if (!Title.isEmpty())
    dlg.setWindowTitle(Title);
  dlg.setDirectory(FolderPath(InitialFolder));
  if (Options & bifStatusText) {
    if (auto *grid = qobject_cast<QGridLayout *>(dlg.layout())) {
      auto *label = new QLabel(statusText_, &dlg);
      label->setObjectName(QStringLiteral("StatusText"));
      grid->addWidget(label, grid->rowCount(), 0, 1, -1);
    }
  }
  if (ownerWindow_ && ownerWindow_->isVisible())
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Entering a folder selects it as much as pointing at one does.
  auto selChanged = [this](const QString &path) {
    if (OnSelChanged)
      OnSelChanged(this, path);
  };
  connect(&dlg, &QFileDialog::currentChanged, this, selChanged);
  connect(&dlg, &QFileDialog::directoryEntered, this, selChanged);
  // Once the browser is on screen.
  QTimer::singleShot(0, &dlg, [this, &dlg] {
    if (ownerWindow_ && ownerWindow_->isVisible()) {
      dlg.move(ownerWindow_->mapToGlobal(QPoint(5, 5)));
      dlg.raise();
      dlg.activateWindow();
    }
    if (OnInitialized)
      OnInitialized(this);
  });

  const bool chosen = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
  // After a cancel folder_ keeps the earlier choice.
  if (chosen)
    folder_ = dlg.selectedFiles().constFirst();
  browser_ = nullptr;
  return chosen;
}

} // namespace zy
