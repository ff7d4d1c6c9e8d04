/*
 * Searches the scrap on show for a typed string, from its start or onward from the last hit, in
 * one of three viewers reached through FormLink(). Showing the window takes over the scrap's type
 * and the place, history and letter-case choice kept in the globals; closing writes those three
 * back. ButtonFindFirstClick clears the search position and ButtonFindNextClick goes on from it,
 * both by way of FindByType, and Found moves the position past each hit. A find answers -1 for no
 * hit, and FindByType answers -2 for a type without a find.
 */
#include "QVFindText.h"

#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "lib/platform/SjisCodec.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ZyHelpCntView.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

int FindTextLeft = -9999;
int FindTextTop = -9999;
zy::TLightStrings FindTextHistory;
bool FindTextSenseCase = false;

namespace {

QPushButton *button(QWidget *parent, const char *name, const char *caption, int x, int y) {
  auto *b = new QPushButton(U8(caption), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 88, 25);
  return b;
}

} // namespace

TFormFindText::TFormFindText(QWidget *owner) : QDialog(owner) {
  setObjectName("FormFindText");
  setWindowTitle(U8("スクラップ内を検索"));
  SetDialogFont(this);
  setFixedSize(376, 104);

  ZyComboBoxFindStr = new zy::TZyComboBox(this);
  ZyComboBoxFindStr->setObjectName("ZyComboBoxFindStr");
  ZyComboBoxFindStr->setEditable(true);
  // Enter must not add the typed string by itself: ButtonFindFirstClick adds it, after checking
  // that the list lacks it.
  ZyComboBoxFindStr->setInsertPolicy(QComboBox::NoInsert);
  ZyComboBoxFindStr->setCompleter(nullptr); // no automatic completion
  ZyComboBoxFindStr->setGeometry(8, 28, 260, 22);
  Label1 = new QLabel(U8("検索する文字列(&S) ："), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 8, 260, 18);
  Label1->setBuddy(ZyComboBoxFindStr);

  CheckBoxSenseCase = new QCheckBox(U8("大文字小文字を区別する(&A)"), this);
  CheckBoxSenseCase->setObjectName("CheckBoxSenseCase");
  CheckBoxSenseCase->setGeometry(8, 66, 260, 20);

  ButtonFindFirst = button(this, "ButtonFindFirst", "検索(&F)", 280, 8);
  ButtonFindNext = button(this, "ButtonFindNext", "次を検索(&N)", 280, 38);
  ButtonCancel = button(this, "ButtonCancel", "閉じる(&C)", 280, 70);

  connect(ZyComboBoxFindStr, &QComboBox::editTextChanged, this,
          &TFormFindText::ComboBoxFindStrChange);
  WatchTypedKeys(ZyComboBoxFindStr, this);
  connect(ButtonFindFirst, &QPushButton::clicked, this, &TFormFindText::ButtonFindFirstClick);
  connect(ButtonFindNext, &QPushButton::clicked, this, &TFormFindText::ButtonFindNextClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, [] { return kHelpContext; });
}

void TFormFindText::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormFindText::FormShow() {
  if (FindTextLeft == -9999 || FindTextTop == -9999) {
    const QPoint start = KeptWindowStart(this, 40);
    FindTextLeft = start.x();
    FindTextTop = start.y();
  }
  MoveInsideWorkArea(this, FindTextLeft, FindTextTop);

  ScrapType = AppInf ? AppInf->ScrapType : 0;
  // Only the finds of these two types take a letter-case flag; for other types the box is greyed
  // here and unticked below.
  const bool caseChoice = ScrapType == cFTYPE_ID_TXT || ScrapType == cFTYPE_ID_HLP;
  CheckBoxSenseCase->setEnabled(caseChoice);

  {
    // Filling the list changes the edit text, which would run ComboBoxFindStrChange; the buttons
    // and the search position are set once below instead.
    const QSignalBlocker block(ZyComboBoxFindStr);
    ZyComboBoxFindStr->clear();
    QStringList history;
    FindTextHistory.AssignTo(history);
    const QString text = ZyComboBoxFindStr->currentText();
    ZyComboBoxFindStr->addItems(history);
    // Adding items to an empty combo box makes the first one current and shows it in the edit
    // field; this and the next line undo that.
    ZyComboBoxFindStr->setCurrentIndex(-1);
    ZyComboBoxFindStr->setEditText(text);
  }
  ZyComboBoxFindStr->setFocus();
  ZyComboBoxFindStr->lineEdit()->selectAll();
  ButtonFindFirst->setEnabled(!ZyComboBoxFindStr->currentText().isEmpty());
  ButtonFindNext->setEnabled(false);
  CheckBoxSenseCase->setChecked(caseChoice && FindTextSenseCase);
  ResetSearch();
}

// The close button, Escape and the title bar all end here through QDialog::reject, so the window's
// state is stored on each of these ways out.
void TFormFindText::done(int result) {
  FormCloseQuery();
  QDialog::done(result);
}

void TFormFindText::FormCloseQuery() {
  hide();
  FindTextLeft = x();
  FindTextTop = y();
  FindTextSenseCase = CheckBoxSenseCase->isChecked();
  QStringList history;
  for (int i = 0; i < ZyComboBoxFindStr->count(); ++i)
    history << ZyComboBoxFindStr->itemText(i);
  FindTextHistory.Assign(history);
}

