// Start-up of the main window: the steps behind the splash (settings, the
// database folder and file, the copy of the database, the icon cache, the
// temporary folder, the tree), then the show handler that attaches the
// change handlers and selects the root.

#include "QVAbout.h"
#include "QVAction.h"
#include "QVCommandLine.h"
#include "QVConvFBInterface.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVNodeImages.h"
#include "QVResImages.h"
#include "QVStepRunner.h"
#include "QVTreeCache.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/platform/UserFolders.h"
#include "lib/viewers/ImageListView.h"
#include "lib/viewers/PictureFormats.h"
#include "lib/viewers/SPIs.h"
#include "lib/zy/MenuImgList.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {

// ImageList16x16 in index order.
const char *const kSmallImages[] = {
    "PAGES",
    "BOOK_OPEN",
    "BOOK_CLOSE",
    "BOOK",
    "PAGE_ADD",
    "PAGE_EDIT",
    "DELETE",
    "RENAME",
    "CUT_CLIPBOARD",
    "COPY_CLIPBOARD",
    "PASTE_CLIPBOARD",
    "PREV_SCRAP",
    "NEXT_SCRAP",
    "FIND",
    "FIND_TEXT",
    "UP_FOLDER",
    "BOOKMARK",
    "SHOW_LARGE_ICON",
    "SHOW_SMALL_ICON",
    "SHOW_LIST",
    "SHOW_DETAIL",
    "SORT",
    "OPTION",
    "HELP",
    "COMMENT_CHECK",
    "ZOOM_IN",
    "ZOOM_OUT",
    "SHOW_IMAGE",
    "BOOK_ADD",
    "TAG_EDIT",
    "SHOW_THUMBNAIL",
    "DB_GEAR",
    "COMMENT_DISK",
    "INFORMATION",
    "REFRESH",
    "ZOOM_ORIGINAL",
    "ZOOM_FIT_WINDOW",
    "ZOOM_FIT_WIDTH",
    "SCRAP_ADD",
    "SHOW_STYLE",
    "ZOOM_MODE",
    "SCRAP_IMAGE",
    "HOME",
};
// The disabled list covers indices 0 to 38, PAGES to SCRAP_ADD. The names after that, from
// SHOW_STYLE at 39 on, get no disabled entry. A name inserted among the first 39 needs this count
// raised by one.
constexpr int kDisabledCount = 39;
// The images that have a disabled variant of their own ("_D").
const char *const kWithDisabled[] = {
    "PAGE_ADD",       "PAGE_EDIT",       "DELETE",          "RENAME",         "CUT_CLIPBOARD",
    "COPY_CLIPBOARD", "PASTE_CLIPBOARD", "PREV_SCRAP",      "NEXT_SCRAP",     "FIND",
    "FIND_TEXT",      "UP_FOLDER",       "BOOKMARK",        "SORT",           "COMMENT_CHECK",
    "ZOOM_IN",        "ZOOM_OUT",        "BOOK_ADD",        "TAG_EDIT",       "COMMENT_DISK",
    "REFRESH",        "ZOOM_ORIGINAL",   "ZOOM_FIT_WINDOW", "ZOOM_FIT_WIDTH", "SCRAP_ADD",
};

// The two cache files form a pair in AppInf->DataDir. LoadAssocIconCache checks only that this one
// exists, then hands both names to the loader.
const char kAssocIcons[] = "QVASSOCI.DAT";
const char kAssocExtensions[] = "QVASSOCE.DAT";

} // namespace

