#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fbdb {

// An error of the database engine (or of this layer), carrying the engine's
// message text and its error codes (the isc_* numbers, first one first).
class FbError : public std::runtime_error {
public:
  explicit FbError(const std::string &message, std::vector<intptr_t> codes = {})
      : std::runtime_error(message), codes_(std::move(codes)) {}

  // The first engine error code, 0 for errors raised by this layer.
  intptr_t code() const { return codes_.empty() ? 0 : codes_.front(); }
  bool hasCode(intptr_t code) const {
    for (intptr_t c : codes_)
      if (c == code)
        return true;
    return false;
  }
  const std::vector<intptr_t> &codes() const { return codes_; }

private:
  std::vector<intptr_t> codes_;
};

} // namespace fbdb
