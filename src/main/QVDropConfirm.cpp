/*
 * Builds the dialog for registering dropped files and turns the user's choice into DropMode. The
 * constructor only lays out the controls; showEvent calls FormShow, which resets DropMode and
 * offers the choices that fit the selection in AppInf at that moment. OK stores the checked choice
 * before accepting, so the caller reads DropMode after the dialog has closed.
 */
#include "QVDropConfirm.h"

#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TFormDropConfirm::TFormDropConfirm(QWidget *owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormDropConfirm"));
  setWindowTitle(QString::fromUtf8("スクラップファイル登録確認"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetDialogFont(this);
  InstallHelpKey(this, [] { return kHelpContext; });

  Image = new QLabel(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  Image->setFixedSize(40, 40);

  auto *text1 =
      new QLabel(QString::fromUtf8("ドロップされたファイルをスクラップファイルとして、"), this);
  text1->setObjectName(QStringLiteral("Label1"));
  auto *text2 = new QLabel(QString::fromUtf8("登録しますか？"), this);
  text2->setObjectName(QStringLiteral("Label2"));

  auto radio = [this](const char *name, const char *caption) {
    auto *b = new QRadioButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  RadioButtonSelectPage = radio("RadioButtonSelectPage", "選択ページに登録する。");
  RadioButtonNewPage = radio("RadioButtonNewPage", "新規ページを作成し、登録する。");
  RadioButtonNewBook = radio("RadioButtonNewBook", "新規ブック、ページを作成し、登録する。");

  ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ButtonOk, &QPushButton::clicked, this, &TFormDropConfirm::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormDropConfirm::ButtonCancelClick);

  auto *texts = new QVBoxLayout;
  texts->addWidget(text1);
  texts->addWidget(text2);
  texts->addSpacing(8);
  texts->addWidget(RadioButtonSelectPage);
  texts->addWidget(RadioButtonNewPage);
  texts->addWidget(RadioButtonNewBook);
  auto *top = new QHBoxLayout;
  top->addWidget(Image, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  auto *all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addSpacing(8);
  all->addLayout(buttons);
  // The dialog keeps to its layout's size hint, so it fits the captions in the current font and
  // cannot be resized by hand.
  all->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormDropConfirm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore after minimising.
  // Running FormShow for them would throw away the choice already made.
  if (!event->spontaneous())
    FormShow();
}

void TFormDropConfirm::FormShow() {
  // Escape and the title bar's close button reject without passing through ButtonCancelClick, so
  // -1 has to be in place from the start.
  DropMode = -1;
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));

  // A null AppInf counts as nothing selected, the same as an id of -1.
  const bool page = AppInf && AppInf->PageID != -1;
  const bool book = AppInf && AppInf->BookID != -1;
  // With a page selected only the first choice is open. With book 3 and page -1 the new page and
  // the new book are open, and with neither only the new book is.
  RadioButtonSelectPage->setEnabled(page);
  RadioButtonNewPage->setEnabled(!page && book);
  RadioButtonNewBook->setEnabled(!page);
  // The radio buttons share a parent and so exclude each other; checking one also clears the
  // choice of an earlier show. Each branch checks a button that was enabled above.
  if (page)
    RadioButtonSelectPage->setChecked(true);
  else if (book)
    RadioButtonNewPage->setChecked(true);
  else
    RadioButtonNewBook->setChecked(true);

  // The drop came from another program: this window comes to the front.
  raise();
  activateWindow();
  ButtonOk->setFocus();
}

void TFormDropConfirm::ButtonOkClick() {
  if (RadioButtonSelectPage->isChecked())
    DropMode = 1;
  else if (RadioButtonNewPage->isChecked())
    DropMode = 2;
  else if (RadioButtonNewBook->isChecked())
    DropMode = 3;
  accept();
}

void TFormDropConfirm::ButtonCancelClick() {
  DropMode = -1;
  reject();
}