// Puts up the splash, runs the steps and turns an exception from them into a log line and a
// message box. The result is false when a step failed or the user declined to create a database.
// It is also kept in Started, without which showEvent never calls FormShow.
bool TFormMain::FormCreate(const TQVCommandLine &commandLine) {
  TQVWaitCursor wait;
  VistaAltFix = new zy::TVistaAltFix(this);
  // A start-up minimised from a launcher arrives as the window state the
  // platform gives the first show; nothing to read here.
  FormAbout = new TFormAbout;
  // The steps run on this thread without returning to the event loop, so the splash is painted
  // here by hand. Without these calls it could stay blank until the steps are over.
  FormAbout->show();
  FormAbout->repaint();
  QCoreApplication::processEvents();
  bool ok = false;
  try {
    ok = RunStartupSteps(commandLine);
  } catch (...) {
    // Reached by exceptions that RunStartupSteps lets through, such as one from ConnectDB or
    // RebuildIcons. A failed CreateDatabase is reported there and comes back as plain false, so
    // the user doesn't get two messages.
    const QString text = CurrentErrorText();
    WriteLogQuietly(QStringLiteral("ERR : %1 : (FormMain.Create)").arg(text));
    zy::FormMessageDlg(
        FormAbout,
        QString::fromUtf8("初期化に失敗しました。\r\n\r\nアプリケーションを終了します。"),
        zy::mtError, 0, zy::mbOK);
    ok = false;
  }
  // Deleted only after the handler above, because the message boxes use the splash as their parent
  // while the main window is still hidden.
  delete FormAbout;
  FormAbout = nullptr;
  Started = ok;
  return ok;
}

// Runs the steps in the order they depend on each other: settings, database path, connection,
// images, then the tree and the lists. It returns false only when there is no database file and
// none gets created; other failures leave as exceptions for FormCreate.
bool TFormMain::RunStartupSteps(const TQVCommandLine &commandLine) {
  // Nothing reacts to selection, list or size changes while the window is
  // built: FormShow attaches those handlers.
  AttachTreeChange(false);
  AttachListChange(false);
  // The resize and move further down can raise resize events; with this flag off, resizeEvent
  // records the size but doesn't call FormResize.
  resizeAttached_ = false;

  LoadSettings(*AppInf, ControlSettings);
  ApplyControlSettings(*AppInf, ControlSettings, MainControls());
  // Records the geometry just applied, so ControlSettings matches the window even if no move or
  // resize event follows. In a minimised, maximised or full-screen state the loaded values are
  // kept.
  TrackNormalGeometry();
  // Neither hook captures anything: Action is looked up at the moment a page changes, so it has to
  // be alive whenever AppInf reports a change.
  AppInf->OnChangingPage = [](const TNodeInfo &current, const TNodeInfo &after, bool &canChange) {
    Action->ChangingPage(current, after, canChange);
  };
  AppInf->OnChangedPage = [](const TNodeInfo &before, const TNodeInfo &current) {
    Action->ChangedPage(before, current);
  };
  // The command line's folder has to be taken in before DBPath is read below for the existence
  // check, the creation and the connection.
  AppInf->InitDBPath(commandLine.DBFolder);

  if (AppInf->VersionChanged != 0)
    ConvertOldDatabase();
  // Asked also after a version change: a stored older version with no
  // database left would otherwise end every start in a failed connection.
  if (!TDM::DBFileExists(AppInf->DBPath)) {
    const int answer = zy::FormMessageDlg(
        FormAbout,
        QString::fromUtf8("指定されたパス %1 にデータベースファイルが存在しません。\r\n\r\n"
                          "新たなデータベースを作成しますか？")
            .arg(AppInf->DBPath),
        zy::mtConfirmation, 0, zy::mbYes | zy::mbAbort);
    // Any other answer ends the start quietly: false goes back to FormCreate without an exception,
    // so no error box follows.
    if (answer != zy::mrYes)
      return false;
    // Caught here and not in FormCreate so that the message can name the creation as the failed
    // step and add the error text.
    try {
      DM->CreateDatabase(AppInf->DBPath, true);
    } catch (...) {
      const QString text = CurrentErrorText();
      WriteLogQuietly(QStringLiteral("ERR : %1 : (FormMain.Create)").arg(text));
      zy::FormMessageDlg(
          FormAbout,
          QString::fromUtf8(
              "データベースの作成に失敗しました。\r\n\r\nアプリケーションを終了します。") +
              QStringLiteral("\r\n\r\n") + text,
          zy::mtError, 0, zy::mbOK);
      return false;
    }
  }
  // Outside the try block above, so a failed connection goes to FormCreate's handler. The copy,
  // the icon cache and the tree below work through DM and need this done first.
  DM->ConnectDB(QDir(AppInf->DBPath).filePath(QString::fromLatin1(kDBFileName)));

  InitImages();
  // A size stored on a larger screen is cut to this one's work area, so that
  // the bars and borders of the window stay within reach.
  if (const QScreen *screen = this->screen()) {
    const QSize room = screen->availableGeometry().size();
    // Each side is cut on its own. With 1920 x 1040 available, a stored 2560 x 900 becomes 1920 x
    // 900.
    if (width() > room.width() || height() > room.height())
      resize(std::min(width(), room.width()), std::min(height(), room.height()));
  }
  int left = x(), top = y();
  // Comes after the cut, so the position is worked out for the final size. Height is passed before
  // width here, the reverse of resize().
  zy::FitToWorkArea(this, left, top, height(), width());
  move(left, top);

  // The option "起動時にデータのバックアップを行う" turns the copy off.
  if (AppInf->AutoBackup) {
    SetSplashMessage(QString::fromUtf8("DB テーブルバックアップ中..."));
    // Nothing here catches an exception from the copy, so one would end the start through
    // FormCreate. The tree isn't loaded yet at this point.
    DM->BackupDB();
    SetSplashMessage(QString());
  }

  LoadAssocIconCache();
  CreateTempFolder();
  // SPIs may be null; that counts as no plug-ins, the same as an empty list.
  AppInf->ViewOption.SPIAvailable = SPIs && SPIs->Count() > 0;
  HideViewers();
  // Runs with the tree handler detached, so a current item set during loading doesn't reach
  // TreeViewChange. FormShow makes the first selection.
  LoadTree(TreeView, commandLine.RebuildTree);

  AppInf->ViewOption.ResetZoom();
  InitUIFont();
  InitListView();
  MakeBookmarkMenu();
  InitDragAndDrop();
  ImageDragStart = QPoint(2147483647, 2147483647);

  Action->Init();
  Action->MakeToolMenu();
  // The viewport is narrower than the scroll box by the frame and any visible scroll bar, so the
  // cloud fits without being cut at the side.
  ZyTagCloud->setFixedWidth(ScrollBoxTagCloudBase->viewport()->width());
  InModal = false;
  // Comes last, when the tree, the lists, the menus and Action have been set up.
  ActionManager->Start();
  return true;
}

