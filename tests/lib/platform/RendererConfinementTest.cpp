#include "lib/platform/RendererConfinement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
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
    ASSERT_EQ(zy::ConfineFileAccess(allowed), Confinement::Applied);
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
  for (const char *whole : {"/", "/home", "/root", "/tmp", "/etc", "/var", "/run", "/mnt", "/proc"})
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

} // namespace
