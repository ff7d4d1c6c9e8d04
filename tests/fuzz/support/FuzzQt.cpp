#include "FuzzSupport.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>

namespace zyfuzz {

void initQt() {
  if (QCoreApplication::instance())
    return;
  tempDir();
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "zyfuzz";
  static char *argv[] = {name, nullptr};
  new QApplication(argc, argv); // lives for the whole process
  // QApplication resets LC_ALL from the environment.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    std::setlocale(LC_CTYPE, "");
}

} // namespace zyfuzz

// The font configuration library keeps caches for the life of the process;
// the leak checker run at exit must not count them as the target's.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
