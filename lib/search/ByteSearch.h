#pragma once

// Byte-level search helpers of the file scan: counting line feeds and finding
// a byte string, sixteen bytes at a time.

#include <cstddef>
#include <string>

namespace zy::search {

size_t CountByte(const char *data, size_t n, char byte);

// Finds a fixed byte string. Candidates are picked by two of its bytes that
// are rare in Japanese text, then compared whole.
class TByteFinder {
public:
  explicit TByteFinder(std::string needle = {});
  const char *Find(const char *data, size_t n) const;
  const std::string &Needle() const { return needle_; }

private:
  std::string needle_;
  size_t first_ = 0, second_ = 0; // positions of the two probe bytes
};

} // namespace zy::search
