#include "FuzzSupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zyfuzz {

const std::string &tempDir() {
  static const std::string root = [] {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zyfuzz-XXXXXX";
    if (!mkdtemp(tmpl.data()))
      throw std::runtime_error("cannot make the fuzz folder");
    for (const char *sub : {"data", "config", "cache", "runtime", "tmp", "work"})
      fs::create_directory(tmpl + "/" + sub);
    chmod((tmpl + "/runtime").c_str(), 0700);
    setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmpl + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmpl + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (tmpl + "/runtime").c_str(), 1);
    setenv("TMPDIR", (tmpl + "/tmp").c_str(), 1);
    // The archive layer decodes member names only under a UTF-8 LC_CTYPE.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
      std::setlocale(LC_CTYPE, "");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root, ec);
    });
    return tmpl;
  }();
  return root;
}

std::string writeTempFile(const uint8_t *data, size_t size, const std::string &suffix) {
  static std::string last;
  if (!last.empty())
    std::remove(last.c_str());
  static unsigned counter = 0;
  last = tempDir() + "/work/input-" + std::to_string(++counter) + suffix;
  std::ofstream out(last, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  return last;
}

void resetDir(const std::string &dir) {
  std::error_code ec;
  fs::remove_all(dir, ec); // remove_all does not follow symlinks
  fs::create_directories(dir);
}

} // namespace zyfuzz
