/*
 * Loads the rows of one or two lists through the data module, lets the user reorder them and
 * writes the new order back on OK. FormShow fills the lists that PageSelected calls for and resets
 * the sort codes. Header clicks and the combo box both end in ListViewColumnClick, the move
 * buttons in ZyRepeatBtnMouseDown, and both work on the rows alone. Only ButtonOkClick stores,
 * reading the rows from top to bottom. PageSelected must be set before the dialog is shown and
 * stay unchanged until done, because loading, storing and clearing all branch on it.
 */
#include "QVSortItem.h"

#include "QVColumnFit.h"
#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

TFormSort *FormSort = nullptr;

namespace {

// The sort codes of a list's columns, first column first.
constexpr int kBookCodes[] = {1};
constexpr int kPageCodes[] = {10, 20};
// The numbers must match the cases in ListViewCompare; a code without a case there makes all rows
// compare equal.
constexpr int kScrapCodes[] = {100, 200, 300, 400};
constexpr int kOpeningWidth = 520;

// The column layouts of the three lists (the main window's layouts 2, 3
// and 4) with their stored widths.
void SetColumns(QTreeWidget *list, int mode) {
  // Modes 2 and 3 share book[0] for the name column. The page list has no column for book[1], so
  // its second column takes book[2].
  QStringList captions;
  QList<int> widths;
  const auto &book = AppInf->BookColumnWidths;
  const auto &page = AppInf->PageColumnWidths;
  if (mode == 2) {
    captions = {U8("名  称")};
    widths = {book[0]};
  } else if (mode == 3) {
    captions = {U8("名  称"), U8("キーワード")};
    widths = {book[0], book[2]};
  } else {
    captions = {U8("スクラップファイル"), U8("タイプ"), U8("登録日付"), U8("アーカイブファイル")};
    widths = {page[0], page[1], page[2], page[3]};
  }
  list->setColumnCount(int(captions.size()));
  list->setHeaderLabels(captions);
  // The stored widths, never narrower than a caption or a date.
  for (int i = 0; i < widths.size(); ++i)
    list->setColumnWidth(i, std::max(widths[i], ColumnWidthFor(list, i, {})));
  if (mode == 4)
    list->setColumnWidth(2, std::max(widths[2], DateColumnWidth(list, 2)));
  // Names and paths take the free width and give it up first; the type and
  // date show whole.
  ShowPathsByName(list, mode == 4 ? QList<int>{0, 3} : QList<int>{});
  FillFreeWidth(list, {0}, mode == 4 ? QList<int>{3} : QList<int>{});
  WidenToContents(list, mode == 4 ? QList<int>{1, 2} : QList<int>{});
}

} // namespace

