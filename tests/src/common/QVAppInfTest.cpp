/*
 * Checks the state object of the application: the current book, page and scrap, the database
 * folder, the archiver table, search folders, viewer and zoom options, and stored column widths.
 * The AppInf tests each build their own TQVAppInf, drive it through its methods or fields and read
 * the public fields back. Building one also acts outside the object: it sets the table that
 * IsArchiveFile reads and removes a node left on the clipboard. The order of backend changes,
 * clipboard changes and construction therefore matters.
 */
#include "src/common/QVAppInf.h"

#include "lib/archive/ArchiverTypes.h"
#include "lib/archive/LibArchiveBackend.h"
#include "lib/viewers/ImageListView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString u(const char *s) {
  return QString::fromUtf8(s);
}

// A page store of fixed scrap counts: page (1, p) holds p scraps, scrap n of
// type n.
class FakeScraps : public IQVScrapInfo {
public:
  // Because the count equals the page id, a test can tell from ScrapCount alone which page it was
  // taken from.
  int spGetScrapCount(int, int pageId) override { return pageId; }
  QVScrapType spGetFileType(int, int, int scrapId) override {
    return static_cast<QVScrapType>(scrapId);
  }
};

} // namespace

TEST(AppInf, StartsWithDesignedStateAndFolders) {
  TQVAppInf inf;
  EXPECT_EQ(inf.BookID, -1);
  EXPECT_EQ(inf.PageID, -1);
  EXPECT_EQ(inf.ScrapIndex, -1);
  EXPECT_EQ(inf.ViewStyle, 3);
  EXPECT_EQ(inf.TreeViewRootNodeName, u("パンドレル"));
  // The expected folder is built from XDG_DATA_HOME, so this test relies on the environment
  // providing it.
  EXPECT_EQ(inf.DataDir, qEnvironmentVariable("XDG_DATA_HOME") + u("/orvane/ZyPANDREL"));
  EXPECT_EQ(inf.DBPath, inf.DataDir + u("/DB"));
  EXPECT_EQ(inf.DBFile, inf.DataDir + u("/DB/QV.FDB"));
  EXPECT_EQ(inf.DBPathChange, 1);
  // The effective user id in the name keeps the temporary folders of different users apart.
  EXPECT_TRUE(inf.TempDir.endsWith(u("/~QVTMP-") + QString::number(::geteuid())));
  EXPECT_EQ(inf.GetCurrentNodeInfo(), NewNodeInfo(-1, -1, -1, -1));
  EXPECT_TRUE(inf.WebBrowserInstalled && inf.PdfInstalled && inf.SvgInstalled);
  EXPECT_FALSE(inf.DwfInstalled);
}

TEST(AppInf, DatabaseFolder) {
  TQVAppInf inf;
  // Blank text leaves DBPathChange at 1, the value after construction. Text with anything visible
  // in it sets 2 and is used untrimmed, so the blank before the slash in " /mnt/db /QV.FDB" is
  // expected.
  inf.InitDBPath(u("  \t"));
  EXPECT_EQ(inf.DBPathChange, 1); // blanks: as no folder
  inf.InitDBPath(u(" /mnt/db "));
  EXPECT_EQ(inf.DBPath, u(" /mnt/db ")); // kept as given
  EXPECT_EQ(inf.DBPathChange, 2);
  EXPECT_EQ(inf.DBFile, u(" /mnt/db /QV.FDB"));
  // A folder that already ends in a slash gets no second one before the file name.
  inf.SetDBPath(u("/srv/data/"));
  // Set to 0 by hand, a value InitDBPath has not produced above, to show that an empty text
  // changes neither the folder nor this field.
  inf.DBPathChange = 0;
  inf.InitDBPath(QString());
  EXPECT_EQ(inf.DBFile, u("/srv/data/QV.FDB"));
  EXPECT_EQ(inf.DBPathChange, 0);
}

