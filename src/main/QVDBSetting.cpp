/*
 * Chooses the folder the database is opened from at the next start, or makes an empty database in
 * a folder, while the running connection stays where it is. Showing the dialog loads the stored
 * folder into the edit field, and each change of the text decides again whether OK and the create
 * button can be used. Both go through CheckFolder, which may make the folder, before they touch
 * the database or application state. Only OK stores the choice; creating a database leaves the
 * dialog open so that OK can follow.
 */
#include "QVDBSetting.h"

#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/zy/FoldrDlg.h"
#include "lib/zy/ZyEdit.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormDBSetting *FormDBSetting = nullptr;

namespace {} // namespace

TFormDBSetting::TFormDBSetting(QWidget *owner) : QDialog(owner) {
  setObjectName("FormDBSetting");
  setWindowTitle(U8("データベースの設定"));
  SetDialogFont(this);
  setFixedSize(470, 190);

  ZyEditDBPath = Place(new zy::TZyEdit(this), "ZyEditDBPath", 12, 30, 410, 22);
  LabelDBPath =
      Place(new QLabel(U8("データベースのフォルダ(&D) ： "), this), "LabelDBPath", 12, 10, 300, 20);
  LabelDBPath->setBuddy(ZyEditDBPath);
  ButtonBrowse = Place(new QPushButton("...", this), "ButtonBrowse", 426, 29, 30, 24);
  ButtonNewTables =
      Place(new QPushButton(U8("新規作成(&N)"), this), "ButtonNewTables", 12, 64, 100, 25);
  LabelNewTables =
      Place(new QLabel(U8("指定されたフォルダにデータベースファイルを作成します。"), this),
            "LabelNewTables", 120, 66, 336, 20);
  LabelCurrentDB =
      Place(new QLabel(U8("現在のフォルダ： "), this), "LabelCurrentDB", 12, 106, 100, 20);
  EditCurrentDB = Place(new QLineEdit(this), "EditCurrentDB", 114, 106, 342, 20);
  EditCurrentDB->setReadOnly(true);
  EditCurrentDB->setFrame(false);
  ButtonOK = Place(new QPushButton("&OK", this), "ButtonOK", 286, 150, 80, 25);
  ButtonOK->setDefault(true);
  ButtonCancel = Place(new QPushButton(U8("キャンセル"), this), "ButtonCancel", 376, 150, 80, 25);
  // Qt makes buttons in a dialog auto-default, so one of these with the focus would take the Enter
  // key from OK.
  for (QPushButton *b : {ButtonBrowse, ButtonNewTables, ButtonCancel})
    b->setAutoDefault(false);
  SelectFolderDialog = new zy::TSelectFolderDialog(this);
  SelectFolderDialog->setObjectName("SelectFolderDialog");
  SelectFolderDialog->Title = U8("データベースを格納するフォルダを選択して下さい。");

  connect(ZyEditDBPath, &QLineEdit::textChanged, this, &TFormDBSetting::ZyEditDBPathChange);
  connect(ButtonBrowse, &QPushButton::clicked, this, &TFormDBSetting::ButtonBrowseClick);
  connect(ButtonNewTables, &QPushButton::clicked, this, &TFormDBSetting::ButtonNewTablesClick);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormDBSetting::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, [] { return kHelpContext; });
}

void TFormDBSetting::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormDBSetting::FormShow() {
  TQVWaitCursor wait;
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);
  // After a change stored in this run the folder in use stays shown.
  if (AppInf->DBPathChange == 0 || AppInf->DBPathChange == 2)
    EditCurrentDB->setText(AppInf->DBPath);
  // Set before the edit field is filled: setText can emit textChanged, and UpdateButtons then
  // compares with ShownPath.
  ShownPath = AppInf->DBPath;
  ZyEditDBPath->setText(AppInf->DBPath);
  // Needed even after setText, which emits nothing when the text is the same as at the last
  // showing.
  UpdateButtons();
}

// accept and reject both end here, so the status text is cleared whichever way the dialog closes.
void TFormDBSetting::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TFormDBSetting::FormClose() {
  ClearStatusText();
}

void TFormDBSetting::ZyEditDBPathChange() {
  UpdateButtons();
}

// With the stored folder or no text in the field there is nothing to change, so both actions are
// off.
void TFormDBSetting::UpdateButtons() {
  const QString text = ZyEditDBPath->text();
  const bool other = !text.isEmpty() && !SameFolder(text, ShownPath);
  ButtonOK->setEnabled(other);
  ButtonNewTables->setEnabled(other);
}

void TFormDBSetting::ButtonBrowseClick() {
  BrowseFolderInto(SelectFolderDialog, ZyEditDBPath);
}

QString TFormDBSetting::CheckFolder() {
  const QString typed = ZyEditDBPath->text();
  // A relative name would point elsewhere when the next start runs in
  // another working folder.
  const QString folder = QDir::cleanPath(QDir(typed).absolutePath());
  if (QDir(folder).exists())
    return folder;
  if (zy::FormMessageDlg(this, QVMessage(65133, {typed}), zy::mtConfirmation, 0,
                         zy::mbYes | zy::mbNo) != zy::mrYes)
    return {};
  // mkdir makes only the last level: with "/a" missing, "/a/b" fails and message 65134 is shown.
  if (!QDir().mkdir(folder)) {
    zy::FormMessageDlg(this, QVMessage(65134, {typed}), zy::mtError, 0, zy::mbOK);
    return {};
  }
  return folder;
}

void TFormDBSetting::ButtonOKClick() {
  TQVWaitCursor wait;
  const QString folder = CheckFolder();
  if (folder.isEmpty())
    return;
  // OK takes only a folder that already holds a database file; for an empty one the user has to
  // run the create button first.
  if (!TDM::DBFileExists(folder)) {
    zy::FormMessageDlg(this, QVMessage(65135), zy::mtError, 0, zy::mbOK);
    return;
  }
  zy::FormMessageDlg(this, QVMessage(65106), zy::mtInformation, 0, zy::mbOK);
  AppInf->SetDBPath(folder);
  AppInf->DBPathChange = 1;
  accept();
}

void TFormDBSetting::ButtonNewTablesClick() {
  TQVWaitCursor wait;
  const QString folder = CheckFolder();
  if (folder.isEmpty())
    return;
  if (TDM::DBFileExists(folder) && zy::FormMessageDlg(this, QVMessage(65107), zy::mtConfirmation, 0,
                                                      zy::mbYes | zy::mbNo) != zy::mrYes)
    return;
  // With false the connection goes back to the file in use once the new one is made.
  DM->CreateDatabase(folder, false);
}
