#include "lib/platform/RendererConfinement.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/seccomp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/TestEnv.h"

namespace {

using zy::AllowedPath;
using zy::Confinement;

void WriteFile(const std::string &path) {
  std::ofstream(path) << "secret";
}

// 0 when the file opens for reading, else the errno.
int OpenRead(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  ::close(fd);
  return 0;
}

int ListDir(const std::string &path) {
  DIR *dir = ::opendir(path.c_str());
  if (!dir)
    return errno;
  ::closedir(dir);
  return 0;
}

int MakeFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  ::close(fd);
  return 0;
}

// The answer of OpenRead in a child forked by the calling thread.
int OpenReadInChild(const std::string &path) {
  const pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(OpenRead(path) == 0 ? 0 : 1);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// Runs body on a thread of its own, which the rules then bind (Landlock binds
// the thread that asks and what it starts, never the rest of the process).
template <typename Body> void OnConfinedThread(const std::vector<AllowedPath> &allowed, Body body) {
  bool ran = false;
  std::thread([&] {
    ASSERT_EQ(zy::ConfineWithLandlock(allowed), Confinement::Applied);
    EXPECT_EQ(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0), 1);
    body();
    ran = true;
  }).join();
  EXPECT_TRUE(ran);
}

class RendererConfinementTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (zy::LandlockAbi() == 0)
      GTEST_SKIP() << "no Landlock in this kernel";
    root_ = zytest::makeTempDir("confine");
    for (const char *dir : {"/system", "/shm", "/home"})
      ASSERT_EQ(::mkdir((root_ + dir).c_str(), 0700), 0);
    for (const char *file : {"/system/lib.txt", "/home/id_key", "/home/fonts.conf"})
      WriteFile(root_ + file);
  }
  std::string root_;
};

TEST_F(RendererConfinementTest, ReadsAndWritesOnlyBeneathWhatItNames) {
  const std::vector<AllowedPath> allowed = {
      {root_ + "/system", AllowedPath::ReadRun},
      {root_ + "/shm", AllowedPath::ReadWrite},
      {root_ + "/home/fonts.conf", AllowedPath::Read}, // one file, not its folder
      {root_ + "/absent", AllowedPath::Read},          // left out, not an error
      {"/proc", AllowedPath::Read},                    // for the path through it below
  };
  OnConfinedThread(allowed, [&] {
    EXPECT_EQ(OpenRead(root_ + "/system/lib.txt"), 0);
    EXPECT_EQ(ListDir(root_ + "/system"), 0);
    EXPECT_EQ(OpenRead(root_ + "/home/fonts.conf"), 0);
    EXPECT_EQ(MakeFile(root_ + "/shm/segment"), 0);

    EXPECT_EQ(OpenRead(root_ + "/home/id_key"), EACCES);
    EXPECT_EQ(ListDir(root_ + "/home"), EACCES);
    EXPECT_EQ(ListDir(root_), EACCES);
    EXPECT_EQ(MakeFile(root_ + "/system/new.txt"), EACCES);
    EXPECT_EQ(MakeFile(root_ + "/home/new.txt"), EACCES);
    // By another name the file is still where it is.
    EXPECT_EQ(OpenRead(root_ + "/system/../home/id_key"), EACCES);
    EXPECT_EQ(::symlink((root_ + "/home/id_key").c_str(), (root_ + "/shm/link").c_str()), 0);
    EXPECT_EQ(OpenRead(root_ + "/shm/link"), EACCES);

    // A process started from here inherits the rules.
    EXPECT_EQ(OpenReadInChild(root_ + "/system/lib.txt"), 0);
    EXPECT_EQ(OpenReadInChild(root_ + "/home/id_key"), 1);
    // A path through /proc leads to the file itself, which stays closed.
    EXPECT_EQ(
        OpenReadInChild("/proc/" + std::to_string(::getpid()) + "/root" + root_ + "/home/id_key"),
        1);
  });
  // The rest of the process is as it was.
  EXPECT_EQ(OpenRead(root_ + "/home/id_key"), 0);
}

