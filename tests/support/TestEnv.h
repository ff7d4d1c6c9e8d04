#pragma once

#include <string>

namespace zytest {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and
// TMPDIR at sub-folders of one fresh temporary folder, removed again by
// cleanupEnvironment(). Called by both test mains before anything else runs.
void setupEnvironment();
void cleanupEnvironment();

// The temporary root made by setupEnvironment().
const std::string &testRoot();

// A new, empty folder below the test root.
std::string makeTempDir(const std::string &hint = "t");

// The project's shared folder (../shared beside the checkout), or "" when it
// is absent; tests that need it skip.
std::string sharedDir();

// tests/fixtures of the checkout.
std::string fixturesDir();

} // namespace zytest

// Skips the current test when ../shared is not there.
#define ZY_REQUIRE_SHARED()                                                    \
  do {                                                                         \
    if (zytest::sharedDir().empty())                                           \
      GTEST_SKIP() << "shared folder absent";                                  \
  } while (0)
