/*
 * Runs the tag editor for the book, page or scrap named by TargetItem, which must be set before
 * the dialog is shown. Each show rebuilds the item line, reloads the suggestions and the item's
 * own tags, and clears Modified. Buttons, the Enter key in the combo box and the Delete key in the
 * list all lead to the same three handlers, run through Guarded. A handler makes its tag call
 * first and updates the list and Modified afterwards, so an exception from the call leaves both as
 * they were.
 */
#include "QVEditTag.h"

#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVPageProp.h"
#include "QVStepRunner.h"
#include "QVWaitCursor.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyListBox.h"
#include "lib/zy/ZyStrUtils.h"
#include "lib/zy/ZyUtils.h"
#include "src/db/QVScheme.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

TFormEditTag *FormEditTag = nullptr;

TFormEditTag::TFormEditTag(QWidget *owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormEditTag"));
  setWindowTitle(QString::fromUtf8("タグ編集"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  SetDialogFont(this, QStringLiteral("Tahoma"), 11);
  InstallHelpKey(this, [] { return kHelpContext; });

  auto *itemLabel = new QLabel(QString::fromUtf8("選択アイテム ： "), this);
  itemLabel->setObjectName(QStringLiteral("LabelSelectedItemLabel"));
  LabelSelectedItem = new QLabel(this);
  LabelSelectedItem->setObjectName(QStringLiteral("LabelSelectedItem"));
  // Names are shown literally, even when they contain something that looks like markup.
  LabelSelectedItem->setTextFormat(Qt::PlainText);
  // The label's text has no say in the width, so a long name cannot stretch the dialog;
  // ShowItemLine shortens it instead.
  LabelSelectedItem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto *tagLabel = new QLabel(QString::fromUtf8("タグ(&T) ：  "), this);
  tagLabel->setObjectName(QStringLiteral("LabelEditTag"));
  ComboBoxEditTag = new QComboBox(this);
  ComboBoxEditTag->setObjectName(QStringLiteral("ComboBoxEditTag"));
  ComboBoxEditTag->setEditable(true);
  // Enter must not put the typed text into the drop-down list, and without a completer the text
  // stays exactly as typed.
  ComboBoxEditTag->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxEditTag->setCompleter(nullptr);
  zy::LimitLength(ComboBoxEditTag, kTagColumnChars);
  ComboBoxEditTag->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  WatchTypedKeys(ComboBoxEditTag, this);
  tagLabel->setBuddy(ComboBoxEditTag);

  ListBoxTags = new zy::TZyListBox(this);
  ListBoxTags->setObjectName(QStringLiteral("ListBoxTags"));
  ListBoxTags->installEventFilter(this);

  auto button = [this](const char *name, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // Dialog buttons are auto-default unless told otherwise, and Enter elsewhere in the dialog
    // could then press one of them.
    b->setAutoDefault(false);
    return b;
  };
  ButtonAdd = button("ButtonAdd", "追加(&A)");
  ButtonModify = button("ButtonModify", "変更(&M)");
  ButtonDelete = button("ButtonDelete", "削除(&D)");
  ButtonClose = button("ButtonClose", "閉じる(&C)");

  connect(ButtonAdd, &QPushButton::clicked, this,
          [this] { Guarded(&TFormEditTag::ButtonAddClick); });
  connect(ButtonModify, &QPushButton::clicked, this,
          [this] { Guarded(&TFormEditTag::ButtonModifyClick); });
  connect(ButtonDelete, &QPushButton::clicked, this,
          [this] { Guarded(&TFormEditTag::ButtonDeleteClick); });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ComboBoxEditTag, &QComboBox::editTextChanged, this, &TFormEditTag::UpdateButtons);
  connect(ListBoxTags, &QListWidget::itemSelectionChanged, this, &TFormEditTag::ListBoxTagsClick);

  auto *grid = new QGridLayout;
  grid->addWidget(itemLabel, 0, 0);
  grid->addWidget(LabelSelectedItem, 0, 1);
  grid->addWidget(tagLabel, 1, 0);
  grid->addWidget(ComboBoxEditTag, 1, 1);
  grid->setColumnStretch(1, 1);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(ButtonAdd);
  buttons->addWidget(ButtonModify);
  buttons->addWidget(ButtonDelete);
  buttons->addStretch(1);
  buttons->addWidget(ButtonClose);
  auto *body = new QHBoxLayout;
  body->addWidget(ListBoxTags, 1);
  body->addLayout(buttons);
  auto *all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addLayout(body, 1);

  setMinimumWidth(kMinWidth);
  resize(kMinWidth, 300);
}

void TFormEditTag::showEvent(QShowEvent *event) {
  // Skipped when the window system shows the window again, since FormShow would reload the tags
  // and lose the record of changes in Modified.
  if (!event->spontaneous())
    FormShow();
  QDialog::showEvent(event);
}

void TFormEditTag::FormShow() {
  TQVWaitCursor wait;
  PlaceKeptWindow(this, FirstShow, 80);
  SetItemLine();
  LoadTags();
  Modified = 0;
  UpdateButtons();
}

// An id of -1 means the target does not reach down to that level. Book "A", page "B", file "c.png"
// and archive "d.zip" give "A > B > c.png ( d.zip )". The single names are also kept in ItemNames,
// which LoadTags offers as suggestions.
void TFormEditTag::SetItemLine() {
  ItemNames.clear();
  const TNodeInfo &t = TargetItem;
  QString text = DM->bkGetBookName(t.BookId);
  ItemNames << text;
  if (t.PageId != -1) {
    const QString page = DM->pgGetPageName(t.BookId, t.PageId);
    ItemNames << page;
    text += QStringLiteral(" > ") + page;
  }
  if (t.ScrapId != -1) {
    QString file;
    QString arc;
    DM->spGetFileName(t.BookId, t.PageId, t.ScrapId, file, arc);
    file = ScrapFileNamePart(file);
    ItemNames << file;
    text += QStringLiteral(" > ") + file;
    if (!arc.isEmpty()) {
      arc = ScrapFileNamePart(arc);
      ItemNames << arc;
      text += QStringLiteral(" ( ") + arc + QStringLiteral(" )");
    }
  }
  itemLine_ = text;
  LabelSelectedItem->setToolTip(text);
  ShowItemLine();
}

void TFormEditTag::ShowItemLine() {
  // Shortened in the middle, as a path is, to the room the label has.
  const int room = std::max(LabelSelectedItem->width(), 20);
  LabelSelectedItem->setText(
      LabelSelectedItem->fontMetrics().elidedText(itemLine_, Qt::ElideMiddle, room));
}

void TFormEditTag::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // Shortened afresh from itemLine_, not from the label's text, so widening the window brings the
  // cut part back.
  ShowItemLine();
}

