// The book and page tree of the main window: selection, in-place rename,
// node images, the right-click menu, moving items by dragging them onto
// nodes, and the node routines the commands use.

#include "QVAction.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVNodeImages.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookItem.h"
#include "src/db/QVPageItem.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMenu>

namespace {

// Expanding images of a node without running the expand handlers.
void setImage(QTreeWidgetItem *node, int image) {
  // A node that already shows the image is left untouched, which spares a needless change when
  // whole branches are gone through.
  if (NodeImage(node) != image)
    SetNodeImage(node, image);
}

QTreeWidgetItem *rootOf(const QTreeWidget *tree) {
  return tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr;
}

} // namespace

// A null node, or one without a record, gives a default TNodeInfo. The result is a copy: to change
// a node, edit the copy and store it back with setData.
TNodeInfo TFormMain::NodeInfoOf(const QTreeWidgetItem *node) {
  return node ? node->data(0, kNodeInfoRole).value<TNodeInfo>() : TNodeInfo{};
}

// Shows what the node stands for: child items for the root or a book, the scrap list or the first
// scrap for a page. Besides the signal, RefreshSelection and FormShow call it directly.
void TFormMain::TreeViewChange(QTreeWidgetItem *node) {
  if (!node)
    return;
  TQVWaitCursor wait;
  // Remembers whether the list handler was on. FormShow calls this while it is still off, and it
  // must stay off then.
  const bool listAttached = bool(listChange_);
  if (listAttached)
    AttachListChange(false);
  // The destructor reconnects on each way out, including the early return for books and an
  // exception from a database call. Without it the list could stop reacting to selection.
  struct Reattach {
    TFormMain *f;
    bool on;
    ~Reattach() {
      if (on)
        f->AttachListChange(true);
    }
  } reattach{this, listAttached};
  SetStatusText(QString());

  const TNodeInfo info = NodeInfoOf(node);
  AppInf->SetCurrentPage(info.BookId, info.PageId);
  // The root is handled like a book from here on, but passes -1 to the status display so that the
  // two can be told apart there.
  const int kind = info.Kind == cNODE_ROOT ? -1 : info.Kind;
  if (kind == -1 || kind == cNODE_BOOK) {
    AppInf->SetCurrent(info.BookId, info.PageId, -1);
    HideViewers();
    UpdateStatusInfo(kind, node->text(0), QString());
    ListView->show();
    SetListColumns(ListView, 0);
    // Reads the book from AppInf, not from info, so the SetCurrent calls above must come first.
    DM->bkMakeList(ListView, AppInf->BookID, 1);
    return;
  }
  if (AppInf->PageViewType == 1) {
    AppInf->SetCurrent(info.BookId, info.PageId, -1);
    HideViewers();
    ListView->show();
    // The column change and the refill are bracketed together, so the list is held in update mode
    // until both are done.
    ListView->BeginUpdate();
    SetListColumns(ListView, 1);
    DM->spMakeList(ListView, info.BookId, info.PageId);
    ListView->EndUpdate();
  } else {
    ListView->hide();
    if (DM->spGetScrapCount(info.BookId, info.PageId) > 0) {
      // A page with scraps opens at scrap 1 unless ScrapIndex is -10, in which case the viewers
      // are left as they are. A page without scraps gets -1 as its current scrap and hidden
      // viewers.
      if (AppInf->ScrapIndex != -10) {
        AppInf->SetCurrent(info.BookId, info.PageId, 1);
        ShowPage(info.BookId, info.PageId, 1, false);
      }
    } else {
      AppInf->SetCurrent(info.BookId, info.PageId, -1);
      SetStatusText(QString());
      HideViewers();
    }
  }
  UpdateStatusInfo(1, node->parent() ? node->parent()->text(0) : QString(), node->text(0));
}

// Selecting the current node again emits no signal, so the handler is called directly. Without a
// node the current one is used, and if there is none either, nothing happens.
void TFormMain::RefreshSelection(QTreeWidgetItem *node) {
  TreeViewChange(node ? node : TreeView->currentItem());
}

bool TFormMain::TreeViewEditing(QTreeWidgetItem * /*node*/) {
  // The enabled state may be out of date between updates, so it is brought up to date before it
  // decides whether editing may begin.
  ActionRename->Update();
  return ActionRename->isEnabled();
}

