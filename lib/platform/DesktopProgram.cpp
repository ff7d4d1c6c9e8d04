#include "DesktopProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zy {

namespace {

constexpr qint64 kLargestEntry = 1 << 20;

// The first line xdg-mime prints for its arguments, which go as an argument
// list: no name becomes command text.
QString xdgMime(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral("xdg-mime"), arguments, QIODevice::ReadOnly);
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

QStringList applicationFolders() {
  QStringList dataFolders;
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  dataFolders << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
  const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
  dataFolders << (system.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : system)
                     .split(u':', Qt::SkipEmptyParts);
  QStringList folders;
  for (const QString &folder : dataFolders)
    folders << folder + QStringLiteral("/applications");
  return folders;
}

bool namesWine(const QString &text) {
  // "wine", "wine64", "wine-stable", "WINEPREFIX=..." and any path to them.
  static const QRegularExpression word(QStringLiteral("(^|[/\\s\"'=])wine"),
                                       QRegularExpression::CaseInsensitiveOption);
  return word.match(text).hasMatch();
}

} // namespace

QString DesktopEntryFor(const QString &path) {
  QString type = xdgMime({QStringLiteral("query"), QStringLiteral("filetype"), path});
  if (type.isEmpty())
    type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  return xdgMime({QStringLiteral("query"), QStringLiteral("default"), type});
}

QString DesktopEntryCommand(const QString &entryId) {
  if (entryId.isEmpty() || entryId.contains(u'/') || !entryId.endsWith(QLatin1String(".desktop")))
    return {};
  for (const QString &folder : applicationFolders()) {
    QFile file(folder + u'/' + entryId);
    if (!file.open(QIODevice::ReadOnly))
      continue;
    // Whole lines, as the desktop reads them; an entry too large to be one is
    // taken as unknown.
    if (file.size() > kLargestEntry)
      return {};
    bool inEntry = false;
    for (const QByteArray &raw : file.read(kLargestEntry).split('\n')) {
      const QString line = QString::fromUtf8(raw).trimmed();
      if (line.startsWith(u'['))
        inEntry = line == QLatin1String("[Desktop Entry]");
      else if (inEntry && line.startsWith(QLatin1String("Exec=")))
        return line.mid(5);
    }
    return {}; // the first entry of that id is the one the desktop uses
  }
  return {};
}

bool DesktopProgramKnownNotWine(const QString &path) {
  const QString entry = DesktopEntryFor(path);
  if (entry.isEmpty() || entry.contains(QLatin1String("wine"), Qt::CaseInsensitive))
    return false;
  const QString command = DesktopEntryCommand(entry);
  return !command.isEmpty() && !namesWine(command);
}

} // namespace zy