TEST_F(RendererConfinementTest, NothingNamedReadsNothing) {
  OnConfinedThread({}, [&] {
    EXPECT_EQ(OpenRead(root_ + "/system/lib.txt"), EACCES);
    EXPECT_EQ(OpenReadInChild(root_ + "/system/lib.txt"), 1);
  });
}

// Of a home, only the fonts and the font settings; an XDG folder that is not
// absolute counts as unset, as the XDG rules have it.
TEST(WebRendererPathsTest, OfAHomeOnlyFontsAndFontSettings) {
  struct Case {
    const char *name;
    std::map<std::string, std::string> env;
    std::set<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"home only",
       {{"HOME", "/h"}},
       {"/h/.fonts", "/h/.local/share/fonts", "/h/.config/fontconfig", "/h/.cache/fontconfig"}},
      {"XDG folders",
       {{"HOME", "/h"},
        {"XDG_DATA_HOME", "/d"},
        {"XDG_CONFIG_HOME", "/c"},
        {"XDG_CACHE_HOME", "/k"}},
       {"/h/.fonts", "/d/fonts", "/c/fontconfig", "/k/fontconfig"}},
      {"relative XDG folders",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "d"}, {"XDG_CACHE_HOME", ""}},
       {"/h/.fonts", "/h/.config/fontconfig", "/h/.cache/fontconfig"}},
      {"relative home", {{"HOME", "h"}}, {}},
      {"nothing set", {}, {}},
  };
  const auto pathsFor = [](const std::map<std::string, std::string> &env) {
    std::map<std::string, AllowedPath::Access> paths;
    for (const AllowedPath &p : zy::WebRendererPaths([&](const char *name) {
           const auto it = env.find(name);
           return it == env.end() ? nullptr : it->second.c_str();
         }))
      paths[p.path] = p.access;
    return paths;
  };
  const auto system = pathsFor({});
  // /proc would open other processes' environments.
  for (const char *whole :
       {"/", "/home", "/root", "/tmp", "/etc", "/var", "/run", "/mnt", "/proc", "/dev", "/sys"})
    EXPECT_FALSE(system.contains(whole)) << whole;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> personal;
    for (const auto &[path, access] : pathsFor(c.env))
      if (!system.contains(path)) {
        personal.insert(path);
        EXPECT_EQ(access, AllowedPath::Read) << path;
      }
    EXPECT_EQ(personal, c.expected);
  }
}

// ---- in forked children: the rules bind the child and go with it

// What a child reported and how it ended.
struct ChildEnd {
  std::string report; // what body answered: "" when all held
  int status = -1;    // waitpid's status; -1 when it did not end in time
  bool Clean() const { return status == 0 && report.empty(); }
  std::string Why() const {
    if (status < 0)
      return "the child did not end";
    if (WIFSIGNALED(status))
      return "the child ended by signal " + std::to_string(WTERMSIG(status)) + "; " + report;
    return report;
  }
};

