#include "QVAction.h"

#include "QVAbout.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

namespace {

using Handler = void (TQVAction::*)(TActionItem *);

TActionItem::Handler bind(Handler h) {
  return [h](TActionItem *sender) { (Action->*h)(sender); };
}

struct TWiring {
  TActionItem *TFormMain::*action;
  Handler execute;
  Handler update; // nullptr: none, the action stays enabled
};

// The wiring of the 45 actions.
const TWiring kWiring[] = {
    {&TFormMain::ActionAddBook, &TQVAction::ActionAddBookExecute, &TQVAction::ActionAddBookUpdate},
    {&TFormMain::ActionAddPage, &TQVAction::ActionAddPageExecute, &TQVAction::ActionAddPageUpdate},
    {&TFormMain::ActionAddScrap, &TQVAction::ActionAddScrapExecute,
     &TQVAction::ActionAddScrapUpdate},
    {&TFormMain::ActionAddScrapFromClipboard, &TQVAction::ActionAddScrapFromClipboardExecute,
     &TQVAction::ActionAddScrapFromClipboardUpdate},
    {&TFormMain::ActionDelete, &TQVAction::ActionDeleteExecute, &TQVAction::ActionDeleteUpdate},
    {&TFormMain::ActionRename, &TQVAction::ActionRenameExecute, &TQVAction::ActionRenameUpdate},
    {&TFormMain::ActionPropertyPage, &TQVAction::ActionPropertyPageExecute,
     &TQVAction::ActionPropertyPageUpdate},
    {&TFormMain::ActionSort, &TQVAction::ActionSortExecute, &TQVAction::ActionSortUpdate},
    {&TFormMain::ActionSaveKeyword, &TQVAction::ActionSaveKeywordExecute,
     &TQVAction::ActionSaveKeywordUpdate},
    {&TFormMain::ActionShellExec, &TQVAction::ActionShellExecExecute,
     &TQVAction::ActionShellExecUpdate},
    {&TFormMain::ActionExit, &TQVAction::ActionExitExecute, nullptr},
    {&TFormMain::ActionCut, &TQVAction::ActionCutCopyExecute, &TQVAction::ActionCutCopyUpdate},
    {&TFormMain::ActionCopy, &TQVAction::ActionCutCopyExecute, &TQVAction::ActionCutCopyUpdate},
    {&TFormMain::ActionPaste, &TQVAction::ActionPasteExecute, &TQVAction::ActionPasteUpdate},
    {&TFormMain::ActionSelectAll, &TQVAction::ActionSelectAllExecute,
     &TQVAction::ActionSelectAllUpdate},
    {&TFormMain::ActionPriorScrap, &TQVAction::ActionPriorScrapExecute,
     &TQVAction::ActionPriorNextScrapUpdate},
    {&TFormMain::ActionNextScrap, &TQVAction::ActionNextScrapExecute,
     &TQVAction::ActionPriorNextScrapUpdate},
    {&TFormMain::ActionFind, &TQVAction::ActionFindExecute, nullptr},
    {&TFormMain::ActionFindText, &TQVAction::ActionFindTextExecute,
     &TQVAction::ActionFindTextUpdate},
    {&TFormMain::ActionBookmark, &TQVAction::ActionBookmarkExecute,
     &TQVAction::ActionBookmarkUpdate},
    {&TFormMain::ActionVisibleToolbar, &TQVAction::ActionVisibleToolbarExecute,
     &TQVAction::ActionVisibleToolbarUpdate},
    {&TFormMain::ActionVisibleStatusBar, &TQVAction::ActionVisibleStatusBarExecute,
     &TQVAction::ActionVisibleStatusBarUpdate},
    {&TFormMain::ActionKeywordWin, &TQVAction::ActionKeywordWinExecute,
     &TQVAction::ActionKeywordWinUpdate},
    {&TFormMain::ActionViewTypeScrapView, &TQVAction::ActionViewTypeScrapViewExecute,
     &TQVAction::ActionViewTypeScrapViewUpdate},
    {&TFormMain::ActionRefresh, &TQVAction::ActionRefreshExecute, &TQVAction::ActionRefreshUpdate},
    {&TFormMain::ActionViewStyleLargeIcon, &TQVAction::ActionViewStyleExecute,
     &TQVAction::ActionViewStyleLargeIconUpdate},
    {&TFormMain::ActionViewStyleSmallIcon, &TQVAction::ActionViewStyleExecute,
     &TQVAction::ActionViewStyleSmallIconUpdate},
    {&TFormMain::ActionViewStyleList, &TQVAction::ActionViewStyleExecute,
     &TQVAction::ActionViewStyleListUpdate},
    {&TFormMain::ActionViewStyleDetail, &TQVAction::ActionViewStyleExecute,
     &TQVAction::ActionViewStyleDetailUpdate},
    {&TFormMain::ActionViewStyleThumbnail, &TQVAction::ActionViewStyleExecute,
     &TQVAction::ActionViewStyleThumbnailUpdate},
    {&TFormMain::ActionZoomIn, &TQVAction::ActionZoomExecute, &TQVAction::ActionZoomUpdate},
    {&TFormMain::ActionZoomOut, &TQVAction::ActionZoomExecute, &TQVAction::ActionZoomUpdate},
    {&TFormMain::ActionZoomReset, &TQVAction::ActionZoomExecute, &TQVAction::ActionZoomUpdate},
    {&TFormMain::ActionZoomFitWindow, &TQVAction::ActionZoomFitExecute,
     &TQVAction::ActionZoomFitWindowUpdate},
    {&TFormMain::ActionZoomFidWidth, &TQVAction::ActionZoomFitExecute,
     &TQVAction::ActionZoomFidWidthUpdate},
    {&TFormMain::ActionOption, &TQVAction::ActionOptionExecute, nullptr},
    {&TFormMain::ActionConfigDB, &TQVAction::ActionConfigDBExecute, nullptr},
    {&TFormMain::ActionConfigTool, &TQVAction::ActionConfigToolExecute, nullptr},
    {&TFormMain::ActionHelpContents, &TQVAction::ActionHelpContentsExecute, nullptr},
    {&TFormMain::ActionHelpKeyword, &TQVAction::ActionHelpKeywordExecute, nullptr},
    {&TFormMain::ActionAbouut, &TQVAction::ActionAbouutExecute, nullptr},
    {&TFormMain::ActionHideKeywordWin, &TQVAction::ActionHideKeywordWinExecute, nullptr},
    {&TFormMain::ActionUndo, &TQVAction::ActionUndoExecute, &TQVAction::ActionUndoUpdate},
    {&TFormMain::ActionSelectUp, &TQVAction::ActionSelectUpExecute,
     &TQVAction::ActionSelectUpUpdate},
    {&TFormMain::ActionEditTag, &TQVAction::ActionEditTagExecute, &TQVAction::ActionEditTagUpdate},
};

// The actions whose update handlers are switched off while the search or
// bookmark window is active and during a drag over the tree.
TActionItem *TFormMain::*const kSwitched[] = {
    &TFormMain::ActionCut,          &TFormMain::ActionCopy,       &TFormMain::ActionPaste,
    &TFormMain::ActionSelectAll,    &TFormMain::ActionPriorScrap, &TFormMain::ActionNextScrap,
    &TFormMain::ActionSaveKeyword,  &TFormMain::ActionAddBook,    &TFormMain::ActionAddPage,
    &TFormMain::ActionPropertyPage, &TFormMain::ActionDelete,     &TFormMain::ActionRename,
    &TFormMain::ActionShellExec,
};

const char *const kToolMenuProperty = "zyToolItem";

// The kind of the item a command would act on in the tree or the list; -1
// when the pane offers none.
int targetKind(int pane) {
  TFormMain *f = FormMain;
  if (pane == fpTree) {
    QTreeWidgetItem *node = f->TreeView->currentItem();
    return node ? TFormMain::NodeInfoOf(node).Kind : -1;
  }
  return -1;
}

} // namespace

