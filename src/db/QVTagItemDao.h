#pragma once

// Data access to qv_tag_item. A tag row names its item by three ids with -1
// for the levels below it: (book, -1, -1), (book, page, -1), (book, page, scrap).

#include "QVBaseDao.h"
#include "QVTagItem.h"

#include <QStringList>

#include <initializer_list>
#include <string>
#include <utility>

// Which tags of a book or page move along.
enum TTagLevel : unsigned { tlBook = 1, tlPage = 2, tlScrap = 4 };
using TTagLevels = unsigned;

class TQVTagItemDao : public TQVBaseDao {
public:
  using TQVBaseDao::TQVBaseDao;

  void Insert(std::int32_t book, std::int32_t page, std::int32_t scrap, const QString &title);
  // Each tag with its own ids and title.
  void InsertList(const TTagItemList &tags);
  void DeleteByItem(std::int32_t book, std::int32_t page, std::int32_t scrap);
  void DeleteTag(std::int32_t book, std::int32_t page, std::int32_t scrap, const QString &title);
  void DeleteByTitle(const QString &title);
  // The scrap-level tags of one page; its page-level tags stay.
  void DeleteScrapTagsOfPage(std::int32_t book, std::int32_t page);
  // Every row's title, duplicates included.
  void GetAllTitles(QStringList &titles);
  void LoadTags(std::int32_t book, std::int32_t page, std::int32_t scrap, TTagItemList &tags);
  // The titles in title order joined with ", "; empty when there are none.
  QString GetTagText(std::int32_t book, std::int32_t page, std::int32_t scrap);
  void GetTagTitles(std::int32_t book, std::int32_t page, std::int32_t scrap, QStringList &titles);
  // The item's tags become exactly the list's titles (trimmed; the tags' own
  // ids are ignored).
  void ReplaceTags(std::int32_t book, std::int32_t page, std::int32_t scrap,
                   const TTagItemList &tags);
  // The book's tags of the levels in the set to another book id.
  void MoveBookTags(std::int32_t oldBook, std::int32_t newBook, TTagLevels levels);
  void MoveItemTags(std::int32_t oldBook, std::int32_t oldPage, std::int32_t oldScrap,
                    std::int32_t newBook, std::int32_t newPage, std::int32_t newScrap);
  // Page and scrap levels only; tlBook in the set does nothing here.
  void MovePageTags(std::int32_t oldBook, std::int32_t oldPage, std::int32_t newBook,
                    std::int32_t newPage, TTagLevels levels);
  void RenameTag(std::int32_t book, std::int32_t page, std::int32_t scrap, const QString &oldTitle,
                 const QString &newTitle);
  // Both titles trimmed; nothing happens when either is then empty.
  void RenameTitle(const QString &oldTitle, const QString &newTitle);

private:
  // head, then the conditions of the levels in the set joined with OR; no
  // statement at all for an empty set.
  void RunLevels(const std::string &head,
                 std::initializer_list<std::pair<TTagLevel, const char *>> conditions,
                 TTagLevels levels, const Binder &bind);
  static void BindItem(fbdb::FbQuery &q, std::int32_t book, std::int32_t page, std::int32_t scrap);
};