// S is both input and output: an empty name is replaced by the node's old text and nothing is
// stored. The root matches neither kind below, so no database call is made for it.
void TFormMain::TreeViewEdited(QTreeWidgetItem *node, QString &S) {
  if (S.isEmpty()) {
    S = node->text(0);
    SetStatusText(QString::fromUtf8("名称を空にはできません。"), true);
    return;
  }
  SetStatusText(QString());
  const TNodeInfo info = NodeInfoOf(node);
  if (info.Kind == cNODE_BOOK) {
    DM->bkRename(info.BookId, S);
    // Uses S and not the node's text, which this method doesn't change and which may still be the
    // old name.
    UpdateStatusInfo(0, S, QString());
  } else if (info.Kind == cNODE_PAGE) {
    DM->pgRename(info.BookId, info.PageId, S);
    UpdateStatusInfo(1, node->parent() ? node->parent()->text(0) : QString(), S);
  }
}

void TFormMain::TreeViewExpanding(QTreeWidgetItem *node) {
  // The root keeps its own image whether it is open or closed; only other nodes switch between the
  // two book images.
  if (NodeImage(node) != kImageRoot)
    setImage(node, kImageBookOpen);
}

void TFormMain::TreeViewCollapsing(QTreeWidgetItem *node) {
  if (NodeImage(node) != kImageRoot)
    setImage(node, kImageBookClosed);
}

void TFormMain::TreeViewMouseDown(Qt::MouseButton button, const QPoint &pos) {
  if (button != Qt::RightButton)
    return;
  // A click beside the nodes finds no item and leaves the selection alone, but the menu is still
  // asked for.
  if (TreeView->RightClickSelect)
    if (QTreeWidgetItem *node = TreeView->itemAt(pos))
      TreeView->setCurrentItem(node);
  TreeView->setFocus(Qt::MouseFocusReason);
  // Queued, so the handling of this mouse press is finished before the menu opens.
  QMetaObject::invokeMethod(this, &TFormMain::WMPopupTreeMenu, Qt::QueuedConnection);
}

void TFormMain::WMPopupTreeMenu() {
  // Lets pending events, such as those from the new selection and focus, run before the menu
  // appears.
  QCoreApplication::processEvents();
  PopupActionBarTreeView->popup(QCursor::pos());
}

void TFormMain::PopupMenuTreeViewPopup() {
  UpdateTreePopup();
}

// Picks one of three sets of entries by focus: the tree, the list when its pane isn't fpList, or
// the list when it is. With the focus elsewhere, or nowhere, the entries stay as they were.
void TFormMain::UpdateTreePopup() {
  // The window's own focused control: the popup is up in front of it.
  QWidget *active = focusWidget();
  const bool fromTree = active == TreeView || (active && TreeView->isAncestorOf(active));
  const bool fromList = active && (active == ListView || ListView->isAncestorOf(active));
  if (!fromTree && !fromList)
    return;
  // Paste is refreshed only in the two cases that go on to read its state; the third hides it
  // regardless.
  if (fromTree || GetFocusedPane() != fpList)
    ActionPaste->Update();
  struct Visible {
    bool add, find, rename, del, paste, cutCopy, view, shell;
  } v{};
  // The values follow the field order add, find, rename, del, paste, cutCopy, view, shell. A new
  // field has to be added at the same place in all three lines.
  if (fromTree)
    v = {true, true, true, true, ActionPaste->isEnabled(), true, false, false};
  else if (GetFocusedPane() != fpList)
    v = {true, true, false, false, ActionPaste->isEnabled(), false, true, false};
  else
    v = {false, false, true, true, false, true, false, true};
  // The popup's own entries: the shared actions stay where else they are.
  for (QAction *a : {menuPopAddBook, menuPopAddPage, menuPopAddScrap})
    a->setVisible(v.add);
  menuPopFind->setVisible(v.find);
  menuPopRename->setVisible(v.rename);
  menuPopDelete->setVisible(v.del);
  menuPopPaste->setVisible(v.paste);
  menuPopCut->setVisible(v.cutCopy);
  menuPopCopy->setVisible(v.cutCopy);
  menuPopView->setVisible(v.view);
  menuPopShellExec->setVisible(v.shell);
  // A separator stays only while a group it belongs to has something to show. From the tree, the
  // clipboard and edit separators are visible and the view one is hidden.
  for (QAction *a : PopupActionBarTreeView->actions()) {
    if (a->objectName() == QLatin1String("menuPopSepClipboard"))
      a->setVisible(v.cutCopy || v.paste);
    else if (a->objectName() == QLatin1String("menuPopSepEdit"))
      a->setVisible(v.del || v.rename);
    else if (a->objectName() == QLatin1String("menuPopSepView"))
      a->setVisible(v.view);
  }
}

