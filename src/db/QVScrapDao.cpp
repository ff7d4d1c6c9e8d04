/*
 * Stores and reads the scraps of a page, keeping their tags and bookmarks in step with the rows.
 * Reads turn rows into records through ReadDto. A new scrap takes the id from GetLastScrapID plus
 * one, and taking a single scrap out ends in CloseGap, which renumbers the ones behind it. Changes
 * made of several statements run under a TQVTransGuard whose Commit comes last. Order matters in
 * them: a scrap's tags and bookmark are dealt with while its old id still means that scrap, and
 * the gap is closed afterwards.
 */
#include "QVScrapDao.h"

#include "QVBookmarkDao.h"
#include "QVScheme.h"
#include "QVTagItemDao.h"
#include "lib/zy/ZyStrUtils.h"

#include <FbQuery.h>

#include <stdexcept>

namespace {

// The LEFT JOIN keeps a scrap that has no bookmark; its title column is then NULL. An inner join
// would drop such scraps from the result.
const char *const kSelectItem =
    "SELECT sc.*, bm.title FROM qv_scrap sc LEFT JOIN qv_bkmk bm ON sc.bookmark_id = "
    "bm.bookmark_id WHERE sc.book_id = :book_id AND sc.page_id = :page_id AND sc.scrap_id = "
    ":scrap_id ORDER BY sc.scrap_id";
const char *const kSelectItems =
    "SELECT sc.*, bm.title FROM qv_scrap sc LEFT JOIN qv_bkmk bm ON sc.bookmark_id = "
    "bm.bookmark_id WHERE sc.book_id = :book_id AND sc.page_id = :page_id ORDER BY sc.scrap_id";

// The parameter names must match the :book_id and :page_id placeholders of the statements that use
// this helper. The moving statements name their target ids :new_book and :new_page, so these two
// can stay the source.
void BindPage(fbdb::FbQuery &q, std::int32_t book, std::int32_t page) {
  q.setInt("book_id", book);
  q.setInt("page_id", page);
}

void BindScrap(fbdb::FbQuery &q, std::int32_t book, std::int32_t page, std::int32_t scrap) {
  BindPage(q, book, page);
  q.setInt("scrap_id", scrap);
}

} // namespace

// Reads columns by name, so it serves plain selects and the joins with qv_bkmk alike, but the
// query has to return the full set of scrap columns named here, as sc.* or * does.
TScrapDto TQVScrapDao::ReadDto(const fbdb::FbQuery &q) {
  TScrapDto d;
  d.BookId = std::int32_t(q.getInt("book_id"));
  d.PageId = std::int32_t(q.getInt("page_id"));
  d.ScrapId = std::int32_t(q.getInt("scrap_id"));
  d.FileName = Str(q.getString("file_name"));
  d.FileType = std::int32_t(q.getInt("file_type"));
  // The column may be NULL, and 0 then stands for no date, without a conversion being tried.
  d.DateTime = q.isNull("date_time") ? 0 : FromFbDateTime(q.getDateTime("date_time"));
  d.ArcFileName = Str(q.getString("arc_file_name"));
  d.BookmarkId = std::int32_t(q.getInt("bookmark_id"));
  return d;
}

// Bookmarks are dealt with before the rows because qv_bkmk holds only an id and a title: the scrap
// rows' bookmark_id is the link from page to bookmark, and it is gone once they are deleted.
// Without the flag, tags and bookmarks stay behind for the caller to handle.
int TQVScrapDao::DeleteByPage(std::int32_t book, std::int32_t page, bool withBookmarksAndTags) {
  TQVTransGuard guard(Transaction());
  if (withBookmarksAndTags) {
    // The -1 in place of a scrap id asks for the bookmarks of the whole page's scraps.
    TQVBookmarkDao(Database(), Transaction()).DeleteByScrap(book, page, -1);
    TQVTagItemDao(Database(), Transaction()).DeleteScrapTagsOfPage(book, page);
  }
  int rows = int(ExecWrite("DELETE FROM qv_scrap WHERE book_id = :book_id AND page_id = :page_id",
                           [&](fbdb::FbQuery &q) { BindPage(q, book, page); }));
  guard.Commit();
  return rows;
}

