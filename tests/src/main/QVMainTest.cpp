// Start-up, the book and page tree and closing of the main window, on real
// database files in temporary folders.

#include "MainFixture.h"

#include "QVAbout.h"
#include "QVAction.h"
#include "QVDBUnit.h"
#include "QVNodeImages.h"
#include "QVTreeCache.h"
#include "lib/platform/SettingsStore.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/MenuImgList.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>

#include <sys/stat.h>

namespace {

using MainStart = MainFixture;
using MainTree = MainFixture;
using MainClose = MainFixture;

// Asks the tree again on every call, so the result fits the tree as it stands after a restart or a
// rebuild. Items kept in local pointers don't get this and must be fetched anew.
QTreeWidgetItem *Root() {
  return FormMain->TreeView->topLevelItem(0);
}

// The answer is queued before Start because the question comes up inside it. Abort must make Start
// return false and leave neither a database file nor a form marked as started.
TEST_F(MainStart, NewFolderAsksFirstAbortEndsWithoutAFile) {
  const QString folder = dbFolder_ + "/new";
  DialogAnswerer abort({zy::mrAbort});
  EXPECT_FALSE(Start({"/db", folder}));
  ASSERT_EQ(abort.Texts.size(), 1);
  EXPECT_TRUE(abort.Texts[0].contains("指定されたパス " + folder +
                                      " にデータベースファイルが存在しません。"));
  EXPECT_TRUE(abort.Texts[0].contains("新たなデータベースを作成しますか？"));
  EXPECT_FALSE(QFile::exists(folder + "/QV.FDB"));
  EXPECT_FALSE(FormMain->Started);
  EXPECT_EQ(FormAbout, nullptr); // the splash is gone
}

// The switch is written "-DB" here, "/db" in the test before and "/DB" further down, so between
// them the tests hold both lead characters and both cases to the same meaning.
TEST_F(MainStart, NewFolderYesCreatesTheDatabaseItsCopyAndThePrivateTempFolder) {
  const QString folder = dbFolder_ + "/new";
  DialogAnswerer yes({zy::mrYes});
  ASSERT_TRUE(Start({"-DB", folder}));
  EXPECT_EQ(yes.Texts.size(), 1);
  EXPECT_TRUE(QFile::exists(folder + "/QV.FDB"));
  EXPECT_TRUE(QFile::exists(folder + "/QV.~FDB"));
  // With true the path includes the file name. With false, as the closing checks use it, it is the
  // folder and already ends in a separator.
  EXPECT_EQ(DM->GetDBPath(true), folder + "/QV.FDB");
  EXPECT_EQ(DM->bkGetChildCount(-1), 0); // the schema is there
  // In a dump each node is its text, a colon and its image number, with "+" for an expanded node
  // and the children in brackets. An empty database gives the root alone, with image 42.
  EXPECT_EQ(DumpNode(Root()), "パンドレル:42+");
  EXPECT_EQ(FormAbout, nullptr);
  // lstat looks at the entry itself, so a link to a private folder would not pass for one. The
  // mask drops the file type bits and leaves the permissions, which must be the owner's only.
  struct stat st {};
  ASSERT_EQ(::lstat(AppInf->TempDir.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The thumbnail cache of the list lies in the database folder.
  EXPECT_EQ(FormMain->ListView->CacheFileName(), folder + "/QVTHUMB.CACHE");
}

// Builds book A with child book B and page p2, page p1 inside B, and an empty book C. The start
// reads this from the database, then the selection is moved from root to book to page to see the
// list, the labels and the status bar follow.
TEST_F(MainStart, FixtureTreeShowsRootBooksPagesAndImages) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("本A");
  const int b = AddBook("子B", a);
  AddPage(b, "p1");
  AddPage(a, "p2");
  AddBook("本C");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  // Child books come before pages under the same parent: B stands ahead of p2 in book A.
  EXPECT_EQ(DumpNode(Root()), "パンドレル:42+[本A:2[子B:2[p1:0] p2:0] 本C:2]");
  EXPECT_EQ(FormMain->NodeInfoOf(Root()), NewNodeInfo(-1, -1, -1, -1));

  FormMain->show();
  // Showing selects the root, which lists the top-level books.
  EXPECT_EQ(FormMain->TreeView->currentItem(), Root());
  // Only the direct children are listed: A and C make two, while B, p1 and p2 lie deeper and are
  // not counted.
  EXPECT_EQ(FormMain->ListView->Items()->Count(), 2);
  EXPECT_EQ(FormMain->ListView->ColumnCount(), 4);
  EXPECT_EQ(FormMain->StatusPanel1->text(), " B：2 ");
  EXPECT_EQ(FormMain->LabelTreeTop->text(), "パンドレル");

  // A book lists its child books and pages with a kind column.
  FormMain->TreeView->setCurrentItem(Root()->child(0));
  ASSERT_EQ(FormMain->ListView->Items()->Count(), 2);
  EXPECT_EQ(FormMain->ListView->Items()->Item(0)->SubItems().value(0), "ブック");
  EXPECT_EQ(FormMain->ListView->Items()->Item(1)->SubItems().value(0), "ページ");
  // Book A holds one child book, B, and one page, p2. Page p1 belongs to B and does not count
  // here.
  EXPECT_EQ(FormMain->StatusPanel1->text(), " B：1 P：1");
  EXPECT_EQ(AppInf->BookID, a);

  // A page lists its scraps in the five-column layout.
  FormMain->TreeView->setCurrentItem(Root()->child(0)->child(1));
  EXPECT_EQ(FormMain->ListView->ColumnCount(), 5);
  EXPECT_EQ(FormMain->StatusPanel1->text(), " S：0");
  EXPECT_EQ(FormMain->LabelViewTop->text(), " p2 ");
  // Page numbers run within a book. p2 was the second page added, but it is the first one in book
  // A, so its number is 1.
  EXPECT_EQ(AppInf->PageID, 1);

  // Expanding and collapsing a book changes its image; the root keeps its own.
  QTreeWidgetItem *bookA = Root()->child(0);
  FormMain->TreeView->expandItem(bookA);
  EXPECT_EQ(NodeImage(bookA), kImageBookOpen);
  FormMain->TreeView->collapseItem(bookA);
  EXPECT_EQ(NodeImage(bookA), kImageBookClosed);
  FormMain->TreeView->collapseItem(Root());
  FormMain->TreeView->expandItem(Root());
  EXPECT_EQ(NodeImage(Root()), kImageRoot);
}

// The first run closes and writes the tree to two files, and the second run builds its tree from
// them. The folder is stored in the settings so that both starts find it without a switch.
TEST_F(MainStart, CacheRoundTripThroughCloseAndStart) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("本A");
  AddPage(a, "p1");
  AddBook("本B");
  StoreFolderInSettings();
  ASSERT_TRUE(Start({}));
  FormMain->show();
  // The open state has to survive the round trip: after the restart book A is dumped as "1+",
  // open, and book B as "2", closed.
  FormMain->TreeView->expandItem(Root()->child(0));
  FormMain->close();
  // The text file has one line per node in tree order, with one tab per level and CRLF line ends.
  // Root, A, p1 and B make four lines, and the node file holds one fixed-size record for each of
  // them.
  EXPECT_EQ(ReadBytes(DbFile("QVTREE.DAT")),
            QByteArray("パンドレル\r\n\t本A\r\n\t\tp1\r\n\t本B\r\n"));
  EXPECT_EQ(ReadBytes(DbFile("QVNODE.DAT")).size(), 4 * kTreeNodeRecordSize);

  // A book added behind the cache's back shows that the next start reads the
  // cache rather than the database.
  AddBook("本C");
  Restart();
  ASSERT_TRUE(Start({}));
  EXPECT_EQ(DumpNode(Root()), "パンドレル:42+[本A:1+[p1:0] 本B:2]");
  // A start uses the cache up: both files are gone once the tree is built, and the next close
  // writes them again.
  EXPECT_FALSE(QFile::exists(DbFile("QVTREE.DAT")));
  EXPECT_FALSE(QFile::exists(DbFile("QVNODE.DAT")));
}

// Three reasons to distrust the cache are tried in turn on the same database. Each must lead to a
// tree read from the database, with the cache files and the marker removed afterwards.
TEST_F(MainStart, DamagedOrMarkedCacheOrSwitchRebuildsAndDeletesTheCache) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("本A");
  AddPage(a, "p1");
  AddPage(a, "p2");
  StoreFolderInSettings();
  // One reason to rebuild: damage runs between the close that writes the cache and the next start,
  // arguments go to that start, and logged is the line expected in the log, or nullptr where the
  // log is not checked.
  struct Case {
    const char *what;
    std::function<void()> damage;
    QStringList arguments;
    const char *logged;
  };
  // The first case keeps only 40 bytes of the node file and leaves the text file whole, so the two
  // no longer match. The order of the cases matters, because the expected number of books grows
  // with the index.
  const Case cases[] = {
      {"truncated node file",
       [this] { WriteBytes(DbFile("QVNODE.DAT"), ReadBytes(DbFile("QVNODE.DAT")).left(2 * 20)); },
       {},
       "WAR : ツリーノード・データ読込みエラー。 : (QVView.LoadTreeData)"},
      {"marker", [this] { WriteBytes(DbFile("QVTMPERR.LOG"), {}); }, {}, nullptr},
      {"rebuild switch", [] {}, {"/i"}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ASSERT_TRUE(Start({}));
    FormMain->show();
    FormMain->close();
    // Stops here if no cache was written, since a rebuild would then prove nothing about the
    // damage.
    ASSERT_TRUE(QFile::exists(DbFile("QVNODE.DAT")));
    c.damage();
    // The log of the first start is removed, so a message found later can only come from the start
    // under test.
    QFile::remove(QDir(AppInf->DataDir).filePath("QV.LOG"));
    // A book the cache does not know: only a rebuilt tree has it.
    const int added = AddBook(QString("new %1").arg(c.what));
    Restart();
    ASSERT_TRUE(Start(c.arguments));
    // Every pass adds one book that stays in the database, and the pointer difference is the index
    // of the case. The first pass expects A and one new book, 2 + 0 = 2, the third expects 2 + 2 =
    // 4.
    EXPECT_EQ(Root()->childCount(), 2 + (&c - cases));
    EXPECT_NE(FormMain->FindNode(added, -1), nullptr);
    // All three names are checked in every case, so a file must be gone whether or not the case
    // touched it.
    for (const char *name : {"QVTREE.DAT", "QVNODE.DAT", "QVTMPERR.LOG"})
      EXPECT_FALSE(QFile::exists(DbFile(name))) << name;
    if (c.logged) {
      EXPECT_TRUE(LogText().contains(QString::fromUtf8(c.logged))) << LogText().toStdString();
    }
  }
}

// The settings name a folder and an older version, but the folder holds no database. The start
// must still ask about creating one instead of failing on the version, and abort ends it as usual.
TEST_F(MainStart, StoredOlderVersionWithoutDatabaseStillOffersANewOne) {
  StoreFolderInSettings("2.0.0");
  DialogAnswerer abort({zy::mrAbort});
  EXPECT_FALSE(Start({}));
  ASSERT_EQ(abort.Texts.size(), 1);
  EXPECT_TRUE(abort.Texts[0].contains("にデータベースファイルが存在しません。"));
}

// Each stored value is out of bounds by itself: the left edge lies 500 past the right border, the
// top 300 above the screen, and both sizes exceed the work area. Correcting only position or only
// size would not be enough.
TEST_F(MainStart, AWindowStoredLargerThanTheScreenIsCutToItsWorkArea) {
  DM->CreateDatabase(dbFolder_, true);
  StoreFolderInSettings();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  zy::SettingsStore store;
  // Loaded before the writes, so the database folder stored above is still in the store when it is
  // saved.
  ASSERT_TRUE(store.Load());
  store.WriteInteger("Window", "WinLeft", area.right() + 500);
  store.WriteInteger("Window", "WinTop", -300);
  store.WriteInteger("Window", "WinWidth", area.width() + 400);
  store.WriteInteger("Window", "WinHeight", 99999);
  ASSERT_TRUE(store.Save());
  ASSERT_TRUE(Start({}));
  // contains holds only if the whole rectangle lies inside the area, so one edge sticking out is
  // enough to fail.
  EXPECT_TRUE(area.contains(FormMain->geometry()))
      << FormMain->geometry().x() << "," << FormMain->geometry().y() << " " << FormMain->width()
      << "x" << FormMain->height();
}

// Runs one start with the option off and one with it on, against the same existing database. The
// file must be there exactly when the option is on.
TEST_F(MainStart, CopyOfTheDatabaseFollowsTheBackupOption) {
  DM->CreateDatabase(dbFolder_, true);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Restart();
    // Removes a copy left from before, so that what is found after the start was made by this
    // start.
    QFile::remove(DbFile("QV.~FDB"));
    StoreFolderInSettings();
    zy::SettingsStore store;
    ASSERT_TRUE(store.Load());
    store.WriteBool("MISC", "AutoBackup", on);
    ASSERT_TRUE(store.Save());
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(QFile::exists(DbFile("QV.~FDB")), on);
  }
}

