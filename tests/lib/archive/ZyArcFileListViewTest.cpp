// The member list view on the offscreen platform: rows, cells, sorting,
// icons, errors, and what happens when events run during a listing, between
// library calls and inside them.

#include "ZyArcFileListView.h"
#include "ArcErrors.h"
#include "ArcIdle.h"
#include "ArcTestFixture.h"
#include "LibArchiveBackend.h"
#include "ZyFileAssocIcon.h"
#include "support/TestEnv.h"

#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace zyarc;
using arctest::TMember;

namespace {

// Reads the figures as local time, since the date cells these tests check come out with the same
// figures in any time zone. The C library wants years since 1900 and months from 0, so 2023 and 5
// go in as 123 and 4. A tm_isdst of -1 lets mktime work out whether summer time applied on that
// date.
long long LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Takes the cells from top to bottom as the rows stand now, so one comparison checks both which
// members are there and how they are sorted.
QStringList Column(const TZyArcFileListView &v, int c) {
  QStringList out;
  for (int r = 0; r < v.RowCount(); ++r)
    out << v.CellText(r, c);
  return out;
}

// Members hold one byte each and differ by their number. It is their count that makes the listing
// long, so that a timer set beforehand can fire before it ends.
std::string BigZip(int members, const std::string &prefix) {
  std::vector<TMember> m;
  for (int i = 0; i < members; ++i)
    m.push_back({prefix + std::to_string(i) + ".txt", "x"});
  const std::string path = zytest::makeTempDir("big") + "/big.zip";
  arctest::WriteArchive(path, "zip", m);
  return path;
}

} // namespace

TEST(ZyArcFileListView, RowsAndCells) {
  const std::string path = zytest::makeTempDir("view") + "/v.zip";
  arctest::WriteArchive(
      path, "zip-store",
      {{"dir/", "", TMember::Dir},
       {"a/b/c.txt", std::string(1234567, 'c'), TMember::File, "",
        LocalTime(2023, 5, 17, 12, 30, 10)},
       {"photo.jpg", "jpegdata", TMember::File, "", LocalTime(2023, 5, 18, 0, 0, 0)}});
  TZyArcFileListView view;
  EXPECT_EQ(view.model()->columnCount(), 6);
  const QStringList captions = {"ファイル名", "サイズ", "格納サイズ", "更新日時", "圧縮率", "パス"};
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(view.model()->headerData(c, Qt::Horizontal), captions[c]);
  EXPECT_EQ(view.columnWidth(0), 150);
  EXPECT_EQ(view.columnWidth(5), 200);

  view.SetFileName(QString::fromStdString(path));
  EXPECT_EQ(view.FileName(), QString()); // cleared by the listing, as always
  // The folder makes no row; the stored photo is listed.
  ASSERT_EQ(view.RowCount(), 2);
  EXPECT_EQ(Column(view, 0), (QStringList{"c.txt", "photo.jpg"}));
  EXPECT_EQ(view.CellText(0, 5), "a/b/");
  EXPECT_EQ(view.CellText(1, 5), "");
  // Sizes are padded on the left to 12 characters: here three blanks and nine characters.
  EXPECT_EQ(view.CellText(0, 1), "   1,234,567");
  EXPECT_EQ(view.CellText(0, 2), "???");
  EXPECT_EQ(view.CellText(0, 4), "???");
  EXPECT_EQ(view.CellText(0, 3), "2023/05/17 12:30:10");
  // A time of exactly midnight is left out, so the cell holds the date alone.
  EXPECT_EQ(view.CellText(1, 3), "2023/05/18");
  EXPECT_EQ(view.ImageIndex(0), -1); // no icon cache
}

