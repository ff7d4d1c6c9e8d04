// Scraps: the scrap list, delete with renumbering, copy and move, the sort
// list and its store, finding a scrap's file, archive members, types.

#include "DmFixture.h"

#include "QVNodeList.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTreeWidget>
#include <QtEndian>

#include <functional>

namespace {

using ScrapTest = DmFixture;

// A shell link holding only a path relative to the link itself.
QByteArray RelativeLink(const QString &relative) {
  // The 76-byte header starts out zeroed, so every field not written below reads as zero.
  QByteArray b(76, '\0');
  qToLittleEndian<quint32>(0x4C, b.data());
  // The length is given explicitly because the literal contains zero bytes, which a copy that
  // stops at a terminator would cut short.
  memcpy(b.data() + 4, "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  // With only these two flags set, no other optional part comes between the header and the path,
  // so the string begins right at offset 76.
  qToLittleEndian<quint32>(0x08 | 0x80, b.data() + 20); // relative path, Unicode strings
  char n[2];
  // The count is in UTF-16 units, not bytes: "a.txt" stores 5 and is followed by 10 bytes of text.
  // The field is 16 bits wide, so the path must stay below 65536 units.
  qToLittleEndian<quint16>(quint16(relative.size()), n);
  b.append(n, 2);
  for (QChar c : relative) {
    qToLittleEndian<quint16>(c.unicode(), n);
    b.append(n, 2);
  }
  // Four zero bytes close the list of extra blocks. The link for "a.txt" is thus 76 + 2 + 10 + 4 =
  // 92 bytes long.
  b.append(4, '\0');
  return b;
}

// Joins the caption and the sub-items with bars, so one comparison covers a whole row. An empty
// column shows as two bars side by side or as a bar at the end.
std::string ItemText(zy::TImageListItem *item) {
  return item->Caption().toStdString() + "|" + item->SubItems().join("|").toStdString();
}

// Lays out a folder tree with two search folders. rel.txt exists only in the second and
// only-first.txt only in the first, so a hit tells which folder the search reached.
class ScrapFiles : public ScrapTest {
protected:
  void SetUp() override {
    ScrapTest::SetUp();
    dir_ = TempDir("files");
    WriteFile(dir_ + "/a.txt", "plain text");
    WriteFile(dir_ + "/target.png", "not really a picture");
    WriteFile(dir_ + "/first/only-first.txt", "1");
    WriteFile(dir_ + "/second/rel.txt", "2");
    WriteArchive(dir_ + "/arc.zip", {{"sub/m.txt", "member text"}, {"top.txt", "top"}});
    // Emptied first, so that the two folders added here are the only ones searched, whatever the
    // base fixture had set.
    inf_->ScrapSearchDirs.Clear();
    inf_->ScrapSearchDirs.Add(dir_ + "/first/");
    inf_->ScrapSearchDirs.Add(dir_ + "/second/");
  }
  QString dir_;
};

TEST_F(ScrapFiles, TheScrapListShowsWhatEachScrapLeadsTo) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  // Times are day numbers whose fraction is the time of day: 40000.5 is noon on 2009/07/06, and
  // the 40000 of the next scrap is that day with no time.
  AddScrap(b, p, dir_ + "/a.txt", cFTYPE_ID_TXT, {}, 40000.5);
  AddScrap(b, p, "http://example.com/page", cFTYPE_ID_URL, {}, 40000);
  AddScrap(b, p, "/missing/gone.jpg", cFTYPE_ID_JPG);
  AddScrap(b, p, "sub/m.txt", cFTYPE_ID_TXT, dir_ + "/arc.zip");
  AddScrap(b, p, "not-there.txt", cFTYPE_ID_TXT, dir_ + "/arc.zip");
  AddScrap(b, p, "rel.txt"); // found below the second search folder
  AddScrap(b, p, "../up.txt", cFTYPE_ID_TXT, dir_ + "/arc.zip");
  // Added in reverse alphabetical order, so that the expected "aa, zz" proves the column is
  // sorted. The tag on scrap -1 belongs to the page and must not turn up in any row.
  dm_->AddTag(b, p, 1, "zz");
  dm_->AddTag(b, p, 1, "aa");
  dm_->AddTag(b, p, -1, "the page's own tag");

  zy::TImageListView list;
  list.SetViewStyle(zy::ivsReport);
  dm_->spMakeList(&list, b, p);
  // Scraps whose file or archive is missing still get a row. The check is an ASSERT because the
  // lines below index up to item 6.
  ASSERT_EQ(list.Items()->Count(), 7);
  auto item = [&](int i) { return list.Items()->Item(i); };
  EXPECT_EQ(item(0)->FileName(), dir_ + "/a.txt");
  EXPECT_EQ(ItemText(item(0)), "a.txt|ﾃｷｽﾄ|2009/07/06 12:00:00||aa, zz");
  // A web address is shown whole as the caption, not cut down to its last part, and a time without
  // a fraction is shown as a date alone.
  EXPECT_EQ(ItemText(item(1)), "http://example.com/page|URL|2009/07/06||");
  EXPECT_EQ(item(2)->FileName(), "/missing/gone.jpg");
  EXPECT_EQ(item(2)->Caption(), "gone.jpg");
  // Members are listed where their copies will be, without extracting them.
  EXPECT_EQ(ItemText(item(3)),
            "m.txt|ﾃｷｽﾄ|2009/07/06 12:00:00|" + (dir_ + "/arc.zip").toStdString() + "|");
  EXPECT_EQ(item(3)->FileName(), dm_->MemberPath(dir_ + "/arc.zip", "sub/m.txt"));
  // The copy's folder sits below the temporary folder and starts with the archive's name and a
  // hyphen; what follows is left open here.
  EXPECT_TRUE(item(3)->FileName().startsWith(inf_->TempDir + "/arc.zip-"));
  EXPECT_EQ(item(4)->Caption(), "not-there.txt");
  EXPECT_EQ(item(4)->FileName(), dm_->MemberPath(dir_ + "/arc.zip", "not-there.txt"));
  // The folder that would hold the copy does not exist yet, which shows that building the list
  // wrote nothing to disk.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(item(3)->FileName()).path()));
  EXPECT_EQ(item(5)->FileName(), dir_ + "/second/rel.txt");
  // Rows count from 0 and scrap ids from 1, so row 5 carries the node of scrap 6.
  EXPECT_EQ(item(5)->Data().value<TNodeInfo>(), NewNodeInfo(cNODE_SCRAP, b, p, 6));
  // A member whose name leads out of the temporary folder has no copy.
  EXPECT_EQ(item(6)->Caption(), "up.txt");
  EXPECT_EQ(item(6)->FileName(), "");
  // With no file name to go by, the row gets the same icon as an empty name would.
  EXPECT_EQ(item(6)->ImageIndex(), dm_->AssocIcon->IconIndexOfFile(QString()));
}

// ResolveScrapFile takes both names by reference and rewrites them in place: it expands variables,
// follows links and searches the folders. When it answers false for a name it was given, that name
// comes back unchanged.
TEST_F(ScrapFiles, AStoredNameLeadsToItsFile) {
  qputenv("ZYTEST_SCRAPS", dir_.toUtf8());
  // Each link is resolved against its own folder: short.lnk leads to a.txt beside it, and far.lnk
  // to rel.txt in the second search folder.
  WriteFile(dir_ + "/short.lnk", RelativeLink("a.txt"));
  WriteFile(dir_ + "/second/far.lnk", RelativeLink("rel.txt"));
  QFile::link(dir_ + "/target.png", dir_ + "/sym.png");
  // The link itself exists but its target does not, so this case must count as not found.
  QFile::link(dir_ + "/nowhere.txt", dir_ + "/dangling.txt");
  // The columns are the stored file and archive names, then both as they should come back, then
  // the answer. For a member, only the archive name is expanded; the member name stays as stored.
  struct Case {
    QString stored, arc, file, arcOut;
    bool found;
  } cases[] = {
      {dir_ + "/a.txt", {}, dir_ + "/a.txt", {}, true},
      {"%ZYTEST_SCRAPS%/a.txt", {}, dir_ + "/a.txt", {}, true},
      {dir_ + "/short.lnk", {}, dir_ + "/a.txt", {}, true},
      {"far.lnk", {}, dir_ + "/second/rel.txt", {}, true}, // a shortcut found by search
      {dir_ + "/sym.png", {}, dir_ + "/target.png", {}, true},
      {"rel.txt", {}, dir_ + "/second/rel.txt", {}, true},
      {"only-first.txt", {}, dir_ + "/first/only-first.txt", {}, true},
      {"http://host/x.jpg", {}, "http://host/x.jpg", {}, true},
      {"sub/m.txt", "%ZYTEST_SCRAPS%/arc.zip", "sub/m.txt", dir_ + "/arc.zip", true},
      {dir_ + "/dangling.txt", {}, dir_ + "/dangling.txt", {}, false},
      {"no-such.txt", {}, "no-such.txt", {}, false},
      {"member", "/missing.zip", "member", "/missing.zip", false},
  };
  for (const Case &c : cases) {
    // Fresh copies for each case, since the call overwrites its last two arguments.
    QString file = c.stored, arc = c.arc;
    EXPECT_EQ(dm_->ResolveScrapFile(1, 1, 1, file, arc), c.found) << c.stored.toStdString();
    EXPECT_EQ(file, c.file) << c.stored.toStdString();
    EXPECT_EQ(arc, c.arcOut) << c.stored.toStdString();
  }
  // Empty names are read from the scrap's row.
  const int b = AddBook("B"), p = AddPage(b, "P");
  AddScrap(b, p, "rel.txt");
  QString file, arc;
  // Both names are empty here, so the result can only come from the row stored just above.
  EXPECT_TRUE(dm_->ResolveScrapFile(b, p, 1, file, arc));
  EXPECT_EQ(file, dir_ + "/second/rel.txt");
  // The assignment yields file itself as an lvalue, so it is emptied of the previous result and
  // still passed by reference. The page has no scrap 9, so there is no row to read from.
  EXPECT_FALSE(dm_->ResolveScrapFile(b, p, 9, file = QString(), arc));

  // Without search folders a relative name is not looked for anywhere.
  inf_->ScrapSearchDirs.Clear();
  file = "rel.txt";
  EXPECT_FALSE(dm_->ResolveScrapFile(1, 1, 1, file, arc = QString()));
}

TEST_F(ScrapFiles, MembersAreExtractedOncePerArchivePath) {
  const QString arc = dir_ + "/arc.zip";
  // The last argument decides about a copy that is already there: false accepts it, true extracts
  // the member again over it.
  const QString path = dm_->ExtractArchive(arc, "sub/m.txt", false);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.endsWith("/sub/m.txt"));
  EXPECT_EQ(ReadFile(path), "member text");
  // A kept copy is answered as it is; asked again, it is extracted anew.
  WriteFile(path, "changed");
  EXPECT_EQ(dm_->ExtractArchive(arc, "sub/m.txt", false), path);
  EXPECT_EQ(ReadFile(path), "changed");
  EXPECT_EQ(dm_->ExtractArchive(arc, "sub/m.txt", true), path);
  EXPECT_EQ(ReadFile(path), "member text");

