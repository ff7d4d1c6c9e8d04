/*
 * Reads and changes the book tree in qv_book and carries each change through to the pages, scraps,
 * tags and bookmarks that hang on a book. Simple operations are single statements through the base
 * class. Insert, MoveBook and DeleteWithChildren open their own guard first, so the statements and
 * the other data-access objects they call share one transaction and are undone together on an
 * exception. New ids come from GetLastBookID, read in the same transaction that uses them.
 */
#include "QVBookDao.h"

#include "QVBookmarkDao.h"
#include "QVPageDao.h"
#include "QVScheme.h"
#include "QVTagItemDao.h"
#include "lib/zy/ZyStrUtils.h"
#include "src/common/QVCommon.h"

#include <FbQuery.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// Columns are fetched by name, so the query must deliver all four of them, but their order does
// not matter.
TBookDto TQVBookDao::ReadDto(const fbdb::FbQuery &q) {
  TBookDto d;
  d.BookId = std::int32_t(q.getInt("book_id"));
  d.BookName = Str(q.getString("book_name"));
  d.ParentId = std::int32_t(q.getInt("parent_id"));
  d.BookmarkId = std::int32_t(q.getInt("bookmark_id"));
  return d;
}

void TQVBookDao::Insert(TBookItem &item, std::int32_t parent) {
  TQVTagItemDao tags(Database(), Transaction());
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  // With 0 as parent the maximum runs over all books, not just the siblings: if the highest id is
  // 7, the new book becomes 8 wherever it is placed.
  const std::int32_t id = GetLastBookID(0, 0) + 1;
  q->setSql("INSERT INTO qv_book(book_id, book_name, parent_id)  VALUES(:book_id, :book_name, "
            ":parent_id);");
  q->setInt("book_id", id);
  q->setString("book_name", ColumnUtf8(item.Dto.BookName, kNameColumnChars));
  q->setInt("parent_id", parent);
  q->execute();
  item.Dto.BookId = id;
  item.Dto.ParentId = parent;
  item.SetBookmarkId(0);
  // The tags take their book id from the item, so this has to follow the assignment of BookId and
  // precede InsertList. Otherwise the tags would be stored under the item's previous id.
  item.SetChildIds();
  if (item.Tags.Count() > 0)
    tags.InsertList(item.Tags);
  guard.Commit();
}

bool TQVBookDao::ClearBookmark(std::int32_t bookmarkId) {
  // All books with this bookmark are cleared, even when the answer is false: two matching rows are
  // both set to NULL, yet the count of 2 is not 1.
  return ExecWrite("UPDATE qv_book SET bookmark_id = NULL WHERE bookmark_id = :bookmark_id",
                   [&](fbdb::FbQuery &q) { q.setInt("bookmark_id", bookmarkId); }) == 1;
}

void TQVBookDao::DeleteList(const TBookList &books) {
  if (books.Count() == 0)
    return;
  auto q = CreateQuery();
  // One guard around the loop makes the list go as a whole; an error at a later book brings back
  // the earlier ones.
  TQVTransGuard guard(Transaction());
  q->setSql("DELETE FROM qv_book WHERE book_id = :book_id ;");
  for (int i = 0; i < books.Count(); ++i) {
    q->setInt("book_id", books.Items(i).BookId);
    q->execute();
  }
  guard.Commit();
}

void TQVBookDao::Delete(std::int32_t book) {
  ExecWrite("DELETE FROM qv_book WHERE book_id = :book_id ;",
            [&](fbdb::FbQuery &q) { q.setInt("book_id", book); });
}

int TQVBookDao::GetChildCount(std::int32_t parent) {
  return int(ReadInt("SELECT COUNT(*) FROM qv_book WHERE parent_id = :parent_id ; ",
                     [&](fbdb::FbQuery &q) { q.setInt("parent_id", parent); }));
}

bool TQVBookDao::LoadItem(std::int32_t book, TBookItem &item) {
  bool found = false;
  // Keeps the row and its tags in one transaction instead of one for each read. It is not
  // committed because nothing is written.
  TQVTransGuard guard(Transaction());
  ReadRows(
      "SELECT * FROM qv_book WHERE book_id = :book_id ;",
      [&](fbdb::FbQuery &q) { q.setInt("book_id", book); },
      [&](fbdb::FbQuery &q) {
        found = true;
        item.Dto = ReadDto(q);
        item.SetBookmarkId(item.Dto.BookmarkId);
      });
  // The item's tags are loaded only when the row exists; for an unknown book the item stays as the
  // caller passed it.
  if (found)
    TQVTagItemDao(Database(), Transaction()).LoadTags(book, -1, -1, item.Tags);
  return found;
}