void TQVAction::Init() {
  for (const TWiring &w : kWiring) {
    TActionItem *a = FormMain->*w.action;
    a->OnExecute = bind(w.execute);
    a->OnUpdate = w.update ? bind(w.update) : TActionItem::Handler();
  }
}

void TQVAction::AttachSwitchedUpdates(bool attach) {
  for (TActionItem *TFormMain::*member : kSwitched) {
    TActionItem *a = FormMain->*member;
    a->OnUpdate = TActionItem::Handler();
    if (attach)
      for (const TWiring &w : kWiring)
        if (w.action == member && w.update)
          a->OnUpdate = bind(w.update);
  }
}

void TQVAction::SetUpdateHandlers(bool enable) {
  const bool attached = bool(FormMain->ActionCut->OnUpdate);
  if (enable != attached)
    AttachSwitchedUpdates(enable);
}

void TQVAction::SetEditShortCuts(bool enable) {
  const std::pair<TActionItem *, const char *> keys[] = {
      {FormMain->ActionCut, "Ctrl+X"},
      {FormMain->ActionCopy, "Ctrl+C"},
      {FormMain->ActionPaste, "Ctrl+V"},
      {FormMain->ActionSelectAll, "Ctrl+A"},
  };
  for (const auto &[action, key] : keys)
    action->setShortcut(enable ? QKeySequence(QString::fromLatin1(key)) : QKeySequence());
}