  // Two archives of one name in two folders keep their members apart.
  WriteArchive(dir_ + "/first/data.zip", {{"m.txt", "from first"}});
  WriteArchive(dir_ + "/second/data.zip", {{"m.txt", "from second"}});
  // Archive name and member name are the same in both calls, so only the folder can tell the two
  // copies apart.
  const QString one = dm_->ExtractArchive(dir_ + "/first/data.zip", "m.txt", false);
  const QString two = dm_->ExtractArchive(dir_ + "/second/data.zip", "m.txt", false);
  EXPECT_NE(one, two);
  EXPECT_EQ(ReadFile(one), "from first");
  EXPECT_EQ(ReadFile(two), "from second");

  // An empty path is the answer for failure, whether the member is absent, the archive name is
  // empty or the member name is empty; nothing is thrown.
  EXPECT_EQ(dm_->ExtractArchive(arc, "absent.txt", false), "");
  EXPECT_EQ(dm_->ExtractArchive(QString(), "m.txt", false), "");
  EXPECT_EQ(dm_->ExtractArchive(arc, QString(), false), "");
  // The temporary folder is the user's own.
  EXPECT_EQ(QFileInfo(inf_->TempDir).permissions() &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            0);
}

TEST_F(ScrapFiles, UnsafeMembersAreRefused) {
  const QString outside = TempDir("outside");
  const QString arc = dir_ + "/evil.tar";
  // A third string makes the entry a symbolic link to that target. "out" points at a file in
  // another folder, and "up" climbs far enough to reach /etc from a deep folder.
  WriteArchive(arc, {{"ok.txt", "fine"},
                     {"../escape.txt", "x"},
                     {"out", "", (outside + "/planted.txt").toStdString()},
                     {"up", "", "../../../../../../../../etc"}});
  // The names cover a climb at the start, an absolute path, a climb hidden behind a folder, a
  // backslash climb, a link itself and a path that passes through a link.
  for (const char *name : {"../escape.txt", "/etc/hostname", "a/../../escape.txt", "..\\x.txt",
                           "out", "up/hostname"}) {
    EXPECT_EQ(dm_->ExtractArchive(arc, QString::fromUtf8(name), false), "") << name;
  }
  // An empty answer alone would not show that nothing was written. Extraction that followed the
  // "out" link would have left planted.txt here.
  EXPECT_TRUE(QDir(outside).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(inf_->TempDir + "/escape.txt"));
  // One refused member does not spoil the archive: ok.txt still comes out, and its folder is where
  // the link would have been placed too.
  const QString folder = QFileInfo(dm_->ExtractArchive(arc, "ok.txt", false)).absolutePath();
  EXPECT_EQ(ReadFile(folder + "/ok.txt"), "fine");
  EXPECT_FALSE(QFileInfo(folder + "/out").isSymLink()) << "no link leading out is left";
  // A planted link in place of a kept copy is not answered.
  QFile::remove(folder + "/ok.txt");
  // The kept copy had to be removed first, because QFile::link does not overwrite an existing
  // file.
  QFile::link("/etc/hostname", folder + "/ok.txt");
  // The call passes false, so it is the link in place of the copy, not a request for a new one,
  // that must cause the fresh extraction.
  const QString again = dm_->ExtractArchive(arc, "ok.txt", false);
  EXPECT_EQ(ReadFile(again), "fine");
  EXPECT_FALSE(QFileInfo(again).isSymLink());
}

