/*
 * Owns one engine status per object, disposed in the destructor, and turns an engine exception
 * into an FbError with trimmed message text and the error codes.
 */
#include "FbStatus.h"

#include "FbDatabase.h"

namespace fbdb {

FbStatus::FbStatus() : status_(FbMaster()->getStatus()), wrapper_(status_) {}

FbStatus::~FbStatus() {
  status_->dispose();
}

FbError ToFbError(const Firebird::FbException &e) {
  char buffer[2048];
  unsigned len =
      FbMaster()->getUtilInterface()->formatStatus(buffer, sizeof buffer - 1, e.getStatus());
  std::string text(buffer, len < sizeof buffer ? len : sizeof buffer - 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  std::vector<intptr_t> codes;
  if (const intptr_t *v = e.getStatus()->getErrors()) {
    // The vector is a list of (argument kind, value) pairs ended by 0.
    while (*v != isc_arg_end) {
      if (*v == isc_arg_gds)
        codes.push_back(v[1]);
      // A counted string takes three slots, kind, length and pointer; other arguments take two.
      v += (*v == isc_arg_cstring) ? 3 : 2;
    }
  }
  return FbError(text, std::move(codes));
}

} // namespace fbdb
