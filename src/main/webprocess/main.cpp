// The web engine's helper process. With the engine's sandbox off (as root, or
// when the user switches it off) a renderer could read any file its user
// may: the XML library of a page's XSL style sheet opens an external
// entity's file itself, with no request the program sees. So the renderers,
// and the zygote they are forked from, are confined to the system's own
// folders before the engine starts. The other zygote ("--no-zygote-sandbox")
// forks only helper services that need more of the system (network, video
// decoding); they show no page and stay as they are. With the sandbox on the
// engine confines its renderers itself, more tightly.

#include "lib/platform/RendererConfinement.h"

#include <QCoreApplication>

#include <ctime>
#include <string_view>

namespace QtWebEngineCore {
int processMain(int argc, const char **argv);
} // namespace QtWebEngineCore

namespace sandbox {
struct tm *localtime_override(const time_t *timep);
struct tm *localtime_r_override(const time_t *timep, struct tm *result);
} // namespace sandbox

// The engine answers local time for renderers through the browser process,
// as its own helper does; a renderer then reads no time-zone file.
extern "C" {
__attribute__((visibility("default"))) struct tm *localtime(const time_t *timep) {
  return sandbox::localtime_override(timep);
}
__attribute__((visibility("default"))) struct tm *localtime_r(const time_t *timep,
                                                              struct tm *result) {
  return sandbox::localtime_r_override(timep, result);
}
}

namespace {

bool HasArgument(int argc, const char **argv, std::string_view argument) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == argument)
      return true;
  return false;
}

} // namespace

int main(int argc, const char **argv) {
  const bool rendererZygote =
      HasArgument(argc, argv, "--type=zygote") && !HasArgument(argc, argv, "--no-zygote-sandbox");
  // A kernel without Landlock leaves the renderers as the engine makes them.
  if (HasArgument(argc, argv, "--no-sandbox") &&
      (rendererZygote || HasArgument(argc, argv, "--type=renderer")))
    zy::ConfineFileAccess(zy::WebRendererPaths());
  // The engine looks for its resources beside the program, which asks the
  // application object (without one, each process prints a warning).
  QCoreApplication application(argc, const_cast<char **>(argv));
  return QtWebEngineCore::processMain(argc, argv);
}
