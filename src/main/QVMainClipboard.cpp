// Cut, copy and paste of books, pages and scraps inside the program: the
// cut or copied item is named by a record on the clipboard (QVClipNode.h),
// its source drawn as cut until it is pasted; paste moves or copies the item
// through the data module and brings the tree up to date.

#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVWaitCursor.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookItem.h"
#include "src/db/QVPageItem.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

namespace {

// The handle last given out. NodeHandle counts up before use, so the first node gets 1 and 0 stays
// free to mean "no handle", in a node's data as well as in a record's TreeNode.
std::uint32_t lastNodeHandle = 0;

// The kinds a record may hold for a target kind: the root takes books, a
// book books and pages, a page or a scrap item scraps.
bool TakesKind(std::uint8_t target, std::uint8_t record) {
  // Only kinds are compared, not places: a book on itself passes here, and PasteItems refuses it
  // later.
  switch (target) {
  case cNODE_ROOT:
    return record == cNODE_BOOK;
  case cNODE_BOOK:
    return record == cNODE_BOOK || record == cNODE_PAGE;
  case cNODE_PAGE:
  case cNODE_SCRAP:
    return record == cNODE_SCRAP;
  default:
    return false;
  }
}

// A cut item, once pasted, is no more on the clipboard.
void EmptyClipboard() {
  QGuiApplication::clipboard()->clear();
  // Marked after the change, as in PutClipNode, so that a later query does not answer from the
  // contents before it.
  TQVClipboardState::Instance().MarkStale();
}

} // namespace

// ---- the record on the clipboard

bool TFormMain::PutClipNode(const TClipNodeInfo &record) {
  // The clipboard takes ownership of the data, so it is not deleted here.
  auto *data = new QMimeData;
  data->setData(AppInf->ClipboardFormat, EncodeClipNode(record));
  QGuiApplication::clipboard()->setMimeData(data);
  TQVClipboardState::Instance().MarkStale();
  return true;
}

bool TFormMain::GetClipNode(TClipNodeInfo &record) const {
  return TQVClipboardState::Instance().Node(record);
}

// Gives a node its handle on first request and returns the same one afterwards. The handle is kept
// in the item's own data, so it stays with the item when a paste hangs it under another parent or
// changes its ids.
std::uint32_t TFormMain::NodeHandle(QTreeWidgetItem *node) {
  if (!node)
    return 0;
  std::uint32_t handle = node->data(0, kNodeHandleRole).toUInt();
  if (handle == 0) {
    handle = ++lastNodeHandle;
    if (handle == 0) // after a wrap-around; 0 means none
      handle = ++lastNodeHandle;
    node->setData(0, kNodeHandleRole, handle);
  }
  return handle;
}

QTreeWidgetItem *TFormMain::FindNodeByHandle(std::uint32_t handle) const {
  // Nodes that were never given a handle also read as 0, so without this test the search would
  // return the first of them.
  if (handle == 0)
    return nullptr;
  QList<QTreeWidgetItem *> stack;
  for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
    stack.append(TreeView->topLevelItem(i));
  // The order of the walk does not matter, as the search is for one handle; the explicit stack
  // avoids recursion in deep trees.
  while (!stack.isEmpty()) {
    QTreeWidgetItem *n = stack.takeLast();
    if (n->data(0, kNodeHandleRole).toUInt() == handle)
      return n;
    for (int i = 0; i < n->childCount(); ++i)
      stack.append(n->child(i));
  }
  return nullptr;
}

void TFormMain::SetCutMark(QTreeWidgetItem *node, bool cut) {
  // Written only on a real change, since setData makes the tree report a changed item. An unmarked
  // node holds an empty QVariant, which toBool reads as false.
  if (node && node->data(0, kCutMarkRole).toBool() != cut)
    node->setData(0, kCutMarkRole, cut ? QVariant(true) : QVariant());
}

// ---- cut and copy

void TFormMain::CutCopyTreeItem(int operation) {
  // While a caption is being edited the command belongs to its text; the node and the record on
  // the clipboard logic below are not reached.
  if (QLineEdit *edit = TreeViewEditor()) {
    operation == kClipCut ? edit->cut() : edit->copy();
    return;
  }
  QTreeWidgetItem *node = TreeView->currentItem();
  if (!node)
    return;
  const TNodeInfo info = NodeInfoOf(node);
  if (info.Kind == cNODE_ROOT)
    return;
  // Must come before PutClipNode: the item marked earlier is found through the record still on the
  // clipboard, and once that is overwritten its mark could not be taken off.
  ClearCutMark();
  PutClipNode({std::uint8_t(operation), NodeHandle(node), -1, info});
  if (operation == kClipCut)
    SetCutMark(node, true);
}

