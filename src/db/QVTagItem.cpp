/*
 * Builds, copies and renders an owning list of tags. Typed text becomes tags through SetFromText
 * and AddTag, and GetText turns the titles back into one line. Each tag carries its own book, page
 * and scrap ids, which SetIds overwrites together.
 */
#include "QVTagItem.h"

#include "lib/zy/ZyStrUtils.h"

#include <QStringList>

TTagItem *TTagItemList::Add(std::unique_ptr<TTagItem> item) {
  items_.push_back(std::move(item));
  return items_.back().get();
}

TTagItem *TTagItemList::AddTag(std::int32_t bookId, std::int32_t pageId, std::int32_t scrapId,
                               const QString &title) {
  return Add(std::make_unique<TTagItem>(TTagDto{zy::TrimBlanks(title), bookId, pageId, scrapId}));
}

void TTagItemList::SetFromText(std::int32_t bookId, std::int32_t pageId, std::int32_t scrapId,
                               const QString &text) {
  Clear();
  const QString trimmed = zy::TrimBlanks(text);
  if (trimmed.isEmpty())
    return;
  // An empty text has already returned with the list cleared; pieces that are blank after trimming
  // are skipped here, so no tag gets an empty title.
  for (const QString &title : zy::SplitTagText(trimmed))
    if (!zy::TrimBlanks(title).isEmpty())
      AddTag(bookId, pageId, scrapId, title);
}

void TTagItemList::Assign(const TTagItemList &other) {
  if (&other == this)
    return;
  Clear();
  items_.reserve(other.items_.size());
  for (const auto &tag : other.items_)
    Add(std::make_unique<TTagItem>(*tag));
}

QString TTagItemList::GetText() const {
  QStringList titles;
  for (const auto &tag : items_)
    titles << tag->Dto.Title;
  return zy::JoinTagText(titles);
}

void TTagItemList::SetIds(std::int32_t bookId, std::int32_t pageId, std::int32_t scrapId) {
  for (const auto &tag : items_) {
    tag->Dto.BookId = bookId;
    tag->Dto.PageId = pageId;
    tag->Dto.ScrapId = scrapId;
  }
}
