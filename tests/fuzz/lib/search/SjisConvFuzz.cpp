// Code detection and conversion of a short text of undeclared encoding
// (ISO-2022-JP, EUC-JP or Shift-JIS) over any bytes.
#include "sjisconv.h"

#include <cstdint>
#include <string>

using namespace zy::search;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view source(reinterpret_cast<const char *>(data), size);
  TAutoSjisConv conv;
  std::string dest, again, other;
  conv.Convert(source, dest);
  // Escape sequences and shift bytes are dropped, pairs stay pairs: the text
  // never grows, and it ends at its first zero byte.
  if (dest.size() > source.size() || dest.find('\0') != std::string::npos)
    __builtin_trap();
  // One conversion leaves nothing behind for the next.
  conv.Convert("\x1B$B\x24", other);
  conv.Convert(source, again);
  if (again != dest)
    __builtin_trap();
  return 0;
}