// The temporary path is a link to a foreign folder. Start must neither write through it nor end,
// but take a new folder beside it, and closing must remove that folder and leave the link and its
// target as they were.
TEST_F(MainStart, TempFolderThatIsALinkIsLeftAloneAndAPrivateOneServes) {
  const QString elsewhere = QString::fromStdString(zytest::makeTempDir("elsewhere"));
  // This file is the witness: it would be lost if clearing the temporary folder ever followed the
  // link.
  WriteBytes(elsewhere + "/keep.txt", "keep");
  const QString link = QString::fromStdString(zytest::makeTempDir("tmp")) + "/~QVTMP-link";
  ASSERT_TRUE(QFile::link(elsewhere, link));
  // Set before Start, which checks the path and replaces it in AppInf when it cannot be used.
  AppInf->TempDir = link;
  DialogAnswerer answers({zy::mrYes});
  EXPECT_TRUE(Start({"/DB", dbFolder_}));
  EXPECT_EQ(answers.Texts.size(), 1); // the new database's question only
  const QString used = AppInf->TempDir;
  EXPECT_TRUE(used.startsWith(link + "-")) << used.toStdString();
  // The replacement gets the same test as the first choice: lstat must see a real folder, not
  // another link, open to its owner only.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(LogText().count("WAR : " + link), 1);
  EXPECT_TRUE(LogText().contains("WAR : " + link + " is not a folder of its own (symlink?) : " +
                                 "一時展開先 :" + used + " を使います。"));

  FormMain->show();
  FormMain->close();
  EXPECT_FALSE(QFileInfo::exists(used));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadBytes(elsewhere + "/keep.txt"), "keep");
  // Checks the other direction too: nothing was added to the foreign folder during the run.
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"keep.txt"}));
}

