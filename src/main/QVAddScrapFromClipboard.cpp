/*
 * Lets the user name a file and pick a save format for what the clipboard holds. Each show goes
 * through FormShow, which rebuilds the format list from the clipboard's contents and gives a name
 * already set a matching extension. Choosing another format or browsing for a file passes the name
 * through FixExtension again, so it follows the format. OK fixes the name a last time, keeps the
 * format and asks before an existing file is overwritten; FileName and FileType hold the result
 * from then on.
 */
#include "QVAddScrapFromClipboard.h"

#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "lib/zy/ZyClipToFile.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyEdit.h"
#include "lib/zy/ZyStrUtils.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

namespace {

// The extensions a format keeps and the one it gives otherwise.
struct TFormatExt {
  int type;
  QStringList accepted;
  const char *defaultExt;
};

// A format that FormShow offers needs an entry here: FixExtension returns the name unchanged for a
// type it does not find.
const TFormatExt kFormatExts[] = {
    {cFTYPE_ID_TXT, {".TXT"}, ".txt"},          {cFTYPE_ID_BMP, {".BMP"}, ".bmp"},
    {cFTYPE_ID_JPG, {".JPG", ".JPEG"}, ".jpg"}, {cFTYPE_ID_HTM, {".HTM", ".HTML"}, ".htm"},
    {cFTYPE_ID_PNG, {".PNG"}, ".png"},
};

} // namespace

