/*
 * Keeps a book item's ids the same in its row, bookmark and tags, and joins list ids into text
 * like "3,7,12".
 */
#include "QVBookItem.h"

#include <QStringList>

void TBookItem::SetBookmarkId(std::int32_t id) {
  Dto.BookmarkId = id;
  Bookmark.Dto.BookmarkId = id;
}

void TBookItem::SetChildIds() {
  if (Tags.Count() > 0)
    Tags.SetIds(Dto.BookId, -1, -1);
}

QString TBookList::GetIdText() const {
  QStringList ids;
  for (const TBookDto &book : items_)
    ids << QString::number(book.BookId);
  return ids.join(QLatin1Char(','));
}
