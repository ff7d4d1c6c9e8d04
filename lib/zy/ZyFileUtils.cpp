#include "ZyFileUtils.h"

#include "ShellLink.h"
#include "SjisCodec.h"
#include "TreeRemoval.h"
#include "ZyStrUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cstdio>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace zy {

namespace {

bool HasExtension(const QString &fileName, const char *ext) {
  return QFileInfo(fileName).fileName().endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}

// Text of a small file that another system may have written: UTF-16 or UTF-8
// by their marks, UTF-8 when valid, else CP932.
QString DecodeForeignText(const QByteArray &bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    auto decode = QStringDecoder(QStringDecoder::Utf16);
    return decode(bytes);
  }
  std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (view.starts_with("\xEF\xBB\xBF"))
    view.remove_prefix(3);
  if (IsValidUtf8(view))
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
  return QString::fromStdString(SjisToUtf8Plain(view));
}

// The first value of key in the first section of that name, letter case
// ignored, as an INI file reader answers it: blanks around the value removed,
// and one pair of enclosing quotes.
QString IniValue(const QString &text, const QString &section, const QString &key) {
  bool inSection = false;
  bool seenSection = false;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      if (seenSection && inSection)
        break; // only the first section of that name counts
      const qsizetype close = line.indexOf(QLatin1Char(']'));
      const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection)
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
      continue;
    QStringView value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    return value.toString();
  }
  return {};
}

// The folder of a wine prefix, or empty.
QString WineFolder(const char *sub) {
  QString prefix = qEnvironmentVariable("WINEPREFIX");
  if (prefix.isEmpty())
    prefix = QDir::homePath() + QStringLiteral("/.wine");
  const QString dir = prefix + QStringLiteral("/drive_c/") + QLatin1String(sub);
  return QFileInfo(dir).isDir() ? dir + QLatin1Char('/') : QString();
}

} // namespace

bool IsInternetShortcut(const QString &fileName) {
  return !fileName.isEmpty() && HasExtension(fileName, ".url");
}

QString GetInternetShortcutURL(const QString &fileName) {
  if (!IsInternetShortcut(fileName))
    return {};
  QFile f(fileName);
  // A shortcut is a few lines; a huge file is no shortcut.
  if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024)
    return {};
  QString text = DecodeForeignText(f.readAll());
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return IniValue(text, QStringLiteral("InternetShortcut"), QStringLiteral("URL"));
}

QString GetShellLinkTarget(const QString &fileName) {
  if (!HasExtension(fileName, ".lnk"))
    return fileName;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024)
    return fileName;
  const std::optional<ShellLinkData> link = ParseShellLink(f.readAll());
  if (!link)
    return fileName;
  if (!link->relativePath.isEmpty()) {
    QString rel = link->relativePath;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo beside(QFileInfo(fileName).absoluteDir(), rel);
    if (beside.exists())
      return QDir::cleanPath(beside.absoluteFilePath());
  }
  const QString target = ShellLinkTargetPath(*link);
  return target.isEmpty() ? fileName : target;
}

bool IsValidFileName(const QString &name) {
  if (TrimBlanks(name).isEmpty())
    return false;
  for (QChar c : name)
    if (QStringView(u"*|?\"/:<>").contains(c))
      return false;
  return true;
}

bool DeleteFolderTree(const QString &folder) {
  RemoveTreeOptions options;
  options.keepHidden = true;
  return RemoveFolderTree(folder, options) == TreeRemoval::Removed;
}

QString SearchFilePath(const QString &searchPath, const QString &fileName) {
  if (fileName.isEmpty())
    return {};
  if (QFileInfo(fileName).isAbsolute())
    return QFileInfo(fileName).isFile() ? QDir::cleanPath(fileName) : QString();
  QStringList dirs;
  if (!searchPath.isEmpty()) {
    dirs = searchPath.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  } else {
    // The platform's order: program, current, system and Windows folders
    // (those of a wine prefix, where help files of that system lie), PATH.
    dirs << QCoreApplication::applicationDirPath() << QDir::currentPath();
    for (int kind : {2, 1})
      if (const QString d = GetSystemFolder(kind); !d.isEmpty())
        dirs << d;
    dirs += qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  }
  for (const QString &d : dirs) {
    const QFileInfo candidate(QDir(d.trimmed()), fileName);
    if (candidate.isFile())
      return QDir::cleanPath(candidate.absoluteFilePath());
  }
  return {};
}

