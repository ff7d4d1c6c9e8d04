/*
 * Runs the tag and bookmark data access objects against the database that DbFixture supplies. Each
 * test writes through those objects or with raw SQL, then compares what the tables hold, flattened
 * to text, with the expected rows. A tag row reads as title@book/page/scrap, so "x@4/1/-1" is tag
 * x on page 1 of book 4. An id of -1 marks an unused level: book tags have -1 for page and scrap,
 * page tags -1 for scrap.
 */
#include "DbFixture.h"

namespace {

class QVTagDaoTest : public DbFixture {};

TEST_F(QVTagDaoTest, ReadsInTitleOrder) {
  EXPECT_EQ(tags_->GetTagText(1, 2, 3), "");
  tags_->Insert(1, 2, 3, "b");
  tags_->Insert(1, 2, 3, "a");
  tags_->Insert(1, 2, -1, "page tag");
  // An item may hold the same title twice; both copies are stored and both show up in the joined
  // text.
  tags_->Insert(1, 2, 3, "a");
  EXPECT_EQ(tags_->GetTagText(1, 2, 3), "a, a, b");
  QStringList titles;
  tags_->GetTagTitles(1, 2, -1, titles);
  EXPECT_EQ(titles, QStringList{"page tag"});
  // titles still holds "page tag" from the call above. The expected 4 (a, a, b and the page tag)
  // shows that the list is replaced, since appending would give 5.
  tags_->GetAllTitles(titles);
  EXPECT_EQ(titles.size(), 4); // duplicates count for the tag cloud

  TTagItemList list;
  // LoadTags has to drop this entry; if it only appended, the count below would be 4.
  list.AddTag(0, 0, 0, "stale");
  tags_->LoadTags(1, 2, 3, list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(2)->Dto.Title, "b");
  EXPECT_EQ(list.Items(2)->Dto.ScrapId, 3);
}

TEST_F(QVTagDaoTest, TitlesAreBoundNotFormatted) {
  // The quote would end the literal if the title were pasted into the SQL text. Insert uses it as
  // a stored value and RenameTitle as a search value, so both uses are covered.
  const QString hostile = "it's'); DELETE FROM qv_book; --";
  tags_->Insert(1, -1, -1, hostile);
  EXPECT_EQ(tags_->GetTagText(1, -1, -1), hostile);
  tags_->RenameTitle(hostile, "plain");
  EXPECT_EQ(tags_->GetTagText(1, -1, -1), "plain");
}

TEST_F(QVTagDaoTest, ReplaceTagsTrimsAndUsesTheGivenItem) {
  tags_->Insert(4, 1, -1, "old");
  TTagItemList list;
  // The 9/9/9 ids are decoys: the rows must take 4/1/-1 from the arguments of ReplaceTags, not
  // from the items.
  list.Add(std::make_unique<TTagItem>(TTagDto{"  x ", 9, 9, 9}));
  list.Add(std::make_unique<TTagItem>(TTagDto{"y", 9, 9, 9}));
  tags_->ReplaceTags(4, 1, -1, list);
  EXPECT_EQ(AllTags(), "x@4/1/-1|y@4/1/-1");
}

TEST_F(QVTagDaoTest, DeletesByItemTitleAndScrapLevel) {
  Exec({"INSERT INTO qv_tag_item VALUES ('t', 1, -1, -1)",
        "INSERT INTO qv_tag_item VALUES ('t', 1, 2, -1)",
        "INSERT INTO qv_tag_item VALUES ('t', 1, 2, 1)",
        "INSERT INTO qv_tag_item VALUES ('u', 1, 2, 1)",
        "INSERT INTO qv_tag_item VALUES ('u', 1, 2, 1)",
        "INSERT INTO qv_tag_item VALUES ('t', 1, 3, 1)"});
  // Only rows with a scrap id go, here one t and two u on page 2; the page's own tag has scrap -1
  // and stays.
  tags_->DeleteScrapTagsOfPage(1, 2);
  EXPECT_EQ(AllTags(), "t@1/-1/-1|t@1/2/-1|t@1/3/1");
  // Here -1 is matched literally as "the page itself", so the tags of the book and of page 3
  // survive.
  tags_->DeleteByItem(1, 2, -1);
  EXPECT_EQ(AllTags(), "t@1/-1/-1|t@1/3/1");
  tags_->Insert(1, 3, 1, "u");
  tags_->Insert(1, 3, 1, "u");
  tags_->DeleteTag(1, 3, 1, "u"); // every duplicate
  EXPECT_EQ(AllTags(), "t@1/-1/-1|t@1/3/1");
  tags_->DeleteByTitle("t");
  EXPECT_EQ(AllTags(), "");
}

TEST_F(QVTagDaoTest, MovesOnlyTheChosenLevels) {
  // Each case starts from the same four rows. A level left out of the set stays behind: with
  // tlPage | tlScrap, p and s go to book 9 while b remains on book 7.
  struct Case {
    TTagLevels levels;
    const char *expected;
  } cases[] = {
      {tlBook, "b@1/-1/-1|p@7/2/-1|s@7/2/3|b@9/-1/-1"},
      {tlPage | tlScrap, "b@1/-1/-1|b@7/-1/-1|p@9/2/-1|s@9/2/3"},
      {tlBook | tlPage | tlScrap, "b@1/-1/-1|b@9/-1/-1|p@9/2/-1|s@9/2/3"},
  };
  for (const Case &c : cases) {
    Exec({"DELETE FROM qv_tag_item", "INSERT INTO qv_tag_item VALUES ('b', 7, -1, -1)",
          "INSERT INTO qv_tag_item VALUES ('p', 7, 2, -1)",
          "INSERT INTO qv_tag_item VALUES ('s', 7, 2, 3)",
          "INSERT INTO qv_tag_item VALUES ('b', 1, -1, -1)"});
    tags_->MoveBookTags(7, 9, c.levels);
    EXPECT_EQ(AllTags(), c.expected) << c.levels; // book 1 is never touched
  }

  Exec({"DELETE FROM qv_tag_item", "INSERT INTO qv_tag_item VALUES ('p', 7, 2, -1)",
        "INSERT INTO qv_tag_item VALUES ('s', 7, 2, 3)"});
  // tlPage is not in the set, so p stays on 7/2. The scrap tag moves to page 8/5 and keeps its
  // scrap id 3.
  tags_->MovePageTags(7, 2, 8, 5, tlBook | tlScrap); // book level: nothing here
  EXPECT_EQ(AllTags(), "p@7/2/-1|s@8/5/3");
  tags_->MoveItemTags(7, 2, -1, 8, 6, -1);
  EXPECT_EQ(AllTags(), "s@8/5/3|p@8/6/-1");
}

TEST_F(QVTagDaoTest, RenamesOneItemOrEveryItem) {
  tags_->Insert(1, -1, -1, "a");
  tags_->Insert(2, -1, -1, "a");
  // Limited to the one item given, so the same title on book 2 is left alone; RenameTitle below
  // reaches every item.
  tags_->RenameTag(1, -1, -1, "a", "b");
  EXPECT_EQ(AllTags(), "b@1/-1/-1|a@2/-1/-1");
  tags_->RenameTitle(" b ", "  "); // blank new title: nothing
  tags_->RenameTitle("", "x");     // blank old title: nothing
  EXPECT_EQ(AllTags(), "b@1/-1/-1|a@2/-1/-1");
  // Both titles are trimmed before use: " a " finds "a", and "c" is what gets stored.
  tags_->RenameTitle(" a ", " c ");
  EXPECT_EQ(AllTags(), "b@1/-1/-1|c@2/-1/-1");
}

class QVBookmarkDaoTest : public DbFixture {};

TEST_F(QVBookmarkDaoTest, IdsStartAtTwoAndSkipRolledBackOnes) {
  EXPECT_EQ(bookmarks_->Insert("first"), 2);
  EXPECT_EQ(bookmarks_->Insert("second"), 3);
  {
    // Leaving the scope without Commit undoes the row but not the id it took. 4 is therefore never
    // handed out again and "third" gets 5.
    TQVTransGuard guard(*write_);
    EXPECT_EQ(bookmarks_->Insert("undone"), 4);
  } // rolled back
  EXPECT_EQ(bookmarks_->Insert("third"), 5);
  EXPECT_EQ(bookmarks_->GetCount(), 3);
  EXPECT_EQ(Rows("SELECT title FROM qv_bkmk ORDER BY bookmark_id"), "first|second|third");
  bookmarks_->Delete(3);
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_bkmk ORDER BY 1"), "2|5");
}

TEST_F(QVBookmarkDaoTest, DeletesThoseAPageOrItsScrapsReferTo) {
  // Bookmark 10 belongs to page 1/1, 11 and 12 to its scraps. 13 belongs to a scrap with the same
  // page and scrap numbers in book 2, so it would vanish if a delete ignored the book id.
  Exec({"INSERT INTO qv_bkmk VALUES (10, 'page')", "INSERT INTO qv_bkmk VALUES (11, 's1')",
        "INSERT INTO qv_bkmk VALUES (12, 's2')", "INSERT INTO qv_bkmk VALUES (13, 'other')",
        "INSERT INTO qv_page (book_id, page_id, bookmark_id) VALUES (1, 1, 10)",
        "INSERT INTO qv_page (book_id, page_id) VALUES (1, 2)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, bookmark_id) VALUES (1, 1, 1, 11)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, bookmark_id) VALUES (1, 1, 2, 12)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 2, 1)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, bookmark_id) VALUES (2, 1, 1, 13)"});
  bookmarks_->DeleteByScrap(1, 2, -1); // scraps without bookmarks: nothing
  bookmarks_->DeleteByPage(1, 2);      // a page without one: nothing
  EXPECT_EQ(bookmarks_->GetCount(), 4);
  bookmarks_->DeleteByScrap(1, 1, 2);
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_bkmk ORDER BY 1"), "10|11|13");
  // For DeleteByScrap a scrap id of -1 means all scraps of the page. This removes 11, and the
  // page's own bookmark 10 needs the separate call that follows.
  bookmarks_->DeleteByScrap(1, 1, -1);
  bookmarks_->DeleteByPage(1, 1);
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_bkmk ORDER BY 1"), "13");
}

} // namespace
