/*
 * Writes archives to disk for the tests and runs the archive layer over such files. The two
 * writers leave a finished file at a path, and the extracting and listing helpers take such a path
 * and open it with a new TArchiveFile on each call, so no options or open archive carry over. A
 * writer that cannot open or extend its file throws, whereas the helpers built on TArchiveFile
 * report failure by a return code or an empty list.
 */
#include "ArcTestFixture.h"

#include "ArcCommandLine.h"
#include "Archives.h"
#include "support/TestEnv.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace arctest {

void WriteArchive(const std::string &path, const std::string &format,
                  const std::vector<TMember> &members) {
  // "<format>" or "<format>.<filter>".
  const size_t dot = format.find('.');
  // "tar.gz" gives kind "tar" and filter "gz". Without a dot the length is npos, which takes the
  // whole string.
  const std::string kind = format.substr(0, dot);
  const std::string filter = dot == std::string::npos ? "" : format.substr(dot + 1);
  archive *a = archive_write_new();
  if (kind == "zip" || kind == "zip-store") {
    archive_write_set_format_zip(a);
    if (kind == "zip-store")
      archive_write_set_options(a, "zip:compression=store");
  } else if (kind == "7z") {
    archive_write_set_format_7zip(a);
  } else if (kind == "gnutar") {
    archive_write_set_format_gnutar(a);
  } else if (kind == "cpio") {
    archive_write_set_format_cpio_newc(a);
  } else if (kind == "ar") {
    archive_write_set_format_ar_svr4(a);
  } else if (kind == "ar-bsd") {
    archive_write_set_format_ar_bsd(a);
  } else if (kind == "raw") {
    archive_write_set_format_raw(a);
  } else {
    // "tar" has no branch of its own and ends here, as does any kind not named above.
    archive_write_set_format_pax_restricted(a);
  }
  if (filter == "gz")
    archive_write_add_filter_gzip(a);
  else if (filter == "bz2")
    archive_write_add_filter_bzip2(a);
  else if (filter == "Z")
    archive_write_add_filter_compress(a);
  // libarchive needs the format and filters chosen before the archive is opened.
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + path);
  for (const TMember &m : members) {
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_mtime(e, m.mtime, 0);
    switch (m.kind) {
    case TMember::File:
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(m.content.size()));
      break;
    case TMember::Dir:
      archive_entry_set_filetype(e, AE_IFDIR);
      archive_entry_set_perm(e, 0755);
      break;
    case TMember::Symlink:
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_perm(e, 0777);
      archive_entry_set_symlink(e, m.link.c_str());
      break;
    case TMember::Hardlink:
      // A hard link is a regular file entry with a link target; it gets no size, and no data is
      // written for it below.
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_hardlink(e, m.link.c_str());
      break;
    }
    archive_write_header(a, e);
    if (m.kind == TMember::File && !m.content.empty())
      archive_write_data(a, m.content.data(), m.content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

void WriteHugeMemberTar(const std::string &path, const std::string &name, std::uint64_t size) {
  char h[512] = {};
  std::snprintf(h, 100, "%s", name.c_str());
  std::snprintf(h + 100, 8, "%07o", 0644);
  std::snprintf(h + 108, 8, "%07o", 0);
  std::snprintf(h + 116, 8, "%07o", 0);
  // Eleven octal digits hold sizes below 8 GiB: 5 GiB becomes 50000000000. A larger size would
  // lose its last digit.
  std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(h + 136, 12, "%011o", 1700000000);
  // The checksum is taken with its own field counted as eight spaces, so they must be in place
  // before the sum.
  std::memset(h + 148, ' ', 8);
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  unsigned sum = 0;
  for (unsigned char c : h)
    sum += c;
  // Six digits and a NUL fill seven bytes; the eighth keeps its space from the memset.
  std::snprintf(h + 148, 8, "%06o", sum);
  // The temporary stream closes at the end of this statement, so the header is on disk before
  // truncate lengthens the file.
  std::ofstream(path, std::ios::binary).write(h, sizeof h);
  // The data rounded up to whole blocks, then two zero blocks.
  const std::uint64_t total = 512 + (size + 511) / 512 * 512 + 1024;
  if (truncate(path.c_str(), static_cast<off_t>(total)) != 0)
    throw std::runtime_error("cannot extend " + path);
}

std::string SharedArchive(const std::string &name) {
  return zytest::sharedDir() + "/fixtures/archives/" + name;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a symlink whose target is missing still exists here.
  return lstat(path.c_str(), &st) == 0;
}

int ExtractMember(const std::string &archive, const std::string &member, const std::string &dest,
                  std::string *command) {
  zyarc::TArchiveFile af;
  af.Options().x = 1;
  af.Options().n = 1;
  af.Options().jse = 1;
  af.Options().jso = 1;
  af.Options().UserFileList = zyarc::ArcLiteralNameItem(member);
  af.SetFileName(archive);
  const int rc = af.Extract(0, nullptr, dest, {nullptr});
  if (command)
    *command = af.CommandLine();
  return rc;
}

int ExtractAll(const std::string &archive, const std::string &dest) {
  zyarc::TArchiveFile af;
  af.Options().jse = 1;
  af.Options().jso = 1;
  af.SetFileName(archive);
  return af.Extract(0, nullptr, dest, {nullptr});
}

std::vector<TListed> ListArchive(const std::string &path) {
  zyarc::TArchiveFile af;
  af.SetFileName(path);
  std::vector<TListed> out;
  // An archive that fails to open gives the same empty list as one without members.
  if (af.OpenArchive(0, 0) != 0)
    return out;
  zyarc::TArchiveEntryInfo e;
  for (int rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e))
    out.push_back({e.FileName, e.OriginalSize64, e.Attribute[0], e.Mode, e.WriteTime});
  af.CloseArchive();
  return out;
}

} // namespace arctest
