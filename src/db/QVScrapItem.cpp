/*
 * Keeps the owning scrap list and the fields of a scrap that must change together. Scraps live on
 * the heap, so a pointer from Add stays valid while the list grows, until Remove, Clear or Assign.
 */
#include "QVScrapItem.h"

#include <algorithm>

void TScrapItem::SetBookmarkId(std::int32_t id) {
  Dto.BookmarkId = id;
  Bookmark.Dto.BookmarkId = id;
}

TScrapItem *TScrapItemList::Add(std::unique_ptr<TScrapItem> item) {
  items_.push_back(std::move(item));
  return items_.back().get();
}

void TScrapItemList::Remove(TScrapItem *item) {
  auto it =
      std::find_if(items_.begin(), items_.end(), [item](const auto &p) { return p.get() == item; });
  if (it != items_.end())
    items_.erase(it);
}

void TScrapItemList::SetIds(std::int32_t bookId, std::int32_t pageId) {
  for (const auto &scrap : items_) {
    scrap->Dto.BookId = bookId;
    scrap->Dto.PageId = pageId;
  }
}

void TScrapItemList::Assign(const TScrapItemList &other) {
  if (&other == this)
    return;
  // Clearing first would empty the source too if both were one list.
  Clear();
  items_.reserve(other.items_.size());
  for (const auto &scrap : other.items_)
    Add(TScrapItem::CreateFrom(*scrap));
}