// Fills the image lists and hands out their images by number. An index is simply the position in
// kSmallImages, so a name inserted or removed there shifts every later number used below,
// including the plain 39 and 40.
void TFormMain::InitImages() {
  RecreateImageList(ImageList16x16);
  RecreateImageList(ImageList16x16Disabled);
  RecreateImageList(ImageList32x32);
  RecreateImageList(ImageListTabSet);
  for (const char *name : kSmallImages)
    AddIconFromResource(ImageList16x16, QString::fromLatin1(name));
  // Keeps both 16-pixel lists in step: an image with no variant of its own goes in under its
  // normal name instead of being skipped. Index 4 loads "PAGE_ADD_D", while index 0 loads plain
  // "PAGES".
  for (int i = 0; i < kDisabledCount; ++i) {
    const QString name = QString::fromLatin1(kSmallImages[i]);
    bool own = false;
    for (const char *d : kWithDisabled)
      own = own || name == QLatin1String(d);
    AddIconFromResource(ImageList16x16Disabled, own ? name + QStringLiteral("_D") : name);
  }
  AddIconFromResource(ImageListTabSet, QStringLiteral("TREE"));
  AddIconFromResource(ImageListTabSet, QStringLiteral("CLOUD"));
  // BOOK_32 is added twice on purpose of position: indices 1 and 2 both show the book.
  for (const char *name : {"PAGES_32", "BOOK_32", "BOOK_32"})
    AddIconFromResource(ImageList32x32, QString::fromLatin1(name));

  // The tree and the lists show the node images by index.
  QList<QIcon> icons;
  for (int i = 0; i < ImageList16x16->Count(); ++i)
    icons << QIcon(ImageList16x16->Image(i));
  SetSmallImageList(icons);
  TabSetLeft->setTabIcon(0, QIcon(ImageListTabSet->Image(0)));
  TabSetLeft->setTabIcon(1, QIcon(ImageListTabSet->Image(1)));

  // Ties actions to positions in kSmallImages, without a gap from 4 to 38. ActionFind takes 13,
  // for example, and entry 13 counted from zero is "FIND".
  const std::pair<TActionItem *, int> images[] = {
      {ActionAddPage, 4},
      {ActionPropertyPage, 5},
      {ActionDelete, 6},
      {ActionRename, 7},
      {ActionCut, 8},
      {ActionCopy, 9},
      {ActionPaste, 10},
      {ActionPriorScrap, 11},
      {ActionNextScrap, 12},
      {ActionFind, 13},
      {ActionFindText, 14},
      {ActionSelectUp, 15},
      {ActionBookmark, 16},
      {ActionViewStyleLargeIcon, 17},
      {ActionViewStyleSmallIcon, 18},
      {ActionViewStyleList, 19},
      {ActionViewStyleDetail, 20},
      {ActionSort, 21},
      {ActionOption, 22},
      {ActionHelpContents, 23},
      {ActionKeywordWin, 24},
      {ActionZoomIn, 25},
      {ActionZoomOut, 26},
      {ActionViewTypeScrapView, 27},
      {ActionAddBook, 28},
      {ActionEditTag, 29},
      {ActionViewStyleThumbnail, 30},
      {ActionConfigDB, 31},
      {ActionSaveKeyword, 32},
      {ActionAbouut, 33},
      {ActionRefresh, 34},
      {ActionZoomReset, 35},
      {ActionZoomFitWindow, 36},
      {ActionZoomFidWidth, 37},
      {ActionAddScrap, 38},
  };
  for (const auto &[action, index] : images)
    SetActionImage(action, index);
  // Images 39 (SHOW_STYLE) and 40 (ZOOM_MODE) belong to drop-down buttons and their submenus,
  // which have no entry in the table above. Button and submenu are set as a pair so that they look
  // alike.
  ToolButtonBMark->setIcon(ImageList16x16->Icon(16));
  ToolButtonVIconStyle->setIcon(ImageList16x16->Icon(39));
  MenuViewStyle->menuAction()->setIcon(ImageList16x16->Icon(39));
  ToolButtonZoomMode->setIcon(ImageList16x16->Icon(40));
  MenuZoom->menuAction()->setIcon(ImageList16x16->Icon(40));
  setWindowIcon(ResourceIcon(QStringLiteral("BOOK_OPEN")));
}

