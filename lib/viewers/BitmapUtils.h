#pragma once

// 24-bit bitmaps: area-average resampling and the BMP file form kept in the
// thumbnail cache.

#include <QByteArray>
#include <QImage>

namespace zy {

// A new NW x NH 24-bit picture (QImage::Format_RGB888) in which every pixel
// is the area-weighted average of the source pixels it covers. Enlarging
// repeats pixels. Throws std::invalid_argument for an empty source or target.
QImage ResampleBitmap(const QImage &source, int nw, int nh);

// The weight of source cell [start, start + 1) inside [t0, t1] along one axis.
double ResampleWeight(double t0, double t1, int start);

// A complete BMP file (BITMAPINFOHEADER, bottom-up, 24 bits per pixel).
QByteArray EncodeBmp24(const QImage &image);
// Reads what EncodeBmp24 writes (and any uncompressed 24-bit BMP); every
// field is checked against the buffer. Null image when the data is not one.
QImage DecodeBmp24(const QByteArray &data);

} // namespace zy
