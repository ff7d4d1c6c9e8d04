/*
 * Builds a new database for each test and gives the tests raw SQL access beside the classes under
 * test. The data-access objects share one write transaction, while the helpers open transactions
 * of their own and therefore see only what was committed.
 */
#include "DbFixture.h"

#include "QVScheme.h"
#include "support/TestEnv.h"

void DbFixture::SetUp() {
  folder_ = QString::fromStdString(zytest::makeTempDir("db"));
  file_ = folder_ + "/QV.FDB";
  // Created before the database file exists, so it is only tied to db_ here and is not started.
  // The objects below keep working on it, which is why it has to be destroyed before the database
  // is detached.
  write_ = std::make_unique<fbdb::FbTransaction>(db_, fbdb::FbTransaction::Kind::Write);
  CreateDBFile(db_, file_);
  fbdb::FbQuery q(*write_);
  CreateSchema(q);
  tags_ = std::make_unique<TQVTagItemDao>(db_, *write_);
  bookmarks_ = std::make_unique<TQVBookmarkDao>(db_, *write_);
  scraps_ = std::make_unique<TQVScrapDao>(db_, *write_);
  pages_ = std::make_unique<TQVPageDao>(db_, *write_);
  books_ = std::make_unique<TQVBookDao>(db_, *write_);
}

void DbFixture::TearDown() {
  // Every operation has to finish its own transaction, by commit or by rollback; a test that
  // leaves it open fails here.
  EXPECT_FALSE(write_->active()) << "an operation left the write transaction open";
  write_.reset();
  db_.detach();
}

std::string DbFixture::Rows(const std::string &sql) {
  fbdb::FbTransaction t(db_, fbdb::FbTransaction::Kind::Read);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql(sql);
  q.execute();
  std::string out;
  bool first = true;
  while (q.next()) {
    if (!first)
      out += "|";
    first = false;
    // Only the first column is read. NULL appears as a word, whereas a result without rows gives
    // an empty string.
    out += q.isNull(0) ? "NULL" : q.getString(0);
  }
  return out;
}

std::string DbFixture::AllTags() {
  return Rows("SELECT title || '@' || book_id || '/' || page_id || '/' || scrap_id "
              "FROM qv_tag_item ORDER BY book_id, page_id, scrap_id, title");
}

std::string DbFixture::Snapshot() {
  // In SQL, joining text with a NULL makes the whole result NULL, so nullable columns are replaced
  // by an empty text or 0.
  return Rows("SELECT 'b' || book_id || ':' || COALESCE(book_name, '') || ':' || "
              "COALESCE(parent_id, 0) || ':' || COALESCE(bookmark_id, 0) FROM qv_book "
              "ORDER BY book_id") +
         "\n" +
         Rows("SELECT 'p' || book_id || '/' || page_id || ':' || COALESCE(page_name, '') || ':' "
              "|| COALESCE(bookmark_id, 0) FROM qv_page ORDER BY book_id, page_id") +
         "\n" +
         Rows("SELECT 's' || book_id || '/' || page_id || '/' || scrap_id || ':' || "
              "COALESCE(file_name, '') || ':' || COALESCE(bookmark_id, 0) FROM qv_scrap "
              "ORDER BY book_id, page_id, scrap_id") +
         "\n" + AllTags() + "\n" +
         Rows("SELECT bookmark_id || ':' || title FROM qv_bkmk ORDER BY bookmark_id");
}

int64_t DbFixture::Count(const std::string &sql) {
  // Throws when the statement yields no row or a NULL, so it suits COUNT queries.
  return std::stoll(Rows(sql));
}

void DbFixture::Exec(std::initializer_list<std::string> sqls) {
  // The explicit vector selects the other overload; passing the list on would call this one again.
  Exec(std::vector<std::string>(sqls));
}

void DbFixture::Exec(const std::vector<std::string> &sqls) {
  fbdb::FbTransaction t(db_, fbdb::FbTransaction::Kind::Write);
  t.start();
  fbdb::FbQuery q(t);
  for (const std::string &sql : sqls) {
    q.setSql(sql);
    q.execute();
  }
  // Reached only if every statement succeeded, so a failing one leaves none of them committed.
  t.commit();
}
