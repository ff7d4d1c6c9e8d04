#include "QVView.h"

#include "QVMain.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyScrollBox.h"
#include "src/common/QVAppInf.h"

#include <QTextEdit>

bool ShowPage(int /*bookId*/, int /*pageId*/, int scrapIndex, bool /*reExtract*/) {
  HideViewers();
  UpdateViewCaption();
  FormMain->SetStatusText(QString());
  FormMain->repaint();
  if (scrapIndex == -1)
    return false;
  // No viewer is registered for any scrap type yet.
  return false;
}

void ShowCurrentScrap() {
  if (FormMain->ListView->isVisible())
    return;
  ShowPage(AppInf->BookID, AppInf->PageID, AppInf->ScrapIndex, false);
}

void ZoomView(int /*mode*/) {}

void HideViewers() {
  TFormMain *f = FormMain;
  for (QWidget *w :
       {static_cast<QWidget *>(f->ZyScrollBoxImgView), f->WebBrowser, f->OfficeViewer,
        static_cast<QWidget *>(f->RichEditViewRtf), static_cast<QWidget *>(f->BigViewText),
        f->PDFView, f->DWFView, f->PanelHelpViewBase})
    if (w)
      w->hide();
}

void UpdateViewCaption() {
  if (AppInf->IsRootSelected()) {
    FormMain->UpdateStatusInfo(-1, QString::fromUtf8("パンドレル"), QString());
    return;
  }
  QTreeWidgetItem *node = FormMain->TreeView->currentItem();
  if (!node)
    return;
  const TNodeInfo info = TFormMain::NodeInfoOf(node);
  if (info.Kind == cNODE_ROOT)
    return;
  FormMain->UpdateStatusInfo(info.Kind, node->parent() ? node->parent()->text(0) : QString(),
                             node->text(0));
}