bool CopyFileTo(const QString &source, const QString &destination, bool overwrite) {
  if (source.isEmpty() || destination.isEmpty())
    return false;
  QFile in(source);
  if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
    return false;
  const QFileInfo dest(destination);
  if (!overwrite && (dest.exists() || dest.isSymLink()))
    return false;

  QTemporaryFile tmp(dest.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + dest.fileName() +
                     QStringLiteral(".XXXXXX"));
  if (!tmp.open())
    return false;
  // Blocks reserved up front spare the file system allocating them piece by
  // piece, and the forced write-out of a fresh file that replaces another
  // (ext4's rename). The size still grows only as bytes are copied, and a
  // file system without it copies as before.
  if (const qint64 size = in.size(); size > 0)
    (void)::fallocate(tmp.handle(), FALLOC_FL_KEEP_SIZE, 0, size);
  // The kernel copies without a round trip through this process where the
  // file system lets it (a large database file at every start); otherwise
  // the copy goes through a buffer.
  bool copied = false;
  for (;;) {
    const ssize_t n = ::copy_file_range(in.handle(), nullptr, tmp.handle(), nullptr, 1 << 30, 0);
    if (n == 0) {
      copied = true;
      break;
    }
    if (n < 0) {
      if (::lseek(in.handle(), 0, SEEK_CUR) != 0)
        return false; // failed part-way: no second try over half a copy
      break;
    }
  }
  if (!copied) {
    QByteArray buf;
    while (!in.atEnd()) {
      buf = in.read(1 << 20);
      if (buf.isEmpty() && in.error() != QFileDevice::NoError)
        return false;
      if (tmp.write(buf) != buf.size())
        return false;
    }
  }
  if (in.error() != QFileDevice::NoError || !tmp.flush())
    return false;
  tmp.setPermissions(in.permissions());
  tmp.setFileTime(in.fileTime(QFileDevice::FileModificationTime),
                  QFileDevice::FileModificationTime);
  tmp.close();

  bool renamed;
  if (overwrite) {
    // rename(2) replaces the destination in one step (a symlink there is
    // replaced, not followed).
    renamed = std::rename(QFile::encodeName(tmp.fileName()).constData(),
                          QFile::encodeName(destination).constData()) == 0;
  } else {
    renamed = tmp.rename(destination); // refuses an existing destination
  }
  if (renamed)
    tmp.setAutoRemove(false);
  return renamed;
}

QString GetSystemFolder(int kind) {
  switch (kind) {
  case 1:
    return WineFolder("windows");
  case 2:
    return WineFolder("windows/system32");
  case 3:
    return QDir::tempPath() + QLatin1Char('/');
  default:
    return {};
  }
}

QString GetWindowsFolder() {
  return GetSystemFolder(1);
}

QString GetTempFolder() {
  return GetSystemFolder(3);
}

QString GetSpecialFolderPath(int csidl) {
  using SP = QStandardPaths;
  auto at = [](SP::StandardLocation loc) { return SP::writableLocation(loc); };
  switch (csidl) {
  case 0:  // desktop
  case 16: // desktop folder
  case 25: // common desktop folder
    return at(SP::DesktopLocation);
  case 5:  // personal
  case 46: // common documents
    return at(SP::DocumentsLocation);
  case 26: // application data
  case 28: // local application data
    return at(SP::GenericDataLocation);
  case 2:  // programs
  case 11: // start menu
  case 22: // common start menu
  case 23: // common programs
    return at(SP::ApplicationsLocation);
  case 7:    // startup
  case 24: { // common startup
    const QString config = at(SP::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
  }
  case 20:
    return at(SP::FontsLocation);
  case 13:
    return at(SP::MusicLocation);
  case 14:
    return at(SP::MoviesLocation);
  case 32:
    return at(SP::GenericCacheLocation);
  case 39:
    return at(SP::PicturesLocation);
  case 40:
    return at(SP::HomeLocation);
  default:
    throw ESpecialFolder("no folder for special folder " + std::to_string(csidl));
  }
}

QString ExpandEnvStr(const QString &text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(QLatin1Char('%'), i);
    if (open < 0) {
      out += QStringView(text).mid(i);
      break;
    }
    out += QStringView(text).mid(i, open - i);
    const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
    if (close < 0) {
      out += QStringView(text).mid(open);
      break;
    }
    const QString name = text.mid(open + 1, close - open - 1);
    if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
      out += qEnvironmentVariable(name.toLocal8Bit().constData());
      i = close + 1;
    } else {
      // Not a reference: keep "%name" and let the closing "%" open the next.
      out += QStringView(text).mid(open, close - open);
      i = close;
    }
  }
  return out;
}

} // namespace zy