TEST(AppInf, ArchiverTableFollowsTheArchiveLayer) {
  TQVAppInf inf;
  EXPECT_EQ(inf.ArchiverTable[0].Ext, u(".LZH"));
  EXPECT_EQ(inf.ArchiverTable[1].DllName, u("LMZIP32.DLL"));
  EXPECT_EQ(inf.ArchiverTable[8].Ext, u(".BZ2"));
  // Each flag must agree with the archive layer's own answer for a file of that extension, so the
  // table offers no format that cannot be read.
  for (const TArchiverEntry &row : inf.ArchiverTable)
    EXPECT_EQ(row.Available, zyarc::IsSupportedArchiveName((u("a") + row.Ext).toStdString()))
        << row.Ext.toStdString();
  const std::pair<const char *, bool> names[] = {
      {"a.zip", true},  {"d/a.LZH", true}, {"a.tar.gz", true}, {"a.tgz", true},
      {"a.bz2", true},  {"a.cab", true},   {"a.arj", false}, // no ARJ reader
      {"a.rar", false},                                      // readable, but not in the table
      {"zip", false},
  };
  for (auto [name, archive] : names)
    EXPECT_EQ(IsArchiveFile(u(name)), archive) << name;

  // Without a ZIP reader ".ZIP" files are no archives for the user interface.
  zyarc::RegisterArchiverBackend("UNZIP32.DLL", {});
  {
    // The reader is taken away first because the flags are filled in during construction. Both
    // ".ZIP" rows must turn false: one available row would be enough for IsArchiveFile to accept
    // the name.
    TQVAppInf noZip;
    EXPECT_FALSE(noZip.ArchiverTable[1].Available || noZip.ArchiverTable[2].Available);
    EXPECT_FALSE(IsArchiveFile(u("a.zip")));
    EXPECT_TRUE(IsArchiveFile(u("a.lzh")));
  }
  // Puts a ZIP reader back, which later tests in this process need too.
  zyarc::RegisterArchiverBackend("UNZIP32.DLL", [] {
    return std::make_unique<zyarc::TLibArchiveBackend>(zyarc::TArcDialect::Zip);
  });
  // Needed although nothing reads it: its construction sets the table for IsArchiveFile anew.
  // Without it the table from noZip would still apply and "a.zip" would be refused.
  TQVAppInf again;
  EXPECT_TRUE(IsArchiveFile(u("a.zip")));
}

TEST(AppInf, PageChangeEventsInOrder) {
  TQVAppInf inf;
  FakeScraps scraps;
  inf.SetScrapInfo(&scraps);
  QStringList calls;
  // Called before anything moves, so the count is still that of the page being left: 0 at first,
  // then 3 on leaving page 3.
  inf.OnChangingPage = [&](const TNodeInfo &cur, const TNodeInfo &after, bool &) {
    calls << QStringLiteral("changing %1/%2/%3 -> %4/%5/%6 count %7")
                 .arg(cur.BookId)
                 .arg(cur.PageId)
                 .arg(cur.ScrapId)
                 .arg(after.BookId)
                 .arg(after.PageId)
                 .arg(after.ScrapId)
                 .arg(inf.ScrapCount);
  };
  // Called after the move with the count already renewed: 3 for page 3, 4 for page 4.
  inf.OnChangedPage = [&](const TNodeInfo &before, const TNodeInfo &cur) {
    calls << QStringLiteral("changed %1/%2 -> %3/%4 count %5")
                 .arg(before.BookId)
                 .arg(before.PageId)
                 .arg(cur.BookId)
                 .arg(cur.PageId)
                 .arg(inf.ScrapCount);
  };
  // The page is changed first and the scrap chosen afterwards, which is why the events name scrap
  // -1 as the target. The next page change then reports scrap 2 as the position it leaves.
  inf.SetCurrent(1, 3, 2);
  EXPECT_EQ(inf.ScrapType, QVScrapType(2));
  inf.SetCurrentPage(1, 3); // same page: nothing fires, scrap stays
  EXPECT_EQ(inf.ScrapIndex, 2);
  inf.SetCurrentPage(1, 4);
  EXPECT_EQ(calls, (QStringList{
                       u("changing -1/-1/-1 -> 1/3/-1 count 0"), u("changed -1/-1 -> 1/3 count 3"),
                       u("changing 1/3/2 -> 1/4/-1 count 3"), u("changed 1/3 -> 1/4 count 4")}));
  EXPECT_EQ(inf.ScrapIndex, -1);
  EXPECT_EQ(inf.ScrapType, cFTYPE_ID_NONE);

  // A refusal keeps the whole position.
  inf.OnChangingPage = [](const TNodeInfo &, const TNodeInfo &, bool &can) { can = false; };
  // Page 1/4 is already current, so the refusing handler is not asked and scrap 3 is set. The move
  // to 2/1 is asked and refused, and all three numbers stay as they were.
  inf.SetCurrent(1, 4, 3);
  inf.SetCurrentPage(2, 1);
  EXPECT_EQ(inf.BookID, 1);
  EXPECT_EQ(inf.PageID, 4);
  EXPECT_EQ(inf.ScrapIndex, 3);
  EXPECT_EQ(inf.GetCurrentNodeInfo(), NewNodeInfo(cNODE_SCRAP, 1, 4, 3));
}