// Waits for pid up to a bound, then ends it.
int WaitBounded(pid_t pid, int boundMs = 20000) {
  int status = 0;
  for (int waited = 0; waited < boundMs; waited += 10) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid)
      return status;
    if (got < 0)
      return -1;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Runs body in a forked child; body answers what did not hold ("" when all
// did), which reaches the parent through a pipe.
template <typename Body> ChildEnd InChild(Body body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return {"no pipe", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string report = body();
    if (!report.empty() && ::write(fds[1], report.data(), report.size()) < 0)
      ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  end.status = pid < 0 ? -1 : WaitBounded(pid);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    end.report.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  return end;
}

// Collects what did not hold.
struct Report {
  std::string text;
  void Check(bool held, const std::string &what) {
    if (!held)
      text += what + "; ";
  }
};

// A listener the parent keeps: it tells afterwards whether anyone
// connected. Unix listeners have a path or an abstract name.
class Listener {
public:
  static Listener Tcp() {
    Listener l(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(l.fd, reinterpret_cast<sockaddr *>(&a), size) != 0 ||
        ::getsockname(l.fd, reinterpret_cast<sockaddr *>(&a), &size) != 0 || ::listen(l.fd, 8))
      l.fd = -1;
    l.port = ntohs(a.sin_port);
    return l;
  }
  static Listener Unix(const std::string &name) { // abstract when it starts with '@'
    Listener l(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    l.address.sun_family = AF_UNIX;
    std::memcpy(l.address.sun_path, name.data(), std::min(name.size(), sizeof l.address.sun_path));
    if (name[0] == '@')
      l.address.sun_path[0] = '\0';
    l.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(l.fd, reinterpret_cast<const sockaddr *>(&l.address), l.size) != 0 ||
        ::listen(l.fd, 8) != 0)
      l.fd = -1;
    return l;
  }
  Listener(Listener &&other) noexcept
      : fd(std::exchange(other.fd, -1)), port(other.port), address(other.address),
        size(other.size) {}
  ~Listener() {
    if (fd >= 0)
      ::close(fd);
  }
  // Whether a connection waits to be taken.
  bool Connected() const {
    const int taken = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (taken < 0)
      return false;
    ::close(taken);
    return true;
  }
  // 0 when a new unix stream socket connects to it, else the errno.
  int ConnectUnix(int sock) const {
    return ::connect(sock, reinterpret_cast<const sockaddr *>(&address), size) == 0 ? 0 : errno;
  }
  int ConnectTcp() const {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
      return errno;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int got = ::connect(sock, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 ? 0 : errno;
    ::close(sock);
    return got;
  }

  int fd;
  unsigned short port = 0;
  sockaddr_un address{};
  socklen_t size = 0;

private:
  explicit Listener(int f) : fd(f) {}
};

int Errno(long result) {
  return result < 0 ? errno : 0;
}

volatile sig_atomic_t g_signalled = 0;

class RendererChildTest : public RendererConfinementTest {
protected:
  // The paths of the tests above: the system folder read, the shared memory
  // folder written, nothing of the home.
  std::vector<AllowedPath> Allowed() const {
    return {{root_ + "/system", AllowedPath::ReadRun},
            {root_ + "/shm", AllowedPath::ReadWrite},
            {"/usr", AllowedPath::ReadRun},
            {"/lib", AllowedPath::ReadRun},
            {"/lib64", AllowedPath::ReadRun},
            {"/etc/ld.so.cache", AllowedPath::Read}};
  }
};

// The rights each ABI handles: the file rights it knows but device ioctls,
// TCP from ABI 4, the scopes from ABI 6; truncation from ABI 3, which older
// kernels (6.2 to 6.6) have.
TEST(LandlockRightsTest, WhatEachAbiHandles) {
  constexpr std::uint64_t abi1 = (1ULL << 13) - 1, refer = 1ULL << 13, truncate = 1ULL << 14;
  const std::map<int, zy::LandlockRights> expected = {
      {0, {}},
      {1, {abi1, 0, 0}},
      {2, {abi1 | refer, 0, 0}},
      {3, {abi1 | refer | truncate, 0, 0}},
      {4, {abi1 | refer | truncate, 3, 0}},
      {5, {abi1 | refer | truncate, 3, 0}},
      {6, {abi1 | refer | truncate, 3, 3}},
      {7, {abi1 | refer | truncate, 3, 3}},
  };
  for (const auto &[abi, rights] : expected)
    EXPECT_EQ(zy::HandledRights(abi), rights) << "ABI " << abi;
}

// The rules of each ABI the kernel has, applied through the ABI seam on this
// machine: what an older kernel would refuse is refused.
TEST_F(RendererChildTest, EachAbiRefusesWhatItHandles) {
  const Listener tcp = Listener::Tcp();
  const Listener abstract = Listener::Unix("@zy-confine-" + std::to_string(::getpid()));
  ASSERT_GE(tcp.fd, 0);
  ASSERT_GE(abstract.fd, 0);
  const pid_t parent = ::getpid();
  for (int abi = 1; abi <= std::min(zy::LandlockAbi(), 7); ++abi) {
    SCOPED_TRACE("ABI " + std::to_string(abi));
    WriteFile(root_ + "/home/id_key");
    const ChildEnd end = InChild([&] {
      Report r;
      r.Check(zy::ConfineWithLandlock(Allowed(), abi) == Confinement::Applied, "not applied");
      r.Check(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1, "no_new_privs not set");
      r.Check(OpenRead(root_ + "/home/id_key") == EACCES, "a file outside read");
      r.Check(Errno(::truncate((root_ + "/home/id_key").c_str(), 0)) == (abi >= 3 ? EACCES : 0),
              "truncation outside");
      r.Check(Errno(::truncate((root_ + "/system/lib.txt").c_str(), 0)) == (abi >= 3 ? EACCES : 0),
              "truncation of a file only read");
      r.Check(tcp.ConnectTcp() == (abi >= 4 ? EACCES : 0), "TCP connect");
      const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      r.Check(abstract.ConnectUnix(sock) == (abi >= 6 ? EPERM : 0), "abstract unix connect");
      r.Check(Errno(::kill(parent, 0)) == (abi >= 6 ? EPERM : 0), "signal to the parent");
      return r.text;
    });
    EXPECT_TRUE(end.Clean()) << end.Why();
    EXPECT_EQ(tcp.Connected(), abi < 4);
    EXPECT_EQ(abstract.Connected(), abi < 6);
  }
}

// Landlock refuses a process without CAP_SYS_ADMIN unless no_new_privs is
// set first; a renderer of a user has no such capability.
TEST_F(RendererChildTest, ConfinesAProcessWithoutCapSysAdmin) {
  const ChildEnd end = InChild([&] {
    Report r;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    r.Check(::syscall(SYS_capget, &header, data) == 0, "capget");
    data[0].effective &= ~(1U << CAP_SYS_ADMIN);
    data[0].permitted &= ~(1U << CAP_SYS_ADMIN);
    data[0].inheritable &= ~(1U << CAP_SYS_ADMIN);
    r.Check(::syscall(SYS_capset, &header, data) == 0, "capset");
    r.Check(::prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) == 0 || errno == EPERM, "bounding");
    r.Check(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 0, "no_new_privs set before");
    r.Check(zy::ConfineRenderer(Allowed(), zy::RendererRole::Renderer) == Confinement::Applied,
            "not applied");
    r.Check(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1, "no_new_privs not set");
    r.Check(OpenRead(root_ + "/home/id_key") == EACCES, "a file outside read");
    return r.text;
  });
  EXPECT_TRUE(end.Clean()) << end.Why();
}

// A renderer opens no socket but a unix pair, connects nowhere, reaches no
// other process, and the XML library's own HTTP client gets nothing.
TEST_F(RendererChildTest, ARendererReachesNoSocketProcessOrFileOutside) {
  const Listener tcp = Listener::Tcp();
  const Listener path = Listener::Unix(root_ + "/shm/sock");
  const Listener abstract = Listener::Unix("@zy-renderer-" + std::to_string(::getpid()));
  ASSERT_GE(tcp.fd, 0);
  ASSERT_GE(path.fd, 0);
  ASSERT_GE(abstract.fd, 0);
  using ReadFile = void *(*)(const char *, const char *, int);
  void *xml = ::dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
  const auto readFile = xml ? reinterpret_cast<ReadFile>(::dlsym(xml, "xmlReadFile")) : nullptr;
  const pid_t parent = ::getpid();
  // A terminal of its own to fake input on, should the call go through.
  const int pty = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(pty, 0) << std::strerror(errno);
  const ChildEnd end = InChild([&] {
    Report r;
    struct sigaction action {};
    action.sa_handler = [](int) { g_signalled = 1; };
    ::sigaction(SIGUSR1, &action, nullptr);
    r.Check(zy::ConfineRenderer(Allowed(), zy::RendererRole::Renderer) == Confinement::Applied,
            "not applied");
    for (const int family : {AF_INET, AF_INET6, AF_UNIX, AF_NETLINK, AF_PACKET})
      r.Check(Errno(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) == EPERM,
              "socket of family " + std::to_string(family));
    r.Check(Errno(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) == EPERM, "UDP socket");
    // A pair of its own still works, but for datagrams, which a send could
    // address to any unix socket.
    int pair[2];
    char byte = 'x';
    r.Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0 &&
                ::write(pair[0], &byte, 1) == 1 && ::read(pair[1], &byte, 1) == 1,
            "stream pair");
    int packets[2];
    r.Check(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, packets) == 0, "packet pair");
    int datagrams[2];
    r.Check(Errno(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams)) == EPERM, "datagram pair");
    r.Check(path.ConnectUnix(pair[0]) == EPERM, "connect to a path socket");
    r.Check(abstract.ConnectUnix(pair[0]) == EPERM, "connect to an abstract socket");
    sockaddr_in any{};
    any.sin_family = AF_INET;
    r.Check(Errno(::bind(pair[0], reinterpret_cast<sockaddr *>(&any), sizeof any)) == EPERM,
            "bind");
    if (readFile)
      r.Check(readFile(("http://127.0.0.1:" + std::to_string(tcp.port) + "/x.xml").c_str(), nullptr,
                       0) == nullptr,
              "the XML library fetched");
    r.Check(Errno(::syscall(SYS_io_uring_setup, 4, nullptr)) == EPERM, "io_uring");
    r.Check(Errno(::kill(parent, 0)) == EPERM, "signal to the parent");
    r.Check(Errno(::kill(0, 0)) == EPERM, "signal to the process group");
    r.Check(Errno(::kill(-1, 0)) == EPERM, "signal to every process");
    r.Check(Errno(::syscall(SYS_tgkill, parent, parent, 0)) == EPERM, "tgkill of the parent");
    r.Check(Errno(::ptrace(PTRACE_ATTACH, parent, nullptr, nullptr)) == EPERM, "ptrace");
    r.Check(::raise(SIGUSR1) == 0 && g_signalled == 1, "a signal to itself");
    // Nor by the kernel for it: a descriptor's owner gets SIGIO, a CPU
    // limit SIGXCPU, a terminal's shell the input faked.
    r.Check(Errno(::fcntl(pair[0], F_SETOWN, parent)) == EPERM, "F_SETOWN");
    f_owner_ex owner{F_OWNER_PID, parent};
    r.Check(Errno(::fcntl(pair[0], F_SETOWN_EX, &owner)) == EPERM, "F_SETOWN_EX");
    int target = parent;
    r.Check(Errno(::ioctl(pair[0], FIOSETOWN, &target)) == EPERM, "FIOSETOWN");
    r.Check(Errno(::ioctl(pair[0], SIOCSPGRP, &target)) == EPERM, "SIOCSPGRP");
    r.Check(Errno(::ioctl(pty, TIOCSTI, "x")) == EPERM, "TIOCSTI");
    // The kernel reads the command's low 32 bits only.
    r.Check(Errno(::syscall(SYS_ioctl, pty, (1UL << 32) | TIOCSTI, "x")) == EPERM,
            "TIOCSTI with high bits");
    char console[2] = {6, 0};
    r.Check(Errno(::ioctl(pty, TIOCLINUX, console)) == EPERM, "TIOCLINUX");
    rlimit limit{};
    r.Check(Errno(::prlimit(parent, RLIMIT_CPU, nullptr, &limit)) == EPERM,
            "prlimit of the parent");
    // What a renderer does of these to itself still works.
    r.Check(::prlimit(0, RLIMIT_CPU, nullptr, &limit) == 0, "prlimit of itself");
    r.Check(::prlimit(::getpid(), RLIMIT_NOFILE, nullptr, &limit) == 0 &&
                ::setrlimit(RLIMIT_NOFILE, &limit) == 0,
            "prlimit and setrlimit of itself by pid");
    const int flags = ::fcntl(pair[0], F_GETFL);
    r.Check(flags >= 0 && ::fcntl(pair[0], F_SETFL, flags | O_NONBLOCK) == 0, "F_GETFL, F_SETFL");
    const int copy = ::fcntl(pair[0], F_DUPFD_CLOEXEC, 0);
    r.Check(copy >= 0 && ::close(copy) == 0, "F_DUPFD_CLOEXEC");
    int waiting = -1;
    r.Check(::ioctl(pair[0], FIONREAD, &waiting) == 0 && waiting == 0, "FIONREAD");
    r.Check(OpenRead(root_ + "/home/id_key") == EACCES, "a file outside read");
    return r.text;
  });
  ::close(pty);
  EXPECT_TRUE(end.Clean()) << end.Why();
  EXPECT_FALSE(tcp.Connected());
  EXPECT_FALSE(path.Connected());
  EXPECT_FALSE(abstract.Connected());
  if (!readFile)
    GTEST_SKIP() << "no libxml2 to fetch with";
}

