#pragma once

// Books: one row of qv_book, the book item with its bookmark and tags, and
// the list of row records.

#include "QVBookmarkItem.h"
#include "QVScrapItem.h"
#include "QVTagItem.h"
#include "src/common/QVCommon.h"

#include <QString>

#include <cstdint>

struct TBookDto {
  std::int32_t BookId = 0;
  QString BookName;
  std::int32_t ParentId = -1; // -1: at the top of the tree
  std::int32_t BookmarkId = 0;

  TNodeInfo NewNodeInfo() const { return ::NewNodeInfo(cNODE_BOOK, BookId, -1, -1); }
};

class TBookItem {
public:
  void SetBookmarkId(std::int32_t id);
  // The book's id into its tags (book, -1, -1).
  void SetChildIds();

  TBookDto Dto;
  TBookmarkItem Bookmark;
  TTagItemList Tags;
};

class TBookList : public TDtoList<TBookDto> {
public:
  // The ids in list order joined with "," (no blanks).
  QString GetIdText() const;
};
