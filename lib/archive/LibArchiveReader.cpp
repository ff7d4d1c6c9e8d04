#include "LibArchiveReader.h"

#include "ArcBackend.h"
#include "SjisCodec.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>

namespace zyarc {

namespace {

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

TLibArchiveReader::~TLibArchiveReader() { Close(); }

void TLibArchiveReader::Close() {
  if (a_)
    archive_read_free(a_);
  a_ = nullptr;
  pending_ = nullptr;
}

bool TLibArchiveReader::Start(bool rawFormat, bool rawNames) {
  Close();
  rawFormat_ = rawFormat;
  rawNames_ = rawNames;
  index_ = 0;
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
  if (!rawNames)
    archive_read_set_options(a_, "hdrcharset=CP932");
  if (archive_read_open_filename(a_, path_.c_str(), 64 * 1024) != ARCHIVE_OK) {
    error_ = archive_error_string(a_) ? archive_error_string(a_) : "cannot open";
    filter_ = archive_filter_code(a_, 0);
    Close();
    return false;
  }
  // Formats are recognised at the first header.
  pendingResult_ = archive_read_next_header(a_, &pending_);
  if (pendingResult_ == ARCHIVE_FATAL) {
    error_ = archive_error_string(a_) ? archive_error_string(a_) : "not an archive";
    pending_ = nullptr;
    filter_ = archive_filter_code(a_, 0);
    Close();
    return false;
  }
  filter_ = archive_filter_code(a_, 0);
  return true;
}

bool TLibArchiveReader::Open(const std::string &path) {
  path_ = path;
  error_.clear();
  if (Start(false, false))
    return true;
  // A compressed file that holds no archive is one member, its content.
  if (formats_ == TArcDialect::Tar && filter_ != ARCHIVE_FILTER_NONE &&
      filter_ != ARCHIVE_FILTER_RPM && Start(true, false))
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
  if (r == ARCHIVE_EOF)
    return kArcEndOfList;
  if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY || r == ARCHIVE_FAILED || !e) {
    error_ = archive_error_string(a_) ? archive_error_string(a_) : "read error";
    return kArcErrRead;
  }
  ++index_;
  m = TArcMember{};
  m.entry = e;
  const char *name = archive_entry_pathname(e);
  if (!name && !rawNames_) {
    // Names that are no CP932: read the archive again taking names as stored.
    const long seen = index_ - 1;
    if (!Start(rawFormat_, true))
      return kArcErrRead;
    for (long i = 0; i < seen; ++i) {
      archive_entry *skip;
      if (i == 0 && pending_) {
        pending_ = nullptr;
        continue;
      }
      if (archive_read_next_header(a_, &skip) < ARCHIVE_WARN)
        return kArcErrRead;
    }
    index_ = seen;
    return ReadHeader(m);
  }
  if (rawFormat_) {
    m.name = RawMemberName(path_);
  } else if (name) {
    m.name = name;
    if (rawNames_ && !zy::IsValidUtf8(m.name))
      m.name = zy::SjisToUtf8(m.name);
    for (char &c : m.name)
      if (c == '\\')
        c = '/';
  }
  const auto type = archive_entry_filetype(e);
  m.isDir = type == AE_IFDIR;
  m.isSymlink = type == AE_IFLNK;
  m.encrypted = archive_entry_is_encrypted(e) != 0;
  m.size = archive_entry_size_is_set(e) && archive_entry_size(e) > 0
               ? static_cast<std::uint64_t>(archive_entry_size(e))
               : 0;
  m.method = MethodOf(archive_format_name(a_));
  return 0;
}

int TLibArchiveReader::Next(TArcMember &m) {
  if (!a_)
    return kArcErrHandle;
  return ReadHeader(m);
}

} // namespace zyarc
