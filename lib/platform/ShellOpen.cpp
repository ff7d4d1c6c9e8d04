#include "ShellOpen.h"

#include "DesktopProgram.h"
#include "PrivateCopy.h"
#include "UniqueFd.h"
#include "UserFolders.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

namespace {

// Types whose registered handler runs the file whatever its permissions.
constexpr const char *kRunAnyway[] = {
    "application/x-desktop",      "application/x-ms-dos-executable",
    "application/x-msdownload",   "application/x-ms-shortcut",
    "application/x-msi",          "application/vnd.microsoft.portable-executable",
    "application/x-java-archive", "application/x-java-jnlp-file",
    "application/vnd.appimage",   "application/x-iso9660-appimage",
};
// Types the desktop runs when the file may be executed (every script type
// derives from application/x-executable); otherwise it opens them as text.
constexpr const char *kRunWhenExecutable[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
};

// Windows programs and scripts, which wine's associations run, and desktop
// entries: refused by name, as the desktop may know no type for them.
constexpr const char *kRunningSuffixes[] = {
    // clang-format off
    "desktop", "exe", "msi", "com", "bat", "cmd", "scr", "pif", "cpl", "vbs", "vbe", "wsf", "wsh",
    "hta", "reg", "msc", "lnk", "jse", "wsc", "sct", "msp", "application", "appref-ms", "gadget",
    "xbap", "settingcontent-ms", "psm1", "library-ms", "search-ms", "website",
    // clang-format on
};
// Scripts and setup files other programs show as text, but wine runs: handed
// on only when the desktop's program for them is known and not wine.
constexpr const char *kRunByWineSuffixes[] = {"js", "ps1", "inf"};

bool inheritsAny(const QMimeType &type, const auto &names) {
  for (const char *name : names)
    if (type.inherits(QString::fromLatin1(name)))
      return true;
  return false;
}

bool hasSuffix(const QString &name, const auto &suffixes) {
  const QString suffix = QFileInfo(name).suffix();
  for (const char *s : suffixes)
    if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool runsByName(const QString &name) {
  return hasSuffix(name, kRunningSuffixes) ||
         (hasSuffix(name, kRunByWineSuffixes) && !DesktopProgramKnownNotWine(name));
}

bool runsAsType(const QMimeType &type, bool executable) {
  return inheritsAny(type, kRunAnyway) || (executable && inheritsAny(type, kRunWhenExecutable));
}

// The desktop's lookup reads the file at its whole path. A whole path in
// judgedNames was judged by name already, and is not looked up again: each
// lookup starts programs.
bool runs(const QFileInfo &info, QStringList &judgedNames) {
  const QString name = info.absoluteFilePath();
  if (!judgedNames.contains(name)) {
    if (runsByName(name))
      return true;
    judgedNames << name;
  }
  if (!info.isFile())
    return false;
  return runsAsType(QMimeDatabase().mimeTypeForFile(info), info.isExecutable());
}

// The file behind fd, judged by its name and its bytes.
bool runsOpened(int fd, const QString &name, const struct stat &st) {
  if (!S_ISREG(st.st_mode))
    return false;
  if (runsByName(name))
    return true;
  QFile file;
  if (::lseek(fd, 0, SEEK_SET) != 0 || !file.open(fd, QIODevice::ReadOnly, QFile::DontCloseHandle))
    return true;
  const bool executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  return runsAsType(QMimeDatabase().mimeTypeForFileNameAndData(name, &file), executable);
}

// Whether the path still leads, with no link on it, to the file judged.
bool stillJudged(const QString &path, const struct stat &judged) {
  char resolved[PATH_MAX];
  const QByteArray native = QFile::encodeName(path);
  struct stat now;
  return ::realpath(native.constData(), resolved) &&
         std::strcmp(native.constData(), resolved) == 0 && ::lstat(native.constData(), &now) == 0 &&
         now.st_dev == judged.st_dev && now.st_ino == judged.st_ino;
}

bool namesLocalFile(const QUrl &url) {
  const QString scheme = url.scheme();
  return scheme.isEmpty() || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString LocalPathOfUrl(const QUrl &url) {
  if (!namesLocalFile(url))
    return {};
  // The opener takes an address without a scheme as a path, byte for byte.
  if (url.scheme().isEmpty())
    return QString::fromUtf8(url.toEncoded());
  return url.path(QUrl::FullyDecoded);
}

bool RunsWhenOpened(const QString &path) {
  // A NUL cuts the name short wherever it is handed on.
  if (path.contains(QChar(0)))
    return true;
  // The name as given, and as the desktop's file layer tidies it ("x/",
  // "x/.", "a/../x"); each also through the links it passes.
  QStringList judgedNames;
  const QString cleaned = QDir::cleanPath(path);
  for (const QString &name : cleaned == path ? QStringList{path} : QStringList{path, cleaned}) {
    const QFileInfo info(name);
    if (runs(info, judgedNames))
      return true;
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty() && target != info.absoluteFilePath() &&
        runs(QFileInfo(target), judgedNames))
      return true;
  }
  return false;
}

TDesktopOpen OpenWithDesktop(const QUrl &url,
                             const std::function<void(const QString &)> &beforeHandOver) {
  const auto handOver = [](const QUrl &u) {
    return QDesktopServices::openUrl(u) ? TDesktopOpen::Opened : TDesktopOpen::Failed;
  };
  if (!namesLocalFile(url))
    return handOver(url);
  const QString path = LocalPathOfUrl(url);
  if (RunsWhenOpened(path))
    return TDesktopOpen::Refused;
  const QString target = QFileInfo(path).canonicalFilePath();
  if (target.isEmpty())
    return TDesktopOpen::Failed;
  const UniqueFd fd(::open(QFile::encodeName(target).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat judged;
  if (fd.get() < 0)
    return errno == ELOOP ? TDesktopOpen::Refused : TDesktopOpen::Failed;
  // A FIFO or a device would hold up whatever program read it.
  if (::fstat(fd.get(), &judged) != 0 || !(S_ISREG(judged.st_mode) || S_ISDIR(judged.st_mode)))
    return TDesktopOpen::Failed;
  // What another user can change is copied first, and the copy judged. A
  // copy not handed over goes at once.
  struct TDropCopy {
    QString path;
    ~TDropCopy() {
      if (!path.isEmpty())
        RemovePrivateCopy(path);
    }
  } dropCopy;
  QString given = target;
  if (S_ISREG(judged.st_mode) && OthersCanChange(target, &judged)) {
    if (!EnsurePrivateFolder(RunTempFolder()))
      return TDesktopOpen::Failed;
    const TPrivateCopy made =
        MakePrivateCopy(fd.get(), QFileInfo(target).fileName(), RunTempFolder(), kDesktopCopyLimit);
    if (made.outcome != TCopyOutcome::Copied)
      return made.outcome == TCopyOutcome::TooLarge ? TDesktopOpen::TooLarge : TDesktopOpen::Failed;
    given = made.path;
    dropCopy.path = given;
    const UniqueFd copy(
        ::open(QFile::encodeName(given).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat copied;
    if (copy.get() < 0 || ::fstat(copy.get(), &copied) != 0)
      return TDesktopOpen::Failed;
    copied.st_mode |= judged.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    // The copy has the file's name; the desktop's lookup reads the copy.
    if (runsOpened(copy.get(), given, copied))
      return TDesktopOpen::Refused;
  } else if (runsOpened(fd.get(), target, judged)) {
    return TDesktopOpen::Refused;
  }
  if (beforeHandOver)
    beforeHandOver(target);
  if (given == target && !stillJudged(target, judged))
    return TDesktopOpen::Refused;
  const TDesktopOpen result = handOver(QUrl::fromLocalFile(given));
  if (result == TDesktopOpen::Opened)
    dropCopy.path.clear();
  return result;
}

QUrl DesktopUrlOf(const QString &fileOrAddress) {
  return QFileInfo(fileOrAddress).isAbsolute() ? QUrl::fromLocalFile(fileOrAddress)
                                               : QUrl(fileOrAddress);
}

} // namespace zy
