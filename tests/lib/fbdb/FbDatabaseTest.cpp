/*
 * Runs the Firebird wrapper against real database files, after checking by itself the step that
 * turns named parameters into question marks. The fixture creates a new database with one table
 * for each test, so no rows carry over. A transaction is made on the database and started, and a
 * query made on that transaction is given its text and parameters and executed; next() must
 * succeed before a column is read. Queries stay usable after their transaction ends, but need it
 * started again before they execute.
 */
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbSqlParams.h"
#include "FbTransaction.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fbdb;

namespace {

constexpr intptr_t kUniqueKeyViolation = 335544665L;
constexpr intptr_t kLockConflict = 335544345L;
constexpr intptr_t kUpdateConflict = 335544451L;

// Each mark gets one entry in names, in order and in upper case, so a repeated name is listed
// again. A plain "?" gets an empty name, which keeps the later names in step with their marks. A
// quote that is never closed runs to the end of the text, so nothing in it is a parameter.
TEST(FbSqlParams, RewritesNamesOutsideQuotesAndComments) {
  struct Case {
    const char *in, *out;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT 1", "SELECT 1", {}},
      {"VALUES(:a, :B_2, :a)", "VALUES(?, ?, ?)", {"A", "B_2", "A"}},
      {"x = ':no' AND y = :yes", "x = ':no' AND y = ?", {"YES"}},
      {"x = 'it''s :no' AND \"col:x\" = :v", "x = 'it''s :no' AND \"col:x\" = ?", {"V"}},
      {"a -- :c\n= :d /* :e */", "a -- :c\n= ? /* :e */", {"D"}},
      {"RDB$DATABASE WHERE x=:p1", "RDB$DATABASE WHERE x=?", {"P1"}},
      {"a = ? AND b = :n", "a = ? AND b = ?", {"", "N"}},
      {"unterminated ':x", "unterminated ':x", {}},
  };
  for (const Case &c : cases) {
    FbParsedSql p = ParseNamedParams(c.in);
    EXPECT_EQ(p.sql, c.out) << c.in;
    EXPECT_EQ(p.names, c.names) << c.in;
  }
}

class FbDatabaseTest : public testing::Test {
protected:
  // The table is committed here because the tests use transactions of their own, which could not
  // see it otherwise.
  void SetUp() override {
    file_ = zytest::makeTempDir("fb") + "/T.FDB";
    db_.create(file_);
    FbTransaction t(db_, FbTransaction::Kind::Write);
    t.start();
    FbQuery q(t);
    q.setSql("CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), "
             "memo BLOB SUB_TYPE 1, stamp TIMESTAMP, n BIGINT)");
    q.execute();
    t.commit();
  }

