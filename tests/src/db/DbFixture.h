#pragma once

#include "QVBookDao.h"
#include "QVBookmarkDao.h"
#include "QVPageDao.h"
#include "QVScrapDao.h"
#include "QVTagItemDao.h"

#include <FbDatabase.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A fresh database with the program's schema in a temporary folder, with the
// shared write transaction the data-access classes run on.
class DbFixture : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one statement in a transaction of its own and answers the first
  // column of every row as text, joined with "|" (rows in the statement's order).
  std::string Rows(const std::string &sql);
  int64_t Count(const std::string &sql);
  // Tags as "title@book/page/scrap" ordered by the ids, then the title.
  std::string AllTags();
  // Every row of every table as text, in key order: equal snapshots mean
  // equal data.
  std::string Snapshot();
  // Runs statements in one transaction of their own and commits them.
  void Exec(const std::string &sql) { Exec({sql}); }
  void Exec(std::initializer_list<std::string> sqls);
  void Exec(const std::vector<std::string> &sqls);

  QString folder_;
  QString file_;
  fbdb::FbDatabase db_;
  std::unique_ptr<fbdb::FbTransaction> write_;
  // The five data-access objects on db_ and write_, as the data module has them.
  std::unique_ptr<TQVTagItemDao> tags_;
  std::unique_ptr<TQVBookmarkDao> bookmarks_;
  std::unique_ptr<TQVScrapDao> scraps_;
  std::unique_ptr<TQVPageDao> pages_;
  std::unique_ptr<TQVBookDao> books_;
};
