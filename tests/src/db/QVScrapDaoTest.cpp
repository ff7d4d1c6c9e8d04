/*
 * Runs the scrap DAO against the fixture's database. Within a page, scraps are numbered from 1;
 * deleting or moving one away closes the gap, and its followers' tags must be renumbered with
 * them. Insert, replace and move therefore always involve the scrap row, its tags and perhaps a
 * bookmark, and the tests compare all of these after each step. Moving a whole page is different:
 * the scrap ids stay, so the move fails if the target page already uses one of them.
 */
#include "DbFixture.h"
#include "src/common/QVCommon.h"

#include <QDateTime>

namespace {

class QVScrapDaoTest : public DbFixture {
protected:
  // Scraps of a page as "id:file:bookmark" in id order.
  std::string Scraps(int book, int page) {
    // A missing bookmark and a stored 0 both show as 0 here; where the difference matters, a test
    // queries the column itself.
    return Rows("SELECT scrap_id || ':' || COALESCE(file_name, '') || ':' || "
                "COALESCE(bookmark_id, 0) FROM qv_scrap WHERE book_id = " +
                std::to_string(book) + " AND page_id = " + std::to_string(page) +
                " ORDER BY scrap_id");
  }

  // Sets no scrap id, as InsertNew picks it.
  static TRecScrap Rec(int book, int page, const QString &file) {
    TRecScrap r;
    r.BookId = book;
    r.PageId = page;
    r.FileName = file;
    r.FileType = cFTYPE_ID_TXT;
    return r;
  }

  // Builds a scrap whose tags carry ids of 0, so correct ids in the database can only come from
  // the insert.
  static std::unique_ptr<TScrapItem> Item(const QString &file, const QString &bookmark = {},
                                          QStringList tags = {}) {
    auto item = std::make_unique<TScrapItem>();
    item->Dto.FileName = file;
    item->SetFileType(cFTYPE_ID_JPG);
    // Noon of day 45000; the half is exact in binary, so the value can be compared after a round
    // trip.
    item->Dto.DateTime = 45000.5;
    item->SetBookmarkId(77); // never stored: bookmarks are drawn anew or left out
    item->SetBookmarkTitle(bookmark);
    for (const QString &t : tags)
      item->Tags.AddTag(0, 0, 0, t);
    return item;
  }
};

TEST_F(QVScrapDaoTest, NewScrapsTakeThePagesNextId) {
  scraps_->InsertNew(Rec(1, 1, "first.txt"));
  // The ids leave a gap at 3 and 4. The next id is the highest plus one, so 6, and the gap is not
  // filled.
  Exec({"INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 2, 1)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 2, 2)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 2, 5)"});
  scraps_->InsertNew(Rec(1, 2, "sixth.txt"));
  EXPECT_EQ(Scraps(1, 1), "1:first.txt:0");
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap WHERE scrap_id = 6"), "sixth.txt");
  // The rows seeded by SQL have a null file name, for which the comparison is not true, so only
  // scraps stored by InsertNew are counted.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap WHERE date_time IS NULL AND file_name > ''"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap WHERE bookmark_id IS NOT NULL"), 0);
  EXPECT_EQ(scraps_->GetLastScrapID(1, 2), 6);
  EXPECT_EQ(scraps_->GetLastScrapID(3, 3), 0);
  EXPECT_EQ(scraps_->GetScrapCount(1, 2), 4);

  // A copy goes to the next id with its tags but without bookmark; the
  // item's own scrap id stays.
  auto copy = Item("copy.jpg", "mark", {"t"});
  copy->Dto.ScrapId = 42;
  scraps_->InsertItem(*copy, 1, 1);
  EXPECT_EQ(Scraps(1, 1), "1:first.txt:0|2:copy.jpg:0");
  EXPECT_EQ(copy->Dto.ScrapId, 42);
  EXPECT_EQ(copy->Dto.PageId, 1);
  EXPECT_EQ(AllTags(), "t@1/1/2");
  EXPECT_EQ(bookmarks_->GetCount(), 0);
}

TEST_F(QVScrapDaoTest, InsertListNumbersOnAndDrawsBookmarksOnlyWhenAsked) {
  TScrapItemList list;
  list.Add(Item("a.jpg", "mark a", {"x", "y"}));
  list.Add(Item("b.jpg", "mark b"));
  scraps_->InsertList(list, 2, 3, false);
  EXPECT_EQ(Scraps(2, 3), "1:a.jpg:0|2:b.jpg:0");
  // The same list goes in a second time: its scraps continue with ids 3 and 4 and, now that
  // bookmarks are asked for, draw 2 and 3.
  scraps_->InsertList(list, 2, 3, true);
  EXPECT_EQ(Scraps(2, 3), "1:a.jpg:0|2:b.jpg:0|3:a.jpg:2|4:b.jpg:3");
  EXPECT_EQ(AllTags(), "x@2/3/1|y@2/3/1|x@2/3/3|y@2/3/3");

  TScrapItem back;
  // Loading also fetches the bookmark's title through the id stored with the scrap.
  ASSERT_TRUE(scraps_->LoadItem(2, 3, 4, back));
  EXPECT_EQ(back.Dto.FileName, "b.jpg");
  EXPECT_EQ(back.GetFileType(), cFTYPE_ID_JPG);
  EXPECT_DOUBLE_EQ(back.Dto.DateTime, 45000.5);
  EXPECT_EQ(back.Bookmark.Dto.BookmarkId, 3);
  EXPECT_EQ(back.GetBookmarkTitle(), "mark b");
}

TEST_F(QVScrapDaoTest, ReplaceScrapsRenumbersAndRenewsBookmarks) {
  // The old scrap sits at id 4 with a bookmark and a tag, all of which must go; the page's own tag
  // has scrap id -1 and must stay.
  Exec({"INSERT INTO qv_bkmk VALUES (50, 'old')",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_name, bookmark_id) "
        "VALUES (1, 1, 4, 'old.txt', 50)",
        "INSERT INTO qv_tag_item VALUES ('old tag', 1, 1, 4)",
        "INSERT INTO qv_tag_item VALUES ('page tag', 1, 1, -1)"});
  TScrapItemList list;
  list.Add(Item("p.jpg", "", {"t"}));
  list.Add(Item("q.jpg", "Q"));
  list.Add(Item("r.jpg", "R"));
  // Numbering restarts at 1. A scrap with an empty bookmark title draws no bookmark, so p.jpg has
  // none and the next two get 2 and 3.
  scraps_->ReplaceScraps(1, 1, list);
  EXPECT_EQ(Scraps(1, 1), "1:p.jpg:0|2:q.jpg:2|3:r.jpg:3");
  EXPECT_EQ(Rows("SELECT bookmark_id || title FROM qv_bkmk ORDER BY 1"), "2Q|3R");
  EXPECT_EQ(AllTags(), "page tag@1/1/-1|t@1/1/1");