TEST(AppInf, NextAndPriorScrapWrap) {
  TQVAppInf inf;
  FakeScraps scraps;
  inf.SetScrapInfo(&scraps);
  struct Case {
    int from;
    bool next;
    int to;
  };
  // Scraps count from 1: after 3 of 3 comes 1, and before 1 comes 3. From 0 neither direction
  // moves.
  const Case cases[] = {{3, true, 1},  {1, true, 2}, {1, false, 3},
                        {3, false, 2}, {0, true, 0}, {0, false, 0}};
  for (const Case &c : cases) {
    inf.SetCurrent(1, 3, c.from); // page 3 holds 3 scraps
    c.next ? inf.NextScrap() : inf.PriorScrap();
    EXPECT_EQ(inf.ScrapIndex, c.to) << c.from << (c.next ? " next" : " prior");
  }
}

TEST(AppInf, SelectionKinds) {
  TQVAppInf inf;
  // The first -1 from the left decides how deep the selection goes: {5, 2, -1} names a page and
  // gives kind 2.
  const std::tuple<int, int, int, int, std::uint8_t> cases[] = {{-1, -1, -1, 0, cNODE_ROOT},
                                                                {5, -1, -1, 1, cNODE_BOOK},
                                                                {5, 2, -1, 2, cNODE_PAGE},
                                                                {5, 2, 7, 3, cNODE_SCRAP}};
  for (auto [b, p, s, kind, node] : cases) {
    // The fields are written directly, so no page event or scrap source is involved.
    inf.BookID = b, inf.PageID = p, inf.ScrapIndex = s;
    EXPECT_EQ(inf.GetSelectionKind(), kind);
    EXPECT_EQ(inf.GetCurrentNodeInfo(), NewNodeInfo(node, b, p, s));
  }
}

