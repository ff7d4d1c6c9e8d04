/*
 * Runs the search window: three tabbed sheets of criteria for books, pages and scraps above one
 * shared result list. SheetCode (10, 20 or 30) follows the current sheet and decides which combo,
 * columns, sort codes and data module search apply. A search runs from StartFind to its end within
 * one call, while AppInf->FindStatus goes from 0 (idle) to 2 (running), or to 1 once StopFind has
 * asked for an end; closing and starting are refused until it is 0 again. StartFind and StopFind
 * both restore the controls through EndFind. The stored options are loaded at each show and
 * written back before a search and on closing.
 */
#include "QVFindItem.h"

#include "QVColumnFit.h"
#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/search/bmRegExp.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVUtils.h"

#include <algorithm>

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormFind *FormFind = nullptr;

namespace {

// The two captions double as state: ButtonExecFindClick compares the button's text with kStart,
// and anything else means stop. Text set on the button must therefore come from this pair.
const char kStart[] = "検索開始(&F)";
const char kStop[] = "検索中止(&F)";
constexpr int kResultNumWidth = 88; // "結果 ： n 件" as designed; wider for long counts

// An editable combo of search text: no completion from its list, nothing
// added by Enter (the history decides what is kept).
zy::TZyComboBox *textCombo(QWidget *parent, const char *name, int x, int y) {
  auto *c = Place(new zy::TZyComboBox(parent), name, x, y, 260, 22);
  // Comes before setCompleter: making the combo editable creates the line edit together with a
  // default completer, and a combo without a line edit takes no completer.
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setCompleter(nullptr);
  return c;
}

zy::TZyComboBox *listCombo(QWidget *parent, const char *name, const QStringList &rows, int x, int y,
                           int width) {
  auto *c = Place(new zy::TZyComboBox(parent), name, x, y, width, 22);
  c->addItems(rows);
  return c;
}

// The row order of both lists counts, because LoadFindOptions and SaveFindOptions translate by row
// number, not by text.
const QStringList kMethods = {U8("曖昧検索"), U8("完全一致")};
const QStringList kOperators = {U8("AND （かつ）"), U8("OR (または）")};

struct TColumn {
  const char *caption;
  int width;
};
const TColumn kBookColumns[] = {{"ブック名称", 437}};
const TColumn kPageColumns[] = {{"ページ名称", 150}, {"キーワード", 137}, {"ブック名称", 150}};
const TColumn kScrapColumns[] = {
    {"スクラップファイル", 137}, {"タイプ", 80},      {"登録日付", 80},
    {"アーカイブファイル", 150}, {"ブック名称", 150}, {"ページ名称", 150}};

// An index into kScrapColumns, as are the path columns below and the column lists that
// PageControlFindChange passes; moving a column means changing them all, and the sort codes too.
constexpr int kScrapDateColumn = 2;
const QList<int> kScrapPathColumns = {0, 3}; // the scrap's file, its archive

// The first column (the name, or the scrap's file) takes the width the others
// leave; further names and paths show whole while there is room and give up
// width first; types and dates show whole; a date column is as wide as a date
// at the list's font; paths keep their file names in sight.
template <std::size_t N>
void setColumns(QTreeWidget *list, const TColumn (&columns)[N], const QList<int> &yielding = {},
                int dateColumn = -1, const QList<int> &paths = {}, const QList<int> &whole = {}) {
  QStringList captions;
  for (const TColumn &c : columns)
    captions << U8(c.caption);
  // Needed because setHeaderLabels adds columns but never removes any: going from the six scrap
  // columns to the single book column would otherwise leave five old ones behind.
  list->setColumnCount(int(N));
  list->setHeaderLabels(captions);
  // The designed width is a lower limit; a column gets more when ColumnWidthFor asks for it. The
  // date column's width is replaced just below.
  for (std::size_t i = 0; i < N; ++i)
    list->setColumnWidth(int(i), std::max(columns[i].width, ColumnWidthFor(list, int(i), {})));
  if (dateColumn >= 0)
    list->setColumnWidth(dateColumn, DateColumnWidth(list, dateColumn));
  ShowPathsByName(list, paths);
  FillFreeWidth(list, {0}, yielding);
  WidenToContents(list, whole);
}

} // namespace