// ---- dragging books, pages and scraps onto tree nodes

bool TFormMain::TreeViewDragOver(QObject * /*source*/, const QPoint &pos) {
  // Called repeatedly as the pointer moves, so the flag makes sure the update handlers are
  // switched off once per drag. Only being over a node counts here; the kinds are checked at the
  // drop.
  if (!dragFrozen_) {
    dragFrozen_ = true;
    Action->SetUpdateHandlers(false);
  }
  return TreeView->NodeAt(pos) != nullptr;
}

void TFormMain::TreeViewDragEnd() {
  if (!dragFrozen_)
    return;
  dragFrozen_ = false;
  Action->SetUpdateHandlers(true);
}

// Works out source and target records, lets CanDropNode decide, changes the database first and the
// tree second. The nodes move only if the database call reports success.
void TFormMain::TreeViewDragDrop(QObject *source, const QPoint &pos) {
  // Comes before the early returns below, so a refused or missed drop also switches the update
  // handlers back on.
  TreeViewDragEnd();
  QTreeWidgetItem *target = TreeView->NodeAt(pos);
  if (!target) {
    QApplication::beep();
    return;
  }
  TNodeInfo src;
  QTreeWidgetItem *srcNode = nullptr;
  auto *sourceWidget = qobject_cast<QWidget *>(source);
  // A drag may be reported from a child such as the viewport, so descendants count as the list or
  // the tree too.
  if (sourceWidget && (sourceWidget == ListView || ListView->isAncestorOf(sourceWidget))) {
    zy::TImageListItem *item = ListView->Selected();
    if (!item)
      return;
    // A book or page dragged from the list also has a tree node that must move along, so it is
    // looked up. A scrap has none, and srcNode stays null.
    src = item->Data().value<TNodeInfo>();
    if (src.Kind == cNODE_BOOK || src.Kind == cNODE_PAGE)
      srcNode = FindNode(src.BookId, src.Kind == cNODE_BOOK ? -1 : src.PageId);
  } else if (sourceWidget && (sourceWidget == TreeView || TreeView->isAncestorOf(sourceWidget))) {
    srcNode = TreeView->currentItem();
    if (!srcNode)
      return;
    src = NodeInfoOf(srcNode);
  } else {
    return;
  }
  const TNodeInfo dst = NodeInfoOf(target);
  if (!CanDropNode(src, dst, target, srcNode))
    return;

  if (src.Kind == cNODE_BOOK) {
    TQVWaitCursor wait;
    SetStatusText(QString::fromUtf8("移動中です..."));
    // Read before the move: afterwards the moved book is itself a child of the target and could be
    // returned as the last one.
    const int last = DM->bkGetLastBookID(dst.BookId, 0);
    const int moved = DM->bkMoveBook(src.BookId, dst.BookId);
    // The move gives the book's new number, or -1 if it failed. For pages below, the failure value
    // is 0.
    if (moved != -1 && srcNode) {
      MoveBookNode(srcNode, target, last, src.BookId, moved);
      TreeView->setCurrentItem(srcNode);
      // The node may already be current, and then setCurrentItem emits nothing; this call makes
      // the list show the new numbers either way.
      RefreshSelection(srcNode);
    }
    SetStatusText(QString());
  } else if (src.Kind == cNODE_PAGE) {
    TQVWaitCursor wait;
    const int moved = DM->pgMovePage(src.BookId, src.PageId, dst.BookId);
    if (moved != 0 && srcNode) {
      QTreeWidgetItem *oldParent = srcNode->parent();
      // QTreeWidgetItem accepts a child only if it has no parent, so the node must leave the old
      // book before addChild. Its record gets the new book and page numbers in between.
      if (oldParent)
        oldParent->removeChild(srcNode);
      srcNode->setData(0, kNodeInfoRole,
                       QVariant::fromValue(NewNodeInfo(cNODE_PAGE, dst.BookId, moved, -1)));
      target->addChild(srcNode);
      UpdateBookIcons(oldParent);
      UpdateBookIcons(target);
      TreeView->setCurrentItem(srcNode);
      RefreshSelection(srcNode);
      UpdateStatusInfo(1, target->text(0), srcNode->text(0));
    }
  } else if (src.Kind == cNODE_SCRAP) {
    TQVWaitCursor wait;
    DM->spMoveScrap(src.BookId, src.PageId, src.ScrapId, dst.BookId, dst.PageId);
    // The page that received the scrap is selected and redrawn, so the scrap shows up there.
    TreeView->setCurrentItem(target);
    RefreshSelection(target);
  }
  ClearCutMark();
}

