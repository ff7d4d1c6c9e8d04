// Closing the main window: the close query, which may refuse, and the close
// steps that store the state of the run. Each step runs on its own: one
// that fails is logged and the rest still run, and the program always ends.

#include "QVAction.h"
#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVMain.h"
#include "QVMemberJobs.h"
#include "QVStepRunner.h"
#include "QVTreeCache.h"
#include "lib/platform/TreeRemoval.h"
#include "lib/viewers/BvTextLoad.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyDropTarget.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

const char kWhere[] = "FormMain.CloseQuery";

} // namespace

void TFormMain::closeEvent(QCloseEvent *event) {
  if (!Started || closing_) {
    event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  FormClose();
  event->accept();
  emit Closed();
}

bool TFormMain::FormCloseQuery() {
  if (SearchWindow && SearchWindow->isVisible()) {
    if (AppInf->FindStatus > 0) {
      if (SearchWindow->isMinimized())
        SearchWindow->showNormal();
      SearchWindow->raise();
      zy::FormMessageDlg(
          SearchWindow,
          QString::fromUtf8("検索中です。\r\n検索を中断後、再度クローズしてください。"),
          zy::mtWarning, 0, zy::mbOK);
      return false;
    }
    SearchWindow->close();
  }
  TQVStepRunner steps(QString::fromLatin1(kWhere));
  steps.Add(QStringLiteral("keywords"), [this] {
    if (IsKeywordModified())
      Action->ConfirmSaveKeyword();
  });
  steps.Add(QStringLiteral("bookmark window"), [this] {
    if (BookmarkWindow && BookmarkWindow->isVisible())
      BookmarkWindow->close();
  });
  steps.Add(QStringLiteral("window state"), [this] {
    // A minimised window leaves the stored state as it was. The place of
    // the normal window is kept while it moves (TrackNormalGeometry), so a
    // maximised window need not be restored first.
    const int state = WindowStateNumber(windowState());
    if (state != 1)
      SaveWindowState(state);
  });
  steps.Run();
  return true;
}

void TFormMain::FormClose() {
  TQVStepRunner steps(QString::fromLatin1(kWhere));
  steps.Add(QStringLiteral("hide"), [this] {
    if (OfficeViewer && OfficeViewer->isVisible() && MaskEditScrapNo->isEnabled())
      MaskEditScrapNo->setFocus();
    hide();
  });
  steps.Add(QStringLiteral("detach"), [this] {
    if (ActionManager)
      ActionManager->Stop();
    if (messageFilterAttached_) {
      qApp->removeEventFilter(this);
      messageFilterAttached_ = false;
    }
    AttachListChange(false);
    AttachTreeChange(false);
    resizeAttached_ = false;
  });
  steps.Add(QStringLiteral("help"), [] {
    zy::HtmlHelp(nullptr, QCoreApplication::applicationDirPath() + QStringLiteral("/ZyPANDREL.CHM"),
                 zy::HH_CLOSE_ALL, 0);
  });
  steps.Add(QStringLiteral("tree cache"), [this] {
    const QString folder = DM->GetDBPath(false);
    if (!folder.isEmpty())
      SaveTreeData(TreeView, folder, AppInf->TreeNoCache);
  });
  steps.Add(QStringLiteral("column widths"), [this] { StoreListColumnWidths(ListView); });
  steps.Add(QStringLiteral("icon cache"), [this] { SaveAssocIconCache(); });
  steps.Add(QStringLiteral("temporary folder"), [] {
    // No extraction may go on writing into it, no text go on reading it.
    TQVMemberJobs::Instance().StopAll();
    zy::TBvTextLoad::StopAll();
    if (!AppInf->TempDir.isEmpty())
      zy::RemoveTree(AppInf->TempDir);
  });
  steps.Add(QStringLiteral("settings"), [this] {
    CollectControlSettings(MainControls(), ControlSettings);
    SaveSettings(*AppInf, ControlSettings);
  });
  const bool failed = !steps.Run().isEmpty();

  // The viewers made on demand go in every case.
  for (QWidget **viewer : {&PDFView, &WebBrowser, &DWFView, &OfficeViewer}) {
    delete *viewer;
    *viewer = nullptr;
  }
  // What was not stored (settings, tree cache ...) is said, not only logged:
  // the next start would otherwise silently come up as before.
  if (failed)
    ShowErrorReport(nullptr, steps.FirstError());
}

void TFormMain::SaveAssocIconCache() {
  const QDir dir(AppInf->DataDir);
  const QString icons = dir.filePath(QStringLiteral("QVASSOCI.DAT"));
  const QString extensions = dir.filePath(QStringLiteral("QVASSOCE.DAT"));
  try {
    DM->AssocIcon->SaveToFiles(icons, extensions);
  } catch (...) {
    WriteLogQuietly(
        QString::fromUtf8("WAR : 関連付けキャッシュデータ保存エラー。(TFormMain.FormCloseQuery)"));
    // The next start builds the cache again rather than read half of it.
    QFile::remove(icons);
    QFile::remove(extensions);
  }
}

void TFormMain::FormDestroy() {
  if (messageFilterAttached_ && qApp) {
    qApp->removeEventFilter(this);
    messageFilterAttached_ = false;
  }
  delete DropTarget; // no drops from now on
  DropTarget = nullptr;
  // The panes' input filters and the handlers of the application's signals
  // reach into this form: they go before its widgets, which send events and
  // move the focus while they are torn down.
  qDeleteAll(findChildren<QObject *>(QLatin1String(kPaneInputName), Qt::FindDirectChildrenOnly));
  if (qApp)
    QObject::disconnect(qApp, nullptr, this, nullptr);
}
