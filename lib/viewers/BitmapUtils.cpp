/*
 * Shrinks or enlarges pictures by area averaging and converts them to and from 24-bit BMP bytes
 * held in memory. Resampling works out the source cells and weights for each axis once, then
 * combines them for each target pixel. All pixel work goes through RGB888 images, while BMP rows
 * hold blue first and are padded, so the encoder and decoder share one row size and mirror each
 * other's byte swap and row order.
 */
#include "BitmapUtils.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zy {

// Tests which ends of the span fall in the cell. For the span 2.5 to 4.999999, cell 2 gives 0.5,
// cell 3 gives 1 and cell 4 gives 0.999999.
double ResampleWeight(double t0, double t1, int start) {
  const double s = start, e = start + 1.0;
  const bool holdsT0 = s <= t0 && t0 < e;
  const bool reachesT1 = e >= t1;
  if (holdsT0 && reachesT1)
    return t1 - t0;
  if (holdsT0)
    return 1.0 - (t0 - s);
  if (reachesT1)
    return t1 - s;
  return 1.0;
}

QImage ResampleBitmap(const QImage &source, int nw, int nh) {
  const int w = source.width(), h = source.height();
  if (w <= 0 || h <= 0 || nw <= 0 || nh <= 0)
    throw std::invalid_argument("ResampleBitmap: empty picture");
  // Single precision on purpose: the divisor of every sum is this value.
  const float area = float(w) * float(h) / float(nw) / float(nh);
  const double sx = double(w) / nw, sy = double(h) / nh;
  const QImage src = source.convertToFormat(QImage::Format_RGB888);
  QImage out(nw, nh, QImage::Format_RGB888);

  // Columns each target column covers, with their weights, computed once.
  struct Tap {
    int index;
    double weight;
  };
  auto taps = [](int n, double scale, int limit) {
    std::vector<std::vector<Tap>> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // The small cut keeps a span that ends on a cell boundary out of the next cell: at scale 2,
      // target 0 ends at 1.999999 and takes cells 0 and 1 only.
      const double t0 = i * scale, t1 = (i + 1) * scale - 0.000001;
      // The limit stops rounding at the far edge from yielding an index past the last source row
      // or column.
      for (int c = int(std::floor(t0)); c <= int(std::floor(t1)) && c < limit; ++c)
        all[size_t(i)].push_back({c, ResampleWeight(t0, t1, c)});
    }
    return all;
  };
  const auto cols = taps(nw, sx, w), rows = taps(nh, sy, h);

  for (int y = 0; y < nh; ++y) {
    uchar *dst = out.scanLine(y);
    for (int x = 0; x < nw; ++x) {
      double sum[3] = {0, 0, 0};
      for (const Tap &r : rows[size_t(y)]) {
        const uchar *line = src.constScanLine(r.index);
        for (const Tap &c : cols[size_t(x)]) {
          // The two overlaps multiply to the covered area, so the weights of one target pixel add
          // up to nearly the divisor.
          const double wgt = r.weight * c.weight;
          const uchar *p = line + 3 * c.index;
          sum[0] += p[0] * wgt;
          sum[1] += p[1] * wgt;
          sum[2] += p[2] * wgt;
        }
      }
      for (int k = 0; k < 3; ++k) // half to even, and a byte keeps the low bits as designed
        dst[3 * x + k] = uchar(int64_t(std::nearbyint(sum[k] / area)) & 0xFF);
    }
  }
  return out;
}

namespace {
constexpr int kFileHeader = 14, kInfoHeader = 40;

// Rounds a row up to a multiple of four bytes, as BMP requires: width 3 needs 9 bytes and takes
// 12.
int rowBytes(int width) { return (width * 3 + 3) & ~3; }
} // namespace

QByteArray EncodeBmp24(const QImage &image) {
  const QImage src = image.convertToFormat(QImage::Format_RGB888);
  const int w = src.width(), h = src.height(), stride = rowBytes(w);
  const qint64 size = kFileHeader + kInfoHeader + qint64(stride) * h;
  // The zero fill also supplies the fields not written below, among them compression 0
  // (uncompressed), and the row padding.
  QByteArray out(size, '\0');
  uchar *p = reinterpret_cast<uchar *>(out.data());
  p[0] = 'B';
  p[1] = 'M';
  qToLittleEndian<quint32>(quint32(size), p + 2);
  qToLittleEndian<quint32>(kFileHeader + kInfoHeader, p + 10);
  uchar *info = p + kFileHeader;
  qToLittleEndian<quint32>(kInfoHeader, info);
  qToLittleEndian<qint32>(w, info + 4);
  qToLittleEndian<qint32>(h, info + 8);
  qToLittleEndian<quint16>(1, info + 12);
  qToLittleEndian<quint16>(24, info + 14);
  qToLittleEndian<quint32>(quint32(stride) * quint32(h), info + 20);
  qToLittleEndian<qint32>(3780, info + 24); // 96 dpi
  qToLittleEndian<qint32>(3780, info + 28);
  uchar *pixels = p + kFileHeader + kInfoHeader;
  for (int y = 0; y < h; ++y) {
    const uchar *s = src.constScanLine(y);
    // Rows are stored bottom-up, so with a height of 2 source row 0 lands in stored row 1.
    uchar *d = pixels + qint64(stride) * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  return out;
}

QImage DecodeBmp24(const QByteArray &data) {
  const qint64 n = data.size();
  // Must come first: the header reads below rely on these 54 bytes being there.
  if (n < kFileHeader + kInfoHeader)
    return {};
  const uchar *p = reinterpret_cast<const uchar *>(data.constData());
  if (p[0] != 'B' || p[1] != 'M')
    return {};
  const quint32 pixelOffset = qFromLittleEndian<quint32>(p + 10);
  const uchar *info = p + kFileHeader;
  const quint32 infoSize = qFromLittleEndian<quint32>(info);
  const qint32 w = qFromLittleEndian<qint32>(info + 4);
  const qint32 rawH = qFromLittleEndian<qint32>(info + 8);
  const quint16 bits = qFromLittleEndian<quint16>(info + 14);
  const quint32 compression = qFromLittleEndian<quint32>(info + 16);
  // The size bounds also keep the row size within int and make negating the height safe.
  if (infoSize < kInfoHeader || bits != 24 || compression != 0 || w <= 0 || rawH == 0 ||
      w > 65535 || rawH > 65535 || rawH < -65535)
    return {};
  // A negative height marks rows stored from the top down.
  const bool topDown = rawH < 0;
  const int h = topDown ? -rawH : rawH;
  const int stride = rowBytes(w);
  // The offset is compared first so that the unsigned subtraction cannot wrap; the product is
  // taken in 64 bits.
  if (pixelOffset > quint64(n) || quint64(n) - pixelOffset < quint64(stride) * quint64(h))
    return {};
  QImage out(w, h, QImage::Format_RGB888);
  // An image that could not be allocated is reported like bad data.
  if (out.isNull())
    return {};
  const uchar *pixels = p + pixelOffset;
  for (int y = 0; y < h; ++y) {
    const uchar *s = pixels + qint64(stride) * (topDown ? y : h - 1 - y);
    uchar *d = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  return out;
}

} // namespace zy