// Signals are blocked while both lists are filled, so the button states are not refreshed here;
// the caller runs UpdateButtons afterwards.
void TFormEditTag::LoadTags() {
  QStringList all;
  DM->GetAllTags(all);
  all << ItemNames;
  zy::SortUniqueText(all);
  {
    const QSignalBlocker block(ComboBoxEditTag);
    ComboBoxEditTag->clear();
    ComboBoxEditTag->addItems(all);
    // Filling an empty combo box makes its first entry current, which would leave a tag in the
    // edit field.
    ComboBoxEditTag->setCurrentIndex(-1);
    ComboBoxEditTag->setEditText(QString());
  }
  QStringList own;
  DM->GetTags(TargetItem.BookId, TargetItem.PageId, TargetItem.ScrapId, own);
  zy::SortUniqueText(own);
  {
    const QSignalBlocker block(ListBoxTags);
    ListBoxTags->clear();
    ListBoxTags->addItems(own);
  }
  ComboBoxEditTag->lineEdit()->selectAll();
  ComboBoxEditTag->setFocus();
}

void TFormEditTag::UpdateButtons() {
  const bool selected = SelectedListRow(ListBoxTags) >= 0;
  // The text is not trimmed here, so blanks alone enable the button; the handlers trim and check
  // again.
  const bool text = !ComboBoxEditTag->currentText().isEmpty();
  ButtonDelete->setEnabled(selected);
  ButtonAdd->setEnabled(text);
  ButtonModify->setEnabled(selected && text);
}

