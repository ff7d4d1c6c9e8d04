#pragma once

// What the dialogs ask of the main window: its help routine, the status bar,
// the book caption above the tree, the keyword pane, the selected tree node
// and the refresh after an edit. The dialogs reach the main window only
// through this interface, so each can be shown (and tested) on its own.

#include "QVStepRunner.h" // CurrentErrorText, for the dialogs' error reports

#include <QIcon>
#include <QString>

class QDialog;
class QLineEdit;
class QTreeWidget;
class QWidget;

class IQVMainWindow {
public:
  virtual ~IQVMainWindow() = default;

  // The main window itself (owner and placement of the dialogs).
  virtual QWidget *Form() = 0;
  // TFormMain.ShowHelpTopic: Data, when not 0, is the help context.
  virtual void ShowHelpTopic(int command, int data) = 0;
  // TFormMain.SetStatusText: the first status panel, with a beep when asked.
  virtual void SetStatusText(const QString &text, bool beep) = 0;
  virtual void UpdateStatusInfo(int kind, const QString &name1, const QString &name2) = 0;
  // The caption of LabelTreeTop (the current book's name).
  virtual QString TreeTopCaption() = 0;
  // The keyword pane MemoKeywordWin: its text and whether it holds unsaved
  // typing (TFormMain.IsKeywordModified).
  virtual QString KeywordText() = 0;
  virtual bool IsKeywordModified() = 0;
  virtual void LoadKeyword(bool clear) = 0;
  virtual void ShowKeywordWin(bool show) = 0;
  // The book and page tree (its selected node names the current page).
  virtual QTreeWidget *TreeView() = 0;
  // TFormMain.RefreshSelection for the selected node.
  virtual void RefreshSelection() = 0;
  // An image of the main window's 16 x 16 list.
  virtual QIcon Image16(int index) = 0;
};

// The main window the dialogs talk to: the one installed with
// SetMainWindow, else the program's FormMain; nullptr before either exists
// (the dialogs then place themselves on the screen and skip its refreshes).
IQVMainWindow *MainWindow();
void SetMainWindow(IQVMainWindow *window);
// MainWindow()->Form(), or nullptr.
QWidget *MainForm();

// F1 in the dialog hands its help context to the main window's help routine.
void InstallHelpKey(QDialog *dialog, int helpContext);
void ShowDialogHelp(int helpContext);

// A font of the design: family by its stored name, height in pixels.
void SetDesignFont(QWidget *widget, const QString &family, int pixelHeight);
// "ＭＳ Ｐゴシック", 12 pixels: the font of the dialogs.
void SetDialogFont(QWidget *widget);

// A read-only edit drawn without a frame on the window's colour, passed over
// by the Tab key.
void SetReadOnlyLook(QLineEdit *edit);
// A list's selection drawn as strongly without the focus as with it.
void KeepSelectionVisible(QWidget *view);

// The application's general error report: the error's message, shown over
// owner (the main window without one).
void ShowErrorReport(QWidget *owner, const QString &message);
