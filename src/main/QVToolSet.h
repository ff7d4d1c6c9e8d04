#pragma once

// The external tools dialog: keeps the list of tools (title, program,
// parameters with "$FILE" for the scrap file) in AppInf->ToolItems, entry by
// entry; closing it rebuilds the Tools menu. Made, shown modally and released
// by the Configure-tools command.

#include <QDialog>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
namespace zy {
class TZyEdit;
class TZyListBox;
class TZyRepeatBtn;
class TZyToolItems;
} // namespace zy

class TFormToolSetting : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 32;

  explicit TFormToolSetting(QWidget *owner = nullptr);

  QLabel *LabelTools = nullptr;
  zy::TZyListBox *ZyListBoxTools = nullptr;
  QMenu *PopupMenuToolSetting = nullptr;
  QAction *menuTSEdit = nullptr;
  QAction *menuTSAdd = nullptr;
  QAction *menuTSDel = nullptr;
  QAction *menuTSUp = nullptr;                 // Tag 1
  QAction *menuTSDown = nullptr;               // Tag 2
  zy::TZyRepeatBtn *ZyRepeatBtnUp = nullptr;   // Tag 1
  zy::TZyRepeatBtn *ZyRepeatBtnDown = nullptr; // Tag 2
  QPushButton *ButtonEdit = nullptr;
  QPushButton *ButtonAdd = nullptr;
  QPushButton *ButtonDelete = nullptr;
  QPushButton *ButtonClose = nullptr;
  QLabel *LabelTitle = nullptr;
  zy::TZyEdit *ZyEditTitle = nullptr;
  QLabel *LabelCommand = nullptr;
  zy::TZyEdit *ZyEditCommand = nullptr;
  QPushButton *ButtonBrowse = nullptr;
  QLabel *LabelCommandParam = nullptr;
  zy::TZyEdit *ZyEditCommandParam = nullptr;
  QPushButton *ButtonAddMacro = nullptr;
  QPushButton *ButtonOk = nullptr;
  QPushButton *ButtonCancel = nullptr;
  QFileDialog *OpenDialog = nullptr;

  // 0 no entry open, 1 editing the selected tool, 2 adding a new tool.
  int EntryMode = 0;

  void FormShow();
  void FormCloseQuery();
  void ListBoxToolsClick();
  void ButtonEditClick();
  void ButtonAddClick();
  void ButtonDeleteClick();
  // Moves the selected tool; direction from the sender's Tag (1 up, 2 down).
  void MoveTool(QObject *sender);
  void ButtonOKClick();
  void ButtonCancelClick();
  void EditChange();
  void ButtonBrowseClick();
  void ButtonAddMacroClick();

  void SetListMode(bool on);
  void SetEntryMode(bool on);
  void SetEntryFields(const QString &title, const QString &command, const QString &param);
  void SyncRepeatButtons();

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  zy::TZyToolItems &Tools() const;
  int SelectedRow() const;
  // Selects a row (-1: none) without running the row-click handler.
  void SelectRow(int row);
  bool cancelAnswersEsc_ = false;
};