// The insert names no bookmark_id, so the column stays NULL. The id is the highest on the page
// plus one: 1 on an empty page, 4 after scraps 1 to 3.
void TQVScrapDao::InsertNew(const TRecScrap &scrap) {
  const std::int32_t id = GetLastScrapID(scrap.BookId, scrap.PageId) + 1;
  ExecWrite("INSERT INTO qv_scrap(   book_id, page_id, scrap_id,   file_name, file_type, "
            "date_time, arc_file_name ) VALUES(   :book_id, :page_id, :scrap_id,   :file_name, "
            ":file_type, CURRENT_TIMESTAMP, :arc_name ) ",
            [&](fbdb::FbQuery &q) {
              BindScrap(q, scrap.BookId, scrap.PageId, id);
              // A name of more than 255 code points raises EQVError here, before the text reaches
              // the engine.
              q.setString("file_name", ColumnUtf8(scrap.FileName, kNameColumnChars));
              q.setInt("file_type", int(scrap.FileType));
              q.setString("arc_name", ColumnUtf8(scrap.ArcFileName, kNameColumnChars));
            });
}

// Writes the new ids into the item's own tags before storing them, so the caller's item is changed
// too. The scrap id passed must be the one the row was stored under, or the tags belong to another
// scrap.
void TQVScrapDao::InsertTags(TScrapItem &item, std::int32_t book, std::int32_t page,
                             std::int32_t scrap) {
  if (item.Tags.Count() == 0)
    return;
  item.Tags.SetIds(book, page, scrap);
  TQVTagItemDao(Database(), Transaction()).InsertList(item.Tags);
}

void TQVScrapDao::InsertList(const TScrapItemList &scraps, std::int32_t book, std::int32_t page,
                             bool withNewBookmarks) {
  TQVBookmarkDao bookmarks(Database(), Transaction());
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  // The highest id is read once and then counted up in memory. With scraps 1 to 3 on the page, a
  // list of two items gets 4 and 5.
  std::int32_t next = GetLastScrapID(book, page) + 1;
  q->setSql("INSERT INTO qv_scrap(   book_id, page_id, scrap_id,   file_name, file_type,   "
            "date_time, arc_file_name, bookmark_id ) VALUES(   :book_id, :page_id, :scrap_id,   "
            ":file_name, :file_type, :update_date, :arc_name, :bookmark_id ) ");
  for (int i = 0; i < scraps.Count(); ++i) {
    // The list is const but its items are not: InsertTags sets the ids of their tags through this
    // reference.
    TScrapItem &item = *scraps.Items(i);
    // Reset for each item, so that one without a title does not inherit the bookmark of the item
    // before it. It is stored as 0, whereas ClearBookmark leaves NULL.
    std::int32_t bookmark = 0;
    if (withNewBookmarks && !item.GetBookmarkTitle().isEmpty())
      bookmark = bookmarks.Insert(item.GetBookmarkTitle());
    BindScrap(*q, book, page, next);
    q->setString("file_name", ColumnUtf8(item.Dto.FileName, kNameColumnChars));
    q->setInt("file_type", item.Dto.FileType);
    q->setDateTime("update_date", ToFbDateTime(item.Dto.DateTime));
    q->setString("arc_name", ColumnUtf8(item.Dto.ArcFileName, kNameColumnChars));
    q->setInt("bookmark_id", bookmark);
    q->execute();
    InsertTags(item, book, page, next);
    ++next;
  }
  guard.Commit();
}

// Stores the item's own date, where InsertNew takes the database's clock. The new id goes to the
// row and the tags but not into the item's Dto, so a caller that needs it must find it another
// way.
void TQVScrapDao::InsertItem(TScrapItem &scrap, std::int32_t book, std::int32_t page) {
  scrap.Dto.BookId = book;
  scrap.Dto.PageId = page;
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  const std::int32_t id = GetLastScrapID(book, page) + 1;
  q->setSql("INSERT INTO qv_scrap(   book_id, page_id, scrap_id,   file_name, file_type,   "
            "date_time, arc_file_name ) VALUES(   :book_id, :page_id, :scrap_id,   :file_name, "
            ":file_type, :update_date, :arc_name ) ");
  BindScrap(*q, book, page, id);
  q->setString("file_name", ColumnUtf8(scrap.Dto.FileName, kNameColumnChars));
  q->setInt("file_type", scrap.Dto.FileType);
  q->setDateTime("update_date", ToFbDateTime(scrap.Dto.DateTime));
  q->setString("arc_name", ColumnUtf8(scrap.Dto.ArcFileName, kNameColumnChars));
  q->execute();
  InsertTags(scrap, book, page, id);
  guard.Commit();
}

