#pragma once

// Asks where files dropped onto the main window from another program are to
// be registered: into the selected page, into a new page of the selected
// book, or into a new book with a new page. The caller shows it modally and
// reads DropMode.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TFormDropConfirm : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 18;

  explicit TFormDropConfirm(QWidget *owner = nullptr);

  // -1 cancelled or no choice, 1 the selected page, 2 a new page, 3 a new
  // book with a new page.
  int DropMode = -1;

  QLabel *Image = nullptr;
  QRadioButton *RadioButtonSelectPage = nullptr;
  QRadioButton *RadioButtonNewPage = nullptr;
  QRadioButton *RadioButtonNewBook = nullptr;
  QPushButton *ButtonOk = nullptr;
  QPushButton *ButtonCancel = nullptr;

  // The choices offered for the current selection of AppInf, placement and
  // focus; run when the dialog is shown.
  void FormShow();
  void ButtonOkClick();
  void ButtonCancelClick();

protected:
  void showEvent(QShowEvent *event) override;
};
