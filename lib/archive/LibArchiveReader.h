#pragma once

// One pass over an archive through libarchive, limited to the formats of one
// backend. Member names come out as UTF-8 with "/" separators: read as CP932
// (the names of archives made on Japanese Windows), and taken as they are
// when an archive's names are no CP932 (archives made on Linux hold UTF-8).

#include "ArcCommandLine.h"
#include "ArcRecords.h"

#include <cstdint>
#include <ctime>
#include <string>

struct archive;
struct archive_entry;

namespace zyarc {

struct TArcMember {
  std::string name; // UTF-8, "/" separators
  archive_entry *entry = nullptr;
  bool isDir = false;
  bool isSymlink = false;
  bool encrypted = false;
  std::uint64_t size = 0;
  std::string method; // e.g. "-lh5-", "Stored"; empty when unknown
};

class TLibArchiveReader {
public:
  explicit TLibArchiveReader(TArcDialect formats);
  ~TLibArchiveReader();
  TLibArchiveReader(const TLibArchiveReader &) = delete;
  TLibArchiveReader &operator=(const TLibArchiveReader &) = delete;

  // False when the file is missing or no archive of the backend's formats.
  bool Open(const std::string &path);
  // 0 and the member, kArcEndOfList at the end, or an error code.
  int Next(TArcMember &m);
  // Reads the current member's data (see archive_read_data_block).
  archive *Handle() const { return a_; }
  const std::string &Error() const { return error_; }
  // The compression filter in use (ARCHIVE_FILTER_*), 0 for none.
  int Filter() const { return filter_; }
  bool RawData() const { return rawFormat_; }

private:
  bool Start(bool rawFormat, bool rawNames);
  int ReadHeader(TArcMember &m);
  void Close();

  TArcDialect formats_;
  std::string path_;
  archive *a_ = nullptr;
  archive_entry *pending_ = nullptr; // first header, read by Open
  int pendingResult_ = 0;
  bool rawFormat_ = false;
  bool rawNames_ = false;
  long index_ = 0; // headers read so far
  int filter_ = 0;
  std::string error_;
};

// Makes LC_CTYPE UTF-8 (the user's locale, else C.UTF-8): libarchive
// converts member names to the locale's charset.
void EnsureUtf8CType();

} // namespace zyarc