TEST(ZyArcFileListView, FoldersAreSkippedByKindInSharedArchives) {
  ZY_REQUIRE_SHARED();
  TZyArcFileListView view;
  view.SetFileName(QString::fromStdString(arctest::SharedArchive("rar.rar")));
  // The name column holds just the part after the last separator, so members of different folders
  // can show the same text.
  EXPECT_EQ(Column(view, 0), (QStringList{"test.txt", "testlink", "test.txt"}));
  view.SetFileName(QString::fromStdString(arctest::SharedArchive("lha_lh0.lzh")));
  EXPECT_EQ(Column(view, 0), (QStringList{"symlink1", "symlink2", "file1", "file2"}));
  view.SetFileName(QString::fromStdString(arctest::SharedArchive("lha_filename_cp932.lzh")));
  EXPECT_EQ(Column(view, 0), (QStringList{"漢字.txt", "表.txt"}));
  // An empty name opens no archive but still removes the rows of the one before.
  view.SetFileName(QString());
  EXPECT_EQ(view.RowCount(), 0);
}

TEST(ZyArcFileListView, CellsOfUnusualRecords) {
  TArchiveEntryInfo e;
  std::strcpy(e.FileName, "x\\y/z.dat");
  e.OriginalSize64 = 5000000000ull; // beyond 32 bits
  e.CompressedSize64 = 0;
  e.Ratio = 512;
  // The name is split after its last separator, of either kind: "x\y/z.dat" gives the name "z.dat"
  // and the path "x\y/", with the separators kept as they were.
  TArcMemberRow row = MakeArcMemberRow(e);
  EXPECT_EQ(ArcMemberCellText(row, 0), "z.dat");
  EXPECT_EQ(ArcMemberCellText(row, 5), "x\\y/");
  EXPECT_EQ(ArcMemberCellText(row, 1), "5,000,000,000");
  EXPECT_EQ(ArcMemberCellText(row, 2), "???");
  // A ratio in the record counts tenths of a percent, so 512 shows as 51.2. It is used even though
  // the compressed size is zero and shows as unknown.
  EXPECT_EQ(ArcMemberCellText(row, 4), "    51.2 %");
  EXPECT_EQ(ArcMemberCellText(row, 3), "?"); // DOS date 0 is no date
  // With no ratio in the record, it is worked out from the sizes: 50 of 200 is 25.0 %.
  e.Ratio = 0;
  e.OriginalSize64 = 200;
  e.CompressedSize64 = 50;
  row = MakeArcMemberRow(e);
  EXPECT_EQ(ArcMemberCellText(row, 2), "          50");
  EXPECT_EQ(ArcMemberCellText(row, 4), "    25.0 %");
  // The ends of the DOS range, each figure in full.
  e.Date = (1 << 5) | 1;
  // DOS times count seconds in steps of two, so 1 stands for 00:00:02.
  e.Time = 1;
  EXPECT_EQ(ArcMemberCellText(MakeArcMemberRow(e), 3), "1980/01/01 00:00:02");
  // The year takes the top seven bits and counts from 1980, so 127 is 2107; the month has the next
  // four bits and the day the last five. In the time below, 29 steps of two seconds make 58.
  e.Date = (127 << 9) | (12 << 5) | 31;
  e.Time = (23 << 11) | (59 << 5) | 29;
  EXPECT_EQ(ArcMemberCellText(MakeArcMemberRow(e), 3), "2107/12/31 23:59:58");
  std::strcpy(e.FileName, "only/folder/");
  EXPECT_EQ(MakeArcMemberRow(e).name, "");
}

