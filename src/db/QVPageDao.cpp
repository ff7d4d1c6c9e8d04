/*
 * Reads and changes the pages of a book in qv_page and keeps their tags, scraps and bookmarks in
 * step. A page is identified by book id and page id together, and page numbers are counted
 * separately in each book. Operations that touch several tables hold a guard while they call the
 * tag, scrap and bookmark objects on the same transaction, so a failure in one of them undoes the
 * others' work too.
 */
#include "QVPageDao.h"

#include "QVBookmarkDao.h"
#include "QVScheme.h"
#include "QVScrapDao.h"
#include "QVTagItemDao.h"
#include "lib/zy/ZyStrUtils.h"
#include "src/common/QVCommon.h"

#include <FbQuery.h>

#include <stdexcept>

namespace {

// Usable only with statements that name their parameters :book_id and :page_id; GetPageName uses
// other names and binds them itself.
void BindPage(fbdb::FbQuery &q, std::int32_t book, std::int32_t page) {
  q.setInt("book_id", book);
  q.setInt("page_id", page);
}

} // namespace

TPageDto TQVPageDao::ReadDto(const fbdb::FbQuery &q) {
  TPageDto d;
  d.BookId = std::int32_t(q.getInt("book_id"));
  d.PageId = std::int32_t(q.getInt("page_id"));
  d.PageName = Str(q.getString("page_name"));
  d.Keywords = Str(q.getString("keywords"));
  d.BookmarkId = std::int32_t(q.getInt("bookmark_id"));
  return d;
}

void TQVPageDao::DeleteByBook(std::int32_t book) {
  ExecWrite("DELETE FROM qv_page WHERE book_id = :book_id;",
            [&](fbdb::FbQuery &q) { q.setInt("book_id", book); });
}

int TQVPageDao::Delete(std::int32_t book, std::int32_t page) {
  TQVTransGuard guard(Transaction());
  // Has to come before the page row is deleted, since it finds the bookmark id through that row.
  TQVBookmarkDao(Database(), Transaction()).DeleteByPage(book, page);
  TQVTagItemDao(Database(), Transaction()).DeleteByItem(book, page, -1);
  TQVScrapDao(Database(), Transaction()).DeleteByPage(book, page, true);
  // The answer counts page rows only, so it is 0 when the page did not exist, whatever was deleted
  // above.
  int rows = int(ExecWrite("DELETE FROM qv_page WHERE book_id = :book_id AND page_id = :page_id;",
                           [&](fbdb::FbQuery &q) { BindPage(q, book, page); }));
  guard.Commit();
  return rows;
}

void TQVPageDao::Insert(TPageItem &item, std::int32_t book) {
  TQVTagItemDao tags(Database(), Transaction());
  TQVScrapDao scraps(Database(), Transaction());
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  // Numbered within the book: if its last page is 12, the new one is 13, even if another book also
  // has a page 13. Reading the maximum inside the guard keeps it in the transaction of the insert.
  const std::int32_t id = GetLastPageID(book) + 1;
  q->setSql("INSERT INTO qv_page(book_id, page_id, page_name, keywords )  VALUES(:book_id, "
            ":page_id, :page_name, :keywords );");
  BindPage(*q, book, id);
  q->setString("page_name", ColumnUtf8(item.Dto.PageName, kNameColumnChars));
  q->setString("keywords", U8(item.Dto.Keywords));
  q->execute();
  item.Dto.BookId = book;
  item.Dto.PageId = id;
  // The tags need the new book and page ids before they are inserted, so this must follow the two
  // assignments above.
  item.SetChildIds();
  if (item.Tags.Count() > 0)
    tags.InsertList(item.Tags);
  if (item.Scraps.Count() > 0)
    scraps.InsertList(item.Scraps, book, id, false);
  guard.Commit();
}

bool TQVPageDao::ClearBookmark(std::int32_t bookmarkId) {
  // As with books, all pages with this bookmark are cleared, but the answer is true only for
  // exactly one.
  return ExecWrite("UPDATE qv_page SET bookmark_id = NULL WHERE bookmark_id = :bookmark_id",
                   [&](fbdb::FbQuery &q) { q.setInt("bookmark_id", bookmarkId); }) == 1;
}

