/*
 * Checks how a database file is created, given its schema, opened and switched. CreateDBFile makes
 * the file and attaches to it but creates no tables; CreateSchema adds those in a transaction the
 * caller has started. The layout is read back from the engine's system tables and compared as
 * text. The other tests cover the file handling: a file in use must not be overwritten, and a
 * failed create or open must leave the component unconnected.
 */
#include "QVScheme.h"
#include "DbFixture.h"
#include "src/common/QVCommon.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using fbdb::FbDatabase;
using fbdb::FbQuery;
using fbdb::FbTransaction;

namespace {

// The fixture supplies db_, already connected to a database with the full schema at file_, inside
// folder_, where the tests make their other files.
class QVSchemeTest : public DbFixture {};

TEST_F(QVSchemeTest, TablesAndColumnsAreTheDesignedOnes) {
  // name:type:length:not-null per column in column order; types as the engine
  // numbers them (8 INTEGER, 37 VARCHAR, 35 TIMESTAMP, 261 BLOB with sub-type).
  const std::string sql =
      "SELECT TRIM(rf.RDB$RELATION_NAME) || '.' || TRIM(rf.RDB$FIELD_NAME) || ':' || "
      "f.RDB$FIELD_TYPE || ':' || COALESCE(f.RDB$CHARACTER_LENGTH, 0) || ':' || "
      "COALESCE(f.RDB$FIELD_SUB_TYPE, 0) || ':' || COALESCE(rf.RDB$NULL_FLAG, 0) "
      "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
      "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
      "WHERE r.RDB$SYSTEM_FLAG = 0 ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION";
  // For example, QV_TAG_ITEM.TITLE:37:512:0:1 is a VARCHAR of 512 characters, without sub-type and
  // not null. The entries must stay sorted by table name and then by column position, as the query
  // returns them.
  const char *expected[] = {
      "QV_BKMK.BOOKMARK_ID:8:0:0:1",       "QV_BKMK.TITLE:37:255:0:0",
      "QV_BOOK.BOOK_ID:8:0:0:1",           "QV_BOOK.BOOK_NAME:37:255:0:0",
      "QV_BOOK.PARENT_ID:8:0:0:0",         "QV_BOOK.KEYWORDS:261:0:1:0",
      "QV_BOOK.BOOKMARK_ID:8:0:0:0",       "QV_BOOK.IMAGE_ID:8:0:0:0",
      "QV_PAGE.BOOK_ID:8:0:0:1",           "QV_PAGE.PAGE_ID:8:0:0:1",
      "QV_PAGE.PAGE_NAME:37:255:0:0",      "QV_PAGE.KEYWORDS:261:0:1:0",
      "QV_PAGE.BOOKMARK_ID:8:0:0:0",       "QV_PAGE.IMAGE_ID:8:0:0:0",
      "QV_SCRAP.BOOK_ID:8:0:0:1",          "QV_SCRAP.PAGE_ID:8:0:0:1",
      "QV_SCRAP.SCRAP_ID:8:0:0:1",         "QV_SCRAP.FILE_NAME:37:255:0:0",
      "QV_SCRAP.FILE_TYPE:8:0:0:0",        "QV_SCRAP.DATE_TIME:35:0:0:0",
      "QV_SCRAP.ARC_FILE_NAME:37:255:0:0", "QV_SCRAP.KEYWORDS:261:0:1:0",
      "QV_SCRAP.BOOKMARK_ID:8:0:0:0",      "QV_SCRAP.IMAGE_ID:8:0:0:0",
      "QV_TAG_ITEM.TITLE:37:512:0:1",      "QV_TAG_ITEM.BOOK_ID:8:0:0:1",
      "QV_TAG_ITEM.PAGE_ID:8:0:0:0",       "QV_TAG_ITEM.SCRAP_ID:8:0:0:0",
  };
  // Joined with "|" as Rows does it, so an extra, lost or moved column shows up as well as a
  // changed one.
  std::string want;
  for (const char *e : expected)
    want.append(want.empty() ? "" : "|").append(e);
  EXPECT_EQ(Rows(sql), want);
}

TEST_F(QVSchemeTest, IndexesSequencePageSizeAndCharset) {
  // The filter on RDB$ leaves out indexes the engine names itself. The flag after the name is 1
  // for a unique index and 0 for one that allows duplicates.
  EXPECT_EQ(Rows("SELECT TRIM(i.RDB$INDEX_NAME) || ':' || i.RDB$UNIQUE_FLAG || ':' || "
                 "LIST(TRIM(s.RDB$FIELD_NAME), ',') FROM RDB$INDICES i "
                 "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                 "WHERE i.RDB$SYSTEM_FLAG = 0 AND i.RDB$INDEX_NAME NOT STARTING 'RDB$' "
                 "GROUP BY i.RDB$INDEX_NAME, i.RDB$UNIQUE_FLAG ORDER BY 1"),
            "IDX_BKMK:1:BOOKMARK_ID|IDX_BOOK:1:BOOK_ID|IDX_PAGE:1:BOOK_ID,PAGE_ID|"
            "IDX_SCRAP:1:BOOK_ID,PAGE_ID,SCRAP_ID|IDX_SCRAP_NAME:0:FILE_NAME|"
            "IDX_SCRAP_TYPE:0:FILE_TYPE|"
            "IDX_TAG_ITEM:0:BOOK_ID,PAGE_ID,SCRAP_ID");
  // Four of the five tables have a primary key. The tag index is not unique, since one scrap can
  // carry several tags.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS "
                  "WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND RDB$RELATION_NAME STARTING 'QV_'"),
            4);
  EXPECT_EQ(Rows("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"),
            "SEQ_QV_BKMK_BOOKMARK_ID");
  EXPECT_EQ(Rows("SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "8192");
  EXPECT_EQ(Rows("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "UTF8");
  // GEN_ID also advances the sequence, so this expects a sequence nobody has drawn from.
  EXPECT_EQ(Rows("SELECT GEN_ID(seq_qv_bkmk_bookmark_id, 1) FROM RDB$DATABASE"), "1");
  // A Linux file name a Japanese code page cannot hold.
  Exec("INSERT INTO qv_book (book_id, book_name) VALUES (1, 'café😀表')");
  EXPECT_EQ(Rows("SELECT book_name FROM qv_book"), "café😀表");
}

TEST_F(QVSchemeTest, FailedSchemaLeavesNoTable) {
  FbDatabase db;
  // The transaction is tied to the component before it is connected; it can start only after
  // CreateDBFile has attached it.
  FbTransaction t(db, FbTransaction::Kind::Write);
  QString file = folder_ + "/other/QV.FDB";
  CreateDBFile(db, file);
  t.start();
  FbQuery q(t);
  q.setSql("CREATE TABLE qv_bkmk (x INTEGER)"); // makes the fourth statement fail
  q.execute();
  t.commit();
  EXPECT_THROW(CreateSchema(q), fbdb::FbError);
  // CreateSchema ends the caller's transaction itself when it fails, so a new one has to be
  // started for the check below.
  EXPECT_FALSE(t.active());
  t.start();
  q.setSql("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0");
  q.execute();
  ASSERT_TRUE(q.next());
  // Only the table created beforehand is left; whatever the earlier schema statements made was
  // rolled back.
  EXPECT_EQ(q.getInt(0), 1);
  t.rollback();
}

TEST_F(QVSchemeTest, CreateMakesMissingFoldersAndReplacesAStaleFile) {
  FbDatabase db;
  QString nested = folder_ + "/a/b/c/QV.FDB";
  CreateDBFile(db, nested);
  EXPECT_TRUE(db.connected());
  EXPECT_TRUE(QFileInfo::exists(nested));

  QString stale = folder_ + "/stale/QV.FDB";
  QDir().mkpath(folder_ + "/stale");
  QFile junk(stale);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // These 14 bytes cannot be opened as a database, so the file has to be replaced. The size check
  // at the end tells the new file from this one.
  junk.write("not a database");
  junk.close();
  CreateDBFile(db, stale); // detaches from the nested file first
  // The component reports the absolute path of the file it is now attached to.
  EXPECT_EQ(QString::fromStdString(db.fileName()), QFileInfo(stale).absoluteFilePath());
  EXPECT_FALSE(FbDatabase::isAttachedInProcess(nested.toStdString()));
  EXPECT_GT(QFileInfo(stale).size(), 1000);
}

TEST_F(QVSchemeTest, CreatingOverAConnectedFileIsRefused) {
  Exec("INSERT INTO qv_book (book_id, book_name) VALUES (1, 'keep')");
  // On Linux this makes a symbolic link, which gives the same database a second name.
  QFile::link(file_, folder_ + "/link.FDB");
  // Three spellings of one file: comparing the path strings would recognise only the first as the
  // file in use.
  const QString sameFile[] = {file_, folder_ + "/./QV.FDB", folder_ + "/link.FDB"};
  for (const QString &target : sameFile) {
    FbDatabase other;
    try {
      CreateDBFile(other, target);
      FAIL() << "created over " << target.toStdString();
    } catch (const EQVError &e) {
      EXPECT_TRUE(e.message().startsWith("データベース ファイルの削除に失敗しました。\r\n\r\n"));
      // The message ends with the path as the caller wrote it, not with the resolved one.
      EXPECT_TRUE(e.message().endsWith(target));
    }
  }
  // The component connected to it is refused too: it keeps its data.
  EXPECT_THROW(CreateDBFile(db_, file_), EQVError);
  EXPECT_TRUE(db_.connected());
  EXPECT_EQ(Rows("SELECT book_name FROM qv_book"), "keep");
}

TEST_F(QVSchemeTest, CreatingOverAFileAnotherProcessHoldsIsRefused) {
  // The engine of another process holds an exclusive lock on the file.
  const QString target = folder_ + "/held/QV.FDB";
  {
    // The inner scope ends this attachment before the lock is taken, so the descriptor below is
    // then the only holder of the file.
    FbDatabase other;
    CreateDBFile(other, target);
  }
  // An flock lock belongs to the open file description, so even within one process it conflicts
  // with any other opening of the file. That lets the test play the other process without starting
  // one.
  const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The size is compared after the refusal to show that the file was neither emptied nor replaced.
  const qint64 size = QFileInfo(target).size();
  FbDatabase db;
  EXPECT_THROW(CreateDBFile(db, target), EQVError);
  EXPECT_FALSE(db.connected());
  EXPECT_EQ(QFileInfo(target).size(), size);
  ::close(fd);
  // Closing the descriptor released the lock. The same component is used again, so the refused
  // attempt must have left it fit for a new one.
  CreateDBFile(db, target); // free again
  EXPECT_TRUE(db.connected());
}

TEST_F(QVSchemeTest, CreateFailsWhenTheFolderCannotBeMade) {
  // A plain file stands where a folder is needed. This stops the creation even for root, which
  // missing permissions would not.
  QFile blocker(folder_ + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FbDatabase db;
  try {
    CreateDBFile(db, folder_ + "/file/sub/QV.FDB");
    FAIL();
  } catch (const EQVError &e) {
    // The message names the folder that could not be made, not the database file.
    EXPECT_EQ(e.message(),
              QString("データベースフォルダ %1 の作成に失敗しました。").arg(folder_ + "/file/sub"));
  }
  EXPECT_FALSE(db.connected());
}

// A database made before the file name index was part of the schema gets it
// when opened; its rows stay as they were.
TEST_F(QVSchemeTest, AnEarlierDatabaseGainsTheNameIndexWhenOpened) {
  // Two rows share a file name, so the index added later has to accept duplicates.
  Exec({"INSERT INTO qv_book (book_id, book_name) VALUES (1, 'b')",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_name) VALUES (1, 1, 1, '/a')",
        "INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_name) VALUES (1, 1, 2, '/a')",
        "DROP INDEX idx_scrap_name"});
  // Ends its transaction before returning, because Firebird refuses to detach while one is open.
  const auto hasIndex = [](FbDatabase &db) {
    FbTransaction t(db, FbTransaction::Kind::Read);
    t.start();
    FbQuery q(t);
    const bool has = HasScrapNameIndex(q);
    t.commit();
    return has;
  };
  EXPECT_FALSE(hasIndex(db_));
  db_.detach();
  FbDatabase db;
  OpenDatabase(db, file_);
  EXPECT_TRUE(hasIndex(db));
  // Creating an index that already exists is an error in the engine, so the second opening must
  // notice it and skip that step.
  OpenDatabase(db, file_);
  EXPECT_TRUE(hasIndex(db)) << "opened again: the index is made once";
  FbTransaction t(db, FbTransaction::Kind::Read);
  t.start();
  FbQuery q(t);
  q.setSql("SELECT COUNT(*) FROM qv_scrap WHERE file_name = '/a'");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getInt(0), 2);
  t.commit();
}

TEST_F(QVSchemeTest, OpenDatabaseSwitchesFilesAndFailsCleanly) {
  // This row marks the fixture's file; reading it back proves that the switch reached the right
  // database.
  Exec("INSERT INTO qv_book (book_id, book_name) VALUES (1, 'first')");
  FbDatabase db;
  QString second = folder_ + "/second/QV.FDB";
  CreateDBFile(db, second);
  OpenDatabase(db, file_);
  EXPECT_FALSE(FbDatabase::isAttachedInProcess(second.toStdString()));
  FbTransaction t(db, FbTransaction::Kind::Read);
  t.start();
  FbQuery q(t);
  q.setSql("SELECT book_name FROM qv_book");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.getString(0), "first");
  t.commit();

  // The component was attached to a good file before this. After the failure it is connected to
  // nothing, not back on the old file.
  EXPECT_THROW(OpenDatabase(db, folder_ + "/missing/QV.FDB"), fbdb::FbError);
  EXPECT_FALSE(db.connected());
}

} // namespace
