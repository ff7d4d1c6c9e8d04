// The commands that change the collection or act on one item: add a book,
// delete, rename, store the page keywords, cut, copy, paste, select all,
// undo in the keyword memo, and open a scrap with its associated program.
// Every change goes through the data module; the handler then brings the
// tree, the list, the keyword pane or the status bar up to date. The
// commands that open a dialog are in QVActionDialogs.cpp.

#include "QVAction.h"

#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVMemberWait.h"
#include "QVScrapFile.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/platform/ShellOpen.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookItem.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

// The status text for the time of a delete, cleared on every way out.
class TDeletingStatus {
public:
  TDeletingStatus() { FormMain->SetStatusText(QVMessage(65073)); }
  ~TDeletingStatus() {
    if (FormMain)
      FormMain->SetStatusText(QString());
  }
};

// The key down of the Delete key, as if pressed in the control.
void sendDeleteKey(QWidget *control) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &press);
}

// One of the delete questions (65122 book, 65123 page, 65124 scrap, 65125
// tag) about the named item; only Yes goes on.
bool confirmDelete(int messageId, const QString &name) {
  return zy::FormMessageDlg(FormMain, QVMessage(messageId, {name}), zy::mtConfirmation, 0,
                            zy::mbYes | zy::mbNo) == zy::mrYes;
}

void deleteError(const char *text) {
  zy::FormMessageDlg(FormMain, QString::fromUtf8(text), zy::mtError, 0, zy::mbOK);
}

TNodeInfo selectedListInfo() {
  const zy::TImageListItem *item = FormMain->ListView->Selected();
  return item ? item->Data().value<TNodeInfo>() : TNodeInfo{};
}

// An internet shortcut is opened for the address it holds: one that names a
// file that would run is refused like the file itself.
bool shortcutRuns(const QString &fileName) {
  if (IsWebAddress(fileName) || FileExtension(fileName).toUpper() != QLatin1String(".URL"))
    return false;
  const QString address = zy::GetInternetShortcutURL(fileName);
  return !address.isEmpty() && zy::RunsWhenOpened(zy::LocalPathOfUrl(zy::DesktopUrlOf(address)));
}

} // namespace

// ---- add a book

void TQVAction::ActionAddBookExecute(TActionItem *) {
  TFormMain *f = FormMain;
  QTreeWidgetItem *selected = f->TreeView->currentItem();
  if (!selected)
    return;
  const TNodeInfo target = TFormMain::NodeInfoOf(selected);
  if (target.Kind != cNODE_ROOT && target.Kind != cNODE_BOOK)
    return;
  QTreeWidgetItem *node = nullptr;
  {
    TQVWaitCursor wait;
    TBookItem item;
    item.Dto.BookName = QString::fromUtf8("新しいブック");
    TQVTreeUpdateLock lock(f->TreeView);
    DM->bkAddBook(item, target.Kind == cNODE_ROOT ? -1 : target.BookId);
    node = f->AddBookNode(selected, item);
    f->UpdateBookIcons(node->parent());
    f->TreeView->setCurrentItem(node);
    f->TreeView->scrollToItem(node);
  }
  f->repaint();
  // The tree's edit end stores the name the user types.
  f->TreeView->editItem(node, 0);
  f->SetStatusText(QVMessage(65095));
}

// ---- delete

void TQVAction::ActionDeleteExecute(TActionItem *) {
  TFormMain *f = FormMain;
  TDeletingStatus status;
  switch (f->GetFocusedPane()) {
  case fpList:
    DeleteListItem();
    break;
  case fpTree:
    DeleteTreeNode();
    break;
  case fpKeyword:
    sendDeleteKey(f->MemoKeywordWin);
    break;
  case fpTagCloud:
    DeleteSelectedTag();
    break;
  default:
    break;
  }
}

void TQVAction::DeleteListItem() {
  TFormMain *f = FormMain;
  zy::TImageListItem *item = f->ListView->Selected();
  if (!item)
    return;
  if (QLineEdit *editor = CaptionEditor(fpList)) {
    sendDeleteKey(editor);
    return;
  }
  const TNodeInfo info = item->Data().value<TNodeInfo>();
  const QString caption = item->Caption();
  switch (info.Kind) {
  case cNODE_BOOK:
  case cNODE_PAGE: {
    const bool book = info.Kind == cNODE_BOOK;
    if (!confirmDelete(book ? 65122 : 65123, caption))
      return;
    TQVWaitCursor wait;
    // The list shows the selected book's children; their nodes must be there
    // before anything is deleted.
    QTreeWidgetItem *node = f->FindNode(info.BookId, book ? -1 : info.PageId);
    if (!node) {
      deleteError(book ? "削除エラー 0001" : "削除エラー 0002");
      return;
    }
    if (book)
      DM->bkDelete(info.BookId);
    else
      DM->pgDeletePage(info.BookId, info.PageId);
    item->Delete();
    {
      TQVTreeUpdateLock lock(f->TreeView);
      f->DeleteNode(node);
    }
    UpdateViewCaption();
    f->RefreshBookmarks();
    f->UpdateBookIcons(f->TreeView->currentItem());
    f->TreeView->repaint();
    break;
  }
  case cNODE_SCRAP: {
    if (!confirmDelete(65124, caption))
      return;
    TQVWaitCursor wait;
    DM->spDeleteScrap(info.BookId, info.PageId, info.ScrapId, true);
    f->RefreshSelection();
    f->RefreshBookmarks();
    break;
  }
  default:
    break;
  }
}

