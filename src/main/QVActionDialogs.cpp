// The commands that open another window: adding a page or scraps through the
// page property dialog, page properties, tag names and tags, adding a scrap
// from the clipboard, the search, find-in-text and bookmark windows, and the
// sort, options, database-folder and external-tools dialogs. The hourglass
// covers a command's own work, never the time a modal dialog waits for the
// user.

#include "QVAction.h"

#include "QVAddScrapFromClipboard.h"
#include "QVBookMarkForm.h"
#include "QVDBSetting.h"
#include "QVDBUnit.h"
#include "QVEditTag.h"
#include "QVFindItem.h"
#include "QVFindText.h"
#include "QVInputText.h"
#include "QVMain.h"
#include "QVOption.h"
#include "QVPageProp.h"
#include "QVSortItem.h"
#include "QVToolSet.h"
#include "QVWaitCursor.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyClipToFile.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyTagCloud.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVPageItem.h"
#include "src/db/QVScheme.h"

#include "QVDlgUtils.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QTextEdit>

#include <memory>

QFileDialog *TFormMain::OpenDialog() {
  if (!openDialog_) {
    openDialog_ = new QFileDialog(this, QString::fromUtf8("スクラップ ファイルを開く"));
    openDialog_->setObjectName(QStringLiteral("OpenDialog"));
    openDialog_->setOption(QFileDialog::DontUseNativeDialog);
    openDialog_->setOption(QFileDialog::DontResolveSymlinks);
    openDialog_->setOption(QFileDialog::HideNameFilterDetails);
    openDialog_->setFileMode(QFileDialog::ExistingFiles);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog_->setNameFilters(ScrapFileFilters());
    FitFileDialogColumns(openDialog_);
  }
  return openDialog_;
}

// ---- pages and scraps through the page property dialog

void TQVAction::ActionAddPageExecute(TActionItem *) {
  TFormMain *f = FormMain;
  QTreeWidgetItem *selected = f->TreeView->currentItem();
  if (selected && TFormMain::NodeInfoOf(selected).Kind == cNODE_PAGE)
    f->TreeView->setCurrentItem(selected->parent()); // its book becomes current
  QTreeWidgetItem *bookNode = f->TreeView->currentItem();
  if (!bookNode || TFormMain::NodeInfoOf(bookNode).Kind != cNODE_BOOK || !FormPageProperty)
    return;
  TPageItem page;
  {
    TQVWaitCursor wait;
    page.Dto.PageName = QString::fromUtf8("新しいページ");
    DM->pgAddPage(page, TFormMain::NodeInfoOf(bookNode).BookId);
    QTreeWidgetItem *node = f->AddPageNode(bookNode, page);
    f->UpdateBookIcons(bookNode);
    f->TreeView->setCurrentItem(node); // the new page becomes current
    f->TreeView->scrollToItem(node);
  }
  f->repaint();
  FormPageProperty->StartPage = 1;
  if (FormPageProperty->exec() == QDialog::Accepted)
    return; // the dialog stored the page and refreshed the window
  // Cancelled: the page goes again, from the database and from the tree.
  TQVWaitCursor wait;
  DM->pgDeletePage(page.Dto.BookId, page.Dto.PageId);
  {
    TQVTreeUpdateLock lock(f->TreeView);
    f->TreeView->setCurrentItem(bookNode);
    f->DeleteNode(f->FindNode(page.Dto.BookId, page.Dto.PageId));
    f->UpdateBookIcons(bookNode);
  }
  f->repaint();
}

void TQVAction::ActionAddScrapExecute(TActionItem *) {
  if (!FormPageProperty)
    return;
  TFormMain *f = FormMain;
  const int pane = f->GetFocusedPane();
  QFileDialog *dialog = f->OpenDialog();
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
    return;
  if (pane == fpList)
    SelectPageOfListItem();
  const QStringList files = dialog->selectedFiles();
  FormPageProperty->AddScrapFiles(files);
}

void TQVAction::ActionPropertyPageExecute(TActionItem *) {
  if (!FormPageProperty)
    return;
  int kind = kNoTarget;
  switch (FormMain->GetFocusedPane()) {
  case fpTree:
  case fpKeyword:
    kind = TreeNodeKind();
    break;
  case fpList:
    kind = ListItemKind();
    SelectPageOfListItem();
    break;
  case fpViewer:
    kind = cNODE_SCRAP;
    break;
  default:
    return;
  }
  if (kind == cNODE_PAGE)
    FormPageProperty->StartPage = 1;
  else if (kind == cNODE_SCRAP)
    FormPageProperty->StartPage = 2;
  else
    return;
  FormPageProperty->exec();
}

// ---- tags

void TQVAction::RenameSelectedTag() {
  TFormMain *f = FormMain;
  const int index = f->ZyTagCloud->ItemIndex();
  if (index < 0)
    return;
  const QString oldName = f->ZyTagCloud->TagItems()->Items(index)->Name();
  TFormInput input(f);
  input.setWindowTitle(QString::fromUtf8("タグの変更"));
  input.SetComment(QString::fromUtf8("変更後のタグ名称を入力してください。"));
  zy::LimitLength(input.EditInput, kTagColumnChars);
  input.SetInputText(oldName);
  if (input.exec() == QDialog::Accepted && input.IsModified())
    RenameTag(oldName, input.GetInputText());
}

