// Listing and extracting whatever bytes arrive as an archive, of the format
// their content shows (else as 7z), the way the program does: one member by its literal
// name, then every member. Nothing may land outside the target folder, no
// link left in it may lead out, and no path is listed twice.
#include "ArcCommandLine.h"
#include "ArcErrors.h"
#include "ArcSafePath.h"
#include "Archives.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace zyarc;

namespace {

// Every path below root except the target's subtree, with what a write would
// change (kind, size, time), so that a member landing anywhere else, or
// overwriting a file that was there, shows.
std::set<std::string> Snapshot(const std::string &root, const std::string &target) {
  std::set<std::string> seen;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path &p = it->path();
    if (p == target) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    std::string row = p.string() + '|' + std::to_string(int(st.type()));
    if (fs::is_regular_file(st)) {
      row += '|' + std::to_string(it->file_size(sec));
      row += '|' + std::to_string(it->last_write_time(sec).time_since_epoch().count());
    }
    seen.insert(std::move(row));
  }
  return seen;
}

void CheckLinksStayInside(const std::string &target) {
  const std::string root = fs::canonical(target).string();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code lec;
    if (!it->is_symlink(lec))
      continue;
    const std::string to = fs::weakly_canonical(it->path(), lec).string();
    if (lec)
      continue; // a loop leads nowhere
    if (to != root && to.rfind(root + "/", 0) != 0)
      __builtin_trap();
  }
}

void ListAndExtract(const std::string &arc, const std::string &target) {
  TArchiveFile af;
  af.SetFileName(arc); // an unknown extension: the content decides when opened
  int opened;
  try {
    opened = af.OpenArchive(0, 0);
  } catch (const EArchiver &) {
    // No probe answers for 7z: only its extension names it.
    af.SetArchiverType(at7z);
    opened = af.OpenArchive(0, 0);
  }
  if (opened != 0)
    return;
  TArchiveEntryInfo e;
  std::string first;
  std::set<std::string> listed;
  int count = 0;
  for (int rc = af.FindFirst("*.*", e); rc == 0 && count < 100000; rc = af.FindNext(e), ++count) {
    const std::string name(e.FileName, strnlen(e.FileName, sizeof e.FileName));
    if (first.empty() && e.Attribute[0] != 'd')
      first = name;
    // One row per path: a second would be a member no extraction gives.
    // (A name as long as the record's field may be cut short.)
    std::string rel;
    if (name.size() + 1 < sizeof e.FileName && SafeRelativePath(name, rel) &&
        !listed.insert(rel).second)
      __builtin_trap();
  }
  af.CloseArchive();
  TArchiverOptions &o = af.Options();
  o.x = o.n = o.jse = o.jso = 1;
  if (!first.empty()) {
    o.UserFileList = ArcLiteralNameItem(first);
    af.Extract(0, nullptr, target, {nullptr});
  }
  o.UserFileList.clear();
  af.Extract(0, nullptr, target, {nullptr});
}

} // namespace

// libarchive sets aside what a header claims before it reads it (a cpio name
// of 4 GiB in a file of a few hundred bytes). Without the sanitizers that is
// untouched address space and the read then fails; the sanitizers, though,
// spend seconds on such a block. Refused here, as on a machine that does not
// overcommit, the read fails at once the same way.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &root = zyfuzz::tempDir();
  const std::string arc = zyfuzz::writeTempFile(data, size, ".arc");
  const std::string box = root + "/box", target = box + "/target";
  zyfuzz::resetDir(box);
  fs::create_directory(target);
  const std::set<std::string> before = Snapshot(root, target);
  try {
    ListAndExtract(arc, target);
  } catch (const std::exception &) {
    // Unknown formats and missing libraries are refusals, not faults.
  }
  if (Snapshot(root, target) != before)
    __builtin_trap();
  CheckLinksStayInside(target);
  return 0;
}
