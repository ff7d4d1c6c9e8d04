/*
 * Tests the book operations that reach across tables: numbering, moving, deleting and bookmarking.
 * Rows are prepared with plain SQL or AddBook and Fill, one operation is run, and the committed
 * tables are then compared as text. Failure cases compare the data before and after, because an
 * operation has to take effect completely or not at all.
 */
#include "DbFixture.h"
#include "src/common/QVCommon.h"

#include <functional>

namespace {

class QVBookDaoTest : public DbFixture {
protected:
  std::int32_t AddBook(const QString &name, std::int32_t parent, const QString &tags = {}) {
    TBookItem book;
    book.Dto.BookName = name;
    // The zeros stand in for ids that do not exist yet. Insert chooses the book's id, stores the
    // tags under it and writes it back into the item, from where it is returned.
    book.Tags.SetFromText(0, 0, 0, tags);
    books_->Insert(book, parent);
    return book.Dto.BookId;
  }

  // Books as "id:name:parent" in id order.
  std::string Books() {
    return Rows("SELECT book_id || ':' || book_name || ':' || parent_id FROM qv_book "
                "ORDER BY book_id");
  }

  // A page with one scrap, a tag on each and, when bookmark > 0, that
  // bookmark on the book, the page and the scrap (bookmark, +1, +2).
  void Fill(std::int32_t book, int bookmark) {
    const std::string b = std::to_string(book);
    // The book has to exist already. An id of -1 in a tag row means that the level does not apply,
    // so the first tag belongs to the page and the second to the scrap.
    std::vector<std::string> sql = {
        "INSERT INTO qv_page (book_id, page_id, page_name) VALUES (" + b + ", 1, 'p')",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_name) VALUES (" + b +
            ", 1, 1, 's')",
        "INSERT INTO qv_tag_item VALUES ('tp', " + b + ", 1, -1)",
        "INSERT INTO qv_tag_item VALUES ('ts', " + b + ", 1, 1)"};
    if (bookmark > 0) {
      // With bookmark 10 this adds rows 10, 11 and 12, which go to the book, the page and the
      // scrap in that order.
      for (int i = 0; i < 3; ++i)
        sql.push_back("INSERT INTO qv_bkmk VALUES (" + std::to_string(bookmark + i) + ", 'm')");
      sql.push_back("UPDATE qv_book SET bookmark_id = " + std::to_string(bookmark) +
                    " WHERE book_id = " + b);
      sql.push_back("UPDATE qv_page SET bookmark_id = " + std::to_string(bookmark + 1) +
                    " WHERE book_id = " + b);
      sql.push_back("UPDATE qv_scrap SET bookmark_id = " + std::to_string(bookmark + 2) +
                    " WHERE book_id = " + b);
    }
    Exec(sql);
  }
};

TEST_F(QVBookDaoTest, IdsGrowOverTheWholeFile) {
  TBookItem first;
  first.Dto.BookName = "最初";
  first.Tags.SetFromText(0, 0, 0, "b, a");
  books_->Insert(first, -1);
  EXPECT_EQ(first.Dto.BookId, 1);
  EXPECT_EQ(first.Dto.ParentId, -1);
  EXPECT_EQ(first.Bookmark.Dto.BookmarkId, 0);
  // The substitute -9 shows that the column holds NULL and not the 0 that the item reports.
  EXPECT_EQ(Rows("SELECT COALESCE(bookmark_id, -9) FROM qv_book"), "-9");
  EXPECT_EQ(AllTags(), "a@1/-1/-1|b@1/-1/-1");

  // Inserted behind the class's back and below another parent: the next id must still be 6, and
  // the top-level book after it 7, because numbering looks at the whole table.
  Exec("INSERT INTO qv_book (book_id, book_name, parent_id) VALUES (5, 'five', 1)");
  EXPECT_EQ(AddBook("six", 1), 6);
  EXPECT_EQ(AddBook("seven", -1), 7);
  EXPECT_EQ(books_->GetLastBookID(0, 0), 7);
  EXPECT_EQ(books_->GetLastBookID(0, 7), 7); // parent 0 ignores the exclusion
  // Books 5 and 6 are the children of 1. The second argument leaves one book out, so excluding 6
  // gives 5, and a parent without children gives 0.
  EXPECT_EQ(books_->GetLastBookID(1, 0), 6);
  EXPECT_EQ(books_->GetLastBookID(1, 6), 5);
  EXPECT_EQ(books_->GetLastBookID(9, 0), 0);
  EXPECT_EQ(books_->GetChildCount(1), 2);
  EXPECT_EQ(books_->GetChildCount(-1), 2);

  TBookList children;
  books_->LoadChildren(-1, children);
  books_->LoadChildren(1, children); // appends
  // Top-level books 1 and 7 come first, then 5 and 6 from the second call, which shows that the
  // list is not cleared in between.
  EXPECT_EQ(children.GetIdText(), "1,7,5,6");
  TBookItem back;
  ASSERT_TRUE(books_->LoadItem(1, back));
  EXPECT_EQ(back.Dto.BookName, "最初");
  EXPECT_EQ(back.Tags.GetText(), "a, b");
  EXPECT_FALSE(books_->LoadItem(99, back));
  EXPECT_EQ(books_->GetBookName(99), "");
  books_->Rename(7, "it's");
  EXPECT_EQ(books_->GetBookName(7), "it's");
  TBookList tagged;
  // The blanks around the tag are ignored in the search.
  books_->FindByTag(" b ", tagged);
  EXPECT_EQ(tagged.GetIdText(), "1");

  books_->DeleteList(TBookList()); // nothing
  TBookList gone;
  gone.Add(TBookDto{5, "", 1, 0});
  gone.Add(TBookDto{7, "", -1, 0});
  books_->DeleteList(gone);
  EXPECT_EQ(Books(), "1:最初:-1|6:six:1");
}

// Every setter raises 65104 for a row that does not exist, so the operation
// that drew the bookmark leaves no orphan row behind.
TEST_F(QVBookDaoTest, BookmarkOnAMissingItemRaisesAndLeavesNothing) {
  AddBook("b", -1);
  Exec({"INSERT INTO qv_page (book_id, page_id) VALUES (1, 1)",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id) VALUES (1, 1, 1)"});
  const std::pair<const char *, std::function<void(std::int32_t, std::int32_t)>> setters[] = {
      {"book", [&](std::int32_t item, std::int32_t id) { books_->SetBookmarkID(item, id); }},
      {"page", [&](std::int32_t item, std::int32_t id) { pages_->SetBookmarkID(1, item, id); }},
      {"scrap",
       [&](std::int32_t item, std::int32_t id) { scraps_->SetBookmarkID(1, 1, item, id); }},
  };
  int kept = 0;
  for (const auto &[kind, set] : setters) {
    try {
      // The bookmark is inserted before the setter runs, because it is the setter's argument. When
      // the setter throws, the guard goes out of scope without a commit and the new row is undone.
      TQVTransGuard guard(*write_);
      set(2, bookmarks_->Insert("orphan"));
      guard.Commit();
      ADD_FAILURE() << kind << ": no error";
    } catch (const EQVError &e) {
      EXPECT_EQ(e.message(), QVMessage(65104)) << kind;
    }
    // Counts only the bookmarks attached so far, so a row left over from the failed attempt would
    // show at once.
    EXPECT_EQ(bookmarks_->GetCount(), kept) << kind;

    TQVTransGuard guard(*write_);
    set(1, bookmarks_->Insert("kept"));
    guard.Commit();
    ++kept;
  }
  // The kept ids are 3, 5 and 7. They go up by two because each failed attempt also drew a number,
  // and undoing it does not give that number back.
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_book") + Rows("SELECT bookmark_id FROM qv_page") +
                Rows("SELECT bookmark_id FROM qv_scrap"),
            "357");
  // Takes the bookmark's id, not the book's: 3 is the bookmark that was put on book 1.
  EXPECT_TRUE(books_->ClearBookmark(3));
  EXPECT_EQ(Rows("SELECT COALESCE(bookmark_id, 0) FROM qv_book"), "0");
}

TEST_F(QVBookDaoTest, MoveCarriesEverythingAndReparentsTheChildren) {
  for (int i = 1; i <= 9; ++i)
    AddBook(QString("b%1").arg(i), i == 4 ? 3 : -1, "t");
  // Book 3 gets two pages, a scrap and tags, and its child 4 gets content of its own, so the
  // checks can tell what moves from what must stay.
  Fill(3, 0);
  Exec("INSERT INTO qv_page (book_id, page_id, page_name) VALUES (3, 2, 'p2')");
  Fill(4, 0);
  EXPECT_EQ(books_->MoveBook(3, 1), 10);
  // A moved book gets a new id, 10 after nine books. Its child 4 keeps its id and only has its
  // parent changed from 3 to 10.
  EXPECT_EQ(Books(), "1:b1:-1|2:b2:-1|4:b4:10|5:b5:-1|6:b6:-1|7:b7:-1|8:b8:-1|9:b9:-1|10:b3:1");
  // The ids are sorted as text here, so 10 comes before 4.
  EXPECT_EQ(Rows("SELECT book_id || '/' || page_id FROM qv_page ORDER BY 1"), "10/1|10/2|4/1");
  EXPECT_EQ(Rows("SELECT book_id || '/' || page_id || '/' || scrap_id FROM qv_scrap ORDER BY 1"),
            "10/1/1|4/1/1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item WHERE book_id = 3"), 0);
  EXPECT_EQ(Rows("SELECT title FROM qv_tag_item WHERE book_id = 10 ORDER BY page_id, scrap_id"),
            "t|tp|ts");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item WHERE book_id = 4"), 3);

