/*
 * Deletes, counts and creates rows of qv_bkmk. A bookmark does not know its owner: pages and
 * scraps hold its id, so the deletes by page or scrap look the id up in the owner's row and must
 * run before that row is deleted.
 */
#include "QVBookmarkDao.h"

#include "QVScheme.h"

#include <FbQuery.h>

void TQVBookmarkDao::Delete(std::int32_t bookmarkId) {
  ExecWrite("DELETE FROM qv_bkmk WHERE bookmark_id = :bookmark_id",
            [&](fbdb::FbQuery &q) { q.setInt("bookmark_id", bookmarkId); });
}

void TQVBookmarkDao::DeleteByPage(std::int32_t book, std::int32_t page) {
  // A page that is missing or has no bookmark yields NULL, which equals no id, so nothing is
  // deleted.
  ExecWrite("DELETE FROM qv_bkmk WHERE bookmark_id = ( SELECT bookmark_id FROM qv_page WHERE "
            "book_id = :book_id AND page_id = :page_id ); ",
            [&](fbdb::FbQuery &q) {
              q.setInt("book_id", book);
              q.setInt("page_id", page);
            });
}

void TQVBookmarkDao::DeleteByScrap(std::int32_t book, std::int32_t page, std::int32_t scrap) {
  if (scrap == -1) {
    // IN is needed because a page can have several scraps, while "=" accepts a subquery of one
    // value only.
    ExecWrite("DELETE FROM qv_bkmk  WHERE bookmark_id IN  (SELECT bookmark_id FROM qv_scrap  "
              "WHERE book_id = :book_id AND page_id = :page_id )",
              [&](fbdb::FbQuery &q) {
                q.setInt("book_id", book);
                q.setInt("page_id", page);
              });
    return;
  }
  ExecWrite("DELETE FROM qv_bkmk  WHERE bookmark_id =  (SELECT bookmark_id FROM qv_scrap  WHERE "
            "book_id = :book_id AND page_id = :page_id AND scrap_id = :scrap_id )",
            [&](fbdb::FbQuery &q) {
              q.setInt("book_id", book);
              q.setInt("page_id", page);
              q.setInt("scrap_id", scrap);
            });
}

int TQVBookmarkDao::GetCount() {
  int count = 0;
  ReadRows("SELECT COUNT(*) FROM qv_bkmk", nullptr,
           [&](fbdb::FbQuery &q) { count = int(q.getInt("count")); });
  return count;
}

std::int32_t TQVBookmarkDao::GetNewID() {
  std::int32_t id = 1;
  // GEN_ID advances the sequence and returns the new value: from 5 it returns 6 and the id is 7,
  // and the next call gives 8. RDB$DATABASE serves as a table with exactly one row.
  ReadRows("SELECT GEN_ID(seq_qv_bkmk_bookmark_id, 1) FROM RDB$DATABASE ", nullptr,
           [&](fbdb::FbQuery &q) { id = std::int32_t(q.getInt(0) + 1); });
  return id;
}

std::int32_t TQVBookmarkDao::Insert(const QString &title) {
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  const std::int32_t id = GetNewID();
  // There is no column list, so the values depend on the table's own column order.
  q->setSql("INSERT INTO qv_bkmk VALUES(:bookmark_id, :bookmark_title);");
  q->setInt("bookmark_id", id);
  q->setString("bookmark_title", ColumnUtf8(title, kNameColumnChars));
  q->execute();
  guard.Commit();
  return id;
}
