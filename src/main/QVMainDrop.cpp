// Files, web addresses and text dragged onto the main window from other
// programs: files and addresses become scraps of the current page, of a new
// page or of a new book, as the drop confirmation says; plain text dropped
// on the keyword pane goes into it.

#include "QVAction.h"
#include "QVDBUnit.h"
#include "QVDropConfirm.h"
#include "QVMain.h"
#include "QVPageProp.h"
#include "QVWaitCursor.h"
#include "lib/zy/ZyDropTarget.h"
#include "lib/zy/ZyHtmlUtils.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVPageItem.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

const char kNewPageName[] = "新しいページ";

// The page property dialog, made once and kept (the program's main block
// makes it before the first drop; a window without it makes its own).
TFormPageProperty *pageDialog(QWidget *owner) {
  if (!FormPageProperty)
    FormPageProperty = new TFormPageProperty(owner);
  return FormPageProperty;
}

// A dropped text that names one web address, and nothing else.
bool isAddress(const QString &text) {
  return zy::IsURL(text) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

} // namespace

void TFormMain::InitDragAndDrop() {
  if (DropTarget)
    return;
  DropTarget = new zy::TDropTarget(this, {zy::kDropFormatText, zy::kDropFormatFiles});
  auto over = [this](const QMimeData *data, Qt::KeyboardModifiers keyState, Qt::DropAction &effect,
                     const QPoint &point) { DropTargetDragOver(data, keyState, effect, point); };
  DropTarget->OnDragEnter = over;
  DropTarget->OnDragOver = over;
  DropTarget->OnDrop = [this](const QMimeData *data, Qt::KeyboardModifiers keyState,
                              Qt::DropAction &,
                              const QPoint &point) { DropTargetDrop(data, keyState, point); };
  // Drops anywhere on the window are the window's: the edits would take
  // dropped text, and a file list as its text, themselves.
  MemoKeywordWin->setAcceptDrops(false);
  MaskEditScrapNo->setAcceptDrops(false);
}

void TFormMain::DropTargetDragOver(const QMimeData *data, Qt::KeyboardModifiers,
                                   Qt::DropAction &effect, const QPoint &) {
  if (InModal || QApplication::activeModalWidget() || IsTagCloudMode()) {
    effect = Qt::IgnoreAction;
    return;
  }
  effect = zy::DataOffers(data, zy::kDropFormatText) || zy::DataOffers(data, zy::kDropFormatFiles)
               ? Qt::CopyAction
               : Qt::IgnoreAction;
}

void TFormMain::DropTargetDrop(const QMimeData *data, Qt::KeyboardModifiers, const QPoint &point) {
  QString text;
  const bool hasText = zy::GetDroppedText(data, text);
  const QStringList files = hasText ? QStringList() : zy::GetDroppedFileNames(data);
  // The dialogs of the drop run once the drop has been answered, so that the
  // program the data came from does not wait for them.
  QMetaObject::invokeMethod(
      this,
      [this, hasText, text, files, point] {
        RunReported([&] { DropItems(hasText, text, files, point); });
      },
      Qt::QueuedConnection);
}

void TFormMain::DropItems(bool hasText, const QString &text, const QStringList &files,
                          const QPoint &point) {
  QStringList names;
  if (hasText) {
    const QString trimmed = text.trimmed();
    if (isAddress(trimmed)) {
      names << trimmed;
    } else {
      QWidget *at = childAt(point);
      if (at && (at == MemoKeywordWin || MemoKeywordWin->isAncestorOf(at)))
        MemoKeywordWin->insertPlainText(text);
      else
        QApplication::beep();
      return;
    }
  } else if (!files.isEmpty()) {
    for (const QString &file : files)
      if (QFileInfo(file).isDir()) {
        raise();
        activateWindow();
        zy::FormMessageDlg(this, QString::fromUtf8("ディレクトリはドロップできません。"),
                           zy::mtError, 0, zy::mbOK);
        return;
      }
    names = files;
  } else {
    QApplication::beep();
    return;
  }

  // Dropped on a node: that node's book or page becomes current.
  if (TreeView->isVisible()) {
    const QPoint pos = TreeView->viewport()->mapFrom(this, point);
    if (TreeView->viewport()->rect().contains(pos))
      if (QTreeWidgetItem *node = TreeView->NodeAt(pos))
        TreeView->setCurrentItem(node);
  }

  QApplication::beep();
  int mode = -1;
  {
    TFormDropConfirm confirm(this);
    confirm.exec();
    mode = confirm.DropMode;
  }
  if (mode == -1)
    return;

  TQVWaitCursor wait;
  TFormPageProperty *dialog = pageDialog(this);
  // A new page named as new pages are, under a book node, made current.
  auto addPage = [this](QTreeWidgetItem *bookNode) {
    TPageItem page;
    page.Dto.PageName = QString::fromUtf8(kNewPageName);
    DM->pgAddPage(page, NodeInfoOf(bookNode).BookId);
    QTreeWidgetItem *node = AddPageNode(bookNode, page);
    TreeView->setCurrentItem(node);
    return node;
  };
  switch (mode) {
  case 1:
    dialog->AddScrapFiles(names);
    break;
  case 2: {
    QTreeWidgetItem *bookNode = TreeView->currentItem();
    if (bookNode && NodeInfoOf(bookNode).Kind == cNODE_PAGE)
      bookNode = bookNode->parent();
    if (!bookNode || NodeInfoOf(bookNode).Kind != cNODE_BOOK)
      return;
    TreeView->setUpdatesEnabled(false);
    QTreeWidgetItem *pageNode = addPage(bookNode);
    TreeView->setUpdatesEnabled(true);
    if (dialog->AddScrapFiles(names) == QDialog::Rejected) {
      // Cancelled: the new page goes again, and its book is shown.
      TreeView->setUpdatesEnabled(false);
      const TNodeInfo page = NodeInfoOf(pageNode);
      DM->pgDeletePage(page.BookId, page.PageId);
      TreeView->setCurrentItem(bookNode);
      DeleteNode(pageNode);
      UpdateBookIcons(bookNode);
      TreeView->setUpdatesEnabled(true);
    } else {
      UpdateBookIcons(bookNode);
    }
    TreeView->repaint();
    break;
  }
  case 3: {
    QTreeWidgetItem *parentNode = TreeView->currentItem();
    TreeView->setUpdatesEnabled(false);
    Action->ActionAddBookExecute(ActionAddBook);
    QTreeWidgetItem *bookNode = TreeView->currentItem();
    if (!bookNode || bookNode == parentNode || NodeInfoOf(bookNode).Kind != cNODE_BOOK) {
      TreeView->setUpdatesEnabled(true);
      return;
    }
    addPage(bookNode);
    TreeView->setUpdatesEnabled(true);
    if (dialog->AddScrapFiles(names) == QDialog::Rejected) {
      TreeView->setUpdatesEnabled(false);
      QTreeWidgetItem *parent = bookNode->parent();
      DM->bkDelete(NodeInfoOf(bookNode).BookId);
      if (parent)
        TreeView->setCurrentItem(parent);
      DeleteNode(bookNode);
      UpdateBookIcons(parent);
      TreeView->setUpdatesEnabled(true);
    }
    TreeView->repaint();
    break;
  }
  default:
    break;
  }
}