TEST(AppInf, SearchPathParseAndJoin) {
  TQVAppInf inf;
  // Parsing tidies the text and fills the folder list. Blanks beside ";" go, but those at the very
  // start stay in the text. The empty part in ";;" also stays there yet gives no folder, and each
  // listed folder gets a closing slash.
  inf.ScrapSearchPath = u("  /a ; /b;;/c");
  inf.ParseScrapSearchPath();
  EXPECT_EQ(inf.ScrapSearchPath, u("  /a;/b;;/c"));
  QStringList dirs;
  inf.ScrapSearchDirs.AssignTo(dirs);
  EXPECT_EQ(dirs, (QStringList{u("/a/"), u("/b/"), u("/c/")}));
  // Joining writes the text anew from the list, so the leading blanks and the empty part disappear
  // and each folder is followed by ";".
  inf.JoinScrapSearchPath();
  EXPECT_EQ(inf.ScrapSearchPath, u("/a/;/b/;/c/;"));

  // With no ";" the outer blanks are still removed from the listed folder.
  inf.ScrapSearchPath = u(" /only ");
  inf.ParseScrapSearchPath();
  inf.ScrapSearchDirs.AssignTo(dirs);
  EXPECT_EQ(dirs, QStringList{u("/only/")});

  inf.ScrapSearchPath = u("  ");
  inf.ParseScrapSearchPath();
  EXPECT_EQ(inf.ScrapSearchDirs.Count(), 0);
  inf.JoinScrapSearchPath();
  EXPECT_TRUE(inf.ScrapSearchPath.isEmpty());
}

// Every run of blanks beside a ";" goes, whatever its length, also in a long
// text of them (a damaged settings file).
TEST(AppInf, SearchPathBlanksBesideSemicolons) {
  TQVAppInf inf;
  // Only blanks touching a ";" are removed. "/x ; ; /y " becomes "/x;;/y " with its last blank
  // kept, and blanks inside a folder name stay.
  const std::pair<const char *, const char *> cases[] = {
      {"/a   ;   /b", "/a;/b"},
      {" ; ", ";"},
      {"/x ; ; /y ", "/x;;/y "},
      {"/with blank/ ;/c d", "/with blank/;/c d"},
      {";   ", ";"},
  };
  for (auto [in, out] : cases) {
    inf.ScrapSearchPath = u(in);
    inf.ParseScrapSearchPath();
    EXPECT_EQ(inf.ScrapSearchPath, u(out)) << in;
  }

  // Each five-character piece shrinks to the three of ";/d". The empty part before the first ";"
  // adds no folder, and equal folders are not merged, so 200000 remain.
  inf.ScrapSearchPath = QString(u(" ; /d")).repeated(200000);
  inf.ParseScrapSearchPath(); // its time: bench/settingsbench
  EXPECT_EQ(inf.ScrapSearchPath.size(), 200000 * 3);
  EXPECT_EQ(inf.ScrapSearchDirs.Count(), 200000);
}

