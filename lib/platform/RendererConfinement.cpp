#include "RendererConfinement.h"

#include "UniqueFd.h"

#include <linux/audit.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

// Newer than the kernel headers of the oldest system the program builds on;
// the kernel's numbers do not change.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

#if defined(__x86_64__)
#define ZY_NATIVE_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define ZY_NATIVE_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

namespace zy {

namespace {

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// What applies to a file, not a folder; any other right on a file's rule is
// refused by the kernel.
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// The ruleset's attributes as the newest kernels read them; an older kernel
// is handed only the part it knows.
struct RulesetAttr {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

std::size_t rulesetAttrSize(int abi) {
  if (abi >= 6)
    return sizeof(RulesetAttr);
  if (abi >= 4)
    return offsetof(RulesetAttr, scoped);
  return offsetof(RulesetAttr, handledAccessNet);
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

// Writes a seccomp program. Each rule starts by loading the system call's
// number, so that rules stand on their own.
class FilterWriter {
public:
  explicit FilterWriter(SyscallFilter &filter) : m_filter(filter) {}

  void add(std::uint16_t code, std::uint32_t k, std::uint8_t jt = 0, std::uint8_t jf = 0) {
    if (m_filter.size < m_filter.code.size())
      m_filter.code[m_filter.size] = {code, jt, jf, k};
    ++m_filter.size; // past the end: the program is refused as a whole
  }
  void loadNr() { add(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)); }
  // The low 32 bits, all that an int argument has.
  void loadArg(int index) {
    const std::uint32_t low = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0;
    add(BPF_LD | BPF_W | BPF_ABS,
        static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index + low));
  }
  void ret(std::uint32_t action) { add(BPF_RET | BPF_K, action); }

  void refuse(long nr) {
    loadNr();
    add(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1);
    ret(kRefuse);
  }
  // The system call nr goes through only when its first argument is value.
  void onlyWithFirstArg(long nr, std::uint32_t value) {
    loadNr();
    add(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 4);
    loadArg(0);
    add(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1);
    ret(SECCOMP_RET_ALLOW);
    ret(kRefuse);
  }

  // The system call nr is refused when argument index (its low 32 bits,
  // as the kernel reads a command or a pid) is one of values.
  void refuseWhenArg(long nr, int index, std::initializer_list<std::uint32_t> values) {
    const auto count = static_cast<std::uint8_t>(values.size());
    loadNr();
    add(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, count + 3);
    loadArg(index);
    std::uint8_t left = count;
    for (const std::uint32_t value : values)
      add(BPF_JMP | BPF_JEQ | BPF_K, value, --left + 1, 0);
    ret(SECCOMP_RET_ALLOW);
    ret(kRefuse);
  }

  static constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);

private:
  SyscallFilter &m_filter;
};

constexpr int kForkedUnconfined = 125;

// In each process a confined zygote forks, before it runs anything.
void confineForkedRenderer() {
  if (!ApplySyscallFilter(RendererSyscallFilter(::getpid())))
    ::_exit(kForkedUnconfined);
}

} // namespace

int LandlockAbi() {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

LandlockRights HandledRights(int abi) {
  LandlockRights rights;
  if (abi < 1)
    return rights;
  rights.fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // ABI 1: bits 0 to 12
  if (abi >= 2)
    rights.fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3)
    rights.fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 4)
    rights.net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
  if (abi >= 6)
    rights.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
  return rights;
}