// Builds all the widgets and sets their first values before connecting signals, so no handler runs
// on a half-built window. Adding the tabs, for example, does not reach PageControlFindChange.
TFormFind::TFormFind(QWidget *owner) : QDialog(owner) {
  setObjectName("FormFind");
  setWindowTitle(U8("アイテム検索"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  SetDialogFont(this);

  PanelTop = new QWidget(this);
  PanelTop->setObjectName("PanelTop");
  PanelTop->setFixedHeight(kTopHeight);
  PanelClient = new QWidget(this);
  PanelClient->setObjectName("PanelClient");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PanelTop);
  layout->addWidget(PanelClient, 1);

  PageControlFind = Place(new QTabWidget(PanelTop), "PageControlFind", 6, 6, 390, 150);
  // The order of these three calls fixes the tab indexes 0, 1 and 2 by which the icons are set
  // further down.
  BuildBookSheet();
  BuildPageSheet();
  BuildScrapSheet();
  ButtonExecFind = Place(new QPushButton(U8(kStart), PanelTop), "ButtonExecFind", 402, 28, 88, 25);
  ButtonClose = Place(new QPushButton(U8("閉じる(&C)"), PanelTop), "ButtonClose", 402, 60, 88, 25);
  LabelFindResultNum =
      Place(new QLabel(PanelTop), "LabelFindResultNum", 402, 100, kResultNumWidth, 20);
  // Buttons in a QDialog are auto-default, so Enter in a field could click one of them. Enter is
  // handled in eventFilter instead.
  for (QPushButton *b : {ButtonExecFind, ButtonClose})
    b->setAutoDefault(false);

  ListViewFindResult = new QTreeWidget(PanelClient);
  ListViewFindResult->setObjectName("ListViewFindResult");
  ListViewFindResult->setRootIsDecorated(false);
  ListViewFindResult->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListViewFindResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewFindResult->setSortingEnabled(false);
  // Must follow setSortingEnabled(false), which also turns header clicks off. The clicks are still
  // wanted, since sorting is done by ListViewFindResultColumnClick.
  ListViewFindResult->header()->setSectionsClickable(true);
  ListViewFindResult->header()->setStretchLastSection(false);
  auto *client = new QVBoxLayout(PanelClient);
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(ListViewFindResult);
  // The window may be made as low as its criteria: the list then shrinks to
  // nothing instead of being squeezed over them.
  PanelClient->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  ListViewFindResult->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

  // Creation: sheet images, no completion, the type rows, dates of today.
  PageControlFind->setTabIcon(0, FormLink()->SmallImage(2));
  PageControlFind->setTabIcon(1, FormLink()->SmallImage(0));
  PageControlFind->setTabIcon(2, FormLink()->SmallImage(41));
  FirstShow = 1;
  DateTimePickerFrom->setDate(QDate::currentDate());
  DateTimePickerTo->setDate(QDate::currentDate());
  for (QWidget *w :
       std::initializer_list<QWidget *>{DateTimePickerFrom, DateTimePickerTo, LabelDateFrom})
    w->setEnabled(false);
  zy::SetExplorerTheme(ListViewFindResult);

  for (zy::TZyComboBox *c :
       {ZyComboBoxFindBook, ZyComboBoxFindPage, ZyComboBoxFindScrap, ZyComboBoxGrep}) {
    connect(c, &QComboBox::editTextChanged, this, &TFormFind::ComboBoxFindStringChange);
    WatchTypedKeys(c, this);
  }
  // clicked is not sent by setChecked, so FormShow calls CheckBoxTargetClick itself after loading
  // the options. The date box uses toggled, which also answers changes made from code.
  connect(CheckBoxTargetTitle, &QCheckBox::clicked, this, &TFormFind::CheckBoxTargetClick);
  connect(CheckBoxTargetKeyword, &QCheckBox::clicked, this, &TFormFind::CheckBoxTargetClick);
  connect(CheckBoxScrapDate, &QCheckBox::toggled, this, &TFormFind::CheckBoxScrapDateClick);
  connect(ZyComboBoxScrapType, &QComboBox::currentIndexChanged, this,
          &TFormFind::ComboBoxScrapTypeChange);
  connect(PageControlFind, &QTabWidget::currentChanged, this, &TFormFind::PageControlFindChange);
  connect(ButtonExecFind, &QPushButton::clicked, this, &TFormFind::ButtonExecFindClick);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListViewFindResult->header(), &QHeaderView::sectionClicked, this,
          &TFormFind::ListViewFindResultColumnClick);
  connect(ListViewFindResult, &QTreeWidget::itemDoubleClicked, this,
          &TFormFind::ListViewFindResultPageDblClick);
  ListViewFindResult->installEventFilter(this);
  InstallHelpKey(this, [] { return kHelpContext; });
  FormLink()->SetSearchWindow(this);
}

