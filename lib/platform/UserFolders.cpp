/*
 * Picks the process locale and the per-user folders, and refuses folders that are not this user's
 * own. EnsurePrivateFolder is the gate for both the temporary folder and the Firebird lock folder.
 * SettleTempFolder stores its answer under a mutex, and RunTempFolder reads it back from there, so
 * settling has to come before the first use of the temporary folder.
 */
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

namespace {

// Reads the codeset of the current LC_CTYPE, so it tells something only after a successful
// setlocale.
bool codesetIsUtf8() {
  const char *cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// A fresh folder of mode 0700 named prefix + six random characters.
QString makeFreshFolder(const QString &prefix) {
  // mkdtemp writes the random characters over the X's in this buffer, so the name must be read
  // back from it afterwards.
  QByteArray name = QFile::encodeName(prefix) + "-XXXXXX";
  if (!::mkdtemp(name.data()))
    return {};
  return QFile::decodeName(name);
}

std::mutex runTempMutex;
// No value means nothing was settled yet; an empty string means settling found no private folder.
// RunTempFolder passes the empty one on instead of falling back to the refused path.
std::optional<QString> runTemp;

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
  // A relative XDG_DATA_HOME is ignored, since the result would shift with the current folder.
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

bool EnsurePrivateFolder(const std::string &path, std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  // An existing entry passes here, whatever it is; the checks on the descriptor below decide about
  // it.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create " + path + ": " + std::strerror(errno));
  // Open without following a link, then judge what was opened: no window
  // between the test and the use.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return fail(path + " is not a folder of its own (symlink?)");
  // Owner and mode are read and changed through the descriptor, so they concern the folder opened
  // above even if the name is replaced meanwhile. A folder of mode 0755 is narrowed; one already
  // at 0700 is not touched.
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
    why = path + " is not a folder";
  else if (st.st_uid != ::geteuid())
    why = path + " belongs to another user";
  else if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0)
    why = "cannot make " + path + " private";
  ::close(fd);
  return why.empty() || fail(why);
}

bool EnsurePrivateFolder(const QString &path, QString *error) {
  std::string why;
  const bool ok = EnsurePrivateFolder(QFile::encodeName(path).toStdString(), &why);
  if (!ok && error)
    *error = QString::fromLocal8Bit(why);
  return ok;
}

bool InitFirebirdLockFolder(std::string *error) {
  const char *set = std::getenv("FIREBIRD_LOCK");
  // A variable that is set but empty counts as unset.
  if (set && *set)
    return true;
  std::string folder;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    folder = std::string(runtime) + "/firebird";
  else
    folder = "/tmp/firebird-" + std::to_string(::geteuid());
  // The variable is set only once the folder is accepted. As setenv changes the whole process's
  // environment, this belongs before other threads read it.
  if (!EnsurePrivateFolder(folder, error))
    return false;
  ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
  return true;
}

QString SettleTempFolder(const QString &preferred, QString *refusal) {
  QString why, path;
  if (EnsurePrivateFolder(preferred, &why)) {
    path = preferred;
  } else {
    path = makeFreshFolder(preferred);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable gives an empty string, which is not absolute, so this fallback is skipped
    // too.
    if (path.isEmpty() && QDir::isAbsolutePath(runtime))
      path = makeFreshFolder(QDir::cleanPath(runtime) + QStringLiteral("/~QVTMP"));
  }
  if (refusal)
    *refusal = why;
  const std::lock_guard lock(runTempMutex);
  runTemp = path;
  return path;
}

QString RunTempFolder() {
  {
    const std::lock_guard lock(runTempMutex);
    if (runTemp)
      return *runTemp;
  }
  return TempFolderPath();
}

} // namespace zy