// Touches every scrap that refers to the bookmark, in whatever book; the bookmark row itself is
// not deleted here.
void TQVScrapDao::ClearBookmark(std::int32_t bookmarkId) {
  ExecWrite("UPDATE qv_scrap SET bookmark_id = NULL WHERE bookmark_id = :bookmark_id",
            [&](fbdb::FbQuery &q) { q.setInt("bookmark_id", bookmarkId); });
}

int TQVScrapDao::GetScrapCount(std::int32_t book, std::int32_t page) {
  return int(ReadInt("SELECT COUNT(*) FROM qv_scrap WHERE book_id = :book_id AND page_id = "
                     ":page_id",
                     [&](fbdb::FbQuery &q) { BindPage(q, book, page); }));
}

bool TQVScrapDao::GetFileNames(std::int32_t book, std::int32_t page, std::int32_t scrap,
                               QString &fileName, QString &arcFileName) {
  bool found = false;
  ReadRows(
      "SELECT file_name, arc_file_name FROM qv_scrap  WHERE book_id = :book_id AND page_id = "
      ":page_id AND scrap_id = :scrap_id",
      [&](fbdb::FbQuery &q) { BindScrap(q, book, page, scrap); },
      [&](fbdb::FbQuery &q) {
        found = true;
        fileName = Str(q.getString("file_name"));
        arcFileName = Str(q.getString("arc_file_name"));
      });
  return found;
}

int TQVScrapDao::GetFileType(std::int32_t book, std::int32_t page, std::int32_t scrap) {
  return int(ReadInt("SELECT file_type FROM qv_scrap  WHERE book_id = :book_id AND page_id = "
                     ":page_id AND scrap_id = :scrap_id",
                     [&](fbdb::FbQuery &q) { BindScrap(q, book, page, scrap); }));
}

// Matching on scrap_id leaves out page-level tags, which carry -1 there while scraps count from 1.
// The list is not cleared first, unlike in LoadRecords.
void TQVScrapDao::FindByTag(const QString &title, TScrapList &scraps) {
  ReadRows(
      "SELECT sc.* FROM qv_scrap AS sc, qv_tag_item AS tag WHERE sc.book_id = tag.book_id AND "
      "sc.page_id = tag.page_id   AND sc.scrap_id = tag.scrap_id AND tag.title = :tag_title "
      "ORDER BY sc.book_id, sc.page_id, sc.scrap_id ",
      [&](fbdb::FbQuery &q) {
        // Trimming comes before the length check, so surrounding blanks do not count towards the
        // 512 characters.
        q.setString("tag_title", ColumnUtf8(zy::TrimBlanks(title), kTagColumnChars));
      },
      [&](fbdb::FbQuery &q) { scraps.Add(ReadDto(q)); });
}

bool TQVScrapDao::LoadItem(std::int32_t book, std::int32_t page, std::int32_t scrap,
                           TScrapItem &item) {
  bool found = false;
  TQVTransGuard guard(Transaction());
  ReadRows(
      kSelectItem, [&](fbdb::FbQuery &q) { BindScrap(q, book, page, scrap); },
      [&](fbdb::FbQuery &q) {
        found = true;
        item.Dto = ReadDto(q);
        item.Dto.BookId = book;
        item.Dto.PageId = page;
        item.Dto.ScrapId = scrap;
        item.SetBookmarkId(item.Dto.BookmarkId);
        item.SetBookmarkTitle(Str(q.getString("title")));
      });
  // Tags are loaded only for a row that was found, which leaves the caller's item as it was
  // otherwise.
  if (found)
    TQVTagItemDao(Database(), Transaction()).LoadTags(book, page, scrap, item.Tags);
  return found;
}

// Replaces the list's contents; a page without scraps leaves it empty. The rows are read to the
// end first, and the tags follow in a second pass with one lookup per scrap.
void TQVScrapDao::LoadItems(std::int32_t book, std::int32_t page, TScrapItemList &items) {
  items.Clear();
  TQVTransGuard guard(Transaction());
  ReadRows(
      kSelectItems, [&](fbdb::FbQuery &q) { BindPage(q, book, page); },
      [&](fbdb::FbQuery &q) {
        TScrapItem *item = items.Add(std::make_unique<TScrapItem>());
        item->Dto = ReadDto(q);
        item->SetBookmarkId(item->Dto.BookmarkId);
        item->SetBookmarkTitle(Str(q.getString("title")));
      });
  TQVTagItemDao tags(Database(), Transaction());
  for (int i = 0; i < items.Count(); ++i) {
    TScrapItem *item = items.Items(i);
    tags.LoadTags(book, page, item->Dto.ScrapId, item->Tags);
  }
}

