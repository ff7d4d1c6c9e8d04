/*
 * Turns clipboard content into bytes in memory and then writes them to a file whose extension fits
 * the format. The image and HTML operations throw when the clipboard lacks their content, before a
 * name is worked out or a file is opened. All of them end in WriteFile and answer the name
 * ClipFileName gave, which can differ from the one passed in.
 */
#include "ZyClipToFile.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>

namespace zy {

namespace {

void WriteFile(const QString &fileName, const QByteArray &bytes) {
  // QSaveFile writes to a temporary file and commit() puts it in place of the target, so a failed
  // write leaves an existing file of that name as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EZyClipToFile(QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
}

} // namespace

QString ClipFileName(const QString &fileName, const QStringList &accepted,
                     const QString &defaultExt) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // The dot must come after the first character of the file name. In "dir.d/.profile" the slash is
  // at 5 and the dot at 6, so there is no extension.
  const bool hasExt = dot > slash + 1;
  const QString ext = hasExt ? fileName.mid(dot).toUpper() : QString();
  if (hasExt && accepted.contains(ext))
    return fileName;
  // With ".png" as the default, "photo.gif" becomes "photo.png" and "photo" also becomes
  // "photo.png".
  return (hasExt ? fileName.left(dot) : fileName) + defaultExt;
}

QByteArray CrLfText(const QString &text) {
  if (text.isEmpty())
    return {};
  // CR LF stands first among the alternatives, so the pair counts as one break instead of giving
  // an empty line between CR and LF.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = text.split(breaks);
  // A break at the very end closes the last line rather than opening one.
  if (lines.size() > 1 && lines.last().isEmpty())
    lines.removeLast();
  QByteArray bytes;
  // Only an estimate: characters outside ASCII take more bytes in UTF-8 and make the array grow.
  bytes.reserve(text.size() + 2 * lines.size());
  for (const QString &line : lines) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  return bytes;
}

TZyClipToFile::TZyClipToFile(QClipboard *clipboard)
    : clipboard_(clipboard ? clipboard : QGuiApplication::clipboard()) {}

// Text is not checked for, so a clipboard without any yields an empty file.
QString TZyClipToFile::SaveText(const QString &fileName) {
  const QString name = ClipFileName(fileName, {QStringLiteral(".TXT")}, QStringLiteral(".txt"));
  WriteFile(name, CrLfText(clipboard_->text()));
  return name;
}

QImage TZyClipToFile::ClipboardImage() const {
  const QMimeData *data = clipboard_->mimeData();
  QImage image = data && data->hasImage() ? clipboard_->image() : QImage();
  if (image.isNull())
    throw EZyClipToFile("Bitmap image is not valid");
  // The picture as the platform's bitmap holds it: no alpha channel.
  return image.convertToFormat(QImage::Format_RGB32);
}

QString TZyClipToFile::SaveImage(const QString &fileName, const QStringList &accepted,
                                 const QString &defaultExt, const char *format) {
  const QImage image = ClipboardImage();
  const QString name = ClipFileName(fileName, accepted, defaultExt);
  // The picture is encoded in memory first, so an encoder error throws before the target file is
  // opened.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image))
    throw EZyClipToFile(QStringLiteral("%1: %2").arg(name, writer.errorString()).toStdString());
  WriteFile(name, bytes);
  return name;
}

QString TZyClipToFile::SaveBitmap(const QString &fileName) {
  return SaveImage(fileName, {QStringLiteral(".BMP")}, QStringLiteral(".bmp"), "bmp");
}

QString TZyClipToFile::SaveJPEG(const QString &fileName) {
  return SaveImage(fileName, {QStringLiteral(".JPG"), QStringLiteral(".JPEG")},
                   QStringLiteral(".jpg"), "jpeg");
}

QString TZyClipToFile::SavePNG(const QString &fileName) {
  return SaveImage(fileName, {QStringLiteral(".PNG")}, QStringLiteral(".png"), "png");
}

QString TZyClipToFile::SaveHTML(const QString &fileName) {
  const QMimeData *data = clipboard_->mimeData();
  if (!data || !data->hasHtml())
    throw EZyClipToFile("The clipboard holds no HTML");
  QString html = data->html();
  const qsizetype docType = html.indexOf(kTransitionalDocType);
  // The position is -1 without that document type and 0 when the text already starts with it; both
  // leave the HTML whole.
  if (docType > 0)
    html.remove(0, docType);
  const QString name = ClipFileName(fileName, {QStringLiteral(".HTM"), QStringLiteral(".HTML")},
                                    QStringLiteral(".htm"));
  WriteFile(name, CrLfText(html));
  return name;
}

} // namespace zy
