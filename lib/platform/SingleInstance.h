#pragma once

#include <QString>

namespace zy {

// A per-user named lock standing in for a named event: the first process to
// take it is the running instance; the lock goes with the process, so a crash
// leaves nothing stale behind.
class SingleInstance {
public:
  // The lock file is "<runtime dir>/<name>.lock" in $XDG_RUNTIME_DIR, else
  // "/tmp/<name>-<uid>.lock".
  explicit SingleInstance(const QString &name);
  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

  // True when this process now holds the lock. False when another process
  // holds it or the lock file cannot be opened (both end the program).
  bool tryAcquire();
  void release();

  QString lockPath() const { return path_; }

private:
  QString path_;
  int fd_ = -1;
};

} // namespace zy
