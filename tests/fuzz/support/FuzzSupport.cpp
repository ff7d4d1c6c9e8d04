/*
 * Gives a fuzz process its private folder and puts the inputs there. The first call of tempDir
 * sets up the test environment, the locale and the work folder and registers the cleanup for exit;
 * later calls only return the stored path. writeTempFile goes through it and keeps one input file
 * at a time.
 */
#include "FuzzSupport.h"

#include "support/TestEnv.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zyfuzz {

const std::string &tempDir() {
  static const std::string root = [] {
    zytest::setupEnvironment();
    // The archive layer decodes member names only under a UTF-8 LC_CTYPE.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
      std::setlocale(LC_CTYPE, "");
    std::atexit(zytest::cleanupEnvironment);
    fs::create_directory(zytest::testRoot() + "/work");
    return zytest::testRoot();
  }();
  return root;
}

std::string writeTempFile(const uint8_t *data, size_t size, const std::string &suffix) {
  static std::string last;
  if (!last.empty())
    std::remove(last.c_str());
  // The counter never repeats a name, so a second ".url" input becomes input-2.url.
  static unsigned counter = 0;
  last = tempDir() + "/work/input-" + std::to_string(++counter) + suffix;
  std::ofstream out(last, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  return last;
}

void resetDir(const std::string &dir) {
  std::error_code ec;
  // A failed removal is passed over through ec, but create_directories throws if the folder cannot
  // be made.
  fs::remove_all(dir, ec); // remove_all does not follow symlinks
  fs::create_directories(dir);
}

} // namespace zyfuzz