Confinement ConfineWithLandlock(const std::vector<AllowedPath> &allowed, int abi) {
  if (abi <= 0)
    return Confinement::Unsupported;
  // Without CAP_SYS_ADMIN the kernel confines only a process that can gain
  // no privileges.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return Confinement::Failed;
  const LandlockRights handled = HandledRights(abi);
  const RulesetAttr attr{handled.fs, handled.net, handled.scoped};
  // No TCP port is named: none can be bound or connected to.
  const UniqueFd ruleset(
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, rulesetAttrSize(abi), 0)));
  if (ruleset.get() < 0)
    return Confinement::Failed;

  for (const AllowedPath &entry : allowed) {
    const UniqueFd target(::open(entry.path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (target.get() < 0 || ::fstat(target.get(), &st) != 0)
      continue;
    landlock_path_beneath_attr rule{};
    rule.parent_fd = target.get();
    rule.allowed_access = rightsFor(entry.access, handled.fs) & handled.fs;
    if (!S_ISDIR(st.st_mode))
      rule.allowed_access &= kFileRights;
    if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
      return Confinement::Failed;
  }

  if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
    return Confinement::Failed;
  return Confinement::Applied;
}

SyscallFilter RendererSyscallFilter(pid_t self) {
  SyscallFilter filter;
  FilterWriter w(filter);
#ifdef ZY_NATIVE_AUDIT_ARCH
  // The numbers below are the native ABI's; another ABI's call is no
  // renderer's.
  w.add(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  w.add(BPF_JMP | BPF_JEQ | BPF_K, ZY_NATIVE_AUDIT_ARCH, 1, 0);
  w.ret(SECCOMP_RET_KILL_PROCESS);
#if defined(__x86_64__)
  w.loadNr();
  w.add(BPF_JMP | BPF_JSET | BPF_K, __X32_SYSCALL_BIT, 0, 1);
  w.ret(SECCOMP_RET_KILL_PROCESS);
#endif
  for (const long nr :
       {SYS_socket, SYS_connect, SYS_bind, SYS_listen, SYS_accept, SYS_accept4, SYS_io_uring_setup,
        SYS_io_uring_enter, SYS_io_uring_register, SYS_ptrace, SYS_process_vm_readv,
        SYS_process_vm_writev, SYS_pidfd_getfd, SYS_pidfd_send_signal, SYS_open_by_handle_at})
    w.refuse(nr);

  // socketpair: unix stream and packet sockets only.
  w.loadNr();
  w.add(BPF_JMP | BPF_JEQ | BPF_K, SYS_socketpair, 0, 8);
  w.loadArg(0);
  w.add(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 4);
  w.loadArg(1);
  w.add(BPF_ALU | BPF_AND | BPF_K, ~std::uint32_t(SOCK_NONBLOCK | SOCK_CLOEXEC));
  w.add(BPF_JMP | BPF_JEQ | BPF_K, SOCK_STREAM, 2, 0);
  w.add(BPF_JMP | BPF_JEQ | BPF_K, SOCK_SEQPACKET, 1, 0);
  w.ret(FilterWriter::kRefuse);
  w.ret(SECCOMP_RET_ALLOW);

  // Signals (the first argument is the target process, or for tkill the
  // thread): the process self only, so no group and not every process.
  for (const long nr :
       {SYS_kill, SYS_tkill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo})
    w.onlyWithFirstArg(nr, static_cast<std::uint32_t>(self));

  // A descriptor's owner is signalled (SIGIO, SIGURG) by the kernel, as the
  // owner's process could not be by kill; a terminal's input reaches the
  // shell that reads it.
  w.refuseWhenArg(SYS_fcntl, 1, {F_SETOWN, F_SETOWN_EX});
  w.refuseWhenArg(SYS_ioctl, 1, {FIOSETOWN, SIOCSPGRP, TIOCSTI, TIOCLINUX});
  // A CPU limit lowered below what a process has spent signals it (SIGXCPU,
  // then SIGKILL): limits of the process self only.
  w.loadNr();
  w.add(BPF_JMP | BPF_JEQ | BPF_K, SYS_prlimit64, 0, 5);
  w.loadArg(0);
  w.add(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0);
  w.add(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(self), 0, 1);
  w.ret(SECCOMP_RET_ALLOW);
  w.ret(FilterWriter::kRefuse);
  w.ret(SECCOMP_RET_ALLOW);
#else
  // An architecture whose numbers the filter does not know: no program,
  // which ApplySyscallFilter refuses, so that no renderer runs unfiltered.
  (void)self;
#endif
  return filter;
}

bool ApplySyscallFilter(const SyscallFilter &filter) {
  if (filter.size == 0 || filter.size > filter.code.size())
    return false;
  sock_fprog program{filter.size, const_cast<sock_filter *>(filter.code.data())};
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

Confinement ConfineRenderer(const std::vector<AllowedPath> &allowed, RendererRole role) {
  const Confinement landlock = ConfineWithLandlock(allowed);
  if (landlock != Confinement::Applied)
    return landlock;
  if (role == RendererRole::Zygote &&
      ::pthread_atfork(nullptr, nullptr, &confineForkedRenderer) != 0)
    return Confinement::FilterRefused;
  if (!ApplySyscallFilter(RendererSyscallFilter(::getpid())))
    return Confinement::FilterRefused;
  return Confinement::Applied;
}

bool IsEngineSwitch(std::string_view word, std::string_view name) {
  if (word.starts_with("--"))
    word.remove_prefix(2);
  else if (word.starts_with('-'))
    word.remove_prefix(1);
  else
    return false;
  return word.starts_with(name) && (word.size() == name.size() || word[name.size()] == '=');
}

Confinement ProbeRendererConfinement(const std::vector<AllowedPath> &allowed) {
  const pid_t pid = ::fork();
  if (pid < 0)
    return Confinement::Failed;
  if (pid == 0) {
    Confinement got = ConfineRenderer(allowed, RendererRole::Renderer);
    if (got == Confinement::Applied) {
      // What a renderer is to be refused, as the kernel answers it.
      const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sock >= 0 || root >= 0)
        got = Confinement::Failed;
    }
    ::_exit(static_cast<int>(got));
  }
  int status = 0;
  pid_t waited;
  do
    waited = ::waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status))
    return Confinement::Failed;
  switch (WEXITSTATUS(status)) {
  case static_cast<int>(Confinement::Applied):
    return Confinement::Applied;
  case static_cast<int>(Confinement::Unsupported):
    return Confinement::Unsupported;
  case static_cast<int>(Confinement::FilterRefused):
    return Confinement::FilterRefused;
  default:
    return Confinement::Failed;
  }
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
