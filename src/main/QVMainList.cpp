// The right side of the main window and what the commands ask of it: which
// pane has the focus, the status bar and the caption labels, the scrap
// list (column layouts, sorting, opening, in-place renaming, its menu and
// its drags), bookmarks, tools and help.

#include "QVBookMarkForm.h"
#include "QVColumnFit.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVMemberWait.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include "QVStepRunner.h"
#include "lib/zy/MenuImgList.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyLengthLimit.h"
#include "src/db/QVScheme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>

namespace {

struct TColumnLayout {
  int count;
  const char *captions[6];
};

// Layouts 0 to 5; their inner blanks are two ASCII spaces.
const TColumnLayout kLayouts[6] = {
    {4, {"名  称", "種  類", "キーワード", "タ  グ"}},
    {5, {"スクラップファイル", "タイプ", "登録日付", "アーカイブファイル", "タ  グ"}},
    {1, {"名  称"}},
    {2, {"名  称", "キーワード"}},
    {4, {"スクラップファイル", "タイプ", "登録日付", "アーカイブファイル"}},
    {6, {"名  称", "種  類", "キーワード", "タイプ", "登録日付", "アーカイブファイル"}},
};

// A column's width by the table of layouts: the sort dialog's layouts take
// their share of the book and page widths, the others start at 100.
template <typename Book, typename Page>
int tableWidth(int mode, int column, const Book &book, const Page &page) {
  if (mode == 2)
    return book[0];
  if (mode == 3)
    return book[column == 0 ? 0 : 2];
  if (mode == 4)
    return page[size_t(column)];
  return 100;
}

// A column's width as the design gives it, before the user or the font
// changed it.
int designWidth(int mode, int column) {
  return mode == 0   ? TQVAppInf::kBookColumnWidths[size_t(column)]
         : mode == 1 ? TQVAppInf::kPageColumnWidths[size_t(column)]
         : mode == 5
             ? TQVAppInf::kTagColumnWidths[size_t(column)]
             : tableWidth(mode, column, TQVAppInf::kBookColumnWidths, TQVAppInf::kPageColumnWidths);
}

// While a menu opened from the keyboard (Alt or F10) is up, the menu bar
// holds the focus; its commands still aim at the pane the user left.
const QWidget *paneFocusWidget(const TFormMain *form) {
  const QWidget *w = form->focusWidget();
  if (w && w == form->ActionMainMenuBar)
    return form->FocusBeforeMenuBar;
  return w;
}

// The design name of the control that has the focus: the focused widget or
// the nearest of its parents that is one of the named panes.
QString activeControlName(const TFormMain *form) {
  const QWidget *w = paneFocusWidget(form);
  if (!w)
    return QString();
  for (const QWidget *p = w; p && p != form; p = p->parentWidget()) {
    const QString name = p->objectName();
    if (name == QLatin1String("ListView") || name == QLatin1String("MemoKeywordWin") ||
        name == QLatin1String("TreeView") || name == QLatin1String("ScrollBoxTagCloudBase"))
      return name;
  }
  return w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
}

bool isEmbeddedType(int t) {
  return t == cFTYPE_ID_HTM || t == cFTYPE_ID_PDF || t == cFTYPE_ID_DWF || t == cFTYPE_ID_URL ||
         t == cFTYPE_ID_SVG;
}

// The part of a stored file or member name after its last "/" or "\\", and
// the part up to and including it.
QString namePart(const QString &name) {
  return name.mid(
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
}

QString folderPart(const QString &name) {
  return name.left(name.size() - namePart(name).size());
}

// The extension of a caption, without its dot; empty when it has none.
QString extensionOf(const QString &caption) {
  const QString name = namePart(caption);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

// The visible caption editor inside a view, nullptr when none is open.
QLineEdit *openEditor(const QAbstractItemView *view) {
  if (!view)
    return nullptr;
  for (QLineEdit *edit : view->viewport()->findChildren<QLineEdit *>())
    if (!edit->isHidden())
      return edit;
  return nullptr;
}

// The input of the scrap list's two views (icons and report): Enter and
// Backspace, the context menu, and dragging the selected item.
class TQVListInput : public QObject {
public:
  explicit TQVListInput(TFormMain *form) : QObject(form), form_(form) {
    setObjectName(QLatin1String(TFormMain::kPaneInputName));
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
    case QEvent::KeyPress:
      return form_->ListViewKeyPress(static_cast<QKeyEvent *>(event)->key());
    case QEvent::ContextMenu:
      form_->PopupActionBarTreeView->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
      return true;
    case QEvent::MouseButtonPress: {
      auto *me = static_cast<QMouseEvent *>(event);
      dragStart_ = me->position().toPoint();
      armed_ = me->button() == Qt::LeftButton &&
               watched == form_->ListView->ActiveView()->viewport() &&
               form_->ListView->GetItemAt(dragStart_) != nullptr;
      return false;
    }
    case QEvent::MouseMove: {
      auto *me = static_cast<QMouseEvent *>(event);
      if (!armed_ || !(me->buttons() & Qt::LeftButton) ||
          (me->position().toPoint() - dragStart_).manhattanLength() <
              QApplication::startDragDistance())
        return false;
      armed_ = false;
      if (form_->ListViewEditor())
        return false;
      form_->ListViewStartDrag();
      return true;
    }
    case QEvent::MouseButtonRelease:
      armed_ = false;
      return false;
    default:
      return false;
    }
  }

private:
  TFormMain *form_;
  QPoint dragStart_;
  bool armed_ = false;
};

int keywordHeight(const QSplitter *splitter) {
  const QList<int> sizes = splitter->sizes();
  return sizes.size() > 1 ? sizes[1] : 0;
}

void setKeywordHeight(QSplitter *splitter, int height) {
  QList<int> sizes = splitter->sizes();
  if (sizes.size() < 2)
    return;
  const int total = sizes[0] + sizes[1];
  height = qBound(0, height, total);
  splitter->setSizes({total - height, height});
}

} // namespace

int TFormMain::GetFocusedPane() const {
  const QString name = activeControlName(this);
  const bool listHidden = ListView->isHidden();
  const bool tagSelected = ZyTagCloud->ItemIndex() != -1;
  if (name.isEmpty()) {
    if (listHidden && AppInf->IsScrapSelected())
      return fpViewer;
    if (IsTreeMode())
      return fpTree;
    return listHidden ? fpNone : fpList;
  }
  if (name == QLatin1String("ListView")) {
    zy::TImageListItem *selected = ListView->Selected();
    const QWidget *focus = paneFocusWidget(this);
    if (!listHidden && selected &&
        ((focus && ListView->isAncestorOf(focus)) || selected == ListView->ItemFocused()))
      return fpList;
    if (IsTreeMode())
      return fpTree;
    return tagSelected ? fpTagCloud : fpNone;
  }
  if (name == QLatin1String("MemoKeywordWin")) {
    if (keywordHeight(JvOutlookSplitterViewAndKeyword) >= 1)
      return fpKeyword;
    if (IsTreeMode())
      return fpTree;
    return tagSelected ? fpTagCloud : fpNone;
  }
  if (name == QLatin1String("TreeView")) {
    if (listHidden && AppInf->IsScrapSelected())
      return isEmbeddedType(AppInf->ScrapType) ? fpEmbedded : fpTree;
    return IsTreeMode() ? fpTree : fpNone;
  }
  if (name == QLatin1String("ScrollBoxTagCloudBase"))
    return tagSelected ? fpTagCloud : fpNone;
  return listHidden ? fpViewer : fpNone;
}

bool TFormMain::IsTreeMode() const {
  return TabSetLeft->currentIndex() == 0;
}

bool TFormMain::IsTagCloudMode() const {
  return TabSetLeft->currentIndex() == 1;
}

void TFormMain::SetStatusText(const QString &text, bool beep) {
  if (beep)
    QApplication::beep();
  StatusPanel0->setText(text);
  StatusPanel0->repaint();
}

void TFormMain::ClearStatusInfo() {
  StatusPanel1->clear();
  for (QLabel *label : {LabelTreeTop, LabelViewTop}) {
    label->clear();
    label->setToolTip(QString());
    label->setStatusTip(QString());
  }
}

void TFormMain::UpdateStatusInfo(int kind, const QString &name1, const QString &name2) {
  if (IsTagCloudMode() && ZyTagCloud->ItemIndex() != -1) {
    ClearStatusInfo();
    return;
  }
  auto caption = [](QLabel *label, const QString &text, const QString &hint) {
    label->setText(text);
    label->setToolTip(hint);
    label->setStatusTip(QString()); // the long hint after "|" is empty
  };
  int count = 0;
  if (kind == -1) {
    StatusPanel1->setText(QString::fromUtf8(" B：%1 ").arg(DM->bkGetChildCount(-1)));
    caption(LabelTreeTop, AppInf->TreeViewRootNodeName, AppInf->TreeViewRootNodeName);
    caption(LabelViewTop, QString(), QString());
  } else if (kind == cNODE_BOOK) {
    StatusPanel1->setText(QString::fromUtf8(" B：%1 P：%2")
                              .arg(DM->bkGetChildCount(AppInf->BookID))
                              .arg(DM->pgGetPageCount(AppInf->BookID)));
    caption(LabelTreeTop, name1, QString::fromUtf8("ブック： ") + name1);
    caption(LabelViewTop, QString(), QString());
  } else {
    caption(LabelTreeTop, name1, QString::fromUtf8("ブック： ") + name1);
    count = AppInf->ScrapCount;
    QString view;
    if (count == 0) {
      view = QLatin1Char(' ') + name2 + QLatin1Char(' ');
      StatusPanel1->setText(QString::fromUtf8(" S：0"));
    } else if (AppInf->IsScrapSelected()) {
      QString file, archive;
      DM->spGetFileName(AppInf->BookID, AppInf->PageID, AppInf->ScrapIndex, file, archive);
      view = QStringLiteral(" %1 ( %2 ) ").arg(name2, namePart(file));
      StatusPanel1->setText(QString::fromUtf8(" S：%1/%2").arg(AppInf->ScrapIndex).arg(count));
    } else {
      view = name2 + QLatin1Char(' ');
      StatusPanel1->setText(QString::fromUtf8(" S：%1").arg(count));
    }
    caption(LabelViewTop, view, QString::fromUtf8("ページ： ") + view);
  }
  // The scrap counter: with two or more scraps exactly 1 to count.
  zy::TZyRepeatSpeedBtn *prior = ZyRepeatSpeedBtnPriorScrap;
  if (count >= 1) {
    prior->SetMaxCount(count);
    prior->SetMinCount(1);
    prior->SetCount(AppInf->ScrapIndex >= 1 ? AppInf->ScrapIndex : 1);
  } else {
    prior->SetMaxCount(0);
    prior->SetMinCount(0);
    prior->SetCount(0);
  }
  zy::TZyRepeatSpeedBtn *next = ZyRepeatSpeedBtnNextScrap;
  next->SetMaxCount(prior->MaxCount());
  next->SetMinCount(prior->MinCount());
  next->SetCount(prior->Count());
  MaskEditScrapNo->setText(QString::number(prior->Count()));
}

void TFormMain::ResetSortState() {
  for (size_t i = 0; i < BookSortCodes.size(); ++i)
    BookSortCodes[i] = -int(i + 1);
  for (size_t i = 0; i < PageSortCodes.size(); ++i)
    PageSortCodes[i] = -int(i + 1);
  for (size_t i = 0; i < TagSortCodes.size(); ++i)
    TagSortCodes[i] = -int(i + 1);
}

void TFormMain::SetListColumns(zy::TImageListView *list, int mode) {
  if (!list || mode < 0 || mode > 5)
    return;
  const TColumnLayout &layout = kLayouts[mode];
  const bool kept = mode == 0 || mode == 1 || mode == 5;
  if (kept) {
    ResetSortState();
    if (list->ColumnCount() == layout.count)
      return;
  }
  list->BeginUpdate();
  ClearNodeList(list);
  if (kept)
    StoreListColumnWidths(list);
  // The new columns are measured anew.
  FillFreeWidth(list->ReportWidget(), {});
  WidenToContents(list->ReportWidget(), {});
  list->ClearColumns();
  for (int i = 0; i < layout.count; ++i)
    list->AddColumn(QString::fromUtf8(layout.captions[i]),
                    tableWidth(mode, i, AppInf->BookColumnWidths, AppInf->PageColumnWidths));
  if (kept)
    AppInf->ApplyColumnWidths(list);
  FitListColumns(list, mode);
  list->EndUpdate();
}

void TFormMain::FitListColumns(zy::TImageListView *list, int mode) {
  // A column still at its design width was never sized by the user: it
  // takes what its caption and, for the registration date, a whole date
  // need at the list's font. A width the user chose stays.
  QTreeView *report = list->ReportWidget();
  const QHeaderView *header = report->header();
  const bool kept = mode == 0 || mode == 1 || mode == 5;
  QList<int> paths, fills, yielding, whole;
  for (int i = 0; i < list->ColumnCount(); ++i) {
    const QString caption = list->ColumnCaption(i);
    const bool path = caption == QString::fromUtf8("アーカイブファイル");
    if (path)
      paths << i;
    const int design = designWidth(mode, i);
    if (list->ColumnWidth(i) != design)
      continue;
    int need = header->sectionSizeHint(i);
    const bool date = caption == QString::fromUtf8("登録日付");
    if (date)
      need = std::max(need, DateColumnWidth(static_cast<const QAbstractItemView *>(report)));
    if (need > design)
      list->SetColumnWidth(i, need);
    // Columns the user never sized: the name takes the free width, the
    // archive and the keywords show whole while there is room and give up
    // width first (an empty one before a name is cut), and the name gives
    // up width before the kind, type and date go out of sight.
    if (!kept)
      continue;
    if (i == 0)
      fills << i;
    else if (path || caption == QString::fromUtf8("キーワード"))
      yielding << i;
    else if (date || caption == QString::fromUtf8("タイプ") ||
             caption == QString::fromUtf8("種  類"))
      whole << i;
  }
  // Names keep their extensions and paths their file names when cut.
  report->setTextElideMode(Qt::ElideMiddle);
  ShowPathsByName(report, paths);
  FillFreeWidth(report, fills, yielding);
  WidenToContents(report, whole);
}

void TFormMain::StoreListColumnWidths(zy::TImageListView *list) {
  AppInf->StoreColumnWidths(list);
  // A fitted column's width is the window's or its rows', not one the user
  // chose.
  const QTreeView *report = list->ReportWidget();
  const auto design = [&](auto &widths, const auto &designed) {
    for (size_t c = 0; c < widths.size(); ++c)
      if (IsFitted(report, int(c)))
        widths[c] = designed[c];
  };
  switch (list->ColumnCount()) {
  case 4:
    design(AppInf->BookColumnWidths, TQVAppInf::kBookColumnWidths);
    break;
  case 5:
    design(AppInf->PageColumnWidths, TQVAppInf::kPageColumnWidths);
    break;
  case 6:
    design(AppInf->TagColumnWidths, TQVAppInf::kTagColumnWidths);
    break;
  }
}

void TFormMain::LoadKeyword(bool clear) {
  MemoKeywordWin->setPlainText(clear ? QString()
                                     : DM->pgGetKeyword(AppInf->BookID, AppInf->PageID));
  MemoKeywordWin->document()->setModified(false);
}

bool TFormMain::IsKeywordModified() const {
  return MemoKeywordWin->document()->isModified();
}

void TFormMain::ShowKeywordWin(bool show) {
  TQVWaitCursor wait;
  if (!show && keywordHeight(JvOutlookSplitterViewAndKeyword) == 0)
    return;
  if (AppInf->PageID == -1 || IsTagCloudMode()) {
    setKeywordHeight(JvOutlookSplitterViewAndKeyword, 0);
    return;
  }
  if (show)
    setKeywordHeight(JvOutlookSplitterViewAndKeyword, AppInf->KeywordWinHeight >= 1
                                                          ? AppInf->KeywordWinHeight
                                                          : PanelViewAreaBase->height() / 3);
  else
    setKeywordHeight(JvOutlookSplitterViewAndKeyword, 0);
  FitPictureToViewArea();
}

void TFormMain::FormResize() {
  // The list arranges its items itself when its size changes.
  FitPictureToViewArea();
  const int height = keywordHeight(JvOutlookSplitterViewAndKeyword);
  if (height > 0)
    AppInf->KeywordWinHeight = height;
}

void TFormMain::ListViewChange() {
  if (ListView->isHidden())
    return;
  QWidget *focus = focusWidget();
  if (focus && focus != ListView && !ListView->isAncestorOf(focus))
    if (QAbstractItemView *view = ListView->ActiveView())
      view->setFocus();
}

void TFormMain::menuToolItemClick(QObject *sender) {
  TQVWaitCursor wait;
  const int index = sender ? sender->property("Tag").toInt() - 100 : -1;
  if (index < 0 || index >= AppInf->ToolItems.Count())
    return;
  const zy::TZyToolItem &tool = AppInf->ToolItems.Items(index);
  if (tool.Command.isEmpty())
    return;
  QString file;
  if (tool.CommandParam.toUpper().contains(QLatin1String("$FILE"))) {
    int book = -1, page = -1, scrap = -1;
    switch (GetFocusedPane()) {
    case fpTree:
    case fpKeyword:
    case fpViewer:
      book = AppInf->BookID;
      page = AppInf->PageID;
      scrap = AppInf->ScrapIndex;
      break;
    case fpList:
      if (zy::TImageListItem *item = ListView->Selected()) {
        const TNodeInfo info = item->Data().value<TNodeInfo>();
        book = info.BookId;
        page = info.PageId;
        scrap = info.ScrapId;
      }
      break;
    default:
      break;
    }
    QString name, archive;
    if (scrap >= 1 && DM->ResolveScrapFile(book, page, scrap, name, archive)) {
      file = archive.isEmpty() ? name : TQVMemberWait::WaitFor(this, archive, name);
      // A member that could not be had, or whose extraction was stopped, was
      // said in the status bar; the tool does not start without it.
      if (file.isEmpty())
        return;
    }
  }
  // The file goes into its argument as it is: no shell parses the arguments.
  // A start that fails must not pass for one: say which program did not run.
  if (tool.Execute(this, file) != zy::kToolStartOk)
    SetStatusText(QString::fromUtf8("ツール “%1” のプログラム %2 を起動できませんでした。")
                      .arg(tool.Title, tool.Command),
                  true);
}

void TFormMain::menuBookmarkSelectClick(QAction *sender) {
  if (sender)
    GotoBookmark(sender->data().toInt());
}

void TFormMain::GotoBookmark(int bookmarkId) {
  if (bookmarkId < 0)
    return;
  if (isMinimized())
    showNormal();
  TQVWaitCursor wait;
  int book = -1, page = -1, scrap = -1;
  if (DM->bmLocate(bookmarkId, book, page, scrap))
    SelectShow(book, page, scrap);
  else
    zy::FormMessageDlg(
        this, QString::fromUtf8("指定されたブックマークに対応するアイテムが見つかりませんでした。"),
        zy::mtError, 0, zy::mbOK);
}

void TFormMain::RefreshBookmarks() {
  MakeBookmarkMenu();
  if (FormBookMark && FormBookMark->isVisible())
    FormBookMark->RefreshList();
}

void TFormMain::SelectShow(int bookId, int pageId, int scrapIndex) {
  QTreeWidgetItem *node = FindNode(bookId, pageId);
  if (!node)
    return;
  if (IsTagCloudMode())
    ZyTagCloud->ClearSelection();
  if (scrapIndex != -1)
    AppInf->SetCurrent(AppInf->BookID, AppInf->PageID, -10);
  if (pageId != AppInf->PageID)
    TreeView->setCurrentItem(node);
  else if (TreeView->currentItem() != node)
    TreeView->setCurrentItem(node);
  else
    RefreshSelection(node);
  if (scrapIndex != -1) {
    // A scrap opened from the list: its viewer takes the focus the hidden
    // list had (the keyword pane would get it otherwise).
    const bool fromList = ListView->isAncestorOf(focusWidget());
    StoreListColumnWidths(ListView);
    ListView->hide();
    AppInf->SetCurrent(bookId, pageId, scrapIndex);
    if ((ShowPage(bookId, pageId, scrapIndex, false) || ShowPending()) && fromList)
      FocusCurrentViewer();
  }
}

void TFormMain::ShowHelpTopic(int command, int data) {
  TQVWaitCursor wait;
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/ZyPANDREL.CHM");
  if (data != 0)
    zy::HtmlHelp(nullptr, file, zy::HH_HELP_CONTEXT, std::uintptr_t(data));
  else if (command != 0)
    zy::HtmlHelp(nullptr, file, zy::HH_HELP_CONTEXT, std::uintptr_t(command));
  else
    zy::HtmlHelp(nullptr, file, zy::HH_DISPLAY_TOC, 0);
}

// ---- the scrap list's handlers

void TFormMain::InitPaneHandlers() {
  connect(ListView, &zy::TImageListView::ColumnClick, this,
          [this](int column) { RunReported([&] { ListViewColumnClick(column); }); });
  connect(ListView, &zy::TImageListView::DblClick, this,
          [this] { RunReported([this] { ListViewDblClick(ListView); }); });
  ListView->OnEdited = [this](zy::TImageListView *, zy::TImageListItem *item, QString &S) {
    RunReported([&] { ListViewEdited(item, S); });
  };
  ListView->OnEditorCreated = [this](zy::TImageListView *, zy::TImageListItem *item,
                                     QLineEdit *edit) {
    RunReported([&] { ListViewEditorCreated(item, edit); });
  };
  auto *input = new TQVListInput(this);
  for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ListView->ListWidget()),
                                  static_cast<QAbstractItemView *>(ListView->ReportWidget())}) {
    view->installEventFilter(input);
    view->viewport()->installEventFilter(input);
  }
  InitKeywordAndTagCloudHandlers();
}

