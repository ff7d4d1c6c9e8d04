#pragma once

// The database folder dialog: chooses the folder of QV.FDB for the next start
// and can make a new empty database in a folder; the running program stays on
// the database it uses. Made once at start-up and shown modally by the
// Database-settings command.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
namespace zy {
class TSelectFolderDialog;
class TZyEdit;
} // namespace zy

class TFormDBSetting : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 48;

  explicit TFormDBSetting(QWidget *owner = nullptr);

  QLabel *LabelDBPath = nullptr;
  zy::TZyEdit *ZyEditDBPath = nullptr;
  QPushButton *ButtonBrowse = nullptr;
  QPushButton *ButtonNewTables = nullptr;
  QLabel *LabelNewTables = nullptr;
  QLabel *LabelCurrentDB = nullptr;
  QLineEdit *EditCurrentDB = nullptr;
  QPushButton *ButtonOK = nullptr;
  QPushButton *ButtonCancel = nullptr;
  zy::TSelectFolderDialog *SelectFolderDialog = nullptr;

  // The database folder as it was when the dialog was shown.
  QString ShownPath;

  void FormShow();
  void FormClose();
  void ZyEditDBPathChange();
  void ButtonBrowseClick();
  void ButtonOKClick();
  void ButtonNewTablesClick();
  void UpdateButtons();

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  // The typed folder, made when missing and the user agrees; empty to stop.
  QString CheckFolder();
};

// The one instance, made at start-up.
extern TFormDBSetting *FormDBSetting;