  std::string file_;
  FbDatabase db_;
};

TEST_F(FbDatabaseTest, CreatesWithPageSizeAndCharset) {
  ASSERT_TRUE(db_.connected());
  EXPECT_TRUE(FbDatabase::isAttachedInProcess(file_));
  FbTransaction t(db_, FbTransaction::Kind::Read);
  t.start();
  FbQuery q(t);
  q.setSql("SELECT d.MON$PAGE_SIZE, r.RDB$CHARACTER_SET_NAME, d.MON$SQL_DIALECT "
           "FROM MON$DATABASE d CROSS JOIN RDB$DATABASE r");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getInt(0), 8192);
  EXPECT_EQ(q.getString(1), "UTF8");
  EXPECT_EQ(q.getInt(2), 3);
  EXPECT_FALSE(q.next());
  // The first statement tells the character set of the database, this one that of the connection,
  // which is chosen separately when attaching.
  q.setSql("SELECT c.RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS a JOIN RDB$CHARACTER_SETS c "
           "ON c.RDB$CHARACTER_SET_ID = a.MON$CHARACTER_SET_ID "
           "WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getString(0), "UTF8");
}

TEST_F(FbDatabaseTest, ValuesRoundTripWithNulls) {
  const std::string text = "café😀表";
  // Longer than the 65,535 bytes one blob segment can hold, so the text must be written and read
  // in pieces. The characters at the end have a backslash as their second byte in code page 932,
  // which shows up any detour through it.
  const std::string memo = std::string(70000, 'x') + "ソ表能\\";
  const FbDateTime at{2024, 2, 29, 23, 59, 58, 1234};
  FbTransaction t(db_, FbTransaction::Kind::Write);
  t.start();
  FbQuery ins(t);
  ins.setSql("INSERT INTO t (id, name, memo, stamp, n) VALUES (:id, :name, :memo, :at, :n)");
  ins.setInt("id", 1);
  // Parameter names match in any case: the statement says :name.
  ins.setString("NAME", text);
  ins.setString("memo", memo);
  ins.setDateTime("at", at);
  ins.setInt("n", 5000000000LL);
  ins.execute();
  EXPECT_EQ(ins.rowsAffected(), 1);
  ins.setInt("id", 2);
  ins.setNull("name");
  ins.setNull("memo");
  ins.setNull("at");
  ins.setNull("n");
  ins.execute();

  FbQuery sel(t);
  sel.setSql("SELECT id, name, memo, stamp, n FROM t ORDER BY id");
  sel.execute();
  ASSERT_TRUE(sel.next());
  EXPECT_EQ(sel.getString("name"), text);
  EXPECT_EQ(sel.getString("memo"), memo);
  EXPECT_EQ(sel.getDateTime("stamp"), at);
  EXPECT_EQ(sel.getInt("n"), 5000000000LL);
  EXPECT_FALSE(sel.isNull("name"));
  ASSERT_TRUE(sel.next());
  for (const char *col : {"name", "memo", "stamp", "n"})
    EXPECT_TRUE(sel.isNull(col)) << col;
  // A null reads as an empty string or zero, so only isNull tells it from a real value.
  EXPECT_EQ(sel.getString("name"), "");
  EXPECT_EQ(sel.getInt("n"), 0);
  EXPECT_FALSE(sel.next());
  t.commit();
}

TEST_F(FbDatabaseTest, NamedParameterMayRepeatAndQuotedColonStaysText) {
  FbTransaction t(db_, FbTransaction::Kind::Write);
  t.start();
  FbQuery q(t);
  q.setSql("SELECT ':v', CAST(:v AS INTEGER) + CAST(:v AS INTEGER), CAST(:w AS INTEGER) "
           "FROM RDB$DATABASE");
  // One call fills both places of :v, giving 21 + 21 = 42. :w is never set and goes in as null.
  // The casts give the engine a type for each parameter.
  q.setInt("v", 21);
  EXPECT_THROW(q.setInt("nosuch", 1), FbError);
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getString(0), ":v");
  EXPECT_EQ(q.getInt(1), 42);
  EXPECT_TRUE(q.isNull(2));
  t.rollback();
}

TEST_F(FbDatabaseTest, BinaryValuesKeepEveryByte) {
  FbTransaction t(db_, FbTransaction::Kind::Write);
  t.start();
  FbQuery q(t);
  q.setSql("INSERT INTO t (id, name) VALUES (:id, 'x')");
  for (int id : {1, 2, 3}) {
    q.setInt("id", id);
    q.execute();
  }
  // Row keys are binary and may end in blanks or zeros; one is deleted by
  // its key.
  q.setSql("SELECT RDB$DB_KEY, id FROM t ORDER BY id");
  q.execute();
  std::vector<std::string> keys;
  while (q.next())
    keys.push_back(q.getString(0));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].size(), 8u);
  q.setSql("DELETE FROM t WHERE RDB$DB_KEY = :key");
  q.setBytes("key", keys[1]);
  q.execute();
  EXPECT_EQ(q.rowsAffected(), 1);

  // The length is given because the second byte is zero and would end the string: FF, 00, blank,
  // "a", blank, 80, blank.
  const std::string bytes("\xFF\x00 a \x80 ", 7);
  q.setSql("SELECT CAST(:b AS VARCHAR(10) CHARACTER SET OCTETS), "
           "CAST(:b AS CHAR(7) CHARACTER SET OCTETS) FROM RDB$DATABASE");
  q.setBytes("b", bytes);
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getString(0), bytes);
  EXPECT_EQ(q.getString(1), bytes); // the last blank is data, not padding
  q.close();
  q.setSql("SELECT LIST(id) FROM t");
  q.execute();
  ASSERT_TRUE(q.next());
  // Rows 1 and 3 are left, so the binary key matched exactly the second row.
  EXPECT_EQ(q.getString(0), "1,3");
  t.rollback();
}