void TQVAction::DeleteTreeNode() {
  TFormMain *f = FormMain;
  QTreeWidgetItem *node = f->TreeView->currentItem();
  if (!node)
    return;
  if (QLineEdit *editor = CaptionEditor(fpTree)) {
    sendDeleteKey(editor);
    return;
  }
  const TNodeInfo info = TFormMain::NodeInfoOf(node);
  if (info.Kind != cNODE_BOOK && info.Kind != cNODE_PAGE)
    return;
  const bool book = info.Kind == cNODE_BOOK;
  if (!confirmDelete(book ? 65122 : 65123, node->text(0)))
    return;
  TQVWaitCursor wait;
  if (book)
    DM->bkDelete(info.BookId);
  else
    DM->pgDeletePage(info.BookId, info.PageId);
  QTreeWidgetItem *parent = node->parent();
  {
    TQVTreeUpdateLock lock(f->TreeView);
    f->DeleteNode(node);
  }
  f->UpdateBookIcons(parent);
  f->TreeView->repaint();
  f->RefreshBookmarks();
}

void TQVAction::DeleteSelectedTag() {
  TFormMain *f = FormMain;
  const int index = f->ZyTagCloud->ItemIndex();
  if (index < 0)
    return;
  const QString name = f->ZyTagCloud->TagItems()->Items(index)->Name();
  if (!confirmDelete(65125, name))
    return;
  TQVWaitCursor wait;
  DM->DeleteTagAll(name);
  RefreshAfterEdit();
}

// ---- new name

void TQVAction::ActionRenameExecute(TActionItem *) {
  TFormMain *f = FormMain;
  switch (f->GetFocusedPane()) {
  case fpTree:
    if (QTreeWidgetItem *node = f->TreeView->currentItem())
      f->TreeView->editItem(node, 0);
    break;
  case fpList:
    if (zy::TImageListItem *item = f->ListView->Selected())
      item->EditCaption();
    break;
  case fpTagCloud:
    RenameSelectedTag();
    break;
  default:
    break;
  }
}

void TQVAction::RenameTag(const QString &oldName, QString newName) {
  newName = newName.trimmed();
  if (newName.isEmpty()) {
    if (!confirmDelete(65125, oldName))
      return;
    TQVWaitCursor wait;
    DM->DeleteTagAll(oldName);
    RefreshAfterEdit();
    return;
  }
  // A tag name never holds a separator of tag lines.
  for (const char *separator : {",", "、", "，", "､"})
    newName.remove(QString::fromUtf8(separator));
  newName = newName.trimmed();
  if (newName.isEmpty())
    return;
  TQVWaitCursor wait;
  DM->RenameTagAll(oldName, newName);
  RefreshAfterEdit();
}

// ---- keywords

void TQVAction::ActionSaveKeywordExecute(TActionItem *) {
  try {
    DM->pgSetKeyword(AppInf->BookID, AppInf->PageID, FormMain->MemoKeywordWin->toPlainText());
  } catch (...) {
    const QString failed = QVMessage(65114);
    FormMain->SetStatusText(failed);
    zy::FormMessageDlg(FormMain, failed, zy::mtError, 0, zy::mbOK);
    return;
  }
  FormMain->SetStatusText(QVMessage(65079));
  FormMain->MemoKeywordWin->document()->setModified(false);
}

// ---- clipboard and editing

void TQVAction::ActionCutCopyExecute(TActionItem *Sender) {
  TFormMain *f = FormMain;
  const int operation = Sender && Sender->Tag == 102 ? 2 : 1;
  switch (f->GetFocusedPane()) {
  case fpTree:
    f->CutCopyTreeItem(operation);
    break;
  case fpList:
    f->CutCopyListItem(operation);
    break;
  case fpKeyword:
    if (operation == 2)
      f->MemoKeywordWin->copy();
    else
      f->MemoKeywordWin->cut();
    break;
  case fpViewer:
    if (operation == 2)
      f->ViewerCopySelectAll();
    break;
  default:
    QApplication::beep();
    break;
  }
}

void TQVAction::ActionPasteExecute(TActionItem *) {
  FormMain->PasteItems();
}

