// The file-type icon cache as a start finds it in the data folder.
//
// Input: the extensions file QVASSOCE.DAT, then (after a separator line) the
// icons file QVASSOCI.DAT; without the separator there is no icons file.
#include "lib/zy/ZyFileAssocIcon.h"

#include "FuzzSupport.h"

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <string>

namespace {

bool SameRows(const zy::TZyAssocIcon &a, const zy::TZyAssocIcon &b) {
  if (a.Count() != b.Count() || a.Extensions() != b.Extensions() ||
      a.LargeImages().size() != b.LargeImages().size() ||
      a.SmallImages().size() != b.SmallImages().size())
    return false;
  for (qsizetype i = 0; i < a.LargeImages().size(); ++i)
    if (a.LargeImages()[i].toImage() != b.LargeImages()[i].toImage() ||
        a.SmallImages()[i].toImage() != b.SmallImages()[i].toImage())
      return false;
  return true;
}

// Rows, images and the index agree: every row has both images at their
// sizes, and an extension finds the first row that lists it.
bool Consistent(const zy::TZyAssocIcon &cache) {
  const int rows = cache.RowCount();
  if (cache.Count() != rows || cache.LargeImages().size() != rows ||
      cache.SmallImages().size() != rows)
    return false;
  for (int i = 0; i < rows; ++i) {
    using zy::TZyAssocIcon;
    if (cache.LargeImages()[i].size() !=
            QSize(TZyAssocIcon::kLargeSize, TZyAssocIcon::kLargeSize) ||
        cache.SmallImages()[i].size() != QSize(TZyAssocIcon::kSmallSize, TZyAssocIcon::kSmallSize))
      return false;
    const QString &ext = cache.Extensions()[i];
    const int found = cache.IconIndexOf(ext);
    if (ext.startsWith(QLatin1Char('.')) &&
        (found > i || cache.Extensions()[found].compare(ext, Qt::CaseInsensitive) != 0))
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  // The program reads pictures up to 1 GiB decoded; the cache must not lean
  // on a smaller limit.
  QImageReader::setAllocationLimit(1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string dir = zyfuzz::tempDir() + "/work/assoc";
  zyfuzz::resetDir(dir);
  const auto parts = zyfuzz::splitInput(data, size, 2);
  const QString exts = QString::fromStdString(dir + "/QVASSOCE.DAT");
  const QString icons = QString::fromStdString(dir + "/QVASSOCI.DAT");
  zyfuzz::writeFile(exts.toStdString(), *parts[0]);
  if (parts[1])
    zyfuzz::writeFile(icons.toStdString(), *parts[1]);

  zy::TZyAssocIcon cache;
  try {
    cache.LoadFromFiles(icons, exts);
  } catch (const zy::EIconCacheError &) {
    // A file that is refused changes nothing.
    if (cache.RowCount() != 0 || cache.Count() != 0)
      __builtin_trap();
    return 0;
  }
  if (!Consistent(cache))
    __builtin_trap();

  // What was loaded is saved at the next close and reads back the same.
  const QString exts2 = QString::fromStdString(dir + "/again.DAT");
  const QString icons2 = QString::fromStdString(dir + "/againI.DAT");
  cache.SaveToFiles(icons2, exts2);
  zy::TZyAssocIcon again;
  try {
    again.LoadFromFiles(icons2, exts2);
  } catch (const zy::EIconCacheError &) {
    __builtin_trap();
  }
  if (!SameRows(cache, again))
    __builtin_trap();
  return 0;
}