bool TQVPageDao::LoadItem(std::int32_t book, std::int32_t page, TPageItem &item) {
  bool found = false;
  // Holds the row, its tags and its scraps in one read transaction; the early return below ends it
  // as well, through the destructor.
  TQVTransGuard guard(Transaction());
  ReadRows(
      "SELECT * FROM qv_page WHERE book_id = :book_id AND page_id = :page_id ;",
      [&](fbdb::FbQuery &q) { BindPage(q, book, page); },
      [&](fbdb::FbQuery &q) {
        found = true;
        item.Dto = ReadDto(q);
        item.Dto.BookId = book;
        item.Dto.PageId = page;
        item.SetBookmarkId(item.Dto.BookmarkId);
      });
  // Tags and scraps are read only for an existing page, so the item is left unchanged otherwise.
  if (!found)
    return false;
  TQVTagItemDao(Database(), Transaction()).LoadTags(book, page, -1, item.Tags);
  TQVScrapDao(Database(), Transaction()).LoadItems(book, page, item.Scraps);
  return true;
}

QString TQVPageDao::GetKeyword(std::int32_t book, std::int32_t page) {
  QString text;
  ReadRows(
      "SELECT keywords FROM qv_page WHERE book_id = :book_id AND page_id = :page_id;",
      [&](fbdb::FbQuery &q) { BindPage(q, book, page); },
      [&](fbdb::FbQuery &q) { text = Str(q.getString(0)); });
  return text;
}

int TQVPageDao::GetLastPageID(std::int32_t book) {
  // Insert and MovePage add 1 to this for the next page id. Deleting the last page therefore frees
  // its number: after page 12 goes and 11 is the highest, 12 is given out again.
  return int(ReadInt("SELECT MAX(page_id) FROM qv_page WHERE book_id = :book_id;",
                     [&](fbdb::FbQuery &q) { q.setInt("book_id", book); }));
}

void TQVPageDao::LoadRecords(std::int32_t book, TPageList &pages) {
  ReadRows(
      "SELECT * FROM qv_page WHERE book_id = :book_id ORDER BY page_id;",
      [&](fbdb::FbQuery &q) { q.setInt("book_id", book); },
      [&](fbdb::FbQuery &q) { pages.Add(ReadDto(q)); });
}

void TQVPageDao::FindByTag(const QString &title, TPageList &pages) {
  // The join on both ids ties a tag to its page, and scrap_id = -1 keeps out the tags of single
  // scraps. Rows from several books can be returned, hence the order by book and then page.
  ReadRows(
      "SELECT pg.* FROM qv_page AS pg, qv_tag_item AS tag WHERE pg.book_id = tag.book_id   AND "
      "pg.page_id = tag.page_id   AND tag.scrap_id = - 1   AND tag.title = :tag_title ORDER BY "
      "pg.book_id, pg.page_id ",
      [&](fbdb::FbQuery &q) {
        q.setString("tag_title", ColumnUtf8(zy::TrimBlanks(title), kTagColumnChars));
      },
      [&](fbdb::FbQuery &q) { pages.Add(ReadDto(q)); });
}

QString TQVPageDao::GetPageName(std::int32_t book, std::int32_t page) {
  // Remains a null string when there is no such page; the caller gets no error.
  QString name;
  ReadRows(
      "SELECT page_name FROM qv_page WHERE book_id = :bookID AND page_id = :pageID ",
      [&](fbdb::FbQuery &q) {
        q.setInt("bookID", book);
        q.setInt("pageID", page);
      },
      [&](fbdb::FbQuery &q) { name = Str(q.getString(0)); });
  return name;
}

int TQVPageDao::GetPageCount(std::int32_t book) {
  return int(ReadInt("SELECT COUNT(*) FROM qv_page WHERE book_id = :book_id ; ",
                     [&](fbdb::FbQuery &q) { q.setInt("book_id", book); }));
}

void TQVPageDao::Rename(std::int32_t book, std::int32_t page, const QString &name) {
  ExecWrite("UPDATE qv_page SET page_name = :page_name  WHERE book_id = :book_id AND page_id = "
            ":page_id",
            [&](fbdb::FbQuery &q) {
              q.setString("page_name", ColumnUtf8(name, kNameColumnChars));
              BindPage(q, book, page);
            });
}

void TQVPageDao::SetBookmarkID(std::int32_t book, std::int32_t page, std::int32_t bookmarkId) {
  // Both ids are needed to hit a single row; by page id alone the update would reach pages of
  // other books, and the base class raises an error for more than one row.
  SetBookmarkOfRow("UPDATE qv_page SET bookmark_id = :bookmark_id WHERE book_id = "
                   ":book_id AND page_id = :page_id",
                   [&](fbdb::FbQuery &q) {
                     q.setInt("bookmark_id", bookmarkId);
                     BindPage(q, book, page);
                   });
}