void TFormFind::BuildBookSheet() {
  // Made without a parent; addTab hands the sheet to the tab widget, which owns it from then on.
  // The other two sheets work the same way.
  TabSheetFindBook = new QWidget;
  TabSheetFindBook->setObjectName("TabSheetFindBook");
  PageControlFind->addTab(TabSheetFindBook, U8("ブック"));
  QWidget *p = TabSheetFindBook;
  ZyComboBoxFindBook = textCombo(p, "ZyComboBoxFindBook", 114, 10);
  PlaceLabel(p, "LabelFindBook", "検索ブック名(&K) ： ", 8, 11, 106, ZyComboBoxFindBook);
  ZyComboBoxBOpt = listCombo(p, "ZyComboBoxBOpt", kMethods, 114, 42, 100);
  ZyComboBoxBOpr = listCombo(p, "ZyComboBoxBOpr", kOperators, 218, 42, 110);
}

void TFormFind::BuildPageSheet() {
  TabSheetFindPage = new QWidget;
  TabSheetFindPage->setObjectName("TabSheetFindPage");
  PageControlFind->addTab(TabSheetFindPage, U8("ページ"));
  QWidget *p = TabSheetFindPage;
  ZyComboBoxFindPage = textCombo(p, "ZyComboBoxFindPage", 114, 6);
  PlaceLabel(p, "LabelFindPage", "検索文字列(&S) ： ", 8, 7, 106, ZyComboBoxFindPage);
  GroupBoxTarget = Place(new QGroupBox(U8("検索対象(&G)"), p), "GroupBoxTarget", 8, 32, 150, 70);
  CheckBoxTargetTitle = Place(new QCheckBox(U8("ページタイトル(&T)"), GroupBoxTarget),
                              "CheckBoxTargetTitle", 8, 20, 134, 20);
  CheckBoxTargetKeyword = Place(new QCheckBox(U8("キーワード(&K)"), GroupBoxTarget),
                                "CheckBoxTargetKeyword", 8, 44, 134, 20);
  ZyComboBoxpOpt = listCombo(p, "ZyComboBoxpOpt", kMethods, 166, 54, 100);
  ZyComboBoxPOpr = listCombo(p, "ZyComboBoxPOpr", kOperators, 270, 54, 110);
}

void TFormFind::BuildScrapSheet() {
  TabSheetFindScrap = new QWidget;
  TabSheetFindScrap->setObjectName("TabSheetFindScrap");
  PageControlFind->addTab(TabSheetFindScrap, U8("スクラップ"));
  QWidget *p = TabSheetFindScrap;
  ZyComboBoxFindScrap = textCombo(p, "ZyComboBoxFindScrap", 130, 4);
  PlaceLabel(p, "LabelFindScrap", "ファイル名(&N) ： ", 8, 5, 122, ZyComboBoxFindScrap);
  // Row 0 means no type, so type t sits in row t + 1. Users of this combo subtract one: row 3 is
  // type 2, and row 0 gives -1.
  QStringList types{U8("指定なし")};
  for (int t = 0; t < kScrapTypeCount; ++t)
    types << ScrapTypeName(t);
  ZyComboBoxScrapType = listCombo(p, "ZyComboBoxScrapType", types, 130, 30, 150);
  ZyComboBoxScrapType->setMaxVisibleItems(14);
  ZyComboBoxGrep = textCombo(p, "ZyComboBoxGrep", 130, 56);
  // textCombo makes the field 260 wide, which from 130 would reach 390 and cover the option combo
  // at 284. At 150 it ends at 280.
  ZyComboBoxGrep->resize(150, 22);
  LabelGrep = PlaceLabel(p, "LabelGrep", "含まれる文字列(&S)   ： ", 8, 57, 122, ZyComboBoxGrep);
  ZyComboBoxGrepOpt = listCombo(p, "ZyComboBoxGrepOpt",
                                {U8("曖昧検索"), U8("完全一致"), U8("正規表現")}, 284, 56, 90);
  CheckBoxScrapDate =
      Place(new QCheckBox(U8("登録日付指定(&D) ： "), p), "CheckBoxScrapDate", 8, 84, 134, 20);
  DateTimePickerFrom = Place(new QDateEdit(p), "DateTimePickerFrom", 144, 83, 100, 22);
  LabelDateFrom = PlaceLabel(p, "LabelDateFrom", "から", 248, 84, 26);
  DateTimePickerTo = Place(new QDateEdit(p), "DateTimePickerTo", 276, 83, 100, 22);
  for (QDateEdit *d : {DateTimePickerFrom, DateTimePickerTo}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat("yyyy/MM/dd");
  }
}

