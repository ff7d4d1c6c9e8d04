#pragma once

// A routine the archive layer calls now and then while it reads, so that a
// user interface can keep its window alive through a long listing: opening a
// ZIP of many members reads its whole central directory in one library
// call. The routine belongs to the thread that installed it; readers on
// other threads never run it.

#include <functional>

namespace zyarc {

using TArcIdleProc = std::function<void()>;

// Installs the routine, called at most every intervalMs, for the life of the
// scope; the previous one comes back afterwards. The routine is never
// re-entered: archive work it runs itself does not call it again.
class TArcIdleScope {
public:
  TArcIdleScope(TArcIdleProc proc, int intervalMs);
  ~TArcIdleScope();
  TArcIdleScope(const TArcIdleScope &) = delete;
  TArcIdleScope &operator=(const TArcIdleScope &) = delete;

private:
  TArcIdleProc previousProc_;
  int previousInterval_;
};

// Called by the readers between reads: runs the installed routine when its
// interval has passed. Exceptions of the routine are swallowed: this runs
// inside the archive library's callbacks.
void ArcIdle();

} // namespace zyarc
