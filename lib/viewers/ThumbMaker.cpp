/*
 * Gets thumbnails two ways: by lifting the JPEG embedded in a photo's EXIF block, or by decoding
 * the picture and shrinking it. FindExifThumbnail yields a file position that ReadExifThumbnail
 * takes after opening the file anew, so the file must stay unchanged between the two calls.
 * DecodeForThumbnail may return a picture larger than the thumbnail, and ScaleThumbnail brings it
 * to the final size. Both go through FlattenToRgb888, which is why the pixel loops can count on
 * three bytes per pixel.
 */
#include "ThumbMaker.h"
#include "IndexedImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zy {

namespace {
bool asciiCaseEqual(const QString &a, const QString &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= 'A' && x <= 'Z')
      x += 32;
    if (y >= 'A' && y <= 'Z')
      y += 32;
    if (x != y)
      return false;
  }
  return true;
}

QString extensionOf(const QString &fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot in a folder name does not count: "a.b/readme" has its dot at 1 and its slash at 3,
  // giving an empty extension. With neither present both are -1, which is empty too.
  return dot > slash ? fileName.mid(dot) : QString();
}
} // namespace

int TGraphicClassList::IndexOfExt(const QString &ext) const {
  for (int i = 0; i < m_entries.size(); ++i)
    if (asciiCaseEqual(m_entries[i].ext, ext))
      return i;
  return -1;
}

TGraphicClass TGraphicClassList::ClassForFile(const QString &fileName) const {
  const int i = IndexOfExt(extensionOf(fileName));
  return i < 0 ? TGraphicClass{} : Classes(i);
}

TGraphicClassList TGraphicClassList::Defaults() {
  TGraphicClassList l;
  l.Add(".bmp", {"bmp", {}});
  // Both spellings must map to "jpeg", because DecodeForThumbnail compares with exactly that name
  // before it decodes at a reduced scale.
  l.Add(".jpg", {"jpeg", {}});
  l.Add(".jpeg", {"jpeg", {}});
  l.Add(".ico", {"ico", {}});
  // Metafiles have no reader here; listing them keeps their place in the list.
  l.Add(".wmf", {"wmf", {}});
  l.Add(".emf", {"emf", {}});
  return l;
}

int64_t FindExifThumbnail(const QString &fileName, int searchBytes, bool *readError) {
  if (readError)
    *readError = false;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    if (readError)
      *readError = true;
    return 0;
  }
  const qint64 size = f.size();
  searchBytes = std::max(searchBytes, 0);
  // Capped at size - 1 so that a marker's second byte is still inside the file. The sum is made in
  // 64 bits, so a huge searchBytes cannot overflow.
  const qint64 limit = std::min<qint64>(2 + qint64(searchBytes), size - 1);
  // Everything the search may look at: the markers up to limit, then the
  // segment length and the six identifier bytes.
  const QByteArray head = f.read(std::min<qint64>(size, std::max<qint64>(limit, 3) + 10));
  // Four bytes are the start marker and one more marker. A file that is merely short is not a read
  // error.
  if (head.size() < 4) {
    if (readError && f.error() != QFileDevice::NoError)
      *readError = true;
    return 0;
  }
  const auto at = [&](qint64 i) { return uchar(head[i]); };
  if (at(0) != 0xFF || at(1) != 0xD8)
    return 0;
  qint64 p = 2;
  // Goes byte by byte, not by segment lengths. The first FF E1 pair settles the answer: if no EXIF
  // identifier follows it, the search is not resumed.
  for (;;) {
    if (p + 1 >= head.size())
      return 0;
    if (at(p) == 0xFF && at(p + 1) == 0xE1)
      break;
    if (p + 1 >= limit)
      return 0;
    ++p;
  }
  const qint64 id = p + 4; // past the marker and the segment length
  if (id + 6 > head.size())
    return 0;
  const QByteArray tag = head.mid(id, 6);
  // The identifier is compared up to its first zero byte, so "Exif" padded with zeros matches.
  // compare() gives 0 for equal, so a nonzero result means another kind of block.
  const qsizetype zero = tag.indexOf('\0');
  if (QString::fromLatin1(zero < 0 ? tag : tag.left(zero)).compare("exif", Qt::CaseInsensitive))
    return 0;
  return id + 6;
}

