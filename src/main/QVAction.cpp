// The command controller's wiring: the handlers of the 45 actions, the
// switching of update handlers and edit shortcuts, the Tools menu, the
// page-change handlers and what the handlers share (the command target).

#include "QVAction.h"

#include "QVDlgUtils.h"
#include "QVMain.h"
#include "QVStepRunner.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

using Handler = void (TQVAction::*)(TActionItem *);

// The lambda keeps only the member pointer and reads the global Action each time it runs, so
// Action must be set before the first call, not when the handler is bound. The sender is passed
// on, which lets several actions share one handler.
TActionItem::Handler bind(Handler h) {
  return [h](TActionItem *sender) { (Action->*h)(sender); };
}

// An execute handler does not catch what the data module raises: the error
// ends the command and reaches the general error report here, after the
// handler's cursor, locks and temporary objects were released on the way out.
TActionItem::Handler bindExecute(Handler h) {
  // Works like bind, with the error report added around the call, so a raised error does not
  // travel on into Qt's event handling.
  return [h](TActionItem *sender) {
    try {
      (Action->*h)(sender);
    } catch (...) {
      // CurrentErrorText is called inside the catch block because the exception is only current
      // there.
      ShowErrorReport(nullptr, CurrentErrorText());
    }
  };
}

// One row ties an action to its handlers. The action is held as a pointer to a member of
// TFormMain, so the table needs no window to exist; each use resolves it through FormMain. The
// same pointer also serves as the key by which AttachSwitchedUpdates finds a row.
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

// Dynamic property that marks the separator and tool entries made by MakeToolMenu, so that its
// next run can tell them from actions it must not delete.
const char *const kToolMenuProperty = "zyToolItem";

} // namespace

// FormMain and its actions must exist before this runs, since every row is resolved through them
// at once. Handlers set earlier on these actions are replaced.
void TQVAction::Init() {
  for (const TWiring &w : kWiring) {
    TActionItem *a = FormMain->*w.action;
    a->OnExecute = bindExecute(w.execute);
    // A row without an update handler gets an empty Handler. Binding the null member pointer
    // instead would give a handler that looks set and fails when called.
    a->OnUpdate = w.update ? bind(w.update) : TActionItem::Handler();
  }
}

// Clears each switched action first and then, when attaching, looks its update handler up in
// kWiring, so the handler is named in one place only. An action added to kSwitched needs a row
// with an update handler there, otherwise it stays detached.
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

// No flag is stored: ActionCut stands for the whole group, so its update handler must not be
// changed apart from the others. A second call with the same value finds enable equal to attached
// and does nothing.
void TQVAction::SetUpdateHandlers(bool enable) {
  const bool attached = bool(FormMain->ActionCut->OnUpdate);
  if (enable != attached)
    AttachSwitchedUpdates(enable);
}

// With an empty key sequence the action no longer claims the key, which can then reach the widget
// that has the focus.
void TQVAction::SetEditShortCuts(bool enable) {
  const std::pair<TActionItem *, const char *> keys[] = {
      {FormMain->ActionCut, "Ctrl+X"},
      {FormMain->ActionCopy, "Ctrl+C"},
      {FormMain->ActionPaste, "Ctrl+V"},
      {FormMain->ActionSelectAll, "Ctrl+A"},
  };
  // These key texts must agree with those passed to SyncEditShortCut for the same actions, as both
  // write the same shortcut.
  for (const auto &[action, key] : keys)
    action->setShortcut(enable ? QKeySequence(QString::fromLatin1(key)) : QKeySequence());
}

// Can be called again whenever the tool list changes: it first takes out what the previous run
// added, then builds one action per tool and shows that same action in all three menus.
void TQVAction::MakeToolMenu() {
  TFormMain *f = FormMain;
  // What an earlier build added: everything after the fixed items of the
  // Tools menu, and the items of the two popup tool menus.
  QList<QAction *> old;
  const QList<QAction *> items = f->MenuTools->actions();
  // ActionConfigTool has to be the last fixed item of the Tools menu, because everything behind it
  // is removed. If it stands at index 2 of 6 items, fixed is 3 and items 3 to 5 are collected.
  // Were it not in the menu, indexOf would give -1, fixed would be 0 and the whole menu would be
  // collected.
  const qsizetype fixed = items.indexOf(f->ActionConfigTool) + 1;
  for (qsizetype i = fixed; i < items.size(); ++i)
    old << items[i];
  old += f->menuPopTool->actions();
  old += f->menuPVATool->actions();
  // A tool action sits in three menus, so it can occur in this list up to three times.
  for (QAction *a : old) {
    // Removing an action from a menu that does not hold it has no effect, so the menus need not be
    // told apart.
    for (QMenu *m : {f->MenuTools, f->menuPopTool, f->menuPVATool})
      m->removeAction(a);
    // Only marked entries and separators are destroyed; other actions merely leave the menus. The
    // deletion must be deferred, since the same pointer may come up again later in this loop and
    // is read then. Repeated deleteLater calls still delete the object once.
    if (a->property(kToolMenuProperty).toBool() || a->isSeparator())
      a->deleteLater();
  }
  QAction *separator = f->MenuTools->addSeparator();
  separator->setProperty(kToolMenuProperty, true);
  for (int i = 0; i < AppInf->ToolItems.Count(); ++i) {
    // The main window is the parent and owner; the menus only refer to the action.
    auto *tool = new TActionItem(f);
    tool->setText(AppInf->ToolItems.Items(i).Title);
    // The tag is the tool's index plus 100, so the third tool (i = 2) gets 102. The field and the
    // dynamic property carry the same number and must be kept equal.
    tool->Tag = 100 + i;
    tool->setProperty("Tag", 100 + i);
    tool->setProperty(kToolMenuProperty, true);
    tool->OnExecute = bindExecute(&TQVAction::ToolActionExecute);
    f->MenuTools->addAction(tool);
    f->menuPopTool->addAction(tool);
    f->menuPVATool->addAction(tool);
  }
}

