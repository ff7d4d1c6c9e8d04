#include "FuzzSupport.h"

#include "support/TestEnv.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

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
  static unsigned counter = 0;
  last = tempDir() + "/work/input-" + std::to_string(++counter) + suffix;
  writeFile(last, std::string(reinterpret_cast<const char *>(data), size));
  return last;
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::optional<std::string>> splitInput(const uint8_t *data, size_t size, size_t count) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::string_view sep(kPartSeparator);
  std::vector<std::optional<std::string>> parts(count);
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i + 1 < count ? input.find(sep, start) : std::string_view::npos;
    parts[i] = std::string(input.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos)
      break;
    start = at + sep.size();
  }
  return parts;
}

void resetDir(const std::string &dir) {
  std::error_code ec;
  fs::remove_all(dir, ec); // remove_all does not follow symlinks
  fs::create_directories(dir);
}

} // namespace zyfuzz