TEST_F(FbDatabaseTest, AffectedRowsAndEngineErrors) {
  FbTransaction t(db_, FbTransaction::Kind::Write);
  t.start();
  FbQuery q(t);
  q.setSql("INSERT INTO t (id, name) VALUES (:id, 'a')");
  for (int id : {1, 2, 3}) {
    q.setInt("id", id);
    q.execute();
  }
  // The failed insert undoes only itself. The transaction stays active with its three rows, which
  // is why the update below still finds two, ids 2 and 3.
  q.setInt("id", 2);
  try {
    q.execute();
    FAIL() << "duplicate key accepted";
  } catch (const FbError &e) {
    EXPECT_TRUE(e.hasCode(kUniqueKeyViolation)) << e.what();
    EXPECT_NE(std::string(e.what()).find("PRIMARY"), std::string::npos) << e.what();
  }
  q.setSql("UPDATE t SET name = 'b' WHERE id >= :id");
  q.setInt("id", 2);
  q.execute();
  EXPECT_EQ(q.rowsAffected(), 2);
  q.setSql("DELETE FROM t WHERE id = 99");
  q.execute();
  EXPECT_EQ(q.rowsAffected(), 0);
  // Setting the text does not check it; the engine's complaint comes when it is executed.
  q.setSql("SELEC nonsense");
  EXPECT_THROW(q.execute(), FbError);
  t.rollback();
  q.setSql("SELECT 1 FROM RDB$DATABASE");
  EXPECT_THROW(q.execute(), FbError); // the transaction is not active
}

TEST_F(FbDatabaseTest, TwoTransactionsOnOneAttachment) {
  FbTransaction w(db_, FbTransaction::Kind::Write);
  FbTransaction r(db_, FbTransaction::Kind::Read);
  w.start();
  FbQuery ins(w);
  ins.setSql("INSERT INTO t (id) VALUES (7)");
  ins.execute();

  // Starts the read transaction afresh on each call, so that the count reflects what is committed
  // by then.
  auto countInRead = [&] {
    r.start();
    FbQuery q(r);
    q.setSql("SELECT COUNT(*) FROM t");
    q.execute();
    EXPECT_TRUE(q.next());
    int64_t n = q.getInt("count");
    r.commit();
    return n;
  };
  EXPECT_EQ(countInRead(), 0);
  w.commit();
  EXPECT_EQ(countInRead(), 1);

  // Two writers on one row: "nowait" fails at once instead of waiting.
  FbTransaction w2(db_, FbTransaction::Kind::Write);
  w.start();
  w2.start();
  FbQuery u1(w), u2(w2);
  u1.setSql("UPDATE t SET name = 'one' WHERE id = 7");
  u2.setSql("UPDATE t SET name = 'two' WHERE id = 7");
  // This update holds the row until w ends, so the second writer meets the conflict while the
  // first is still open.
  u1.execute();
  try {
    u2.execute();
    FAIL() << "second writer was not refused";
  } catch (const FbError &e) {
    EXPECT_TRUE(e.hasCode(kLockConflict) || e.hasCode(kUpdateConflict)) << e.what();
  }
  w2.rollback();
  w.commit();
}

TEST_F(FbDatabaseTest, DetachRollsBackAndReattachKeepsCommittedRows) {
  FbTransaction t(db_, FbTransaction::Kind::Write);
  t.start();
  FbQuery q(t);
  q.setSql("INSERT INTO t (id) VALUES (:id)");
  q.setInt("id", 1);
  q.execute();
  t.commit();
  t.start();
  q.setInt("id", 2);
  q.execute();
  // Detaching with a transaction open rolls it back, so row 2 is lost and only the committed row 1
  // is found later.
  db_.detach();
  EXPECT_FALSE(t.active());
  EXPECT_FALSE(db_.connected());
  EXPECT_FALSE(FbDatabase::isAttachedInProcess(file_));

  t.start(); // connects again with the file and options last given
  EXPECT_TRUE(db_.connected());
  q.setSql("SELECT LIST(id) FROM t");
  q.execute(); // the statement of the old attachment is prepared anew
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getString(0), "1");
  t.rollback();
}

TEST(FbDatabase, AttachToMissingFileFailsWithEngineMessage) {
  FbDatabase db;
  std::string missing = zytest::makeTempDir("fb") + "/NONE.FDB";
  try {
    // Attaching must not create the file; that is left to create().
    db.attach(missing);
    FAIL() << "attached to a missing file";
  } catch (const FbError &e) {
    EXPECT_NE(std::string(e.what()).find("NONE.FDB"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(db.connected());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
