/*
 * Gives each archive a folder name of its own and decides, from the text of a name beforehand and
 * from resolved links afterwards, whether a copy stays inside its folder.
 */
#include "QVMemberCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

bool IsSafeMemberName(const QString &member) {
  // A NUL would cut the copy's path short of the member's name.
  if (member.isEmpty() || member.startsWith(QLatin1Char('/')) ||
      member.startsWith(QLatin1Char('\\')) || member.contains(QChar(0)))
    return false;
  const QStringList parts =
      QString(member).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
  return !parts.contains(QStringLiteral(".."));
}

QString MemberCacheFolder(const QString &tempDir, const QString &archive) {
  const QFileInfo info(archive);
  const QByteArray digest =
      QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(info.absoluteFilePath())),
                               QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  return QDir::cleanPath(tempDir) + QLatin1Char('/') + info.fileName() + QLatin1Char('-') +
         QString::fromLatin1(digest);
}

bool IsFileInsideFolder(const QString &path, const QString &folder) {
  const QFileInfo file(path);
  if (!file.isFile())
    return false;
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QString real = file.canonicalFilePath();
  // The added slash keeps siblings apart: with root /t/a-1, the file /t/a-12/x does not pass. A
  // missing folder gives an empty root, which would otherwise match every absolute path.
  return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}
