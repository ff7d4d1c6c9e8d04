// The data module's start: where the database is, creating one, the copy
// made at every start.

#include "DmFixture.h"

#include "QVScheme.h"

#include <FbQuery.h>
#include <FbTransaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using StartTest = DmFixture;

int64_t BooksIn(const QString &file) {
  fbdb::FbDatabase db;
  OpenDatabase(db, file);
  fbdb::FbTransaction t(db, fbdb::FbTransaction::Kind::Read);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql("SELECT COUNT(*) FROM qv_book");
  q.execute();
  q.next();
  const int64_t n = q.getInt(0);
  q.close();
  t.commit();
  return n;
}

QString LogText() {
  return QString::fromUtf8(DmFixture::ReadFile(LogFilePath()));
}

TEST_F(StartTest, PathsOfTheConnectedFile) {
  EXPECT_EQ(dm_->GetDBPath(true), folder_ + "/QV.FDB");
  EXPECT_EQ(dm_->GetDBPath(false), folder_ + "/");
  EXPECT_TRUE(TDM::DBFileExists(folder_));
  EXPECT_TRUE(TDM::DBFileExists(folder_ + "/"));
  EXPECT_FALSE(TDM::DBFileExists(TempDir("empty")));

  TDM fresh;
  EXPECT_EQ(fresh.GetDBPath(true), QString());
  EXPECT_EQ(fresh.GetDBPath(false), QString());
  fresh.BackupDB(); // no file given: nothing, and no log line
  EXPECT_FALSE(QFileInfo::exists(LogFilePath()));
}

TEST_F(StartTest, CreatingWithoutSwitchingKeepsTheConnection) {
  AddBook("kept");
  const QString other = TempDir("other") + "/deeper/still";
  dm_->CreateDatabase(other, false);
  EXPECT_EQ(dm_->GetDBPath(true), folder_ + "/QV.FDB");
  EXPECT_EQ(dm_->bkGetBookName(1), "kept");
  ASSERT_TRUE(TDM::DBFileExists(other));

  fbdb::FbDatabase db;
  OpenDatabase(db, other + "/QV.FDB");
  fbdb::FbTransaction t(db, fbdb::FbTransaction::Kind::Read);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql("SELECT COUNT(*) FROM rdb$relations WHERE rdb$relation_name IN ('QV_BOOK', "
           "'QV_PAGE', 'QV_SCRAP', 'QV_BKMK', 'QV_TAG_ITEM')");
  q.execute();
  q.next();
  EXPECT_EQ(q.getInt(0), 5);
  q.close();
  t.commit();
}

TEST_F(StartTest, ARefusedCreationNeverRemovesTheFileInUse) {
  AddBook("precious");
  // The folder of the connected file: its QV.FDB cannot be replaced.
  EXPECT_THROW(dm_->CreateDatabase(folder_, false), EQVError);
  ASSERT_TRUE(TDM::DBFileExists(folder_));
  EXPECT_EQ(dm_->bkGetBookName(1), "precious");
  EXPECT_THROW(dm_->CreateDatabase(QString(), true), std::invalid_argument);
}

TEST_F(StartTest, BackupIsRefreshedAtEachStart) {
  const QString file = folder_ + "/QV.FDB";
  const QString copy = folder_ + "/QV.~FDB";
  dm_->BackupDB();
  ASSERT_TRUE(QFileInfo::exists(copy));
  // The connection is open again and usable after the copy.
  AddBook("after the first start");
  dm_.reset();
  EXPECT_EQ(BooksIn(copy), 0);

  // The next start copies the file as it is now.
  dm_ = std::make_unique<TDM>();
  dm_->ConnectDB(file);
  dm_->BackupDB();
  EXPECT_EQ(dm_->bkGetBookName(1), "after the first start");
  dm_.reset();
  EXPECT_EQ(BooksIn(copy), 1);
  EXPECT_FALSE(LogText().contains("バックアップ"));
  EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"QV.FDB", "QV.~FDB"}))
      << "no temporary copy is left behind";
  dm_ = std::make_unique<TDM>();
}

TEST_F(StartTest, AFailedCopyKeepsTheLastGoodOneAndIsLogged) {
  // Connected to a file of another name, the copy of QV.FDB finds nothing.
  const QString elsewhere = TempDir("else");
  dm_->CreateDatabase(elsewhere, false);
  QFile::rename(elsewhere + "/QV.FDB", elsewhere + "/OTHER.FDB");
  WriteFile(elsewhere + "/QV.~FDB", "last good copy");
  dm_->ConnectDB(elsewhere + "/OTHER.FDB");
  dm_->BackupDB();
  EXPECT_EQ(ReadFile(elsewhere + "/QV.~FDB"), "last good copy");
  EXPECT_TRUE(LogText().contains(" : ERR : テーブル バックアップ エラー\r\n"))
      << LogText().toStdString();

  // A copy that cannot be renamed into place (a folder holds the name).
  dm_->ConnectDB(folder_ + "/QV.FDB");
  QDir().mkpath(folder_ + "/QV.~FDB/inside");
  dm_->BackupDB();
  EXPECT_TRUE(QFileInfo(folder_ + "/QV.~FDB").isDir());
  EXPECT_EQ(LogText().count("バックアップ"), 2);
  AddBook("still connected");
}

} // namespace
