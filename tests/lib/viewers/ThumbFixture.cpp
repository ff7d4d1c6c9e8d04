/*
 * Builds the pictures, JPEG files and waiting loop that the thumbnail tests share. For EXIF files
 * it encodes the thumbnail, writes a TIFF block with directories at offsets worked out beforehand,
 * and inserts that block right behind the start marker of the main JPEG. The options can falsify
 * single fields without moving the rest.
 */
#include "ThumbFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace thumbtest {

QImage Solid(int w, int h, const QColor &c) {
  QImage img(w, h, QImage::Format_RGB888);
  img.fill(c);
  return img;
}

QByteArray Encode(const QImage &image, const char *format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  image.save(&buf, format, 95);
  return out;
}

// Truncates, so a test may reuse one name for several files.
QString WriteFile(const QString &dir, const QString &name, const QByteArray &bytes) {
  const QString path = QDir(dir).filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
  return path;
}

namespace {
class Tiff {
public:
  explicit Tiff(bool big) : m_big(big) {}
  void u16(quint32 v) { put(v, 2); }
  void u32(quint32 v) { put(v, 4); }
  void entry(quint16 tag, quint16 type, quint32 count, quint32 value) {
    u16(tag);
    u16(type);
    u32(count);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order. Written
    // as a big-endian u32 it would land in the last two.
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  }
  QByteArray bytes;

private:
  void put(quint32 v, int n) {
    // 0x0102 in two bytes comes out as 01 02 big-endian and 02 01 little-endian.
    for (int i = 0; i < n; ++i)
      bytes.append(char(m_big ? v >> (8 * (n - 1 - i)) : v >> (8 * i)));
  }
  bool m_big;
};
} // namespace

QByteArray MakeExifJpeg(const QImage &main, const QImage &thumb, const ExifOptions &o) {
  return AddExifToJpeg(Encode(main, "JPG"), thumb, o);
}

QByteArray AddExifToJpeg(const QByteArray &mainJpeg, const QImage &thumb, const ExifOptions &o) {
  const QByteArray thumbJpeg = Encode(thumb, "JPG");
  const bool dims = o.width > 0 || o.height > 0;
  // Layout: header 8, IFD0 (1 entry) at 8, EXIF IFD after it, IFD1, data.
  const quint32 ifd0 = 8, ifd0Size = 2 + 12 + 4;
  // The EXIF directory starts at 26 and IFD1 at 56; with three entries the thumbnail starts at 98.
  const quint32 exifDir = ifd0 + ifd0Size, exifSize = 2 + 2 * 12 + 4;
  const quint32 ifd1 = exifDir + exifSize;
  const int ifd1Entries = o.withOffset ? 3 : 2;
  const quint32 data = ifd1 + 2 + 12 * ifd1Entries + 4;
  Tiff t(o.bigEndian);
  t.bytes.append(o.bigEndian ? "MM" : "II");
  t.u16(42);
  t.u32(ifd0);
  t.u16(o.ifd0Count >= 0 ? quint32(o.ifd0Count) : 1);
  // Without dimensions the pointer is 0, but the directory is still written, so later offsets
  // hold.
  t.entry(0x8769, 4, 1, o.exifDirOffset ? o.exifDirOffset : dims ? exifDir : 0);
  t.u32(ifd1);
  const quint16 dimType = o.shortDims ? 3 : 4;
  t.u16(2);
  t.entry(0xA002, dimType, 1, quint32(o.width));
  t.entry(0xA003, dimType, 1, quint32(o.height));
  t.u32(0);
  t.u16(ifd1Entries);
  t.entry(0x0103, 3, 1, quint32(o.compression));
  if (o.withOffset)
    t.entry(0x0201, 4, 1, o.jpegOffset ? o.jpegOffset : data);
  t.entry(0x0202, 4, 1, quint32(thumbJpeg.size()));
  t.u32(0);
  t.bytes.append(thumbJpeg);

  const QByteArray body = mainJpeg.mid(2); // without its start marker
  QByteArray out("\xFF\xD8", 2);
  if (o.padBefore >= 4) {
    out.append("\xFF\xFE", 2);
    // The length counts its own two bytes but not the marker: padBefore 8 gives 6 and four filler
    // bytes.
    const int len = o.padBefore - 2;
    out.append(char(len >> 8));
    out.append(char(len & 0xFF));
    out.append(QByteArray(o.padBefore - 4, 'x'));
  }
  const int segLen = 2 + 6 + int(t.bytes.size());
  out.append("\xFF\xE1", 2);
  out.append(char(segLen >> 8));
  out.append(char(segLen & 0xFF));
  out.append(o.ident.left(6).leftJustified(6, '\0'));
  out.append(t.bytes);
  out.append(body);
  return out;
}

bool ProcessUntil(const std::function<bool()> &cond, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds succeeds even with ms 0.
  while (!cond()) {
    if (timer.elapsed() > ms)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

unsigned Rgb(const QImage &image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace thumbtest