// Renderers forked from a confined zygote signal no process at all, the
// zygote and each other included; the zygote only itself.
TEST_F(RendererChildTest, WhatAZygoteForksSignalsNothing) {
  const pid_t parent = ::getpid();
  const ChildEnd end = InChild([&] {
    Report r;
    r.Check(zy::ConfineRenderer(Allowed(), zy::RendererRole::Zygote) == Confinement::Applied,
            "not applied");
    const pid_t zygote = ::getpid();
    r.Check(Errno(::kill(zygote, 0)) == 0, "the zygote signals itself");
    r.Check(Errno(::kill(parent, 0)) == EPERM, "the zygote signals its parent");
    const ChildEnd renderer = InChild([&] {
      Report rr;
      rr.Check(Errno(::kill(zygote, 0)) == EPERM, "signal to the zygote");
      rr.Check(Errno(::kill(parent, 0)) == EPERM, "signal to the zygote's parent");
      rlimit limit{};
      rr.Check(Errno(::prlimit(zygote, RLIMIT_CPU, nullptr, &limit)) == EPERM,
               "prlimit of the zygote");
      rr.Check(::prlimit(0, RLIMIT_CPU, nullptr, &limit) == 0, "prlimit of itself");
      rr.Check(::socket(AF_INET, SOCK_STREAM, 0) < 0, "a socket");
      return rr.text;
    });
    r.Check(renderer.Clean(), "renderer: " + renderer.Why());
    return r.text;
  });
  EXPECT_TRUE(end.Clean()) << end.Why();
}

