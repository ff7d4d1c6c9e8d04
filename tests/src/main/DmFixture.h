#pragma once

// A data module on a fresh database in a temporary folder, with application
// state of its own (temporary folder, log folder, search folders).

#include "QVDBUnit.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <ostream>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DmFixture : public testing::Test {
public:
  // A new folder below the test root.
  static QString TempDir(const char *hint);
  static void WriteFile(const QString &path, const QByteArray &bytes);
  static QByteArray ReadFile(const QString &path);

protected:
  void SetUp() override;
  void TearDown() override;

  // Rows of one statement run in a transaction of its own, first column
  // as text joined with "|"; Exec commits its statements.
  std::string Rows(const std::string &sql);
  int64_t Count(const std::string &sql) { return std::stoll(Rows(sql)); }
  void Exec(const std::string &sql);

  int AddBook(const QString &name, int parent = -1);
  int AddPage(int book, const QString &name, const QString &keywords = {});
  // A scrap with an exact registration time (days since 1899-12-30); answers its id.
  int AddScrap(int book, int page, const QString &file, int type = cFTYPE_ID_TXT,
               const QString &arc = {}, double time = 40000.5);

  QString folder_; // holds QV.FDB
  std::unique_ptr<TQVAppInf> inf_;
  std::unique_ptr<TDM> dm_;
};

// Writes a zip (or, by the name's ending, a tar, tar.gz or 7z) archive with
// libarchive.
struct TZipMember {
  TZipMember(std::string n, std::string c, std::string link = {})
      : name(std::move(n)), content(std::move(c)), symlink(std::move(link)) {}
  std::string name;
  std::string content;
  std::string symlink; // a symbolic link to this target when not empty
};
void WriteArchive(const QString &path, const std::vector<TZipMember> &members);
// A tar of one member of size zero bytes, stored as a hole in the file: a
// member that takes long to extract at little cost.
void WriteSparseTar(const QString &path, const QByteArray &name, qint64 size);

// Readable QString values in test messages.
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}