TEST(ScrapArchive, AJapaneseMemberOfASharedArchive) {
  ZY_REQUIRE_SHARED();
  TQVAppInf inf;
  // This test does not use the fixture, so it sets the global itself, before the data module is
  // built.
  AppInf = &inf;
  inf.TempDir = DmFixture::TempDir("shared") + "/t";
  TDM dm;
  const QString arc =
      QString::fromStdString(zytest::sharedDir() + "/fixtures/archives/lha_filename_cp932.lzh");
  const QString path = dm.ExtractArchive(arc, QString::fromUtf8("漢字.txt"), false);
  EXPECT_TRUE(path.endsWith(QString::fromUtf8("/漢字.txt"))) << path.toStdString();
  // The size also catches a failed extraction, since an empty path would report 0.
  EXPECT_EQ(QFileInfo(path).size(), 8);
  // The global points at a local object and must not outlive it, or later tests would find a
  // dangling pointer.
  AppInf = nullptr;
}

TEST_F(ScrapTest, DeletingAScrapClosesTheGap) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  for (const char *f : {"1", "2", "3", "4"})
    AddScrap(b, p, f);
  // Each scrap's tag and bookmark carry its starting number, so a mix-up during renumbering shows
  // in the rows below.
  for (int s = 1; s <= 4; ++s) {
    dm_->AddTag(b, p, s, QString("t%1").arg(s));
    dm_->bmAddBookMark(b, p, s, QString("bm%1").arg(s));
  }
  dm_->spDeleteScrap(b, p, 2, true);
  // "2:3:bm3" reads as follows: the scrap that was number 3 is now number 2 and still has its own
  // file and bookmark. The inner join would drop a scrap that had lost its bookmark.
  EXPECT_EQ(Rows("SELECT scrap_id || ':' || file_name || ':' || bm.title FROM qv_scrap sc JOIN "
                 "qv_bkmk bm ON bm.bookmark_id = sc.bookmark_id ORDER BY scrap_id"),
            "1:1:bm1|2:3:bm3|3:4:bm4");
  EXPECT_EQ(Rows("SELECT scrap_id || ':' || title FROM qv_tag_item ORDER BY scrap_id"),
            "1:t1|2:t3|3:t4");
  // The join above cannot show a bookmark left without a scrap, so the table is counted as well:
  // four less the deleted one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_bkmk"), 3);
}

