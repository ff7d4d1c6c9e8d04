#include "ImageExtract.h"

#include "ThumbMaker.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

namespace zy {

QByteArray ShellThumbnailUri(const QString &fileName) {
  return QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()).toEncoded();
}

QString ShellThumbnailPath(const QString &fileName, const QString &sizeFolder) {
  const QByteArray md5 =
      QCryptographicHash::hash(ShellThumbnailUri(fileName), QCryptographicHash::Md5).toHex();
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/thumbnails/") + sizeFolder + QLatin1Char('/') +
         QString::fromLatin1(md5) + QStringLiteral(".png");
}

namespace {
QImage readValid(const QString &thumbPath, const QByteArray &uri, qint64 mtime) {
  // The reader's own text keys split at ':', so the keys are read from the
  // decoded picture, which keeps the PNG text chunks as they are.
  QImageReader reader(thumbPath, "png");
  QImage img;
  if (!reader.read(&img))
    return {};
  if (img.text(QStringLiteral("Thumb::URI")).toUtf8() != uri)
    return {};
  bool ok = false;
  // Some writers store fractional seconds; the whole seconds must agree.
  const qint64 stored = qint64(img.text(QStringLiteral("Thumb::MTime")).toDouble(&ok));
  if (!ok || stored != mtime)
    return {};
  return img;
}
} // namespace

bool GetShellThumbnail(const QString &fileName, QImage &bitmap, unsigned flags) {
  Q_UNUSED(flags);
  const QFileInfo info(fileName);
  if (!info.isFile())
    return false;
  const QByteArray uri = ShellThumbnailUri(fileName);
  const qint64 mtime = info.lastModified().toSecsSinceEpoch();
  QSize want = bitmap.size();
  if (want.isEmpty())
    want = QSize(128, 128);
  // The smaller folder first when it is large enough for the request.
  const bool small = want.width() <= 128 && want.height() <= 128;
  const QStringList folders = small ? QStringList{"normal", "large"} : QStringList{"large", "normal"};
  for (const QString &folder : folders) {
    QImage img = readValid(ShellThumbnailPath(fileName, folder), uri, mtime);
    if (img.isNull() || img.width() == 0 || img.height() == 0)
      continue;
    if (img.width() > want.width() || img.height() > want.height())
      img = img.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    bitmap = FlattenToRgb888(img);
    return true;
  }
  return false;
}

} // namespace zy
