#pragma once

// Pages: one row of qv_page, the page item with its scraps, bookmark and
// tags, and the list of row records.

#include "QVBookmarkItem.h"
#include "QVScrapItem.h"
#include "QVTagItem.h"
#include "src/common/QVCommon.h"

#include <QString>

#include <cstdint>

struct TPageDto {
  std::int32_t BookId = 0;
  std::int32_t PageId = 0;
  QString PageName;
  QString Keywords;
  std::int32_t BookmarkId = 0;

  TNodeInfo NewNodeInfo() const { return ::NewNodeInfo(cNODE_PAGE, BookId, PageId, -1); }
};

class TPageItem {
public:
  void SetBookmarkId(std::int32_t id);
  // A deep copy of the list's scraps; the page's own list stays as it is.
  void AssignScraps(const TScrapItemList &list);
  // The page's ids into its scraps (book, page) and tags (book, page, -1).
  void SetChildIds();

  TPageDto Dto;
  TScrapItemList Scraps;
  TBookmarkItem Bookmark;
  TTagItemList Tags;
};

using TPageList = TDtoList<TPageDto>;
