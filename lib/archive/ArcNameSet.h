#pragma once

// A set of names kept as their keyed 64-bit hashes (SipHash with a key drawn
// for each process), in one table: a listing of many members allocates and
// touches eight bytes a name or so, and copies none. Two names are taken as
// the same when their hashes are: by chance about once in 10^19 pairs, and
// an archive cannot be made to do it without knowing the key.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zyarc {

class TArcNameSet {
public:
  // True when the name was not in the set; it is in it afterwards.
  bool Insert(std::string_view name);
  void Clear();
  std::size_t Size() const { return size_; }

private:
  void Grow();

  // 0 for an empty slot (a hash of 0 is kept as 1); a power of two in size,
  // filled to half at most. Not value-initialised by growth but by us.
  std::unique_ptr<std::uint64_t[]> slots_;
  std::size_t capacity_ = 0, size_ = 0;
};

// The keyed hash the set uses.
std::uint64_t ArcNameHash(std::string_view name);

} // namespace zyarc