// Both places for a temporary folder lie under a parent that does not exist, so neither can be
// created. The start must report this and still succeed.
TEST_F(MainStart, NoPrivateTempFolderAtAllIsReportedAndStartGoesOn) {
  const QString missing = QString::fromStdString(zytest::makeTempDir("gone")) + "/missing";
  AppInf->TempDir = missing + "/~QVTMP-x";
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(missing));
  // Two answers in the order of the dialogs: yes to the new database, then OK to the report about
  // the temporary folder.
  DialogAnswerer answers({zy::mrYes, zy::mrOk});
  EXPECT_TRUE(Start({"/DB", dbFolder_}));
  // The variable belongs to the whole process, so the saved value is written back right after
  // Start and ahead of the first ASSERT, which would leave the test early.
  qputenv("XDG_RUNTIME_DIR", runtime);
  ASSERT_EQ(answers.Texts.size(), 2);
  EXPECT_TRUE(
      answers.Texts[1].contains("一時展開先 :" + missing + "/~QVTMP-xの作成に失敗しました。"));
  EXPECT_TRUE(LogText().contains("一時展開先 :" + missing));
  EXPECT_TRUE(AppInf->TempDir.isEmpty()); // nothing to write into, nothing to remove
}

// Guards the parts that are reached by name or by number: image counts, because images are picked
// by index, and object names, because a renamed object would no longer be found.
TEST_F(MainStart, ImagesAndActionsAreInPlace) {
  ASSERT_TRUE(StartShown());
  EXPECT_EQ(FormMain->ImageList16x16->Count(), 43);
  EXPECT_EQ(FormMain->ImageList16x16Disabled->Count(), 39);
  EXPECT_EQ(FormMain->ImageList32x32->Count(), 3);
  EXPECT_EQ(FormMain->ImageListTabSet->Count(), 2);
  EXPECT_EQ(SmallImageList().size(), 43);
  EXPECT_EQ(FormMain->ActionManager->Actions().size(), 45);
  for (TActionItem *a : FormMain->ActionManager->Actions()) {
    EXPECT_TRUE(bool(a->OnExecute)) << a->objectName().toStdString();
    // findChild returns the first match for a name. Getting the same action back shows that it
    // lies under the form and that no other action found earlier shares its name.
    EXPECT_EQ(FormMain->findChild<TActionItem *>(a->objectName()), a);
  }
  EXPECT_FALSE(FormMain->ActionAddBook->icon().isNull());
  EXPECT_EQ(FormMain->ActionDelete->shortcut(), QKeySequence("Shift+Del"));
  EXPECT_EQ(FormMain->ActionAbouut->text(), "バージョン情報(&A)...");
  EXPECT_EQ(FormMain->ActionCopy->statusTip(), "選択中のアイテムをコピーします。");
  EXPECT_EQ(FormMain->ActionExit->toolTip(), "Zy's PANDREL を終了します。");
  for (const char *name : {"TreeView",
                           "ListView",
                           "MemoKeywordWin",
                           "PanelKeywordBase",
                           "ScrollBoxTagCloudBase",
                           "ZyTagCloud",
                           "TabSetLeft",
                           "LabelTreeTop",
                           "LabelViewTop",
                           "PanelViewArea",
                           "PanelViewAreaBase",
                           "JvOutlookSplitterTreeAndView",
                           "JvOutlookSplitterViewAndKeyword",
                           "BigViewText",
                           "RichEditViewRtf",
                           "ZyScrollBoxImgView",
                           "ImageView",
                           "PanelHelpViewBase",
                           "PanelHelpViewTitle",
                           "StatusBar",
                           "ControlBar",
                           "ActionMainMenuBar",
                           "MaskEditScrapNo",
                           "ZyRepeatSpeedBtnPriorScrap",
                           "ZyRepeatSpeedBtnNextScrap",
                           "ToolButtonBMark",
                           "ToolButtonVIconStyle",
                           "ToolButtonZoomMode",
                           "PopupActionBarTreeView",
                           "PopupActionBarBookmark",
                           "menuPopTool",
                           "menuPVATool"})
    EXPECT_NE(FormMain->findChild<QObject *>(name), nullptr) << name;
}

