#pragma once

// The main window: the book and page tree (or the tag cloud) on the left, the
// scrap list or one viewer on the right with the keyword pane below, the menu
// bar, the tool bar and the status bar. Its controls carry their design names
// as object names, so the command controller, the viewers and the dialogs
// find them. Start-up (FormCreate) and closing (FormCloseQuery, FormClose)
// are the main window's too.

#include "QVActionManager.h"
#include "QVClipNode.h"
#include "src/common/QVCommon.h"
#include "src/common/QVSettings.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractScrollArea;
class QLabel;
class QMenu;
class QMenuBar;
class QPdfView;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTextEdit;
class QToolBar;
class QToolButton;
class QLineEdit;
class QFileDialog;
class QWheelEvent;
class QFrame;
class QMimeData;
class TBookItem;
class TFormMain;
class TPageItem;
struct TQVCommandLine;

namespace zy {
class OfficeConverter;
class TBigView;
class TImageListItem;
class TImageListView;
class TMenuImgList;
class TSPI;
class TSPIs;
struct TGraphicClass;
class TVistaAltFix;
class TZyRepeatSpeedBtn;
class TQVWebBrowser;
class TDropTarget;
class TZyHelpCntView;
class TZyScrollBox;
class TZyTagCloud;
class TZyTagItem;
} // namespace zy

// The MIME type of a drag of books, pages and scraps inside the window (from
// the tree or the scrap list onto a tree node); the dragged item is the
// source control's selection.
inline constexpr char kNodeDragFormat[] = "application/x-zy-pandrel-drag";

// Pane codes of GetFocusedPane.
enum TFocusedPane {
  fpNone = 0,
  fpTree = 1,
  fpList = 2,
  fpKeyword = 3,
  fpViewer = 4,
  fpEmbedded = 5,
  fpTagCloud = 6,
};

// The book and page tree: in-place editing asks the main window first, the
// edited caption goes through it, and drags of books, pages and scraps end on
// its nodes.
class TQVTreeView : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(bool showButtons READ ShowButtons WRITE SetShowButtons)
  Q_PROPERTY(bool showLines READ ShowLines WRITE SetShowLines)
public:
  explicit TQVTreeView(TFormMain *form, QWidget *parent = nullptr);

  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool on);
  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool on);
  // A right click selects the node under the mouse (on from the first load).
  bool RightClickSelect = false;
  // Whether a caption edit is open.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  // The node at a point of the viewport, taking the whole row (label, icon,
  // button, indent and the space to its right).
  QTreeWidgetItem *NodeAt(const QPoint &pos) const;
  QTreeWidgetItem *ItemOf(const QModelIndex &index) const { return itemFromIndex(index); }