void TQVAction::ToolActionExecute(TActionItem *Sender) {
  FormMain->menuToolItemClick(Sender);
}

// canChange is left as it came, so this handler never holds a page change back: answering No to
// the question drops out of the save, not out of the change.
void TQVAction::ChangingPage(const TNodeInfo & /*currentId*/, const TNodeInfo & /*afterId*/,
                             bool & /*canChange*/) {
  ConfirmSaveKeyword();
}

void TQVAction::ChangedPage(const TNodeInfo & /*beforeId*/, const TNodeInfo & /*currentId*/) {
  // A PageID of -1 means that no page is current. The keyword window is then hidden whatever
  // KeywordWinVisible says; that setting counts again once a page is current.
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
  const int answer =
      zy::FormMessageDlg(FormMain, QVMessage(65109), zy::mtConfirmation, 0, zy::mbYes | zy::mbNo);
  // The command is called directly, without a sender and outside the wrapper of bindExecute, so an
  // error it raises goes to the caller of this method.
  if (answer == zy::mrYes)
    ActionSaveKeywordExecute(nullptr);
}

void TQVAction::RefreshAfterEdit() {
  // isHidden is true only for a widget hidden itself, not for one whose window is out of sight, so
  // the choice also holds while the main window is not shown. The tag cloud is asked first, and
  // with both hidden nothing is reloaded.
  if (!FormMain->ScrollBoxTagCloudBase->isHidden())
    FormMain->LoadTagCloud();
  else if (!FormMain->ListView->isHidden())
    FormMain->RefreshSelection();
}

bool TQVAction::IsTreeMode() const {
  return FormMain->IsTreeMode();
}

bool TQVAction::IsTagCloudMode() const {
  return FormMain->IsTagCloudMode();
}

// ---- the command target

int TQVAction::TreeNodeKind() {
  // Uses the current node whether or not the tree has the focus; TargetKind does the choosing by
  // pane.
  const QTreeWidgetItem *node = FormMain->TreeView->currentItem();
  return node ? TFormMain::NodeInfoOf(node).Kind : kNoTarget;
}

int TQVAction::ListItemKind() {
  const zy::TImageListItem *item = FormMain->ListView->Selected();
  return item ? item->Data().value<TNodeInfo>().Kind : kNoTarget;
}

// Only the tree and the list are looked up; the other two panes return the caller's value
// unchanged. TargetKind(fpViewer, kNoTarget, cNODE_SCRAP) gives cNODE_SCRAP without checking that
// a scrap is shown.
int TQVAction::TargetKind(int pane, int memoKind, int viewerKind) const {
  switch (pane) {
  case fpTree:
    return TreeNodeKind();
  case fpList:
    return ListItemKind();
  case fpKeyword:
    return memoKind;
  case fpViewer:
    return viewerKind;
  default:
    return kNoTarget;
  }
}

bool TQVAction::TreeEditing() {
  return FormMain->TreeView->IsEditing();
}

bool TQVAction::ListEditing() {
  return CaptionEditor(fpList) != nullptr;
}

// The tree's editor is requested only while IsEditing holds, whereas for the list the result of
// ListViewEditor is itself the answer, and ListEditing relies on it being null when no caption is
// edited.
QLineEdit *TQVAction::CaptionEditor(int pane) {
  if (pane == fpTree)
    return FormMain->TreeView->IsEditing() ? FormMain->TreeViewEditor() : nullptr;
  if (pane == fpList)
    return FormMain->ListViewEditor();
  return nullptr;
}

// An edit open in a pane other than the given one does not count, and for the keyword memo and the
// viewer the result is false.
bool TQVAction::PaneEditing(int pane) {
  return (pane == fpTree && TreeEditing()) || (pane == fpList && ListEditing());
}

// Writes the shortcut only when it has to change, so it can be called over and over: the first
// call with editing true clears it, further ones find it empty, and the first call with editing
// false sets key again.
void TQVAction::SyncEditShortCut(TActionItem *action, const char *key, bool editing) {
  if (editing) {
    if (!action->shortcut().isEmpty())
      action->setShortcut(QKeySequence());
  } else if (action->shortcut().isEmpty()) {
    // Emptiness is the only test, so a shortcut taken away by SetEditShortCuts(false) comes back
    // here too if this is called with editing false. A shortcut that is already set is kept, even
    // if it differs from key.
    action->setShortcut(QKeySequence(QString::fromLatin1(key)));
  }
}