// Building the menu again must replace the tools of the first call, not add to them. With two
// tools the menu has three fixed entries, a separator and the tools, six in all, while the two
// pop-up menus hold the tools alone.
TEST_F(MainStart, ToolMenuBuiltTwiceHoldsEachToolOnce) {
  ASSERT_TRUE(StartShown());
  for (const char *title : {"エディタ", "ビューア"})
    AppInf->ToolItems.Add().Title = QString::fromUtf8(title);
  Action->MakeToolMenu();
  Action->MakeToolMenu();
  QStringList texts;
  for (QAction *a : FormMain->MenuTools->actions())
    texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, QStringList({"オプション(&O)...", "データベースの設定(&D)...",
                                "ツールの設定(&S)...", "-", "エディタ", "ビューア"}));
  EXPECT_EQ(FormMain->menuPopTool->actions().size(), 2);
  EXPECT_EQ(FormMain->menuPVATool->actions().size(), 2);
}

// ---- the tree

TEST_F(MainTree, RenameStoresNamesAndRefusesAnEmptyOne) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("本A");
  AddPage(a, "p1");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  FormMain->show();
  QTreeWidgetItem *book = Root()->child(0);
  QTreeWidgetItem *page = book->child(0);

  FormMain->TreeView->setFocus();
  FormMain->TreeView->setCurrentItem(Root());
  // TreeViewEditing answers whether a caption may be edited. The same question is asked for the
  // root and then for a book, each time with that node selected.
  EXPECT_FALSE(FormMain->TreeViewEditing(Root()));
  FormMain->TreeView->setCurrentItem(book);
  EXPECT_TRUE(FormMain->TreeViewEditing(book));
  // The rename command opens the caption edit of a book, never of the root.
  FormMain->ActionRename->trigger();
  EXPECT_TRUE(FormMain->TreeView->IsEditing());
  // Moving the selection closes the open edit. This has to be seen first, or the check after the
  // second trigger could be looking at the edit of the book.
  FormMain->TreeView->setCurrentItem(Root());
  EXPECT_FALSE(FormMain->TreeView->IsEditing());
  FormMain->ActionRename->trigger();
  EXPECT_FALSE(FormMain->TreeView->IsEditing());

  QString text;
  // The text is passed by reference and works both ways: an empty name goes in, and the stored
  // name comes back for the tree to show.
  FormMain->TreeViewEdited(book, text);
  EXPECT_EQ(text, "本A");
  EXPECT_EQ(FormMain->StatusPanel0->text(), "名称を空にはできません。");
  text = "新しい名前";
  FormMain->TreeViewEdited(book, text);
  EXPECT_EQ(DM->bkGetBookName(a), "新しい名前");
  EXPECT_EQ(FormMain->LabelTreeTop->text(), "新しい名前");
  text = "頁";
  FormMain->TreeViewEdited(page, text);
  EXPECT_EQ(DM->pgGetPageName(a, 1), "頁");

  // A name the store refuses (the edit itself stops at the column's length)
  // is reported, and the node keeps the stored name.
  QLineEdit edit;
  // 256 characters, one more than the store accepts. This edit has no such limit of its own, and
  // handing it to the delegate directly goes round the tree's editor, so the refusal must come
  // from the store.
  edit.setText(QString(256, QChar(u'x')));
  QAbstractItemModel *model = FormMain->TreeView->model();
  // Read from the inside out: row 0 at the top is the root, its row 0 the book, and that one's row
  // 0 the page.
  const QModelIndex pageIndex = model->index(0, 0, model->index(0, 0, model->index(0, 0)));
  const QString shown = page->text(0);
  ASSERT_EQ(pageIndex.data().toString(), shown);
  DialogAnswerer answers({zy::mrOk});
  FormMain->TreeView->itemDelegate()->setModelData(&edit, model, pageIndex);
  ASSERT_EQ(answers.Texts.size(), 1);
  EXPECT_TRUE(answers.Texts[0].contains("255 文字を超える名前は登録できません。"));
  EXPECT_EQ(page->text(0), shown);
  EXPECT_EQ(DM->pgGetPageName(a, 1), "頁");
}

