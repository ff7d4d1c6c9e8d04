#pragma once

// The program's message dialog: a main instruction, an optional content text,
// an icon of the dialog type and the chosen buttons in a fixed order with
// fixed captions, placed over its owner window. Not QMessageBox, which
// reorders buttons by role.

#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>

namespace zy {

enum TMsgDlgType { mtWarning = 0, mtError, mtInformation, mtConfirmation, mtCustom };

// A set of buttons: bit i is row i of the button table.
enum TMsgDlgBtn : std::uint16_t {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
};
using TMsgDlgButtons = std::uint16_t;

// Modal results: the answer of a message dialog is the pressed button's id.
enum TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};
inline constexpr int kHelpButtonId = 100;

struct TTaskButton {
  QString caption;
  int id;
};

// The buttons of a set, in row order, with their captions and ids.
QList<TTaskButton> TaskDialogButtons(TMsgDlgButtons buttons);

// The answer of a set that leaves things as they are: cancel, else no, else
// abort, else no to all, else OK; mrNone when the set has none of them.
int SafeAnswer(TMsgDlgButtons buttons);

// The dialog itself (object name "TaskDialog"). Each button's object name is
// "TaskButton<id>"; the first is the default. Esc and the window's close box
// answer SafeAnswer of the buttons shown, and do nothing when it is mrNone.
class TTaskDialog : public QDialog {
  Q_OBJECT
public:
  TTaskDialog(QWidget *owner, const QString &title, const QString &mainInstruction,
              TMsgDlgButtons buttons, TMsgDlgType type, const QString &content);
  TMsgDlgType DialogType() const { return type_; }

  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void Place();

  TMsgDlgType type_;
  int safeAnswer_;
};

// Shows the dialog modally over owner (centred on it, inside its monitor's
// work area; the screen's centre without owner) and answers the pressed
// button's id; the help button answers 0. helpContext is not used by the
// dialog itself. Line breaks may be written "\r\n". A text longer than 2049
// characters is cut, ending in an ellipsis; texts taller than two thirds of
// the screen scroll, so the buttons stay on it.
int TaskDialogMessage(QWidget *owner, const QString &title, const QString &mainInstruction,
                      int helpContext, TMsgDlgButtons buttons, TMsgDlgType type,
                      const QString &content = QString());

} // namespace zy
