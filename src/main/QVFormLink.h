#pragma once

// What the dialogs ask of the main window and the command controller: the
// status bar, the help topic, the viewers and the tree, the keyword pane,
// the Tools and bookmark menus, opening an item. The dialogs reach the main window only
// through this link, so that each of them can be shown and tested on its own.
// Without an installed link (SetFormLink) the calls go to the main window
// FormMain and the command controller Action while they exist; the base
// class itself does nothing and has no controls (tests install their own).

#include "src/common/QVSettings.h"

#include <QIcon>
#include <QString>

class QAction;
class QMenu;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zy {
class TBigView;
}

class TQVFormLink {
public:
  virtual ~TQVFormLink() = default;

  // The main window: owner of the on-demand dialogs and base of every
  // dialog's position. Null without one.
  virtual QWidget *MainWindow() const { return nullptr; }

  // ---- status bar and help
  // Panel 0 of the status bar, with a beep on request.
  virtual void SetStatusText(const QString &text, bool beep) {
    (void)text;
    (void)beep;
  }
  // The status bar's panels of the shown node: its kind and names.
  virtual void UpdateStatusInfo(int kind, const QString &name1, const QString &name2) {
    (void)kind;
    (void)name1;
    (void)name2;
  }
  // The help page of a dialog's help context.
  virtual void ShowHelpTopic(int helpContext) { (void)helpContext; }

  // ---- command controller
  // Switch the edit shortcuts and the update rules of the main window's
  // actions off while the search or bookmark window has the focus.
  virtual void SetUpdateHandlers(bool enable) { (void)enable; }
  virtual void SetEditShortCuts(bool enable) { (void)enable; }
  // The Tools menus again from AppInf->ToolItems.
  virtual void MakeToolMenu() {}

  // ---- controls that hold settings, and the viewers
  virtual TQVMainControls MainControls() const { return {}; }
  // The main window's stored control settings (kept colours, fonts); null
  // when there is none.
  virtual TQVControlSettings *ControlSettings() { return nullptr; }
  virtual QTreeWidget *TreeView() const { return nullptr; }
  // The caption above the tree: the current book's name.
  virtual QString TreeTopCaption() const { return {}; }
  virtual zy::TBigView *BigViewText() const { return nullptr; }
  virtual QTextEdit *RichEditViewRtf() const { return nullptr; }
  // The help contents viewer (a zy::TZyHelpCntView when there is one).
  virtual QWidget *HelpCntView() const { return nullptr; }
  // One image of the main window's 16 x 16 image list (sheet images).
  virtual QIcon SmallImage(int index) const {
    (void)index;
    return {};
  }

  // ---- the keyword pane
  // Its text, and whether it holds typing not stored yet.
  virtual QString KeywordText() const { return {}; }
  virtual bool IsKeywordModified() const { return false; }
  // Loaded again from the current page (emptied with clear).
  virtual void LoadKeyword(bool clear) { (void)clear; }
  virtual void ShowKeywordWin(bool show) { (void)show; }

  // ---- items
  // The book and page icons registered again in the data module's icon
  // cache (after the cache was rebuilt).
  virtual void AddItemIcons() {}
  // Shows the scrap again (the view dispatcher's ShowPage).
  virtual void ShowPage(int bookId, int pageId, int scrapIndex, bool extractAgain) {
    (void)bookId;
    (void)pageId;
    (void)scrapIndex;
    (void)extractAgain;
  }
  // Opens the selected row of a list whose rows carry a TNodeInfo.
  virtual void ListViewDblClick(QWidget *list) { (void)list; }
  virtual void GotoBookmark(int bookmarkId) { (void)bookmarkId; }
  // The bookmark menu the data module rebuilds, and the handler of its items.
  virtual QMenu *BookmarkMenu() const { return nullptr; }
  virtual void menuBookmarkSelectClick(QAction *sender) { (void)sender; }
  // Tree node routines of the main window; RefreshSelection shows the node
  // again (nullptr: the selected one).
  virtual void DeleteNode(QTreeWidgetItem *node) { (void)node; }
  virtual void RefreshSelection(QTreeWidgetItem *node) { (void)node; }
  // The search and bookmark windows, made once for the run, make themselves
  // known (the main window asks them before it closes).
  virtual void SetSearchWindow(QWidget *window) { (void)window; }
  virtual void SetBookmarkWindow(QWidget *window) { (void)window; }
};

// The installed link, or the one to FormMain and Action. Never null.
TQVFormLink *FormLink();
// Installs a link (not owned); nullptr goes back to the one that does nothing.
void SetFormLink(TQVFormLink *link);
