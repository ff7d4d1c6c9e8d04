#pragma once

// Tags: one row of qv_tag_item, the tag item and the owning tag list.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TTagDto {
  QString Title;
  std::int32_t BookId = -1;
  std::int32_t PageId = -1;
  std::int32_t ScrapId = -1;
};

class TTagItem {
public:
  TTagItem() = default;
  explicit TTagItem(const TTagDto &dto) : Dto(dto) {}
  TTagDto Dto;
};

// An owning list of tags; copying it copies every tag.
class TTagItemList {
public:
  TTagItemList() = default;
  TTagItemList(const TTagItemList &other) { Assign(other); }
  TTagItemList &operator=(const TTagItemList &other) {
    Assign(other);
    return *this;
  }
  TTagItemList(TTagItemList &&) = default;
  TTagItemList &operator=(TTagItemList &&) = default;
  virtual ~TTagItemList() = default;

  virtual void Clear() { items_.clear(); }
  // Takes ownership; answers the added item.
  TTagItem *Add(std::unique_ptr<TTagItem> item);
  // A new tag with the title trimmed of surrounding blanks.
  TTagItem *AddTag(std::int32_t bookId, std::int32_t pageId, std::int32_t scrapId,
                   const QString &title);
  // A typed tag line as tags: split at "," (and the Japanese commas), trimmed,
  // sorted, each once; an empty or blank text leaves the list empty.
  void SetFromText(std::int32_t bookId, std::int32_t pageId, std::int32_t scrapId,
                   const QString &text);
  void Assign(const TTagItemList &other);
  int Count() const { return int(items_.size()); }
  TTagItem *Items(int index) const { return items_.at(size_t(index)).get(); }
  // The titles joined with ", ".
  QString GetText() const;
  void SetIds(std::int32_t bookId, std::int32_t pageId, std::int32_t scrapId);

private:
  std::vector<std::unique_ptr<TTagItem>> items_;
};