void TFormMain::AddIconFromResource(zy::TMenuImgList *list, const QString &name) {
  list->Add(ResourceImage(name, list->Width()));
}

void TFormMain::SetActionImage(TActionItem *action, int index) {
  action->setIcon(ImageList16x16->Icon(index));
}

void TFormMain::RecreateImageList(zy::TMenuImgList *list) {
  list->Clear();
}

// Fills the icon cache from its files if possible and otherwise builds it anew, then adds the
// program's own book and page icons.
void TFormMain::LoadAssocIconCache() {
  zy::TZyAssocIcon *cache = DM->AssocIcon;
  const QDir dir(AppInf->DataDir);
  const QString icons = dir.filePath(QLatin1String(kAssocIcons));
  bool loaded = false;
  if (QFile::exists(icons)) {
    SetSplashMessage(QString::fromUtf8("関連付け情報 キャッシュ読込み中..."));
    try {
      cache->LoadFromFiles(icons, dir.filePath(QLatin1String(kAssocExtensions)));
      // Set only once LoadFromFiles has returned. If it throws, the flag stays false and the
      // rebuild below takes over, just as when the file is absent.
      loaded = true;
    } catch (...) {
      // A damaged cache is made again from the icon theme.
    }
  }
  if (!loaded) {
    SetSplashMessage(QString::fromUtf8("関連付け情報 作成中..."));
    cache->RebuildIcons();
  }
  // Needed after both routes: the indices it stores in AppInf belong to the cache as it has just
  // been filled.
  AddItemIcons();
  SetSplashMessage(QString());
}