namespace {
// Bounds-checked reads inside one buffer; a read past its end throws.
class TiffReader {
public:
  struct OutOfRange {};
  TiffReader(const QByteArray &data, bool bigEndian) : m_data(data), m_big(bigEndian) {}
  void seek(qint64 pos) {
    // The position just past the last byte is allowed; the next read from there throws.
    if (pos < 0 || pos > m_data.size())
      throw OutOfRange{};
    m_pos = pos;
  }
  void skip(qint64 n) { seek(m_pos + n); }
  quint32 read(int bytes) {
    if (m_pos + bytes > m_data.size())
      throw OutOfRange{};
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i) {
      const quint32 b = uchar(m_data[m_pos + i]);
      // The bytes 12 34 (hex) give 0x1234 in big-endian order and 0x3412 in little-endian order.
      v |= m_big ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    m_pos += bytes;
    return v;
  }
  quint16 u16() { return quint16(read(2)); }
  quint32 u32() { return read(4); }

private:
  // Held by reference: the buffer must outlive the reader.
  const QByteArray &m_data;
  bool m_big;
  qint64 m_pos = 0;
};
} // namespace

bool ReadExifThumbnail(const QString &fileName, int64_t tiffOffset, TExifThumb &out) {
  out = TExifThumb{};
  // Ten bytes must precede the header: the marker, the segment length and the identifier. This
  // also turns away the 0 that FindExifThumbnail gives for "none".
  if (tiffOffset < 10)
    return false;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(tiffOffset - 8))
    return false;
  // The segment length counts itself and the six identifier bytes.
  const QByteArray len = f.read(2);
  if (len.size() != 2)
    return false;
  const qint64 segment = (uchar(len[0]) << 8 | uchar(len[1])) - 8;
  // The TIFF header alone fills 8 bytes, so a block no longer than that has no directory. A length
  // field below 8 makes segment negative and ends here as well.
  if (segment <= 8 || !f.seek(tiffOffset))
    return false;
  // A file cut inside its EXIF block is damaged: none of it is used.
  const QByteArray tiff = f.read(segment);
  if (tiff.size() != segment)
    return false;
  const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
  quint32 exifDir = 0; // 0: none
  try {
    TiffReader r(tiff, bigEndian);
    r.seek(4);
    r.seek(r.u32());
    const int count0 = r.u16();
    // A directory entry is 12 bytes: tag 2, type 2, count 4, value 4. Each branch must consume
    // exactly that, or all later entries and the link after them are misread.
    for (int i = 0; i < count0; ++i) {
      if (r.u16() == 0x8769) {
        r.skip(6);
        exifDir = r.u32();
      } else {
        r.skip(10);
      }
    }
    const quint32 ifd1 = r.u32();
    if (ifd1 == 0)
      return false;
    out.ifd1 = true;
    r.seek(ifd1);
    const int count1 = r.u16();
    bool isJpeg = false;
    quint32 jpegAt = 0;
    for (int i = 0; i < count1; ++i) {
      const quint16 tag = r.u16();
      if (tag == 0x0103) {
        r.skip(6);
        isJpeg = r.u16() == 6;
        r.skip(2);
      } else if (tag == 0x0201) {
        r.skip(6);
        jpegAt = r.u32();
      } else {
        r.skip(10);
      }
    }
    // The thumbnail's own length is not read: everything from its start to the end of the segment
    // is taken, so other bytes may follow the JPEG data.
    if (isJpeg && jpegAt != 0 && jpegAt < quint32(tiff.size()))
      out.jpeg = tiff.mid(jpegAt);
  } catch (const TiffReader::OutOfRange &) {
    out.jpeg.clear();
    return false;
  }
  // The picture size is extra: a damaged EXIF directory leaves it unknown
  // but keeps the thumbnail.
  if (exifDir != 0) {
    // Kept in locals until the walk ends, so damage halfway leaves both sizes 0 instead of setting
    // just one.
    int width = 0, height = 0;
    try {
      TiffReader r(tiff, bigEndian);
      r.seek(exifDir);
      const int count = r.u16();
      for (int i = 0; i < count; ++i) {
        const quint16 tag = r.u16();
        if (tag == 0xA002 || tag == 0xA003) {
          const quint16 type = r.u16();
          r.skip(4);
          // Type 3 is a 16-bit value in the first half of the 4-byte field. Read as 32 bits in a
          // big-endian file, 640 would come out as 41943040.
          const quint32 v = type == 3 ? r.u16() : r.u32();
          r.skip(type == 3 ? 2 : 0);
          (tag == 0xA002 ? width : height) = int(std::min<quint32>(v, INT32_MAX));
        } else {
          r.skip(10);
        }
      }
      out.width = width;
      out.height = height;
    } catch (const TiffReader::OutOfRange &) {
    }
    out.exifDir = true;
  }
  return !out.jpeg.isEmpty();
}

namespace {
double frac(double v) {
  return v - std::trunc(v);
}

struct Tap {
  int index;
  double weight;
};

// Source cells of one destination row or column, with the designed weights:
// the fraction past the last cell reached goes to the cell after it.
std::vector<Tap> fineTaps(int d, double r, int limit) {
  // With r = 0.4, d = 0 covers 0 to 2.5 and gives cells 0 to 3 the weights 1, 1, 1, 0.5; d = 1
  // covers 2.5 to 5 and gives cells 2 to 5 the weights 0.5, 1, 1, 0. The sums differ (3.5 and
  // 2.5), so the caller must divide by the sum it really used.
  const double f0 = d / r, f1 = (d + 1) / r;
  const int i0 = int(std::trunc(f0)), i1 = int(std::trunc(f1 + 0.999));
  std::vector<Tap> taps;
  for (int s = i0; s <= i1 && s < limit; ++s)
    taps.push_back({s, s == i0 ? 1.0 - frac(f0) : s == i1 ? frac(f1) : 1.0});
  return taps;
}
} // namespace

