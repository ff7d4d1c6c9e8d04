#pragma once

// Allocations that fail on demand, as they may when memory runs out. It
// replaces the global operator new: one file of a test program includes it.

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace bvtest {

// While set, this thread's allocations fail.
inline thread_local bool failHere = false;
// While set, allocations fail on every thread but ownThread; failedElsewhere
// tells that one did.
inline std::atomic<bool> failElsewhere{false}, failedElsewhere{false};
inline std::thread::id ownThread;

} // namespace bvtest

void *operator new(std::size_t n) {
  if (bvtest::failHere)
    throw std::bad_alloc();
  if (bvtest::failElsewhere.load() && std::this_thread::get_id() != bvtest::ownThread) {
    bvtest::failedElsewhere.store(true);
    throw std::bad_alloc();
  }
  if (void *p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
