// Thumbnail making over a picture file: the EXIF walk, the decode by the
// graphic class of the file's extension, the reduction, the cache record and
// reading it back; then the area-average resampling of the result and the
// desktop's cached thumbnail read from the same bytes.
//
// Input: byte 0 picks the extension (the classes the scrap list registers),
// byte 1 the thumbnail size, fine or draft reduction and the EXIF search
// length, byte 2 the resampled size; the rest is the file.
#include "FuzzSupport.h"
#include "lib/viewers/BitmapUtils.h"
#include "lib/viewers/ImageExtract.h"
#include "lib/viewers/ImageListView.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdint>

namespace {

zy::TImageListView *makeView() {
  auto *view = new zy::TImageListView;
  // The classes the scrap list is given: its own, then Qt's readers.
  for (const QByteArray &format : QImageReader::supportedImageFormats())
    view->GraphicClassList().Add(u'.' + QString::fromLatin1(format), {format, {}});
  view->SetCacheFileName(QString::fromStdString(zyfuzz::tempDir()) + "/work/QVTHUMB.CACHE");
  return view;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  static zy::TImageListView *view = makeView();
  view->Items()->Clear();
  view->CloseCache();
  QFile::remove(view->CacheFile());

  const zy::TGraphicClassList &classes = view->GraphicClassList();
  const QString ext = classes.Ext(data[0] % classes.Count());
  const int thumbSize = 16 << (data[1] & 3); // 16 to 128
  view->SetThumbSize(thumbSize);
  view->SetThumbnailMode(data[1] & 4 ? zy::tmFine : zy::tmDraft);
  view->SetSearchBytes((data[1] >> 3) * 8);
  const std::string file = zyfuzz::writeTempFile(data + 3, size - 3, ext.toStdString());
  const QString name = QString::fromStdString(file);

  zy::TImageListItem *item = view->Items()->Add(name);
  if (!item)
    __builtin_trap();
  if (item->HasThumbnail()) {
    QImage thumb;
    if (!view->ReadThumbnail(item, thumb) || thumb.isNull())
      __builtin_trap(); // the record just written cannot be read back
    if (thumb.width() > thumbSize || thumb.height() > thumbSize)
      __builtin_trap();
    const int nw = 1 + (data[2] & 15) * 8, nh = 1 + (data[2] >> 4) * 8;
    const QImage resampled = zy::ResampleBitmap(thumb, nw, nh);
    if (resampled.width() != nw || resampled.height() != nh)
      __builtin_trap();
  }
  if (item->ImageWidth() < 0 || item->ImageHeight() < 0)
    __builtin_trap();

  // The same bytes as the desktop's cached thumbnail of the file.
  const QString shell = zy::ShellThumbnailPath(name, QStringLiteral("normal"));
  QDir().mkpath(QFileInfo(shell).path());
  QFile::remove(shell);
  if (QFile::copy(name, shell)) {
    QImage bitmap(thumbSize, thumbSize, QImage::Format_RGB888);
    if (zy::GetShellThumbnail(name, bitmap) &&
        (bitmap.isNull() || bitmap.width() > thumbSize || bitmap.height() > thumbSize))
      __builtin_trap();
    QFile::remove(shell);
  }
  return 0;
}
