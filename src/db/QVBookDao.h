#pragma once

// Data access to qv_book. Books form a tree through parent_id (-1 at the
// top); ids are unique over the file and only grow: a new or moved book gets
// the highest id plus 1.

#include "QVBaseDao.h"
#include "QVBookItem.h"

#include <vector>

class TQVBookDao : public TQVBaseDao {
public:
  using TQVBaseDao::TQVBaseDao;

  // The item as a new book under parent with its tags; the item gets the new
  // id, the parent and bookmark id 0.
  void Insert(TBookItem &item, std::int32_t parent);
  // True when exactly one book referred to the bookmark.
  bool ClearBookmark(std::int32_t bookmarkId);
  // The rows of the listed books only.
  void DeleteList(const TBookList &books);
  // The row only.
  void Delete(std::int32_t book);
  int GetChildCount(std::int32_t parent);
  // The row and its book-level tags; false when the book does not exist.
  bool LoadItem(std::int32_t book, TBookItem &item);
  // parent 0: the highest id of all books; otherwise the highest among the
  // parent's children, without excluded when it is not 0. 0 when none.
  int GetLastBookID(std::int32_t parent, std::int32_t excluded);
  // Appends the parent's child books in id order.
  void LoadChildren(std::int32_t parent, TBookList &books);
  // Appends the books carrying the title (trimmed) as a book-level tag.
  void FindByTag(const QString &title, TBookList &books);
  QString GetBookName(std::int32_t book);
  void Rename(std::int32_t book, const QString &name);
  // Raises EQVError 65104 when there is no such book.
  void SetBookmarkID(std::int32_t book, std::int32_t bookmarkId);
  // The book with its pages, scraps and tags to a new id under newParent; its
  // child books follow it. Answers the new id. Moving a book under itself or
  // one of its descendants is refused (EQVError 65126).
  std::int32_t MoveBook(std::int32_t book, std::int32_t newParent);
  // The book and every descendant with their pages, scraps, tags and the
  // bookmark rows any of them refers to.
  void DeleteWithChildren(std::int32_t book);

  static TBookDto ReadDto(const fbdb::FbQuery &q);

private:
  bool IsSelfOrDescendant(std::int32_t candidate, std::int32_t book);
  // The book's row, pages, scraps and the bookmark rows any of them refers
  // to; its tags are left to DeleteTagsOfBooks.
  void DeleteRowsOfBook(std::int32_t book);
  // Every tag of the books, at every level.
  void DeleteTagsOfBooks(const std::vector<std::int32_t> &books);
};
