/*
 * Edits the application's list of external tools through one dialog that is either in list mode or
 * in entry mode. Row n of the list box stands for item n of Tools(), so each add, delete or move
 * changes both sides; only during an add does the list box hold one row more than Tools().
 * SetListMode and SetEntryMode switch the two halves of the dialog, and EntryMode tells
 * ButtonOKClick and ButtonCancelClick what is being finished. Text typed in the fields reaches
 * Tools() only through ButtonOKClick, and done() rebuilds the tool menu however the dialog closes.
 */
#include "QVToolSet.h"

#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/zy/ZyEdit.h"
#include "lib/zy/ZyListBox.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyStrUtils.h"
#include "lib/zy/ZyToolItems.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// Captions and patterns alternate, separated by bars. The order matters: the constructor
// preselects the second pair by its index.
const char kToolFilter[] = "ﾌﾟﾛｸﾞﾗﾑ ﾌｧｲﾙ (*.EXE)|*.exe|すべてのﾌｧｲﾙ (*.*)|*.*";
const char kFileMacro[] = "$FILE";

QPushButton *button(QWidget *parent, const char *name, const char *caption, int x, int y,
                    int width = 88) {
  auto *b = Place(new QPushButton(U8(caption), parent), name, x, y, width, 25);
  // Enter goes to the default button only, and only while there is one.
  b->setAutoDefault(false);
  return b;
}

zy::TZyEdit *edit(QWidget *parent, const char *name, int x, int y) {
  auto *e = Place(new zy::TZyEdit(parent), name, x, y, 230, 22);
  // A disabled field takes the button face colour, so it visibly cannot be typed in outside an
  // entry.
  e->SetDisabledColor(zy::clBtnFace);
  return e;
}

} // namespace

