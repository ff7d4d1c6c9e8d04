#include "ArcNameSet.h"

#include <functional>
#include <stdexcept>

namespace zyarc {

namespace {

// A slot holds the entry's index + 1 and, above it, the upper half of the
// name's hash, so that probing passes other names without reading them.
constexpr std::uint64_t Slot(std::uint64_t hash, std::size_t entry) {
  return (hash & 0xFFFFFFFF00000000ull) | (entry + 1);
}

} // namespace

bool TArcNameSet::Insert(std::string_view name) {
  if ((entries_.size() + 1) * 2 > slots_.size())
    Grow();
  const std::uint64_t hash = std::hash<std::string_view>{}(name);
  const std::uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) {
      if (entries_.size() >= UINT32_MAX - 1)
        throw std::length_error("too many names");
      slots_[i] = Slot(hash, entries_.size());
      entries_.push_back({hash, text_.size(), name.size()});
      text_.append(name);
      return true;
    }
    if ((slot & 0xFFFFFFFF00000000ull) != tag)
      continue;
    const TEntry &e = entries_[(slot & 0xFFFFFFFFu) - 1];
    if (e.hash == hash && std::string_view(text_).substr(e.at, e.size) == name)
      return false;
  }
}

void TArcNameSet::Clear() {
  text_.clear();
  entries_.clear();
  slots_.clear();
}

void TArcNameSet::Grow() {
  std::vector<std::uint64_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    std::size_t i = entries_[n].hash & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = Slot(entries_[n].hash, n);
  }
  slots_ = std::move(slots);
}

} // namespace zyarc