void TQVAction::ActionEditTagExecute(TActionItem *) {
  TFormMain *f = FormMain;
  if (!FormEditTag)
    return;
  TNodeInfo target;
  switch (f->GetFocusedPane()) {
  case fpTree: {
    QTreeWidgetItem *node = f->TreeView->currentItem();
    if (!IsTreeMode() || !node)
      return;
    target = TFormMain::NodeInfoOf(node);
    break;
  }
  case fpList: {
    const zy::TImageListItem *item = f->ListView->Selected();
    if (!item)
      return;
    target = item->Data().value<TNodeInfo>();
    break;
  }
  case fpViewer:
  case fpKeyword: // the memo holds the current page's keywords
    target = AppInf->GetCurrentNodeInfo();
    break;
  default:
    return;
  }
  if (target.Kind != cNODE_BOOK && target.Kind != cNODE_PAGE && target.Kind != cNODE_SCRAP)
    return;
  FormEditTag->TargetItem = target;
  FormEditTag->exec();
  if (FormEditTag->Modified)
    RefreshAfterEdit();
}

// ---- add a scrap from the clipboard

void TQVAction::ActionAddScrapFromClipboardExecute(TActionItem *) {
  TFormMain *f = FormMain;
  auto dialog = std::make_unique<TFormAddScrapFromClipboard>(f);
  zy::TZyClipToFile clip;
  if (AppInf->UserSelectDir.isEmpty())
    AppInf->UserSelectDir = QDir::currentPath() + QLatin1Char('/');
  dialog->SetFileName(NewCaptureFileName(AppInf->UserSelectDir, QDate::currentDate()));
  if (dialog->exec() != QDialog::Accepted)
    return;
  TQVWaitCursor wait;
  const int type = dialog->FileType();
  const QString name = dialog->FileName(); // its extension already fits the type
  // A name the scrap cannot hold is refused before any file is written.
  CheckFitsColumn(AppInf->StripSearchPath(name), kNameColumnChars);
  QString saved;
  switch (type) {
  case cFTYPE_ID_TXT:
    saved = clip.SaveText(name);
    break;
  case cFTYPE_ID_BMP:
    saved = clip.SaveBitmap(name);
    break;
  case cFTYPE_ID_JPG:
    saved = clip.SaveJPEG(name);
    break;
  case cFTYPE_ID_HTM:
    saved = clip.SaveHTML(name);
    break;
  case cFTYPE_ID_PNG:
    saved = clip.SavePNG(name);
    break;
  default:
    return;
  }
  TRecScrap scrap;
  scrap.BookId = AppInf->BookID;
  scrap.PageId = AppInf->PageID;
  scrap.ScrapId = -1;
  // The name the file was written under (the saver may have fixed its
  // extension).
  scrap.FileName = AppInf->StripSearchPath(saved.isEmpty() ? name : saved);
  scrap.FileType = QVScrapType(type);
  scrap.Reserved = -1;
  DM->spAddScrap(scrap);
  f->RefreshSelection();
}

// ---- windows of their own

void TQVAction::ActionFindExecute(TActionItem *) {
  if (FormFind)
    FormFind->ShowFindWindow();
}

void TQVAction::ActionBookmarkExecute(TActionItem *) {
  if (FormBookMark)
    FormBookMark->ShowWindow();
}

void TQVAction::ActionFindTextExecute(TActionItem *) {
  TFormMain *f = FormMain;
  if (!f->IsPageNodeSelected() || !AppInf->IsScrapSelected())
    return;
  switch (AppInf->ScrapType) {
  case cFTYPE_ID_TXT:
  case cFTYPE_ID_RTF:
  case cFTYPE_ID_HLP: {
    std::unique_ptr<TFormFindText> dialog;
    {
      TQVWaitCursor wait;
      dialog = std::make_unique<TFormFindText>(f);
      // The search starts from the top, not from an old selection.
      f->BigViewText->ClearSelection();
      QTextCursor cursor = f->RichEditViewRtf->textCursor();
      cursor.clearSelection();
      f->RichEditViewRtf->setTextCursor(cursor);
    }
    dialog->exec();
    break;
  }
  case cFTYPE_ID_HTM:
  case cFTYPE_ID_URL:
    f->BrowserCommand(1); // the browser's own find dialog
    break;
  default:
    break;
  }
}

// ---- modal dialogs

void TQVAction::ActionSortExecute(TActionItem *) {
  if (!FormSort)
    return;
  {
    TQVWaitCursor wait;
    if (QTreeWidgetItem *node = FormMain->TreeView->currentItem())
      FormSort->SetSelectItem(node->text(0));
    FormSort->PageSelected = AppInf->PageID != -1 ? 1 : 0;
  }
  FormSort->exec();
}

void TQVAction::ActionOptionExecute(TActionItem *) {
  if (FormOption)
    FormOption->exec();
}

void TQVAction::ActionConfigDBExecute(TActionItem *) {
  if (FormDBSetting)
    FormDBSetting->exec();
}

void TQVAction::ActionConfigToolExecute(TActionItem *) {
  // Closing the dialog rebuilds the Tools menu.
  TFormToolSetting dialog(FormMain);
  dialog.exec();
}
