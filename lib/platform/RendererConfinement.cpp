#include "RendererConfinement.h"

#include "UniqueFd.h"

#include <linux/landlock.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Newer than the kernel headers of the oldest system the program builds on;
// the kernel's numbers do not change.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace zy {

namespace {

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// What applies to a file, not a folder; any other right on a file's rule is
// refused by the kernel.
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// Every right the kernel of this ABI can deny. Device ioctls (ABI 5) stay
// unhandled: they need an open device, which the rules govern already.
std::uint64_t handledRights(int abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // ABI 1: bits 0 to 12
  if (abi >= 2)
    rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3)
    rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  return rights;
}

std::uint64_t rightsFor(AllowedPath::Access access, std::uint64_t handled) {
  switch (access) {
  case AllowedPath::Read:
    return kRead;
  case AllowedPath::ReadRun:
    return kRead | LANDLOCK_ACCESS_FS_EXECUTE;
  case AllowedPath::ReadWrite:
    return handled;
  }
  return 0;
}

} // namespace

int LandlockAbi() {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

Confinement ConfineFileAccess(const std::vector<AllowedPath> &allowed) {
  const int abi = LandlockAbi();
  if (abi == 0)
    return Confinement::Unsupported;
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = handledRights(abi);
  const UniqueFd ruleset(
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
  if (ruleset.get() < 0)
    return Confinement::Failed;

  for (const AllowedPath &entry : allowed) {
    const UniqueFd target(::open(entry.path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (target.get() < 0 || ::fstat(target.get(), &st) != 0)
      continue;
    landlock_path_beneath_attr rule{};
    rule.parent_fd = target.get();
    rule.allowed_access = rightsFor(entry.access, attr.handled_access_fs) & attr.handled_access_fs;
    if (!S_ISDIR(st.st_mode))
      rule.allowed_access &= kFileRights;
    if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
      return Confinement::Failed;
  }

  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return Confinement::Failed;
  if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
    return Confinement::Failed;
  return Confinement::Applied;
}

std::vector<AllowedPath> WebRendererPaths(const std::function<const char *(const char *)> &getenv) {
  std::vector<AllowedPath> paths = {
      {"/usr", AllowedPath::ReadRun},
      {"/lib", AllowedPath::ReadRun},
      {"/lib64", AllowedPath::ReadRun},
      {"/etc/ld.so.cache", AllowedPath::Read},
      {"/etc/locale.alias", AllowedPath::Read},
      {"/etc/localtime", AllowedPath::Read},
      {"/etc/fonts", AllowedPath::Read},
      {"/var/cache/fontconfig", AllowedPath::Read},
      {"/sys/devices/system/cpu", AllowedPath::Read},
      {"/dev/urandom", AllowedPath::Read},
      {"/dev/null", AllowedPath::ReadWrite},
      {"/dev/shm", AllowedPath::ReadWrite},
  };
  // An XDG folder is absolute or not set; relative, it is left out.
  const auto folder = [&](const char *name, const char *fallback) -> std::string {
    const char *value = getenv(name);
    if (value && value[0] == '/')
      return value;
    const char *home = getenv("HOME");
    if ((value && value[0]) || !fallback || !home || home[0] != '/')
      return {};
    return std::string(home) + fallback;
  };
  const auto add = [&](const std::string &base, const char *sub) {
    if (!base.empty())
      paths.push_back({base + sub, AllowedPath::Read});
  };
  add(folder("HOME", nullptr), "/.fonts");
  add(folder("XDG_DATA_HOME", "/.local/share"), "/fonts");
  add(folder("XDG_CONFIG_HOME", "/.config"), "/fontconfig");
  add(folder("XDG_CACHE_HOME", "/.cache"), "/fontconfig");
  return paths;
}

} // namespace zy