int TQVBookDao::GetLastBookID(std::int32_t parent, std::int32_t excluded) {
  // With parent 0 the value of excluded is ignored.
  if (parent == 0)
    return int(ReadInt("SELECT MAX(book_id) FROM qv_book", nullptr));
  if (excluded != 0)
    return int(ReadInt("SELECT MAX(book_id) FROM qv_book WHERE parent_id = :parent_id AND "
                       "book_id <> :excluded;",
                       [&](fbdb::FbQuery &q) {
                         q.setInt("parent_id", parent);
                         q.setInt("excluded", excluded);
                       }));
  return int(ReadInt("SELECT MAX(book_id) FROM qv_book WHERE parent_id = :parent_id;",
                     [&](fbdb::FbQuery &q) { q.setInt("parent_id", parent); }));
}

void TQVBookDao::LoadChildren(std::int32_t parent, TBookList &books) {
  ReadRows(
      "SELECT * FROM qv_book WHERE parent_id = :parent_id ORDER BY book_id;",
      [&](fbdb::FbQuery &q) { q.setInt("parent_id", parent); },
      [&](fbdb::FbQuery &q) { books.Add(ReadDto(q)); });
}

void TQVBookDao::FindByTag(const QString &title, TBookList &books) {
  // The two -1 conditions restrict the match to book-level tags; tags of a page or scrap carry
  // that page's id instead.
  ReadRows(
      "SELECT book.* FROM qv_book AS book, qv_tag_item AS tag WHERE  book.book_id = tag.book_id  "
      "AND tag.page_id = - 1 AND tag.scrap_id = - 1 AND tag.title = :tag_title  ORDER BY "
      "book.book_id ",
      [&](fbdb::FbQuery &q) {
        q.setString("tag_title", ColumnUtf8(zy::TrimBlanks(title), kTagColumnChars));
      },
      [&](fbdb::FbQuery &q) { books.Add(ReadDto(q)); });
}

QString TQVBookDao::GetBookName(std::int32_t book) {
  QString name;
  ReadRows(
      "SELECT book_name FROM qv_book WHERE book_id = :book_id ;",
      [&](fbdb::FbQuery &q) { q.setInt("book_id", book); },
      [&](fbdb::FbQuery &q) { name = Str(q.getString(0)); });
  return name;
}

void TQVBookDao::Rename(std::int32_t book, const QString &name) {
  ExecWrite("UPDATE qv_book SET book_name = :book_name WHERE book_id = :book_id",
            [&](fbdb::FbQuery &q) {
              q.setString("book_name", ColumnUtf8(name, kNameColumnChars));
              q.setInt("book_id", book);
            });
}

void TQVBookDao::SetBookmarkID(std::int32_t book, std::int32_t bookmarkId) {
  SetBookmarkOfRow("UPDATE qv_book SET bookmark_id = :bookmark_id WHERE book_id = :book_id",
                   [&](fbdb::FbQuery &q) {
                     q.setInt("bookmark_id", bookmarkId);
                     q.setInt("book_id", book);
                   });
}

bool TQVBookDao::IsSelfOrDescendant(std::int32_t candidate, std::int32_t book) {
  // Walks up from the candidate; the visited set ends a cycle in stored data.
  std::set<std::int32_t> visited;
  // The top of the tree is -1, so the walk ends there. With book 3 at the top and book 5 below it,
  // asking whether 5 lies under 3 checks 5, reads parent 3 and answers true.
  while (candidate > 0 && visited.insert(candidate).second) {
    if (candidate == book)
      return true;
    // Stays -1 when the candidate has no row, which ends the loop with false.
    std::int32_t parent = -1;
    ReadRows(
        "SELECT parent_id FROM qv_book WHERE book_id = :book_id",
        [&](fbdb::FbQuery &q) { q.setInt("book_id", candidate); },
        [&](fbdb::FbQuery &q) { parent = std::int32_t(q.getInt(0)); });
    candidate = parent;
  }
  return false;
}

std::int32_t TQVBookDao::MoveBook(std::int32_t book, std::int32_t newParent) {
  TQVPageDao pages(Database(), Transaction());
  TQVTagItemDao tags(Database(), Transaction());
  TQVTransGuard guard(Transaction());
  // Checked before the first write: a book placed below itself would be cut off from the top, and
  // its parent chain would form a ring.
  if (IsSelfOrDescendant(newParent, book))
    throw EQVError(QVMessage(65126));
  // The id is above every existing one, so the moved rows cannot collide with those of another
  // book. If the highest id is 9, moving book 4 makes it book 10.
  const std::int32_t id = GetLastBookID(0, 0) + 1;
  // Every tag of the book, its pages and scraps in one pass over the tag table.
  tags.MoveBookTags(book, id, tlBook | tlPage | tlScrap);
  // Passing false leaves the tags out, since the call above has already moved them at all three
  // levels.
  pages.MoveBook(book, id, false);
  // Direct children are the only books that name the old id as parent. Deeper descendants refer to
  // ids that do not change, so they follow without an update.
  ExecWrite("UPDATE qv_book SET parent_id = :new_id WHERE parent_id = :book_id",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_id", id);
              q.setInt("book_id", book);
            });
  ExecWrite("UPDATE qv_book SET book_id = :new_id, parent_id = :parent_id  WHERE book_id = "
            ":book_id",
            [&](fbdb::FbQuery &q) {
              q.setInt("new_id", id);
              q.setInt("parent_id", newParent);
              q.setInt("book_id", book);
            });
  guard.Commit();
  return id;
}

