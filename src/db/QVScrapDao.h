#pragma once

// Data access to qv_scrap. Scrap ids are numbered within their page from 1;
// the tags and bookmarks of scraps go along through the tag and bookmark
// classes on the same connection and transaction.

#include "QVBaseDao.h"
#include "QVScrapItem.h"
#include "src/common/QVCommon.h"

class TQVScrapDao : public TQVBaseDao {
public:
  using TQVBaseDao::TQVBaseDao;

  // With withBookmarksAndTags the scraps' bookmarks and scrap-level tags go
  // first. Answers the number of deleted scrap rows.
  int DeleteByPage(std::int32_t book, std::int32_t page, bool withBookmarksAndTags);
  // A new row at the page's next id, stamped with the database's time.
  void InsertNew(const TRecScrap &scrap);
  // The items in list order at the page's next ids, each with its tags; with
  // withNewBookmarks an item's bookmark title becomes a new bookmark row.
  void InsertList(const TScrapItemList &scraps, std::int32_t book, std::int32_t page,
                  bool withNewBookmarks);
  // One item at the page's next id with its tags, without bookmark; the
  // item's book and page are set, its scrap id is left alone.
  void InsertItem(TScrapItem &scrap, std::int32_t book, std::int32_t page);
  void ClearBookmark(std::int32_t bookmarkId);
  int GetScrapCount(std::int32_t book, std::int32_t page);
  // False (and the outputs untouched) when there is no such scrap.
  bool GetFileNames(std::int32_t book, std::int32_t page, std::int32_t scrap, QString &fileName,
                    QString &arcFileName);
  // The type ordinal; 0 when there is no such scrap.
  int GetFileType(std::int32_t book, std::int32_t page, std::int32_t scrap);
  // Appends the scraps tagged with the title (trimmed).
  void FindByTag(const QString &title, TScrapList &scraps);
  // Fills the item with the row, its bookmark title and its tags; false and
  // the item unchanged when there is no row.
  bool LoadItem(std::int32_t book, std::int32_t page, std::int32_t scrap, TScrapItem &item);
  void LoadItems(std::int32_t book, std::int32_t page, TScrapItemList &items);
  // The page's highest scrap id; 0 for an empty page.
  int GetLastScrapID(std::int32_t book, std::int32_t page);
  void LoadRecords(std::int32_t book, std::int32_t page, TScrapList &scraps);
  // Raises EQVError 65104 when there is no such scrap.
  void SetBookmarkID(std::int32_t book, std::int32_t page, std::int32_t scrap,
                     std::int32_t bookmarkId);
  // Every scrap of a book with its scrap-level tags to another book id.
  // Without withTags the caller moves the tags itself (in one pass with
  // those of other levels).
  void MoveBook(std::int32_t oldBook, std::int32_t newBook, bool withTags = true);
  // The page's scraps become exactly the list, numbered 1 to n.
  void ReplaceScraps(std::int32_t book, std::int32_t page, const TScrapItemList &scraps);
  // A new file name stamped with the local time, which is answered.
  double UpdateFile(std::int32_t book, std::int32_t page, std::int32_t scrap,
                    const QString &fileName);
  // One scrap with its tags and bookmark to the target page's next id; the
  // later scraps of the source page move up by one to close the gap. Answers
  // the scrap's new id.
  std::int32_t MoveScrap(std::int32_t srcBook, std::int32_t srcPage, std::int32_t srcScrap,
                         std::int32_t dstBook, std::int32_t dstPage);
  // Every scrap of a page, ids kept, with its tags to another page; see
  // MoveBook for withTags.
  void MovePage(std::int32_t oldBook, std::int32_t oldPage, std::int32_t newBook,
                std::int32_t newPage, bool withTags = true);
  // Deletes one scrap with its tags (and its bookmark when asked) and closes
  // the gap: the later scraps and their tags move up by one.
  void DeleteScrap(std::int32_t book, std::int32_t page, std::int32_t scrap, bool withBookmark);

  static TScrapDto ReadDto(const fbdb::FbQuery &q);

private:
  // The scraps after a removed one and their tags move up by one.
  void CloseGap(std::int32_t book, std::int32_t page, std::int32_t scrap);
  void InsertTags(TScrapItem &item, std::int32_t book, std::int32_t page, std::int32_t scrap);
};
