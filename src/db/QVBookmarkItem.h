#pragma once

// Bookmarks: one row of qv_bkmk and the bookmark item.

#include <QString>

#include <cstdint>

struct TBookmarkDto {
  std::int32_t BookmarkId = 0;
  QString Title;
};

class TBookmarkItem {
public:
  TBookmarkItem() = default; // id 0, no title
  explicit TBookmarkItem(const TBookmarkDto &dto) : Dto(dto) {}
  TBookmarkDto Dto;
};