// Builds the widgets, puts them in the state with no row selected, and connects the signals last,
// so that nothing set up here runs a handler. Children are owned by the dialog through Qt's parent
// links.
TFormToolSetting::TFormToolSetting(QWidget *owner) : QDialog(owner) {
  setObjectName("FormToolSetting");
  setWindowTitle(U8("ツール設定"));
  SetDialogFont(this);
  setFixedSize(460, 300);

  // The list, like each edit field below, is made before its label because PlaceLabel takes it as
  // an argument.
  ZyListBoxTools = Place(new zy::TZyListBox(this), "ZyListBoxTools", 8, 26, 300, 140);
  LabelTools = PlaceLabel(this, "LabelTools", "ツール(&T) ： ", 8, 6, 110, ZyListBoxTools);
  ButtonEdit = button(this, "ButtonEdit", "編集(&E)", 318, 26);
  ButtonAdd = button(this, "ButtonAdd", "追加(&A)", 318, 56);
  ButtonDelete = button(this, "ButtonDelete", "削除(&D)", 318, 86);
  ZyRepeatBtnUp = Place(new zy::TZyRepeatBtn(this), "ZyRepeatBtnUp", 318, 120, 42, 25);
  ZyRepeatBtnUp->setText(U8("上へ"));
  // MoveTool reads the direction from this property, and the menu actions carry the same values,
  // so buttons and menu share one handler.
  ZyRepeatBtnUp->setProperty("Tag", 1);
  ZyRepeatBtnDown = Place(new zy::TZyRepeatBtn(this), "ZyRepeatBtnDown", 364, 120, 42, 25);
  ZyRepeatBtnDown->setText(U8("下へ"));
  ZyRepeatBtnDown->setProperty("Tag", 2);
  for (auto *b : {ZyRepeatBtnUp, ZyRepeatBtnDown}) {
    b->setAutoDefault(false);
    b->SetLoop(false);
  }
  // Moving up lowers the row number, so this button's counter steps by -1.
  ZyRepeatBtnUp->SetIncrement(-1);

  ZyEditTitle = edit(this, "ZyEditTitle", 120, 178);
  LabelTitle = PlaceLabel(this, "LabelTitle", "タイトル(&T) ： ", 8, 179, 110, ZyEditTitle);
  ZyEditCommand = edit(this, "ZyEditCommand", 120, 206);
  LabelCommand = PlaceLabel(this, "LabelCommand", "プログラム(&P) ： ", 8, 207, 110, ZyEditCommand);
  ButtonBrowse = button(this, "ButtonBrowse", "...", 354, 206, 26);
  ZyEditCommandParam = edit(this, "ZyEditCommandParam", 120, 234);
  LabelCommandParam =
      PlaceLabel(this, "LabelCommandParam", "パラメータ(&R) ： ", 8, 235, 110, ZyEditCommandParam);
  ButtonAddMacro = button(this, "ButtonAddMacro", "$FILE 追加", 354, 234, 80);
  ButtonOk = button(this, "ButtonOk", "&OK", 190, 268, 80);
  ButtonCancel = button(this, "ButtonCancel", "キャンセル", 276, 268, 80);
  ButtonClose = button(this, "ButtonClose", "閉じる(&C)", 366, 268, 86);

  PopupMenuToolSetting = new QMenu(this);
  PopupMenuToolSetting->setObjectName("PopupMenuToolSetting");
  auto item = [this](const char *name, const char *caption, int tag) {
    QAction *a = PopupMenuToolSetting->addAction(U8(caption));
    a->setObjectName(name);
    a->setProperty("Tag", tag);
    return a;
  };
  menuTSEdit = item("menuTSEdit", "編集(&E)", 0);
  menuTSAdd = item("menuTSAdd", "追加(&A)", 0);
  menuTSDel = item("menuTSDel", "削除(&D)", 0);
  PopupMenuToolSetting->addSeparator();
  menuTSUp = item("menuTSUp", "上へ移動(&U)", 1);
  menuTSDown = item("menuTSDown", "下へ移動(&L)", 2);
  ZyListBoxTools->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in viewport coordinates, so the viewport, not the list box
  // itself, must map it to the screen.
  connect(ZyListBoxTools, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    PopupMenuToolSetting->popup(ZyListBoxTools->viewport()->mapToGlobal(p));
  });

  OpenDialog = new QFileDialog(this, U8("ツール プログラム選択"));
  OpenDialog->setObjectName("OpenDialog");
  OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog->setFileMode(QFileDialog::ExistingFile);
  FitFileDialogColumns(OpenDialog);
  OpenDialog->setNameFilter(QtFileFilter(U8(kToolFilter)));
  // Programs here carry no ".exe": the list starts with every file shown.
  OpenDialog->selectNameFilter(OpenDialog->nameFilters().value(1));

  // Design-time states: the list, adding and closing only.
  for (QWidget *w : std::initializer_list<QWidget *>{
           ButtonEdit, ButtonDelete, ZyRepeatBtnUp, ZyRepeatBtnDown, LabelTitle, ZyEditTitle,
           LabelCommand, ZyEditCommand, ButtonBrowse, LabelCommandParam, ZyEditCommandParam,
           ButtonAddMacro, ButtonOk, ButtonCancel})
    w->setEnabled(false);
  for (QAction *a : {menuTSEdit, menuTSDel, menuTSUp, menuTSDown})
    a->setEnabled(false);

  connect(ZyListBoxTools, &QListWidget::itemClicked, this, &TFormToolSetting::ListBoxToolsClick);
  // Keyboard selection acts as a click; rows the dialog selects itself do not.
  connect(ZyListBoxTools, &QListWidget::currentRowChanged, this,
          &TFormToolSetting::ListBoxToolsClick);
  connect(ZyListBoxTools, &QListWidget::itemDoubleClicked, this, [this] {
    // The button's enabled state is the test for whether editing is allowed now; the Enter key in
    // eventFilter uses the same test.
    if (ButtonEdit->isEnabled())
      ButtonEditClick();
  });
  ZyListBoxTools->installEventFilter(this);
  connect(ButtonEdit, &QPushButton::clicked, this, &TFormToolSetting::ButtonEditClick);
  connect(menuTSEdit, &QAction::triggered, this, &TFormToolSetting::ButtonEditClick);
  connect(ButtonAdd, &QPushButton::clicked, this, &TFormToolSetting::ButtonAddClick);
  connect(menuTSAdd, &QAction::triggered, this, &TFormToolSetting::ButtonAddClick);
  connect(ButtonDelete, &QPushButton::clicked, this, &TFormToolSetting::ButtonDeleteClick);
  connect(menuTSDel, &QAction::triggered, this, &TFormToolSetting::ButtonDeleteClick);
  for (zy::TZyRepeatBtn *b : {ZyRepeatBtnUp, ZyRepeatBtnDown})
    connect(b, &zy::TZyRepeatBtn::OnMouseDown, this, [this, b](Qt::MouseButton mb) {
      if (mb == Qt::LeftButton)
        MoveTool(b);
    });
  for (QAction *a : {menuTSUp, menuTSDown})
    connect(a, &QAction::triggered, this, [this, a] { MoveTool(a); });
  connect(ButtonOk, &QPushButton::clicked, this, &TFormToolSetting::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormToolSetting::ButtonCancelClick);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ZyEditTitle, &QLineEdit::textChanged, this, &TFormToolSetting::EditChange);
  connect(ZyEditCommand, &QLineEdit::textChanged, this, &TFormToolSetting::EditChange);
  connect(ButtonBrowse, &QPushButton::clicked, this, &TFormToolSetting::ButtonBrowseClick);
  connect(ButtonAddMacro, &QPushButton::clicked, this, &TFormToolSetting::ButtonAddMacroClick);
  InstallHelpKey(this, [] { return kHelpContext; });
}

