/*
 * Gives each test a data module on its own copy of an empty database, plus helpers to fill it and
 * look into it. SetUp creates the application state first, since the module is built on top of it,
 * and TearDown destroys the two in reverse. Rows and Exec use transactions of their own beside the
 * module's, so they deal in committed data. The free functions build archives as test input,
 * through libarchive or, for the sparse tar, byte by byte.
 */
#include "DmFixture.h"

#include "support/TestEnv.h"

#include <FbQuery.h>
#include <FbTransaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

void DmFixture::SetUp() {
  inf_ = std::make_unique<TQVAppInf>();
  AppInf = inf_.get();
  inf_->TempDir = TempDir("qvtmp") + "/~QVTMP";
  inf_->DataDir = TempDir("data");
  SetLogFolder(inf_->DataDir);
  dm_ = std::make_unique<TDM>();
  DM = dm_.get();
  // One empty database made per test program and copied for each test:
  // creating a file takes far longer than copying one.
  static const QString empty = [this] {
    // Runs only for the first test of the program, using that test's dm_. Later tests reuse the
    // path, so the template folder has to stay in place between tests.
    const QString dir = TempDir("template");
    dm_->CreateDatabase(dir, false);
    return dir + "/QV.FDB";
  }();
  folder_ = TempDir("db");
  if (!QFile::copy(empty, folder_ + "/QV.FDB"))
    throw std::runtime_error("cannot copy the empty database");
  dm_->ConnectDB(folder_ + "/QV.FDB");
}

void DmFixture::TearDown() {
  // dm_ is null if SetUp threw before creating it, as TearDown runs even then. The checks must
  // come before the reset, which destroys the transactions, and they use EXPECT so that the
  // clean-up still happens.
  if (dm_) {
    EXPECT_FALSE(dm_->IBTransaction.active()) << "the write transaction was left open";
    EXPECT_FALSE(dm_->IBTransactionSelect.active()) << "the read transaction was left open";
  }
  dm_.reset();
  inf_.reset();
  AppInf = nullptr;
}

std::string DmFixture::Rows(const std::string &sql) {
  fbdb::FbTransaction t(dm_->IBDatabase, fbdb::FbTransaction::Kind::Read);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql(sql);
  q.execute();
  std::string out;
  // A flag is needed because out may still be empty after the first row: the values "" and "a"
  // must give "|a". No rows at all give "", on which Count would throw.
  bool first = true;
  while (q.next()) {
    if (!first)
      out += "|";
    first = false;
    out += q.isNull(0) ? "NULL" : q.getString(0);
  }
  q.close();
  t.commit();
  return out;
}

void DmFixture::Exec(const std::string &sql) {
  fbdb::FbTransaction t(dm_->IBDatabase, fbdb::FbTransaction::Kind::Write);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql(sql);
  q.execute();
  t.commit();
}

int DmFixture::AddBook(const QString &name, int parent) {
  TBookItem item;
  item.Dto.BookName = name;
  dm_->bkAddBook(item, parent);
  return item.Dto.BookId;
}

int DmFixture::AddPage(int book, const QString &name, const QString &keywords) {
  TPageItem item;
  item.Dto.PageName = name;
  item.Dto.Keywords = keywords;
  dm_->pgAddPage(item, book);
  return item.Dto.PageId;
}

int DmFixture::AddScrap(int book, int page, const QString &file, int type, const QString &arc,
                        double time) {
  TScrapItem item;
  item.Dto.FileName = file;
  item.Dto.FileType = type;
  item.Dto.ArcFileName = arc;
  item.Dto.DateTime = time;
  // The id is not taken from the item but read back as the page's last one, so nothing else may
  // add a scrap to this page in between.
  dm_->ScrapDao->InsertItem(item, book, page);
  return dm_->ScrapDao->GetLastScrapID(book, page);
}

QString DmFixture::TempDir(const char *hint) {
  return QString::fromStdString(zytest::makeTempDir(hint));
}

void DmFixture::WriteFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A short write counts as a failure too, so a test never goes on with a truncated file.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray DmFixture::ReadFile(const QString &path) {
  QFile f(path);
  // The marker tells a file that cannot be opened from an empty one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteArchive(const QString &path, const std::vector<TZipMember> &members) {
  archive *a = archive_write_new();
  if (path.endsWith(QLatin1String(".tar")) || path.endsWith(QLatin1String(".tar.gz"))) {
    archive_write_set_format_pax_restricted(a);
    if (path.endsWith(QLatin1String(".gz")))
      archive_write_add_filter_gzip(a);
  } else if (path.endsWith(QLatin1String(".7z"))) {
    archive_write_set_format_7zip(a);
  } else {
    archive_write_set_format_zip(a);
  }
  if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const TZipMember &m : members) {
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, m.name.c_str());
    // A fixed time keeps the archive from depending on when the test runs.
    archive_entry_set_mtime(e, 1700000000, 0);
    if (!m.symlink.empty()) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_perm(e, 0777);
      // A link is complete with its header: the target is stored there and m.content is ignored.
      archive_entry_set_symlink(e, m.symlink.c_str());
      archive_write_header(a, e);
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // The size goes into the header, which is written ahead of the data, so it must be set
      // first.
      archive_entry_set_size(e, la_int64_t(m.content.size()));
      archive_write_header(a, e);
      archive_write_data(a, m.content.data(), m.content.size());
    }
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

void WriteSparseTar(const QString &path, const QByteArray &name, qint64 size) {
  // The fields are overwritten in place at fixed offsets, so each replacement must be as long as
  // what it replaces. The name has to fit into the 100 bytes before the mode field.
  QByteArray header(512, '\0');
  header.replace(0, name.size(), name);
  header.replace(100, 7, "0000644");
  header.replace(108, 7, "0000000");
  header.replace(116, 7, "0000000");
  // Eleven octal digits, e.g. "00000001750" for 1000. A size of 8 GiB or more would need a twelfth
  // and shift the rest of the header.
  header.replace(124, 11, QByteArray::number(size, 8).rightJustified(11, '0'));
  header.replace(136, 11, "00000000000");
  header[156] = '0';
  header.replace(257, 6, QByteArray("ustar\0", 6));
  header.replace(263, 2, "00");
  // The checksum is defined over the header with its own field filled with spaces, so this comes
  // after all other fields and before the sum.
  header.replace(148, 8, "        ");
  int sum = 0;
  // Without the cast, name bytes above 127 could count as negative and spoil the sum.
  for (char c : header)
    sum += static_cast<unsigned char>(c);
  header.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(header);
  // Header, data rounded up to whole 512-byte blocks, then two zero blocks as the end mark. For
  // size 1000 that is 512 + 1024 + 1024 = 2560. Growing the file by resize avoids writing the
  // data.
  ASSERT_TRUE(f.resize(512 + (size + 511) / 512 * 512 + 1024));
}