void TFormMain::RunReported(const std::function<void()> &work) {
  try {
    work();
  } catch (...) {
    const QString text = CurrentErrorText();
    WriteLogQuietly(QStringLiteral("ERR : ") + text);
    zy::FormMessageDlg(this, text, zy::mtError, 0, zy::mbOK);
  }
}

void TFormMain::ListViewColumnClick(int column) {
  TQVWaitCursor wait;
  int *codes = nullptr;
  int count = 0;
  switch (ListView->ColumnCount()) {
  case 4:
    codes = BookSortCodes.data();
    count = int(BookSortCodes.size());
    break;
  case 5:
    codes = PageSortCodes.data();
    count = int(PageSortCodes.size());
    break;
  case 6:
    codes = TagSortCodes.data();
    count = int(TagSortCodes.size());
    break;
  default:
    return;
  }
  if (column < 0 || column >= count)
    return;
  codes[column] = -codes[column];
  const int code = codes[column];
  ListView->CustomSort([column, code](const zy::TImageListItem *a, const zy::TImageListItem *b) {
    return ListViewCompare(a, b, column, code);
  });
}

int TFormMain::ListViewCompare(const zy::TImageListItem *item1, const zy::TImageListItem *item2,
                               int column, int code) {
  auto textOf = [column](const zy::TImageListItem *item) {
    if (column == 0)
      return item->Caption();
    const QStringList sub = item->SubItems();
    return column - 1 < sub.size() ? sub[column - 1] : QString();
  };
  const QString a = textOf(item1), b = textOf(item2);
  int result;
  double ta = 0, tb = 0;
  if (ParseDateTimeText(a, ta) && ParseDateTimeText(b, tb))
    result = ta < tb ? -1 : (ta > tb ? 1 : 0);
  else
    result = QString::localeAwareCompare(a, b);
  result = result < 0 ? -1 : (result > 0 ? 1 : 0);
  return code < 0 ? -result : result;
}