int TFormEditTag::FindRow(const QString &text) const {
  // Letter case is ignored: "photo" finds a row "Photo". The first match wins.
  for (int i = 0; i < ListBoxTags->count(); ++i)
    if (QString::compare(ListBoxTags->item(i)->text(), text, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TFormEditTag::ButtonAddClick() {
  TQVWaitCursor wait;
  const QString text = zy::TrimBlanks(ComboBoxEditTag->currentText());
  if (text.isEmpty())
    return;
  const int row = FindRow(text);
  // A tag the item already has is only pointed out in the list; nothing is written and Modified
  // stays as it is.
  if (row >= 0) {
    SelectListRow(ListBoxTags, row);
  } else {
    DM->AddTag(TargetItem.BookId, TargetItem.PageId, TargetItem.ScrapId, text);
    ListBoxTags->addItem(text);
    // Making the new row current scrolls it into view. Deselecting it again lets the next Enter
    // add another tag rather than rename this one.
    SelectListRow(ListBoxTags, ListBoxTags->count() - 1);
    SelectListRow(ListBoxTags, -1);
    Modified = 1;
  }
  ComboBoxEditTag->setEditText(QString());
  UpdateButtons();
  ComboBoxEditTag->setFocus();
}

void TFormEditTag::ButtonModifyClick() {
  const int selected = SelectedListRow(ListBoxTags);
  if (selected < 0)
    return;
  TQVWaitCursor wait;
  const QString newText = zy::TrimBlanks(ComboBoxEditTag->currentText());
  const QString oldText = zy::TrimBlanks(ListBoxTags->item(selected)->text());
  // A blank name would leave a tag without a title, and a name another of
  // the item's tags has would give the item that tag twice.
  const int holder = FindRow(newText);
  if (newText.isEmpty() || (holder >= 0 && holder != selected)) {
    if (holder >= 0)
      SelectListRow(ListBoxTags, holder);
    QApplication::beep();
    UpdateButtons();
    return;
  }
  DM->RenameTag(TargetItem.BookId, TargetItem.PageId, TargetItem.ScrapId, oldText, newText);
  ListBoxTags->item(selected)->setText(newText);
  Modified = 1;
  ComboBoxEditTag->setEditText(QString());
  SelectListRow(ListBoxTags, -1);
  UpdateButtons();
  ComboBoxEditTag->setFocus();
}

void TFormEditTag::ButtonDeleteClick() {
  const int selected = SelectedListRow(ListBoxTags);
  if (selected < 0)
    return;
  TQVWaitCursor wait;
  DM->DeleteTag(TargetItem.BookId, TargetItem.PageId, TargetItem.ScrapId,
                zy::TrimBlanks(ListBoxTags->item(selected)->text()));
  {
    const QSignalBlocker block(ListBoxTags);
    // takeItem hands the item over to the caller, so it has to be deleted here. With signals
    // blocked, ListBoxTagsClick does not copy a neighbouring tag into the edit field.
    delete ListBoxTags->takeItem(selected);
  }
  Modified = 1;
  // The row that moved up is selected, so deleting can go on from there. Removing row 2 of three
  // selects row 1; removing the only row gives min(0, -1) = -1, which selects none.
  SelectListRow(ListBoxTags, std::min(selected, ListBoxTags->count() - 1));
  ComboBoxEditTag->setEditText(QString());
  UpdateButtons();
}

void TFormEditTag::ComboBoxEditTagKeyPress() {
  const QString text = zy::TrimBlanks(ComboBoxEditTag->currentText());
  if (text.isEmpty())
    return;
  // Enter refuses any text already in the list, the selected row's own included, so a change of
  // letter case alone needs the button.
  if (FindRow(text) >= 0) {
    QApplication::beep();
    return;
  }
  const bool selected = SelectedListRow(ListBoxTags) >= 0;
  // With a row selected Enter renames it, otherwise it adds a tag.
  Guarded(selected ? &TFormEditTag::ButtonModifyClick : &TFormEditTag::ButtonAddClick);
}

void TFormEditTag::ListBoxTagsClick() {
  // When the selection is empty the typed text is left alone. Filling the field is silent, as
  // UpdateButtons runs once below in either case.
  if (const int row = SelectedListRow(ListBoxTags); row >= 0) {
    const QSignalBlocker block(ComboBoxEditTag);
    ComboBoxEditTag->setEditText(ListBoxTags->item(row)->text());
  }
  UpdateButtons();
}

bool TFormEditTag::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (IsTypedKeyTarget(watched, ComboBoxEditTag) &&
        (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      ComboBoxEditTagKeyPress();
      // Reporting the key as handled keeps the combo box and the dialog from acting on Enter as
      // well.
      return true;
    }
  } else if (event->type() == QEvent::KeyRelease && watched == ListBoxTags) {
    // The key follows the button's state, so it does nothing without a selected tag. The event
    // still goes on to the list.
    if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && ButtonDelete->isEnabled())
      Guarded(&TFormEditTag::ButtonDeleteClick);
  }
  return QDialog::eventFilter(watched, event);
}

void TFormEditTag::Guarded(void (TFormEditTag::*handler)()) {
  // Exceptions must not travel out through Qt's event handling, so they end here. The handler's
  // locals, its wait cursor among them, are already unwound when the report appears.
  try {
    (this->*handler)();
  } catch (...) {
    // The text is fetched inside the catch block, where the exception is still the current one.
    ShowErrorReport(this, CurrentErrorText());
  }
}