// This is the application's own list, not a copy: what the handlers change here takes effect at
// once, and closing the dialog does not undo it.
zy::TZyToolItems &TFormToolSetting::Tools() const {
  return AppInf->ToolItems;
}

int TFormToolSetting::SelectedRow() const {
  return SelectedListRow(ZyListBoxTools);
}

void TFormToolSetting::SelectRow(int row) {
  SelectListRow(ZyListBoxTools, row);
}

void TFormToolSetting::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormToolSetting::FormShow() {
  TQVWaitCursor wait;
  EntryMode = 0;
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);
  {
    // Clearing the list can change the current row, which would run ListBoxToolsClick while list
    // and Tools() disagree.
    const QSignalBlocker block(ZyListBoxTools);
    ZyListBoxTools->clear();
    for (int i = 0; i < Tools().Count(); ++i)
      ZyListBoxTools->addItem(Tools().Items(i).Title);
  }
  SyncRepeatButtons();
}

// Accepting, rejecting and closing the window all pass through here, so the menu is rebuilt on
// every way out.
void TFormToolSetting::done(int result) {
  FormCloseQuery();
  QDialog::done(result);
}

void TFormToolSetting::FormCloseQuery() {
  FormLink()->MakeToolMenu();
}

// With on false the list and its commands are locked while an entry is open. With on true, what is
// enabled depends on the selected row, so callers settle the selection first.
void TFormToolSetting::SetListMode(bool on) {
  ZyListBoxTools->setEnabled(on);
  LabelTools->setEnabled(on);
  ButtonAdd->setEnabled(on);
  const int row = SelectedRow();
  const bool selected = row >= 0;
  const bool itemOn = selected && on;
  ButtonEdit->setEnabled(itemOn);
  ButtonDelete->setEnabled(itemOn);
  menuTSEdit->setEnabled(itemOn);
  menuTSDel->setEnabled(itemOn);
  // With three rows, row 0 can only go down, row 1 both ways and row 2 only up; a single row can
  // do neither.
  const bool up = itemOn && row > 0;
  const bool down = itemOn && row < ZyListBoxTools->count() - 1;
  ZyRepeatBtnUp->setEnabled(up);
  menuTSUp->setEnabled(up);
  ZyRepeatBtnDown->setEnabled(down);
  menuTSDown->setEnabled(down);
}

