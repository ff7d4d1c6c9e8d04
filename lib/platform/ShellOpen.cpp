#include "ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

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

bool inheritsAny(const QMimeType &type, const auto &names) {
  for (const char *name : names)
    if (type.inherits(QString::fromLatin1(name)))
      return true;
  return false;
}

bool runs(const QFileInfo &info) {
  if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
    return true;
  if (!info.isFile())
    return false;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  return inheritsAny(type, kRunAnyway) ||
         (info.isExecutable() && inheritsAny(type, kRunWhenExecutable));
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
  for (const QString &name : {path, QDir::cleanPath(path)}) {
    const QFileInfo info(name);
    if (runs(info))
      return true;
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty() && target != info.absoluteFilePath() && runs(QFileInfo(target)))
      return true;
  }
  return false;
}

TDesktopOpen OpenWithDesktop(const QUrl &url) {
  if (namesLocalFile(url) && RunsWhenOpened(LocalPathOfUrl(url)))
    return TDesktopOpen::Refused;
  return QDesktopServices::openUrl(url) ? TDesktopOpen::Opened : TDesktopOpen::Failed;
}

QUrl DesktopUrlOf(const QString &fileOrAddress) {
  return QFileInfo(fileOrAddress).isAbsolute() ? QUrl::fromLocalFile(fileOrAddress)
                                               : QUrl(fileOrAddress);
}

} // namespace zy