void TFormMain::CutCopyListItem(int operation) {
  if (QLineEdit *edit = ListViewEditor()) {
    operation == kClipCut ? edit->cut() : edit->copy();
    return;
  }
  zy::TImageListItem *item = ListView->Selected();
  if (!item)
    return;
  const TNodeInfo info = item->Data().value<TNodeInfo>();
  if (info.Kind == cNODE_ROOT)
    return;
  ClearCutMark();
  // The handle starts as 0 and stays so for a scrap, which PasteItems then names by its ids alone.
  // The row is kept for ClearCutMark.
  TClipNodeInfo record{std::uint8_t(operation), 0, item->Index(), info};
  // A page id of -1 looks up the book's own node. If no node is found, NodeHandle returns 0 and
  // paste searches again by the ids.
  if (info.Kind == cNODE_BOOK || info.Kind == cNODE_PAGE)
    record.TreeNode = NodeHandle(FindNode(info.BookId, info.Kind == cNODE_BOOK ? -1 : info.PageId));
  PutClipNode(record);
  if (operation == kClipCut)
    item->SetCut(true);
}

void TFormMain::ClearCutMark() {
  TClipNodeInfo record;
  // Only a cut leaves a mark, so a copy record needs no search.
  if (!GetClipNode(record) || record.Operation != kClipCut)
    return;
  SetCutMark(FindNodeByHandle(record.TreeNode), false);
  zy::TImageListItems *items = ListView->Items();
  // The list may have been filled anew since the cut, so the row is only a hint: row 7 is skipped
  // when 5 items are left, and an item that is not marked is left alone.
  if (record.ListIndex >= 0 && record.ListIndex < items->Count()) {
    zy::TImageListItem *item = items->Item(record.ListIndex);
    if (item->Cut())
      item->SetCut(false);
  }
}

bool TFormMain::CanCutCopy() const {
  switch (GetFocusedPane()) {
  case fpTree: {
    const QTreeWidgetItem *node = TreeView->currentItem();
    return node && NodeInfoOf(node).Kind != cNODE_ROOT;
  }
  case fpList: {
    const zy::TImageListItem *item = ListView->Selected();
    return item && item->Data().value<TNodeInfo>().Kind <= cNODE_SCRAP;
  }
  case fpKeyword:
    return MemoKeywordWin->textCursor().hasSelection();
  default:
    return false;
  }
}

bool TFormMain::CanPaste() const {
  TQVClipboardState &clipboard = TQVClipboardState::Instance();
  TNodeInfo target;
  switch (GetFocusedPane()) {
  case fpKeyword:
    return clipboard.HasText();
  case fpTree: {
    if (TreeViewEditor() && clipboard.HasText())
      return true;
    const QTreeWidgetItem *node = TreeView->currentItem();
    if (!node)
      return false;
    target = NodeInfoOf(node);
    break;
  }
  case fpList: {
    if (ListViewEditor() && clipboard.HasText())
      return true;
    const zy::TImageListItem *item = ListView->Selected();
    if (!item)
      return false;
    target = item->Data().value<TNodeInfo>();
    break;
  }
  default:
    return false;
  }
  TClipNodeInfo record;
  if (!GetClipNode(record) || record.Operation == 0)
    return false;
  // True says only that the kinds fit. PasteItems may still refuse, for instance when the source
  // node is gone or the target lies below the source book.
  return TakesKind(target.Kind, record.NodeInfo.Kind);
}

// ---- paste

