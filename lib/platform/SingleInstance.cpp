#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zy {

namespace {
QString safeName(QString name) {
  // "Global\__X" names a session-wide object; only the last part is a file name.
  name.replace('\\', '_').replace('/', '_');
  return name;
}
} // namespace

SingleInstance::SingleInstance(const QString &name) {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists())
    path_ = runtime + '/' + safeName(name) + ".lock";
  else
    path_ = QStringLiteral("/tmp/%1-%2.lock").arg(safeName(name)).arg(getuid());
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::tryAcquire() {
  if (fd_ >= 0)
    return true;
  QByteArray file = QFile::encodeName(path_);
  // O_NOFOLLOW: a link planted in a shared /tmp must not redirect the open.
  int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SingleInstance::release() {
  if (fd_ < 0)
    return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

} // namespace zy
