#pragma once

// Writes one member of an archive into a file, with a libarchive reader of
// its own: unlike the archiver libraries, which the program shares, it may run
// on any thread, several at once. The member's data goes into a hidden file
// beside the target that is renamed into place when complete, so a reader of
// the target never sees half a member; a failed or stopped extraction leaves
// nothing behind.

#include "ArcCommandLine.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zyarc {

// The libarchive formats that read an archive of this name, by its extension
// as the archive layer tells types; false when the name tells no format that
// libarchive reads (".exe", ARJ, unknown extensions).
bool MemberReaderDialect(const std::string &archive, TArcDialect &dialect);

struct TMemberProgress {
  std::int64_t archiveRead = 0, archiveSize = 0; // of the archive file
  std::uint64_t written = 0, memberSize = 0;     // of the member, 0 until found
};
// Called between reads; answering true stops the extraction.
using TMemberProgressProc = std::function<bool(const TMemberProgress &)>;

// Extracts the member named member (compared with "\" as "/" and without
// "." parts) into root + "/" + its relative path, making the folders between.
// Answers 0, or kArcErrNoFile / kArcErrNotArchive (the archive), kArcErrNoMatch
// (no such member), kArcErrUnsafePath (a name or folder reaching outside
// root, a link), kArcErrPassword (encrypted), kArcErrRead, kArcErrWrite,
// kArcErrAborted (stopped); message receives the library's words on errors.
int ExtractMemberFile(TArcDialect dialect, const std::string &archive, const std::string &member,
                      const std::string &root, const TMemberProgressProc &progress,
                      std::string &message);

} // namespace zyarc
