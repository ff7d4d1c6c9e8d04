#pragma once

#include <FbDatabase.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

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
  // Runs a statement in a transaction of its own and commits it.
  void Exec(const std::string &sql);

  QString folder_;
  QString file_;
  fbdb::FbDatabase db_;
  std::unique_ptr<fbdb::FbTransaction> write_;
};
