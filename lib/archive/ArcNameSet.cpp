#include "ArcNameSet.h"

#include <functional>
#include <stdexcept>

namespace zyarc {

bool TArcNameSet::Insert(std::string_view name) {
  if ((entries_.size() + 1) * 2 > slots_.size())
    Grow();
  const std::uint64_t hash = std::hash<std::string_view>{}(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) {
      if (entries_.size() >= UINT32_MAX - 1)
        throw std::length_error("too many names");
      entries_.push_back({hash, text_.size(), name.size()});
      text_.append(name);
      slots_[i] = static_cast<std::uint32_t>(entries_.size());
      return true;
    }
    const TEntry &e = entries_[slot - 1];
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
  std::vector<std::uint32_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t n = 1; n <= entries_.size(); ++n) {
    std::size_t i = entries_[n - 1].hash & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = n;
  }
  slots_ = std::move(slots);
}

} // namespace zyarc