// Allows a book onto the root or another book, a page onto a book and a scrap onto a page.
// Refusals go to the status bar, except for a book dropped into its own branch, which gets a
// message box.
bool TFormMain::CanDropNode(const TNodeInfo &source, const TNodeInfo &target,
                            QTreeWidgetItem *targetNode, QTreeWidgetItem *sourceNode) {
  auto refuse = [this](const char *status) {
    SetStatusText(QString::fromUtf8(status), true);
    return false;
  };
  switch (source.Kind) {
  case cNODE_BOOK:
    if (target.Kind == cNODE_PAGE)
      return refuse("ブックをページにはドロップできません。");
    if (sourceNode && sourceNode == targetNode)
      return refuse("同一ブックにはドロップできません。");
    // Hanging a book below one of its own descendants would cut the branch off from the root and
    // close it into a ring.
    if (IsAncestorNode(sourceNode, targetNode)) {
      zy::FormMessageDlg(this, QString::fromUtf8("選択ブックの子ブックへは\r\n移動できません。"),
                         zy::mtWarning, 0, zy::mbOK);
      return false;
    }
    return true;
  case cNODE_PAGE:
    if (target.Kind == cNODE_ROOT)
      return refuse("ページをルートにはドロップできません。");
    if (target.Kind == cNODE_PAGE)
      return refuse("ページをページにはドロップできません。");
    return true;
  case cNODE_SCRAP:
    if (target.Kind == cNODE_ROOT)
      return refuse("スクラップをルートにはドロップできません。");
    if (target.Kind == cNODE_BOOK)
      return refuse("スクラップをブックにはドロップできません。");
    return true;
  default:
    return false;
  }
}

// ---- node routines

void TFormMain::SelectUp() {
  QTreeWidgetItem *node = TreeView->currentItem();
  if (!node || !node->parent())
    return;
  // With a scrap open in a list-type view, going up means returning to the page's own list, so the
  // same node is shown again. Otherwise the parent node is selected.
  if (AppInf->ScrapIndex != -1 && AppInf->PageViewType != 0)
    RefreshSelection();
  else
    TreeView->setCurrentItem(node->parent());
}

bool TFormMain::IsPageNodeSelected() const {
  QTreeWidgetItem *node = TreeView->currentItem();
  return node && NodeInfoOf(node).Kind == cNODE_PAGE;
}

// Callers pass -1 as the page to find a book: FindNode(5, -1) finds the node of book 5. The root
// never matches, whatever numbers it holds; null means not found.
QTreeWidgetItem *TFormMain::FindNode(int bookId, int pageId) const {
  // Books before pages in each book, so a walk in tree order that skips the
  // subtrees of other books finds the node quickly.
  QTreeWidgetItem *root = rootOf(TreeView);
  if (!root)
    return nullptr;
  QList<QTreeWidgetItem *> stack{root};
  while (!stack.isEmpty()) {
    QTreeWidgetItem *n = stack.takeLast();
    const TNodeInfo info = NodeInfoOf(n);
    if (info.Kind != cNODE_ROOT && info.BookId == bookId && info.PageId == pageId)
      return n;
    // The stack gives back the last item added, so children go in from last to first and the first
    // child is visited next.
    for (int i = n->childCount() - 1; i >= 0; --i) {
      QTreeWidgetItem *child = n->child(i);
      const TNodeInfo c = NodeInfoOf(child);
      // Pages of another book cannot hold the node.
      if (c.Kind == cNODE_PAGE && c.BookId != bookId)
        continue;
      stack.append(child);
    }
  }
  return nullptr;
}

// Places child books ahead of pages, an order UpdateBookIcons relies on. A book with ParentId -1
// goes to the end; the first child book goes to the top; a later one goes behind the last child
// book.
QTreeWidgetItem *TFormMain::AddBookNode(QTreeWidgetItem *parent, const TBookItem &book) {
  Q_ASSERT(parent);
  if (!parent)
    return nullptr;
  auto *node = new QTreeWidgetItem(QStringList(book.Dto.BookName));
  node->setData(0, kNodeInfoRole, QVariant::fromValue(book.Dto.NewNodeInfo()));
  SetNodeImage(node, kImageBookClosed);
  if (book.Dto.ParentId == -1) {
    parent->addChild(node);
  } else if (DM->bkGetChildCount(NodeInfoOf(parent).BookId) == 0) {
    parent->insertChild(0, node);
  } else {
    const int last = DM->bkGetLastBookID(NodeInfoOf(parent).BookId, book.Dto.BookId);
    QTreeWidgetItem *after = last != 0 ? FindNode(last, -1) : nullptr;
    // If that sibling isn't found under this parent, the top is used, which still keeps the book
    // ahead of any pages.
    if (after && after->parent() == parent)
      parent->insertChild(parent->indexOfChild(after) + 1, node);
    else
      parent->insertChild(0, node);
  }
  return node;
}