// ---- showing and closing

void TFormFind::ShowFindWindow() {
  TQVWaitCursor wait;
  try {
    // An open window is only brought to the front. FormShow does not run, so the criteria and
    // results stay as they are.
    if (isVisible()) {
      if (isMinimized())
        showNormal();
      raise();
      activateWindow();
    } else {
      // Set while the window is hidden, because changing a window flag hides a visible window.
      // FormClose takes the flag off again under the same condition.
      setWindowFlag(Qt::WindowStaysOnTopHint, true);
      show();
    }
  } catch (const std::exception &e) {
    WriteLog(U8("ERR : ") + QString::fromUtf8(e.what()) + U8(" : (FormFind.Create)"));
    throw;
  }
}

void TFormFind::showEvent(QShowEvent *event) {
  // Spontaneous show events come from the window system, for example on restoring a minimized
  // window. Running FormShow for them would collapse the list and go back to the book sheet.
  if (!event->spontaneous())
    FormShow();
  QDialog::showEvent(event);
}

void TFormFind::SetLimits() {
  // Collapsed, the result list takes no room (it would be squeezed over the
  // criteria).
  PanelClient->setVisible(Expanded == 1);
  setMinimumSize(500, kTopHeight);
  // Collapsed, the minimum and maximum heights are both kTopHeight, so the window can be resized
  // in width only.
  setMaximumHeight(Expanded == 1 ? QWIDGETSIZE_MAX : kTopHeight);
}

void TFormFind::FormShow() {
  TQVWaitCursor wait;
  Expanded = 0;
  SetLimits();
  // Keeps the width from the previous use; only the first show sets it to 500.
  resize(width(), kTopHeight); // the criteria only
  if (FirstShow == 1)
    resize(500, kTopHeight);
  PlaceKeptWindow(this, FirstShow, 40);

  AppInf->FindStatus = 0;
  // One code per column: slot 0 for books, 1 to 3 for pages, 4 to 9 for scraps. They start
  // negative because a header click flips the sign before sorting, so the first click on a column
  // gives a positive, unreversed code.
  SortCodes = {-10, -20, -21, -22, -30, -31, -32, -33, -34, -35};
  LoadFindOptions();
  CheckBoxTargetClick();
  LabelFindResultNum->hide();
  {
    // Blocked because PageControlFindChange is called directly at the end, once SheetCode and the
    // options are in place. The signal could not be relied on anyway: it is not sent when the book
    // sheet is already current.
    const QSignalBlocker block(PageControlFind);
    PageControlFind->setCurrentWidget(TabSheetFindBook);
  }
  SheetCode = 10;
  PageControlFind->setProperty("Tag", SheetCode);
  ZyComboBoxFindBook->setFocus();
  if (ZyComboBoxScrapType->currentIndex() < 0)
    ZyComboBoxScrapType->setCurrentIndex(0);
  if (!ZyComboBoxGrep->isEnabled())
    for (QWidget *w :
         std::initializer_list<QWidget *>{ZyComboBoxGrep, LabelGrep, ZyComboBoxGrepOpt})
      w->setEnabled(true);
  if (ZyComboBoxGrepOpt->currentIndex() < 0)
    ZyComboBoxGrepOpt->setCurrentIndex(0);
  UpdateExecButton();
  // Sets up the columns and the focus for the book sheet. It passes the visibility check there
  // because Qt already counts the window as visible during its show event.
  PageControlFindChange();
}

