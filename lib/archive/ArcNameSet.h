#pragma once

// A set of names kept back to back in one block, so that a listing of many
// members allocates no node and no string for each name it remembers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyarc {

class TArcNameSet {
public:
  // True when the name was not in the set; it is in it afterwards.
  bool Insert(std::string_view name);
  void Clear();
  std::size_t Size() const { return entries_.size(); }

private:
  struct TEntry {
    std::uint64_t hash;
    std::size_t at; // where the name starts in text_
    std::size_t size;
  };
  void Grow();

  std::string text_;
  std::vector<TEntry> entries_;
  // 0 for an empty slot; a power of two in size.
  std::vector<std::uint64_t> slots_;
};

} // namespace zyarc
