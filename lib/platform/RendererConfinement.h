#pragma once

// Confining a process's file access with the kernel's Landlock: after
// ConfineFileAccess the calling thread, and every process it forks or runs
// from then on, opens, lists, runs, writes or makes only what lies beneath
// the folders (or files) it names, whatever the process's user may do.
// Kernels without Landlock leave the process as it was.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zy {

struct AllowedPath {
  enum Access {
    Read,      // open and list
    ReadRun,   // and run as a program (which stays as confined)
    ReadWrite, // and write, make and remove
  };
  std::string path;
  Access access = Read;
};

enum class Confinement {
  Applied,     // the rules hold from now on
  Unsupported, // the kernel has no Landlock (or it is switched off)
  Failed,      // the kernel refused the rules; file access is as it was
};

// The Landlock ABI version the kernel offers; 0 when it has none.
int LandlockAbi();

// Confines the calling thread to the given paths. A path that does not exist
// or cannot be opened is left out. Sets no_new_privs, as Landlock requires of
// a process without CAP_SYS_ADMIN. Other threads of the process stay as they
// were: call it before the first thread is started.
Confinement ConfineFileAccess(const std::vector<AllowedPath> &allowed);

// What the web engine's renderer needs of the file system with the engine's
// sandbox off (it reads fonts itself then): the system's programs, libraries
// and shared data, the font settings and caches, the user's own fonts, the
// processor list of /sys and the shared-memory folder. No other part of a
// home, no temporary folder, no other settings, and no /proc, where other
// processes' environments are open to one of the same user (the renderer
// does without it, as it does inside its sandbox). getenv answers HOME and
// the XDG folders, nullptr or "" when unset.
std::vector<AllowedPath>
WebRendererPaths(const std::function<const char *(const char *)> &getenv = ::getenv);

} // namespace zy