void TFormFind::LoadFindOptions() {
  // The target boxes' handlers run once afterwards, not per value.
  const QSignalBlocker title(CheckBoxTargetTitle);
  const QSignalBlocker keyword(CheckBoxTargetKeyword);
  const TQVAppInf &inf = *AppInf;
  CheckBoxTargetTitle->setChecked(inf.TargetTitle);
  CheckBoxTargetKeyword->setChecked(inf.TargetKeyword);
  // The match options are stored as 1 for row 0 and 2 for row 1, the operators as 0 and 1. A match
  // value other than 1 selects row 1, as does an operator other than 0.
  ZyComboBoxBOpt->setCurrentIndex(inf.FindOption == 1 ? 0 : 1);
  ZyComboBoxpOpt->setCurrentIndex(inf.FindPageOption == 1 ? 0 : 1);
  ZyComboBoxBOpr->setCurrentIndex(inf.FindBookOperator == 0 ? 0 : 1);
  ZyComboBoxPOpr->setCurrentIndex(inf.FindPageOperator == 0 ? 0 : 1);
}

void TFormFind::SaveFindOptions() {
  TQVAppInf &inf = *AppInf;
  inf.TargetTitle = CheckBoxTargetTitle->isChecked();
  inf.TargetKeyword = CheckBoxTargetKeyword->isChecked();
  // The reverse of LoadFindOptions; a combo with no row selected is stored like row 0. With the
  // keyword box ticked the page option is stored as 1, since CheckBoxTargetClick has forced row 0.
  inf.FindOption = ZyComboBoxBOpt->currentIndex() == 1 ? 2 : 1;
  inf.FindPageOption = ZyComboBoxpOpt->currentIndex() == 1 ? 2 : 1;
  inf.FindBookOperator = ZyComboBoxBOpr->currentIndex() == 1 ? 1 : 0;
  inf.FindPageOperator = ZyComboBoxPOpr->currentIndex() == 1 ? 1 : 0;
}

// The close button, Esc and the title bar all arrive here through reject, so returning early keeps
// the window open. FormClose runs after the base call, when the window is hidden and its flags can
// be changed.
void TFormFind::done(int result) {
  if (!FormCloseQuery())
    return;
  QDialog::done(result);
  FormClose();
}

bool TFormFind::FormCloseQuery() {
  // Both 2 and 1 refuse the close: after a stop, StartFind may still be unwinding with the result
  // list in use. Only at 0 are the rows cleared and the window let go.
  if (AppInf->FindStatus < 1) {
    ClearResults();
    return true;
  }
  if (isMinimized())
    showNormal();
  raise();
  zy::FormMessageDlg(this, QVMessage(65129), zy::mtWarning, 0, zy::mbOK);
  return false;
}

void TFormFind::FormClose() {
  hide();
  repaint();
  // StartFind saves too; saving here keeps choices that were changed without a search.
  SaveFindOptions();
  setWindowFlag(Qt::WindowStaysOnTopHint, false); // back to a normal window while hidden
}

// ---- criteria

zy::TZyComboBox *TFormFind::SheetCombo() const {
  return SheetCode == 20   ? ZyComboBoxFindPage
         : SheetCode == 30 ? ZyComboBoxFindScrap
                           : ZyComboBoxFindBook;
}

bool TFormFind::UpdateExecButton() {
  // Stays true for the scrap sheet, which can search by type, date or contained text without a
  // file name. The book sheet needs a text, the page sheet a text and at least one ticked target.
  bool on = true;
  if (SheetCode == 10)
    on = !ZyComboBoxFindBook->currentText().isEmpty();
  else if (SheetCode == 20)
    on = (CheckBoxTargetTitle->isChecked() || CheckBoxTargetKeyword->isChecked()) &&
         !ZyComboBoxFindPage->currentText().isEmpty();
  ButtonExecFind->setEnabled(on);
  return on;
}

void TFormFind::ComboBoxFindStringChange() {
  UpdateExecButton();
}