TEST(ZyArcFileListView, HeaderClicksSortAscendingThenDescending) {
  const std::string path = zytest::makeTempDir("sort") + "/s.tar";
  arctest::WriteArchive(
      path, "tar",
      {{"b.txt", std::string(20, 'b'), TMember::File, "", LocalTime(2021, 1, 1, 9, 0, 0)},
       {"a.txt", std::string(100, 'a'), TMember::File, "", LocalTime(2022, 1, 1, 9, 0, 0)},
       {"c.txt", std::string(3, 'c'), TMember::File, "", 100}}); // 1970: "?"
  TZyArcFileListView view;
  view.SetFileName(QString::fromStdString(path));
  ASSERT_EQ(view.RowCount(), 3);
  // A direction is the column number plus one, with a sign: negative until the first click, which
  // makes it positive and sorts ascending. The offset of one is needed because column 0 could
  // carry no sign. Column 3 thus starts at -4 and reads 4 after its click.
  EXPECT_EQ(view.SortDirection(0), -1);
  emit view.header()->sectionClicked(0);
  EXPECT_EQ(Column(view, 0), (QStringList{"a.txt", "b.txt", "c.txt"}));
  emit view.header()->sectionClicked(0);
  EXPECT_EQ(Column(view, 0), (QStringList{"c.txt", "b.txt", "a.txt"}));
  emit view.header()->sectionClicked(1); // padded sizes order as numbers
  EXPECT_EQ(Column(view, 0), (QStringList{"c.txt", "b.txt", "a.txt"}));
  emit view.header()->sectionClicked(1);
  EXPECT_EQ(Column(view, 0), (QStringList{"a.txt", "b.txt", "c.txt"}));
  // By character code "?" comes after the digits, so a plain comparison of the cell texts would
  // put c.txt last instead of first.
  emit view.header()->sectionClicked(3); // unknown dates first
  EXPECT_EQ(Column(view, 0), (QStringList{"c.txt", "b.txt", "a.txt"}));
  EXPECT_EQ(view.SortDirection(3), 4);
  // A new listing resets the directions.
  view.SetFileName(QString::fromStdString(path));
  EXPECT_EQ(view.SortDirection(0), -1);
  EXPECT_EQ(view.SortDirection(3), -4);
}

TEST(ZyArcFileListView, IconRowsComeFromTheCache) {
  const std::string path = zytest::makeTempDir("icon") + "/i.zip";
  arctest::WriteArchive(path, "zip", {{"a.txt", "1"}, {"b.unknownext", "2"}, {"noext", "3"}});
  // Declared before the view so that it is destroyed after it: the view is given only a pointer to
  // the cache.
  zy::TZyAssocIcon cache;
  const int txt = cache.AddIcon(".txt", QIcon(), QIcon());
  TZyArcFileListView view;
  view.SetAssocIcon(&cache);
  view.SetFileName(QString::fromStdString(path));
  ASSERT_EQ(view.RowCount(), 3);
  EXPECT_EQ(view.ImageIndex(0), txt);
  EXPECT_EQ(view.ImageIndex(1), 0); // the default row
  EXPECT_EQ(view.ImageIndex(2), 0);
  EXPECT_FALSE(view.model()->data(view.model()->index(0, 0), Qt::DecorationRole).isNull());
}

TEST(ZyArcFileListView, ArchiveErrorsReachTheCaller) {
  TZyArcFileListView view;
  // The two paths differ in nothing but the extension, so that is what decides which exception
  // comes out of SetFileName.
  EXPECT_THROW(view.SetFileName("/x/a.arj"), ENoArchiverDLL);
  EXPECT_THROW(view.SetFileName("/x/a.gca"), EArchiver);
  EXPECT_EQ(view.RowCount(), 0);
  // A file the library refuses gives an empty list.
  const std::string bad = zytest::makeTempDir("bad") + "/bad.zip";
  { std::ofstream(bad) << "no archive"; }
  EXPECT_NO_THROW(view.SetFileName(QString::fromStdString(bad)));
  EXPECT_EQ(view.RowCount(), 0);
}