void TFormToolSetting::SetEntryMode(bool on) {
  // OK is off after a switch in either direction; EditChange enables it once text changes during
  // an entry.
  ButtonOk->setEnabled(false);
  // Cancel is enabled exactly while the entry fields are, so its state tells whether they need
  // switching at all.
  if (ButtonCancel->isEnabled() != on)
    for (QWidget *w : std::initializer_list<QWidget *>{
             ButtonCancel, LabelTitle, LabelCommand, LabelCommandParam, ZyEditTitle, ZyEditCommand,
             ZyEditCommandParam, ButtonBrowse, ButtonAddMacro})
      w->setEnabled(on);
  // No button is auto-default, so Enter presses OK during an entry and has no default button
  // otherwise.
  ButtonOk->setDefault(on);
  cancelAnswersEsc_ = on;
  if (!on)
    ZyListBoxTools->setFocus();
}

void TFormToolSetting::SetEntryFields(const QString &title, const QString &command,
                                      const QString &param) {
  ZyEditTitle->setText(title);
  ZyEditCommand->setText(command);
  ZyEditCommandParam->setText(param);
}

// Both counters run over row numbers: with four tools and row 2 selected, the maximum is 3 and
// both counts are 2. With no selection the counts stay as they were.
void TFormToolSetting::SyncRepeatButtons() {
  const int max = ZyListBoxTools->count() - 1;
  ZyRepeatBtnUp->SetMaxCount(max);
  ZyRepeatBtnDown->SetMaxCount(max);
  const int row = SelectedRow();
  if (row >= 0) {
    ZyRepeatBtnUp->SetCount(row);
    ZyRepeatBtnDown->SetCount(row);
  }
}

void TFormToolSetting::ListBoxToolsClick() {
  const int row = SelectedRow();
  // The blank row of an unfinished add has no tool yet: with three tools it is row 3, and reading
  // item 3 would be out of range.
  if (row < 0 || row >= Tools().Count())
    return;
  SetListMode(true);
  const zy::TZyToolItem &tool = Tools().Items(row);
  SetEntryFields(tool.Title, tool.Command, tool.CommandParam);
  SyncRepeatButtons();
}

void TFormToolSetting::ButtonEditClick() {
  if (SelectedRow() < 0)
    return;
  // Set before the fields open, because EditChange keeps OK disabled while EntryMode is 0.
  EntryMode = 1;
  SetListMode(false);
  SetEntryMode(true);
  ZyEditTitle->setFocus();
  ZyEditTitle->selectAll();
}

// Opens an entry on a blank row at the end of the list. Tools() is left alone until OK, so Cancel
// has only the row to take away.
void TFormToolSetting::ButtonAddClick() {
  EntryMode = 2;
  {
    const QSignalBlocker block(ZyListBoxTools);
    ZyListBoxTools->addItem(QString());
  }
  SelectRow(ZyListBoxTools->count() - 1);
  SetEntryMode(true);
  // Clears what the previously selected tool left in the fields; the resulting EditChange finds
  // them blank and keeps OK disabled.
  SetEntryFields({}, {}, {});
  SetListMode(false);
  SyncRepeatButtons();
  ZyEditTitle->setFocus();
}

void TFormToolSetting::EditChange() {
  // Selecting a row also fills the fields and so arrives here; the EntryMode test keeps OK off
  // then. A title or command of blanks alone counts as empty.
  ButtonOk->setEnabled(EntryMode != 0 && !zy::TrimBlanks(ZyEditTitle->text()).isEmpty() &&
                       !zy::TrimBlanks(ZyEditCommand->text()).isEmpty());
}

void TFormToolSetting::ButtonOKClick() {
  // Read first, as the row decides which tool an edit writes to. For an add it is the blank last
  // row, which matches the tool Add() puts at the end.
  const int row = SelectedRow();
  zy::TZyToolItem *tool = nullptr;
  if (EntryMode == 2)
    tool = &Tools().Add();
  else if (EntryMode == 1 && row >= 0 && row < Tools().Count())
    tool = &Tools().Items(row);
  if (tool) {
    // The texts are stored as typed; trimming serves only the check in EditChange.
    tool->Title = ZyEditTitle->text();
    tool->Command = ZyEditCommand->text();
    tool->CommandParam = ZyEditCommandParam->text();
  }
  if (row >= 0)
    ZyListBoxTools->item(row)->setText(ZyEditTitle->text());
  // The list is enabled before SetEntryMode(false) hands it the focus.
  SetListMode(true);
  SetEntryMode(false);
  EntryMode = 0;
}