TEST_F(ScrapTest, CopyingAndMovingScraps) {
  // The pages get ids 1 and 2, which the queries below use as plain numbers; page R becomes 3.
  const int b = AddBook("B"), p = AddPage(b, "P"), q = AddPage(b, "Q");
  AddScrap(b, p, "one", cFTYPE_ID_TXT, "arc", 40000.123456);
  AddScrap(b, p, "two");
  dm_->AddTag(b, p, 1, "t");
  dm_->bmAddBookMark(b, p, 1, "bm");
  EXPECT_TRUE(dm_->spCopyScrap(b, p, 1, b, q));
  EXPECT_FALSE(dm_->spCopyScrap(b, p, 9, b, q));
  // The copy keeps file and archive but has no bookmark, which COALESCE shows as 0. The bookmark
  // stays with the original.
  EXPECT_EQ(Rows("SELECT file_name || ':' || arc_file_name || ':' || COALESCE(bookmark_id, 0) "
                 "FROM qv_scrap WHERE page_id = 2"),
            "one:arc:0");
  // Compares the stored values with each other, so the fraction in 40000.123456 must survive the
  // copy without the test depending on how it is printed.
  EXPECT_EQ(Rows("SELECT date_time FROM qv_scrap WHERE page_id = 2"),
            Rows("SELECT date_time FROM qv_scrap WHERE page_id = 1 AND scrap_id = 1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item WHERE page_id = 2 AND scrap_id = 1"), 1);

  dm_->spMoveScrap(b, p, 1, b, q); // to the end of the page; "two" becomes 1
  EXPECT_EQ(Rows("SELECT scrap_id || ':' || file_name FROM qv_scrap WHERE page_id = 2 ORDER BY "
                 "scrap_id"),
            "1:one|2:one");
  EXPECT_EQ(Rows("SELECT scrap_id || ':' || file_name FROM qv_scrap WHERE page_id = 1"), "1:two");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item WHERE page_id = 2 AND scrap_id = 2"), 1);
  // There is a single bookmark row, so this shows that a move takes the bookmark along, unlike a
  // copy.
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_scrap WHERE page_id = 2 AND scrap_id = 2"),
            Rows("SELECT bookmark_id FROM qv_bkmk"));
  const int r = AddPage(b, "R");
  // Scrap -1 stands for all scraps of the page.
  dm_->spMoveScrap(b, p, -1, b, r); // the whole page, ids kept
  EXPECT_EQ(Rows("SELECT scrap_id || ':' || file_name FROM qv_scrap WHERE page_id = 3"), "1:two");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap WHERE page_id = 1"), 0);
}