TEST(ZyArcFileListView, EventsDuringAListingAreSafe) {
  const std::string big = BigZip(40000, "big");
  const std::string small = zytest::makeTempDir("small") + "/small.zip";
  arctest::WriteArchive(small, "zip", {{"only.txt", "1"}});

  // A name set from an event that runs during the listing replaces it.
  TZyArcFileListView view;
  bool fired = false;
  // Nothing here runs an event loop, so this timer can fire only if the listing itself handles
  // events. The inner SetFileName then runs to its end while the outer call is still on the stack,
  // and the outer one must give up without adding rows of its own.
  QTimer::singleShot(0, &view, [&] {
    fired = true;
    view.SetFileName(QString::fromStdString(small));
  });
  view.SetFileName(QString::fromStdString(big));
  ASSERT_TRUE(fired);
  EXPECT_EQ(Column(view, 0), QStringList{"only.txt"});

  // The view may even be destroyed from such an event.
  QPointer<TZyArcFileListView> doomed = new TZyArcFileListView;
  // The view is deleted while its own SetFileName is running, so that call must not touch a member
  // once event handling has come back to it. The QPointer turns null on deletion and shows that
  // this did happen.
  QTimer::singleShot(0, doomed.data(), [&] { delete doomed.data(); });
  doomed->SetFileName(QString::fromStdString(big));
  EXPECT_TRUE(doomed.isNull());
}

TEST(ZyArcFileListView, SizesBeyondFourGiBAreShownWhole) {
  const std::string path = zytest::makeTempDir("huge") + "/huge.tar";
  // Above 4,294,967,296, so a size cut to 32 bits anywhere on the way would show as 705,032,704.
  arctest::WriteHugeMemberTar(path, "disk.img", 5000000000ull);
  TZyArcFileListView view;
  view.SetFileName(QString::fromStdString(path));
  ASSERT_EQ(view.RowCount(), 1);
  EXPECT_EQ(view.CellText(0, 1), "5,000,000,000");
}

namespace {

// An LHA library whose open or first find takes long and lets events run
// meanwhile, as a large archive does; it counts the handles closed.
struct TSlowBackend : IArchiverBackend {
  // Chooses the slow call: OpenArchive when true, otherwise the find that yields the second
  // member.
  bool slowOpen = true;
  // The two counters belong to the fixture, so they can still be read when this backend is gone.
  // Both must be set before the first call, as neither is tested for null.
  int *closed = nullptr;
  int *finds = nullptr;
  int left = 0;

  // Events are handled from within the backend, so a timer's handler runs while the view is still
  // waiting for this very call to return.
  static void TakeLong() {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ArcIdle();
  }
  int Command(TWindowHandle, const std::string &, char *, std::size_t) override { return 0; }
  THArc OpenArchive(TWindowHandle, const std::string &, std::uint32_t) override {
    if (slowOpen)
      TakeLong();
    return 7;
  }
  int CloseArchive(THArc h) override {
    *closed += h == 7;
    return 0;
  }
  int FindFirst(THArc h, const std::string &, TArchiveEntryInfo &e) override {
    ++*finds;
    left = 2;
    return FindNext(h, e);
  }
  // Counts down from the 2 set by FindFirst: the first call leaves 1 and gives stub1.txt, the
  // second leaves 0 and gives stub2.txt, the third reports the end. A slow find therefore pauses
  // when one member has already been handed over. The record is filled after the pause, and a zip
  // listed meanwhile does not change the countdown, because it goes to another library.
  int FindNext(THArc, TArchiveEntryInfo &e) override {
    if (left-- <= 0)
      return kArcEndOfList;
    if (!slowOpen && left == 0)
      TakeLong();
    e = TArchiveEntryInfo{};
    std::strcpy(e.FileName, left ? "stub1.txt" : "stub2.txt");
    return 0;
  }
  int CheckArchive(const std::string &, int) override { return 1; }
};

// Puts TSlowBackend in the place of the LHA library for one test and the real backend back
// afterwards.
class ZyArcFileListViewSlow : public ::testing::Test {
protected:
  // The library in use is freed first, so that the next .lzh listing has to make its backend
  // through the new factory. The factory holds a pointer to this fixture.
  void Use(bool slowOpen) {
    FreeArchiverDll(TArcLibrary::Lha);
    RegisterArchiverBackend("UNLHA32.DLL", [this, slowOpen] {
      auto b = std::make_unique<TSlowBackend>();
      b->slowOpen = slowOpen;
      b->closed = &closed;
      b->finds = &finds;
      return b;
    });
  }
  // Registrations outlast the test, and the one made by Use points into this fixture, so it has to
  // be replaced before the fixture goes.
  void TearDown() override {
    FreeArchiverDll(TArcLibrary::Lha);
    RegisterArchiverBackend("UNLHA32.DLL",
                            [] { return std::make_unique<TLibArchiveBackend>(TArcDialect::Lha); });
  }
  int closed = 0, finds = 0;
};

} // namespace

