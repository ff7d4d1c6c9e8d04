#pragma once

// Data access to qv_bkmk and its id sequence.

#include "QVBaseDao.h"

class TQVBookmarkDao : public TQVBaseDao {
public:
  using TQVBaseDao::TQVBaseDao;

  // The row only; items that refer to it keep their reference.
  void Delete(std::int32_t bookmarkId);
  // The bookmark the page refers to.
  void DeleteByPage(std::int32_t book, std::int32_t page);
  // scrap -1: the bookmarks of every scrap of the page; else of that scrap.
  void DeleteByScrap(std::int32_t book, std::int32_t page, std::int32_t scrap);
  int GetCount();
  // Draws from the sequence: its new value plus 1 (so the first id is 2).
  // Ids drawn are never drawn again, also after a rollback.
  std::int32_t GetNewID();
  // A new bookmark row; answers its id.
  std::int32_t Insert(const QString &title);
};
