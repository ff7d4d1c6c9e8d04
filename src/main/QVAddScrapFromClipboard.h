#pragma once

// The clipboard capture dialog: the file name and the format under which the
// clipboard's contents are saved as a new scrap. The Add-from-clipboard
// command makes it, sets the proposed FileName, shows it modally and, on OK,
// saves the clipboard to FileName in the format FileType.

#include <QDialog>
#include <QString>

class QFileDialog;
class QLabel;
class QPushButton;
namespace zy {
class TZyComboBox;
class TZyEdit;
} // namespace zy

class TFormAddScrapFromClipboard : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 42;

  explicit TFormAddScrapFromClipboard(QWidget *owner = nullptr);

  QLabel *LabelFileName = nullptr;
  zy::TZyEdit *ZyEditFileName = nullptr;
  QPushButton *ButtonBrowse = nullptr;
  QLabel *LabelFileType = nullptr;
  // Fixed list; each row's data is its scrap type ordinal.
  zy::TZyComboBox *ZyComboBoxFileType = nullptr;
  QPushButton *ButtonOK = nullptr;
  QPushButton *ButtonCancel = nullptr;
  // The save dialog of the browse button.
  QFileDialog *SaveDialog = nullptr;

  // The file to write; setting it also sets the edit.
  QString FileName() const { return fileName_; }
  void SetFileName(const QString &name);
  // The chosen format's scrap type ordinal, taken on OK (0 before).
  int FileType() const { return fileType_; }

  void FormShow();
  void ButtonBrowseClick();
  void ButtonOKClick();
  void ZyEditFileNameChange();
  void ZyComboBoxFileTypeChange();
  // The name with the extension of the selected format.
  QString FixExtension(const QString &name) const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  int SelectedType() const;
  QString fileName_;
  int fileType_ = 0;
};
