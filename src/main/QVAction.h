#pragma once

// The command controller: the execute and update handlers behind the main
// window's 45 actions, the Tools menu builder, the switching of update
// handlers and edit shortcuts, and the page-change handlers of application
// state. It keeps no state of its own: it reads and changes FormMain, AppInf
// and DM. The handlers live in QVAction.cpp (wiring, switching, Tools menu,
// page changes), QVActionUpdate.cpp (update rules), QVActionItem.cpp (book,
// page and scrap commands) and QVActionView.cpp (view, navigation and
// dialog commands).

#include "QVActionManager.h"
#include "src/common/QVCommon.h"

#include <QWidget>

class QDate;
class QLineEdit;

// Holds back a tree's painting while the commands add or remove nodes;
// painting comes back on every way out.
class TQVTreeUpdateLock {
public:
  explicit TQVTreeUpdateLock(QWidget *tree) : tree_(tree) { tree_->setUpdatesEnabled(false); }
  ~TQVTreeUpdateLock() { tree_->setUpdatesEnabled(true); }
  TQVTreeUpdateLock(const TQVTreeUpdateLock &) = delete;
  TQVTreeUpdateLock &operator=(const TQVTreeUpdateLock &) = delete;

private:
  QWidget *tree_;
};

class TQVAction {
public:
  // Attaches every execute and update handler to its action of FormMain.
  void Init();

  // Detaches (false) or attaches again (true) the update handlers of the 13
  // edit and item actions; ActionCut's handler tells which state holds.
  void SetUpdateHandlers(bool enable);
  // Removes or gives back Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A of the four edit
  // actions.
  void SetEditShortCuts(bool enable);

  // Rebuilds the tool entries of the Tools menu and of the two "ツール(&T)"
  // popup items from AppInf->ToolItems.
  void MakeToolMenu();
  void ToolActionExecute(TActionItem *Sender);

  // Page-change events of AppInf.
  void ChangingPage(const TNodeInfo &currentId, const TNodeInfo &afterId, bool &canChange);
  void ChangedPage(const TNodeInfo &beforeId, const TNodeInfo &currentId);
  // Offers to store modified page keywords.
  void ConfirmSaveKeyword();
  // After tags or names changed through a command: the tag cloud or the
  // selected node's list again.
  void RefreshAfterEdit();

  // The name a clipboard capture of that day proposes in the folder, without
  // extension: "<folder>/yyyyMMdd-nnn" with the first number from 001 that no
  // file of the folder uses with any extension (folders do not count).
  static QString NewCaptureFileName(const QString &folder, const QDate &day);

  bool IsTreeMode() const;
  bool IsTagCloudMode() const;

  // ---- execute handlers
  void ActionAddBookExecute(TActionItem *Sender);
  void ActionAddPageExecute(TActionItem *Sender);
  void ActionAddScrapExecute(TActionItem *Sender);
  void ActionAddScrapFromClipboardExecute(TActionItem *Sender);
  void ActionDeleteExecute(TActionItem *Sender);
  void ActionRenameExecute(TActionItem *Sender);
  void ActionPropertyPageExecute(TActionItem *Sender);
  void ActionSortExecute(TActionItem *Sender);
  void ActionSaveKeywordExecute(TActionItem *Sender);
  void ActionShellExecExecute(TActionItem *Sender);
  void ActionExitExecute(TActionItem *Sender);
  void ActionCutCopyExecute(TActionItem *Sender);
  void ActionPasteExecute(TActionItem *Sender);
  void ActionSelectAllExecute(TActionItem *Sender);
  void ActionPriorScrapExecute(TActionItem *Sender);
  void ActionNextScrapExecute(TActionItem *Sender);
  void ActionFindExecute(TActionItem *Sender);
  void ActionFindTextExecute(TActionItem *Sender);
  void ActionBookmarkExecute(TActionItem *Sender);
  void ActionVisibleToolbarExecute(TActionItem *Sender);
  void ActionVisibleStatusBarExecute(TActionItem *Sender);
  void ActionKeywordWinExecute(TActionItem *Sender);
  void ActionViewTypeScrapViewExecute(TActionItem *Sender);
  void ActionRefreshExecute(TActionItem *Sender);
  void ActionViewStyleExecute(TActionItem *Sender);
  void ActionZoomExecute(TActionItem *Sender);
  void ActionZoomFitExecute(TActionItem *Sender);
  void ActionOptionExecute(TActionItem *Sender);
  void ActionConfigDBExecute(TActionItem *Sender);
  void ActionConfigToolExecute(TActionItem *Sender);
  void ActionHelpContentsExecute(TActionItem *Sender);
  void ActionHelpKeywordExecute(TActionItem *Sender);
  void ActionAbouutExecute(TActionItem *Sender);
  void ActionHideKeywordWinExecute(TActionItem *Sender);
  void ActionUndoExecute(TActionItem *Sender);
  void ActionSelectUpExecute(TActionItem *Sender);
  void ActionEditTagExecute(TActionItem *Sender);