// MAX over a page without scraps gives NULL, which has to arrive as 0 here, since the inserting
// methods add one to get the first id.
int TQVScrapDao::GetLastScrapID(std::int32_t book, std::int32_t page) {
  return int(ReadInt("SELECT MAX(scrap_id) FROM qv_scrap  WHERE book_id = :book_id AND page_id "
                     "= :page_id;",
                     [&](fbdb::FbQuery &q) { BindPage(q, book, page); }));
}

void TQVScrapDao::LoadRecords(std::int32_t book, std::int32_t page, TScrapList &scraps) {
  scraps.Clear();
  ReadRows(
      "SELECT * FROM qv_scrap WHERE book_id = :book_id AND page_id = :page_id ORDER BY "
      "scrap_id;",
      [&](fbdb::FbQuery &q) { BindPage(q, book, page); },
      [&](fbdb::FbQuery &q) { scraps.Add(ReadDto(q)); });
}

void TQVScrapDao::SetBookmarkID(std::int32_t book, std::int32_t page, std::int32_t scrap,
                                std::int32_t bookmarkId) {
  SetBookmarkOfRow("UPDATE qv_scrap SET bookmark_id = :bookmark_id WHERE book_id = :book_id AND "
                   "page_id = :page_id AND scrap_id = :scrap_id ",
                   [&](fbdb::FbQuery &q) {
                     q.setInt("bookmark_id", bookmarkId);
                     BindScrap(q, book, page, scrap);
                   });
}

// Page and scrap ids stay the same, so the new book must not already hold scraps under the same
// page and scrap ids; the primary key would refuse the update. The tlScrap argument confines the
// tag move to scrap-level tags.
void TQVScrapDao::MoveBook(std::int32_t oldBook, std::int32_t newBook, bool withTags) {
  TQVTransGuard guard(Transaction());
  if (withTags)
    TQVTagItemDao(Database(), Transaction()).MoveBookTags(oldBook, newBook, tlScrap);
  ExecWrite("UPDATE qv_scrap SET book_id = :new_book WHERE book_id = :old_book",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_book", newBook);
              q.setInt("old_book", oldBook);
            });
  guard.Commit();
}

// Deleting first empties the page, so InsertList starts again at 1. Bookmarks are made anew from
// the items' titles and get new ids, so a bookmark id held from before is stale afterwards. The
// outer guard spans both steps.
void TQVScrapDao::ReplaceScraps(std::int32_t book, std::int32_t page,
                                const TScrapItemList &scraps) {
  TQVTransGuard guard(Transaction());
  DeleteByPage(book, page, true);
  InsertList(scraps, book, page, true);
  guard.Commit();
}

double TQVScrapDao::UpdateFile(std::int32_t book, std::int32_t page, std::int32_t scrap,
                               const QString &fileName) {
  // Taken once, so the stored time and the answered one come from the same value.
  const double now = NowDateTime();
  ExecWrite("UPDATE qv_scrap SET file_name = :file_name, date_time = :update_date  WHERE "
            "book_id = :book_id AND page_id = :page_id AND scrap_id = :scrap_id ",
            [&](fbdb::FbQuery &q) {
              q.setString("file_name", ColumnUtf8(fileName, kNameColumnChars));
              q.setDateTime("update_date", ToFbDateTime(now));
              BindScrap(q, book, page, scrap);
            });
  return now;
}