// Registers the book and page pictures under made-up extensions, large picture first and small one
// second, so that items in the lists can use the same cache as real files.
void TFormMain::AddItemIcons() {
  zy::TZyAssocIcon *cache = DM->AssocIcon;
  AppInf->BookIconIndex =
      cache->AddIcon(QStringLiteral(".qv_book"), QIcon(ResourceImage(QStringLiteral("BOOK_32"))),
                     QIcon(ResourceImage(QStringLiteral("BOOK"))));
  AppInf->PageIconIndex =
      cache->AddIcon(QStringLiteral(".qv_page"), QIcon(ResourceImage(QStringLiteral("PAGES_32"))),
                     QIcon(ResourceImage(QStringLiteral("PAGES"))));
}

void TFormMain::CreateTempFolder() {
  // Private to the user: a folder planted there by someone else, or a link,
  // is neither written to nor removed; the run works in a fresh one instead.
  const QString usual = AppInf->TempDir;
  QString refusal;
  // The outcome is read from two values. An empty refusal means the usual folder is in use; a
  // refusal with a path means a replacement was made; a refusal with an empty path means there is
  // no folder.
  AppInf->TempDir = zy::SettleTempFolder(usual, &refusal);
  if (refusal.isEmpty())
    return;
  if (!AppInf->TempDir.isEmpty()) {
    WriteLogQuietly(QStringLiteral("WAR : ") + refusal + QString::fromUtf8(" : 一時展開先 :") +
                    AppInf->TempDir + QString::fromUtf8(" を使います。"));
    return;
  }
  const QString what =
      QString::fromUtf8("一時展開先 :") + usual + QString::fromUtf8("の作成に失敗しました。");
  // TempDir stays empty from here on. The user is told, but the start goes on, since this method
  // returns nothing and throws nothing itself.
  WriteLogQuietly(refusal + QStringLiteral(" : ") + what);
  zy::FormMessageDlg(this, refusal + QStringLiteral("\r\n") + what, zy::mtError, 0, zy::mbOK);
}

void TFormMain::InitUIFont() {
  // Only the face names follow the desktop; sizes stay as designed.
  auto family = [](QWidget *w, const QFont &source) {
    // Starts from a copy of the widget's own font and changes the family alone, which is how size
    // and weight survive.
    QFont f = w->font();
    f.setFamily(source.family());
    w->setFont(f);
  };
  const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  family(this, general);
  family(TabSetLeft, general);
  family(StatusBar, QApplication::font("QStatusBar"));
  family(ActionMainMenuBar, QApplication::font("QMenuBar"));
}

void TFormMain::InitListView() {
  // The program's own formats are registered before Qt's. As the first entry of an extension wins,
  // the reverse order would hand shared extensions to Qt's readers.
  for (const zy::TPictureFormat &format : zy::TPictureFormats::Instance().Entries())
    ListView->GraphicClassList().Add(QLatin1Char('.') + format.ext, format.cls);
  // Every picture format Qt's readers know (PNG, GIF, TIFF, ...) gets
  // thumbnails too; the first entry of an extension wins.
  for (const QByteArray &format : QImageReader::supportedImageFormats())
    ListView->GraphicClassList().Add(QLatin1Char('.') + QString::fromLatin1(format), {format, {}});
  ResetSortState();
  AppInf->ApplyColumnWidths(ListView);
  // Thumbnails are kept for this run only.
  const QString cache = DM->GetDBPath(false) + QStringLiteral("QVTHUMB.CACHE");
  if (QFile::exists(cache))
    QFile::remove(cache);
  ListView->SetCacheFileName(cache);
}

// Accepts a plug-in only if its real type is TInSPI or derived from it. A null pointer also gives
// false.
void TFormMain::SPIsSearch(zy::TSPI *spi, bool &accept) {
  accept = dynamic_cast<zy::TInSPI *>(spi) != nullptr;
}

// Adds a plug-in's picture type to the same table InitListView fills. Keys there begin with a dot,
// so "abc" is stored as ".abc".
void TFormMain::SPIsPictureRegister(const QString &ext, zy::TGraphicClass &cls) {
  ListView->GraphicClassList().Add(QLatin1Char('.') + ext, cls);
}

void TFormMain::MakeBookmarkMenu() {
  DM->bmMakeMenu(PopupActionBarBookmark, 2, [this](QAction *a) { menuBookmarkSelectClick(a); });
}

