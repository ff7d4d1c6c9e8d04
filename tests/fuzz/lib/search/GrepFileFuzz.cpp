// The file search over any file and pattern: the fast scan must report the
// lines that the straightforward scan (the automaton started at every
// character) reports. Input: one byte of options (way of setting the pattern,
// block size), one byte of pattern length, the pattern, then the file.
#include "FuzzSupport.h"
#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"
#include "lib/search/GrepFixture.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace zy::search;

namespace {
// The bytes the scan reads: a UTF-8 file converted, without its byte-order mark.
std::string AsRead(const std::string &file) {
  if (!zy::LooksLikeUtf8Text(file.substr(0, zy::kEncodingProbeSize)))
    return file;
  std::string_view text = file;
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  return zy::Utf8ToSjis(text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size_t(data[1]) + 2 > size)
    return 0;
  static const size_t blocks[] = {1, 2, 3, 5, 8, 64, 4096, TTxtFile::BlockSize};
  const int way = data[0] & 3;
  const size_t block = blocks[(data[0] >> 2) & 7];
  const std::string pattern(reinterpret_cast<const char *>(data) + 2, data[1]);
  const std::string file(reinterpret_cast<const char *>(data) + 2 + data[1], size - 2 - data[1]);
  TGrep grep;
  try {
    if (way < 2)
      ApplyGrepPattern(grep, TGrepPattern{pattern, way == 1, nullptr});
    else
      ApplyGrepPattern(grep,
                       MakeGrepPattern(pattern, way == 2 ? TGrepMode::Fuzzy : TGrepMode::Exact));
  } catch (const ERegExpParser &) {
    return 0;
  }
  zyfuzz::tempDir(); // the test root the fixture's files go below
  const std::vector<zytest::FoundLine> found = zytest::GrepBytes(grep, file, block);
  if (found != zytest::ReferenceGrep(grep, AsRead(file)))
    __builtin_trap();
  return 0;
}
