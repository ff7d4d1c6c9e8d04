#include "ArcTestFixture.h"

#include "Archives.h"
#include "support/TestEnv.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace arctest {

void WriteArchive(const std::string &path, const std::string &format,
                  const std::vector<TMember> &members) {
  archive *a = archive_write_new();
  if (format == "zip" || format == "zip-store") {
    archive_write_set_format_zip(a);
    if (format == "zip-store")
      archive_write_set_options(a, "zip:compression=store");
  } else if (format == "7z") {
    archive_write_set_format_7zip(a);
  } else if (format == "gnutar") {
    archive_write_set_format_gnutar(a);
  } else {
    archive_write_set_format_pax_restricted(a);
  }
  if (format == "tar.gz")
    archive_write_add_filter_gzip(a);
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

std::string SharedArchive(const std::string &name) {
  return zytest::sharedDir() + "/fixtures/archives/" + name;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<TListed> ListArchive(const std::string &path) {
  zyarc::TArchiveFile af;
  af.SetFileName(path);
  std::vector<TListed> out;
  if (af.OpenArchive(0, 0) != 0)
    return out;
  zyarc::TArchiveEntryInfo e;
  for (int rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e))
    out.push_back({e.FileName, e.OriginalSize64, e.Attribute[0], e.Mode, e.WriteTime});
  af.CloseArchive();
  return out;
}

} // namespace arctest