QImage FlattenToRgb888(const QImage &image) {
  if (!image.hasAlphaChannel())
    return image.convertToFormat(QImage::Format_RGB888);
  QImage out(image.size(), QImage::Format_RGB888);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, CoverColorIndices(image));
  return out;
}

void ScaleThumbnail(QImage &bitmap, int size, bool fine) {
  // Done before any early return, so a picture that needs no reduction still comes back as 24-bit.
  bitmap = FlattenToRgb888(bitmap);
  const int w = bitmap.width(), h = bitmap.height();
  if (w == 0 || h == 0)
    return;
  // The smaller ratio makes both sides fit: 4000 x 3000 for size 100 gives 0.025, hence 100 x 75.
  // A size of 0 or less ends at the next check.
  const double r = std::min(double(size) / w, double(size) / h);
  if (r >= 1 || r <= 0)
    return;
  // A very flat picture would round to nothing: 1000 x 2 at 0.1 has height 0.2, which is raised to
  // 1.
  const int nw = std::max(1, int(std::nearbyint(w * r)));
  const int nh = std::max(1, int(std::nearbyint(h * r)));
  const QImage src = bitmap;
  QImage dst(nw, nh, QImage::Format_RGB888);
  dst.fill(Qt::black);
  if (!fine) {
    for (int y = 0; y < nh; ++y) {
      const uchar *s = src.constScanLine(std::min(h - 1, int(y / r)));
      uchar *d = dst.scanLine(y);
      for (int x = 0; x < nw; ++x) {
        const int sx = std::min(w - 1, int(x / r));
        std::copy_n(s + 3 * sx, 3, d + 3 * x);
      }
    }
    bitmap = dst;
    return;
  }
  // The column weights are the same for every row, so they are worked out once.
  std::vector<std::vector<Tap>> cols(static_cast<size_t>(nw));
  for (int x = 0; x < nw; ++x)
    cols[size_t(x)] = fineTaps(x, r, w);
  for (int y = 0; y < nh; ++y) {
    const std::vector<Tap> rows = fineTaps(y, r, h);
    uchar *d = dst.scanLine(y);
    for (int x = 0; x < nw; ++x) {
      double sum = 0, total[3] = {0, 0, 0};
      for (const Tap &ry : rows) {
        const uchar *line = src.constScanLine(ry.index);
        for (const Tap &cx : cols[size_t(x)]) {
          const double wgt = ry.weight * cx.weight;
          const uchar *p = line + 3 * cx.index;
          sum += wgt;
          total[0] += p[0] * wgt;
          total[1] += p[1] * wgt;
          total[2] += p[2] * wgt;
        }
      }
      if (sum == 0)
        continue;
      for (int k = 0; k < 3; ++k)
        d[3 * x + k] = uchar(std::nearbyint(std::min(255.0, total[k] / sum)));
    }
  }
  bitmap = dst;
}

QImage DecodeForThumbnail(const QString &fileName, const QByteArray &format, int thumbSize,
                          QSize *originalSize) {
  QImageReader reader(fileName, format);
  // Keeps the stored orientation, so the size asked for below and the decoded pixels agree on
  // which side is the width.
  reader.setAutoTransform(false);
  const QSize full = reader.size();
  if (originalSize)
    *originalSize = full;
  // libjpeg decodes at 1/2, 1/4 or 1/8 scale for the cost of the smaller
  // picture; the scale is chosen so that the reduction still has the pixels
  // for a full thumbnail.
  if (format == "jpeg" && full.isValid() && thumbSize > 0) {
    const int larger = std::max(full.width(), full.height());
    for (int n : {8, 4, 2}) {
      // For a thumbnail of 160, a larger side of 4000 is decoded at 1/8 (500), and one of 1000 at
      // 1/4 (250), since 1/8 would leave only 125. One of 300 is decoded in full.
      if ((larger + n - 1) / n >= thumbSize) {
        reader.setScaledSize(QSize((full.width() + n - 1) / n, (full.height() + n - 1) / n));
        break;
      }
    }
  }
  QImage image;
  if (!reader.read(&image))
    return {};
  // Some formats tell their size only once decoded. No reduced scale was set in that case, so the
  // image has its full size.
  if (originalSize && !full.isValid())
    *originalSize = image.size();
  return FlattenToRgb888(image);
}

} // namespace zy