TFormSort::TFormSort(QWidget *owner) : QDialog(owner) {
  setObjectName("FormSort");
  setWindowTitle(U8("並び替え"));
  SetDialogFont(this);
  setMinimumSize(453, 267);
  resize(kOpeningWidth, 380);

  auto *top = new QHBoxLayout;
  auto *caption = new QLabel(U8("選択アイテ ム ：  "), this);
  caption->setObjectName("LabelSelectItemCaption");
  LabelSelectItem = new QLabel(this);
  LabelSelectItem->setObjectName("LabelSelectItem");
  top->addWidget(caption);
  top->addWidget(LabelSelectItem, 1);

  auto *order = new QHBoxLayout;
  ZyComboBoxSortItem = new zy::TZyComboBox(this);
  ZyComboBoxSortItem->setObjectName("ZyComboBoxSortItem");
  auto *orderLabel = new QLabel(U8("項目順(&I) ： "), this);
  orderLabel->setObjectName("LabelSortItem");
  orderLabel->setBuddy(ZyComboBoxSortItem);
  ZyRepeatBtnUp = new zy::TZyRepeatBtn(this);
  ZyRepeatBtnUp->setObjectName("ZyRepeatBtnUp");
  ZyRepeatBtnUp->setText(U8("上へ移動"));
  ZyRepeatBtnUp->setProperty("Tag", 1);
  ZyRepeatBtnDown = new zy::TZyRepeatBtn(this);
  ZyRepeatBtnDown->setObjectName("ZyRepeatBtnDown");
  ZyRepeatBtnDown->setText(U8("下へ移動"));
  ZyRepeatBtnDown->setProperty("Tag", 2);
  order->addWidget(orderLabel);
  order->addWidget(ZyComboBoxSortItem, 1);
  order->addSpacing(12);
  order->addWidget(ZyRepeatBtnUp);
  order->addWidget(ZyRepeatBtnDown);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  // The row order fixes the tab indexes 0, 1 and 2 that FormShow shows and hides by number. The
  // last two fields point at the class members, so the loop below fills them in.
  const struct {
    const char *sheet, *caption, *list;
    int image;
    QWidget **page;
    QTreeWidget **view;
  } sheets[] = {
      {"TabSheetBook", "ブック", "ListViewBook", 2, &TabSheetBook, &ListViewBook},
      {"TabSheetPage", "ページ", "ListViewPage", 0, &TabSheetPage, &ListViewPage},
      {"TabSheetScrap", "スクラップ", "ListViewScrap", 41, &TabSheetScrap, &ListViewScrap},
  };
  for (const auto &s : sheets) {
    *s.page = new QWidget;
    (*s.page)->setObjectName(s.sheet);
    *s.view = MakeList(*s.page, s.list);
    PageControl->addTab(*s.page, FormLink()->SmallImage(s.image), U8(s.caption));
  }

  ButtonOk = new QPushButton("&OK", this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(U8("キャンセル"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  // Push buttons in a dialog are auto-default and would take the Enter key once focused; without
  // this, Enter could move a row or cancel instead of pressing OK.
  for (QPushButton *b : {static_cast<QPushButton *>(ZyRepeatBtnUp),
                         static_cast<QPushButton *>(ZyRepeatBtnDown), ButtonCancel})
    b->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(order);
  layout->addWidget(PageControl, 1);
  layout->addLayout(buttons);

  // The activated signal comes only from a user's choice, so refilling the combo box does not sort
  // anything. It also comes when the same entry is chosen again, which reverses that column.
  connect(ZyComboBoxSortItem, &QComboBox::activated, this, &TFormSort::ZyComboBoxSortItemChange);
  for (zy::TZyRepeatBtn *b : {ZyRepeatBtnUp, ZyRepeatBtnDown})
    connect(b, &zy::TZyRepeatBtn::OnMouseDown, this, [this, b](Qt::MouseButton mb) {
      if (mb == Qt::LeftButton)
        ZyRepeatBtnMouseDown(b);
    });
  connect(PageControl, &QTabWidget::currentChanged, this, &TFormSort::PageControlChange);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormSort::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, [] { return kHelpContext; });
}

// Builds one list as a direct child of its sheet; FormShow relies on that parent to find the
// list's tab. Built-in sorting stays off so that rows moved by hand keep their place, and header
// clicks go to ListViewColumnClick instead.
QTreeWidget *TFormSort::MakeList(QWidget *sheet, const char *name) {
  auto *list = new QTreeWidget(sheet);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  list->header()->setSectionsClickable(true);
  list->header()->setSortIndicatorShown(false);
  list->header()->setStretchLastSection(false);
  zy::SetExplorerTheme(list);
  auto *box = new QVBoxLayout(sheet);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(list);
  connect(list->header(), &QHeaderView::sectionClicked, this,
          [this, list](int column) { ListViewColumnClick(list, column); });
  connect(list, &QTreeWidget::itemSelectionChanged, this, &TFormSort::ListViewClick);
  return list;
}

void TFormSort::SetSelectItem(const QString &text) {
  LabelSelectItem->setText(text);
}

void TFormSort::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormSort::FormShow() {
  TQVWaitCursor wait;
  CurrentList = ListViewBook;
  Changed = 0;
  ButtonOk->setEnabled(false);
  // Hiding tabs and switching the current one would emit currentChanged and run PageControlChange
  // on half-loaded lists. With the signal blocked, CurrentList and the combo box are set by hand
  // in this method.
  const QSignalBlocker block(PageControl);
  const bool scraps = PageSelected == 1;
  PageControl->setTabVisible(0, !scraps);
  PageControl->setTabVisible(1, !scraps);
  PageControl->setTabVisible(2, scraps);
  if (scraps) {
    CurrentList = ListViewScrap;
    PageControl->setCurrentWidget(TabSheetScrap);
    ListViewScrap->setUpdatesEnabled(false);
    SetColumns(ListViewScrap, 4);
    DM->spMakeSortList(AppInf->BookID, AppInf->PageID, ListViewScrap);
    ListViewScrap->setUpdatesEnabled(true);
    // Codes start negative because a click flips the sign before sorting. Scrap column 2 starts as
    // -300 in SortCodes[5], so its first click gives 300 and the second gives -300 again.
    for (int i = 0; i < 4; ++i)
      SortCodes[3 + i] = -kScrapCodes[i];
  } else {
    PageControl->setCurrentWidget(TabSheetBook);
    SetColumns(ListViewBook, 2);
    DM->bkMakeList(ListViewBook, AppInf->BookID, 2);
    SetColumns(ListViewPage, 3);
    DM->bkMakeList(ListViewPage, AppInf->BookID, 3);
    SortCodes[0] = -kBookCodes[0];
    SortCodes[1] = -kPageCodes[0];
    SortCodes[2] = -kPageCodes[1];
  }
  // Sized for the rows it shows, within the screen.
  int width = kOpeningWidth;
  // Only lists on visible tabs count, so a hidden list cannot widen the window. The result never
  // falls below kOpeningWidth.
  for (QTreeWidget *list : {ListViewBook, ListViewPage, ListViewScrap})
    if (PageControl->isTabVisible(PageControl->indexOf(list->parentWidget())))
      width = std::max(width, WindowWidthShowing(this, list, kOpeningWidth));
  resize(width, height());
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);
  ZyRepeatBtnUp->setEnabled(false);
  ZyRepeatBtnDown->setEnabled(false);
  FillSortCombo();
}

void TFormSort::FillSortCombo() {
  ZyComboBoxSortItem->clear();
  if (!CurrentList)
    return;
  for (int i = 0; i < CurrentList->columnCount(); ++i)
    ZyComboBoxSortItem->addItem(CurrentList->headerItem()->text(i));
}

void TFormSort::PageControlChange() {
  QWidget *page = PageControl->currentWidget();
  CurrentList = page == TabSheetPage    ? ListViewPage
                : page == TabSheetScrap ? ListViewScrap
                                        : ListViewBook;
  FillSortCombo();
  ListViewClick();
}

void TFormSort::ZyComboBoxSortItemChange(int row) {
  if (CurrentList && row >= 0)
    ListViewColumnClick(CurrentList, row);
}

// Answers a reference so that the caller can flip the code in place. Page column 1 maps to
// SortCodes[2] and scrap column 3 to SortCodes[6]; the clamp keeps the index inside the list's own
// part of the array.
int &TFormSort::SortCodeOf(QTreeWidget *list, int column) {
  if (list == ListViewScrap)
    return SortCodes[3 + std::clamp(column, 0, 3)];
  if (list == ListViewPage)
    return SortCodes[1 + std::clamp(column, 0, 1)];
  return SortCodes[0];
}

void TFormSort::MarkChanged() {
  Changed = 1;
  ButtonOk->setEnabled(true);
}

// Shared by header clicks and the combo box, whose row number equals the column number because
// FillSortCombo adds the captions in column order.
void TFormSort::ListViewColumnClick(QTreeWidget *list, int column) {
  if (!list || column < 0 || column >= list->columnCount())
    return;
  TQVWaitCursor wait;
  MarkChanged();
  int &code = SortCodeOf(list, column);
  code = -code;
  SortReportList(list, code, [](QTreeWidgetItem *a, QTreeWidgetItem *b, int absCode) {
    return ListViewCompare(a, b, absCode);
  });
}

// The absolute code picks the column and the comparison: dates for 300, locale text for the
// others. The sign is applied last, so if the texts compare as -1 under code -20, the answer is 1.
int TFormSort::ListViewCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int code) {
  int r = 0;
  switch (code < 0 ? -code : code) {
  case 1:
  case 10:
  case 100:
    r = CompareLocaleText(a->text(0), b->text(0));
    break;
  case 20:
  case 200:
    r = CompareLocaleText(a->text(1), b->text(1));
    break;
  case 300:
    r = CompareDateText(a->text(2), b->text(2));
    break;
  case 400:
    r = CompareLocaleText(a->text(3), b->text(3));
    break;
  default:
    break;
  }
  return code < 0 ? -r : r;
}

