#pragma once

// The find-in-text window: finds a string in the scrap the main window shows
// when it is a text, rich-text or WinHelp contents scrap. Made, shown
// modally and released by the Find-text command for each use; its place,
// history and letter-case choice live on in the globals below for the run.

#include "lib/zy/LightStr.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
namespace zy {
class TZyComboBox;
}

class TFormFindText : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 26;

  explicit TFormFindText(QWidget *owner = nullptr);

  QLabel *Label1 = nullptr;
  zy::TZyComboBox *ZyComboBoxFindStr = nullptr;
  QCheckBox *CheckBoxSenseCase = nullptr;
  QPushButton *ButtonFindFirst = nullptr;
  QPushButton *ButtonFindNext = nullptr;
  QPushButton *ButtonCancel = nullptr;

  // The current scrap's type taken at show: 1 text, 2 rich text, 17 WinHelp
  // contents; any other type finds nothing.
  int ScrapType = 0;
  // -1: nothing to continue from; else the place after the last hit.
  int NextStart = -1;
  // The text viewer's search position, moved to each hit.
  int TextLine = 0;
  int TextColumn = 0;
  // The contents node where the next help-contents search starts.
  int NextNode = 0;

  void FormShow();
  void FormCloseQuery();
  void ComboBoxFindStrChange();
  void ButtonFindFirstClick();
  void ButtonFindNextClick();

  // The rich-text viewer's find from start, ignoring letter case; a hit is
  // selected and focused. Answers its position or -1.
  int FindInRichEdit(const QString &text, int start);
  // The text viewer's find from (line, column), which move to the hit.
  // Answers 0 when found, else -1.
  int FindInBigView(const QString &text, int &line, bool senseCase, int &column);
  // The help contents viewer's find from the node index start; answers the
  // found node's index or -1.
  int FindInHelpCnt(const QString &text, int start, bool senseCase);

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ResetSearch();
  // Runs the find of the scrap's type; -1 when nothing was found or the type
  // has no find.
  int FindByType(const QString &text, int start, int node);
  void Found(int result);
};

// Last window position; -9999 each until a window was closed.
extern int FindTextLeft;
extern int FindTextTop;
// The strings searched so far in this run.
extern zy::TLightStrings FindTextHistory;
// The letter-case box's last state.
extern bool FindTextSenseCase;