// Gives page 1 four scraps with different mixes of tags, bookmarks, archive and times, and page 2
// one scrap that no sorting of page 1 may touch.
class SortTest : public ScrapTest {
protected:
  void SetUp() override {
    ScrapTest::SetUp();
    b_ = AddBook("B");
    p_ = AddPage(b_, "P");
    other_ = AddPage(b_, "other");
    AddScrap(b_, p_, "/f/one.txt", cFTYPE_ID_TXT, {}, 40000.123456789);
    AddScrap(b_, p_, "", cFTYPE_ID_NONE, {}, 40001.25); // a row without a file name
    AddScrap(b_, p_, "m.png", cFTYPE_ID_PNG, "/f/arc.zip", 40002.999);
    AddScrap(b_, p_, "/f/four.htm", cFTYPE_ID_HTM, {}, 40003);
    AddScrap(b_, other_, "/f/elsewhere.txt");
    dm_->AddTag(b_, p_, 1, "t1");
    dm_->AddTag(b_, p_, 2, "t2");
    dm_->AddTag(b_, p_, 3, "t3a");
    dm_->AddTag(b_, p_, 3, "t3b");
    dm_->AddTag(b_, p_, -1, "page tag");
    dm_->AddTag(b_, other_, 1, "other page");
    dm_->bmAddBookMark(b_, p_, 1, "mark one");
    dm_->bmAddBookMark(b_, p_, 4, "mark four");
    // Taken from the database, not from the literals above, so later comparisons use the times
    // exactly as stored.
    times_ = Rows("SELECT date_time FROM qv_scrap WHERE page_id = 1 ORDER BY scrap_id");
  }

  // Reverses the list as the dialog's arrow buttons would.
  static void Reverse(QTreeWidget &list) {
    // The items are detached and put back, not rebuilt, so the data they carry beyond their
    // visible text moves with them.
    QList<QTreeWidgetItem *> items;
    while (list.topLevelItemCount())
      items.prepend(list.takeTopLevelItem(0));
    list.addTopLevelItems(items);
  }

  // Every fact of the page: id, file, type, archive, bookmark title, tags.
  std::string Page() {
    std::string out;
    // Always covers ids 1 to 4. A missing scrap adds only "[] ", so a gap is visible in the
    // result.
    for (int s = 1; s <= 4; ++s) {
      // The left join keeps scraps without a bookmark and shows them with "-".
      out += Rows("SELECT sc.scrap_id || ':' || sc.file_name || ':' || sc.file_type || ':' || "
                  "COALESCE(sc.arc_file_name, '') || ':' || COALESCE(bm.title, '-') FROM "
                  "qv_scrap sc LEFT JOIN qv_bkmk bm ON bm.bookmark_id = sc.bookmark_id WHERE "
                  "sc.page_id = 1 AND sc.scrap_id = " +
                  std::to_string(s));
      const std::string tags = Rows("SELECT title FROM qv_tag_item WHERE page_id = 1 AND "
                                    "scrap_id = " +
                                    std::to_string(s) + " ORDER BY title");
      out.append("[").append(tags).append("] ");
    }
    return out;
  }

  // The stored times of the scraps that had these numbers at the start.
  std::string TimesOf(std::initializer_list<int> scraps) const {
    // Numbers start at 1 and the list at 0. TimesOf({4, 3, 1}) therefore picks entries 3, 2 and 0.
    const QStringList times = QString::fromStdString(times_).split('|');
    QStringList out;
    for (int scrap : scraps)
      out << times.value(scrap - 1);
    return out.join('|').toStdString();
  }

  int b_ = 0, p_ = 0, other_ = 0;
  std::string times_;
};

// The three scraps with a file name reversed; the one without stays after them.
const char kReversed[] = "1:/f/four.htm:7::mark four[] 2:m.png:23:/f/arc.zip:-[t3a|t3b] "
                         "3:/f/one.txt:1::mark one[t1] 4::0::-[t2] ";