void TFormFind::CheckBoxTargetClick() {
  UpdateExecButton();
  // A keyword search allows only row 0, so the combo is forced there and locked. Unticking the box
  // unlocks it if the title box is ticked, but does not bring back the earlier row.
  if (CheckBoxTargetKeyword->isChecked()) {
    ZyComboBoxpOpt->setEnabled(false);
    ZyComboBoxpOpt->setCurrentIndex(0);
  } else {
    ZyComboBoxpOpt->setEnabled(CheckBoxTargetTitle->isChecked());
  }
}

void TFormFind::ComboBoxScrapTypeChange(int row) {
  const bool text = row == 0 || IsTextSearchType(row - 1);
  for (QWidget *w : std::initializer_list<QWidget *>{ZyComboBoxGrep, LabelGrep, ZyComboBoxGrepOpt})
    w->setEnabled(text);
  // StartFind reads this text even when the field is disabled, so a leftover would still be passed
  // to the search for a type that has no text.
  if (!text)
    ZyComboBoxGrep->setEditText(QString());
}

void TFormFind::CheckBoxScrapDateClick() {
  const bool on = CheckBoxScrapDate->isChecked();
  for (QWidget *w :
       std::initializer_list<QWidget *>{DateTimePickerFrom, DateTimePickerTo, LabelDateFrom})
    w->setEnabled(on);
}

// Gives two null dates when the date box is off. Otherwise the earlier date comes first whichever
// field holds it, so a range entered backwards still works.
void TFormFind::GetDateRange(QDate &from, QDate &to) const {
  if (!CheckBoxScrapDate->isChecked()) {
    from = to = QDate();
    return;
  }
  from = std::min(DateTimePickerFrom->date(), DateTimePickerTo->date());
  to = std::max(DateTimePickerFrom->date(), DateTimePickerTo->date());
}

void TFormFind::ClearResults() {
  ListViewFindResult->setUpdatesEnabled(false);
  ListViewFindResult->clear();
  ListViewFindResult->setUpdatesEnabled(true);
}

void TFormFind::PageControlFindChange() {
  if (!isVisible())
    return;
  LabelFindResultNum->hide();
  ClearResults();
  QWidget *page = PageControlFind->currentWidget();
  // Must be set before the calls below: the column choice, SheetCombo and UpdateExecButton all
  // read it. The sheet is told by its widget, and anything unknown counts as the book sheet.
  SheetCode = page == TabSheetFindPage ? 20 : page == TabSheetFindScrap ? 30 : 10;
  PageControlFind->setProperty("Tag", SheetCode);
  if (SheetCode == 10)
    setColumns(ListViewFindResult, kBookColumns);
  else if (SheetCode == 20)
    setColumns(ListViewFindResult, kPageColumns, {2});
  else
    setColumns(ListViewFindResult, kScrapColumns, {3, 4, 5}, kScrapDateColumn, kScrapPathColumns,
               {1, 2});
  zy::TZyComboBox *combo = SheetCombo();
  combo->setFocus();
  combo->lineEdit()->selectAll();
  // Across the sheet, with the margin on its left.
  combo->resize(std::max(page->width() - combo->x() - 8, 120), combo->height());
  UpdateExecButton();
}

// All four combos share one history and get the same entries, so looking in the book combo is
// enough. MatchFixedString ignores case, so "ABC" is not added after "abc".
void TFormFind::AddFindHistory(const QString &text) {
  if (text.isEmpty() || ZyComboBoxFindBook->findText(text, Qt::MatchFixedString) >= 0)
    return;
  for (zy::TZyComboBox *c :
       {ZyComboBoxFindBook, ZyComboBoxFindPage, ZyComboBoxFindScrap, ZyComboBoxGrep}) {
    const QSignalBlocker block(c);
    // The first item added to an empty combo becomes current and replaces the edit text. Without
    // putting the typed text back, the first scrap name searched would land in the grep field and
    // StartFind would then search file contents for it.
    const QString typed = c->currentText();
    c->addItem(text);
    c->setEditText(typed);
  }
}

// ---- running a search

void TFormFind::ButtonExecFindClick() {
  if (ButtonExecFind->text() == U8(kStart))
    StartFind();
  else
    StopFind();
}

