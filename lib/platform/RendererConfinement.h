#pragma once

// Confining a process with the kernel's Landlock and a seccomp filter: after
// ConfineWithLandlock the calling thread, and every process it forks or runs
// from then on, opens, lists, runs, writes or makes only what lies beneath
// the folders (or files) it names, whatever the process's user may do; where
// the kernel has them, it also binds and connects no TCP socket, reaches no
// abstract unix socket and signals no process outside its domain.
// ConfineRenderer adds the system-call filter a web renderer runs under
// without the engine's sandbox, which holds on every kernel with seccomp.

#include <linux/filter.h>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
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
  Applied,       // the rules hold from now on
  Unsupported,   // the kernel has no Landlock (or it is switched off)
  Failed,        // the kernel refused the Landlock rules
  FilterRefused, // the kernel refused the system-call filter
};

// The Landlock ABI version the kernel offers; 0 when it has none.
int LandlockAbi();

// What a ruleset of a Landlock ABI handles (denies but where a rule allows):
// every file right of the ABI but device ioctls (which need an open device,
// which the rules govern already), TCP binding and connecting from ABI 4,
// and as scopes abstract unix sockets and signals from ABI 6.
struct LandlockRights {
  std::uint64_t fs = 0;
  std::uint64_t net = 0;
  std::uint64_t scoped = 0;
  bool operator==(const LandlockRights &) const = default;
};
LandlockRights HandledRights(int abi);

// Confines the calling thread to the given paths with the rights of the
// given ABI (the kernel's unless a test asks for an older one), leaving no
// TCP port to bind or connect to. A path that does not exist or cannot be
// opened is left out. Sets no_new_privs first, as Landlock requires of a
// process without CAP_SYS_ADMIN. Other threads of the process stay as they
// were: call it before the first thread is started.
Confinement ConfineWithLandlock(const std::vector<AllowedPath> &allowed, int abi = LandlockAbi());

// A seccomp program, kept without the heap so that a child forked by a
// process with threads can make and install one.
struct SyscallFilter {
  std::array<sock_filter, 128> code{};
  unsigned short size = 0;
};

// The renderer's system-call filter. Refused (EPERM): socket(), connect,
// bind, listen and accept; socketpair but of unix stream and packet sockets
// (whose peer alone receives, whatever address a send names); io_uring,
// which would make sockets past the filter; ptrace, other processes' memory
// and their descriptors, pidfd signals and opening files by handle. kill,
// tkill, tgkill and queued signals go only to the process self; none to a
// process group or to every process. Nor does the kernel signal another
// process for it: no descriptor gets an owner (fcntl F_SETOWN, F_SETOWN_EX;
// ioctl FIOSETOWN, SIOCSPGRP), no terminal input is faked (ioctl TIOCSTI,
// TIOCLINUX), and prlimit sets the limits of the process self only. A
// system call of another ABI (32-bit, x32) ends the process.
SyscallFilter RendererSyscallFilter(pid_t self);
// Installs it for the calling thread (no_new_privs must be set); false when
// the kernel refuses it.
bool ApplySyscallFilter(const SyscallFilter &filter);

enum class RendererRole {
  Renderer, // a renderer started by itself
  Zygote,   // the process renderers are forked from
};

// Confines the calling thread as a web renderer without the engine's
// sandbox: ConfineWithLandlock(allowed) and RendererSyscallFilter. A zygote
// signals only itself; each process it forks installs a filter of its own
// at once, so that a renderer signals no process at all (not the zygote,
// not its siblings), and ends before it runs anything if the kernel refuses
// that filter. Nothing is applied when the kernel has no Landlock.
Confinement ConfineRenderer(const std::vector<AllowedPath> &allowed, RendererRole role);

// Whether word on the engine's command line is its switch name (given
// without dashes): the engine takes "--name", "-name", "--name=value" and
// "-name=value" alike, whatever the value.
bool IsEngineSwitch(std::string_view word, std::string_view name);

// Whether ConfineRenderer holds on this machine: a child forked now confines
// itself so, sees a socket and a folder outside the paths refused, and
// answers. The child makes only system calls: safe in a process with
// threads.
Confinement ProbeRendererConfinement(const std::vector<AllowedPath> &allowed);

// What the web engine's renderer needs of the file system with the engine's
// sandbox off (it reads fonts itself then): the system's programs, libraries
// and shared data, the font settings and caches, the user's own fonts, the
// processor list of /sys and the shared-memory folder. No other part of a
// home, no temporary folder, no other settings, no other device, and no
// /proc, where other processes' environments are open to one of the same
// user (the renderer does without it, as it does inside its sandbox). getenv
// answers HOME and the XDG folders, nullptr or "" when unset.
std::vector<AllowedPath>
WebRendererPaths(const std::function<const char *(const char *)> &getenv = ::getenv);

} // namespace zy