TEST_F(SortTest, TheSortListLeavesOutScrapsWithoutAFileName) {
  QTreeWidget list;
  dm_->spMakeSortList(b_, p_, &list);
  ASSERT_EQ(list.topLevelItemCount(), 3); // one row fewer than the page has scraps
  const QTreeWidgetItem *first = list.topLevelItem(0);
  EXPECT_EQ(first->text(0), "/f/one.txt");
  EXPECT_EQ(first->text(1), "ﾃｷｽﾄ");
  // 0.123456789 of a day is about 10666.67 seconds, or 02:57:46.67, so the shown text drops the
  // fraction.
  EXPECT_EQ(first->text(2), "2009/07/06 02:57:46");
  EXPECT_EQ(first->data(0, kRecBookmarkRole).value<TRecBookmark>().Title, "mark one");
  EXPECT_EQ(list.topLevelItem(1)->text(0), "m.png");
  EXPECT_EQ(list.topLevelItem(1)->text(3), "/f/arc.zip");
  // A scrap without a bookmark carries a record with id 0.
  EXPECT_EQ(list.topLevelItem(1)->data(0, kRecBookmarkRole).value<TRecBookmark>().BookmarkId, 0);
  EXPECT_EQ(list.topLevelItem(2)->text(0), "/f/four.htm");
}

TEST_F(SortTest, StoringAnOrderKeepsTagsBookmarksAndTimes) {
  QTreeWidget list;
  dm_->spMakeSortList(b_, p_, &list);
  Reverse(list);
  dm_->spBlockAddScrap(b_, p_, &list);
  EXPECT_EQ(Page(), kReversed);
  // Stored times are kept to the fraction of a second.
  EXPECT_EQ(Rows("SELECT date_time FROM qv_scrap WHERE page_id = 1 ORDER BY scrap_id"),
            TimesOf({4, 3, 1, 2}));
  // The page's own tag uses -1 as its scrap number and must stay out of the renumbering.
  EXPECT_EQ(Rows("SELECT title FROM qv_tag_item WHERE scrap_id = -1"), "page tag");
  EXPECT_EQ(Rows("SELECT scrap_id || ':' || title FROM qv_tag_item WHERE page_id = 2"),
            "1:other page");
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap WHERE page_id = 2"), "/f/elsewhere.txt");
}

TEST_F(SortTest, DeletingTheRowsFirstStoresTheSameOrder) {
  QTreeWidget list;
  dm_->spMakeSortList(b_, p_, &list);
  Reverse(list);
  // The count includes the scrap without a file name, so it is one more than the list holds.
  EXPECT_EQ(dm_->spBlockDeleteScrap(b_, p_, false), 4);
  dm_->spBlockAddScrap(b_, p_, &list);
  // The listed scraps as above; the deletion took the one the list left out.
  EXPECT_EQ(Page(), "1:/f/four.htm:7::mark four[] 2:m.png:23:/f/arc.zip:-[t3a|t3b] "
                    "3:/f/one.txt:1::mark one[t1] [] ");
  // Written anew, the times keep their fractions of a second.
  EXPECT_EQ(Rows("SELECT date_time FROM qv_scrap WHERE page_id = 1 ORDER BY scrap_id"),
            TimesOf({4, 3, 1}));
}

TEST_F(SortTest, RowsMissingFromTheListKeepTheirPlaceAfterIt) {
  QList<TQVSortRow> rows = TDM::SortRowsOf([&] {
    // Static, so that the pointer the lambda returns is still valid when SortRowsOf reads it.
    static QTreeWidget list;
    dm_->spMakeSortList(b_, p_, &list);
    return &list;
  }());
  ASSERT_EQ(rows.size(), 3);
  // The list held one.txt, m.png and four.htm; this keeps four.htm and then m.png. Scraps 1 and 2
  // are left over and follow in their old order as 3 and 4.
  rows = {rows[2], rows[1]}; // the dialog knew only two of the four scraps
  dm_->spBlockAddScrap(b_, p_, rows);
  // The bar at the end is followed by the empty file name of the last scrap.
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap WHERE page_id = 1 ORDER BY scrap_id"),
            "/f/four.htm|m.png|/f/one.txt|");
  EXPECT_EQ(Rows("SELECT scrap_id || title FROM qv_tag_item WHERE page_id = 1 AND scrap_id > 0 "
                 "ORDER BY scrap_id, title"),
            "2t3a|2t3b|3t1|4t2");
}

TEST_F(SortTest, AFailingStoreChangesNothing) {
  QTreeWidget list;
  dm_->spMakeSortList(b_, p_, &list);
  const std::string before = Page();
  Reverse(list);
  // The list as parent appends the item and owns it. Its 300 characters exceed the column's 255,
  // and it stands last, so the valid rows ahead of it must be undone as well.
  auto *bad = new QTreeWidgetItem(&list, {QString(300, 'x'), "ﾃｷｽﾄ", "2020/01/01", ""});
  (void)bad;
  EXPECT_ANY_THROW(dm_->spBlockAddScrap(b_, p_, &list));
  EXPECT_EQ(Page(), before);
}