// ---- show

void TFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (!shown_ && Started) {
    shown_ = true;
    FormShow();
  }
}

// Turns on the handlers that RunStartupSteps left off and makes the first selection. The order
// matters: tree handler, selection, then list handler, so that filling the list for the root
// doesn't run ListViewChange.
void TFormMain::FormShow() {
  resizeAttached_ = true;
  if (TreeView->topLevelItemCount() > 0) {
    AttachTreeChange(true);
    QTreeWidgetItem *root = TreeView->topLevelItem(0);
    // setCurrentItem emits nothing when the item is already current, so in that case the handler
    // is called directly. Otherwise the list would stay empty.
    if (TreeView->currentItem() == root)
      TreeViewChange(root);
    else
      TreeView->setCurrentItem(root);
    AttachListChange(true);
  }
  if (!messageFilterAttached_) {
    messageFilterAttached_ = true;
    // Installed on the application, so eventFilter sees key presses whichever widget has the
    // focus. The flag keeps it, and the connection below, from being set up twice.
    qApp->installEventFilter(this);
    // Logging out or shutting the machine down closes the window as the
    // user would.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
      if (!closing_)
        close();
    });
  }
  emit Shown();
}

// Drops an existing connection before making a new one, so attaching twice still gives one call
// per change.
void TFormMain::AttachTreeChange(bool attach) {
  if (treeChange_) {
    disconnect(treeChange_);
    treeChange_ = {};
  }
  if (attach)
    treeChange_ = connect(TreeView, &QTreeWidget::currentItemChanged, this,
                          [this](QTreeWidgetItem *current) { TreeViewChange(current); });
}

// The handle also serves as the flag for being attached: TreeViewChange tests it to know whether
// to reconnect afterwards.
void TFormMain::AttachListChange(bool attach) {
  if (listChange_) {
    disconnect(listChange_);
    listChange_ = {};
  }
  if (attach)
    listChange_ = connect(ListView, &zy::TImageListView::SelectionChanged, this,
                          [this] { ListViewChange(); });
}

void TFormMain::AttachExpandHandlers(bool attach) {
  // Walks over pointers to the two members, so that clearing *c resets the member itself and not a
  // copy.
  for (QMetaObject::Connection *c : {&expanded_, &collapsed_})
    if (*c) {
      disconnect(*c);
      *c = {};
    }
  if (!attach)
    return;
  expanded_ = connect(TreeView, &QTreeWidget::itemExpanded, this,
                      [this](QTreeWidgetItem *node) { TreeViewExpanding(node); });
  collapsed_ = connect(TreeView, &QTreeWidget::itemCollapsed, this,
                       [this](QTreeWidgetItem *node) { TreeViewCollapsing(node); });
}

void TFormMain::moveEvent(QMoveEvent *event) {
  QMainWindow::moveEvent(event);
  TrackNormalGeometry();
}

void TFormMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  TrackNormalGeometry();
  // The size is recorded from the start, but FormResize waits for FormShow and stops once closing
  // begins.
  if (resizeAttached_ && !closing_)
    FormResize();
}

// Keeps the last geometry of the normal window state. If a 900 x 600 window is maximised, WinWidth
// and WinHeight stay 900 and 600, which is the size to go back to.
void TFormMain::TrackNormalGeometry() {
  if (closing_ ||
      (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    return;
  ControlSettings.WinLeft = x();
  ControlSettings.WinTop = y();
  ControlSettings.WinWidth = width();
  ControlSettings.WinHeight = height();
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event) {
  // The browser's back and forward keys step through the page's scraps
  // while no web page is showing (a web page takes them itself).
  if (messageFilterAttached_ && event->type() == QEvent::KeyPress && AppInf &&
      !(WebBrowser && WebBrowser->isVisible())) {
    // The cast relies on the KeyPress test above. A true result from Execute stops the key there;
    // false lets it travel on to the widget it was meant for.
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Forward)
      return ActionNextScrap->Execute();
    if (key == Qt::Key_Back)
      return ActionPriorScrap->Execute();
  }
  return QMainWindow::eventFilter(watched, event);
}