  // ---- update handlers
  void ActionAddBookUpdate(TActionItem *Sender);
  void ActionAddPageUpdate(TActionItem *Sender);
  void ActionAddScrapUpdate(TActionItem *Sender);
  void ActionAddScrapFromClipboardUpdate(TActionItem *Sender);
  void ActionPropertyPageUpdate(TActionItem *Sender);
  void ActionDeleteUpdate(TActionItem *Sender);
  void ActionRenameUpdate(TActionItem *Sender);
  void ActionSortUpdate(TActionItem *Sender);
  void ActionSaveKeywordUpdate(TActionItem *Sender);
  void ActionShellExecUpdate(TActionItem *Sender);
  void ActionCutCopyUpdate(TActionItem *Sender);
  void ActionPasteUpdate(TActionItem *Sender);
  void ActionSelectAllUpdate(TActionItem *Sender);
  void ActionPriorNextScrapUpdate(TActionItem *Sender);
  void ActionFindTextUpdate(TActionItem *Sender);
  void ActionBookmarkUpdate(TActionItem *Sender);
  void ActionVisibleToolbarUpdate(TActionItem *Sender);
  void ActionVisibleStatusBarUpdate(TActionItem *Sender);
  void ActionKeywordWinUpdate(TActionItem *Sender);
  void ActionViewTypeScrapViewUpdate(TActionItem *Sender);
  void ActionRefreshUpdate(TActionItem *Sender);
  void ActionViewStyleLargeIconUpdate(TActionItem *Sender);
  void ActionViewStyleSmallIconUpdate(TActionItem *Sender);
  void ActionViewStyleListUpdate(TActionItem *Sender);
  void ActionViewStyleDetailUpdate(TActionItem *Sender);
  void ActionViewStyleThumbnailUpdate(TActionItem *Sender);
  void ActionZoomUpdate(TActionItem *Sender);
  void ActionZoomFitWindowUpdate(TActionItem *Sender);
  void ActionZoomFidWidthUpdate(TActionItem *Sender);
  void ActionUndoUpdate(TActionItem *Sender);
  void ActionSelectUpUpdate(TActionItem *Sender);
  void ActionEditTagUpdate(TActionItem *Sender);

  // The kind of the item a command would act on in the focused pane (the
  // kinds of TNodeInfo, 255 the root): the selected tree node, the selected
  // list item, or the fixed kinds given for the keyword memo and the viewer
  // area; -1 when the pane offers none (kNoTarget for a pane left out).
  static constexpr int kNoTarget = -1;
  int TargetKind(int pane, int memoKind, int viewerKind) const;
  // Kinds of the selected tree node and list item; -1 when none.
  static int TreeNodeKind();
  static int ListItemKind();
  // Whether a caption of the tree or of the scrap list is being edited, and
  // whether the focused pane is the one editing.
  static bool TreeEditing();
  static bool ListEditing();
  static bool PaneEditing(int pane);
  // The in-place edit box of the tree (fpTree) or the list (fpList) while a
  // caption is edited there; nullptr otherwise.
  static QLineEdit *CaptionEditor(int pane);
  // Gives an edit action its shortcut back, or takes it away while a caption
  // edit of the focused pane should get the key.
  static void SyncEditShortCut(TActionItem *action, const char *key, bool editing);
  // A tag renamed everywhere; a blank name offers to delete it, separators
  // are dropped, a name of separators only changes nothing.
  void RenameTag(const QString &oldName, QString newName);

private:
  // The 13 actions whose update handlers SetUpdateHandlers switches.
  void AttachSwitchedUpdates(bool attach);
  // ActionDeleteExecute by pane.
  void DeleteListItem();
  void DeleteTreeNode();
  void DeleteSelectedTag();
  // ActionRenameExecute on the tag cloud: asks for the new name, then
  // RenameTag.
  void RenameSelectedTag();

  // The list item's page node selected in the tree, when the item is a page
  // or a scrap (so that page becomes current).
  static void SelectPageOfListItem();
};

// The one instance, made with AppInf before the main window.
extern TQVAction *Action;
