#pragma once

// Data access to qv_page. Page ids are numbered within their book from 1; a
// page's scraps, tags and bookmark go along through the scrap, tag and
// bookmark classes on the same connection and transaction.

#include "QVBaseDao.h"
#include "QVPageItem.h"

class TQVPageDao : public TQVBaseDao {
public:
  using TQVBaseDao::TQVBaseDao;

  // The page rows of a book only.
  void DeleteByBook(std::int32_t book);
  // The page with its bookmark, tags and scraps; answers the deleted page rows.
  int Delete(std::int32_t book, std::int32_t page);
  // The item as a new page of the book at its next id, with its tags and its
  // scraps (numbered 1 to n, without bookmarks). The item gets the new ids.
  void Insert(TPageItem &item, std::int32_t book);
  // True when exactly one page referred to the bookmark.
  bool ClearBookmark(std::int32_t bookmarkId);
  // The row, its page-level tags and its scraps with theirs; false when the
  // page does not exist.
  bool LoadItem(std::int32_t book, std::int32_t page, TPageItem &item);
  QString GetKeyword(std::int32_t book, std::int32_t page);
  // The book's highest page id; 0 for a book without pages.
  int GetLastPageID(std::int32_t book);
  // Appends the book's pages in id order.
  void LoadRecords(std::int32_t book, TPageList &pages);
  // Appends the pages carrying the title (trimmed) as a page-level tag.
  void FindByTag(const QString &title, TPageList &pages);
  QString GetPageName(std::int32_t book, std::int32_t page);
  int GetPageCount(std::int32_t book);
  void Rename(std::int32_t book, std::int32_t page, const QString &name);
  // Raises EQVError 65104 when there is no such page.
  void SetBookmarkID(std::int32_t book, std::int32_t page, std::int32_t bookmarkId);
  void SetKeyword(std::int32_t book, std::int32_t page, const QString &text);
  // Name, keywords and bookmark of the item's page; its page-level tags and
  // its whole scrap list replace the stored ones.
  void Update(const TPageItem &item);
  // Every page of a book with its scraps and their tags to another book id.
  // Without withTags the caller moves the tags itself.
  void MoveBook(std::int32_t oldBook, std::int32_t newBook, bool withTags = true);
  // One page with everything it holds to the target book's next id, which is
  // answered.
  std::int32_t MovePage(std::int32_t srcBook, std::int32_t srcPage, std::int32_t dstBook);

  static TPageDto ReadDto(const fbdb::FbQuery &q);
};
