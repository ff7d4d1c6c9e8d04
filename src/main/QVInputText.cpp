/*
 * Runs a one-line prompt dialog whose last placement lives in file-level globals, so it passes
 * from one dialog object to the next. A non-spontaneous show leads through showEvent to FormShow,
 * which reads the globals. Both buttons end in done, which has FormClose write them back.
 */
#include "QVInputText.h"

#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/zy/ZyUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

bool InputFirstShow = true;
int InputLeft = 0;
int InputTop = 0;
int InputWidth = 0;
int InputHeight = 0;

TFormInput::TFormInput(QWidget *owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormInput"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetDialogFont(this, QStringLiteral("Tahoma"), 11);

  LabelComment = new QLabel(this);
  LabelComment->setObjectName(QStringLiteral("LabelComment"));
  LabelComment->setTextFormat(Qt::PlainText);
  EditInput = new QLineEdit(this);
  EditInput->setObjectName(QStringLiteral("EditInput"));
  ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto *all = new QVBoxLayout(this);
  all->addWidget(LabelComment);
  all->addWidget(EditInput);
  all->addStretch(1);
  all->addLayout(buttons);

  // One line of input: only the width is the user's to change.
  setMinimumWidth(kMinWidth);
  resize(kMinWidth, sizeHint().height());
  setFixedHeight(sizeHint().height());
}

void TFormInput::SetComment(const QString &text) {
  LabelComment->setText(text);
}

void TFormInput::SetInputText(const QString &text) {
  EditInput->setText(text);
  // This copy is the baseline for IsModified, so typing something and then restoring the same text
  // counts as unmodified.
  GivenText = text;
}

QString TFormInput::GetInputText() const {
  return EditInput->text();
}

bool TFormInput::IsModified() const {
  return EditInput->text() != GivenText;
}

void TFormInput::showEvent(QShowEvent *event) {
  // Spontaneous shows come from the window system, for example on restoring a minimized window.
  // Running FormShow for them would move the window and reselect the text under the user's hands.
  if (!event->spontaneous())
    FormShow();
  QDialog::showEvent(event);
}

void TFormInput::FormShow() {
  TQVWaitCursor wait;
  int left = InputLeft;
  int top = InputTop;
  if (InputFirstShow) {
    const QPoint start = KeptWindowStart(this, 80);
    left = start.x();
    top = start.y();
    InputFirstShow = false;
  } else {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // InputWidth is 0 until a first FormClose, and max then yields 332. The height is fixed by the
    // constructor, so the present one is kept.
    resize(std::max(InputWidth, kMinWidth), height());
  }
  MoveInsideWorkArea(this, left, top);
  EditInput->selectAll();
  EditInput->setFocus();
}

void TFormInput::FormClose() {
  InputLeft = x();
  InputTop = y();
  InputWidth = width();
  InputHeight = height();
}

void TFormInput::done(int result) {
  // QDialog::done hides the window, so the geometry is read before it. A dialog finished without
  // being visible leaves the stored values alone.
  if (isVisible())
    FormClose();
  QDialog::done(result);
}
