#include "QVPictureFile.h"

#include "lib/viewers/IndexedImage.h"
#include "lib/viewers/PictureFormats.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdlib>
#include <exception>

namespace {

// Icon and cursor files are small; a larger one is no icon.
constexpr qint64 kMaxIconFileBytes = 16 * 1024 * 1024;
constexpr int kLargeIconSize = 32;
constexpr int kPictureAllocationLimitMiB = 1024;

quint32 le32(const QByteArray &data, qsizetype at) {
  const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The first "icon" chunk of the "fram" list of an animated cursor (a RIFF
// "ACON" file); empty when there is none. Every size is checked against the
// data, so a damaged file only ends the walk.
QByteArray firstAniFrame(const QByteArray &data) {
  auto walk = [&data](qsizetype from, qsizetype end, auto &&visit) -> QByteArray {
    qsizetype at = from;
    while (at + 8 <= end) {
      const QByteArray id = data.mid(at, 4);
      const quint32 size = le32(data, at + 4);
      if (size > quint32(end - at - 8))
        return {};
      const QByteArray found = visit(id, at + 8, qsizetype(size));
      if (!found.isEmpty())
        return found;
      at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
  };
  if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "ACON")
    return {};
  const qsizetype end = std::min<qsizetype>(data.size(), 8 + qsizetype(le32(data, 4)));
  return walk(12, end, [&](const QByteArray &id, qsizetype body, qsizetype size) {
    if (id != "LIST" || size < 4 || data.mid(body, 4) != "fram")
      return QByteArray();
    return walk(body + 4, body + size, [&](const QByteArray &sub, qsizetype at, qsizetype n) {
      return sub == "icon" ? data.mid(at, n) : QByteArray();
    });
  });
}

} // namespace

QImage LoadPictureFile(const QString &fileName) {
  if (fileName.isEmpty())
    return {};
  const QString ext = QFileInfo(fileName).suffix();
  if (const zy::TPictureFormat *format = zy::TPictureFormats::Instance().Find(ext)) {
    try {
      QImage image;
      if (format->cls.load)
        image = format->cls.load(fileName);
      else if (!format->cls.format.isEmpty())
        image = QImage(fileName, format->cls.format.constData());
      if (!image.isNull())
        return zy::CoverColorIndices(image);
    } catch (const std::exception &) {
      // A plug-in that cannot read it leaves the file to Qt's readers.
    }
  }
  QImageReader reader(fileName);
  reader.setAutoTransform(true);
  return zy::CoverColorIndices(reader.read());
}

void AllowLargePictures() {
  if (QImageReader::allocationLimit() < kPictureAllocationLimitMiB)
    QImageReader::setAllocationLimit(kPictureAllocationLimitMiB);
}

QImage ExtractIconFromData(const QByteArray &bytes) {
  QByteArray data = bytes;
  if (data.startsWith("RIFF"))
    data = firstAniFrame(data);
  if (data.size() < 6)
    return {};
  // Icon and cursor files differ only in the type word of the header.
  const auto type = uchar(data[2]) | uchar(data[3]) << 8;
  if (data[0] != 0 || data[1] != 0 || (type != 1 && type != 2))
    return {};
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QImage best;
  int bestDistance = 0;
  const int count = reader.imageCount();
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !reader.jumpToImage(i))
      break;
    const QImage image = reader.read();
    if (image.isNull())
      continue;
    const int distance =
        std::abs(image.width() - kLargeIconSize) + std::abs(image.height() - kLargeIconSize);
    if (best.isNull() || distance < bestDistance ||
        (distance == bestDistance && image.depth() > best.depth())) {
      best = image;
      bestDistance = distance;
    }
  }
  return best;
}

QImage ExtractFileIcon(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIconFileBytes)
    return {};
  return ExtractIconFromData(file.readAll());
}
