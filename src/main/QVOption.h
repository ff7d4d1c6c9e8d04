#pragma once

// The options dialog. It keeps no copy of the options: showing it reads each
// value from where the program keeps it (application state, its view
// options, or a control of the main window), and OK writes each value back
// and applies it at once. Cancel changes nothing. Made once at start-up and
// shown modally by the Options command.

#include "src/common/QVSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
namespace zy {
class TSelectFolderDialog;
class TZyColorComboBox;
class TZyComboBox;
class TZyFontNameCombo;
class TZyFontSizeCombo;
class TZyFontStyleCombo;
class TZyRepeatBtn;
} // namespace zy

// The three pickers of one font.
struct TQVFontPickers {
  zy::TZyFontNameCombo *Name = nullptr;
  zy::TZyFontStyleCombo *Style = nullptr;
  zy::TZyFontSizeCombo *Size = nullptr;
  void Load(const TQVFontSetting &font) const;
  void Store(TQVFontSetting &font) const;
};

class TFormOption : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 34;

  explicit TFormOption(QWidget *owner = nullptr);

  QTabWidget *PageControlOpt = nullptr;
  // "全    般"
  QWidget *TabSheetGeneral = nullptr;
  QCheckBox *CheckBoxAutoBackup = nullptr;
  QCheckBox *CheckBoxAutoAssocRun = nullptr;
  QCheckBox *CheckBoxTreeNoCache = nullptr;
  QCheckBox *CheckBoxUseSPI = nullptr;
  QGroupBox *GroupBoxKwdWin = nullptr;
  TQVFontPickers KwdWinFont;
  zy::TZyFontNameCombo *ZyFontNameComboKwdWin = nullptr;
  zy::TZyFontStyleCombo *ZyFontStyleComboKwdWin = nullptr;
  zy::TZyFontSizeCombo *ZyFontSizeComboKwdWin = nullptr;
  QCheckBox *CheckBoxKwdWinWordWrap = nullptr;
  QPushButton *ButtonInitAssocIcon = nullptr;
  // "ツリー・リスト設定"
  QWidget *TabSheetTreeView = nullptr;
  QCheckBox *CheckBoxTreeViewFullExpand = nullptr;
  QCheckBox *CheckBoxTreeViewShowButtons = nullptr;
  QCheckBox *CheckBoxTreeViewShowLines = nullptr;
  TQVFontPickers TreeViewFont;
  zy::TZyFontNameCombo *ZyFontNameComboTreeView = nullptr;
  zy::TZyFontStyleCombo *ZyFontStyleComboTreeView = nullptr;
  zy::TZyFontSizeCombo *ZyFontSizeComboTreeView = nullptr;
  QLineEdit *EditRootNodeName = nullptr;
  // "タグ・クラウド"
  QWidget *TabSheetTagCloud = nullptr;
  zy::TZyFontNameCombo *ZyFontNameComboTag = nullptr;
  QComboBox *ComboBoxTagColor = nullptr;
  QCheckBox *CheckBoxTagVisibleCount = nullptr;
  // "スクラップ検索フォルダ"
  QWidget *TabSheetScrapPath = nullptr;
  QLineEdit *EditScrapPath = nullptr;
  QPushButton *ButtonBrowse = nullptr;
  QPushButton *ButtonAddScrapPath = nullptr;
  QPushButton *ButtonModScrapPath = nullptr;
  QListWidget *ListBoxScrapPath = nullptr;
  QPushButton *ButtonDelScrapPath = nullptr;
  zy::TZyRepeatBtn *ZyRepeatBtnScrapPathUp = nullptr;   // Tag 1
  zy::TZyRepeatBtn *ZyRepeatBtnScrapPathDown = nullptr; // Tag 2
  QCheckBox *CheckBoxScrapPathAutoEdit = nullptr;
  zy::TSelectFolderDialog *SelectFolderDialog = nullptr;
  // "テキスト表示"
  QWidget *TabSheetText = nullptr;
  TQVFontPickers TextFont;
  zy::TZyFontNameCombo *ZyFontNameComboText = nullptr;
  zy::TZyFontStyleCombo *ZyFontStyleComboText = nullptr;
  zy::TZyFontSizeCombo *ZyFontSizeComboText = nullptr;
  zy::TZyColorComboBox *ZyColorComboBoxTextForeColor = nullptr;
  zy::TZyColorComboBox *ZyColorComboBoxTextBackColor = nullptr;
  QCheckBox *CheckBoxWordWarp = nullptr;
  QSpinBox *SpinEditTextTabStop = nullptr;
  // "HTML表示"
  QWidget *TabSheetHTML = nullptr;
  zy::TZyComboBox *ZyComboBoxMsHtmlFontSize = nullptr;
  // "WinHelp 目次表示"
  QWidget *TabSheetHlpCnt = nullptr;
  TQVFontPickers HlpCntFont;
  zy::TZyFontNameCombo *ZyFontNameComboHlpCnt = nullptr;
  zy::TZyFontStyleCombo *ZyFontStyleComboHlpCnt = nullptr;
  zy::TZyFontSizeCombo *ZyFontSizeComboHlpCnt = nullptr;
  zy::TZyColorComboBox *ZyColorComboBoxHlpCntForeColor = nullptr;
  zy::TZyColorComboBox *ZyColorComboBoxHlpCntBackColor = nullptr;
  QCheckBox *CheckBoxHlpCntTitleVisible = nullptr;

  QPushButton *ButtonOK = nullptr;
  QPushButton *ButtonCancel = nullptr;

  // 1 once a change was made that needs the shown scrap drawn again.
  int ShowSettingChanged = 0;

  // The help context of the active sheet.
  int HelpContext() const;

  void FormShow();
  void FormCloseQuery();
  void ButtonOkClick();
  void ChangeShowSetting();
  void ButtonInitAssocIconClick();
  void ButtonBrowseClick();
  void EditScrapPathChange();
  void ButtonAddScrapPathClick();
  void ButtonModScrapPathClick();
  void ListBoxScrapPathClick();
  void ButtonDelScrapPathClick();
  // Moves the selected folder; direction from the sender's Tag (1 up, 2 down).
  void ZyRepeatBtnScrapPathUpMouseDown(QObject *sender);

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FitTabs();
  void BuildGeneral();
  void BuildTreeView();
  void BuildTagCloud();
  void BuildScrapPath();
  void BuildText();
  void BuildHTML();
  void BuildHlpCnt();
  int SelectedFolder() const;
  void SelectFolder(int row);
  void UpdateMoveButtons(int row);
  // The folder the edit names, ending in "/", or empty; with a question or
  // message where it is listed already (ignoring keepRow) or missing.
  QString CheckedFolder(int keepRow);

  // The settings of the controls as they were shown; OK writes into it.
  TQVControlSettings settings_;
  bool loading_ = false;
};

// The one instance, made at start-up.
extern TFormOption *FormOption;