  TScrapItemList loaded;
  // LoadItems must empty the list first, or this item would make the count 4.
  loaded.Add(Item("stale"));
  scraps_->LoadItems(1, 1, loaded);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.Items(0)->Tags.GetText(), "t");
  EXPECT_EQ(loaded.Items(2)->GetBookmarkTitle(), "R");
}

// Deleting a scrap closes the gap. The engine checks the unique key row by
// row in storage order, so rows stored out of id order make a plain
// "scrap_id - 1" collide; the delete must not.
TEST_F(QVScrapDaoTest, DeleteRenumbersWhateverTheStorageOrder) {
  // "stored" gives the ids in the order the rows are inserted, and "deleted" is the id to remove.
  struct Case {
    std::vector<int> stored;
    int deleted;
  } cases[] = {{{3, 1, 4, 2}, 2}, {{1, 2, 4, 3}, 1}, {{4, 3, 2, 1}, 1}, {{1, 2, 3, 4}, 4}};
  for (const Case &c : cases) {
    Exec({"DELETE FROM qv_scrap", "DELETE FROM qv_tag_item", "DELETE FROM qv_bkmk"});
    for (int id : c.stored) {
      const std::string n = std::to_string(id);
      // File name, tag and bookmark are all derived from the first id, so each row can still be
      // recognised after it has been renumbered.
      Exec({"INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_name, bookmark_id) VALUES (1, "
            "1, " +
                n + ", 'f" + n + "', " + std::to_string(10 + id) + ")",
            "INSERT INTO qv_bkmk VALUES (" + std::to_string(10 + id) + ", 'm')",
            "INSERT INTO qv_tag_item VALUES ('t" + n + "', 1, 1, " + n + ")"});
    }
    Exec("INSERT INTO qv_tag_item VALUES ('page', 1, 1, -1)");
    // Builds the expected text by skipping the deleted id and counting on. Deleting 2 turns 1, 3,
    // 4 into 1, 2, 3 and gives "1:f1:11|2:f3:13|3:f4:14".
    std::string want, wantTags = "page@1/1/-1";
    for (int id = 1, n = 1; id <= 4; ++id) {
      if (id == c.deleted)
        continue;
      const std::string was = std::to_string(id), now = std::to_string(n++);
      want.append(want.empty() ? "" : "|").append(now + ":f" + was + ":");
      want.append(std::to_string(10 + id));
      wantTags += "|t" + was + "@1/1/" + now;
    }
    scraps_->DeleteScrap(1, 1, c.deleted, true);
    EXPECT_EQ(Scraps(1, 1), want) << c.deleted;
    EXPECT_EQ(AllTags(), wantTags) << c.deleted;
    // Only the deleted scrap's bookmark goes; the other three keep their ids, as bookmarks are not
    // renumbered.
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM qv_bkmk WHERE bookmark_id = " + std::to_string(10 + c.deleted)),
        0);
    EXPECT_EQ(bookmarks_->GetCount(), 3);
  }
  // The fixture does hit the collision the plain statement runs into.
  Exec({"DELETE FROM qv_scrap",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 1, 1)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 1, 3)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 1, 2)"});
  // The row with id 3 is stored before the one with id 2, so changing 3 to 2 meets a key that is
  // still taken.
  EXPECT_THROW(Exec("UPDATE qv_scrap SET scrap_id = scrap_id - 1 WHERE scrap_id > 1"),
               fbdb::FbError);
  scraps_->DeleteScrap(1, 1, 1, false);
  EXPECT_EQ(Scraps(1, 1), "1::0|2::0");
}

