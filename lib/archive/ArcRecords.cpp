#include "ArcRecords.h"

#include <cstring>

namespace zyarc {

void CopyToField(const std::string &text, char *field, std::size_t size) {
  if (size == 0)
    return;
  size_t n = std::min(text.size(), size - 1);
  // Never cut a UTF-8 sequence in two.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
      --n;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

} // namespace zyarc