TEST_F(ZyArcFileListViewSlow, NameSetInsideALibraryCallReplacesTheListing) {
  const std::string small = zytest::makeTempDir("small") + "/small.zip";
  arctest::WriteArchive(small, "zip", {{"only.txt", "1"}});
  for (bool slowOpen : {true, false}) {
    Use(slowOpen);
    closed = finds = 0;
    TZyArcFileListView view;
    bool fired = false;
    QTimer::singleShot(0, &view, [&] {
      fired = true;
      view.SetFileName(QString::fromStdString(small));
    });
    // No such file is needed: the extension leads to the LHA library, and the stub opens whatever
    // it is given.
    view.SetFileName("/x/slow.lzh");
    ASSERT_TRUE(fired) << slowOpen;
    // No row of the overtaken listing joins the new one, and its archive
    // is closed.
    EXPECT_EQ(Column(view, 0), QStringList{"only.txt"}) << slowOpen;
    EXPECT_EQ(closed, 1) << slowOpen;
    EXPECT_EQ(finds, slowOpen ? 0 : 1); // the events ran inside the slow call
    // The view lists on as before.
    view.SetFileName("/x/again.lzh");
    EXPECT_EQ(Column(view, 0), (QStringList{"stub1.txt", "stub2.txt"})) << slowOpen;
  }
}

TEST_F(ZyArcFileListViewSlow, ViewDestroyedInsideALibraryCall) {
  for (bool slowOpen : {true, false}) {
    Use(slowOpen);
    closed = 0;
    QPointer<TZyArcFileListView> doomed = new TZyArcFileListView;
    QTimer::singleShot(0, doomed.data(), [&] { delete doomed.data(); });
    // The handle must be closed although the view that asked for it is gone, so the close cannot
    // depend on members of the view.
    doomed->SetFileName("/x/slow.lzh");
    EXPECT_TRUE(doomed.isNull()) << slowOpen;
    EXPECT_EQ(closed, 1) << slowOpen;
  }
}

namespace {

// An LHA library of many members that takes a while now and then, so that
// the view fills its list in several slices.
struct TManyBackend : IArchiverBackend {
  static constexpr int kMembers = 3000;
  int next = 0;

  // The test works out its expected names with this too. The number makes every name unique: 1233
  // gives "dir3/f1233.dat", from 1233 % 5 = 3 and 1233 % 4 = 1.
  static std::string Name(int i) {
    static const char *const kExt[] = {".txt", ".dat", "", ".TXT"};
    std::string s = "dir";
    s += std::to_string(i % 5);
    s += "/f";
    s += std::to_string(i);
    s += kExt[i % 4];
    return s;
  }
  int Command(TWindowHandle, const std::string &, char *, std::size_t) override { return 0; }
  THArc OpenArchive(TWindowHandle, const std::string &, std::uint32_t) override { return 9; }
  int CloseArchive(THArc) override { return 0; }
  int FindFirst(THArc h, const std::string &, TArchiveEntryInfo &e) override {
    next = 0;
    return FindNext(h, e);
  }
  int FindNext(THArc, TArchiveEntryInfo &e) override {
    if (next >= kMembers)
      return kArcEndOfList;
    const int i = next++;
    // Thirty pauses of 20 ms stretch the listing to at least 600 ms, time enough for the view to
    // show rows in between.
    if (i % 100 == 99)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e = TArchiveEntryInfo{};
    std::strcpy(e.FileName, Name(i).c_str());
    // 7919 shares no factor with 100000, so all 3000 sizes differ and are far from archive order.
    // The largest product, about 24 million, fits an int.
    e.OriginalSize = static_cast<std::uint32_t>(i * 7919 % 100000);
    e.CompressedSize = e.OriginalSize / 2;
    // 43 is the year 2023, and days stop at 28 so that each date exists in its month.
    e.Date = static_cast<std::uint16_t>((43 << 9) | ((1 + i % 12) << 5) | (1 + i % 28));
    e.Time = static_cast<std::uint16_t>(((i % 24) << 11) | ((i % 60) << 5));
    if (i % 97 == 0)
      e.Date = 0; // no date: "?"
    return 0;
  }
  int CheckArchive(const std::string &, int) override { return 1; }
};

} // namespace

