#include "ArcIdle.h"

#include <chrono>

namespace zyarc {

namespace {

using TClock = std::chrono::steady_clock;

struct TIdleState {
  TArcIdleProc proc;
  int intervalMs = 0;
  TClock::time_point last;
  bool running = false;
};

// Per thread: a reader working for a background job must never run the
// user interface's routine, nor race with its scope.
TIdleState &State() {
  thread_local TIdleState state;
  return state;
}

} // namespace

TArcIdleScope::TArcIdleScope(TArcIdleProc proc, int intervalMs) {
  TIdleState &s = State();
  previousProc_ = std::move(s.proc);
  previousInterval_ = s.intervalMs;
  s.proc = std::move(proc);
  s.intervalMs = intervalMs;
  s.last = TClock::now();
}

TArcIdleScope::~TArcIdleScope() {
  TIdleState &s = State();
  s.proc = std::move(previousProc_);
  s.intervalMs = previousInterval_;
}

void ArcIdle() {
  TIdleState &s = State();
  if (!s.proc || s.running)
    return;
  const TClock::time_point now = TClock::now();
  if (now - s.last < std::chrono::milliseconds(s.intervalMs))
    return;
  s.running = true;
  // A copy: the routine may install another one for a while.
  const TArcIdleProc proc = s.proc;
  try {
    proc();
  } catch (...) {
  }
  s.running = false;
  s.last = TClock::now();
}

} // namespace zyarc