bool TFormFindText::eventFilter(QObject *watched, QEvent *event) {
  if (IsTypedKeyTarget(watched, ZyComboBoxFindStr) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!ZyComboBoxFindStr->currentText().isEmpty())
        ButtonFindFirstClick();
      // Enter is used up even when the field is empty; passed on, it could also press the dialog's
      // default button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// NextNode is left alone: a first search passes node 0 itself, and Found sets NextNode before a
// next search can read it.
void TFormFindText::ResetSearch() {
  NextStart = -1;
  TextColumn = 0;
  TextLine = 0;
}

// A hit of the old string is no place to continue the new one from, so Next stays off until First
// finds something.
void TFormFindText::ComboBoxFindStrChange() {
  ButtonFindFirst->setEnabled(!ZyComboBoxFindStr->currentText().isEmpty());
  ButtonFindNext->setEnabled(false);
  ResetSearch();
}

// Each type keeps its position elsewhere: rich text uses start, help contents use node, and plain
// text ignores both and works on TextLine and TextColumn.
int TFormFindText::FindByType(const QString &text, int start, int node) {
  switch (ScrapType) {
  case cFTYPE_ID_RTF:
    return FindInRichEdit(text, start);
  case cFTYPE_ID_TXT:
    return FindInBigView(text, TextLine, CheckBoxSenseCase->isChecked(), TextColumn);
  case cFTYPE_ID_HLP:
    return FindInHelpCnt(text, node, CheckBoxSenseCase->isChecked());
  default:
    return -2; // no find for this type
  }
}

// Steps one place past the hit, not past the whole string, so overlapping hits count: in rich text
// "aaa", the string "aa" is found at 0 and then at 1. For plain text result is 0, so NextStart
// becomes 1 and merely says that a search can go on; the step that matters there is TextColumn.
void TFormFindText::Found(int result) {
  ButtonFindNext->setEnabled(true);
  NextStart = result + 1;
  TextColumn += 1;
  NextNode = result + 1;
}

void TFormFindText::ButtonFindFirstClick() {
  ClearStatusText();
  ResetSearch();
  const QString text = ZyComboBoxFindStr->currentText();
  // MatchFixedString ignores letter case, so "ABC" is not added when "abc" is already in the list.
  if (!text.isEmpty() && ZyComboBoxFindStr->findText(text, Qt::MatchFixedString) < 0) {
    const QSignalBlocker block(ZyComboBoxFindStr);
    ZyComboBoxFindStr->addItem(text);
    ZyComboBoxFindStr->setEditText(text);
  }
  const int r = FindByType(text, 0, 0);
  if (r == -2)
    return;
  if (r == -1) {
    ZyComboBoxFindStr->lineEdit()->selectAll();
    FormLink()->SetStatusText(QVMessage(65094), true);
    ButtonFindNext->setEnabled(false);
    return;
  }
  Found(r);
  // FindInRichEdit gives the focus to the viewer; taking it back lets the user repeat the search
  // from the keyboard.
  ButtonFindNext->setFocus();
}

void TFormFindText::ButtonFindNextClick() {
  ClearStatusText();
  if (NextStart == -1)
    return;
  const int r = FindByType(ZyComboBoxFindStr->currentText(), NextStart, NextNode);
  if (r == -2)
    return;
  if (r == -1) {
    FormLink()->SetStatusText(QVMessage(65094), true);
    ButtonFindNext->setEnabled(false);
    // There is no wrap to the start: NextStart is -1 again, and only First begins a new round.
    ResetSearch();
    NextNode = 0;
    return;
  }
  Found(r);
}

int TFormFindText::FindInRichEdit(const QString &text, int start) {
  QTextEdit *rich = FormLink()->RichEditViewRtf();
  if (!rich || text.isEmpty())
    return -1;
  const QTextCursor hit = rich->document()->find(text, start);
  if (hit.isNull())
    return -1;
  rich->setFocus();
  QTextCursor select(rich->document());
  select.setPosition(hit.selectionStart());
  // The selection is rebuilt from the hit's start and the string's length: 3 characters found at
  // 10 select 10 to 13.
  select.setPosition(hit.selectionStart() + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
  rich->setTextCursor(select);
  return hit.selectionStart();
}

int TFormFindText::FindInBigView(const QString &text, int &line, bool senseCase, int &column) {
  zy::TBigView *view = FormLink()->BigViewText();
  if (!view)
    return -1;
  view->ClearSelection();
  // No value means the string has no byte form to search for, which counts as not found.
  const std::optional<std::string> sjis = view->Lines().NeedleBytes(text);
  return sjis && view->FindText(*sjis, line, senseCase ? 2 : 0, column) ? 0 : -1;
}

int TFormFindText::FindInHelpCnt(const QString &text, int start, bool senseCase) {
  // The link hands out a plain QWidget; the cast gives null both without a viewer and for a widget
  // of another class, and either way the answer is -1.
  auto *view = qobject_cast<zy::TZyHelpCntView *>(FormLink()->HelpCntView());
  return view ? view->FindNode(start, text, senseCase) : -1;
}