// The tree is A with child book B and page pa, and C inside B. Each row asks CanDropNode about one
// pair and expects its answer and its status text.
TEST_F(MainTree, DropRulesRefuseWithTheirMessages) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("A");
  const int b = AddBook("B", a);
  AddBook("C", b);
  AddPage(a, "pa");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  QTreeWidgetItem *na = Root()->child(0);
  QTreeWidgetItem *nb = na->child(0);
  QTreeWidgetItem *nc = nb->child(0);
  QTreeWidgetItem *pa = na->child(1);
  auto info = [](QTreeWidgetItem *n) { return TFormMain::NodeInfoOf(n); };
  // A scrap has no node in the tree. It is described by its info alone, and its rows pass nullptr
  // as the source node.
  const TNodeInfo scrap = NewNodeInfo(cNODE_SCRAP, a, 1, 1);
  struct Case {
    TNodeInfo source;
    QTreeWidgetItem *sourceNode;
    QTreeWidgetItem *target;
    bool allowed;
    const char *status; // nullptr: none
  };
  const Case cases[] = {
      {info(na), na, pa, false, "ブックをページにはドロップできません。"},
      {info(na), na, na, false, "同一ブックにはドロップできません。"},
      {info(nb), nb, Root(), true, nullptr},
      {info(nc), nc, na, true, nullptr},
      {info(pa), pa, Root(), false, "ページをルートにはドロップできません。"},
      {info(pa), pa, pa, false, "ページをページにはドロップできません。"},
      {info(pa), pa, nc, true, nullptr},
      {scrap, nullptr, Root(), false, "スクラップをルートにはドロップできません。"},
      {scrap, nullptr, nb, false, "スクラップをブックにはドロップできません。"},
      {scrap, nullptr, pa, true, nullptr},
      {info(Root()), Root(), na, false, nullptr},
  };
  for (const Case &c : cases) {
    // Cleared before each row, so a message from the row before cannot pass for this one, and a
    // row without a message really shows an empty text.
    FormMain->SetStatusText(QString());
    EXPECT_EQ(FormMain->CanDropNode(c.source, info(c.target), c.target, c.sourceNode), c.allowed)
        << c.sourceNode << " " << c.target->text(0).toStdString();
    EXPECT_EQ(FormMain->StatusPanel0->text(), c.status ? QString::fromUtf8(c.status) : QString());
  }
  // Onto its own grandchild: a warning dialog instead of a status text.
  DialogAnswerer ok({zy::mrOk});
  // C lies two levels below A, so the whole chain of parents has to be searched. Allowing this
  // drop would put A inside itself.
  EXPECT_FALSE(FormMain->CanDropNode(info(na), info(nc), nc, na));
  ASSERT_EQ(ok.Texts.size(), 1);
  EXPECT_TRUE(ok.Texts[0].contains("選択ブックの子ブックへは"));
}