TEST(ZyArcFileListView, SlicedFillGivesEveryRowOnceInArchiveOrderAndSortsByEachColumn) {
  FreeArchiverDll(TArcLibrary::Lha);
  RegisterArchiverBackend("UNLHA32.DLL", [] { return std::make_unique<TManyBackend>(); });
  zy::TZyAssocIcon cache;
  // Takes a row before ".txt" does, so that the row of ".txt" cannot be mistaken for the default
  // row 0.
  cache.AddIcon(".zzz", QIcon(), QIcon());
  const int txt = cache.AddIcon(".txt", QIcon(), QIcon());
  ASSERT_NE(txt, 0);
  TZyArcFileListView view;
  view.SetAssocIcon(&cache);
  view.resize(800, 400);
  view.show();
  int appends = 0;
  QObject::connect(view.model(), &QAbstractItemModel::rowsInserted, [&] { ++appends; });

  // The second fill starts from a view left sorted and with a selection, and must again give plain
  // archive order.
  for (int fill = 0; fill < 2; ++fill) {
    appends = 0;
    view.SetFileName("/x/many.lzh");
    EXPECT_GT(appends, 1) << "the rows came in more than one slice";
    ASSERT_EQ(view.RowCount(), TManyBackend::kMembers);
    for (int r = 0; r < view.RowCount(); ++r) {
      ASSERT_EQ((view.CellText(r, 5) + view.CellText(r, 0)).toStdString(), TManyBackend::Name(r));
      // Remainders 0 and 3 are ".txt" and ".TXT": the extension is looked up without regard to
      // case.
      ASSERT_EQ(view.ImageIndex(r), r % 4 == 0 || r % 4 == 3 ? txt : 0) << r;
    }
    EXPECT_EQ(view.CellText(97, 3), "?");

    // A selected member stays selected through the sorts.
    const QModelIndex picked = view.model()->index(1233, 0);
    view.selectionModel()->select(picked,
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Column 3 comes twice, so its second click checks a descending sort as well.
    for (int column : {0, 1, 2, 3, 4, 5, 3}) {
      emit view.header()->sectionClicked(column);
      const int direction = view.SortDirection(column);
      QSet<QString> names;
      for (int r = 0; r < view.RowCount(); ++r) {
        names.insert(view.CellText(r, 5) + view.CellText(r, 0));
        if (r > 0) {
          ASSERT_LE(view.CompareItems(view.Row(r - 1), view.Row(r), direction), 0)
              << "column " << column << " row " << r;
        }
      }
      // Ordered neighbours alone would not reveal a row lost or doubled by the sort; the count of
      // distinct full names does.
      EXPECT_EQ(names.size(), TManyBackend::kMembers) << column;
      const QModelIndexList selected = view.selectionModel()->selectedRows();
      ASSERT_EQ(selected.size(), 1);
      EXPECT_EQ(view.CellText(selected[0].row(), 0), "f1233.dat") << column;
    }
  }
  // The registry is shared by the whole process, so later tests need the real backend back.
  FreeArchiverDll(TArcLibrary::Lha);
  RegisterArchiverBackend("UNLHA32.DLL",
                          [] { return std::make_unique<TLibArchiveBackend>(TArcDialect::Lha); });
}