TEST(ScrapTypes, ByNameAndByTitle) {
  const QString dir = DmFixture::TempDir("types");
  DmFixture::WriteFile(dir + "/pic.png", "x");
  // A shell link takes the type of its target, 23 as for a .png, while a link that does not exist
  // gives 0.
  DmFixture::WriteFile(dir + "/pic.lnk", RelativeLink("pic.png"));
  // Letter case in the extension is ignored, a dot in a folder name is not an extension, and a web
  // address gives 24 even when it ends in .jpg.
  const struct {
    QString name;
    int type;
  } byName[] = {
      {"a.txt", 1},           {"a.Htm", 7},       {"a.HTML", 7},  {"a.mht", 7},
      {"a.jpeg", 6},          {"a.emf", 5},       {"a.ani", 16},  {"a.cnt", 17},
      {"a.docx", 18},         {"a.xls", 19},      {"a.pptx", 20}, {"a.dwf", 21},
      {"a.png", 23},          {"a.url", 24},      {"a.svgz", 25}, {"a.tiff", 26},
      {"noext", 0},           {"dir.d/noext", 0}, {"a.xyz", 0},   {"http://h/a.jpg", 24},
      {dir + "/pic.lnk", 23}, {"/gone/x.lnk", 0},
  };
  TDM dm;
  for (const auto &c : byName)
    EXPECT_EQ(dm.GetFileTypeByName(c.name), c.type) << c.name.toStdString();

  // Titles must match exactly: "word 文書" gives 18 but "Word文書" gives 0. An empty or unknown title
  // gives 0 too.
  const struct {
    const char *title;
    int type;
  } byTitle[] = {{"", 0},     {"ｲﾒｰｼﾞ", 0},        {"png ｲﾒｰｼﾞ", 23}, {"html", 7},
                 {"ﾃｷｽﾄ", 1}, {"その他ｲﾒｰｼﾞ", 26}, {"word 文書", 18}, {"Word文書", 0}};
  for (const auto &c : byTitle)
    EXPECT_EQ(TDM::GetFileTypeByTitle(QString::fromUtf8(c.title)), c.type) << c.title;
}

// ---- text at and past the lengths of the columns

// n characters: ASCII, or U+1F600 (a surrogate pair in UTF-16, four bytes in
// UTF-8), or 表 (three bytes in UTF-8).
QString Chars(int n, const char *kind) {
  // Each repeat is one character but two QChars, so 255 of them make a QString of size 510 and
  // 1020 bytes of UTF-8. A limit counted in either of those units would refuse text that fits.
  if (std::string(kind) == "pair")
    return QString::fromUtf8("\xF0\x9F\x98\x80").repeated(n);
  if (std::string(kind) == "kanji")
    return QString::fromUtf8("表").repeated(n);
  return QString(n, QLatin1Char('x'));
}

// One way of writing text and reading it back, with the column's limit in characters, so the same
// checks can run over every entry.
struct TLongWrite {
  const char *what;
  int limit;
  // Stores text through the data module; answers the text read back.
  std::function<QString(TDM &, const QString &)> store;
};

class LongText : public ScrapTest {
protected:
  void SetUp() override {
    ScrapTest::SetUp();
    b_ = AddBook("B");
    p_ = AddPage(b_, "P");
    AddScrap(b_, p_, "/f/one.txt");
    dm_->AddTag(b_, p_, 1, "old");
  }
  // Every row of every table, to see that a refused write left nothing.
  std::string All() {
    // Each table is folded into one string, with "#" between the parts.
    return Rows("SELECT LIST(book_id || ':' || book_name, '/') FROM qv_book") + "#" +
           Rows("SELECT LIST(page_id || ':' || page_name, '/') FROM qv_page") + "#" +
           Rows("SELECT LIST(scrap_id || ':' || file_name || ':' || COALESCE(arc_file_name, '') "
                "|| ':' || COALESCE(bookmark_id, 0), '/') FROM qv_scrap") +
           "#" + Rows("SELECT LIST(title, '/') FROM qv_tag_item") + "#" +
           Rows("SELECT COUNT(*) FROM qv_bkmk");
  }
  int b_ = 0, p_ = 0;
};