TFormAddScrapFromClipboard::TFormAddScrapFromClipboard(QWidget *owner) : QDialog(owner) {
  setObjectName("FormAddScrapFromClipboard");
  setWindowTitle(U8("クリップボードからスクラップ追加"));
  SetDialogFont(this);
  setFixedHeight(130);
  setMinimumWidth(398);
  resize(430, 130);

  ZyEditFileName = new zy::TZyEdit(this);
  ZyEditFileName->setObjectName("ZyEditFileName");
  LabelFileName = new QLabel(U8("保存ファイル名(&F) ："), this);
  LabelFileName->setObjectName("LabelFileName");
  LabelFileName->setBuddy(ZyEditFileName);
  ButtonBrowse = new QPushButton("...", this);
  ButtonBrowse->setObjectName("ButtonBrowse");
  ButtonBrowse->setFixedWidth(26);
  // Without auto-default, Enter while this button has the focus presses OK, not Browse.
  ButtonBrowse->setAutoDefault(false);
  ZyComboBoxFileType = new zy::TZyComboBox(this);
  ZyComboBoxFileType->setObjectName("ZyComboBoxFileType");
  LabelFileType = new QLabel(U8("保存形式(&T) ： "), this);
  LabelFileType->setObjectName("LabelFileType");
  LabelFileType->setBuddy(ZyComboBoxFileType);
  ButtonOK = new QPushButton("&OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  // The edit starts empty and emits no textChanged for that, so the disabled state is set by hand.
  ButtonOK->setEnabled(false);
  ButtonCancel = new QPushButton(U8("キャンセル"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonCancel->setAutoDefault(false);

  auto *grid = new QGridLayout(this);
  grid->addWidget(LabelFileName, 0, 0);
  grid->addWidget(ZyEditFileName, 0, 1);
  grid->addWidget(ButtonBrowse, 0, 2);
  grid->addWidget(LabelFileType, 1, 0);
  grid->addWidget(ZyComboBoxFileType, 1, 1, 1, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  grid->addLayout(buttons, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  SaveDialog = new QFileDialog(this);
  SaveDialog->setObjectName("SaveDialog");
  SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  FitFileDialogColumns(SaveDialog);

  connect(ZyEditFileName, &QLineEdit::textChanged, this,
          &TFormAddScrapFromClipboard::ZyEditFileNameChange);
  connect(ZyComboBoxFileType, &QComboBox::currentIndexChanged, this,
          &TFormAddScrapFromClipboard::ZyComboBoxFileTypeChange);
  connect(ButtonBrowse, &QPushButton::clicked, this,
          &TFormAddScrapFromClipboard::ButtonBrowseClick);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormAddScrapFromClipboard::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, [] { return kHelpContext; });
}

// Typing in the edit does not reach fileName_; the text is taken over when a format is chosen or
// OK is pressed. Setting a new text here also enables or disables OK through ZyEditFileNameChange.
void TFormAddScrapFromClipboard::SetFileName(const QString &name) {
  fileName_ = name;
  ZyEditFileName->setText(name);
}

// An empty list gives -1, because the missing row data would read as 0 and could pass for a type
// ordinal.
int TFormAddScrapFromClipboard::SelectedType() const {
  return ZyComboBoxFileType->currentIndex() < 0 ? -1 : ZyComboBoxFileType->currentData().toInt();
}

QString TFormAddScrapFromClipboard::FixExtension(const QString &name) const {
  const int type = SelectedType();
  for (const TFormatExt &f : kFormatExts)
    if (f.type == type)
      return zy::ClipFileName(name, f.accepted, QString::fromLatin1(f.defaultExt));
  return name;
}

void TFormAddScrapFromClipboard::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormAddScrapFromClipboard::FormShow() {
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);
  QStringList filters{QVMessage(65085)};
  // Blocked until the function ends, since filling the list would otherwise run
  // ZyComboBoxFileTypeChange while it is half built. The extension is therefore fixed by hand in
  // the last step.
  const QSignalBlocker block(ZyComboBoxFileType);
  ZyComboBoxFileType->clear();
  auto row = [this](int type) { ZyComboBoxFileType->addItem(ScrapTypeName(type), type); };
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  // The order of these checks decides the preselected format, as row 0 is chosen below: a
  // clipboard with both an image and text starts as JPG, one with text and HTML as TXT.
  if (data && data->hasImage()) {
    row(cFTYPE_ID_JPG);
    row(cFTYPE_ID_BMP);
    row(cFTYPE_ID_PNG);
    filters << QVMessage(65083) << QVMessage(65082) << QVMessage(65084);
  }
  if (data && data->hasText()) {
    row(cFTYPE_ID_TXT);
    filters << QVMessage(65080);
  }
  if (zy::GetHtmlClipboardFormat() >= 0) {
    row(cFTYPE_ID_HTM);
    filters << QVMessage(65081);
  }
  SaveDialog->setNameFilter(QtFileFilter(filters.join('|')));
  if (ZyComboBoxFileType->count() > 0)
    ZyComboBoxFileType->setCurrentIndex(0);
  if (!ZyEditFileName->text().isEmpty())
    SetFileName(FixExtension(ZyEditFileName->text()));
}

void TFormAddScrapFromClipboard::ZyEditFileNameChange() {
  // A name of blanks alone counts as no name.
  ButtonOK->setEnabled(!zy::TrimBlanks(ZyEditFileName->text()).isEmpty());
}

void TFormAddScrapFromClipboard::ZyComboBoxFileTypeChange() {
  if (!ZyEditFileName->text().isEmpty())
    SetFileName(FixExtension(ZyEditFileName->text()));
}

void TFormAddScrapFromClipboard::ButtonBrowseClick() {
  const QString typed = ZyEditFileName->text();
  const QFileInfo info(typed);
  QString start = AppInf->UserSelectDir;
  // An empty edit, or a typed folder that does not exist, leaves UserSelectDir as the starting
  // folder.
  if (!typed.isEmpty() && !info.path().isEmpty() && info.absoluteDir().exists())
    start = info.absolutePath();
  SaveDialog->setDirectory(start);
  SaveDialog->selectFile(typed.isEmpty() ? QString() : info.fileName());
  // OK asks before overwriting; the save dialog's own question would come twice.
  SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  const bool chosen = SaveDialog->exec() == QDialog::Accepted;
  SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
  if (!chosen || SaveDialog->selectedFiles().isEmpty())
    return;
  const QString file = SaveDialog->selectedFiles().first();
  SetFileName(FixExtension(file));
  ZyEditFileName->setFocus();
  ZyEditFileName->selectAll();
  AppInf->UserSelectDir = QFileInfo(file).absolutePath() + "/";
}

void TFormAddScrapFromClipboard::ButtonOKClick() {
  // The extension is fixed before the existence test, so the question concerns the file name the
  // dialog returns, not the name as typed. Answering anything but Yes leaves the dialog open with
  // the fixed name in the edit.
  SetFileName(FixExtension(ZyEditFileName->text()));
  // With no format on offer, the -1 of SelectedType is stored as 0.
  fileType_ = SelectedType() < 0 ? 0 : SelectedType();
  if (QFileInfo::exists(fileName_) && zy::FormMessageDlg(this, QVMessage(65108), zy::mtConfirmation,
                                                         0, zy::mbYes | zy::mbNo) != zy::mrYes)
    return;
  accept();
}
