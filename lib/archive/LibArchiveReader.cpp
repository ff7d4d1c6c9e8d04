#include "LibArchiveReader.h"

#include "ArcBackend.h"
#include "ArcIdle.h"
#include "ArcSafePath.h"
#include "GzipPipe.h"
#include "SjisCodec.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zyarc {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

bool CTypeIsUtf8() {
  const char *cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

std::string BaseName(const std::string &path) {
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The member a lone compressed file holds: its own name less the extension.
std::string RawMemberName(const std::string &path) {
  std::string name = BaseName(path);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0)
    name.erase(dot);
  return name.empty() ? std::string("data") : name;
}

// Decoded, with the "\" of DOS and Windows archives as "/" (after decoding:
// "\" is the second byte of many CP932 characters).
// Into the string the last member used: no allocation per member.
void DecodeArcNameTo(const char *stored, std::string &name) {
  const std::string_view bytes(stored ? stored : "");
  if (zy::IsValidUtf8(bytes))
    name.assign(bytes);
  else
    name = zy::SjisToUtf8Plain(bytes);
}

void MemberPathTo(const char *stored, std::string &name) {
  DecodeArcNameTo(stored, name);
  std::replace(name.begin(), name.end(), '\\', '/');
}

std::string MemberPath(const char *stored) {
  std::string name;
  MemberPathTo(stored, name);
  return name;
}

std::string MethodOf(const char *formatName) {
  if (!formatName)
    return {};
  if (std::strncmp(formatName, "lha ", 4) == 0)
    return formatName + 4; // "-lh5-"
  if (std::strncmp(formatName, "ZIP", 3) == 0) {
    if (std::strstr(formatName, "uncompressed"))
      return "Stored";
    if (std::strstr(formatName, "deflation"))
      return "Deflated";
  }
  return {};
}

} // namespace

struct TLibArchiveReader::TSource {
  int fd = -1;
  la_int64_t size = 0;
  std::vector<char> buffer = std::vector<char>(kBlockSize);
  std::string error;
  const std::function<bool()> *stop = nullptr;
  std::unique_ptr<TGzipPipe> pipe; // inflates the file, reading fd
  bool piped = false;              // also once the pipe is closed

  ~TSource() { CloseFile(); }
  void CloseFile() {
    pipe.reset();
    if (fd >= 0)
      close(fd);
    fd = -1;
  }

  // Between reads: the idle routine, and whether to stop.
  bool Stopped() {
    ArcIdle();
    if (stop && *stop && (*stop)()) {
      error = "stopped";
      return true;
    }
    return false;
  }

  static la_ssize_t Read(archive *a, void *data, const void **buffer) {
    TSource &s = *static_cast<TSource *>(data);
    if (s.Stopped())
      return -1;
    if (s.pipe) {
      const std::ptrdiff_t n = s.pipe->Read(buffer);
      if (n < 0)
        archive_set_error(a, -1 /* miscellaneous */, "%s", s.pipe->Error().c_str());
      return n;
    }
    *buffer = s.buffer.data();
    for (;;) {
      const ssize_t n = read(s.fd, s.buffer.data(), s.buffer.size());
      if (n >= 0)
        return n;
      if (errno != EINTR) {
        s.error = std::strerror(errno);
        return -1;
      }
    }
  }

  // Inflates what libarchive left unread, so that every trailer is checked.
  bool DrainPipe() {
    if (!pipe)
      return true;
    const void *block;
    std::ptrdiff_t n;
    do {
      if (Stopped())
        return false;
      n = pipe->Read(&block);
    } while (n > 0);
    if (n < 0)
      error = pipe->Error();
    return n == 0;
  }

  static la_int64_t Skip(archive *, void *data, la_int64_t request) {
    TSource &s = *static_cast<TSource *>(data);
    const off_t cur = lseek(s.fd, 0, SEEK_CUR);
    if (cur < 0 || request <= 0)
      return 0; // libarchive reads over what it wants to skip
    const off_t to = std::min<la_int64_t>(cur + request, s.size);
    if (to < cur || lseek(s.fd, to, SEEK_SET) < 0)
      return 0;
    return to - cur;
  }