TEST_F(QVScrapDaoTest, ReadsOfMissingScrapsChangeNothing) {
  // The output strings are filled beforehand to show that a failed lookup leaves them alone.
  QString file = "keep", arc = "keep too";
  EXPECT_FALSE(scraps_->GetFileNames(1, 1, 1, file, arc));
  EXPECT_EQ(file, "keep");
  EXPECT_EQ(arc, "keep too");
  EXPECT_EQ(scraps_->GetFileType(1, 1, 1), 0);
  TScrapItem item;
  item.Dto.FileName = "untouched";
  EXPECT_FALSE(scraps_->LoadItem(1, 1, 1, item));
  EXPECT_EQ(item.Dto.FileName, "untouched");

  Exec("INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_name, file_type, arc_file_name) "
       "VALUES (1, 1, 1, 'a/b.txt', 24, '/x.lzh')");
  EXPECT_TRUE(scraps_->GetFileNames(1, 1, 1, file, arc));
  EXPECT_EQ(file, "a/b.txt");
  EXPECT_EQ(arc, "/x.lzh");
  EXPECT_EQ(scraps_->GetFileType(1, 1, 1), int(cFTYPE_ID_URL));
}

TEST_F(QVScrapDaoTest, FindByTagTrimsTheTitle) {
  // Book 2 is inserted first but book 1 must come first in the result. The third tag belongs to
  // the page, having scrap id -1, and must not yield a scrap.
  Exec({"INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (2, 1, 1)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 3, 2)",
        "INSERT INTO qv_tag_item VALUES ('写真', 2, 1, 1)",
        "INSERT INTO qv_tag_item VALUES ('写真', 1, 3, 2)",
        "INSERT INTO qv_tag_item VALUES ('写真', 1, 3, -1)"});
  TScrapList found;
  scraps_->FindByTag(" 写真 ", found);
  ASSERT_EQ(found.Count(), 2);
  EXPECT_EQ(found.Items(0).BookId, 1);
  EXPECT_EQ(found.Items(1).BookId, 2);
}

TEST_F(QVScrapDaoTest, MovingAScrapClosesTheGapPageMovesKeepIds) {
  for (int id : {1, 2, 3})
    scraps_->InsertNew(Rec(1, 1, QString("s%1").arg(id)));
  tags_->Insert(1, 1, 2, "t");
  tags_->Insert(1, 1, 3, "u");
  // Within the page: to the end, the later scrap moving up.
  EXPECT_EQ(scraps_->MoveScrap(1, 1, 2, 1, 1), 3);
  EXPECT_EQ(Scraps(1, 1), "1:s1:0|2:s3:0|3:s2:0");
  // The tags follow their scraps: u moves from 3 to 2 with s3, and t goes to the end with s2.
  EXPECT_EQ(AllTags(), "u@1/1/2|t@1/1/3");
  // Scrap 2 is now s3. It becomes the first scrap of page 2/7, and s2 closes up from 3 to 2.
  EXPECT_EQ(scraps_->MoveScrap(1, 1, 2, 2, 7), 1);
  EXPECT_EQ(Scraps(1, 1), "1:s1:0|2:s2:0");
  EXPECT_EQ(AllTags(), "t@1/1/2|u@2/7/1");
  EXPECT_THROW(scraps_->MoveScrap(1, 1, 0, 2, 7), std::invalid_argument);

  // A page move onto a page holding one of the ids fails and changes nothing.
  const std::string before = Snapshot();
  // Page 1/1 holds ids 1 and 2, and 2/7 already has a 1, so the unique key stops the move.
  EXPECT_THROW(scraps_->MovePage(1, 1, 2, 7), fbdb::FbError);
  EXPECT_EQ(Snapshot(), before);
  // The failed move must have closed its write transaction, or it would still be open for the next
  // call.
  EXPECT_FALSE(write_->active());
  scraps_->MovePage(1, 1, 3, 3);
  EXPECT_EQ(Scraps(3, 3), "1:s1:0|2:s2:0");
}

TEST_F(QVScrapDaoTest, UpdateFileStampsTheLocalTime) {
  scraps_->InsertNew(Rec(1, 1, "old.txt"));
  // Taken before the update, so the returned stamp cannot be earlier.
  const double before = TQVBaseDao::NowDateTime();
  const double at = scraps_->UpdateFile(1, 1, 1, "新しい.txt");
  EXPECT_GE(at, before);
  TScrapList list;
  scraps_->LoadRecords(1, 1, list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).FileName, "新しい.txt");
  // The engine keeps ten-thousandths of a second, so the value need not come back bit for bit;
  // 1e-6 of a day is about 0.09 seconds.
  EXPECT_NEAR(list.Items(0).DateTime, at, 1e-6);
}

} // namespace
