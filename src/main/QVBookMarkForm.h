#pragma once

// The bookmark window: lists every bookmark, adds one to the current book,
// page or scrap, deletes bookmarks and shows the item of one. Modeless and on
// top; made once at start-up, shown by the Bookmark command, closing hides it.
// Each row keeps its bookmark id (Qt::UserRole). Every change also rebuilds
// the main window's bookmark menu.

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

class TFormBookMark : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 29;

  explicit TFormBookMark(QWidget *owner = nullptr);

  QLabel *LabelTitle = nullptr;
  QLineEdit *EditTitle = nullptr;
  QListWidget *ListBoxBookMark = nullptr;
  QMenu *PopupMenuBookMark = nullptr;
  QAction *menuAddBookmark = nullptr;
  QAction *menuDeleteBookMark = nullptr;
  QAction *menuShowBookMark = nullptr;
  QPushButton *ButtonAdd = nullptr;
  QPushButton *ButtonDelete = nullptr;
  QPushButton *ButtonShow = nullptr;
  QPushButton *ButtonClose = nullptr;

  // 1 from creation until the first show.
  int FirstShow = 1;

  // Shows the window, or brings it to the front with a fresh title.
  void ShowWindow();
  // The list again from the database when its row count no longer matches.
  void RefreshList();

  void FormShow();
  void ProposeTitle();
  void UpdateButtons();
  void ButtonAddClick();
  void ButtonDeleteClick();
  void ButtonShowClick();
  void ListBoxBookMarkClick();

protected:
  void showEvent(QShowEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  int SelectedRow() const;
  void SelectRow(int row);
  void RebuildMenu();
};

// The one instance, made at start-up.
extern TFormBookMark *FormBookMark;
