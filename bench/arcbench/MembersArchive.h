#pragma once

// The archive of 50,000 small members both archive benchmarks list: members
// in folders of a project tree, each a line of text, times one minute apart
// over five weeks, as files edited over a project's life.

#include "ProcessRun.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zybench {

inline constexpr int kArchiveMembers = 50000;

inline std::string ArchiveMemberName(int i) {
  return "project/part" + std::to_string(i / 5000) + "/folder" + std::to_string(i / 250 % 20) +
         "/member" + std::to_string(i) + (i % 3 ? ".txt" : ".dat");
}

// Made once: an existing file is kept. A ZIP's members are stored when
// stored is set (deflating 50,000 tiny members costs minutes here), else
// deflated; otherwise a gzip-compressed tar.
inline void MakeMembersArchive(const std::string &path, bool zip, bool stored = false) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    return;
  const double t0 = NowMs();
  const std::string part = path + ".part";
  archive *a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
    if (stored)
      archive_write_set_options(a, "zip:compression=store");
  } else {
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
  }
  if (archive_write_open_filename(a, part.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "cannot write %s\n", part.c_str());
    std::exit(1);
  }
  for (int i = 0; i < kArchiveMembers; ++i) {
    const std::string body = "member " + std::to_string(i) + " of the bench archive\n";
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, ArchiveMemberName(i).c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 1690000000 + i * 61, 0);
    archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
    archive_write_header(a, e);
    archive_write_data(a, body.data(), body.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  std::rename(part.c_str(), path.c_str());
  std::fprintf(stderr, "made %s in %.1f s\n", path.c_str(), (NowMs() - t0) / 1000);
}

} // namespace zybench