void TFormSort::ListViewClick() {
  if (!CurrentList)
    return;
  QTreeWidgetItem *item = CurrentList->currentItem();
  // The current item can be unselected, for instance after a Ctrl+click on it, so both states are
  // checked before a move is offered.
  if (!item || !item->isSelected()) {
    ZyRepeatBtnUp->setEnabled(false);
    ZyRepeatBtnDown->setEnabled(false);
    return;
  }
  const int count = CurrentList->topLevelItemCount();
  if (count > 1) {
    const int row = CurrentList->indexOfTopLevelItem(item);
    // With five rows, row 0 can only go down, row 4 only up, and rows 1 to 3 both ways.
    ZyRepeatBtnUp->setEnabled(row > 0);
    ZyRepeatBtnDown->setEnabled(row < count - 1);
  }
}

void TFormSort::ZyRepeatBtnMouseDown(QObject *sender) {
  MarkChanged();
  QTreeWidget *list = CurrentList;
  QTreeWidgetItem *item = list ? list->currentItem() : nullptr;
  if (!item || !item->isSelected())
    return;
  const int row = list->indexOfTopLevelItem(item);
  const int tag = sender ? sender->property("Tag").toInt() : 0;
  // An unknown Tag gives -1, which the range check below rejects just like a move above the first
  // row.
  const int target = tag == 1 ? row - 1 : tag == 2 ? row + 1 : -1;
  if (target >= 0 && target < list->topLevelItemCount()) {
    // Taking the item out disturbs the selection and would call ListViewClick in mid-move. It is
    // called once at the end instead, when the row has its final place.
    const QSignalBlocker block(list);
    list->takeTopLevelItem(row);
    // The target needs no correction after the removal: moving row 3 down takes it out, row 4
    // slides to 3, and inserting at 4 puts the item just behind it.
    list->insertTopLevelItem(target, item);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
  }
  ListViewClick();
}

