#pragma once

// The page property dialog: on its page sheet the page's title, tags and
// keywords, on its scrap sheet the ordered list of the page's scraps. It
// always edits the page current in AppInf when it is shown, keeps every edit
// in memory and stores the page, its tags and all its scraps in one step on
// OK; Cancel discards everything. Made once at start-up and reused.

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TPageItem;
class TScrapItem;
class TScrapItemList;

namespace zy {
class THtmlTitleReader;
class TZyComboBox;
class TDropTarget;
class TZyRepeatBtn;
} // namespace zy

// The file-name part of a scrap's file or member name (after its last "/"
// or "\").
QString ScrapFileNamePart(const QString &name);

// The filter list of the file dialogs that choose scrap files, each entry
// "description (patterns)" with the patterns in upper and lower case (the
// dialogs hide the pattern part).
QStringList ScrapFileFilters();

// Text read from a file or page of undeclared Japanese encoding: UTF-8 when
// the bytes are UTF-8, else ISO-2022-JP, EUC-JP or Shift-JIS by the code
// detector. A character cut off at the end of the bytes is dropped.
QString DecodeJapaneseText(const QByteArray &bytes);

class TFormPageProperty : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 17;

  explicit TFormPageProperty(QWidget *owner = nullptr);
  ~TFormPageProperty() override;

  // ---- state

  // The page being edited, refilled at every show.
  std::unique_ptr<TPageItem> PageItem;
  // 1 the page sheet first, 2 the scrap sheet first; set by the caller.
  int StartPage = 1;
  bool TitleChanged = false;
  bool KeywordsChanged = false;
  bool ScrapListChanged = false;
  bool SuggestionsStale = true;
  // The archive member picker is open over the dialog.
  bool Busy = false;
  bool ArchivePending = false;
  QString PendingArchiveFile;
  // Signed sort codes of the first four scrap columns.
  std::array<int, 4> SortCodes{-1, -2, -3, -4};

  // ---- use

  // Loads the current page (FormShow) and shows the dialog modally.
  int exec() override;
  // Shows the dialog on its scrap sheet with the files as new rows; a single
  // archive file opens the archive member picker on it once the dialog is on
  // screen. Answers the modal result.
  int AddScrapFiles(const QStringList &files);
  void SetArchiveFile(const QString &fileName);

  // ---- controls: page sheet

  QTabWidget *PageControl = nullptr;
  QWidget *TabSheetPageSetup = nullptr;
  QWidget *TabSheetScrapSetup = nullptr;
  QLineEdit *EditBookName = nullptr;
  zy::TZyComboBox *ZyComboBoxPageTitle = nullptr;
  QLineEdit *EditPageTag = nullptr;
  QPlainTextEdit *MemoKeyword = nullptr;
  QPushButton *ButtonOK = nullptr;
  QPushButton *ButtonCancel = nullptr;

  // ---- controls: scrap sheet

  QLineEdit *EditPageTitleShow = nullptr;
  QLineEdit *EditScrapFile = nullptr;
  QPushButton *ButtonBrowse = nullptr;
  zy::TZyComboBox *ZyComboBoxScrapType = nullptr;
  QCheckBox *CheckBoxAutoScrapType = nullptr;
  QLineEdit *EditArcFileName = nullptr;
  QLabel *LabelArcFileName = nullptr;
  QLineEdit *EditScrapTag = nullptr;
  QPushButton *ButtonAddScrapFile = nullptr;
  QPushButton *ButtonModScrapFile = nullptr;
  zy::TZyRepeatBtn *ZyRepeatBtnUp = nullptr;
  zy::TZyRepeatBtn *ZyRepeatBtnDown = nullptr;
  QPushButton *ButtonDelScrap = nullptr;
  QTreeWidget *ListViewScrapFiles = nullptr;
  QMenu *PopupMenuScrapFiles = nullptr;
  QAction *menuScrapUp = nullptr;
  QAction *menuScrapDown = nullptr;
  QAction *menuScrapDelete = nullptr;

  // ---- page sheet and saving

  void FormShow();
  // Stores the page; on success closes the dialog with OK, on failure
  // reports it and stays open.
  void ButtonOKClick();
  void PageControlChange();
  // Runs the queued opening of the archive member picker.
  void WMSelectArchive();

  // ---- scrap sheet

  void LoadScrapList(const TScrapItemList &scraps, QTreeWidget *listView);
  void SaveScrapList(int book, int page, TScrapItemList &target, QTreeWidget *listView) const;
  void SetScrapFields(const QString &file, const QString &arc, const QString &tags, bool fire);
  void EnableEditEvents(bool on);
  void EditScrapFileChange();
  void CheckBoxAutoScrapTypeClick();
  void ComboBoxScrapTypeChange();
  // tag 1 adds a row, any other tag changes the selected one.
  void ButtonAddModScrapFileClick(int tag);
  void ButtonDelScrapClick();
  void ButtonBrowseClick();
  // The browse dialog's choice: an archive opens the member picker, any
  // other file goes into the entry fields.
  void BrowseChosen(const QString &fileName);
  void ListViewScrapFilesClick();
  void ListViewScrapFilesColumnClick(int column);
  // Compares two rows by a signed sort code: -1, 0 or 1.
  int ListViewScrapFilesCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int code) const;
  // tag 1 moves the selected row up, 2 down.
  void ZyRepeatBtnUpDownMouseDown(int tag);
  // Names too long to store are left out and reported, the others added.
  void AddPendingFiles();
  // False, and nothing set, when the member's path and name or the archive
  // name is too long to store; the caller reports it (ReportTooLong).
  bool SetScrapFromArchive(const QString &archive, const QString &path, const QString &name,
                           bool add);
  // One message naming the names left out for their length; none when empty.
  void ReportTooLong(const QStringList &names);
  void AdoptTitleSuggestion();
  void SelectArcFile(const QString &archive);
  void BuildTitleSuggestions();
  void FocusScrapFile();

  // Title suggestion rules (empty: none).
  static QString TitleFromFileName(const QString &fileName);
  static QString TitleFromTextFile(const QString &fileName);
  static QString TitleFromHtmlFile(const QString &fileName);
  static QString TitleFromHelpContents(const QString &fileName);

  // ---- drop target

  const zy::TDropTarget *DropTarget() const { return dropTarget_; }
  // data dropped at point (in the dialog's coordinates).
  void DropTargetDrop(const QMimeData *data, const QPoint &point);

  // The stored item a row came from; nullptr for a row added here.
  static TScrapItem *RowItem(const QTreeWidgetItem *row);

  void done(int result) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildPageSheet();
  void BuildScrapSheet();
  void BuildButtons();
  // Fills a row's five columns and icon.
  void SetRow(QTreeWidgetItem *row, const QString &file, const QString &typeName,
              const QString &date, const QString &arc, const QString &tags) const;
  QTreeWidgetItem *SelectedRow() const;
  // Selects a row (nullptr: none) without running the row selection.
  void SelectRow(QTreeWidgetItem *row);
  void UpdateRepeatButtons();
  void SetTypeIndex(int index);
  void AddSuggestion(const QString &text, int row);
  void ReadUrlTitle(const QString &url, int row);
  void StopTitleReaders();
  // Enter as the form sees it before the focused control.
  bool FormKeyDown(QObject *watched);

  zy::TDropTarget *dropTarget_ = nullptr;
  bool editEvents_ = true;
  // The width it opened with, and the last one the user gave it.
  int shownWidth_ = 0;
  int userWidth_ = 0;
  // The row each suggestion came from, in the combo's order.
  QList<int> suggestionRows_;
  QList<QPointer<zy::THtmlTitleReader>> titleReaders_;
};

// Made by the program's main block.
extern TFormPageProperty *FormPageProperty;