void TFormMain::PasteItems() {
  const int pane = GetFocusedPane();
  if (pane == fpKeyword) {
    MemoKeywordWin->paste();
    return;
  }
  QLineEdit *edit = pane == fpTree ? TreeViewEditor() : pane == fpList ? ListViewEditor() : nullptr;
  if (edit) {
    edit->paste();
    return;
  }
  TClipNodeInfo record;
  if (!GetClipNode(record) || record.Operation == 0)
    return;
  const TNodeInfo source = record.NodeInfo;
  QTreeWidgetItem *sourceNode = nullptr;
  // A record with a handle must still lead to its node; there is no falling back on the ids.
  // Handle 0 passes on, and the book and page cases look the node up themselves.
  if (record.TreeNode != 0) {
    sourceNode = FindNodeByHandle(record.TreeNode);
    if (!sourceNode)
      return; // the cut or copied node is gone
  }

  TNodeInfo target;
  QTreeWidgetItem *targetNode = nullptr;
  if (pane == fpTree) {
    targetNode = TreeView->currentItem();
    if (!targetNode)
      return;
    target = NodeInfoOf(targetNode);
  } else if (pane == fpList && ListView->Selected()) {
    target = ListView->Selected()->Data().value<TNodeInfo>();
    if (target.Kind == cNODE_SCRAP) {
      // A scrap of a page's list stands for its page, which is shown again.
      target = NewNodeInfo(cNODE_PAGE, target.BookId, target.PageId, -1);
      targetNode = FindNode(target.BookId, target.PageId);
    } else if (target.Kind == cNODE_BOOK || target.Kind == cNODE_PAGE) {
      // For a page in the list, target goes on naming the page while targetNode is its book. A
      // scrap pasted there is stored in the page, but the book is what is selected and shown
      // again.
      targetNode = FindNode(target.BookId, -1);
    }
    if (!targetNode)
      return;
  } else {
    return;
  }

  // ScrapId is not compared: scrap 3 of page 2 in book 5 cannot be pasted into that same page,
  // whether cut or copied.
  if (source.BookId == target.BookId && source.PageId == target.PageId) {
    SetStatusText(QString::fromUtf8("貼り付け先が同一です。"), true);
    return;
  }

  // Selects the target and shows it again, whether or not it was selected.
  auto showTarget = [this](QTreeWidgetItem *node) {
    // Setting the node that is already current sends no change signal, so that case needs an
    // explicit refresh.
    if (TreeView->currentItem() != node)
      TreeView->setCurrentItem(node);
    else
      RefreshSelection(node);
  };
  // The tree's expand handlers stay off while nodes move, and come back on
  // every way out.
  struct ExpandHandlers {
    TFormMain *form;
    explicit ExpandHandlers(TFormMain *f) : form(f) { form->AttachExpandHandlers(false); }
    ~ExpandHandlers() { form->AttachExpandHandlers(true); }
  };

  switch (source.Kind) {
  case cNODE_BOOK: {
    if (!sourceNode)
      sourceNode = FindNode(source.BookId, -1);
    // A book goes under the root or a book only, never into itself or below.
    if (!sourceNode || (target.Kind != cNODE_ROOT && target.Kind != cNODE_BOOK)) {
      SetStatusText(QString());
      return;
    }
    // Hanging a book below itself would cut the branch off from the root, and copying it there
    // would put the copy inside its own source. Both operations are therefore stopped here.
    if (targetNode == sourceNode || IsAncestorNode(sourceNode, targetNode)) {
      zy::FormMessageDlg(this,
                         QString::fromUtf8("自ブックの子、孫ブックへの貼り付けはできません。"),
                         zy::mtWarning, 0, zy::mbOK);
      return;
    }
    TQVWaitCursor wait;
    SetStatusText(QString::fromUtf8("貼付け中です..."));
    ExpandHandlers expand(this);
    // Painted at once, because the work below keeps the event loop from doing it.
    repaint();
    const bool rootTarget = target.Kind == cNODE_ROOT;
    if (record.Operation == kClipCut) {
      // Read before the move, since afterwards the answer could already include the moved book;
      // MoveBookNode needs the earlier state.
      const int last = DM->bkGetLastBookID(target.BookId, 0);
      const int moved = DM->bkMoveBook(source.BookId, target.BookId);
      // On -1 the node, its mark and the record all stay, so the cut can still be pasted
      // elsewhere.
      if (moved != -1) {
        MoveBookNode(sourceNode, targetNode, last, source.BookId, moved);
        SetCutMark(sourceNode, false);
        EmptyClipboard();
      }
    } else {
      TreeView->setUpdatesEnabled(false);
      QTreeWidgetItem *copy = CopyBook(sourceNode, targetNode);
      TreeView->setUpdatesEnabled(true);
      TreeView->repaint();
      UpdateBookIcons(rootTarget ? copy : targetNode);
    }
    showTarget(targetNode);
    SetStatusText(QString());
    break;
  }
  case cNODE_PAGE: {
    if (target.Kind != cNODE_BOOK) {
      SetStatusText(QString());
      return;
    }
    if (!sourceNode)
      sourceNode = FindNode(source.BookId, source.PageId);
    if (!sourceNode)
      return;
    ExpandHandlers expand(this);
    TQVWaitCursor wait;
    if (record.Operation == kClipCut) {
      const int moved = DM->pgMovePage(source.BookId, source.PageId, target.BookId);
      // Here 0 means failure, unlike the -1 of bkMoveBook; any other value is the page's id in its
      // new book.
      if (moved != 0) {
        QTreeWidgetItem *oldParent = sourceNode->parent();
        TreeView->setUpdatesEnabled(false);
        // The node must carry the new ids, or later lookups would go by the old ones: page 4 of
        // book 2, moved to book 7 as page 9, becomes 7, 9, -1.
        sourceNode->setData(0, kNodeInfoRole,
                            QVariant::fromValue(NewNodeInfo(cNODE_PAGE, target.BookId, moved, -1)));
        // Taken out first, because addChild ignores an item that still has a parent. removeChild
        // does not delete the item, which now belongs to nobody until it is added again.
        if (oldParent)
          oldParent->removeChild(sourceNode);
        targetNode->addChild(sourceNode);
        SetCutMark(sourceNode, false);
        EmptyClipboard();
        // Both books are updated, as one has lost a page and the other gained it.
        UpdateBookIcons(oldParent);
        UpdateBookIcons(targetNode);
        TreeView->setUpdatesEnabled(true);
      }
    } else {
      CopyPage(sourceNode, targetNode);
      UpdateBookIcons(targetNode);
    }
    showTarget(targetNode);
    SetStatusText(QString());
    break;
  }
  case cNODE_SCRAP:
    if (target.Kind != cNODE_PAGE) {
      SetStatusText(QString::fromUtf8("内部エラー"), true);
      return;
    }
    {
      TQVWaitCursor wait;
      if (record.Operation == kClipCut) {
        DM->spMoveScrap(source.BookId, source.PageId, source.ScrapId, target.BookId, target.PageId);
        EmptyClipboard();
      } else {
        // A copy leaves the record on the clipboard, so it can be pasted again.
        DM->spCopyScrap(source.BookId, source.PageId, source.ScrapId, target.BookId, target.PageId);
      }
      showTarget(targetNode);
    }
    break;
  default:
    break;
  }
}