// The engine takes a switch with one dash or two, with a value or without;
// its name must match whole.
TEST(EngineSwitchTest, EveryFormTheEngineTakes) {
  struct Case {
    const char *word;
    bool is;
  };
  const Case cases[] = {
      {"--no-sandbox", true},
      {"-no-sandbox", true},
      {"--no-sandbox=1", true},
      {"-no-sandbox=0", true},
      {"--no-sandbox=", true},
      {"no-sandbox", false},
      {"---no-sandbox", false},
      {"--no-sandbox-x", false},
      {"--no-sandbox1", false},
      {"--no-sandboxes=1", false},
      {"--x=--no-sandbox", false},
      {"--no-zygote-sandbox", false},
      {"--No-Sandbox", false},
      {"", false},
      {"-", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zy::IsEngineSwitch(c.word, "no-sandbox"), c.is) << c.word;
}

#if defined(__x86_64__)
// The value of a seccomp program for one system call: the classic BPF the
// kernel runs, as far as the filter uses it.
std::uint32_t RunFilter(const zy::SyscallFilter &f, const seccomp_data &data) {
  std::uint32_t a = 0;
  for (unsigned pc = 0; pc < f.size;) {
    const sock_filter &i = f.code[pc++];
    std::uint32_t word = 0;
    switch (BPF_CLASS(i.code)) {
    case BPF_LD:
      std::memcpy(&word, reinterpret_cast<const char *>(&data) + i.k, 4);
      a = word;
      break;
    case BPF_ALU:
      a &= i.k;
      break;
    case BPF_JMP: {
      const bool taken = BPF_OP(i.code) == BPF_JSET ? (a & i.k) != 0 : a == i.k;
      pc += taken ? i.jt : i.jf;
      break;
    }
    case BPF_RET:
      return i.k;
    }
  }
  return 0;
}

// A system call of another ABI ends the process: 32-bit calls (which this
// machine may not even have) through the program, x32 calls for real.
TEST_F(RendererChildTest, AnotherAbisSystemCallEndsTheProcess) {
  const zy::SyscallFilter filter = zy::RendererSyscallFilter(1234);
  seccomp_data i386{};
  i386.nr = 102; // socketcall
  i386.arch = AUDIT_ARCH_I386;
  EXPECT_EQ(RunFilter(filter, i386), SECCOMP_RET_KILL_PROCESS);
  seccomp_data native{};
  native.arch = AUDIT_ARCH_X86_64;
  native.nr = SYS_getpid;
  EXPECT_EQ(RunFilter(filter, native), SECCOMP_RET_ALLOW);
  native.nr = SYS_socket;
  EXPECT_EQ(RunFilter(filter, native), SECCOMP_RET_ERRNO | EPERM);

  const ChildEnd end = InChild([&] {
    if (zy::ConfineRenderer(Allowed(), zy::RendererRole::Renderer) != Confinement::Applied)
      return std::string("not applied");
    ::syscall(__X32_SYSCALL_BIT | SYS_getpid);
    return std::string("an x32 call went on");
  });
  EXPECT_TRUE(end.status > 0 && WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGSYS)
      << end.Why();
}
#endif

// A seccomp filter a container might run the program under: the Landlock
// calls fail as asked, or seccomp itself is refused.
void RefuseInThisProcess(const std::vector<std::pair<long, int>> &refused) {
  std::vector<sock_filter> code = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const auto &[nr, error] : refused) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
    code.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
    ::_exit(4);
}

