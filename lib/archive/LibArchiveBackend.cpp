/*
 * Serves archiver commands and handle-based listings by forward passes over a TLibArchiveReader.
 * An extraction opens a reader of its own, checks each chosen member's path and links, streams it
 * through libarchive's disk writer, and sums the pass up in one code. A listing keeps its reader
 * in open_ under a handle, and the time and size getters answer for the member that FindFirst or
 * FindNext read last. The progress and enumeration callbacks belong to the backend, not to a
 * handle, and only extraction calls them.
 */
#include "LibArchiveBackend.h"

#include "ArcFileUtils.h"
#include "ArcLocalTime.h"
#include "ArcSafePath.h"
#include "LibArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace zyarc {

// What one handle stands for. The entry pointer inside current belongs to the reader's libarchive
// object, so it is good only until that reader moves on or is replaced.
struct TLibArchiveBackend::TOpenArchive {
  std::string path;
  std::unique_ptr<TLibArchiveReader> reader;
  TArcMember current;
  // Set by every ReadMember, and false again after the end or a read error; the getters test it
  // before they touch current.entry.
  bool hasCurrent = false;
  bool started = false;
  std::string wildcard;
};

namespace {

std::string BaseName(const std::string &p) {
  const size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// Packs a Unix time as local DOS date and time; both stay 0 when it cannot be converted. For
// 2024-03-15 13:45:31 the date is 44<<9 | 3<<5 | 15 = 0x586F and the time 13<<11 | 45<<5 | 15 =
// 0x6DAF.
void DosDateTimeOf(std::int64_t t, std::uint16_t &date, std::uint16_t &time) {
  date = time = 0;
  std::tm tm{};
  const std::time_t tt = static_cast<std::time_t>(t);
  if (!PlainUtcToLocal(tt, tm) && !localtime_r(&tt, &tm))
    return;
  const int year = tm.tm_year + 1900;
  // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last one.
  if (year < 1980 || year > 2107)
    return; // outside what a DOS date holds
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  // Five bits are left for the seconds, so they are stored halved: 31 becomes 15 and reads back as
  // 30.
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Cuts the message to size - 1 bytes and always ends it with a zero: "write error" in a buffer of
// 4 gives "wri". Size 0 must return early, or size - 1 would wrap around.
void PutMessage(const std::string &msg, char *output, std::size_t size) {
  if (!output || size == 0)
    return;
  const size_t n = std::min(msg.size(), size - 1);
  std::memcpy(output, msg.data(), n);
  output[n] = 0;
}

} // namespace

TLibArchiveBackend::TLibArchiveBackend(TArcDialect dialect) : dialect_(dialect) {}
// Defined here because the header only declares TOpenArchive, and the map's unique_ptrs need the
// whole type to delete it.
TLibArchiveBackend::~TLibArchiveBackend() = default;

bool TLibArchiveBackend::HasExport(TArcExport e) const {
  switch (e) {
  case TArcExport::ExtractMem:          // extraction goes to files only
  case TArcExport::GetCompressedSizeEx: // libarchive gives no stored sizes
  case TArcExport::SetDefaultPassword:
  case TArcExport::PasswordDialog:
    return false;
  default:
    return true;
  }
}

int TLibArchiveBackend::Command(TWindowHandle, const std::string &cmdLine, char *output,
                                std::size_t outputSize) {
  const TArcCommandRequest req = ParseArcCommand(dialect_, cmdLine);
  std::string message;
  int rc;
  if (!req.error.empty()) {
    message = req.error;
    rc = kArcErrCommand;
  } else if (!req.extract) {
    message = "only extraction is supported";
    rc = kArcErrNotSupported;
  } else {
    rc = Extract(req, message);
  }
  // Runs on success too: the message is then empty, and the caller's buffer becomes an empty
  // string.
  PutMessage(message, output, outputSize);
  return rc;
}

// One bad member does not stop the pass; it is counted, and the counts are judged at the end in a
// fixed order: abort, read failure, encrypted, refused, failed, nothing written. Five members
// written and one encrypted thus give kArcErrPassword, and the five files stay.
int TLibArchiveBackend::Extract(const TArcCommandRequest &req, std::string &message) {
  TLibArchiveReader reader(dialect_);
  if (!reader.Open(req.archive)) {
    message = reader.Error();
    return access(req.archive.c_str(), R_OK) == 0 ? kArcErrNotArchive : kArcErrNoFile;
  }
  std::error_code ec;
  const std::string destIn = req.destDir.empty() ? std::string(".") : req.destDir;
  // ec is not looked at, since realpath just below fails when the folder is not there.
  std::filesystem::create_directories(destIn, ec);
  char real[PATH_MAX];
  if (!realpath(destIn.c_str(), real)) {
    message = "cannot use " + destIn;
    return kArcErrWrite;
  }
  // Resolved once: every written path then starts without symlinks, so the
  // secure-symlink check covers exactly what the archive itself adds.
  const std::string dest = real;

  archive *disk = archive_write_disk_new();
  // libarchive's option against absolute paths must stay out, because every pathname handed to
  // this writer is absolute.
  archive_write_disk_set_options(disk, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                           ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  int written = 0, refused = 0, failed = 0, encrypted = 0;
  std::vector<std::string> files; // written in this pass
  bool aborted = false;
  int rc;
  TArcMember m;
  // A continue in this loop may leave the member's data unread; libarchive passes over it when the
  // next header is read.
  while ((rc = reader.Next(m)) == 0) {
    if (!req.members.empty()) {
      bool hit = false;
      for (const TArcMemberPattern &p : req.members)
        if (MatchArcMember(p, m.name, req.bracketPatterns)) {
          hit = true;
          break;
        }
      if (!hit)
        continue;
    }
    std::string rel;
    if (!SafeRelativePath(m.name, rel)) {
      // These names mean the destination itself, so skipping them is no refusal and does not spoil
      // the result.
      if (!m.name.empty() && m.name != "./")
        ++refused;
      continue;
    }
    // "a/x.txt" becomes "x.txt". Members from different folders can now share a name, and the
    // later one replaces the earlier.
    if (req.junkPaths) {
      if (m.isDir)
        continue;
      rel = BaseName(rel);
    }
    // Judged on disk: a folder on the way that an earlier member (or anyone)
    // made a link would carry the member elsewhere.
    if (!ParentsAreReal(dest, rel)) {
      ++refused;
      continue;
    }
    if (m.isSymlink) {
      const std::optional<std::string> to = ResolveLinkBelow(dest, ParentOf(rel), m.symlink);
      if (!to) {
        ++refused;
        continue;
      }
      archive_entry_set_symlink(m.entry, RelativeLinkText(ParentOf(rel), *to).c_str());
    }
    // A hard link names another member by its path from the archive's root, so it is resolved from
    // "" and not from the link's own folder as a symlink is. It is passed on as an absolute path,
    // since a relative one would count from the working directory.
    if (!m.hardlink.empty()) {
      std::string hardRel;
      std::optional<std::string> to;
      if (!SafeRelativePath(m.hardlink, hardRel) || !(to = ResolveLinkBelow(dest, "", hardRel))) {
        ++refused;
        continue;
      }
      // The file itself, never a link that would mean something else here.
      archive_entry_set_hardlink(m.entry, (dest + "/" + *to).c_str());
    }
    if (m.encrypted) {
      ++encrypted;
      continue;
    }
    const std::string full = dest + "/" + rel;
    TExtractingInfo info;
    CopyToField(m.name, info.SourceFileName, sizeof info.SourceFileName);
    CopyToField(full, info.DestFileName, sizeof info.DestFileName);
    // The field has 32 bits: a 5 GiB member shows as 4294967295, while the enumeration callback
    // gets the full size.
    info.FileSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(m.size, UINT32_MAX));
    if (enumMembers_) {
      TEnumMemberInfo64 em{m.name, m.size, 0, m.isDir};
      if (archive_entry_mtime_is_set(m.entry))
        em.WriteTime = UnixToFileTime(archive_entry_mtime(m.entry), 0);
      if (!enumMembers_(em)) {
        aborted = true;
        break;
      }
    }
    // True stops here, the reverse of enumMembers_, where false does. Both are asked before
    // anything of this member is written.
    if (progress_ && progress_(kArcProgressBegin, info)) {
      aborted = true;
      break;
    }
    archive_entry_set_pathname(m.entry, full.c_str());
    // Anything but ARCHIVE_OK, a warning included, counts the member as failed.
    if (archive_write_header(disk, m.entry) != ARCHIVE_OK) {
      message = archive_error_string(disk) ? archive_error_string(disk) : "write error";
      ++failed;
      continue;
    }
    bool ok = true;
    if (!m.isDir && !m.isSymlink) {
      const void *buf;
      size_t size;
      la_int64_t offset;
      int r;
      while ((r = archive_read_data_block(reader.Handle(), &buf, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(disk, buf, size, offset) != ARCHIVE_OK) {
          r = ARCHIVE_FATAL;
          message = archive_error_string(disk) ? archive_error_string(disk) : "write error";
          break;
        }
      }
      // ARCHIVE_EOF is the one good end. A message already set is kept, so the disk's own error is
      // not covered by the reader's.
      if (r != ARCHIVE_EOF) {
        ok = false;
        if (message.empty())
          message = archive_error_string(reader.Handle()) ? archive_error_string(reader.Handle())
                                                          : "read error";
      }
    }
    // Needed after a failed copy as well: it closes the file before the unlink below.
    if (archive_write_finish_entry(disk) != ARCHIVE_OK)
      ok = false;
    if (!ok) {
      ++failed;
      if (!m.isDir)
        unlink(full.c_str()); // no half-written member is left as if it were whole
      continue;
    }
    ++written;
    // Folders and symlinks are not noted, so they stay even if the data later proves corrupt.
    if (!m.isDir && !m.isSymlink)
      files.push_back(full);
    info.WriteSize = info.FileSize;
    if (progress_ && progress_(kArcProgressMember, info)) {
      aborted = true;
      break;
    }
  }
  // Freeing also closes the writer, and libarchive then sets the folder times it had put off; set
  // earlier, they would change with each file written inside.
  archive_write_free(disk);
  // Sent after an abort or a read error too, so a caller that saw a beginning also sees the end.
  if (progress_) {
    TExtractingInfo end;
    progress_(kArcProgressEnd, end);
  }
  // Must come before the check of rc: after a break rc is still 0, which would pass for a read
  // failure.
  if (aborted)
    return kArcErrAborted;
  // The reader reports kArcEndOfList only once the rest of a gzip stream has been inflated and its
  // trailers checked. A file merely cut short does not count as corrupt, so its finished members
  // stay.
  if (rc != kArcEndOfList) {
    message = reader.Error();
    // A checksum covers members already written: none of them is sure.
    if (reader.DataCorrupt())
      for (const std::string &f : files)
        unlink(f.c_str());
    return kArcErrRead;
  }
  if (encrypted) {
    message = "encrypted member";
    return kArcErrPassword;
  }
  if (refused) {
    message = "member path outside the destination refused";
    return kArcErrUnsafePath;
  }
  if (failed)
    return kArcErrWrite;
  if (written == 0) {
    message = "no member extracted";
    return kArcErrNoMatch;
  }
  return 0;
}

TLibArchiveBackend::TOpenArchive *TLibArchiveBackend::Find(THArc h) {
  auto it = open_.find(h);
  return it == open_.end() ? nullptr : it->second.get();
}

// Handles count up from 1, which leaves 0 free to mean failure.
THArc TLibArchiveBackend::OpenArchive(TWindowHandle, const std::string &arcName, std::uint32_t) {
  auto oa = std::make_unique<TOpenArchive>();
  oa->path = arcName;
  oa->reader = std::make_unique<TLibArchiveReader>(dialect_);
  if (!oa->reader->Open(arcName))
    return 0;
  const THArc h = nextHandle_++;
  open_[h] = std::move(oa);
  return h;
}

int TLibArchiveBackend::CloseArchive(THArc h) {
  return open_.erase(h) ? 0 : kArcErrHandle;
}

// Reads on until a name matches the handle's wildcard. At the end or on an error it returns the
// reader's code and leaves e untouched.
int TLibArchiveBackend::ReadMember(TOpenArchive &oa, TArchiveEntryInfo &e) {
  for (;;) {
    const int rc = oa.reader->Next(oa.current);
    oa.hasCurrent = rc == 0;
    if (rc != 0)
      return rc;
    if (MatchArcMember(oa.wildcard, oa.current.name, false))
      break;
  }
  const TArcMember &m = oa.current;
  e = TArchiveEntryInfo{};
  e.OriginalSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(m.size, UINT32_MAX));
  if (archive_entry_mtime_is_set(m.entry)) {
    std::uint16_t date, time;
    DosDateTimeOf(archive_entry_mtime(m.entry), date, time);
    e.Date = date;
    e.Time = time;
  }
  CopyToField(m.name, e.FileName, sizeof e.FileName);
  e.Attribute[0] = m.isDir ? 'd' : m.isSymlink ? 'l' : '-';
  CopyToField(m.method, e.Mode, sizeof e.Mode);
  return 0;
}

int TLibArchiveBackend::FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e) {
  TOpenArchive *oa = Find(h);
  if (!oa)
    return kArcErrHandle;
  if (oa->started) { // a new listing starts from the first member
    // The reader only goes forward, so starting over means opening the path again. The first
    // listing uses the reader that OpenArchive made.
    oa->reader = std::make_unique<TLibArchiveReader>(dialect_);
    if (!oa->reader->Open(oa->path))
      return kArcErrRead;
  }
  oa->started = true;
  oa->wildcard = wildcard;
  return ReadMember(*oa, e);
}

int TLibArchiveBackend::FindNext(THArc h, TArchiveEntryInfo &e) {
  TOpenArchive *oa = Find(h);
  if (!oa)
    return kArcErrHandle;
  if (!oa->started)
    return FindFirst(h, "*", e);
  return ReadMember(*oa, e);
}

// Opening recognises the format and reads the first header; the members' data is not tested.
int TLibArchiveBackend::CheckArchive(const std::string &arcName, int) {
  TLibArchiveReader reader(dialect_);
  return reader.Open(arcName) ? 1 : 0;
}

bool TLibArchiveBackend::SetOwnerWindowEx(TWindowHandle, TArcProgressProc proc) {
  progress_ = std::move(proc);
  return true;
}

bool TLibArchiveBackend::KillOwnerWindowEx(TWindowHandle) {
  progress_ = nullptr;
  return true;
}

// False when no member is current or the archive gives no such time. The two getters below follow
// the same pattern for their own time stamps.
bool TLibArchiveBackend::GetWriteTimeEx(THArc h, TFileTime &t) {
  TOpenArchive *oa = Find(h);
  if (!oa || !oa->hasCurrent || !archive_entry_mtime_is_set(oa->current.entry))
    return false;
  t = UnixToFileTime(archive_entry_mtime(oa->current.entry),
                     archive_entry_mtime_nsec(oa->current.entry));
  return true;
}

bool TLibArchiveBackend::GetCreateTimeEx(THArc h, TFileTime &t) {
  TOpenArchive *oa = Find(h);
  if (!oa || !oa->hasCurrent || !archive_entry_birthtime_is_set(oa->current.entry))
    return false;
  t = UnixToFileTime(archive_entry_birthtime(oa->current.entry),
                     archive_entry_birthtime_nsec(oa->current.entry));
  return true;
}

bool TLibArchiveBackend::GetAccessTimeEx(THArc h, TFileTime &t) {
  TOpenArchive *oa = Find(h);
  if (!oa || !oa->hasCurrent || !archive_entry_atime_is_set(oa->current.entry))
    return false;
  t = UnixToFileTime(archive_entry_atime(oa->current.entry),
                     archive_entry_atime_nsec(oa->current.entry));
  return true;
}

// Gives all 64 bits, where OriginalSize stops at 4294967295; a size the archive does not state is
// 0.
bool TLibArchiveBackend::GetOriginalSizeEx(THArc h, std::uint64_t &size) {
  TOpenArchive *oa = Find(h);
  if (!oa || !oa->hasCurrent)
    return false;
  size = oa->current.size;
  return true;
}

int TLibArchiveBackend::GetArchiveType(const std::string &arcName) {
  if (dialect_ != TArcDialect::Tar)
    return 0;
  TLibArchiveReader reader(dialect_);
  if (!reader.Open(arcName))
    return 0;
  // Added to the even codes: a gzip file holding a tar gives 2, one holding plain text 2 + 1 = 3.
  const int lone = reader.RawData() ? 1 : 0;
  switch (reader.Filter()) {
  case ARCHIVE_FILTER_NONE:
    return 1;
  case ARCHIVE_FILTER_GZIP:
    return 2 + lone;
  case ARCHIVE_FILTER_COMPRESS:
    return 4 + lone;
  case ARCHIVE_FILTER_BZIP2:
    return 6 + lone;
  default:
    return 0;
  }
}

bool TLibArchiveBackend::SetEnumMembersProc64(TArcEnumMembersProc proc, std::uint32_t) {
  enumMembers_ = std::move(proc);
  return true;
}

bool TLibArchiveBackend::ClearEnumMembersProc64() {
  enumMembers_ = nullptr;
  return true;
}

} // namespace zyarc
