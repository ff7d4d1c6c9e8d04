#pragma once

// Scraps: one row of qv_scrap, the scrap item with its bookmark and tags, the
// owning scrap item list and the list of row records.

#include "QVBookmarkItem.h"
#include "QVTagItem.h"
#include "src/common/QVCommon.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TScrapDto {
  std::int32_t BookId = 0;
  std::int32_t PageId = 0;
  std::int32_t ScrapId = 0;
  QString FileName;
  std::int32_t FileType = 0; // a QVScrapType ordinal
  double DateTime = 0;       // days since 1899-12-30, time as fraction
  QString ArcFileName;
  std::int32_t BookmarkId = 0; // 0 or less: no bookmark

  TNodeInfo NewNodeInfo() const { return ::NewNodeInfo(cNODE_SCRAP, BookId, PageId, ScrapId); }
};

// A scrap with its bookmark and tags. Copies are deep.
class TScrapItem {
public:
  TScrapItem() = default;
  static std::unique_ptr<TScrapItem> CreateFrom(const TScrapItem &other) {
    return std::make_unique<TScrapItem>(other);
  }

  QVScrapType GetFileType() const { return QVScrapType(Dto.FileType); }
  void SetFileType(int value) { Dto.FileType = value & 127; }
  QString GetFileTypeName() const { return ScrapTypeName(Dto.FileType); }
  void SetBookmarkId(std::int32_t id);
  QString GetBookmarkTitle() const { return Bookmark.Dto.Title; }
  void SetBookmarkTitle(const QString &title) { Bookmark.Dto.Title = title; }

  TScrapDto Dto;
  TBookmarkItem Bookmark;
  TTagItemList Tags;
};

// An owning list of scrap items; copying it copies every item deeply.
class TScrapItemList {
public:
  TScrapItemList() = default;
  TScrapItemList(const TScrapItemList &other) { Assign(other); }
  TScrapItemList &operator=(const TScrapItemList &other) {
    Assign(other);
    return *this;
  }
  virtual ~TScrapItemList() = default;

  virtual void Clear() { items_.clear(); }
  TScrapItem *Add(std::unique_ptr<TScrapItem> item);
  void Remove(TScrapItem *item); // frees it
  int Count() const { return int(items_.size()); }
  TScrapItem *Items(int index) const { return items_.at(size_t(index)).get(); }
  // The book and page of every scrap (scrap ids stay).
  void SetIds(std::int32_t bookId, std::int32_t pageId);
  void Assign(const TScrapItemList &other);

private:
  std::vector<std::unique_ptr<TScrapItem>> items_;
};

// Row records as a query returns them. Items answers a copy.
template <typename Dto> class TDtoList {
public:
  Dto Add(const Dto &dto) {
    items_.push_back(dto);
    return items_.back();
  }
  void Clear() { items_.clear(); }
  int Count() const { return int(items_.size()); }
  Dto Items(int index) const { return items_.at(size_t(index)); }

protected:
  std::vector<Dto> items_;
};

using TScrapList = TDtoList<TScrapDto>;