protected:
  bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
  TFormMain *form_;
  bool showButtons_ = true;
  bool showLines_ = true;
};

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  // Builds the window and its controls; the start-up work is FormCreate.
  explicit TFormMain(QWidget *parent = nullptr);
  ~TFormMain() override;

  // ---- start-up (QVMainStartup.cpp)

  // The start-up steps behind the splash. False when the program must end
  // (the user declined a new database, or a step failed and was reported).
  bool FormCreate(const TQVCommandLine &commandLine);
  // Attaches the change handlers, selects the root and installs the message
  // filter; run once when the window is first shown.
  void FormShow();
  void InitImages();
  void AddIconFromResource(zy::TMenuImgList *list, const QString &name);
  void SetActionImage(TActionItem *action, int index);
  void RecreateImageList(zy::TMenuImgList *list);
  void LoadAssocIconCache();
  void AddItemIcons();
  void InitUIFont();
  void MakeBookmarkMenu();
  void InitListView();
  void SPIsSearch(zy::TSPI *spi, bool &accept);
  void SPIsPictureRegister(const QString &ext, zy::TGraphicClass &cls);

  // ---- shutdown (QVMainClose.cpp)

  bool FormCloseQuery();
  void FormClose();
  void SaveAssocIconCache();
  void FormDestroy();

  // ---- the book and page tree (QVMainTree.cpp)

  void TreeViewChange(QTreeWidgetItem *node);
  void RefreshSelection(QTreeWidgetItem *node = nullptr);
  bool TreeViewEditing(QTreeWidgetItem *node);
  // S is the edited text; on return the caption the node keeps.
  void TreeViewEdited(QTreeWidgetItem *node, QString &S);
  void TreeViewExpanding(QTreeWidgetItem *node);
  void TreeViewCollapsing(QTreeWidgetItem *node);
  void TreeViewMouseDown(Qt::MouseButton button, const QPoint &pos);
  void WMPopupTreeMenu();
  void PopupMenuTreeViewPopup();
  void UpdateTreePopup();
  // Drag over the tree: freezes the edit commands' update rules; accepted
  // over a node. The drop runs the move; a drag that ends anywhere gives the
  // update rules back.
  bool TreeViewDragOver(QObject *source, const QPoint &pos);
  void TreeViewDragDrop(QObject *source, const QPoint &pos);
  void TreeViewDragEnd();
  bool CanDropNode(const TNodeInfo &source, const TNodeInfo &target, QTreeWidgetItem *targetNode,
                   QTreeWidgetItem *sourceNode);
  void SelectUp();
  bool IsPageNodeSelected() const;
  QTreeWidgetItem *FindNode(int bookId, int pageId) const;
  QTreeWidgetItem *AddBookNode(QTreeWidgetItem *parent, const TBookItem &book);
  QTreeWidgetItem *AddPageNode(QTreeWidgetItem *bookNode, const TPageItem &page);
  void DeleteNode(QTreeWidgetItem *node);
  void UpdateBookIcons(QTreeWidgetItem *node);
  void ReplaceNodeBookID(int oldId, int newId);
  // A book node that the data module moved to target (its new id newId):
  // placed after the node of lastBookId, the target's last child book before
  // the move, or first when that is 0; the book images follow.
  void MoveBookNode(QTreeWidgetItem *node, QTreeWidgetItem *target, int lastBookId, int oldId,
                    int newId);
  bool IsAncestorNode(QTreeWidgetItem *sourceNode, QTreeWidgetItem *targetNode) const;
  static TNodeInfo NodeInfoOf(const QTreeWidgetItem *node);

  // ---- list, focus, status (QVMainList.cpp)

  int GetFocusedPane() const;
  bool IsTreeMode() const;
  bool IsTagCloudMode() const;
  void SetStatusText(const QString &text, bool beep = false);
  void UpdateStatusInfo(int kind, const QString &name1, const QString &name2);
  void ClearStatusInfo();
  void SetListColumns(zy::TImageListView *list, int mode);
  void FitListColumns(zy::TImageListView *list, int mode);
  // The column widths kept for the next start: those the user chose.
  void StoreListColumnWidths(zy::TImageListView *list);
  void ResetSortState();
  void LoadKeyword(bool clear);
  bool IsKeywordModified() const;
  void ShowKeywordWin(bool show);
  void menuToolItemClick(QObject *sender);
  void menuBookmarkSelectClick(QAction *sender);
  // Shows an item: selects the node of the book or page; with a scrap
  // number, shows that scrap.
  void SelectShow(int bookId, int pageId, int scrapIndex);
  void GotoBookmark(int bookmarkId);
  void ShowHelpTopic(int command, int data);

  // ==== pane: the scrap list, the keyword pane, the tag cloud pane, the
  // scrap-number box, the item clipboard and drops from other programs

  // ---- the scrap list (QVMainList.cpp)

  // Connects the handlers of the list, the keyword pane, the tag cloud and
  // the scrap-number box; run once by the constructor.
  void InitPaneHandlers();
  // The name of the objects that filter the panes' input for this form.
  static constexpr const char *kPaneInputName = "PaneInput";
  // Sorts by the column, flipping its direction in the layout's sort codes.
  void ListViewColumnClick(int column);
  // Captions for column 0, sub-items k - 1 for column k, compared in the
  // user's locale (registration dates as dates); negated for a negative code.
  static int ListViewCompare(const zy::TImageListItem *item1, const zy::TImageListItem *item2,
                             int column, int code);
  // Opens the selected item of a list whose items carry a TNodeInfo: the
  // scrap list or a tree widget used as a list (the search results).
  void ListViewDblClick(QWidget *sender);
  // Enter opens the selected item, Backspace goes up; true when the key was
  // used.
  bool ListViewKeyPress(int key);
  // An in-place edit of a caption; S is the edited text, on return the
  // caption the item keeps.
  void ListViewEdited(zy::TImageListItem *item, QString &S);
  // A caption edit opening: it takes no more than the stored name holds.
  void ListViewEditorCreated(zy::TImageListItem *item, QLineEdit *edit);
  // The open caption editor of the list or of the tree, nullptr when none.
  QLineEdit *ListViewEditor() const;
  QLineEdit *TreeViewEditor() const;
  // Drags the selected item of the list (onto a tree node).
  void ListViewStartDrag();
  // The bookmark menu and, while it shows, the bookmark window's list again
  // (after deletions).
  void RefreshBookmarks();
  // Runs a handler that the toolkit calls; an error on the way is shown as
  // the program shows errors, with the main window as owner.
  void RunReported(const std::function<void()> &work);

  // ---- the keyword pane, the tag cloud pane, the scrap-number box
  // (QVMainPanes.cpp)

  void JvOutlookSplitterViewAndKeywordDblClick();
  void WMToggleKeywordWin();
  void TabSetLeftChange(int newTab);
  void WMRefreshAfterTab();
  void LoadTagCloud();
  // Lists the books, pages and scraps carrying the tag (none: an empty list).
  void ZyTagCloudTagItemClick(zy::TZyTagItem *tagItem);
  void ZyTagCloudCanResize(int &newWidth, int &newHeight, bool &resize);
  void ZyTagCloudClick();
  // The wheel over the tag cloud scrolls as over the picture: Shift
  // sideways, Ctrl by a page.
  void ScrollBoxTagCloudBaseMouseWheel(QWheelEvent *event);
  // Enter in the scrap-number box shows that scrap; true when the key was used.
  bool MaskEditScrapNoKeyPress(int key);
  void ZyRepeatSpeedBtnPriorNextScrapMouseDown();
  void ZyRepeatSpeedBtnPriorNextScrapMouseUp();
  // The handlers of this group's controls; part of InitPaneHandlers.
  void InitKeywordAndTagCloudHandlers();
  // Fits a shown picture to a view area whose size changed: stretched by
  // view size 2 or 3, else at the zoom steps.
  void FitPictureToViewArea();

  // ---- the item clipboard (QVMainClipboard.cpp)

  bool PutClipNode(const TClipNodeInfo &record);
  bool GetClipNode(TClipNodeInfo &record) const;
  // Operation kClipCut or kClipCopy.
  void CutCopyTreeItem(int operation);
  void CutCopyListItem(int operation);
  void ClearCutMark();
  void PasteItems();
  bool CanCutCopy() const;
  bool CanPaste() const;
  QTreeWidgetItem *CopyBook(QTreeWidgetItem *sourceNode, QTreeWidgetItem *targetNode);
  QTreeWidgetItem *CopyPage(QTreeWidgetItem *sourceNode, QTreeWidgetItem *targetNode);
  // The node's handle for the clipboard record (given on first use), and
  // the node with a handle.
  static std::uint32_t NodeHandle(QTreeWidgetItem *node);
  QTreeWidgetItem *FindNodeByHandle(std::uint32_t handle) const;
  static void SetCutMark(QTreeWidgetItem *node, bool cut);

  // ---- drops from other programs (QVMainDrop.cpp)

  void InitDragAndDrop();
  void DropTargetDragOver(const QMimeData *data, Qt::KeyboardModifiers keyState,
                          Qt::DropAction &effect, const QPoint &point);
  // Reads the data; the files or the address are registered once the drop
  // has returned to the program it came from.
  void DropTargetDrop(const QMimeData *data, Qt::KeyboardModifiers keyState, const QPoint &point);
  // The dropped text (hasText) or file names at a point of the window.
  void DropItems(bool hasText, const QString &text, const QStringList &files, const QPoint &point);

  // ==== end of pane

  // The settings kept in the controls, and the controls that hold them.
  TQVControlSettings ControlSettings;
  TQVMainControls MainControls() const;

  // ---- showing a scrap: the viewers of the view area (QVMainView.cpp)

  // The help contents viewer, the view area's mouse handlers and the scrap
  // list's picture handler; run once by the constructor.
  void BuildViewers();
  // The viewers made on first use, each only while its kind is installed
  // and none exists. Once made, a viewer lives as long as the window.
  void CreateWebBrowser(QWidget *parent);
  void CreatePdfViewer();
  void CreateDwfViewer();
  void CreateOfficeViewer();
  // The viewers by their kinds; nullptr while not made.
  zy::TQVWebBrowser *Browser() const;
  QPdfView *PdfViewer() const;
  QPdfView *OfficeDocViewer() const;
  zy::TZyHelpCntView *HelpContents() const;
  // Commands to the shown page: 1 opens the find dialog; copy (12) and
  // select all (17). Nothing without a browser.
  void BrowserCommand(int command);
  void BrowserExecWB(int command, int option);
  // The copy command while the viewer pane has the focus: the selection, or
  // all when nothing is selected; the shown picture.
  void ViewerCopySelectAll();
  void WebBrowserStatusTextChange(const QString &text);
  void WebBrowserNavigateComplete();
  void WebBrowserOnScriptError(zy::TQVWebBrowser *sender, bool &continueScript, bool &showDialog);
  void WhipStreamLoaded();
  void ViewAreaSetFocus(QWidget *sender);
  // Dragging the picture scrolls it (positions in the picture's coordinates).
  void ImageViewMouseDown(const QPoint &pos);
  void ImageViewMouseMove(const QPoint &pos);
  void ImageViewMouseUp();
  // A wheel turn over the text viewer or the picture scroll box scrolls one
  // step per notch: sideways with Shift, a page with Ctrl.
  void ViewerMouseWheel(QAbstractScrollArea *viewer, QWheelEvent *event);
  // The office viewer's document: converting starts at once, the converted
  // copy shows when it is ready; closing gives a running conversion up.
  void OpenOfficeDocument(const QString &fileName);
  void CloseOfficeDocument();
  // The scrap list's OnLoadImage (QVMainThumbs.cpp): the desktop's
  // thumbnail of the item's file, else a picture drawn here for text, HTML
  // and cursor files.
  void ListViewLoadImage(zy::TImageListView *sender, zy::TImageListItem *item, QImage &bitmap,
                         bool &handled);

  zy::OfficeConverter *OfficeConverter = nullptr;
  // The office document being converted or shown.
  QString OfficeFileName;
  // The part of a wheel notch (120) not scrolled yet.
  int WheelRemainder = 0;

  // ---- commands (QVAction*.cpp)

  // The file dialog of the add-scrap command, made on first use.
  QFileDialog *OpenDialog();

  // ---- components

  TActionManager *ActionManager = nullptr;
  TActionItem *ActionAddBook = nullptr;
  TActionItem *ActionAddPage = nullptr;
  TActionItem *ActionAddScrap = nullptr;
  TActionItem *ActionAddScrapFromClipboard = nullptr;
  TActionItem *ActionDelete = nullptr;
  TActionItem *ActionRename = nullptr;
  TActionItem *ActionPropertyPage = nullptr;
  TActionItem *ActionSort = nullptr;
  TActionItem *ActionSaveKeyword = nullptr;
  TActionItem *ActionShellExec = nullptr;
  TActionItem *ActionExit = nullptr;
  TActionItem *ActionCut = nullptr;
  TActionItem *ActionCopy = nullptr;
  TActionItem *ActionPaste = nullptr;
  TActionItem *ActionSelectAll = nullptr;
  TActionItem *ActionPriorScrap = nullptr;
  TActionItem *ActionNextScrap = nullptr;
  TActionItem *ActionFind = nullptr;
  TActionItem *ActionFindText = nullptr;
  TActionItem *ActionBookmark = nullptr;
  TActionItem *ActionVisibleToolbar = nullptr;
  TActionItem *ActionVisibleStatusBar = nullptr;
  TActionItem *ActionKeywordWin = nullptr;
  TActionItem *ActionViewTypeScrapView = nullptr;
  TActionItem *ActionRefresh = nullptr;
  TActionItem *ActionViewStyleLargeIcon = nullptr;
  TActionItem *ActionViewStyleSmallIcon = nullptr;
  TActionItem *ActionViewStyleList = nullptr;
  TActionItem *ActionViewStyleDetail = nullptr;
  TActionItem *ActionZoomIn = nullptr;
  TActionItem *ActionZoomOut = nullptr;
  TActionItem *ActionZoomReset = nullptr;
  TActionItem *ActionZoomFitWindow = nullptr;
  TActionItem *ActionZoomFidWidth = nullptr;
  TActionItem *ActionOption = nullptr;
  TActionItem *ActionConfigDB = nullptr;
  TActionItem *ActionConfigTool = nullptr;
  TActionItem *ActionHelpContents = nullptr;
  TActionItem *ActionHelpKeyword = nullptr;
  TActionItem *ActionAbouut = nullptr;
  TActionItem *ActionHideKeywordWin = nullptr;
  TActionItem *ActionUndo = nullptr;
  TActionItem *ActionViewStyleThumbnail = nullptr;
  TActionItem *ActionSelectUp = nullptr;
  TActionItem *ActionEditTag = nullptr;

  QMenuBar *ActionMainMenuBar = nullptr;
  // The pane that had the focus when the menu bar took it (Alt, a menu key):
  // the commands of an open menu still act on that pane.
  QPointer<QWidget> FocusBeforeMenuBar;
  QMenu *MenuTools = nullptr;     // "ツール(&T)" of the menu bar
  QMenu *MenuViewStyle = nullptr; // "アイコン(&I)"
  QMenu *MenuZoom = nullptr;      // "ズーム(&Z)"
  QToolBar *ControlBar = nullptr;
  QToolButton *ToolButtonBMark = nullptr;
  QToolButton *ToolButtonVIconStyle = nullptr;
  QToolButton *ToolButtonZoomMode = nullptr;
  QLineEdit *MaskEditScrapNo = nullptr;
  zy::TZyRepeatSpeedBtn *ZyRepeatSpeedBtnPriorScrap = nullptr;
  zy::TZyRepeatSpeedBtn *ZyRepeatSpeedBtnNextScrap = nullptr;
  QStatusBar *StatusBar = nullptr;
  QLabel *StatusPanel0 = nullptr; // messages and hints
  QLabel *StatusPanel1 = nullptr; // counts

  QSplitter *JvOutlookSplitterTreeAndView = nullptr;
  QWidget *PanelTree = nullptr;
  QLabel *LabelTreeTop = nullptr;
  TQVTreeView *TreeView = nullptr;
  zy::TZyScrollBox *ScrollBoxTagCloudBase = nullptr;
  zy::TZyTagCloud *ZyTagCloud = nullptr;
  QTabBar *TabSetLeft = nullptr;

  QWidget *PanelViewAreaBase = nullptr;
  QLabel *LabelViewTop = nullptr;
  QSplitter *JvOutlookSplitterViewAndKeyword = nullptr;
  QWidget *PanelViewArea = nullptr;
  zy::TImageListView *ListView = nullptr;
  zy::TBigView *BigViewText = nullptr;
  QTextEdit *RichEditViewRtf = nullptr;
  zy::TZyScrollBox *ZyScrollBoxImgView = nullptr;
  QLabel *ImageView = nullptr;
  QWidget *PanelHelpViewBase = nullptr;
  QLabel *PanelHelpViewTitle = nullptr;
  QWidget *HelpCntView = nullptr; // the help contents viewer, when there is one
  QFrame *PanelKeywordBase = nullptr;
  QPlainTextEdit *MemoKeywordWin = nullptr;

  QMenu *PopupActionBarTreeView = nullptr;
  QMenu *PopupActionBarViewArea = nullptr;
  QMenu *PopupActionBarKeywordWin = nullptr;
  QMenu *PopupActionBarBookmark = nullptr;
  QMenu *PopupActionBarViewStyle = nullptr;
  QMenu *PopupActionBarZoom = nullptr;
  QMenu *menuPopTool = nullptr;        // "ツール(&T)" of the tree popup
  QMenu *menuPVATool = nullptr;        // "ツール(&T)" of the viewer-area popup
  QAction *menuPopView = nullptr;      // the view submenu of the tree popup
  QAction *menuPopShellExec = nullptr; // "open with associated program" there
  // The tree popup's own entries for the shared actions it shows and hides.
  QAction *menuPopAddBook = nullptr;
  QAction *menuPopAddPage = nullptr;
  QAction *menuPopAddScrap = nullptr;
  QAction *menuPopFind = nullptr;
  QAction *menuPopCut = nullptr;
  QAction *menuPopCopy = nullptr;
  QAction *menuPopPaste = nullptr;
  QAction *menuPopDelete = nullptr;
  QAction *menuPopRename = nullptr;

  zy::TMenuImgList *ImageList16x16 = nullptr;
  zy::TMenuImgList *ImageList16x16Disabled = nullptr;
  zy::TMenuImgList *ImageListTabSet = nullptr;
  zy::TMenuImgList *ImageList32x32 = nullptr;
  // The image plug-in host: the plug-ins found beside the program.
  std::unique_ptr<zy::TSPIs> SPIs;
  zy::TVistaAltFix *VistaAltFix = nullptr;

  // ---- fields

  bool InModal = false;
  QPoint ImageDragStart{2147483647, 2147483647};
  zy::TDropTarget *DropTarget = nullptr;
  QWidget *WebBrowser = nullptr;
  QWidget *WebSurface = nullptr; // never shown: see BuildViewers
  QWidget *PDFView = nullptr;
  QWidget *DWFView = nullptr;
  QWidget *OfficeViewer = nullptr;
  std::array<int, 4> BookSortCodes{};
  std::array<int, 6> TagSortCodes{};
  std::array<int, 5> PageSortCodes{};
  // The search and bookmark windows, once they exist (their units set them).
  QPointer<QWidget> SearchWindow;
  QPointer<QWidget> BookmarkWindow;
  // Whether start-up has run to its end (the window may be shown).
  bool Started = false;