TEST_F(MainTree, DroppingMovesBooksAndPages) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("A");
  const int b = AddBook("B", a);
  AddPage(a, "pa");
  AddBook("D");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  FormMain->show();
  // Plays the drop as the tree sees it: the source is the current item, and the target is found
  // from the position of the mouse.
  auto dropOn = [](QTreeWidgetItem *source, QTreeWidgetItem *target) {
    FormMain->TreeView->setCurrentItem(source);
    const QRect r = FormMain->TreeView->visualItemRect(target);
    FormMain->TreeViewDragDrop(FormMain->TreeView, r.center());
  };
  // Items under a collapsed parent have no visible rectangle, so dropOn could not aim at them.
  FormMain->TreeView->expandAll();
  // Book B to the top: after the last top-level book, with a new id.
  dropOn(Root()->child(0)->child(0), Root());
  // B left A for the root, so the top level now reads A, D, B. The next drop relies on this order:
  // child 1 is D, and the first child of A is now page pa.
  ASSERT_EQ(Root()->childCount(), 3);
  EXPECT_EQ(Root()->child(2)->text(0), "B");
  EXPECT_GT(TFormMain::NodeInfoOf(Root()->child(2)).BookId, b);
  EXPECT_EQ(DM->bkGetChildCount(a), 0);
  // Page pa into book D, as its last page with its new id.
  dropOn(Root()->child(0)->child(0), Root()->child(1));
  ASSERT_EQ(Root()->child(1)->childCount(), 1);
  QTreeWidgetItem *moved = Root()->child(1)->child(0);
  EXPECT_EQ(moved->text(0), "pa");
  // The moved node must carry the id of its new book, because the pair of book id and page number
  // is what finds a page.
  EXPECT_EQ(TFormMain::NodeInfoOf(moved).BookId, TFormMain::NodeInfoOf(Root()->child(1)).BookId);
  EXPECT_EQ(FormMain->TreeView->currentItem(), moved);
  EXPECT_EQ(DM->pgGetPageCount(a), 0);
  // Book A lost its children: its image is the closed book.
  EXPECT_EQ(NodeImage(Root()->child(0)), kImageBookClosed);
}

