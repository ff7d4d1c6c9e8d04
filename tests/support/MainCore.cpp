/*
 * Runs the tests without a QApplication, between making and removing the temporary environment,
 * and returns GoogleTest's result.
 */
#include "support/TestEnv.h"

#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  zytest::setupEnvironment();
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    std::setlocale(LC_CTYPE, "");
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  zytest::cleanupEnvironment();
  return rc;
}
