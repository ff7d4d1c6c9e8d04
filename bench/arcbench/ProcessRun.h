#pragma once

// Runs a program to its end for the archive benchmarks, timing it as a whole
// process: wall time from the start, CPU time (user + system) from wait4.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace zybench {

inline double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double CpuMs(const rusage &u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline double SelfCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuMs(u);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct TProcessRun {
  double cpuMs = 0, wallMs = 0;
  bool ok = false; // exited with 0
};

// Runs argv to its end; its output goes to out (or nowhere).
inline TProcessRun RunProcess(const std::vector<std::string> &args, std::string *out) {
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFd[2] = {-1, -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out) {
    if (pipe(pipeFd) != 0)
      std::exit(1);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  TProcessRun run;
  const double t0 = NowMs();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&fa);
  if (out) {
    close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
      out->append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  run.wallMs = NowMs() - t0;
  run.cpuMs = CpuMs(u);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

} // namespace zybench
