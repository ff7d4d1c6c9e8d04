#include "support/TestEnv.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  zytest::setupEnvironment();
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Qt sets LC_ALL from the environment; the archive layer needs a UTF-8 LC_CTYPE.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    std::setlocale(LC_CTYPE, "");
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  zytest::cleanupEnvironment();
  return rc;
}
