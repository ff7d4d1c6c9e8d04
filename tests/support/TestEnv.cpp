/*
 * Gives the test process a folder tree of its own and points the environment at it.
 * setupEnvironment must come first, because the root it stores is the base for makeTempDir and
 * what cleanupEnvironment removes.
 */
#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zytest {
namespace {
std::string g_root;
int g_counter = 0;
} // namespace

void setupEnvironment() {
  const char *base = std::getenv("TMPDIR");
  // The base is read before TMPDIR is redirected below; unset or empty falls back to /tmp. mkdtemp
  // replaces the X's in place.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zytest-XXXXXX";
  if (!mkdtemp(tmpl.data()))
    throw std::runtime_error("cannot make the test folder");
  g_root = tmpl;
  for (const char *sub : {"data", "config", "cache", "runtime", "tmp"})
    fs::create_directory(g_root + "/" + sub);
  chmod((g_root + "/runtime").c_str(), 0700);
  setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
  setenv("TMPDIR", (g_root + "/tmp").c_str(), 1);
  setenv("FIREBIRD_LOCK", (g_root + "/runtime/firebird").c_str(), 1);
}

void cleanupEnvironment() {
  // The variable keeps the folder whatever its value, even an empty one.
  if (g_root.empty() || std::getenv("ZY_KEEP_TEST_DIR"))
    return;
  std::error_code ec;
  fs::remove_all(g_root, ec);
}

const std::string &testRoot() { return g_root; }

std::string makeTempDir(const std::string &hint) {
  // The counter is shared by all hints, so names never repeat: "files" then "t" give files-1 and
  // t-2.
  std::string path = g_root + "/tmp/" + hint + "-" + std::to_string(++g_counter);
  fs::create_directories(path);
  return path;
}

std::string sharedDir() {
  const char *dir = std::getenv("ZY_SHARED_DIR");
  if (!dir || !*dir || !fs::is_directory(dir))
    return {};
  return fs::canonical(dir).string();
}

std::string fixturesDir() {
  const char *dir = std::getenv("ZY_TEST_FIXTURES");
  return dir ? dir : "tests/fixtures";
}

} // namespace zytest
