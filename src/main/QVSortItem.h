#pragma once

// The sort dialog: puts the child books and pages of the current book, or the
// scraps of the current page, in an order chosen by column sorts and moves,
// and stores it by renumbering through the data module (display order is id
// order). Made once at start-up and shown modally by the Sort command.

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
namespace zy {
class TZyComboBox;
class TZyRepeatBtn;
} // namespace zy

class TFormSort : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 33;

  explicit TFormSort(QWidget *owner = nullptr);

  QLabel *LabelSelectItem = nullptr;
  zy::TZyComboBox *ZyComboBoxSortItem = nullptr;
  zy::TZyRepeatBtn *ZyRepeatBtnUp = nullptr;   // Tag 1
  zy::TZyRepeatBtn *ZyRepeatBtnDown = nullptr; // Tag 2
  QTabWidget *PageControl = nullptr;
  QWidget *TabSheetBook = nullptr;
  QWidget *TabSheetPage = nullptr;
  QWidget *TabSheetScrap = nullptr;
  QTreeWidget *ListViewBook = nullptr;
  QTreeWidget *ListViewPage = nullptr;
  QTreeWidget *ListViewScrap = nullptr;
  QPushButton *ButtonOk = nullptr;
  QPushButton *ButtonCancel = nullptr;

  // Set by the Sort command: 1 the scraps of the current page, 0 the books
  // and pages of the current book.
  int PageSelected = 0;
  // 1 once a column was sorted or a row moved in this showing.
  int Changed = 0;
  // One signed code per column: book list [0], page list [1..2], scrap list
  // [3..6]; the absolute value names the column, the sign the direction.
  std::array<int, 7> SortCodes{};
  QTreeWidget *CurrentList = nullptr;

  // The caption of the selected tree node.
  void SetSelectItem(const QString &text);

  void FormShow();
  void FormCloseQuery();
  void ButtonOkClick();
  void ListViewColumnClick(QTreeWidget *list, int column);
  // -1, 0 or 1 by the absolute code; a negative code turns the answer round.
  static int ListViewCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int code);
  void ListViewClick();
  // Moves the selected row; direction from the sender's Tag (1 up, 2 down).
  void ZyRepeatBtnMouseDown(QObject *sender);
  void PageControlChange();
  void ZyComboBoxSortItemChange(int row);
  void FillSortCombo();

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QTreeWidget *MakeList(QWidget *sheet, const char *name);
  int &SortCodeOf(QTreeWidget *list, int column);
  void MarkChanged();
};

// The one instance, made at start-up.
extern TFormSort *FormSort;