signals:
  // The window has been shown with its tree (after FormShow).
  void Shown();
  // Closing has run to its end (after FormClose).
  void Closed();

protected:
  void showEvent(QShowEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TQVTreeView;
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildPanes();
  void BuildPopups();
  void BuildStatusBar();
  // The change handlers of the tree and the list, the expand handlers of
  // the tree and the form's resize handler, attached once the window shows.
  void AttachTreeChange(bool attach);
  void AttachListChange(bool attach);
  void AttachExpandHandlers(bool attach);
  void ListViewChange();
  void FormResize();
  // Start-up steps behind the splash; throw on failure.
  bool RunStartupSteps(const TQVCommandLine &commandLine);
  // Keeps the last geometry of the normal window for the settings, so that
  // closing while maximised stores the normal window's place.
  void TrackNormalGeometry();
  void CreateTempFolder();

  bool shown_ = false;
  bool closing_ = false;
  QMetaObject::Connection treeChange_;
  QMetaObject::Connection expanded_;
  QMetaObject::Connection collapsed_;
  QMetaObject::Connection listChange_;
  bool resizeAttached_ = false;
  QFileDialog *openDialog_ = nullptr;
  bool messageFilterAttached_ = false;
  bool dragFrozen_ = false;
};

// The main window, from its creation by the program's main block.
extern TFormMain *FormMain;

// Unit set-up and tear-down: AppInf and Action before any window; freed
// after the windows are gone.
void QVMainInitialization();
void QVMainFinalization();
