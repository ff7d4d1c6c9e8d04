/*
 * Keeps the ids and scrap copies within a page item consistent, so its bookmark, scraps and tags
 * match its row.
 */
#include "QVPageItem.h"

void TPageItem::SetBookmarkId(std::int32_t id) {
  Dto.BookmarkId = id;
  Bookmark.Dto.BookmarkId = id;
}

void TPageItem::AssignScraps(const TScrapItemList &list) {
  if (&list == &Scraps)
    return;
  Scraps.Assign(list);
}

void TPageItem::SetChildIds() {
  if (Scraps.Count() > 0)
    Scraps.SetIds(Dto.BookId, Dto.PageId);
  if (Tags.Count() > 0)
    Tags.SetIds(Dto.BookId, Dto.PageId, -1);
}