// The lists must be read before accept, because accept leads through done to FormCloseQuery, which
// empties them.
void TFormSort::ButtonOkClick() {
  hide();
  TQVWaitCursor wait;
  FormLink()->SetStatusText(QVMessage(65077), false);
  const int book = AppInf->BookID;
  QTreeWidget *tree = FormLink()->TreeView();
  QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
  if (PageSelected == 1) {
    DM->spBlockAddScrap(book, AppInf->PageID, ListViewScrap);
  } else if (tree && node) {
    // Painting resumes on every way out, also when the data module raises.
    const std::unique_ptr<QWidget, void (*)(QWidget *)> updates(
        tree, [](QWidget *w) { w->setUpdatesEnabled(true); });
    // The guard above is scoped to this branch, so the tree paints again before RefreshSelection
    // runs.
    tree->setUpdatesEnabled(false);
    // Counting down keeps the remaining indexes valid while children go: 2, 1, 0 for three. The
    // node itself stays, as the new children are hung under it and RefreshSelection needs it.
    for (int i = node->childCount() - 1; i >= 0; --i)
      FormLink()->DeleteNode(node->child(i));
    for (int i = 0; i < ListViewBook->topLevelItemCount(); ++i) {
      const auto info = ListViewBook->topLevelItem(i)->data(0, kNodeInfoRole).value<TNodeInfo>();
      // The book is moved into the parent it already has, just to get a new id. Doing this row by
      // row makes the ids follow the list order; a result of 0 or less adds no tree node.
      const int newId = DM->bkMoveBook(info.BookId, book);
      if (newId > 0)
        DM->bkMakeTreeNode(tree, node, newId);
    }
    // With a current book of -1 only books are reordered; the page list is not read.
    if (book != -1) {
      for (int i = 0; i < ListViewPage->topLevelItemCount(); ++i) {
        const auto info = ListViewPage->topLevelItem(i)->data(0, kNodeInfoRole).value<TNodeInfo>();
        DM->pgMovePage(book, info.PageId, book);
      }
      // Page nodes are built in one go, after the last page has been moved, so that they reflect
      // the new order.
      DM->pgMakeTree(tree, node, book);
    }
  }
  FormLink()->RefreshSelection(node);
  ClearStatusText();
  accept();
}

// OK and Cancel both end here, so the lists are emptied whichever way the dialog closes.
void TFormSort::done(int result) {
  FormCloseQuery();
  QDialog::done(result);
}

void TFormSort::FormCloseQuery() {
  hide();
  // Picks the same lists that FormShow filled. The dialog object lives on between showings, so
  // rows left here would stay in memory until the next one.
  for (QTreeWidget *list : PageSelected == 1 ? QList<QTreeWidget *>{ListViewScrap}
                                             : QList<QTreeWidget *>{ListViewBook, ListViewPage}) {
    list->setUpdatesEnabled(false);
    list->clear();
    list->setUpdatesEnabled(true);
  }
}