  static la_int64_t Seek(archive *, void *data, la_int64_t offset, int whence) {
    TSource &s = *static_cast<TSource *>(data);
    const off_t r = lseek(s.fd, offset, whence);
    return r < 0 ? ARCHIVE_FATAL : r;
  }

  static int Close(archive *, void *data) {
    static_cast<TSource *>(data)->CloseFile();
    return ARCHIVE_OK;
  }
};

std::string DecodeArcName(const char *stored) {
  std::string name;
  DecodeArcNameTo(stored, name);
  return name;
}

void EnsureUtf8CType() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (CTypeIsUtf8())
      return;
    std::setlocale(LC_CTYPE, "");
    if (!CTypeIsUtf8())
      std::setlocale(LC_CTYPE, "C.UTF-8");
  });
}

TLibArchiveReader::TLibArchiveReader(TArcDialect formats) : formats_(formats) {
  EnsureUtf8CType();
}

TLibArchiveReader::~TLibArchiveReader() {
  Close();
}

void TLibArchiveReader::Close() {
  if (a_)
    archive_read_free(a_);
  a_ = nullptr;
  pending_ = nullptr;
  source_.reset();
}

bool TLibArchiveReader::Start(bool rawFormat) {
  Close();
  rawFormat_ = rawFormat;
  filter_ = 0;
  source_ = std::make_unique<TSource>();
  source_->fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (source_->fd < 0 || fstat(source_->fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error_ = source_->fd < 0 ? std::strerror(errno) : "not a file";
    source_.reset();
    return false;
  }
  source_->size = st.st_size;
  source_->stop = &stop_;
  // gzip is inflated here, faster than libarchive's filter does it and
  // with the trailers checked; libarchive reads the tar inside.
  if (formats_ == TArcDialect::Tar && StartsWithGzipHeader(source_->fd)) {
    source_->pipe = std::make_unique<TGzipPipe>(source_->fd);
    source_->piped = true;
  }

  a_ = archive_read_new();
  archive_read_support_filter_all(a_);
  if (rawFormat) {
    archive_read_support_format_raw(a_);
  } else {
    switch (formats_) {
    case TArcDialect::Lha:
      archive_read_support_format_lha(a_);
      break;
    case TArcDialect::Zip:
      archive_read_support_format_zip(a_);
      break;
    case TArcDialect::Cab:
      archive_read_support_format_cab(a_);
      break;
    case TArcDialect::Rar:
      archive_read_support_format_rar(a_);
      archive_read_support_format_rar5(a_);
      break;
    case TArcDialect::SevenZip:
      archive_read_support_format_7zip(a_);
      break;
    case TArcDialect::Tar:
      archive_read_support_format_tar(a_);
      archive_read_support_format_cpio(a_);
      archive_read_support_format_ar(a_);
      break;
    }
  }
  archive_read_set_callback_data(a_, source_.get());
  archive_read_set_read_callback(a_, TSource::Read);
  if (!source_->piped) {
    archive_read_set_skip_callback(a_, TSource::Skip);
    archive_read_set_seek_callback(a_, TSource::Seek);
  }
  archive_read_set_close_callback(a_, TSource::Close);
  auto fail = [&](const char *fallback) {
    error_ = archive_error_string(a_) ? archive_error_string(a_) : fallback;
    filter_ = FilterCode();
    Close();
    return false;
  };
  if (archive_read_open1(a_) != ARCHIVE_OK)
    return fail("cannot open");
  // Formats are recognised at the first header.
  pendingResult_ = archive_read_next_header(a_, &pending_);
  if (pendingResult_ == ARCHIVE_FATAL) {
    pending_ = nullptr;
    return fail("not an archive");
  }
  filter_ = FilterCode();
  return true;
}

int TLibArchiveReader::FilterCode() const {
  const int code = archive_filter_code(a_, 0);
  // The pipe's bytes are already inflated.
  return source_->piped && code == ARCHIVE_FILTER_NONE ? ARCHIVE_FILTER_GZIP : code;
}

bool TLibArchiveReader::Open(const std::string &path) {
  path_ = path;
  error_.clear();
  given_.Clear();
  if (Start(false))
    return true;
  // A compressed file that holds no archive is one member, its content.
  if (formats_ == TArcDialect::Tar && filter_ != ARCHIVE_FILTER_NONE &&
      filter_ != ARCHIVE_FILTER_RPM && Start(true))
    return true;
  return false;
}

int TLibArchiveReader::ReadHeader(TArcMember &m) {
  int r;
  archive_entry *e = nullptr;
  if (pending_) {
    r = pendingResult_;
    e = pending_;
    pending_ = nullptr;
  } else {
    r = archive_read_next_header(a_, &e);
  }
  if (r == ARCHIVE_EOF) {
    // The end of the archive is no good end before the compressed data's
    // own checks have passed.
    if (source_ && !source_->DrainPipe()) {
      error_ = source_->error;
      return kArcErrRead;
    }
    return kArcEndOfList;
  }
  if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY || r == ARCHIVE_FAILED || !e) {
    error_ = archive_error_string(a_) ? archive_error_string(a_) : "read error";
    if (source_ && !source_->error.empty())
      error_ = source_->error;
    return kArcErrRead;
  }
  // Field by field, so that the strings keep their room for the next member.
  m.entry = e;
  // The time a lone compressed file's header gives, as libarchive's own
  // filter hands it on.
  if (rawFormat_ && source_ && source_->pipe && source_->pipe->Mtime() != 0)
    archive_entry_set_mtime(e, source_->pipe->Mtime(), 0);
  if (rawFormat_)
    m.name = RawMemberName(path_);
  else
    MemberPathTo(archive_entry_pathname(e), m.name);
  m.symlink.clear();
  m.hardlink.clear();
  const auto type = archive_entry_filetype(e);
  m.isDir = type == AE_IFDIR;
  m.isSymlink = type == AE_IFLNK;
  if (m.isSymlink)
    m.symlink = DecodeArcName(archive_entry_symlink(e));
  if (const char *hard = archive_entry_hardlink(e))
    m.hardlink = MemberPath(hard);
  m.encrypted = archive_entry_is_encrypted(e) != 0;
  m.size = archive_entry_size_is_set(e) && archive_entry_size(e) > 0
               ? static_cast<std::uint64_t>(archive_entry_size(e))
               : 0;
  m.method = MethodOf(archive_format_name(a_));
  return 0;
}

std::int64_t TLibArchiveReader::Position() const {
  if (!source_ || source_->fd < 0)
    return 0;
  if (source_->pipe)
    return source_->pipe->Position();
  const off_t at = lseek(source_->fd, 0, SEEK_CUR);
  return at < 0 ? 0 : at;
}

bool TLibArchiveReader::CheckRest() {
  if (!source_ || source_->DrainPipe())
    return true;
  error_ = source_->error;
  return false;
}

bool TLibArchiveReader::DataCorrupt() const {
  return source_ && source_->pipe && source_->pipe->Corrupt();
}

std::int64_t TLibArchiveReader::FileSize() const {
  return source_ ? source_->size : 0;
}

int TLibArchiveReader::Next(TArcMember &m) {
  if (!a_)
    return kArcErrHandle;
  for (;;) {
    const int rc = ReadHeader(m);
    if (rc != 0)
      return rc;
    // Names are the same when they land on the same path ("a/b", "./a/b",
    // "a//b", and "a\b" once decoded); a name no extraction takes is kept
    // as it stands.
    if (!SafeRelativePath(m.name, key_))
      key_ = m.name;
    if (given_.Insert(key_))
      return 0;
  }
}

} // namespace zyarc