void TFormFind::StartFind() {
  // A click that arrives while a stopped search is still winding down
  // (the button reads "start" again already) must not start another one
  // inside it.
  if (AppInf->FindStatus != 0)
    return;
  ClearStatusText();
  try {
    TQVWaitCursor busy(Qt::BusyCursor);
    // Set before anything else changes, so that a close or a second start arriving during the
    // search is refused.
    AppInf->FindStatus = 2;
    ButtonClose->setEnabled(false);
    PageControlFind->setEnabled(false);
    ButtonExecFind->setText(U8(kStop));
    LabelFindResultNum->hide();
    Expanded = 1;
    // Lifts the height limit first; resize would otherwise be held at kTopHeight.
    SetLimits();
    // kExpandedHeight includes the window frame. With a frame of 30, a client area lower than
    // kExpandedHeight - 30 is raised to exactly that, and a higher one is left alone.
    const int frame = frameGeometry().height() - height();
    if (height() + frame < kExpandedHeight)
      resize(width(), kExpandedHeight - frame);
    // The search options are built from AppInf, not from the controls, so the controls must be
    // saved before the next line.
    SaveFindOptions();
    const TQVFindOptions options = TQVFindOptions::From(*AppInf);
    if (SheetCode == 10) {
      AddFindHistory(ZyComboBoxFindBook->currentText());
      DM->bkFindBook(ZyComboBoxFindBook->currentText(), options, ListViewFindResult);
    } else if (SheetCode == 20) {
      AddFindHistory(ZyComboBoxFindPage->currentText());
      DM->pgFindPage(ZyComboBoxFindPage->currentText(), options, ListViewFindResult);
    } else {
      AddFindHistory(ZyComboBoxFindScrap->currentText());
      AddFindHistory(ZyComboBoxGrep->currentText());
      QDate from, to;
      GetDateRange(from, to);
      // Only the cancel exception ends here, so a stopped search goes on to EndFind like a
      // finished one. Other errors reach the outer handler and are passed on to the caller.
      try {
        DM->spFindScrap(ZyComboBoxFindScrap->currentText(), ZyComboBoxGrep->currentText(),
                        ZyComboBoxGrepOpt->currentIndex(), ZyComboBoxScrapType->currentIndex() - 1,
                        from, to, ListViewFindResult);
      } catch (const zy::search::EGrepCancel &) {
        // Stopped inside a file: the rows found so far stay.
      }
    }
    EndFind();
    AppInf->FindStatus = 0;
  } catch (...) {
    // Cleared before EndFind, so that the window can be closed and searched again even if EndFind
    // throws in turn.
    AppInf->FindStatus = 0;
    EndFind();
    throw;
  }
}

void TFormFind::StopFind() {
  // Handled while StartFind is still running. The 1 stays until StartFind has unwound, so the
  // button may already read start, but a click on it does nothing and closing is still refused.
  AppInf->FindStatus = 1;
  // Disabled and repainted at once, because an ordinary update would wait for the event loop while
  // the search is still busy.
  ButtonExecFind->setEnabled(false);
  ButtonExecFind->repaint();
  if (DM)
    DM->Grep.Cancel = true;
  // Shows the number of rows found so far. StartFind calls EndFind again when the search has
  // really ended, which brings the count up to date.
  EndFind();
  FormLink()->SetStatusText(QVMessage(65100), true);
  if (QWidget *main = FormLink()->MainWindow())
    main->repaint();
  ButtonExecFind->setEnabled(true);
  ButtonExecFind->repaint();
}

// Runs twice for a stopped search, so it must stay harmless to repeat.
void TFormFind::EndFind() {
  if (!isVisible())
    return;
  ButtonExecFind->setText(U8(kStart));
  ButtonClose->setEnabled(true);
  PageControlFind->setEnabled(true);
  zy::TZyComboBox *combo = SheetCombo();
  combo->setFocus();
  combo->lineEdit()->selectAll();
  // Wide enough for what was found, within the screen; never narrower.
  if (!isMaximized() && ListViewFindResult->topLevelItemCount() > 0) {
    resize(WindowWidthShowing(this, ListViewFindResult, width()), height());
    // move places the frame, not the client area, so the frame's position and size are used.
    // Widening may have pushed the right edge off the screen; FitToWorkArea adjusts left and top
    // before the move.
    const QRect frame = frameGeometry();
    int left = frame.x(), top = frame.y();
    zy::FitToWorkArea(this, left, top, frame.height(), frame.width());
    move(left, top);
  }
  ShowResultCount(ListViewFindResult->topLevelItemCount());
}