void TQVAction::MakeToolMenu() {
  TFormMain *f = FormMain;
  // What an earlier build added: everything after the fixed items of the
  // Tools menu, and the items of the two popup tool menus.
  QList<QAction *> old;
  const QList<QAction *> items = f->MenuTools->actions();
  const qsizetype fixed = items.indexOf(f->ActionConfigTool) + 1;
  for (qsizetype i = fixed; i < items.size(); ++i)
    old << items[i];
  old += f->menuPopTool->actions();
  old += f->menuPVATool->actions();
  for (QAction *a : old) {
    for (QMenu *m : {f->MenuTools, f->menuPopTool, f->menuPVATool})
      m->removeAction(a);
    if (a->property(kToolMenuProperty).toBool() || a->isSeparator())
      a->deleteLater();
  }
  QAction *separator = f->MenuTools->addSeparator();
  separator->setProperty(kToolMenuProperty, true);
  for (int i = 0; i < AppInf->ToolItems.Count(); ++i) {
    auto *tool = new TActionItem(f);
    tool->setText(AppInf->ToolItems.Items(i).Title);
    tool->Tag = 100 + i;
    tool->setProperty("Tag", 100 + i);
    tool->setProperty(kToolMenuProperty, true);
    tool->OnExecute = [this](TActionItem *sender) { ToolActionExecute(sender); };
    f->MenuTools->addAction(tool);
    f->menuPopTool->addAction(tool);
    f->menuPVATool->addAction(tool);
  }
}

void TQVAction::ToolActionExecute(TActionItem *Sender) {
  FormMain->menuToolItemClick(Sender);
}

void TQVAction::ChangingPage(const TNodeInfo & /*currentId*/, const TNodeInfo & /*afterId*/,
                             bool & /*canChange*/) {
  ConfirmSaveKeyword();
}

void TQVAction::ChangedPage(const TNodeInfo & /*beforeId*/, const TNodeInfo & /*currentId*/) {
  if (AppInf->PageID == -1) {
    FormMain->LoadKeyword(true);
    FormMain->ShowKeywordWin(false);
  } else {
    FormMain->LoadKeyword(false);
    FormMain->ShowKeywordWin(AppInf->KeywordWinVisible);
  }
}

