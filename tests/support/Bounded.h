#pragma once

// Waiting on other threads with a bound of the test's own: a thread that
// never ends fails the test with a message saying what did not happen,
// instead of running into ctest's timeout.

#include <chrono>
#include <functional>
#include <source_location>
#include <string_view>

namespace zytest {

// Generous for a loaded machine that runs every test program at once.
inline constexpr std::chrono::milliseconds kThreadBound{std::chrono::seconds(30)};

// Runs work on a thread of its own and waits up to bound for it to end;
// what work throws is thrown here. When it has not ended by then, the test
// fails with `what` and the program ends at once: the thread may still use
// the test's objects, and the program's exit could wait on it as well.
void RunWithin(const std::function<void()> &work, std::string_view what,
               std::chrono::milliseconds bound = kThreadBound,
               std::source_location where = std::source_location::current());

// Waits up to bound for done() to hold, else fails and ends as RunWithin.
void WaitWithin(const std::function<bool()> &done, std::string_view what,
                std::chrono::milliseconds bound = kThreadBound,
                std::source_location where = std::source_location::current());

} // namespace zytest
