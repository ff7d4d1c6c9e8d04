#include "DbFixture.h"

#include "QVScheme.h"
#include "support/TestEnv.h"

void DbFixture::SetUp() {
  folder_ = QString::fromStdString(zytest::makeTempDir("db"));
  file_ = folder_ + "/QV.FDB";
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
    out += q.isNull(0) ? "NULL" : q.getString(0);
  }
  return out;
}

int64_t DbFixture::Count(const std::string &sql) {
  return std::stoll(Rows(sql));
}

void DbFixture::Exec(std::initializer_list<std::string> sqls) {
  fbdb::FbTransaction t(db_, fbdb::FbTransaction::Kind::Write);
  t.start();
  fbdb::FbQuery q(t);
  for (const std::string &sql : sqls) {
    q.setSql(sql);
    q.execute();
  }
  t.commit();
}
