// The web engine's helper process. With the engine's sandbox off (as root, or
// when the user switches it off) a renderer could do what any process of its
// user may: the XML library of a page's XSL style sheet opens an external
// entity's file, or fetches an http:// address, itself, with no request the
// program sees. So the renderers, and the zygote they are forked from, are
// confined before the engine starts: to the system's own folders, to no
// socket but those they were handed, and to no signal beyond their own
// process. Where the kernel cannot confine them, the helper ends instead of
// running a renderer unconfined (the program learns so before it shows a
// page, and says why). The other zygote ("--no-zygote-sandbox") forks only
// helper services that need more of the system (network, video decoding);
// they show no page and stay as they are. With the sandbox on the engine
// confines its renderers itself, more tightly.

#include "lib/platform/RendererConfinement.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <string_view>

#include <unistd.h>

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

// The type the engine itself writes, exactly.
bool HasArgument(int argc, const char **argv, std::string_view argument) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == argument)
      return true;
  return false;
}

// A switch in any form the engine takes it.
bool HasSwitch(int argc, const char **argv, std::string_view name) {
  for (int i = 1; i < argc; ++i)
    if (zy::IsEngineSwitch(argv[i], name))
      return true;
  return false;
}

// The helper's exit code where it cannot confine a renderer.
constexpr int kExitUnconfined = 126;

} // namespace

int main(int argc, const char **argv) {
  const bool rendererZygote =
      HasArgument(argc, argv, "--type=zygote") && !HasSwitch(argc, argv, "no-zygote-sandbox");
  if (HasSwitch(argc, argv, "no-sandbox") &&
      (rendererZygote || HasArgument(argc, argv, "--type=renderer"))) {
    const zy::Confinement got =
        zy::ConfineRenderer(zy::WebRendererPaths(),
                            rendererZygote ? zy::RendererRole::Zygote : zy::RendererRole::Renderer);
    if (got != zy::Confinement::Applied) {
      std::fprintf(stderr,
                   "zypandrel_webprocess: the kernel cannot confine the renderer (%d); "
                   "no page is shown without the sandbox\n",
                   static_cast<int>(got));
      // At once: nothing of the process's own may run after the rules
      // failed half-way (a leak check would read the confined /proc).
      ::_exit(kExitUnconfined);
    }
  }
  // The engine looks for its resources beside the program, which asks the
  // application object (without one, each process prints a warning).
  QCoreApplication application(argc, const_cast<char **>(argv));
  return QtWebEngineCore::processMain(argc, argv);
}
