/*
 * Works out how many colours the pixels can refer to, from the format for one-bit pictures and by
 * a scan for eight-bit ones, and pads only a table that is shorter.
 */
#include "IndexedImage.h"

#include <algorithm>

namespace zy {

QImage CoverColorIndices(QImage image) {
  int needed = 0;
  switch (image.format()) {
  case QImage::Format_Mono:
  case QImage::Format_MonoLSB:
    needed = 2;
    break;
  case QImage::Format_Indexed8: {
    if (image.colorCount() >= 256)
      return image; // every byte has its colour: nothing to look at
    const QImage &pixels = image; // const: scanning must not detach
    int highest = -1;
    // No byte exceeds 255, so the scan ends once a row holds it.
    for (int y = 0; y < pixels.height() && highest < 255; ++y) {
      const uchar *line = pixels.constScanLine(y);
      highest = std::max<int>(highest, *std::max_element(line, line + pixels.width()));
    }
    // Indices start at 0: a highest index of 9 needs 10 entries.
    needed = highest + 1;
    break;
  }
  default:
    return image;
  }
  if (image.colorCount() >= needed)
    return image;
  QList<QRgb> table = image.colorTable();
  table.resize(needed, qRgb(0, 0, 0));
  image.setColorTable(table);
  return image;
}

} // namespace zy