void TQVBookDao::DeleteTagsOfBooks(const std::vector<std::int32_t> &books) {
  // The tag table has no index, so every statement on it reads all of it. A
  // few books take one statement each; for more, one read picks the rows of
  // all of them and each goes by its row key.
  constexpr size_t kOneStatementEach = 4;
  // Four books cost four scans of the tag table. Five or more cost a single scan here, plus one
  // delete by key for each row found.
  if (books.size() <= kOneStatementEach) {
    for (std::int32_t book : books)
      ExecWrite("DELETE FROM qv_tag_item WHERE book_id = :book_id",
                [&](fbdb::FbQuery &q) { q.setInt("book_id", book); });
    return;
  }
  TQVTransGuard guard(Transaction()); // row keys hold within one transaction
  const std::unordered_set<std::int32_t> wanted(books.begin(), books.end());
  std::vector<std::string> keys;
  // The keys are gathered first and the rows deleted after the read has ended, so the scan never
  // runs over a table that is being changed. The callback relies on the column order: key at 0,
  // book id at 1.
  ReadRows("SELECT RDB$DB_KEY, book_id FROM qv_tag_item", nullptr, [&](fbdb::FbQuery &q) {
    if (wanted.count(std::int32_t(q.getInt(1))))
      keys.push_back(q.getString(0));
  });
  auto q = CreateQuery();
  q->setSql("DELETE FROM qv_tag_item WHERE RDB$DB_KEY = :row_key");
  for (const std::string &key : keys) {
    // A row key is raw bytes, not text, so it is bound as bytes.
    q->setBytes("row_key", key);
    q->execute();
  }
  guard.Commit();
}

void TQVBookDao::DeleteRowsOfBook(std::int32_t book) {
  std::vector<std::int32_t> bookmarks;
  // The bookmark ids must be collected before the rows below are deleted, because those rows hold
  // the only references used to find them. The test for > 0 leaves out both NULL and 0. An id that
  // occurs twice is harmless, as its second delete matches no row.
  ReadRows(
      "SELECT bookmark_id FROM qv_book WHERE book_id = :book_id AND bookmark_id > 0 "
      "UNION ALL SELECT bookmark_id FROM qv_page WHERE book_id = :book_id AND bookmark_id > 0 "
      "UNION ALL SELECT bookmark_id FROM qv_scrap WHERE book_id = :book_id AND bookmark_id > 0",
      [&](fbdb::FbQuery &q) { q.setInt("book_id", book); },
      [&](fbdb::FbQuery &q) { bookmarks.push_back(std::int32_t(q.getInt(0))); });
  TQVBookmarkDao bookmarkDao(Database(), Transaction());
  for (std::int32_t id : bookmarks)
    bookmarkDao.Delete(id);
  ExecWrite("DELETE FROM qv_scrap WHERE book_id = :book_id",
            [&](fbdb::FbQuery &q) { q.setInt("book_id", book); });
  TQVPageDao(Database(), Transaction()).DeleteByBook(book);
  Delete(book);
}

void TQVBookDao::DeleteWithChildren(std::int32_t book) {
  // DeleteRowsOfBook opens no guard of its own and relies on this one to make its deletes a single
  // operation.
  TQVTransGuard guard(Transaction());
  // Depth first without recursion; the visited set ends a cycle in stored data.
  std::vector<std::int32_t> pending{book}, order;
  std::set<std::int32_t> visited{book};
  while (!pending.empty()) {
    const std::int32_t id = pending.back();
    pending.pop_back();
    order.push_back(id);
    TBookList children;
    LoadChildren(id, children);
    // Pushed from last to first so that the lowest id is popped next. If book 2 has children 5 and
    // 8, and 5 has child 6, the order becomes 2, 5, 6, 8.
    for (int i = children.Count() - 1; i >= 0; --i)
      if (visited.insert(children.Items(i).BookId).second)
        pending.push_back(children.Items(i).BookId);
  }
  // The same rows the page-by-page cascade removes, a table at a time.
  for (std::int32_t id : order)
    DeleteRowsOfBook(id);
  // Called once with the whole list, not per book, so that a large subtree needs only one scan of
  // the tag table.
  DeleteTagsOfBooks(order);
  guard.Commit();
}