void TQVAction::ConfirmSaveKeyword() {
  if (!FormMain->IsKeywordModified())
    return;
  const int answer = zy::FormMessageDlg(
      FormMain, QString::fromUtf8("キーワードは、変更されています。\r\n\r\n登録しますか？"),
      zy::mtConfirmation, 0, zy::mbYes | zy::mbNo);
  if (answer == zy::mrYes)
    ActionSaveKeywordExecute(nullptr);
}

void TQVAction::RefreshAfterEdit() {
  if (!FormMain->ScrollBoxTagCloudBase->isHidden()) {
    // The tag cloud pane fills itself; nothing shows it yet.
  } else if (!FormMain->ListView->isHidden()) {
    FormMain->RefreshSelection();
  }
}

bool TQVAction::IsTreeMode() const {
  return FormMain->IsTreeMode();
}

bool TQVAction::IsTagCloudMode() const {
  return FormMain->IsTagCloudMode();
}

// ---- execute handlers

void TQVAction::ActionSaveKeywordExecute(TActionItem *) {
  try {
    DM->pgSetKeyword(AppInf->BookID, AppInf->PageID, FormMain->MemoKeywordWin->toPlainText());
  } catch (...) {
    const QString failed = QString::fromUtf8("キーワードの登録に失敗しました。");
    FormMain->SetStatusText(failed);
    zy::FormMessageDlg(FormMain, failed, zy::mtError, 0, zy::mbOK);
    return;
  }
  FormMain->SetStatusText(QString::fromUtf8("ページのキーワードを登録しました。"));
  FormMain->MemoKeywordWin->document()->setModified(false);
}

void TQVAction::ActionExitExecute(TActionItem *) {
  FormMain->close();
}

void TQVAction::ActionAbouutExecute(TActionItem *) {
  TFormAbout about(FormMain);
  about.setWindowTitle(QString::fromUtf8("Zy's PANDREL のバージョン情報"));
  about.ButtonOk->show();
  about.exec();
}

void TQVAction::ActionRenameExecute(TActionItem *) {
  // The tree's caption edit; its end goes through TFormMain::TreeViewEdited.
  if (FormMain->GetFocusedPane() == fpTree)
    if (QTreeWidgetItem *node = FormMain->TreeView->currentItem())
      FormMain->TreeView->editItem(node);
}

// The commands below are not wired to their work yet: invoking them does
// nothing.
void TQVAction::ActionAddBookExecute(TActionItem *) {}
void TQVAction::ActionAddPageExecute(TActionItem *) {}
void TQVAction::ActionAddScrapExecute(TActionItem *) {}
void TQVAction::ActionAddScrapFromClipboardExecute(TActionItem *) {}
void TQVAction::ActionDeleteExecute(TActionItem *) {}
void TQVAction::ActionPropertyPageExecute(TActionItem *) {}
void TQVAction::ActionSortExecute(TActionItem *) {}
void TQVAction::ActionShellExecExecute(TActionItem *) {}
void TQVAction::ActionCutCopyExecute(TActionItem *) {}
void TQVAction::ActionPasteExecute(TActionItem *) {}
void TQVAction::ActionSelectAllExecute(TActionItem *) {}
void TQVAction::ActionPriorScrapExecute(TActionItem *) {}
void TQVAction::ActionNextScrapExecute(TActionItem *) {}
void TQVAction::ActionFindExecute(TActionItem *) {}
void TQVAction::ActionFindTextExecute(TActionItem *) {}
void TQVAction::ActionBookmarkExecute(TActionItem *) {}
void TQVAction::ActionVisibleToolbarExecute(TActionItem *) {}
void TQVAction::ActionVisibleStatusBarExecute(TActionItem *) {}
void TQVAction::ActionKeywordWinExecute(TActionItem *) {}
void TQVAction::ActionViewTypeScrapViewExecute(TActionItem *) {}
void TQVAction::ActionRefreshExecute(TActionItem *) {}
void TQVAction::ActionViewStyleExecute(TActionItem *) {}
void TQVAction::ActionZoomExecute(TActionItem *) {}
void TQVAction::ActionZoomFitExecute(TActionItem *) {}
void TQVAction::ActionOptionExecute(TActionItem *) {}
void TQVAction::ActionConfigDBExecute(TActionItem *) {}
void TQVAction::ActionConfigToolExecute(TActionItem *) {}
void TQVAction::ActionHelpContentsExecute(TActionItem *) {}
void TQVAction::ActionHelpKeywordExecute(TActionItem *) {}
void TQVAction::ActionHideKeywordWinExecute(TActionItem *) {}
void TQVAction::ActionUndoExecute(TActionItem *) {}
void TQVAction::ActionSelectUpExecute(TActionItem *) {}
void TQVAction::ActionEditTagExecute(TActionItem *) {}

