#pragma once

// The search window: finds books by name, pages by title and keywords, and
// scraps by file name, type, registration date and contained text, through
// the data module, which fills the result list row by row while window events
// go on. Modeless and on top; made once at start-up and shown by the Find
// command. While a search runs AppInf->FindStatus is 2 (1 once a stop was
// asked for), and neither this window nor the main window closes.

#include <QDate>
#include <QDialog>

#include <array>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
namespace zy {
class TZyComboBox;
}

class TFormFind : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 24;
  static constexpr int kTopHeight = 161; // the criteria panel
  static constexpr int kExpandedHeight = 370;

  explicit TFormFind(QWidget *owner = nullptr);

  QWidget *PanelTop = nullptr;
  QWidget *PanelClient = nullptr;
  QTabWidget *PageControlFind = nullptr;
  QWidget *TabSheetFindBook = nullptr;
  QWidget *TabSheetFindPage = nullptr;
  QWidget *TabSheetFindScrap = nullptr;
  zy::TZyComboBox *ZyComboBoxFindBook = nullptr;
  zy::TZyComboBox *ZyComboBoxBOpt = nullptr;
  zy::TZyComboBox *ZyComboBoxBOpr = nullptr;
  zy::TZyComboBox *ZyComboBoxFindPage = nullptr;
  QGroupBox *GroupBoxTarget = nullptr;
  QCheckBox *CheckBoxTargetTitle = nullptr;
  QCheckBox *CheckBoxTargetKeyword = nullptr;
  zy::TZyComboBox *ZyComboBoxpOpt = nullptr;
  zy::TZyComboBox *ZyComboBoxPOpr = nullptr;
  zy::TZyComboBox *ZyComboBoxFindScrap = nullptr;
  zy::TZyComboBox *ZyComboBoxScrapType = nullptr;
  QLabel *LabelGrep = nullptr;
  zy::TZyComboBox *ZyComboBoxGrep = nullptr;
  zy::TZyComboBox *ZyComboBoxGrepOpt = nullptr;
  QCheckBox *CheckBoxScrapDate = nullptr;
  QDateEdit *DateTimePickerFrom = nullptr;
  QLabel *LabelDateFrom = nullptr;
  QDateEdit *DateTimePickerTo = nullptr;
  QPushButton *ButtonExecFind = nullptr;
  QPushButton *ButtonClose = nullptr;
  QLabel *LabelFindResultNum = nullptr;
  QTreeWidget *ListViewFindResult = nullptr;

  // 1 from creation until the first show.
  int FirstShow = 1;
  // 1 once a search started in this showing (the window may grow then).
  int Expanded = 0;
  // 10 books, 20 pages, 30 scraps.
  int SheetCode = 10;
  // One signed code per result column: books [0], pages [1..3], scraps [4..9].
  std::array<int, 10> SortCodes{};

  // Shows the window, or brings it to the front.
  void ShowFindWindow();

  void FormShow();
  // False refuses closing (a search runs).
  bool FormCloseQuery();
  void FormClose();
  void ButtonExecFindClick();
  void ComboBoxFindStringChange();
  void CheckBoxTargetClick();
  void CheckBoxScrapDateClick();
  void ComboBoxScrapTypeChange(int row);
  void PageControlFindChange();
  void ListViewFindResultColumnClick(int column);
  static int ListViewFindResultCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b,
                                       int code);
  void ListViewFindResultPageDblClick();

  bool UpdateExecButton();
  // The dates to search between, earlier first; null dates when the date
  // box is not ticked.
  void GetDateRange(QDate &from, QDate &to) const;
  void AddFindHistory(const QString &text);
  void SaveFindOptions();
  void EndFind();
  void StopFind();
  // "結果 ： n 件" under the buttons, as wide as its text and inside the window.
  void ShowResultCount(int count);

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildBookSheet();
  void BuildPageSheet();
  void BuildScrapSheet();
  void LoadFindOptions();
  void StartFind();
  void ClearResults();
  void SetLimits();
  void PlaceResultCount();
  zy::TZyComboBox *SheetCombo() const;
  int &SortCodeOf(int column);
};

// The one instance, made at start-up.
extern TFormFind *FormFind;
