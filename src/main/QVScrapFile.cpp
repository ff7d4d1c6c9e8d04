/*
 * Leads a stored scrap name to an existing file and works out a scrap type from a file name or a
 * display title. FindScrapFile expands and searches, then hands its hit to ExistingTarget, which
 * follows links. FileTypeByName goes from the special to the general: web address, shortcut
 * target, fixed table, plug-ins, Qt's readers. The only thing kept between calls is the set of Qt
 * formats.
 */
#include "QVScrapFile.h"

#include "lib/viewers/PictureFormats.h"
#include "lib/zy/ZyFileUtils.h"
#include "src/common/QVCommon.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace {

// A shortcut or symlink replaced by what it points to, when that is a file;
// empty otherwise.
QString ExistingTarget(const QString &name) {
  const QString target = zy::GetShellLinkTarget(name);
  // A changed name means a shell link was resolved. A link to a folder or to a missing file gives
  // an empty string.
  if (target != name)
    return QFileInfo(target).isFile() ? target : QString();
  const QFileInfo info(name);
  // isFile looks through a symlink, so a dangling one ends here and canonicalFilePath below has a
  // real file to name.
  if (!info.isFile())
    return {};
  return info.isSymLink() ? info.canonicalFilePath() : name;
}

// Only a to z change, 0x61 becoming 0x41; other letters must match exactly, which toUpper would
// not ensure.
QString UpperAscii(QString text) {
  for (QChar &c : text)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 0x20);
  return text;
}

} // namespace

bool IsWebAddress(const QString &name) {
  return name.contains(QLatin1String("://"));
}

QString FindScrapFile(const QString &storedName, const QString &searchPath) {
  if (storedName.isEmpty())
    return {};
  // Expanded before the test below, since "%NAME%/a.txt" counts as relative until its variable is
  // filled in.
  const QString name = zy::ExpandEnvStr(storedName);
  if (QDir::isAbsolutePath(name))
    return ExistingTarget(name);
  // A relative name is looked for below the search folders, never in the
  // current folder.
  if (searchPath.isEmpty())
    return {};
  const QString found = zy::SearchFilePath(zy::ExpandEnvStr(searchPath), name);
  return found.isEmpty() ? QString() : ExistingTarget(found);
}

QString FileExtension(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // In "a.b/readme" the dot at 1 lies before the slash at 3, so there is no extension;
  // "x/a.tar.gz" gives ".gz".
  if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/')))
    return {};
  return fileName.mid(dot);
}

int FileTypeByName(const QString &fileName, const QString &searchPath, bool usePlugins) {
  if (IsWebAddress(fileName))
    return cFTYPE_ID_URL;
  QString ext = FileExtension(fileName).toUpper();
  if (ext == QLatin1String(".LNK")) {
    QString link = fileName;
    if (!QFileInfo(link).exists() && !searchPath.isEmpty())
      link = zy::SearchFilePath(zy::ExpandEnvStr(searchPath), fileName);
    if (!link.isEmpty() && QFileInfo(link).exists())
      ext = FileExtension(zy::GetShellLinkTarget(link)).toUpper();
  }
  if (ext.isEmpty())
    return cFTYPE_ID_NONE;

  static const struct {
    const char *ext;
    QVScrapType type;
  } table[] = {
      {".TXT", cFTYPE_ID_TXT},  {".RTF", cFTYPE_ID_RTF},  {".BMP", cFTYPE_ID_BMP},
      {".HTM", cFTYPE_ID_HTM},  {".HTML", cFTYPE_ID_HTM}, {".MHT", cFTYPE_ID_HTM},
      {".ICO", cFTYPE_ID_ICO},  {".WMF", cFTYPE_ID_WMF},  {".EMF", cFTYPE_ID_WMF},
      {".JPG", cFTYPE_ID_JPG},  {".JPEG", cFTYPE_ID_JPG}, {".PDF", cFTYPE_ID_PDF},
      {".CUR", cFTYPE_ID_CUR},  {".ANI", cFTYPE_ID_CUR},  {".HLP", cFTYPE_ID_HLP},
      {".CNT", cFTYPE_ID_HLP},  {".DOC", cFTYPE_ID_DOC},  {".DOCX", cFTYPE_ID_DOC},
      {".XLS", cFTYPE_ID_XLS},  {".XLSX", cFTYPE_ID_XLS}, {".PPT", cFTYPE_ID_PPT},
      {".PPTX", cFTYPE_ID_PPT}, {".DWF", cFTYPE_ID_DWF},  {".PNG", cFTYPE_ID_PNG},
      {".URL", cFTYPE_ID_URL},  {".SVG", cFTYPE_ID_SVG},  {".SVGZ", cFTYPE_ID_SVG},
  };
  // The table goes before the readers below, so ".PNG" keeps its own type although Qt reads it
  // too.
  for (const auto &row : table)
    if (ext == QLatin1String(row.ext))
      return row.type;
  if (usePlugins && IsSPIFileExt(ext))
    return cFTYPE_ID_SUSIE;
  if (IsGraphicExFileExt(ext))
    return cFTYPE_ID_GRAPHICEX;
  return cFTYPE_ID_NONE;
}

int FileTypeByTitle(const QString &title) {
  if (title.isEmpty())
    return cFTYPE_ID_NONE;
  const QString wanted = UpperAscii(title);
  for (int i = 0; i < kScrapTypeCount; ++i)
    if (UpperAscii(ScrapTypeName(i)) == wanted)
      return i;
  return cFTYPE_ID_NONE;
}

bool IsSPIFileExt(const QString &extension) {
  // The plug-in host registers every extension its image plug-ins list in
  // the picture-format registry.
  return zy::TPictureFormats::Instance().Find(extension) != nullptr;
}

bool IsGraphicExFileExt(const QString &extension) {
  // Filled on the first call and kept until the program ends; "png" is stored as ".PNG".
  static const QSet<QString> formats = [] {
    QSet<QString> set;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
      set.insert(QLatin1Char('.') + QString::fromLatin1(f).toUpper());
    return set;
  }();
  return formats.contains(extension.toUpper());
}
