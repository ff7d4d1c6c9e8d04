#pragma once

// Pictures and EXIF JPEG files assembled by the thumbnail tests.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

namespace thumbtest {

QImage Solid(int w, int h, const QColor &c);
QByteArray Encode(const QImage &image, const char *format);
// Writes bytes to dir/name and answers the path.
QString WriteFile(const QString &dir, const QString &name, const QByteArray &bytes);

struct ExifOptions {
  bool bigEndian = false;
  int compression = 6;    // 6 JPEG, 1 uncompressed
  bool withOffset = true; // the 0x0201 entry
  int width = 0;          // PixelXDimension/PixelYDimension, 0: left out
  int height = 0;
  bool shortDims = false; // dimensions as SHORT instead of LONG
  int padBefore = 0;      // bytes of a comment segment before APP1 (0 or >= 4)
  QByteArray ident = QByteArray("Exif\0\0", 6);
  int ifd0Count = -1;        // overrides the entry count of the first directory
  quint32 jpegOffset = 0;    // overrides the thumbnail offset
  quint32 exifDirOffset = 0; // overrides the EXIF directory offset
};
// A JPEG file of main with an APP1 EXIF block holding thumb as its thumbnail.
QByteArray MakeExifJpeg(const QImage &main, const QImage &thumb, const ExifOptions &o = {});
// The same from a JPEG file already encoded.
QByteArray AddExifToJpeg(const QByteArray &mainJpeg, const QImage &thumb,
                         const ExifOptions &o = {});

// Runs the event loop until cond holds or ms pass; answers cond.
bool ProcessUntil(const std::function<bool()> &cond, int ms = 10000);

// Colour of a pixel as 0xRRGGBB.
unsigned Rgb(const QImage &image, int x, int y);

} // namespace thumbtest