// Appends at the end, which keeps pages behind child books. A parent that is null or not a book
// gives null, so callers must be ready for that.
QTreeWidgetItem *TFormMain::AddPageNode(QTreeWidgetItem *bookNode, const TPageItem &page) {
  if (!bookNode || NodeInfoOf(bookNode).Kind != cNODE_BOOK)
    return nullptr;
  auto *node = new QTreeWidgetItem(QStringList(page.Dto.PageName));
  node->setData(0, kNodeInfoRole, QVariant::fromValue(page.Dto.NewNodeInfo()));
  SetNodeImage(node, kImagePage);
  bookNode->addChild(node);
  return node;
}

void TFormMain::DeleteNode(QTreeWidgetItem *node) {
  // The node records are held by value: deleting the node frees its subtree.
  delete node;
}

// Brings the images in line with the expanded state, for this book and the child books below it.
// Called with the root or a page it does nothing.
void TFormMain::UpdateBookIcons(QTreeWidgetItem *node) {
  if (!node || NodeInfoOf(node).Kind != cNODE_BOOK)
    return;
  if (node->childCount() == 0)
    setImage(node, kImageBookClosed);
  else if (NodeImage(node) == kImageBookClosed && node->isExpanded())
    setImage(node, kImageBookOpen);
  else if (NodeImage(node) == kImageBookOpen && !node->isExpanded())
    setImage(node, kImageBookClosed);
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem *child = node->child(i);
    // Child books come before pages, so the first other node ends the loop without going through
    // all the pages.
    if (NodeInfoOf(child).Kind != cNODE_BOOK)
      break;
    UpdateBookIcons(child);
  }
}

// Goes through the whole tree, because the pages of a book carry its number as well as the book
// node itself. The visiting order doesn't matter here.
void TFormMain::ReplaceNodeBookID(int oldId, int newId) {
  QTreeWidgetItem *root = rootOf(TreeView);
  QList<QTreeWidgetItem *> stack;
  if (root)
    stack.append(root);
  while (!stack.isEmpty()) {
    QTreeWidgetItem *n = stack.takeLast();
    TNodeInfo info = NodeInfoOf(n);
    if (info.Kind != cNODE_ROOT && info.BookId == oldId) {
      info.BookId = newId;
      n->setData(0, kNodeInfoRole, QVariant::fromValue(info));
    }
    for (int i = 0; i < n->childCount(); ++i)
      stack.append(n->child(i));
  }
}

void TFormMain::MoveBookNode(QTreeWidgetItem *node, QTreeWidgetItem *target, int lastBookId,
                             int oldId, int newId) {
  TreeView->setUpdatesEnabled(false);
  QTreeWidgetItem *oldParent = node->parent();
  // Looked up while the node still has its old number. If book 7 is dropped on its own parent and
  // is the last child book there, lastBookId is 7 and this finds the node itself.
  QTreeWidgetItem *after = lastBookId != 0 ? FindNode(lastBookId, -1) : nullptr;
  // A book moved to its own parent while it is already the last child book
  // there stays where it is.
  if (after != node) {
    // Taking an item out of the tree loses its expanded state, so it is saved here and set again
    // once the node is back in.
    const bool wasExpanded = node->isExpanded();
    oldParent->removeChild(node);
    if (after && after->parent() == target)
      target->insertChild(target->indexOfChild(after) + 1, node);
    else
      target->insertChild(0, node);
    node->setExpanded(wasExpanded);
  }
  UpdateBookIcons(node);
  UpdateBookIcons(target);
  UpdateBookIcons(oldParent);
  TreeView->setUpdatesEnabled(true);
  // Comes last, since the lookup above depends on the old numbers.
  ReplaceNodeBookID(oldId, newId);
}

// Walks up from the target and also returns true when both nodes are the same. The walk stops
// before the top-level item, so the root as source gives false.
bool TFormMain::IsAncestorNode(QTreeWidgetItem *sourceNode, QTreeWidgetItem *targetNode) const {
  if (!sourceNode || !targetNode)
    return false;
  for (QTreeWidgetItem *n = targetNode; n && n->parent(); n = n->parent())
    if (n == sourceNode)
      return true;
  return false;
}