// ---- update handlers

void TQVAction::ActionRenameUpdate(TActionItem *Sender) {
  bool enabled = false;
  switch (FormMain->GetFocusedPane()) {
  case fpTree: {
    const int kind = targetKind(fpTree);
    enabled = kind == cNODE_BOOK || kind == cNODE_PAGE;
    break;
  }
  case fpList:
    enabled = true; // the pane is the list only while an item is selected
    break;
  case fpTagCloud:
    enabled = true;
    break;
  default:
    break;
  }
  Sender->setEnabled(enabled);
}

void TQVAction::ActionPasteUpdate(TActionItem *Sender) {
  Sender->setEnabled(FormMain->GetFocusedPane() != fpViewer && FormMain->CanPaste());
}

// The rules of the remaining commands are not wired yet: their actions keep
// the state they have.
void TQVAction::ActionAddBookUpdate(TActionItem *) {}
void TQVAction::ActionAddPageUpdate(TActionItem *) {}
void TQVAction::ActionAddScrapUpdate(TActionItem *) {}
void TQVAction::ActionAddScrapFromClipboardUpdate(TActionItem *) {}
void TQVAction::ActionPropertyPageUpdate(TActionItem *) {}
void TQVAction::ActionDeleteUpdate(TActionItem *) {}
void TQVAction::ActionSortUpdate(TActionItem *) {}
void TQVAction::ActionSaveKeywordUpdate(TActionItem *) {}
void TQVAction::ActionShellExecUpdate(TActionItem *) {}
void TQVAction::ActionCutCopyUpdate(TActionItem *) {}
void TQVAction::ActionSelectAllUpdate(TActionItem *) {}
void TQVAction::ActionPriorNextScrapUpdate(TActionItem *) {}
void TQVAction::ActionFindTextUpdate(TActionItem *) {}
void TQVAction::ActionBookmarkUpdate(TActionItem *) {}
void TQVAction::ActionVisibleToolbarUpdate(TActionItem *) {}
void TQVAction::ActionVisibleStatusBarUpdate(TActionItem *) {}
void TQVAction::ActionKeywordWinUpdate(TActionItem *) {}
void TQVAction::ActionViewTypeScrapViewUpdate(TActionItem *) {}
void TQVAction::ActionRefreshUpdate(TActionItem *) {}
void TQVAction::ActionViewStyleLargeIconUpdate(TActionItem *) {}
void TQVAction::ActionViewStyleSmallIconUpdate(TActionItem *) {}
void TQVAction::ActionViewStyleListUpdate(TActionItem *) {}
void TQVAction::ActionViewStyleDetailUpdate(TActionItem *) {}
void TQVAction::ActionViewStyleThumbnailUpdate(TActionItem *) {}
void TQVAction::ActionZoomUpdate(TActionItem *) {}
void TQVAction::ActionZoomFitWindowUpdate(TActionItem *) {}
void TQVAction::ActionZoomFidWidthUpdate(TActionItem *) {}
void TQVAction::ActionUndoUpdate(TActionItem *) {}
void TQVAction::ActionSelectUpUpdate(TActionItem *) {}
void TQVAction::ActionEditTagUpdate(TActionItem *) {}