TEST(AppInf, StripSearchPathCutsOnlyALeadingFolder) {
  TQVAppInf inf;
  // Has to stay set while paths are stripped, and is removed at the end so that other tests do not
  // see it.
  qputenv("ZY_SCRAPS", "/srv/scraps");
  inf.ScrapSearchPath = u("/data/;%ZY_SCRAPS%/;/home/u/Docs");
  inf.ParseScrapSearchPath();
  // Folders compare with their closing slash, so "/data/" does not cut into "/database/x".
  // "/home/u/Docs" was given without one and got it in parsing, which is why "表.txt" comes out
  // with no leading slash.
  const std::pair<const char *, const char *> cases[] = {
      {"/data/x.txt", "x.txt"},
      {"/home/u/data/x.txt", "/home/u/data/x.txt"}, // not at the start: kept whole
      {"/srv/scraps/a/b.png", "a/b.png"},           // written with a variable
      {"/home/u/docs/x.txt", "/home/u/docs/x.txt"}, // another folder on Linux
      {"/home/u/Docs/表.txt", "表.txt"},
      {"/database/x", "/database/x"},
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(inf.StripSearchPath(u(in)), u(out)) << in;

  // Names set here go through the same cut as in StripSearchPath.
  inf.SetPendingFiles({u("/data/a"), u("/elsewhere/b")});
  QStringList pending;
  inf.PendingFiles.AssignTo(pending);
  EXPECT_EQ(pending, (QStringList{u("a"), u("/elsewhere/b")}));

  inf.ScrapPathAutoEdit = false;
  EXPECT_EQ(inf.StripSearchPath(u("/data/x.txt")), u("/data/x.txt"));
  qunsetenv("ZY_SCRAPS");
}

TEST(AppInf, CanViewByTypeAndCapability) {
  TQVAppInf inf;
  inf.PdfInstalled = inf.SvgInstalled = false;
  inf.WordInstalled = inf.ExcelInstalled = inf.PowerPointInstalled = inf.DwfInstalled = false;
  // These types must be viewable with the viewers above switched off. The loop also tries -1, 27
  // and 28, numbers that have no scrap type and must answer false.
  const int always[] = {1, 2, 3, 4, 5, 6, 7, 16, 17, 23, 24, 26};
  for (int t = -1; t <= 28; ++t) {
    const bool expected = std::find(std::begin(always), std::end(always), t) != std::end(always);
    EXPECT_EQ(inf.CanView(t), expected) << t;
  }
  inf.PdfInstalled = inf.SvgInstalled = inf.DwfInstalled = true;
  inf.WordInstalled = inf.ExcelInstalled = inf.PowerPointInstalled = true;
  for (int t : {8, 18, 19, 20, 21, 25})
    EXPECT_TRUE(inf.CanView(t)) << t;
  // For these types UseSPI alone is not enough; SPIAvailable has to be true as well.
  for (int t : {9, 10, 11, 12, 13, 14, 15, 22}) {
    inf.ViewOption.UseSPI = true, inf.ViewOption.SPIAvailable = false;
    EXPECT_FALSE(inf.CanView(t)) << t;
    inf.ViewOption.SPIAvailable = true;
    EXPECT_TRUE(inf.CanView(t)) << t;
  }
}

TEST(ViewOption, ZoomSteps) {
  TQVViewOption v;
  // The file type picks one of three separate counters. PNG and XLD4 share the image one, so two
  // steps out make -2 while the text step stays at 1.
  EXPECT_TRUE(v.ZoomIn(cFTYPE_ID_TXT));
  EXPECT_TRUE(v.ZoomOut(cFTYPE_ID_PNG));
  EXPECT_TRUE(v.ZoomOut(cFTYPE_ID_XLD4));
  EXPECT_EQ(v.TextZoom, 1);
  EXPECT_EQ(v.ImageZoom, -2);
  EXPECT_FALSE(v.ZoomIn(cFTYPE_ID_PDF)); // no zoom group
  EXPECT_FALSE(v.ZoomIn(cFTYPE_ID_ICO));

  // MsHTMLFontSize 2: two steps each way, the third answers false.
  for (bool in : {true, false}) {
    // HTM and URL share one counter. Added to MsHTMLFontSize it has to stay within 0 to 4: from 2
    // there is room for two steps each way, and a refused third leaves the counter at 2 or -2.
    v.ResetZoom();
    EXPECT_TRUE(in ? v.ZoomIn(cFTYPE_ID_HTM) : v.ZoomOut(cFTYPE_ID_URL));
    EXPECT_TRUE(in ? v.ZoomIn(cFTYPE_ID_URL) : v.ZoomOut(cFTYPE_ID_HTM));
    EXPECT_FALSE(in ? v.ZoomIn(cFTYPE_ID_HTM) : v.ZoomOut(cFTYPE_ID_HTM));
    EXPECT_EQ(v.HtmlZoom, in ? 2 : -2);
  }
  v.MsHTMLFontSize = 4;
  v.ResetZoom();
  // The size is already 4, so not even one step in is possible.
  EXPECT_FALSE(v.ZoomIn(cFTYPE_ID_HTM));
  EXPECT_EQ(v.HtmlZoom, 0);

  v.TextZoom = 3, v.ImageZoom = 2, v.HtmlZoom = -1;
  // Clears just the counter this file type uses, whereas ResetZoom clears all three.
  v.ZoomReset(cFTYPE_ID_JPG);
  EXPECT_EQ(v.ImageZoom, 0);
  EXPECT_EQ(v.TextZoom, 3);
  v.ResetZoom();
  EXPECT_EQ(v.TextZoom + v.HtmlZoom + v.ImageZoom, 0);
}

TEST(AppInf, ColumnWidthsByColumnCount) {
  TQVAppInf inf;
  QTreeWidget list;
  // The number of columns chooses the stored layout: 4 for books, 5 for pages, 6 for tags. Any
  // other number is neither applied nor stored.
  list.setColumnCount(5);
  inf.ApplyColumnWidths(&list);
  EXPECT_EQ(list.columnWidth(3), 200);
  list.setColumnWidth(0, 123);
  list.setColumnWidth(1, 40000); // wider than 16 bits hold: the widest they do
  inf.StoreColumnWidths(&list);
  EXPECT_EQ(inf.PageColumnWidths[0], 123);
  EXPECT_EQ(inf.PageColumnWidths[1], 32767);
  EXPECT_EQ(inf.BookColumnWidths[0], 200); // other layouts untouched

  list.setColumnCount(6);
  inf.ApplyColumnWidths(&list);
  // The fourth column is 50 wide in the tag layout but 200 in the page layout, so this shows that
  // the layout changed with the column count.
  EXPECT_EQ(list.columnWidth(3), 50);
  list.setColumnCount(3); // no layout of that width
  list.setColumnWidth(0, 77);
  inf.StoreColumnWidths(&list);
  EXPECT_EQ(inf.TagColumnWidths[0], 200);
  EXPECT_EQ(inf.PageColumnWidths[0], 123);
}

TEST(AppInf, ScrapListColumnWidths) {
  TQVAppInf inf;
  zy::TImageListView list;
  list.SetViewStyle(zy::ivsReport);
  // The starting width of 10 is in none of the layouts, so the 300 below can only come from
  // ApplyColumnWidths.
  for (int i = 0; i < 4; ++i)
    list.AddColumn(QString::number(i), 10);
  inf.ApplyColumnWidths(&list);
  EXPECT_EQ(list.ColumnWidth(2), 300);
  // Resizing the header bypasses the list's own methods, as a drag does, so storing has to pick up
  // the width the header really shows.
  list.ReportWidget()->header()->resizeSection(0, 150); // dragged by the user
  inf.StoreColumnWidths(&list);
  EXPECT_EQ(inf.BookColumnWidths, (std::array<std::int16_t, 4>{150, 50, 300, 300}));

  // The list's own column table follows, so a column added later keeps the
  // widths given before it.
  list.ClearColumns();
  for (int i = 0; i < 5; ++i)
    list.AddColumn(QString::number(i), 10);
  inf.ApplyColumnWidths(&list);
  list.AddColumn(u("extra"), 10);
  EXPECT_EQ(list.ReportWidget()->header()->sectionSize(3), 200);
  // The page widths now on screen go into the tag layout, whose fourth column changes from its
  // initial 50 to 200.
  inf.StoreColumnWidths(&list); // six columns: the tag layout
  EXPECT_EQ(inf.TagColumnWidths[3], 200);
  EXPECT_EQ(inf.TagColumnWidths[4], 300);
  EXPECT_EQ(inf.PageColumnWidths[4], 300);
}

TEST(AppInf, StaleNodeOnClipboardIsCleared) {
  auto *data = new QMimeData;
  // Put on the clipboard before the object exists, since it is the construction that has to remove
  // it.
  data->setData(QString::fromLatin1(kNodeClipboardFormat), QByteArray(28, '\0'));
  QApplication::clipboard()->setMimeData(data);
  TQVAppInf inf;
  // May be null once the clipboard is empty, hence the test for null before the format is asked.
  const QMimeData *now = QApplication::clipboard()->mimeData();
  EXPECT_FALSE(now && now->hasFormat(QString::fromLatin1(kNodeClipboardFormat)));
}