void TQVAction::ActionSelectAllExecute(TActionItem *) {
  TFormMain *f = FormMain;
  const int pane = f->GetFocusedPane();
  // What the command selects is the user's selection, so also the primary
  // selection, as a selection by mouse or keys would be.
  if (QLineEdit *editor = CaptionEditor(pane)) {
    editor->selectAll();
    zy::SetPrimarySelection(editor->selectedText());
    return;
  }
  if (pane == fpKeyword) {
    f->MemoKeywordWin->selectAll();
    zy::SetPrimarySelection(f->MemoKeywordWin->textCursor().selection().toPlainText());
    return;
  }
  if (!AppInf->IsScrapSelected())
    return;
  switch (AppInf->ScrapType) {
  case cFTYPE_ID_TXT:
    f->BigViewText->SelectAll();
    break;
  case cFTYPE_ID_RTF:
    f->RichEditViewRtf->selectAll();
    zy::SetPrimarySelection(f->RichEditViewRtf->textCursor().selection().toPlainText());
    break;
  case cFTYPE_ID_HTM:
  case cFTYPE_ID_URL:
    f->BrowserExecWB(17, 0);
    break;
  default:
    break;
  }
}

void TQVAction::ActionUndoExecute(TActionItem *) {
  QPlainTextEdit *memo = FormMain->MemoKeywordWin;
  if (!memo->document()->isUndoAvailable())
    return;
  memo->undo();
  // One level only: a second undo must not take back more (or redo).
  memo->document()->clearUndoRedoStacks();
}

// ---- open with the associated program

void TQVAction::ActionShellExecExecute(TActionItem *) {
  TFormMain *f = FormMain;
  if (AppInf->ScrapType == cFTYPE_ID_PDF) {
    f->SetStatusText(QVMessage(65099), true);
    return;
  }
  int book = -1, page = -1, scrap = -1;
  auto takeCurrent = [&] {
    book = AppInf->BookID;
    page = AppInf->PageID;
    scrap = AppInf->ScrapIndex;
  };
  auto takeListItem = [&] {
    if (f->ListView->Selected()) {
      const TNodeInfo info = selectedListInfo();
      book = info.BookId;
      page = info.PageId;
      scrap = info.ScrapId;
    }
  };
  switch (f->GetFocusedPane()) {
  case fpTree:
  case fpViewer:
    takeCurrent();
    break;
  case fpList:
    takeListItem();
    break;
  case fpKeyword:
    if (!f->ListView->isHidden() && f->ListView->Selected())
      takeListItem();
    else if (AppInf->IsScrapSelected())
      takeCurrent();
    break;
  default:
    return;
  }
  if (scrap <= 0)
    return;
  TQVWaitCursor wait;
  QString fileName, archive;
  if (!DM->ResolveScrapFile(book, page, scrap, fileName, archive)) {
    f->SetStatusText(QVMessage(65103, {fileName}), true);
    return;
  }
  if (!archive.isEmpty()) {
    // Extracted while the window answers; a member that cannot be had was
    // said in the status bar.
    fileName = TQVMemberWait::WaitFor(f, archive, fileName);
    if (fileName.isEmpty())
      return;
  }
  // A web address is resolved as it stands; everything else is a local path.
  const zy::TDesktopOpen opened = shortcutRuns(fileName)
                                      ? zy::TDesktopOpen::Refused
                                      : zy::OpenWithDesktop(zy::DesktopUrlOf(fileName));
  if (opened == zy::TDesktopOpen::Refused)
    f->SetStatusText(QString::fromUtf8("プログラムは関連付けアプリケーションで開けません。"), true);
  else if (opened == zy::TDesktopOpen::TooLarge)
    f->SetStatusText(
        QString::fromUtf8("ファイルが大きすぎるため、関連付けアプリケーションで開けません。"),
        true);
}

// ---- clipboard capture

QString TQVAction::NewCaptureFileName(const QString &folder, const QDate &day) {
  const QString stem = day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
  const QDir dir(folder);
  QSet<int> taken;
  const QStringList names =
      dir.entryList({stem + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names) {
    // "<stem>nnn" followed by nothing or by an extension.
    const QString number = name.mid(stem.size()).section(QLatin1Char('.'), 0, 0);
    bool ok = false;
    const int n = number.toInt(&ok);
    if (ok && n >= 1 && number == QString::asprintf("%03d", n))
      taken.insert(n);
  }
  int n = 1;
  while (taken.contains(n))
    ++n;
  return dir.filePath(stem + QString::asprintf("%03d", n));
}

// ---- the list item's page

void TQVAction::SelectPageOfListItem() {
  const int kind = ListItemKind();
  if (kind != cNODE_PAGE && kind != cNODE_SCRAP)
    return;
  const TNodeInfo info = selectedListInfo();
  if (QTreeWidgetItem *node = FormMain->FindNode(info.BookId, info.PageId))
    FormMain->TreeView->setCurrentItem(node);
}
