// The file search over any file and pattern: the fast scan must report the
// lines that the straightforward scan (the automaton started at every
// character) reports, a UTF-8 file's lines are shown as the file has them,
// and the same bytes held in memory give the same reports. Input: one byte
// of options (way of setting the pattern, block size, regex), one byte of
// pattern length, the pattern, then the file.
#include "FuzzSupport.h"
#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"
#include "lib/search/GrepFixture.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace zy::search;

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
      ApplyGrepPattern(grep, MakeGrepPattern(pattern, (data[0] & 0x20) ? TGrepMode::Regex
                                                      : way == 2       ? TGrepMode::Fuzzy
                                                                       : TGrepMode::Exact));
  } catch (const ERegExpParser &) {
    return 0;
  }
  zyfuzz::tempDir(); // the test root the fixture's files go below
  const std::vector<zytest::FoundLine> found = zytest::GrepBytes(grep, file, block);
  if (found != zytest::ReferenceGrepFile(grep, file))
    __builtin_trap();
  // The same bytes held in memory read as the file does.
  std::vector<zytest::FoundLine> fromMemory;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &info) {
    fromMemory.push_back({info.LineNo, std::string(info.Line)});
  };
  grep.GrepText(file);
  if (fromMemory != found)
    __builtin_trap();
  return 0;
}
