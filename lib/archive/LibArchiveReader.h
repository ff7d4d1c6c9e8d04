#pragma once

// One pass over an archive through libarchive, limited to the formats of one
// backend. Member names come out as UTF-8 with "/" separators. Names are read
// as stored and each is decoded on its own: a name that is valid UTF-8 is
// taken as it is (archives made on Linux, and every format that stores
// Unicode), any other is CP932 (archives made on Japanese Windows).

#include "ArcCommandLine.h"
#include "ArcNameSet.h"
#include "ArcRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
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
  std::string method;   // e.g. "-lh5-", "Stored"; empty when unknown
  std::string symlink;  // target of a symbolic link, UTF-8
  std::string hardlink; // the member a hard link names, as name
};

class TLibArchiveReader {
public:
  explicit TLibArchiveReader(TArcDialect formats);
  ~TLibArchiveReader();
  TLibArchiveReader(const TLibArchiveReader &) = delete;
  TLibArchiveReader &operator=(const TLibArchiveReader &) = delete;

  // Asked before every read of the archive file: true ends the pass as a
  // read error, also inside a long skip over a member. Set before Open.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
  // False when the file is missing or no archive of the backend's formats.
  bool Open(const std::string &path);
  // How far into the archive file the pass has read, and the file's size.
  std::int64_t Position() const;
  std::int64_t FileSize() const;
  // 0 and the member, kArcEndOfList at the end, or an error code. A member
  // whose name an earlier one already had (libarchive ends a name at a NUL
  // byte; formats store a name twice) is passed over, so that the listing,
  // the member reader and the archiver command all mean the first copy.
  int Next(TArcMember &m);
  // Reads the rest of a gzip-compressed file, so that the checks that
  // cover the data read so far are made; false, with Error(), when one
  // fails. (Next does it at the end of the archive.)
  bool CheckRest();
  // True when a failure came from compressed data that proved corrupt:
  // what was read of it before may be wrong as well.
  bool DataCorrupt() const;
  // Reads the current member's data (see archive_read_data_block).
  archive *Handle() const { return a_; }
  const std::string &Error() const { return error_; }
  // The compression filter in use (ARCHIVE_FILTER_*), 0 for none.
  int Filter() const { return filter_; }
  bool RawData() const { return rawFormat_; }

private:
  bool Start(bool rawFormat);
  int ReadHeader(TArcMember &m);
  int FilterCode() const;
  void Close();

  // The open file, read through callbacks of our own so that the idle
  // routine runs between reads (ArcIdle.h).
  struct TSource;

  TArcDialect formats_;
  std::string path_;
  archive *a_ = nullptr;
  std::unique_ptr<TSource> source_;
  std::function<bool()> stop_;
  archive_entry *pending_ = nullptr; // first header, read by Open
  int pendingResult_ = 0;
  bool rawFormat_ = false;
  int filter_ = 0;
  std::string error_;
  TArcNameSet given_; // the names Next has given, as paths
  std::string key_;
};

// A member name as stored: UTF-8 when it is valid UTF-8, else CP932.
std::string DecodeArcName(const char *stored);

// Makes LC_CTYPE UTF-8 (the user's locale, else C.UTF-8): libarchive
// converts the names of formats that store Unicode to the locale's charset.
void EnsureUtf8CType();

} // namespace zyarc
