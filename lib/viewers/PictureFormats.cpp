/*
 * Keeps the formats in one list behind a shared instance; registering and looking up strip the
 * extension the same way, so ".abc" and "ABC" meet in one entry.
 */
#include "PictureFormats.h"

namespace zy {

namespace {
QString bareExt(const QString &ext) { return ext.startsWith(u'.') ? ext.mid(1) : ext; }
} // namespace

TPictureFormats &TPictureFormats::Instance() {
  static TPictureFormats instance;
  return instance;
}

void TPictureFormats::Register(const QString &ext, const QString &description,
                               const TGraphicClass &cls, const QString &className) {
  const QString bare = bareExt(ext);
  for (auto &entry : m_entries) {
    if (entry.ext.compare(bare, Qt::CaseInsensitive) == 0) {
      // Replaced in place, so an extension never has two entries and keeps its position.
      entry = {bare, description, cls, className};
      return;
    }
  }
  m_entries.append({bare, description, cls, className});
}

void TPictureFormats::UnregisterClass(const QString &className) {
  m_entries.removeIf([&](const TPictureFormat &e) { return e.className == className; });
}

// The pointer leads into the list itself: use it before the next Register or UnregisterClass,
// which may move or remove the entry.
const TPictureFormat *TPictureFormats::Find(const QString &ext) const {
  const QString bare = bareExt(ext);
  for (const auto &entry : m_entries)
    if (entry.ext.compare(bare, Qt::CaseInsensitive) == 0)
      return &entry;
  return nullptr;
}

} // namespace zy
