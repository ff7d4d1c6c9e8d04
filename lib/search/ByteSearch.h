#pragma once

// Byte-level search helpers of the file scan: counting line feeds and finding
// a byte string, up to sixty-four bytes at a time.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zy::search {

// The widest vectors a search below may take, each where the processor has
// it: tests compare the ways.
enum class TVectorWidth { Bytes64, Bytes32, Bytes16 };

size_t CountByte(const char *data, size_t n, char byte);
size_t CountByteBy(TVectorWidth widest, const char *data, size_t n, char byte);
// Counts byte and tells whether also stands among the n bytes too, in one
// pass where the processor has 64-byte vectors.
size_t CountByteNoting(const char *data, size_t n, char byte, char also, bool &seen,
                       TVectorWidth widest = TVectorWidth::Bytes64);
// True when CountByteNoting costs about what CountByte does; elsewhere it
// looks for the other byte in a pass of its own.
bool CountByteNotesInOnePass(TVectorWidth widest = TVectorWidth::Bytes64);

// memchr, without its call through the library for the short lines looked
// at once per line found.
const char *FindByte(const char *data, size_t n, char byte);
// memrchr, the same way.
const char *FindLastByte(const char *data, size_t n, char byte);

// The first CR that no LF follows (the last byte counts when it is a CR).
const char *FindLoneCr(const char *data, size_t n);

// Finds a fixed byte string. Candidates are picked by two of its bytes that
// are rare in Japanese text, Shift-JIS or (utf8) UTF-8, then compared whole.
class TByteFinder {
public:
  TByteFinder() = default;
  explicit TByteFinder(std::string needle, bool utf8 = false);
  const char *Find(const char *data, size_t n) const;
  const char *FindBy(TVectorWidth widest, const char *data, size_t n) const;
  const std::string &Needle() const { return needle_; }

private:
  const char *FindNarrow(const char *data, size_t n, bool avx2) const;

  std::string needle_;
  size_t first_ = 0, second_ = 0; // positions of the two probe bytes
};

// Finds the positions i where data[i] is a first byte and data[i + 1] is one
// of the bytes allowed after it; the last position counts when its byte is a
// first byte. With AVX2, 32 positions are tested at a time against the set of
// first bytes and the union of the second ones (each set looked up by its two
// nibbles); without it, 16 at a time when there are few first bytes.
class TPairFilter {
public:
  void Add(uint8_t first, uint8_t second);
  // Call once every pair is in, before Find.
  void Prepare();
  size_t FirstCount() const { return firsts_.count(); }
  // True when Find tests many positions at a time.
  bool Fast() const;
  const char *Find(const char *data, size_t n) const;
  // Find by a given way, where the processor has it (tests compare them).
  enum class Way { Avx2, Sse2, Scalar };
  const char *FindBy(Way way, const char *data, size_t n) const;

  // Membership of a byte set by its nibbles: b is in the set when
  // lo[k][b & 15] & hi[k][b >> 4] is not zero for k = 0 or 1 (high nibbles
  // 0-7 and 8-15). Each table is written twice, once per 16-byte lane.
  struct NibbleSet {
    alignas(32) uint8_t lo[2][32];
    alignas(32) uint8_t hi[2][32];
    void Build(const std::bitset<256> &set);
  };

private:
  static constexpr size_t kMaxListed = 4, kMaxListedSeconds = 8;
  bool Allowed(uint8_t first, uint8_t second) const {
    unsigned k = first << 8 | second;
    return pairs_[k >> 6] >> (k & 63) & 1;
  }
  const char *FindAvx2(const char *data, size_t n) const;
  const char *FindSse2(const char *data, size_t n) const;
  const char *FindScalar(const char *data, size_t n, size_t from) const;

  std::bitset<256> firsts_, seconds_;
  std::vector<uint64_t> pairs_ = std::vector<uint64_t>(65536 / 64); // allowed (first, second)
  NibbleSet firstSet_{}, secondSet_{};
  bool anySecond_ = false;
  // For the 16-byte test: few first bytes and second bytes, each repeated.
  alignas(16) uint8_t firstVec_[kMaxListed][16] = {};
  alignas(16) uint8_t secondVec_[kMaxListedSeconds][16] = {};
};

} // namespace zy::search