// Copies a book with all below it, parents first: for book A holding page P and book B, A's copy
// is stored and gets its node, then P and B are copied under that node, whose BookId the children
// are stored with. A child that cannot be read is left out and the rest go on. Returns the new top
// node, or nullptr if the book itself cannot be read.
QTreeWidgetItem *TFormMain::CopyBook(QTreeWidgetItem *sourceNode, QTreeWidgetItem *targetNode) {
  if (!sourceNode || !targetNode)
    return nullptr;
  TBookItem book;
  if (!DM->bkGetBook(NodeInfoOf(sourceNode).BookId, book))
    return nullptr;
  DM->bkAddBook(book, NodeInfoOf(targetNode).BookId);
  QTreeWidgetItem *copy = AddBookNode(targetNode, book);
  // The children as they were before the copy was added anywhere.
  QList<QTreeWidgetItem *> children;
  for (int i = 0; i < sourceNode->childCount(); ++i)
    children << sourceNode->child(i);
  for (QTreeWidgetItem *child : children) {
    if (NodeInfoOf(child).Kind == cNODE_PAGE)
      CopyPage(child, copy);
    else if (NodeInfoOf(child).Kind == cNODE_BOOK)
      CopyBook(child, copy);
  }
  return copy;
}

// Stores the page again under the target's book and adds a node for it. Returns nullptr, with
// nothing stored, when the kinds do not fit or the page cannot be read. Book icons are left to the
// caller.
QTreeWidgetItem *TFormMain::CopyPage(QTreeWidgetItem *sourceNode, QTreeWidgetItem *targetNode) {
  if (!sourceNode || !targetNode || NodeInfoOf(sourceNode).Kind != cNODE_PAGE ||
      NodeInfoOf(targetNode).Kind != cNODE_BOOK)
    return nullptr;
  const TNodeInfo info = NodeInfoOf(sourceNode);
  TPageItem page;
  if (!DM->pgGetPage(info.BookId, info.PageId, page))
    return nullptr;
  DM->pgAddPage(page, NodeInfoOf(targetNode).BookId);
  return AddPageNode(targetNode, page);
}