void TFormMain::ListViewDblClick(QWidget *sender) {
  Q_ASSERT(sender);
  if (!sender)
    return;
  TQVWaitCursor wait;
  TNodeInfo info;
  if (auto *list = qobject_cast<zy::TImageListView *>(sender)) {
    zy::TImageListItem *item = list->Selected();
    if (!item)
      return;
    info = item->Data().value<TNodeInfo>();
  } else if (auto *tree = qobject_cast<QTreeWidget *>(sender)) {
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    if (selected.isEmpty())
      return;
    info = selected.first()->data(0, kNodeInfoRole).value<TNodeInfo>();
  } else {
    return;
  }
  if (IsTagCloudMode())
    ZyTagCloud->ClearSelection();
  SelectShow(info.BookId, info.PageId, info.ScrapId);
}

bool TFormMain::ListViewKeyPress(int key) {
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // The caption editor passes Enter on to the list after it has queued
    // ending the edit: the key ends the edit and opens nothing.
    if (!ListView->Selected() || ListViewEditor())
      return false;
    ListViewDblClick(ListView);
    return true;
  case Qt::Key_Backspace:
    if (ListViewEditor())
      return false;
    SelectUp();
    return true;
  default:
    return false;
  }
}

QLineEdit *TFormMain::ListViewEditor() const {
  return openEditor(ListView->ActiveView());
}

