#pragma once

// Asks for one line of text under a prompt. The caller sets the caption, the
// prompt and the text, shows it modally and reads the text back. The window
// reopens where and as large as it was last closed, for the rest of the run.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormInput : public QDialog {
  Q_OBJECT
public:
  static constexpr int kMinWidth = 332;

  explicit TFormInput(QWidget *owner = nullptr);

  void SetComment(const QString &text);
  // Sets the edit's text and GivenText.
  void SetInputText(const QString &text);
  QString GetInputText() const;
  // The edit's text differs from GivenText (exact comparison).
  bool IsModified() const;

  QString GivenText;

  QLabel *LabelComment = nullptr;
  QLineEdit *EditInput = nullptr;
  QPushButton *ButtonOK = nullptr;
  QPushButton *ButtonCancel = nullptr;

  void FormShow();
  // Stores the window's geometry for the next use.
  void FormClose();

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
};

// The window's last geometry in this run; InputFirstShow until the first show.
extern bool InputFirstShow;
extern int InputLeft;
extern int InputTop;
extern int InputWidth;
extern int InputHeight;
