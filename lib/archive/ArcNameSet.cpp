/*
 * Keeps a set of names as 64-bit hashes in an open-addressed table; the names themselves are not
 * stored, so equal hashes count as the same name. Insert makes room through Grow, hashes with
 * ArcNameHash and probes slot by slot. The hash key is drawn once per process, so hashes mean
 * nothing in another run.
 */
#include "ArcNameSet.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace zyarc {

namespace {

struct TKey {
  std::uint64_t k0 = 0, k1 = 0;
  TKey() {
    std::uint64_t k[2];
    if (getrandom(k, sizeof k, 0) == static_cast<ssize_t>(sizeof k)) {
      k0 = k[0];
      k1 = k[1];
    } else { // no entropy to be had: at least not a fixed key
      k0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      k1 = reinterpret_cast<std::uintptr_t>(this) ^ 0x9e3779b97f4a7c15ull;
    }
  }
};

const TKey &Key() {
  static const TKey key;
  return key;
}

// b must lie between 1 and 63, as a shift by 64 is undefined.
constexpr std::uint64_t Rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct TSip {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }
  void Word(std::uint64_t m) {
    v3 ^= m;
    Round();
    Round();
    v0 ^= m;
  }
};

// memcpy reads the word at any alignment.
std::uint64_t Le64(const unsigned char *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v; // x86 and the other targets Debian builds this for are little-endian
}

} // namespace

// SipHash-2-4.
std::uint64_t ArcNameHash(std::string_view name) {
  const TKey &k = Key();
  TSip s{k.k0 ^ 0x736f6d6570736575ull, k.k1 ^ 0x646f72616e646f6dull, k.k0 ^ 0x6c7967656e657261ull,
         k.k1 ^ 0x7465646279746573ull};
  const auto *p = reinterpret_cast<const unsigned char *>(name.data());
  const std::size_t n = name.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    s.Word(Le64(p + i));
  // The last word holds the 0 to 7 left-over bytes, with the low byte of the length on top: "abc"
  // gives 0x0300000000636261.
  std::uint64_t last = static_cast<std::uint64_t>(n) << 56;
  for (std::size_t j = 0; i + j < n; ++j)
    last |= static_cast<std::uint64_t>(p[i + j]) << (8 * j);
  s.Word(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < 4; ++r)
    s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

bool TArcNameSet::Insert(std::string_view name) {
  // At most half the slots are filled, so a probe always meets an empty one and ends. With 1024
  // slots, the insertion after 512 names doubles the table.
  if ((size_ + 1) * 2 > capacity_)
    Grow();
  std::uint64_t hash = ArcNameHash(name);
  // 0 marks an empty slot, so a hash of 0 is stored as 1.
  if (hash == 0)
    hash = 1;
  const std::size_t mask = capacity_ - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == hash)
      return false;
    if (slot == 0) {
      slots_[i] = hash;
      ++size_;
      return true;
    }
  }
}

void TArcNameSet::Clear() {
  slots_.reset();
  capacity_ = size_ = 0;
}

void TArcNameSet::Grow() {
  const std::size_t capacity = capacity_ ? capacity_ * 2 : 1024;
  if (capacity > (std::size_t(1) << 40))
    throw std::length_error("too many names");
  // The new table is complete before the members change, so a failed allocation leaves the set as
  // it was.
  std::unique_ptr<std::uint64_t[]> slots(new std::uint64_t[capacity]);
  std::memset(slots.get(), 0, capacity * sizeof(std::uint64_t));
  const std::size_t mask = capacity - 1;
  for (std::size_t n = 0; n < capacity_; ++n)
    if (const std::uint64_t h = slots_[n]) {
      // The capacity is a power of two, so the mask picks the slot. Stored hashes are distinct and
      // need no comparison.
      std::size_t i = h & mask;
      while (slots[i] != 0)
        i = (i + 1) & mask;
      slots[i] = h;
    }
  slots_ = std::move(slots);
  capacity_ = capacity;
}

} // namespace zyarc