void TQVPageDao::SetKeyword(std::int32_t book, std::int32_t page, const QString &text) {
  ExecWrite("UPDATE qv_page SET keywords = :keywords WHERE book_id = :book_id AND page_id = "
            ":page_id",
            [&](fbdb::FbQuery &q) {
              // Keywords are bound in full as UTF-8, without the kNameColumnChars limit that is
              // passed along for page names.
              q.setString("keywords", U8(text));
              BindPage(q, book, page);
            });
}

// The item's ids select the page and are not changed themselves; moving a page is left to
// MovePage. The guard joins the row, tags and scraps, so the page is never left with new text and
// old tags.
void TQVPageDao::Update(const TPageItem &item) {
  const std::int32_t book = item.Dto.BookId, page = item.Dto.PageId;
  TQVTransGuard guard(Transaction());
  ExecWrite("UPDATE qv_page SET   page_name = :page_name,   keywords = :keywords,   bookmark_id "
            "= :bookmark_id WHERE book_id = :book_id AND page_id = :page_id",
            [&](fbdb::FbQuery &q) {
              q.setString("page_name", ColumnUtf8(item.Dto.PageName, kNameColumnChars));
              q.setString("keywords", U8(item.Dto.Keywords));
              // A page without bookmark is written as 0 here, while ClearBookmark writes NULL.
              // Code that looks for bookmarks has to treat both as none, as the > 0 test in
              // TQVBookDao does.
              q.setInt("bookmark_id", item.Dto.BookmarkId);
              BindPage(q, book, page);
            });
  TQVTagItemDao(Database(), Transaction()).ReplaceTags(book, page, -1, item.Tags);
  TQVScrapDao(Database(), Transaction()).ReplaceScraps(book, page, item.Scraps);
  guard.Commit();
}

// Page ids are kept, so newBook must not already have pages with the same numbers.
// TQVBookDao::MoveBook ensures this by passing an id no book has yet. It also passes withTags as
// false, having moved the tags itself.
void TQVPageDao::MoveBook(std::int32_t oldBook, std::int32_t newBook, bool withTags) {
  if (oldBook == newBook)
    return;
  TQVTransGuard guard(Transaction());
  if (withTags)
    TQVTagItemDao(Database(), Transaction()).MoveBookTags(oldBook, newBook, tlPage | tlScrap);
  TQVScrapDao(Database(), Transaction()).MoveBook(oldBook, newBook, false);
  ExecWrite("UPDATE qv_page SET book_id = :new_book WHERE book_id = :old_book",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_book", newBook);
              q.setInt("old_book", oldBook);
            });
  guard.Commit();
}

std::int32_t TQVPageDao::MovePage(std::int32_t srcBook, std::int32_t srcPage,
                                  std::int32_t dstBook) {
  // Checked before any query runs. Values such as -1 mark a missing level in the tag table and
  // never name a real page or book, so they are refused with std::invalid_argument, not EQVError.
  if (srcBook < 1 || srcPage < 1 || dstBook < 1)
    throw std::invalid_argument("MovePage: every id must be at least 1");
  TQVTagItemDao tags(Database(), Transaction());
  TQVScrapDao scraps(Database(), Transaction());
  TQVTransGuard guard(Transaction());
  // The page goes to the end of the target book: if that book's last page is 4, it becomes 5. The
  // same holds within one book, where moving page 2 of 4 also yields 5, so the new key is always
  // free.
  const std::int32_t id = GetLastPageID(dstBook) + 1;
  // The page-level and the scrap-level tags in one pass over the tag table.
  tags.MovePageTags(srcBook, srcPage, dstBook, id, tlPage | tlScrap);
  scraps.MovePage(srcBook, srcPage, dstBook, id, false);
  // The old ids select the row and the new ones replace them in the same statement. The page's
  // name, keywords and bookmark reference stay in the row and move with it.
  ExecWrite("UPDATE qv_page SET book_id = :new_book, page_id = :new_page  WHERE book_id = "
            ":book_id AND page_id = :page_id",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_book", dstBook);
              q.setInt("new_page", id);
              BindPage(q, srcBook, srcPage);
            });
  // Tags, scraps and page row become visible under the new ids together; inside a caller's
  // transaction this waits for the caller's commit.
  guard.Commit();
  return id;
}
