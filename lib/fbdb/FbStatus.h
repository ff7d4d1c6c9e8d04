#pragma once

#include "FbError.h"

#include <firebird/Interface.h>

namespace fbdb {

// A throwing status for one engine call sequence; disposed with the object.
class FbStatus {
public:
  FbStatus();
  ~FbStatus();
  FbStatus(const FbStatus &) = delete;
  FbStatus &operator=(const FbStatus &) = delete;
  Firebird::ThrowStatusWrapper *operator&() { return &wrapper_; }

private:
  Firebird::IStatus *status_;
  Firebird::ThrowStatusWrapper wrapper_;
};

// The engine's message text and codes as an FbError.
FbError ToFbError(const Firebird::FbException &e);

// Runs f, turning the engine's exceptions into FbError.
template <typename F> auto FbCall(F &&f) -> decltype(f()) {
  try {
    return f();
  } catch (const Firebird::FbException &e) {
    throw ToFbError(e);
  }
}

} // namespace fbdb