// Where the kernel cannot confine, the probe says so and the engine's
// helper ends rather than run a renderer; nothing goes on unconfined.
TEST_F(RendererChildTest, WhereTheKernelCannotConfineNoRendererRuns) {
  const char *helper = ::getenv("QTWEBENGINEPROCESS_PATH");
  const std::vector<AllowedPath> paths = zy::WebRendererPaths();
  EXPECT_EQ(zy::ProbeRendererConfinement(paths), Confinement::Applied);
  struct Case {
    const char *what;
    std::vector<std::pair<long, int>> refused;
    Confinement probe;
  };
  const Case cases[] = {
      {"no Landlock",
       {{SYS_landlock_create_ruleset, ENOSYS},
        {SYS_landlock_add_rule, ENOSYS},
        {SYS_landlock_restrict_self, ENOSYS}},
       Confinement::Unsupported},
      {"Landlock refused", {{SYS_landlock_restrict_self, EPERM}}, Confinement::Failed},
      {"seccomp refused", {{SYS_seccomp, EINVAL}}, Confinement::FilterRefused},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ChildEnd probed = InChild([&] {
      RefuseInThisProcess(c.refused);
      const Confinement got = zy::ProbeRendererConfinement(paths);
      return got == c.probe ? std::string()
                            : "the probe answered " + std::to_string(static_cast<int>(got));
    });
    EXPECT_TRUE(probed.Clean()) << probed.Why();
    if (!helper || !*helper)
      continue;
    // The switch in any form the engine takes it.
    for (const char *noSandbox : {"--no-sandbox", "-no-sandbox=1"}) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        RefuseInThisProcess(c.refused);
        ::execl(helper, helper, "--type=renderer", noSandbox, nullptr);
        ::_exit(5);
      }
      const int status = WaitBounded(pid);
      EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 126)
          << noSandbox << ": " << status;
    }
  }
  if (!helper || !*helper)
    GTEST_SKIP() << "no web engine helper named";
}

} // namespace
