/*
 * Finds one member of an archive by its normalised relative path and writes it to disk through a
 * temporary file. ExtractMemberFile walks the member list, makes the folders, writes the data
 * blocks at their offsets, sets the size and time, has the reader check the rest, and only then
 * renames the file into place. Every earlier return leaves the removal to the destructor of
 * TPartFile. One flag records a stop asked for by the progress routine, so that the resulting
 * library errors are reported as an abort.
 */
#include "ArcMemberExtract.h"

#include "ArcBackend.h"
#include "ArcFileUtils.h"
#include "ArcSafePath.h"
#include "ArchiverTypes.h"
#include "LibArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyarc {

namespace {

// The hidden file a member is written into; removed unless kept.
class TPartFile {
public:
  // The file lies in the target's own folder, since rename works only within one file system.
  // mkostemp writes the name it chose into path_ itself.
  explicit TPartFile(const std::string &folder) : path_(folder + "/.zy-part-XXXXXX") {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
  }
  ~TPartFile() {
    if (fd_ >= 0)
      close(fd_);
    if (!kept_ && !path_.empty())
      unlink(path_.c_str());
  }
  TPartFile(const TPartFile &) = delete;
  TPartFile &operator=(const TPartFile &) = delete;

  int Fd() const { return fd_; }
  // Closes the file and renames it to target.
  bool Keep(const std::string &target, std::string &message) {
    // fd_ is cleared first so that the destructor does not close the descriptor again. The result
    // of close counts because a delayed write error can show up there. On failure kept_ stays
    // false and the file is removed.
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 || rename(path_.c_str(), target.c_str()) != 0) {
      message = std::strerror(errno);
      return false;
    }
    kept_ = true;
    return true;
  }

private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Makes every folder of parts below root; anything in the way that is not a
// real folder (a file, a link) is refused.
bool MakeFolders(const std::string &root, const std::vector<std::string> &parts,
                 std::string &folder) {
  folder = root;
  for (const std::string &part : parts) {
    folder += "/" + part;
    // An existing entry is accepted for now and judged by lstat, which does not follow links, so a
    // link to a folder is refused too. On failure folder names the part that was refused.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return false;
  }
  return true;
}

std::string LibraryError(archive *a, const char *fallback) {
  const char *text = a ? archive_error_string(a) : nullptr;
  return text ? text : fallback;
}

} // namespace

bool MemberReaderDialect(const std::string &archive, TArcDialect &dialect) {
  switch (ArchiverTypeOfExtension(archive)) {
  case atLha:
    dialect = TArcDialect::Lha;
    return true;
  case atZip:
    dialect = TArcDialect::Zip;
    return true;
  case atCab:
    dialect = TArcDialect::Cab;
    return true;
  case atTar:
  case atTgz:
  case atBZ2:
    dialect = TArcDialect::Tar;
    return true;
  case atRar:
    dialect = TArcDialect::Rar;
    return true;
  case at7z:
    dialect = TArcDialect::SevenZip;
    return true;
  default:
    return false;
  }
}

int ExtractMemberFile(TArcDialect dialect, const std::string &archive, const std::string &member,
                      const std::string &root, const TMemberProgressProc &progress,
                      std::string &message) {
  message.clear();
  std::string slashed = member, want;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (!SafeRelativePath(slashed, want)) {
    message = "member path outside the destination refused";
    return kArcErrUnsafePath;
  }

  TLibArchiveReader reader(dialect);
  TMemberProgress state;
  bool stopped = false;
  // Serves as the reader's stop check and is also called after each written block. Once progress
  // has answered true, it is not asked again and the answer stays true.
  auto report = [&] {
    if (!stopped && progress) {
      state.archiveRead = reader.Position();
      state.archiveSize = reader.FileSize();
      stopped = progress(state);
    }
    return stopped;
  };
  reader.SetStopCheck(report);
  if (!reader.Open(archive)) {
    message = reader.Error();
    if (stopped)
      return kArcErrAborted;
    // Tells a file that cannot be read from one that can but was not recognised.
    return access(archive.c_str(), R_OK) == 0 ? kArcErrNotArchive : kArcErrNoFile;
  }

  TArcMember m;
  int rc;
  while ((rc = reader.Next(m)) == 0) {
    std::string rel;
    // Both names went through the same normalisation, so plain comparison is enough. Folders and
    // members with refused names are passed over; the first match decides the result.
    if (m.isDir || !SafeRelativePath(m.name, rel) || rel != want)
      continue;
    if (m.isSymlink || !m.hardlink.empty()) {
      message = "the member is a link";
      return kArcErrUnsafePath;
    }
    if (m.encrypted) {
      message = "encrypted member";
      return kArcErrPassword;
    }
    std::vector<std::string> parts = SplitPath(want);
    const std::string name = parts.back();
    parts.pop_back();
    std::string folder;
    if (!MakeFolders(root, parts, folder)) {
      message = "cannot make the folder " + folder;
      return kArcErrUnsafePath;
    }
    TPartFile part(folder);
    if (part.Fd() < 0) {
      message = std::strerror(errno);
      return kArcErrWrite;
    }
    state.memberSize = m.size;
    const void *buf;
    size_t size;
    la_int64_t offset;
    std::uint64_t end = 0;
    int r;
    while ((r = archive_read_data_block(reader.Handle(), &buf, &size, &offset)) == ARCHIVE_OK) {
      // Offsets leave holes where a sparse member has them.
      for (size_t done = 0; done < size;) {
        // pwrite may take only a part of the block, so the rest follows from where it ended.
        const ssize_t n = pwrite(part.Fd(), static_cast<const char *>(buf) + done, size - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0) {
          message = std::strerror(errno);
          return kArcErrWrite;
        }
        done += static_cast<size_t>(n);
      }
      end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(offset) + size);
      state.written += size;
      if (report())
        return kArcErrAborted;
    }
    if (r != ARCHIVE_EOF) {
      // A stop during a library read also ends the loop with an error, so it is tested before the
      // error is reported.
      if (stopped)
        return kArcErrAborted;
      message = LibraryError(reader.Handle(), "read error");
      return kArcErrRead;
    }
    // A hole at the end has no data block to write it. With a size of 10000 and the last block of
    // 512 bytes at 4096, end is 4608 and the file is extended with zeros to 10000.
    if (end < m.size && ftruncate(part.Fd(), static_cast<off_t>(m.size)) != 0) {
      message = std::strerror(errno);
      return kArcErrWrite;
    }
    if (archive_entry_mtime_is_set(m.entry)) {
      // The access time is left as it is. This comes after the last write, which would change the
      // modification time; failure to set it does not fail the extraction.
      const timespec times[2] = {{0, UTIME_OMIT},
                                 {archive_entry_mtime(m.entry), archive_entry_mtime_nsec(m.entry)}};
      futimens(part.Fd(), times);
    }
    // The checksum of compressed data comes after it: the member is kept
    // only once that has passed.
    if (!reader.CheckRest()) {
      if (stopped)
        return kArcErrAborted;
      message = reader.Error();
      return kArcErrRead;
    }
    return part.Keep(root + "/" + want, message) ? 0 : kArcErrWrite;
  }
  if (stopped)
    return kArcErrAborted;
  // The list ended without a match only if rc says so; any other value is a read error.
  if (rc != kArcEndOfList) {
    message = reader.Error();
    return kArcErrRead;
  }
  message = "no such member";
  return kArcErrNoMatch;
}

} // namespace zyarc