// The bookmark goes along because its id is a column of the moved row. Within one page the scrap
// goes to the end: moving 2 of 5 first gives it id 6, then closing the gap turns 3, 4, 5, 6 into
// 2, 3, 4, 5, so the answer is 5.
std::int32_t TQVScrapDao::MoveScrap(std::int32_t srcBook, std::int32_t srcPage,
                                    std::int32_t srcScrap, std::int32_t dstBook,
                                    std::int32_t dstPage) {
  if (srcBook < 1 || srcPage < 1 || srcScrap < 1 || dstBook < 1 || dstPage < 1)
    throw std::invalid_argument("MoveScrap: every id must be at least 1");
  TQVTagItemDao tags(Database(), Transaction());
  TQVTransGuard guard(Transaction());
  const std::int32_t id = GetLastScrapID(dstBook, dstPage) + 1;
  // Must come before CloseGap: that gives the tags of the next scrap the old number, and they
  // could then no longer be told from the moved scrap's tags.
  tags.MoveItemTags(srcBook, srcPage, srcScrap, dstBook, dstPage, id);
  ExecWrite("UPDATE qv_scrap SET book_id = :new_book, page_id = :new_page, scrap_id = :new_scrap "
            "WHERE book_id = :book_id AND page_id = :page_id AND scrap_id = :scrap_id ",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_book", dstBook);
              q.setInt("new_page", dstPage);
              q.setInt("new_scrap", id);
              BindScrap(q, srcBook, srcPage, srcScrap);
            });
  // The scraps of a page are numbered 1 to n without gaps: the numbers are
  // what the scrap-number box and the next and previous commands step through.
  CloseGap(srcBook, srcPage, srcScrap);
  guard.Commit();
  const bool samePage = srcBook == dstBook && srcPage == dstPage;
  // On the same page CloseGap has also lowered the moved scrap's own id by one.
  return samePage ? id - 1 : id;
}

// Scrap ids are kept and no gap is closed, so the target page must not already hold scraps with
// those ids, or the primary key is violated.
void TQVScrapDao::MovePage(std::int32_t oldBook, std::int32_t oldPage, std::int32_t newBook,
                           std::int32_t newPage, bool withTags) {
  TQVTransGuard guard(Transaction());
  if (withTags)
    TQVTagItemDao(Database(), Transaction())
        .MovePageTags(oldBook, oldPage, newBook, newPage, tlScrap);
  ExecWrite("UPDATE qv_scrap SET book_id = :new_book, page_id = :new_page  WHERE book_id = "
            ":book_id AND page_id = :page_id ",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_book", newBook);
              q.setInt("new_page", newPage);
              BindPage(q, oldBook, oldPage);
            });
  guard.Commit();
}

void TQVScrapDao::DeleteScrap(std::int32_t book, std::int32_t page, std::int32_t scrap,
                              bool withBookmark) {
  // Ids below 1 have other meanings: -1 marks page-level tags, and the bookmark class takes it for
  // a whole page.
  if (scrap < 1)
    throw std::invalid_argument("DeleteScrap: the scrap id must be at least 1");
  TQVTransGuard guard(Transaction());
  if (withBookmark)
    TQVBookmarkDao(Database(), Transaction()).DeleteByScrap(book, page, scrap);
  // The tags have to go before the gap is closed. After deleting scrap 2, scrap 3 becomes 2 and
  // would otherwise pick up the deleted scrap's tags.
  TQVTagItemDao(Database(), Transaction()).DeleteByItem(book, page, scrap);
  auto bind = [&](fbdb::FbQuery &q) { BindScrap(q, book, page, scrap); };
  ExecWrite("DELETE FROM qv_scrap WHERE book_id = :book_id AND page_id = :page_id AND scrap_id "
            "= :scrap_id",
            bind);
  CloseGap(book, page, scrap);
  guard.Commit();
}

// The scrap's own row must already be deleted or moved away, or the next one would collide with
// it. With 2 gone from 1 to 4, ids 3 and 4 become -2 and -3, then 2 and 3; scrap 1 is untouched.
// The callers' guard spans the three updates.
void TQVScrapDao::CloseGap(std::int32_t book, std::int32_t page, std::int32_t scrap) {
  auto bind = [&](fbdb::FbQuery &q) { BindScrap(q, book, page, scrap); };
  // The engine checks the unique key row by row in storage order, so a plain
  // "scrap_id - 1" collides when a later row is stored before an earlier one.
  // Passing through negative ids keeps every intermediate state unique.
  ExecWrite("UPDATE qv_scrap SET scrap_id = -(scrap_id - 1) WHERE book_id = :book_id AND "
            "page_id = :page_id AND scrap_id > :scrap_id",
            bind);
  // Stored ids are positive, so the negative ones on this page are just those the update before
  // has set.
  ExecWrite("UPDATE qv_scrap SET scrap_id = -scrap_id WHERE book_id = :book_id AND page_id = "
            ":page_id AND scrap_id < 0",
            [&](fbdb::FbQuery &q) { BindPage(q, book, page); });
  // One pass is enough for tags, as their index is not unique. Page-level tags, at -1, lie below
  // the limit and keep their value.
  ExecWrite("UPDATE qv_tag_item SET scrap_id = scrap_id - 1 WHERE book_id = :book_id AND "
            "page_id = :page_id AND scrap_id > :scrap_id",
            bind);
}
