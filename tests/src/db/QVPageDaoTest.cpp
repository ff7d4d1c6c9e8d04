/*
 * Runs the page DAO against a real database supplied by the fixture and compares the stored rows
 * as text. Rows joins its result rows with "|", and AllTags shows each tag as
 * title@book/page/scrap, with -1 for a level the tag does not belong to. The tests follow a page
 * together with its scraps, tags and bookmarks through insert, update, move and delete, and also
 * check that rows of neighbouring pages and of the book itself stay as they were.
 */
#include "DbFixture.h"
#include "src/common/QVCommon.h"

namespace {

class QVPageDaoTest : public DbFixture {
protected:
  // COALESCE is needed because one null operand makes the whole SQL concatenation null.
  std::string Pages(int book) {
    return Rows("SELECT page_id || ':' || COALESCE(page_name, '') FROM qv_page WHERE book_id = " +
                std::to_string(book) + " ORDER BY page_id");
  }

  // In an empty book page i gets id i and the name "p" + i, so after a move the name still tells
  // where a page came from.
  void AddPages(int book, int count) {
    for (int i = 1; i <= count; ++i) {
      TPageItem page;
      page.Dto.PageName = QString("p%1").arg(i);
      pages_->Insert(page, book);
    }
  }

  // The tag's ids are left at 0; the insert has to fill in the real ones.
  static void AddScrap(TPageItem &page, const QString &file, const QString &tag) {
    TScrapItem *s = page.Scraps.Add(std::make_unique<TScrapItem>());
    s->Dto.FileName = file;
    s->SetBookmarkTitle("ignored on insert");
    s->Tags.AddTag(0, 0, 0, tag);
  }
};

TEST_F(QVPageDaoTest, InsertTakesTheNextIdWithScrapsAndTags) {
  AddPages(1, 2);
  TPageItem page;
  page.Dto.PageName = "三";
  // Longer than a Firebird VARCHAR can be, with a line break and Japanese text, so the keywords
  // must pass through the blob column whole.
  page.Dto.Keywords = QString(40000, 'k') + "\r\n検索語";
  page.SetBookmarkId(9); // not stored by the insert
  page.Tags.AddTag(0, 0, 0, "page tag");
  AddScrap(page, "a.txt", "ta");
  AddScrap(page, "b.txt", "tb");
  pages_->Insert(page, 1);
  EXPECT_EQ(page.Dto.BookId, 1);
  EXPECT_EQ(page.Dto.PageId, 3);
  EXPECT_EQ(page.Scraps.Items(1)->Dto.PageId, 3);
  EXPECT_EQ(Pages(1), "1:p1|2:p2|3:三");
  // The fallback -1 tells a null from a stored 0: scraps inserted with their page hold 0, whereas
  // the bookmark column of the page itself is null.
  EXPECT_EQ(Rows("SELECT scrap_id || file_name || COALESCE(bookmark_id, -1) FROM qv_scrap "
                 "WHERE page_id = 3 ORDER BY scrap_id"),
            "1a.txt0|2b.txt0");
  EXPECT_EQ(AllTags(), "page tag@1/3/-1|ta@1/3/1|tb@1/3/2");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_page WHERE bookmark_id IS NULL"), 3);
  EXPECT_EQ(bookmarks_->GetCount(), 0);
  EXPECT_EQ(pages_->GetKeyword(1, 3), page.Dto.Keywords);
  EXPECT_EQ(pages_->GetPageName(1, 3), "三");
  EXPECT_EQ(pages_->GetPageCount(1), 3);
  EXPECT_EQ(pages_->GetLastPageID(1), 3);
  // A book without pages reports 0, which makes 1 the first page id.
  EXPECT_EQ(pages_->GetLastPageID(2), 0);

  TPageItem back;
  ASSERT_TRUE(pages_->LoadItem(1, 3, back));
  EXPECT_EQ(back.Dto.Keywords, page.Dto.Keywords);
  EXPECT_EQ(back.Tags.GetText(), "page tag");
  ASSERT_EQ(back.Scraps.Count(), 2);
  EXPECT_EQ(back.Scraps.Items(1)->Tags.GetText(), "tb");
  EXPECT_FALSE(pages_->LoadItem(1, 4, back));
  EXPECT_EQ(pages_->GetKeyword(1, 4), "");
}

TEST_F(QVPageDaoTest, UpdateStoresTheWholePage) {
  TPageItem page;
  AddScrap(page, "old.txt", "old");
  page.Tags.AddTag(0, 0, 0, "old page tag");
  pages_->Insert(page, 4);

  TPageItem edited;
  ASSERT_TRUE(pages_->LoadItem(4, 1, edited));
  edited.Dto.PageName = "renamed";
  edited.Dto.Keywords = "kw";
  // This bookmark gets id 2. The scrap's bookmark title is stored by Update itself and draws the
  // next id, 3.
  edited.SetBookmarkId(bookmarks_->Insert("page mark"));
  edited.Tags.SetFromText(4, 1, -1, "n2, n1");
  // With the loaded scrap gone from the list, Update has to remove its row and its tag and number
  // the new scrap from 1.
  edited.Scraps.Clear();
  AddScrap(edited, "new.txt", "new");
  edited.Scraps.Items(0)->SetBookmarkTitle("scrap mark");
  pages_->Update(edited);
  EXPECT_EQ(Pages(4), "1:renamed");
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_page"), "2");
  EXPECT_EQ(Rows("SELECT file_name || bookmark_id FROM qv_scrap"), "new.txt3");
  EXPECT_EQ(AllTags(), "n1@4/1/-1|n2@4/1/-1|new@4/1/1");
  EXPECT_EQ(pages_->GetKeyword(4, 1), "kw");

  // The quote would end a string literal in SQL text, so it must arrive as plain data.
  pages_->Rename(4, 1, "it's");
  pages_->SetKeyword(4, 1, "");
  EXPECT_EQ(Pages(4), "1:it's");
  EXPECT_EQ(pages_->GetKeyword(4, 1), "");
  // The result tells whether a page held the bookmark; after the first call none does.
  EXPECT_TRUE(pages_->ClearBookmark(2));
  EXPECT_FALSE(pages_->ClearBookmark(2));
}

TEST_F(QVPageDaoTest, MovePageTakesTheTargetsNextId) {
  AddPages(1, 3);
  AddPages(5, 4);
  tags_->Insert(1, 2, -1, "page");
  scraps_->InsertNew(TRecScrap{1, 2, -1, "s.txt", cFTYPE_ID_TXT, "", -1});
  tags_->Insert(1, 2, 1, "scrap");
  tags_->Insert(1, 3, -1, "stays");
  // Book 5 holds pages 1 to 4, so the moved page becomes 5, and the id is returned. Book 1 keeps
  // its gap at 2, since pages, unlike scraps, are not renumbered.
  EXPECT_EQ(pages_->MovePage(1, 2, 5), 5);
  EXPECT_EQ(Pages(1), "1:p1|3:p3");
  EXPECT_EQ(Pages(5), "1:p1|2:p2|3:p3|4:p4|5:p2");
  EXPECT_EQ(AllTags(), "stays@1/3/-1|page@5/5/-1|scrap@5/5/1");
  EXPECT_EQ(Rows("SELECT book_id || '/' || page_id || '/' || scrap_id FROM qv_scrap"), "5/5/1");

  // An id of 0 is refused with no row changed, which comparing the whole database content shows.
  const std::string before = Snapshot();
  EXPECT_THROW(pages_->MovePage(1, 0, 5), std::invalid_argument);
  EXPECT_THROW(pages_->MovePage(1, 1, 0), std::invalid_argument);
  EXPECT_EQ(Snapshot(), before);

  // Pages moved in a new order into their own book follow the highest id.
  for (int page : {3, 1})
    pages_->MovePage(1, page, 1);
  // Page 3 goes first and takes 4, then page 1 takes 5.
  EXPECT_EQ(Pages(1), "4:p3|5:p1");
}

TEST_F(QVPageDaoTest, DeleteTakesEverythingOfThePageAlong) {
  // Written as plain SQL because the DAO's insert stores no bookmarks. Page 1 owns bookmarks 20
  // and 21 and the tags p and s; page 2, bookmark 22 and the tags b and o must outlive it.
  Exec({"INSERT INTO qv_bkmk VALUES (20, 'page')", "INSERT INTO qv_bkmk VALUES (21, 'scrap')",
        "INSERT INTO qv_bkmk VALUES (22, 'other page')",
        "INSERT INTO qv_page (book_id, page_id, bookmark_id) VALUES (1, 1, 20)",
        "INSERT INTO qv_page (book_id, page_id, bookmark_id) VALUES (1, 2, 22)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, bookmark_id) VALUES (1, 1, 1, 21)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 1, 2)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 2, 1)",
        "INSERT INTO qv_tag_item VALUES ('p', 1, 1, -1)",
        "INSERT INTO qv_tag_item VALUES ('s', 1, 1, 1)",
        "INSERT INTO qv_tag_item VALUES ('b', 1, -1, -1)",
        "INSERT INTO qv_tag_item VALUES ('o', 1, 2, 1)"});
  // The result is the number of pages deleted, so the second call below gives 0.
  EXPECT_EQ(pages_->Delete(1, 1), 1);
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_bkmk"), "22");
  EXPECT_EQ(Rows("SELECT page_id || '/' || scrap_id FROM qv_scrap"), "2/1");
  EXPECT_EQ(AllTags(), "b@1/-1/-1|o@1/2/1");
  EXPECT_EQ(pages_->Delete(1, 1), 0);
}

TEST_F(QVPageDaoTest, MoveBookCarriesPagesScrapsAndTheirTagsOnly) {
  AddPages(3, 2);
  scraps_->InsertNew(TRecScrap{3, 2, -1, "s.txt", cFTYPE_ID_TXT, "", -1});
  Exec({"INSERT INTO qv_tag_item VALUES ('b', 3, -1, -1)",
        "INSERT INTO qv_tag_item VALUES ('p', 3, 1, -1)",
        "INSERT INTO qv_tag_item VALUES ('s', 3, 2, 1)"});
  const std::string before = Snapshot();
  pages_->MoveBook(3, 3); // the same id: nothing to do
  EXPECT_EQ(Snapshot(), before);
  pages_->MoveBook(3, 8);
  EXPECT_EQ(Pages(8), "1:p1|2:p2");
  // Tag b has page id -1 and so belongs to the book itself; it stays at book 3.
  EXPECT_EQ(AllTags(), "b@3/-1/-1|p@8/1/-1|s@8/2/1");
  EXPECT_EQ(Rows("SELECT book_id FROM qv_scrap"), "8");

  TPageList list;
  // One record is already in the list, so loading two pages must give 3 and the tag search below
  // 4.
  list.Add(TPageDto{0, 9, "kept", "", 0});
  pages_->LoadRecords(8, list); // appends
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(2).PageId, 2);
  pages_->FindByTag(" p ", list);
  EXPECT_EQ(list.Count(), 4);
  pages_->DeleteByBook(8);
  EXPECT_EQ(Pages(8), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap"), 1); // the rows of pages only
}

} // namespace