void TFormFind::ShowResultCount(int count) {
  LabelFindResultNum->setText(U8(" 結果 ： ") + QString::number(count) + U8(" 件"));
  LabelFindResultNum->resize(std::max(kResultNumWidth, LabelFindResultNum->sizeHint().width()),
                             LabelFindResultNum->height());
  // Follows the resize because the position depends on the new width. In a window 500 wide the
  // button is at 402: a label of 88 stays at 402, while one of 110 moves to 386.
  PlaceResultCount();
  LabelFindResultNum->show();
}

void TFormFind::PlaceResultCount() {
  // Under the buttons; moved left when it is wider than the room beside them.
  LabelFindResultNum->move(std::min(ButtonExecFind->x(), width() - LabelFindResultNum->width() - 4),
                           LabelFindResultNum->y());
}

// ---- results

int &TFormFind::SortCodeOf(int column) {
  // Returns a reference so that the caller can flip the stored sign. The clamps keep a column
  // number inside its own sheet's slots; scrap column 3, for example, is slot 7 with code 33.
  if (SheetCode == 20)
    return SortCodes[1 + std::clamp(column, 0, 2)];
  if (SheetCode == 30)
    return SortCodes[4 + std::clamp(column, 0, 5)];
  return SortCodes[0];
}

void TFormFind::ListViewFindResultColumnClick(int column) {
  if (column < 0 || column >= ListViewFindResult->columnCount())
    return;
  TQVWaitCursor wait;
  int &code = SortCodeOf(column);
  // The flip is stored, so each column remembers its own direction: page column 1 goes from -21 to
  // 21, then back to -21. FormShow resets them all.
  code = -code;
  SortReportList(ListViewFindResult, code, [](QTreeWidgetItem *a, QTreeWidgetItem *b, int abs) {
    return ListViewFindResultCompare(a, b, abs);
  });
}

// Finds the column from the absolute code and reverses the result for a negative one. Code 32 is
// compared as a date, the others as text, and an unknown code makes all rows equal.
int TFormFind::ListViewFindResultCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b,
                                         int code) {
  const int abs = code < 0 ? -code : code;
  int r = 0;
  if (abs == 32) {
    r = CompareDateText(a->text(2), b->text(2));
  } else {
    // 10, 20, 30 the captions; 21, 31 the first sub-items; 22 the second;
    // 33 to 35 the third to fifth.
    const int column = abs == 10 || abs == 20 || abs == 30 ? 0
                       : abs == 21 || abs == 31            ? 1
                       : abs == 22                         ? 2
                       : abs >= 33 && abs <= 35            ? abs - 30
                                                           : -1;
    if (column >= 0)
      r = CompareLocaleText(a->text(column), b->text(column));
  }
  return code < 0 ? -r : r;
}

void TFormFind::ListViewFindResultPageDblClick() {
  QWidget *main = FormLink()->MainWindow();
  // The item is opened through the main window's side, so that window is restored first if it is
  // minimized.
  if (main && main->isMinimized())
    main->showNormal();
  FormLink()->ListViewDblClick(ListViewFindResult);
}

// ---- geometry, activation, keys

void TFormFind::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // Keeps the buttons 10 from the right edge and ends the tabs 6 before them. At a width of 500
  // the buttons stand at 402 and the tabs, starting at 6, are 390 wide.
  const int left = width() - ButtonExecFind->width() - 10;
  ButtonExecFind->move(left, ButtonExecFind->y());
  ButtonClose->move(left, ButtonClose->y());
  PlaceResultCount();
  PageControlFind->resize(left - 12, PageControlFind->height());
}

bool TFormFind::event(QEvent *event) {
  SwitchMainActions(event);
  return QDialog::event(event);
}

bool TFormFind::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == ListViewFindResult) {
        FormLink()->ListViewDblClick(ListViewFindResult);
        return true;
      }
      if (qobject_cast<QLineEdit *>(watched) || qobject_cast<QComboBox *>(watched)) {
        // UpdateExecButton returns the state it has just set, so Enter obeys the same rule as the
        // button. The key is swallowed even when nothing is started, which keeps it from the field
        // and the dialog.
        if (UpdateExecButton())
          ButtonExecFindClick();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
