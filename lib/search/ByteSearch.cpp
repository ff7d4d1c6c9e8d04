#include "ByteSearch.h"

#include <cstring>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zy::search {

size_t CountByte(const char *data, size_t n, char byte) {
  size_t count = 0, i = 0;
#ifdef __SSE2__
  const __m128i b = _mm_set1_epi8(byte);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    count += static_cast<size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, b)))));
  }
#endif
  for (; i < n; ++i)
    count += data[i] == byte;
  return count;
}

namespace {
// A rough rarity of a byte in Shift-JIS Japanese text with ASCII markup:
// lower is rarer.
int Commonness(unsigned char c) {
  if (c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return 10;
  if (c >= 0x81 && c <= 0x83) // punctuation, hiragana and katakana leads
    return 10;
  if (c == '\\' || c == '.' || c == '-' || c == '\n' || c == '\r')
    return 9;
  if (c >= 0x88 && c <= 0x9F) // frequent kanji leads
    return 6;
  if (c >= 'A' && c <= 'Z')
    return 5;
  return 4;
}
} // namespace

TByteFinder::TByteFinder(std::string needle) : needle_(std::move(needle)) {
  size_t n = needle_.size();
  if (n < 2)
    return;
  // The rarest byte, then the rarest other one, preferring distance on ties.
  auto rank = [&](size_t i) { return Commonness(static_cast<unsigned char>(needle_[i])); };
  first_ = 0;
  for (size_t i = 1; i < n; ++i)
    if (rank(i) < rank(first_))
      first_ = i;
  second_ = first_ == 0 ? 1 : 0;
  for (size_t i = 0; i < n; ++i) {
    if (i == first_ || needle_[i] == needle_[first_])
      continue;
    size_t dist = i > first_ ? i - first_ : first_ - i;
    size_t best = second_ > first_ ? second_ - first_ : first_ - second_;
    if (rank(i) < rank(second_) || (rank(i) == rank(second_) && dist > best) ||
        needle_[second_] == needle_[first_])
      second_ = i;
  }
}

const char *TByteFinder::Find(const char *data, size_t n) const {
  size_t m = needle_.size();
  if (m == 0)
    return data;
  if (m > n)
    return nullptr;
  if (m == 1)
    return static_cast<const char *>(std::memchr(data, needle_[0], n));
  size_t i = 0;
#ifdef __SSE2__
  const __m128i a = _mm_set1_epi8(needle_[first_]);
  const __m128i b = _mm_set1_epi8(needle_[second_]);
  for (; i + m + 15 <= n; i += 16) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + first_));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + second_));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(va, a), _mm_cmpeq_epi8(vb, b))));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(data + i + bit, needle_.data(), m) == 0)
        return data + i + bit;
      mask &= mask - 1;
    }
  }
#endif
  return static_cast<const char *>(::memmem(data + i, n - i, needle_.data(), m));
}

} // namespace zy::search
