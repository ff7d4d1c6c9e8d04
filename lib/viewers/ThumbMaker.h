#pragma once

// The pieces of thumbnail making that touch no view: the EXIF thumbnail of a
// JPEG file, decoding a picture file, and reducing a bitmap to thumbnail size.
// All of them report failure by their result and never throw.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace zy {

// How a picture format is read. A format name of Qt's image readers is
// decoded off the user-interface thread; a loader (image plug-ins) runs on
// that thread, since it may not be thread-safe.
struct TGraphicClass {
  QByteArray format;
  std::function<QImage(const QString &fileName)> load;
  bool isValid() const { return !format.isEmpty() || bool(load); }
};

// Extensions (with their dot) and their graphic classes, in the order added.
class TGraphicClassList {
public:
  // Appends; an extension already listed keeps its first entry in IndexOfExt.
  void Add(const QString &ext, const TGraphicClass &cls) { m_entries.append({ext, cls}); }
  // First entry whose extension equals ext, ignoring the case of ASCII letters; -1 when none.
  int IndexOfExt(const QString &ext) const;
  const TGraphicClass &Classes(int index) const { return m_entries.at(index).cls; }
  QString Ext(int index) const { return m_entries.at(index).ext; }
  int Count() const { return int(m_entries.size()); }
  void Clear() { m_entries.clear(); }
  // The class for a file by its extension; an invalid class when none.
  TGraphicClass ClassForFile(const QString &fileName) const;

  // ".bmp", ".jpg", ".jpeg", ".ico", ".wmf", ".emf", the list a view starts with.
  static TGraphicClassList Defaults();

private:
  struct Entry {
    QString ext;
    TGraphicClass cls;
  };
  QList<Entry> m_entries;
};

// The offset of the TIFF header inside the EXIF block of a JPEG file, 0 when
// there is none. The APP1 marker is looked for from byte 2 up to, not
// including, byte 2 + searchBytes. readError (optional) is set when the file
// could not be opened or read.
int64_t FindExifThumbnail(const QString &fileName, int searchBytes, bool *readError = nullptr);

struct TExifThumb {
  QByteArray jpeg;        // the embedded JPEG thumbnail, empty when none
  bool ifd1 = false;      // a second directory exists
  bool exifDir = false;   // an EXIF directory was found
  int width = 0;          // PixelXDimension, 0 when missing
  int height = 0;         // PixelYDimension
};
// Reads the directories at the TIFF header offset; every read is checked
// against the APP1 segment. False on any damage.
bool ReadExifThumbnail(const QString &fileName, int64_t tiffOffset, TExifThumb &out);

// Reduces the picture in place to fit a size x size square (24-bit result);
// never enlarges. Fine: area average; draft: nearest pixel.
void ScaleThumbnail(QImage &bitmap, int size, bool fine);

// Decodes a picture file with a Qt image reader format for a thumbnail of
// thumbSize: a large JPEG is decoded at a reduced scale. Transparent parts
// are laid on white. originalSize receives the picture's full size.
QImage DecodeForThumbnail(const QString &fileName, const QByteArray &format, int thumbSize,
                          QSize *originalSize);

// A picture on white as a 24-bit bitmap.
QImage FlattenToRgb888(const QImage &image);

} // namespace zy