QLineEdit *TFormMain::TreeViewEditor() const {
  return openEditor(TreeView);
}

void TFormMain::ListViewEdited(zy::TImageListItem *item, QString &S) {
  if (!item)
    return;
  const QString old = item->Caption();
  if (S.isEmpty()) {
    QApplication::beep();
    S = old;
    return;
  }
  const TNodeInfo info = item->Data().value<TNodeInfo>();
  if (info.Kind == cNODE_BOOK || info.Kind == cNODE_PAGE) {
    const bool book = info.Kind == cNODE_BOOK;
    QTreeWidgetItem *node = FindNode(info.BookId, book ? -1 : info.PageId);
    if (!node) {
      S = old; // nothing is stored, so the list keeps the stored name
      return;
    }
    // Stored first: a refused name leaves the node and the item as they were.
    const QString name = S;
    S = old;
    if (book)
      DM->bkRename(info.BookId, name);
    else
      DM->pgRename(info.BookId, info.PageId, name);
    S = name;
    node->setText(0, name);
    return;
  }
  if (info.Kind != cNODE_SCRAP)
    return;
  const QString invalid = QString::fromUtf8("ファイル名として無効な文字が含まれています。");
  if (!zy::IsValidFileName(S)) {
    SetStatusText(invalid, true);
    S = old;
    // The edit opens again on the same item, so that the name can be put
    // right.
    const int row = item->Index();
    QMetaObject::invokeMethod(
        this,
        [this, row, item, info] {
          zy::TImageListItems *items = ListView->Items();
          if (row < items->Count() && items->Item(row) == item &&
              item->Data().value<TNodeInfo>() == info)
            item->EditCaption();
        },
        Qt::QueuedConnection);
    return;
  }
  QString file, archive;
  if (!DM->spGetFileName(info.BookId, info.PageId, info.ScrapId, file, archive)) {
    SetStatusText(invalid, true);
    S = old; // nothing was stored, so the list keeps showing the stored name
    return;
  }
  const QString name = S;
  S = old; // kept when the store is refused
  const double stamp =
      DM->spUpdateFile(info.BookId, info.PageId, info.ScrapId, folderPart(file) + name);
  S = name;
  for (int c = 1; c < ListView->ColumnCount(); ++c)
    if (ListView->ColumnCaption(c) == QString::fromUtf8("登録日付")) {
      QStringList sub = item->SubItems();
      while (sub.size() < c)
        sub << QString();
      sub[c - 1] = FormatDateTimeText(stamp);
      item->SetSubItems(sub);
      break;
    }
  const QString ext = extensionOf(S);
  if (ext.compare(extensionOf(old), Qt::CaseInsensitive) != 0)
    item->SetImageIndex(
        DM->AssocIcon->IconIndexOf(ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
}

void TFormMain::ListViewEditorCreated(zy::TImageListItem *item, QLineEdit *edit) {
  if (!item || !edit)
    return;
  const TNodeInfo info = item->Data().value<TNodeInfo>();
  int limit = kNameColumnChars;
  // A scrap's stored name is its folder followed by the caption.
  QString file, archive;
  if (info.Kind == cNODE_SCRAP &&
      DM->spGetFileName(info.BookId, info.PageId, info.ScrapId, file, archive))
    limit -= zy::CharCount(folderPart(file));
  zy::LimitLength(edit, std::max(limit, 0));
}

void TFormMain::ListViewStartDrag() {
  zy::TImageListItem *item = ListView->Selected();
  if (!item)
    return;
  auto *mime = new QMimeData;
  mime->setData(QString::fromLatin1(kNodeDragFormat), QByteArray());
  auto *drag = new QDrag(ListView->ActiveView());
  drag->setMimeData(mime);
  const QList<QPixmap> &images = ListView->SmallImages();
  if (item->ImageIndex() >= 0 && item->ImageIndex() < images.size())
    drag->setPixmap(images[item->ImageIndex()]);
  drag->exec(Qt::MoveAction);
  TreeViewDragEnd();
}
