// The thumbnail cache file read back from bytes: open (the index is built
// from the records), look up and read every entry, read at offsets that no
// record names, then append a record and find it again after reopening.
//
// Input: the cache file.
#include "FuzzSupport.h"
#include "lib/viewers/HashLists.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = QString::fromStdString(zyfuzz::writeTempFile(data, size, ".CACHE"));
  zy::TThumbCacheFile cache;
  cache.SetFileName(path);
  cache.Open();
  // A damaged tail is cut off; whole records stay.
  if (QFileInfo(path).size() > qint64(size))
    __builtin_trap();
  zy::THashList &index = cache.Index();
  const int count = index.Count();
  for (int i = 0; i < count && i < 256; ++i) {
    const int64_t offset = index.Item(i).data;
    if (offset < 20 || offset > qint64(size))
      __builtin_trap();
    const QImage image = cache.Read(offset);
    if (!image.isNull() && (image.width() <= 0 || image.height() <= 0))
      __builtin_trap();
  }
  // Offsets no record names, as a stale item could hold.
  for (size_t at = 0; at + 8 <= size && at < 256; at += 8) {
    int64_t offset;
    std::memcpy(&offset, data + at, sizeof offset);
    cache.Read(offset);
    cache.Read(int64_t(at));
  }

  // What is appended now is found again the next time the file is opened.
  zy::TDigest digest{};
  std::memcpy(digest.data(), data, std::min(size, digest.size()));
  QImage thumb(3, 2, QImage::Format_RGB888);
  thumb.fill(QColor(10, 20, 30));
  const int64_t written = cache.Append(digest, thumb);
  if (written <= 0)
    __builtin_trap();
  cache.Close();
  cache.Open();
  const int64_t found = cache.Lookup(digest);
  if (found <= 0)
    __builtin_trap();
  // Equal digests keep every record; the last is the one just written.
  bool same = false;
  for (int i = 0; i < cache.Index().Count(); ++i)
    if (cache.Index().Item(i).data == written)
      same = cache.Read(written) == thumb.convertToFormat(QImage::Format_RGB888);
  if (!same)
    __builtin_trap();
  cache.Close();
  return 0;
}