// While a drag is over the tree, the update handlers of these actions are taken away. A drag that
// leaves without a drop must put them back, or the actions would stay without their rules.
TEST_F(MainTree, ADragThatEndsAnywhereGivesTheUpdateRulesBack) {
  ASSERT_TRUE(StartShown());
  QWidget *viewport = FormMain->TreeView->viewport();
  QMimeData mime;
  mime.setData("application/x-zy-pandrel-drag", {});
  const QPoint pos = FormMain->TreeView->visualItemRect(Root()).center();
  QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns after the event is handled, so the state can be checked at once. Enter comes
  // before move, as in a real drag.
  QCoreApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  EXPECT_FALSE(bool(FormMain->ActionCut->OnUpdate));
  EXPECT_FALSE(bool(FormMain->ActionRename->OnUpdate));
  // Left without a drop (cancelled, or dropped elsewhere).
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(viewport, &leave);
  EXPECT_TRUE(bool(FormMain->ActionCut->OnUpdate));
  EXPECT_TRUE(bool(FormMain->ActionRename->OnUpdate));
}

TEST_F(MainTree, NodeRoutinesPlaceAndFindNodes) {
  DM->CreateDatabase(dbFolder_, true);
  const int a = AddBook("A");
  AddPage(a, "pa");
  ASSERT_TRUE(Start({"/DB", dbFolder_}));
  QTreeWidgetItem *na = Root()->child(0);

  // A first child book goes before the pages, a second after the first.
  TBookItem first;
  first.Dto.BookName = "B1";
  DM->bkAddBook(first, a);
  // The test sets no book id. It is filled in by the time the node exists, as the search by
  // second.Dto.BookId below shows.
  QTreeWidgetItem *n1 = FormMain->AddBookNode(na, first);
  TBookItem second;
  second.Dto.BookName = "B2";
  DM->bkAddBook(second, a);
  QTreeWidgetItem *n2 = FormMain->AddBookNode(na, second);
  EXPECT_EQ(DumpNode(na), "A:2[B1:2 B2:2 pa:0]");
  EXPECT_EQ(FormMain->FindNode(second.Dto.BookId, -1), n2);
  // With B1 and B2 placed ahead of it, page pa has moved from index 0 to index 2. A page number of
  // -1 in the search above asks for the book itself.
  EXPECT_EQ(FormMain->FindNode(a, 1), na->child(2));
  EXPECT_EQ(FormMain->FindNode(a, 7), nullptr);

  TPageItem page;
  // This page is put into the tree only. The node routines work from the item they are given,
  // without a matching row in the database.
  page.Dto.BookId = second.Dto.BookId;
  page.Dto.PageId = 1;
  page.Dto.PageName = "p";
  EXPECT_EQ(FormMain->AddPageNode(na->child(2), page), nullptr); // not a book
  EXPECT_NE(FormMain->AddPageNode(n2, page), nullptr);

  EXPECT_TRUE(FormMain->IsAncestorNode(na, n2->child(0)));
  EXPECT_FALSE(FormMain->IsAncestorNode(n1, n2));
  EXPECT_FALSE(FormMain->IsAncestorNode(Root(), na)); // the root is not compared
  EXPECT_FALSE(FormMain->IsAncestorNode(nullptr, na));

  // n2 has a page by now and can really be open. UpdateBookIcons then picks each image from the
  // state of the node: n2 open, n1 closed.
  n2->setExpanded(true);
  FormMain->UpdateBookIcons(na);
  EXPECT_EQ(NodeImage(n2), kImageBookOpen);
  EXPECT_EQ(NodeImage(n1), kImageBookClosed);

  FormMain->ReplaceNodeBookID(second.Dto.BookId, 99);
  // The pages below carry the id of their book too, so replacing it must reach the children and
  // not just the book's node.
  EXPECT_EQ(TFormMain::NodeInfoOf(n2->child(0)).BookId, 99);
  FormMain->DeleteNode(n2);
  EXPECT_EQ(FormMain->FindNode(99, -1), nullptr);
}