void TFormToolSetting::ButtonCancelClick() {
  if (EntryMode == 1) {
    // The stored tool was never touched, so loading it into the fields again discards the edit,
    // and it also unlocks the list.
    ListBoxToolsClick();
  } else if (EntryMode == 2) {
    const int row = SelectedRow();
    {
      // Taking the row out moves the current row to a neighbour; unblocked, that would load the
      // neighbour's tool into the fields.
      const QSignalBlocker block(ZyListBoxTools);
      if (row >= 0)
        delete ZyListBoxTools->takeItem(row);
    }
    SelectRow(-1);
    SetEntryFields({}, {}, {});
    SetListMode(true);
    SyncRepeatButtons();
  }
  // Has to follow the refilling of the fields: EntryMode is still set then, so EditChange may have
  // enabled OK, and this disables it again.
  SetEntryMode(false);
  EntryMode = 0;
}

void TFormToolSetting::ButtonDeleteClick() {
  const int row = SelectedRow();
  if (row >= 0) {
    // The tool goes before its row, while the row number still means the same entry in both lists.
    if (row < Tools().Count())
      Tools().Delete(row);
    {
      const QSignalBlocker block(ZyListBoxTools);
      // takeItem hands over ownership of the item, so it must be deleted here.
      delete ZyListBoxTools->takeItem(row);
    }
    SelectRow(-1);
    SyncRepeatButtons();
  }
  // Nothing is selected any more, so of the list commands only adding stays enabled.
  SetListMode(true);
  SetEntryMode(false);
  SetEntryFields({}, {}, {});
}

void TFormToolSetting::MoveTool(QObject *sender) {
  const int row = SelectedRow();
  if (row < 0)
    return;
  const int tag = sender ? sender->property("Tag").toInt() : 0;
  // Row 2 with tag 2 gives 3, with tag 1 gives 1. An unknown tag gives -1, which the range check
  // below turns into no move.
  const int other = tag == 2 ? row + 1 : tag == 1 ? row - 1 : -1;
  if (other >= 0 && other < ZyListBoxTools->count() && other < Tools().Count()) {
    Tools().Exchange(row, other);
    // The rows stay in place and only exchange captions, so no item is taken out and the current
    // row is not disturbed before SelectRow moves it.
    ZyListBoxTools->item(row)->setText(Tools().Items(row).Title);
    ZyListBoxTools->item(other)->setText(Tools().Items(other).Title);
    SelectRow(other);
    // The other button's counter follows the moved row.
    (tag == 2 ? ZyRepeatBtnUp : ZyRepeatBtnDown)->SetCount(other);
  }
  SetListMode(true);
}

void TFormToolSetting::ButtonBrowseClick() {
  if (OpenDialog->exec() == QDialog::Accepted && !OpenDialog->selectedFiles().isEmpty())
    ZyEditCommand->setText(QDir::toNativeSeparators(OpenDialog->selectedFiles().first()));
}

void TFormToolSetting::ButtonAddMacroClick() {
  const QString text = ZyEditCommandParam->text();
  // An empty field becomes "$FILE", while "-x" becomes "-x $FILE"; text already there is kept.
  ZyEditCommandParam->setText(text.isEmpty() ? U8(kFileMacro) : text + " " + U8(kFileMacro));
}

void TFormToolSetting::keyPressEvent(QKeyEvent *event) {
  // Handled before QDialog sees it, since QDialog would close the whole dialog on Esc. During an
  // entry Esc abandons only that entry, and a second Esc closes.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (cancelAnswersEsc_)
      ButtonCancel->click();
    else
      ButtonClose->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Gives the list its Enter, Insert and Delete keys. These are consumed even when the matching
// button is disabled, so they reach neither the list's own handling nor the dialog.
bool TFormToolSetting::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ZyListBoxTools && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ButtonEdit->isEnabled())
        ButtonEditClick();
      return true;
    case Qt::Key_Insert:
      if (ButtonAdd->isEnabled())
        ButtonAddClick();
      return true;
    case Qt::Key_Delete:
      if (ButtonDelete->isEnabled())
        ButtonDeleteClick();
      return true;
    default:
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
