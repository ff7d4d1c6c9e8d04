#pragma once

// Helpers shared by the archive tests: archives written with libarchive's
// writer, and the shared fixture archives.

#include "ArcRecords.h"

#include <string>
#include <vector>

namespace arctest {

struct TMember {
  enum Kind { File, Dir, Symlink, Hardlink };
  TMember(std::string name, std::string content = {}, Kind kind = File, std::string link = {},
          long long mtime = 1700000000)
      : name(std::move(name)), content(std::move(content)), kind(kind), link(std::move(link)),
        mtime(mtime) {}

  std::string name;
  std::string content;
  Kind kind;
  std::string link; // target of a link
  long long mtime;
};

// format: "zip", "zip-store", "7z", "tar" (pax), "gnutar", "cpio", "ar"
// (System V), "ar-bsd" or "raw" (one member: a lone compressed file), each
// optionally followed by ".gz", ".bz2" or ".Z"; names are written as given.
void WriteArchive(const std::string &path, const std::string &format,
                  const std::vector<TMember> &members);

// A ustar archive of one member whose header claims size bytes; the data is
// a hole of a sparse file, so sizes beyond 4 GiB cost no disk space.
void WriteHugeMemberTar(const std::string &path, const std::string &name, std::uint64_t size);

// ../shared/fixtures/archives/<name>
std::string SharedArchive(const std::string &name);

std::string ReadFile(const std::string &path);

// One member, named in UserFileList as a literal name, as the data module
// asks for it; command receives the command line used.
int ExtractMember(const std::string &archive, const std::string &member, const std::string &dest,
                  std::string *command = nullptr);
// Every member, with folders.
int ExtractAll(const std::string &archive, const std::string &dest);
bool Exists(const std::string &path);

// Every member path listed through a fresh TArchiveFile ("*.*").
struct TListed {
  std::string name;
  std::uint64_t size;
  char attribute;
  std::string mode;
  zyarc::TFileTime writeTime;
};
std::vector<TListed> ListArchive(const std::string &path);

} // namespace arctest
