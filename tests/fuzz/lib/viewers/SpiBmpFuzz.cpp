// Pictures through the image plug-ins: a picture file read by TSPIBitmap (Qt's
// BMP reader and the plug-ins, in the order its name asks for) and by
// TSPIGraphic, whose BMP form and drawing come from the blocks a plug-in
// returns. The test plug-ins hand back, verbatim, the header and pixel blocks
// a "ZYPI" file carries, so the input chooses what the host must check.
//
// Input: byte 0 picks the name's extension (bits 0-2), file or stream (bit 3),
// MacBinary (bit 4) and previews (bit 5); the rest is the file.
#include "FuzzSupport.h"
#include "lib/viewers/PictureFormats.h"
#include "lib/viewers/SPIBmp.h"
#include "lib/viewers/SPIs.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdint>

namespace {

// Qt paints an indexed picture by looking its indices up unchecked, outside
// the sanitizer's sight: every index must be in the colour table.
void checkColorTable(const QImage &image) {
  if (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Mono &&
      image.format() != QImage::Format_MonoLSB)
    return;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelIndex(x, y) >= image.colorCount())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  auto *spis = new zy::TSPIs; // one for the process, as in the program
  spis->SearchPlugins(QStringLiteral(ZY_FUZZ_SPI_DIR "/*.spi"));
  if (spis->Count() == 0)
    __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static const char *const exts[] = {".zyp", ".bmp", ".zyv", ".pic", ".BMP", "", ".png", ".zyp"};
  const uint8_t mode = data[0];
  zy::TSPIs *spis = zy::TSPIs::Instance();
  spis->MacBinary = mode & 16;
  spis->GraphicPreview = mode & 32;
  const std::string file = zyfuzz::writeTempFile(data + 1, size - 1, exts[mode & 7]);
  const QString name = QString::fromStdString(file);
  const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

  zy::TSPIBitmap bitmap;
  try {
    if (mode & 8) {
      QByteArray copy = bytes;
      QBuffer stream(&copy);
      stream.open(QIODevice::ReadOnly);
      bitmap.LoadFromStreamWithName(stream, name);
    } else {
      bitmap.LoadFromFile(name);
    }
    if (bitmap.Image.isNull())
      __builtin_trap(); // a load that succeeded gives a picture
    checkColorTable(bitmap.Image);
  } catch (const zy::EInvalidGraphic &) {
  }

  zy::TSPIGraphic graphic;
  try {
    graphic.LoadFromFile(name);
  } catch (const zy::EInvalidGraphic &) {
    return 0;
  }
  if (graphic.Empty() || graphic.Width() <= 0 || graphic.Height() <= 0)
    __builtin_trap();
  const QByteArray bmp = graphic.SaveToBmp();
  if (bmp.size() < 54 || !bmp.startsWith("BM"))
    __builtin_trap();
  checkColorTable(graphic.ToImage());
  QImage canvas(32, 32, QImage::Format_RGB32);
  QPainter painter(&canvas);
  graphic.Draw(painter, canvas.rect());
  painter.end();
  zy::TSPIBitmap assigned;
  assigned.Assign(graphic);
  return 0;
}
