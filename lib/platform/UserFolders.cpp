#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

namespace {

bool codesetIsUtf8() {
  const char *cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

void setError(QString *error, const QString &text) {
  if (error)
    *error = text;
}

int removeEntry(const char *path, const struct stat *, int type, struct FTW *) {
  const int rc = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
  return (rc == 0 || errno == ENOENT) ? 0 : -1;
}

} // namespace

bool InitLocale() {
  if (std::setlocale(LC_CTYPE, "") && codesetIsUtf8())
    return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") && codesetIsUtf8())
    return true;
  return false;
}

QString DataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString dir = QDir::cleanPath(base + QStringLiteral("/orvane/ZyPANDREL"));
  if (!QDir().mkpath(dir))
    return {};
  return dir;
}

QString TempFolderPath() {
  return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/~QVTMP-%1").arg(::geteuid());
}

bool EnsurePrivateFolder(const QString &path, QString *error) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    setError(error, QStringLiteral("cannot create %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return false;
  }
  // Open without following a link, then judge what was opened: no window
  // between the test and the use.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setError(error, QStringLiteral("%1 is not a folder of its own (symlink?)").arg(path));
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (ok && st.st_uid != ::geteuid()) {
    setError(error, QStringLiteral("%1 belongs to another user").arg(path));
    ok = false;
  } else if (ok && (st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0) {
    setError(error, QStringLiteral("cannot make %1 private").arg(path));
    ok = false;
  } else if (!ok) {
    setError(error, QStringLiteral("%1 is not a folder").arg(path));
  }
  ::close(fd);
  return ok;
}

bool RemoveTree(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(st.st_mode))
    return ::unlink(native.constData()) == 0;
  return ::nftw(native.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace zy