TEST_F(LongText, TextUpToTheColumnLengthIsStoredWholeAndLongerTextIsRefusedCleanly) {
  const std::vector<TLongWrite> writes = {
      {"new scrap", 255,
       [](TDM &dm, const QString &t) {
         // Position -1 appends, and the page already has scrap 1, so the new one is read back as
         // number 2.
         dm.spAddScrap({1, 1, -1, t, cFTYPE_ID_TXT, {}, -1});
         QString f, a;
         dm.spGetFileName(1, 1, 2, f, a);
         return f;
       }},
      {"new scrap's archive", 255,
       [](TDM &dm, const QString &t) {
         dm.spAddScrap({1, 1, -1, "m.txt", cFTYPE_ID_TXT, t, -1});
         QString f, a;
         dm.spGetFileName(1, 1, 2, f, a);
         return a;
       }},
      {"scrap file update", 255,
       [](TDM &dm, const QString &t) {
         dm.spUpdateFile(1, 1, 1, t);
         QString f, a;
         dm.spGetFileName(1, 1, 1, f, a);
         return f;
       }},
      {"new book", 255,
       [](TDM &dm, const QString &t) {
         TBookItem item;
         item.Dto.BookName = t;
         dm.bkAddBook(item, -1);
         return dm.bkGetBookName(item.Dto.BookId);
       }},
      {"book rename", 255,
       [](TDM &dm, const QString &t) {
         dm.bkRename(1, t);
         return dm.bkGetBookName(1);
       }},
      {"new page", 255,
       [](TDM &dm, const QString &t) {
         TPageItem item;
         item.Dto.PageName = t;
         dm.pgAddPage(item, 1);
         return dm.pgGetPageName(1, item.Dto.PageId);
       }},
      {"page rename", 255,
       [](TDM &dm, const QString &t) {
         dm.pgRename(1, 1, t);
         return dm.pgGetPageName(1, 1);
       }},
      {"page store", 255,
       [](TDM &dm, const QString &t) {
         TPageItem item;
         dm.pgGetPage(1, 1, item);
         // The page is loaded first and only one name replaced, so the store goes through the path
         // that writes a whole page with its scraps.
         item.Scraps.Items(0)->Dto.FileName = t;
         dm.pgUpdatePage(item);
         QString f, a;
         dm.spGetFileName(1, 1, 1, f, a);
         return f;
       }},
      {"bookmark", 255,
       [](TDM &dm, const QString &t) {
         const int id = dm.bmAddBookMark(1, 1, 1, t);
         QListWidget list;
         dm.bmMakeList(&list);
         for (int i = 0; i < list.count(); ++i)
           if (list.item(i)->data(Qt::UserRole).toInt() == id)
             return list.item(i)->text();
         return QString();
       }},
      {"tag", 512,
       [](TDM &dm, const QString &t) {
         // Set on the page itself, which has no tags yet, so value(0) can only be the new one;
         // scrap 1 already has "old".
         dm.AddTag(1, 1, -1, t);
         QStringList tags;
         dm.GetTags(1, 1, -1, tags);
         return tags.value(0);
       }},
      {"tag rename", 512,
       [](TDM &dm, const QString &t) {
         dm.RenameTag(1, 1, 1, "old", t);
         QStringList tags;
         dm.GetTags(1, 1, 1, tags);
         return tags.value(0);
       }},
      {"tag rename everywhere", 512,
       [](TDM &dm, const QString &t) {
         dm.RenameTagAll("old", t);
         QStringList tags;
         dm.GetTags(1, 1, 1, tags);
         return tags.value(0);
       }},
  };
  for (const TLongWrite &w : writes)
    for (const char *kind : {"ascii", "pair", "kanji"}) {
      SCOPED_TRACE(std::string(w.what) + " " + kind);
      // Taken before the fitting write and used after the rebuild below, which works because SetUp
      // creates the same rows every time.
      const std::string before = All();
      const QString fits = Chars(w.limit, kind);
      EXPECT_EQ(w.store(*dm_, fits), fits);
      // Rebuilds the fixture so the overlong write starts from fresh rows. The calls stay balanced
      // with the framework's own SetUp and TearDown around the test.
      TearDown();
      SetUp();
      const QString tooLong = Chars(w.limit + 1, kind);
      try {
        w.store(*dm_, tooLong);
        // Reached only if the store did not throw.
        ADD_FAILURE() << "stored";
      } catch (const EQVError &e) {
        // The refusal has to be the program's own error and name the limit. Any other exception,
        // such as one straight from the database, fails the test in the next handler.
        EXPECT_TRUE(e.message().contains(QString::number(w.limit))) << e.what();
      } catch (const std::exception &e) {
        ADD_FAILURE() << "raw error: " << e.what();
      }
      // A refused write must also end its transaction. The next round starts on this same database
      // without a rebuild, so anything left behind would carry over.
      EXPECT_FALSE(dm_->IBTransaction.active());
      EXPECT_EQ(All(), before);
    }
}

} // namespace