// ---- closing

// Closes the shown window and checks what every close leaves: the tree and
// icon caches written, the temporary folder gone, the process free to end.
void CloseAndExpectTheRunStored() {
  // Both paths are copied before the window closes, so the checks afterwards look at the places
  // this run used, even if closing changes AppInf.
  const QString data = AppInf->DataDir;
  const QString temp = AppInf->TempDir;
  // Without this, a folder that never existed would pass as removed. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  ASSERT_TRUE(QFileInfo(temp).isDir());
  QSignalSpy closed(FormMain, &TFormMain::Closed);
  FormMain->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(FormMain->isVisible());
  EXPECT_TRUE(QFile::exists(DM->GetDBPath(false) + "QVTREE.DAT"));
  EXPECT_TRUE(QFile::exists(DM->GetDBPath(false) + "QVNODE.DAT"));
  EXPECT_TRUE(QFile::exists(data + "/QVASSOCI.DAT"));
  EXPECT_TRUE(QFile::exists(data + "/QVASSOCE.DAT"));
  EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(MainClose, ClosingStoresTheRunAndRemovesTheTempFolder) {
  ASSERT_TRUE(StartShown());
  // An answerer without queued answers still records every dialog, so an empty list shows that
  // closing asked and reported nothing.
  DialogAnswerer none;
  CloseAndExpectTheRunStored();
  EXPECT_TRUE(none.Texts.isEmpty()); // nothing to report
  zy::SettingsStore store;
  ASSERT_TRUE(store.Load());
  EXPECT_EQ(store.ReadString("Pandrel", "Version"), "3.0.0");
}

// Calls the close query directly, which stores the state but leaves the window open, so three
// states can be tried in one run. "2" stands for maximised and "0" for normal.
TEST_F(MainClose, TheCloseQueryStoresTheStateTheUserLeft) {
  ASSERT_TRUE(StartShown());
  // Reads the file anew at each call, so it sees what was really saved. EXPECT is used because
  // ASSERT cannot stand in a function that returns a value.
  const auto stored = [] {
    zy::SettingsStore store;
    EXPECT_TRUE(store.Load());
    return store.ReadString("Window", "WindowState");
  };
  FormMain->setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(FormMain->FormCloseQuery());
  EXPECT_EQ(stored(), "2");
  // Minimised from there: the next start opens as the window was before.
  FormMain->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  ASSERT_TRUE(FormMain->FormCloseQuery());
  EXPECT_EQ(stored(), "2");
  FormMain->setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(FormMain->FormCloseQuery());
  EXPECT_EQ(stored(), "0");
}

TEST_F(MainClose, EveryStepRunsWhenOneFails) {
  ASSERT_TRUE(StartShown());
  // The settings file cannot be written: a folder stands in its place.
  const QString settings = zy::SettingsStore::DefaultPath();
  QFile::remove(settings);
  // With a folder at the path of the file, neither writing nor replacing the settings can succeed,
  // while the other steps of closing are not affected.
  ASSERT_TRUE(QDir().mkpath(settings));
  DialogAnswerer ok;
  CloseAndExpectTheRunStored();
  // The window state (asked before closing) and the settings both failed.
  EXPECT_EQ(LogText().count("ERR : "), 2) << LogText().toStdString();
  EXPECT_EQ(LogText().count("(FormMain.CloseQuery)"), 2);
  // The user is told, once, what could not be stored.
  ASSERT_EQ(ok.Texts.size(), 1);
  EXPECT_TRUE(ok.Texts[0].contains(settings)) << ok.Texts[0].toStdString();
  // Clears the path again, so that a settings file can be written there afterwards.
  QDir(settings).removeRecursively();
}

TEST_F(MainClose, AboutBoxShowsItsTitleAndButton) {
  ASSERT_TRUE(StartShown());
  DialogAnswerer ok;
  // The box is shown while the action runs. The answerer, made beforehand, closes it and keeps its
  // title and text for the checks.
  FormMain->ActionAbouut->trigger();
  ASSERT_EQ(ok.Titles.size(), 1);
  EXPECT_EQ(ok.Titles[0], "Zy's PANDREL のバージョン情報");
  EXPECT_TRUE(ok.Texts[0].contains("version 3.0.0"));
}

} // namespace
