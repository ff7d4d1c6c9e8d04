#pragma once

// Lists the members of one archive and takes members of it as scraps of the
// page being edited in the page property dialog: one member into the
// dialog's entry fields (select), or every selected member as new rows at
// once (register). Its placement, column widths and the last member taken
// are kept for the rest of the run.

#include <QDialog>
#include <QString>

#include <array>
#include <climits>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;
class TFormPageProperty;

namespace zyarc {
class TZyArcFileListView;
}

// The picker's placement at its last close; Left and Top INT_MAX: none yet.
struct TPickerPlacement {
  int Left = INT_MAX;
  int Top = INT_MAX;
  int Width = 0;
  int Height = 0;
  std::array<int, 6> ColumnWidths{};
};
// The archive of the last close that had a selection, and the last selected
// row then (-1 none).
struct TPickerLastArchive {
  QString Archive;
  int Index = -1;
};
extern TPickerPlacement PickerPlacement;
extern TPickerLastArchive PickerLastArchive;

class TFormSelectArcFile : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 21;
  static constexpr int kMinWidth = 370;
  static constexpr int kMinHeight = 200;

  // The page property dialog is the owner and takes the members.
  explicit TFormSelectArcFile(TFormPageProperty *owner);

  void SetArcFileName(const QString &name);
  QString GetArcFileName() const;

  // Shows the picker, lists the archive and runs it modally. Errors of the
  // listing pass to the caller with the picker hidden again.
  int exec() override;
  // Placement: the saved one of this run, clamped into the work area, or
  // centred over the main window.
  void PlaceForm();
  // Lists the archive and selects the row taken last time from it.
  void FormShow();
  // FormShow has run to its end.
  bool Listed() const { return listed_; }
  void UpdateButtons();
  void ButtonSelectClick();
  void ButtonRegistClick();
  void menuSelectAllClick();
  void menuDeselectAllClick();
  // The selected rows in list order.
  QList<int> SelectedRows() const;

  // Saves the placement and the last member taken (FormCloseQuery).
  void done(int result) override;

  QWidget *PanelTop = nullptr;
  QLabel *LabelSelectArcFileNameLabel = nullptr;
  QLineEdit *EditArcFileName = nullptr;
  QPushButton *ButtonSelect = nullptr;
  QPushButton *ButtonRegist = nullptr;
  QPushButton *ButtonClose = nullptr;
  zyarc::TZyArcFileListView *ZyArcFileListView = nullptr;
  // Says, above an empty list, why it is empty.
  QLabel *LabelListMessage = nullptr;
  QMenu *PopupMenuSelectArcFile = nullptr;
  QAction *menuSelect = nullptr;
  QAction *menuRegist = nullptr;
  QAction *menuSelectAll = nullptr;
  QAction *menuDeselectAll = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Register();
  void ExplainList();

  TFormPageProperty *page_;
  bool closed_ = false;
  bool listed_ = false;
};
