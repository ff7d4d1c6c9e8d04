/*
 * Bounds waits on other threads by the steady clock. Both waits end in GiveUp when time runs out,
 * which records the failure at the caller's line and leaves the process without unwinding.
 */
#include "Bounded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace zytest {

namespace {

[[noreturn]] void GiveUp(std::string_view what, std::chrono::milliseconds bound,
                         const std::source_location &where) {
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << what << " (not within " << bound.count() << " ms; the test program ends here)";
  // _Exit flushes no streams and runs no destructors, so the failure message must be flushed here.
  std::fflush(nullptr);
  std::_Exit(1);
}

} // namespace

void RunWithin(const std::function<void()> &work, std::string_view what,
               std::chrono::milliseconds bound, std::source_location where) {
  std::packaged_task<void()> task(work);
  std::future<void> ended = task.get_future();
  std::thread thread(std::move(task));
  if (ended.wait_for(bound) != std::future_status::ready)
    GiveUp(what, bound, where);
  // Join before get(): get() rethrows what work threw, and unwinding past a joinable thread would
  // call std::terminate.
  thread.join();
  ended.get();
}

void WaitWithin(const std::function<bool()> &done, std::string_view what,
                std::chrono::milliseconds bound, std::source_location where) {
  const auto until = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so one that already holds passes even with a zero
  // bound.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      GiveUp(what, bound, where);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

} // namespace zytest