  // The parent it has already: a new, highest id, last among its siblings.
  EXPECT_EQ(books_->MoveBook(10, 1), 11);
  EXPECT_EQ(books_->GetLastBookID(1, 0), 11);
  EXPECT_EQ(Rows("SELECT parent_id FROM qv_book WHERE book_id = 4"), "11");
}

TEST_F(QVBookDaoTest, MoveUnderItselfIsRefusedAndAFailedMoveChangesNothing) {
  AddBook("top", -1);
  AddBook("child", 1);
  AddBook("grandchild", 2);
  AddBook("other", -1);
  Fill(1, 10);
  Fill(2, 0);
  const std::string before = Snapshot();
  // The book itself, its child and its grandchild: the check has to follow the parents all the way
  // up, since testing the direct parent alone would let 3 through.
  for (std::int32_t under : {1, 2, 3}) {
    try {
      books_->MoveBook(1, under);
      ADD_FAILURE() << "moved under " << under;
    } catch (const EQVError &e) {
      EXPECT_EQ(e.message(), QVMessage(65126));
    }
  }
  EXPECT_EQ(Snapshot(), before);

  // Another writer holds the child row: the move fails at its last steps,
  // after the tags, scraps and pages went, and all of that is undone.
  fbdb::FbTransaction other(db_, fbdb::FbTransaction::Kind::Write);
  other.start();
  fbdb::FbQuery lock(other);
  lock.setSql("UPDATE qv_book SET book_name = 'held' WHERE book_id = 2");
  // The uncommitted update keeps row 2 locked. Both transactions live in one thread, so the test
  // relies on the conflict being reported; waiting for the lock would never end.
  lock.execute();
  EXPECT_THROW(books_->MoveBook(1, 4), fbdb::FbError);
  EXPECT_FALSE(write_->active());
  // Ends the competing change, so that its name 'held' never becomes part of the data compared
  // below.
  other.rollback();
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(QVBookDaoTest, DeleteRemovesTheSubtreeWithEverythingItRefersTo) {
  AddBook("gone", -1, "tb");     // 1
  AddBook("child", 1, "tb");     // 2
  AddBook("grandchild", 2);      // 3
  AddBook("kept", -1, "tb");     // 4
  AddBook("kept child", 4, "t"); // 5
  // Bookmarks 10 to 12 and 20 to 22 belong to the doomed books and 40 to 42 to the kept one. Books
  // 3 and 5 have none, which covers rows without a reference.
  Fill(1, 10);
  Fill(2, 20);
  Fill(3, 0);
  Fill(4, 40);
  Fill(5, 0);
  books_->DeleteWithChildren(1);
  EXPECT_EQ(Books(), "4:kept:-1|5:kept child:4");
  EXPECT_EQ(Rows("SELECT DISTINCT book_id FROM qv_page ORDER BY 1"), "4|5");
  EXPECT_EQ(Rows("SELECT DISTINCT book_id FROM qv_scrap ORDER BY 1"), "4|5");
  EXPECT_EQ(Rows("SELECT DISTINCT book_id FROM qv_tag_item ORDER BY 1"), "4|5");
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_bkmk ORDER BY 1"), "40|41|42");
}

TEST_F(QVBookDaoTest, DeleteOfManyChildrenSparesBooksBetweenThem) {
  // Children 2..141 without 50, which is a book of its own: the tags of a
  // large subtree go in one pass, which must pick the subtree's books only.
  std::vector<std::string> sql = {"INSERT INTO qv_book VALUES (1, 'top', -1, NULL, NULL, NULL)"};
  // Book 50 lies inside the range of ids but at the top level, so a deletion by lowest and highest
  // id would take it along with its tag.
  for (int id = 2; id <= 141; ++id) {
    const std::string n = std::to_string(id);
    sql.push_back("INSERT INTO qv_book VALUES (" + n + ", 'b', " + (id == 50 ? "-1" : "1") +
                  ", NULL, NULL, NULL)");
    sql.push_back("INSERT INTO qv_tag_item VALUES ('t', " + n + ", -1, -1)");
  }
  Exec(sql);
  books_->DeleteWithChildren(1);
  EXPECT_EQ(Books(), "50:b:-1");
  EXPECT_EQ(AllTags(), "t@50/-1/-1");
}

TEST_F(QVBookDaoTest, ACycleInStoredParentsEndsTheWalks) {
  // Books 1 and 2 are each other's parent, with 3 below 2. A walk that did not remember the books
  // it had visited would never end, in either direction.
  Exec({"INSERT INTO qv_book VALUES (1, 'a', 2, NULL, NULL, NULL)",
        "INSERT INTO qv_book VALUES (2, 'b', 1, NULL, NULL, NULL)",
        "INSERT INTO qv_book VALUES (3, 'c', 2, NULL, NULL, NULL)",
        "INSERT INTO qv_book VALUES (4, 'd', -1, NULL, NULL, NULL)"});
  EXPECT_EQ(books_->MoveBook(4, 3), 5); // the walk up from 3 goes round 2, 1, 2
  // Going down from 1 reaches 2, then 3, and then 5, the moved book. The whole table is emptied
  // although the walk also leads back to 1.
  books_->DeleteWithChildren(1);
  EXPECT_EQ(Books(), "");
}

} // namespace
