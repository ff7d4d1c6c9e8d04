#include "QVScheme.h"

#include "QVBaseDao.h"
#include "lib/zy/ZyLengthLimit.h"
#include "src/common/QVCommon.h"

#include <FbDatabase.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kUser = "SYSDBA";
const char *const kPassword = "quillmoth";
const char *const kCharset = "UTF8";

// The contained-text search steps through the file names in order to pass
// over whole folders that are not on this machine, and the engine reads only
// the rows outside them.
const char *const kScrapNameIndex = " CREATE INDEX idx_scrap_name ON qv_scrap ( file_name ) ";

const char *const kSchema[] = {
    "CREATE TABLE qv_book (     book_id        INTEGER NOT NULL,     book_name      "
    "VARCHAR(255),     parent_id      INTEGER,     keywords       BLOB SUB_TYPE 1,     "
    "bookmark_id    INTEGER,     image_id       INTEGER,     PRIMARY KEY ( book_id )  )",
    "CREATE TABLE qv_page (     book_id        INTEGER NOT NULL,     page_id        INTEGER "
    "NOT NULL,     page_name      VARCHAR(255),     keywords       BLOB SUB_TYPE 1,     "
    "bookmark_id    INTEGER,     image_id       INTEGER,     PRIMARY KEY ( book_id, page_id "
    ")  )",
    "CREATE TABLE qv_scrap (     book_id        INTEGER NOT NULL,     page_id        INTEGER "
    "NOT NULL,     scrap_id       INTEGER NOT NULL,     file_name      VARCHAR(255),     "
    "file_type      INTEGER,     date_time      TIMESTAMP,     arc_file_name  VARCHAR(255),  "
    "   keywords       BLOB SUB_TYPE 1,     bookmark_id    INTEGER,     image_id       "
    "INTEGER,     PRIMARY KEY (book_id, page_id, scrap_id)  )",
    "CREATE TABLE qv_bkmk (     bookmark_id    INTEGER NOT NULL,     title          "
    "VARCHAR(255),     PRIMARY KEY ( bookmark_id )  )",
    "CREATE TABLE qv_tag_item (    title           VARCHAR(512)    NOT NULL,    book_id      "
    "   INTEGER         NOT NULL,    page_id         INTEGER,    scrap_id        INTEGER  )",
    " CREATE UNIQUE INDEX idx_book ON qv_book ( book_id ) ",
    " CREATE UNIQUE INDEX idx_page ON qv_page (book_id, page_id) ",
    " CREATE UNIQUE INDEX idx_scrap ON qv_scrap ( book_id, page_id, scrap_id ) ",
    " CREATE UNIQUE INDEX idx_bkmk ON qv_bkmk ( bookmark_id ) ",
    // Every tag read and move looks tags up by their item; without this index
    // each one scans the whole table (a quarter second at 900,000 tags).
    " CREATE INDEX idx_tag_item ON qv_tag_item ( book_id, page_id, scrap_id ) ",
    // A search by type, the contained-text search's among them, reads the
    // rows of its types, not every scrap's.
    " CREATE INDEX idx_scrap_type ON qv_scrap ( file_type ) ",
    kScrapNameIndex,
    "CREATE SEQUENCE seq_qv_bkmk_bookmark_id",
};

std::string LocalPath(const QString &fileName) {
  return QFile::encodeName(QFileInfo(fileName).absoluteFilePath()).toStdString();
}

} // namespace

void CreateDBFile(fbdb::FbDatabase &db, const QString &fileName) {
  const QFileInfo info(fileName);
  const QString folder = info.absolutePath();
  if (!QDir(folder).exists() && !QDir().mkpath(folder))
    throw EQVError(QVMessage(65134, {folder}));

  const std::string path = LocalPath(fileName);
  const QString deleteFailed =
      QStringLiteral("データベース ファイルの削除に失敗しました。\r\n\r\n%1").arg(fileName);
  if (fbdb::FbDatabase::isAttachedInProcess(path))
    throw EQVError(deleteFailed);

  if (db.connected())
    db.detach();
  if (fbdb::FbDatabase::isInUse(path)) // another process works on it
    throw EQVError(deleteFailed);
  if (info.exists() || info.isSymLink()) {
    if (!QFile::remove(fileName))
      throw EQVError(deleteFailed);
  }

  fbdb::FbCreateOptions options;
  options.user = kUser;
  options.password = kPassword;
  options.pageSize = 8192;
  options.charset = kCharset;
  options.lcCtype = kCharset;
  db.create(path, options);
}

void CreateSchema(fbdb::FbQuery &query) {
  query.database().connect();
  TQVTransGuard guard(query.transaction());
  for (const char *sql : kSchema) {
    query.setSql(sql);
    query.execute();
  }
  guard.Commit();
}

void OpenDatabase(fbdb::FbDatabase &db, const QString &fileName) {
  if (db.connected())
    db.detach();
  fbdb::FbAttachOptions options;
  options.user = kUser;
  options.password = kPassword;
  options.lcCtype = kCharset;
  db.attach(LocalPath(fileName), options);
  AddScrapNameIndex(db);
}

namespace {

bool Answers(fbdb::FbQuery &query, const char *sql) {
  query.setSql(sql);
  query.execute();
  const bool found = query.next();
  query.close();
  return found;
}

} // namespace

bool HasScrapNameIndex(fbdb::FbQuery &query) {
  // UTF8 in its own collation orders by code point, that is byte by byte.
  return Answers(query,
                 "SELECT 1 FROM RDB$INDICES I, RDB$RELATION_FIELDS R, RDB$FIELDS F WHERE "
                 "I.RDB$INDEX_NAME = 'IDX_SCRAP_NAME' AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
                 "AND R.RDB$RELATION_NAME = 'QV_SCRAP' AND R.RDB$FIELD_NAME = 'FILE_NAME' AND "
                 "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE AND F.RDB$CHARACTER_SET_ID = 4 AND "
                 "COALESCE(R.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) = 0");
}

void AddScrapNameIndex(fbdb::FbDatabase &db) {
  fbdb::FbTransaction tra(db, fbdb::FbTransaction::Kind::Write);
  try {
    tra.start();
    fbdb::FbQuery q(db, tra);
    if (!Answers(q, "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_SCRAP_NAME'")) {
      q.setSql(kScrapNameIndex);
      q.execute();
    }
    tra.commit();
  } catch (const fbdb::FbError &) {
    // A file that cannot take it (read only, its table in use) is searched
    // without it.
  }
}

bool FitsColumn(const QString &text, int limit) {
  return zy::CharCount(text) <= limit;
}

QString TooLongMessage(const QStringList &texts, int limit) {
  constexpr int kHead = 40;
  constexpr int kTail = 80; // a path's file name stands at its end
  QStringList shown;
  for (const QString &text : texts) {
    const int chars = zy::CharCount(text);
    if (chars <= kHead + kTail + 1) {
      shown << text;
      continue;
    }
    const qsizetype head = zy::CharsFromStart(text, kHead);
    const qsizetype tail = text.size() - zy::CharsFromStart(text, chars - kTail);
    shown << text.left(head) + QStringLiteral("…") + text.right(tail);
  }
  return QStringLiteral("%1 文字を超える名前は登録できません。\r\n\r\n").arg(limit) +
         shown.join(QStringLiteral("\r\n"));
}

void CheckFitsColumn(const QString &text, int limit) {
  if (!FitsColumn(text, limit))
    throw EQVError(TooLongMessage({text}, limit));
}

std::string ColumnUtf8(const QString &text, int limit) {
  CheckFitsColumn(text, limit);
  return text.toStdString();
}
