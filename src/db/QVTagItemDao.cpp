/*
 * Reads and writes tag rows, each addressed by its book, page and scrap ids. Single statements go
 * through ExecWrite or ReadRows with a lambda that binds the parameters, while InsertList and
 * ReplaceTags run one query repeatedly under a transaction guard. Moves of whole books or pages
 * pass through RunLevels, which picks rows by how their page and scrap ids compare with -1.
 */
#include "QVTagItemDao.h"

#include "QVScheme.h"
#include "lib/zy/ZyStrUtils.h"

#include <FbQuery.h>

namespace {

// Shared by Insert, InsertList and ReplaceTags. The id parameters carry the names BindItem sets,
// so renaming one here means renaming it there as well.
const char *const kInsert = "INSERT INTO qv_tag_item (title, book_id, page_id, scrap_id) "
                            "VALUES(:tag_title, :book_id, :page_id, :scrap_id)";
const char *const kSelectTitles = "SELECT title FROM qv_tag_item WHERE book_id = :book_id AND "
                                  "page_id = :page_id AND scrap_id = :scrap_id ORDER BY title;";

} // namespace

// Fits only statements that name all three parameters :book_id, :page_id and :scrap_id. Statements
// on a whole page or book bind their own.
void TQVTagItemDao::BindItem(fbdb::FbQuery &q, std::int32_t book, std::int32_t page,
                             std::int32_t scrap) {
  q.setInt("book_id", book);
  q.setInt("page_id", page);
  q.setInt("scrap_id", scrap);
}

void TQVTagItemDao::Insert(std::int32_t book, std::int32_t page, std::int32_t scrap,
                           const QString &title) {
  ExecWrite(kInsert, [&](fbdb::FbQuery &q) {
    q.setString("tag_title", ColumnUtf8(title, kTagColumnChars));
    BindItem(q, book, page, scrap);
  });
}

void TQVTagItemDao::InsertList(const TTagItemList &tags) {
  // Declared before the guard and so destroyed after it: the query still exists when the guard
  // ends, with or without Commit.
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  q->setSql(kInsert);
  for (int i = 0; i < tags.Count(); ++i) {
    const TTagDto &t = tags.Items(i)->Dto;
    q->setString("tag_title", ColumnUtf8(t.Title, kTagColumnChars));
    BindItem(*q, t.BookId, t.PageId, t.ScrapId);
    q->execute();
  }
  // Reached only after every insert has run; an exception on the way leaves the function without
  // Commit.
  guard.Commit();
}

void TQVTagItemDao::DeleteByItem(std::int32_t book, std::int32_t page, std::int32_t scrap) {
  ExecWrite("DELETE FROM qv_tag_item WHERE book_id = :book_id AND page_id = :page_id AND "
            "scrap_id = :scrap_id",
            [&](fbdb::FbQuery &q) { BindItem(q, book, page, scrap); });
}

void TQVTagItemDao::DeleteTag(std::int32_t book, std::int32_t page, std::int32_t scrap,
                              const QString &title) {
  ExecWrite("DELETE FROM qv_tag_item WHERE book_id = :book_id AND page_id = :page_id AND "
            "scrap_id = :scrap_id AND title = :tag_title",
            [&](fbdb::FbQuery &q) {
              BindItem(q, book, page, scrap);
              // The title takes the same conversion as in Insert, so it is compared in the form in
              // which it was stored.
              q.setString("tag_title", ColumnUtf8(title, kTagColumnChars));
            });
}

void TQVTagItemDao::DeleteByTitle(const QString &title) {
  ExecWrite("DELETE FROM qv_tag_item WHERE title = :title",
            [&](fbdb::FbQuery &q) { q.setString("title", ColumnUtf8(title, kTagColumnChars)); });
}

// With book 5 and page 3, rows such as (5, 3, 0) and (5, 3, 12) go, while (5, 3, -1) belongs to
// the page itself and stays.
void TQVTagItemDao::DeleteScrapTagsOfPage(std::int32_t book, std::int32_t page) {
  ExecWrite("DELETE FROM qv_tag_item WHERE book_id = :book_id AND page_id = :page_id AND "
            "scrap_id <> -1",
            [&](fbdb::FbQuery &q) {
              q.setInt("book_id", book);
              q.setInt("page_id", page);
            });
}

void TQVTagItemDao::GetAllTitles(QStringList &titles) {
  titles.clear();
  ReadRows("SELECT title FROM qv_tag_item;", nullptr,
           [&](fbdb::FbQuery &q) { titles << Str(q.getString(0)); });
}

void TQVTagItemDao::LoadTags(std::int32_t book, std::int32_t page, std::int32_t scrap,
                             TTagItemList &tags) {
  // The list holds just this item's tags afterwards; when no row matches it ends up empty.
  tags.Clear();
  ReadRows(
      "SELECT * FROM qv_tag_item WHERE book_id = :book_id AND page_id = :page_id AND "
      "scrap_id = :scrap_id ORDER BY title;",
      [&](fbdb::FbQuery &q) { BindItem(q, book, page, scrap); },
      [&](fbdb::FbQuery &q) {
        tags.Add(std::make_unique<TTagItem>(
            TTagDto{Str(q.getString("title")), std::int32_t(q.getInt("book_id")),
                    std::int32_t(q.getInt("page_id")), std::int32_t(q.getInt("scrap_id"))}));
      });
}

QString TQVTagItemDao::GetTagText(std::int32_t book, std::int32_t page, std::int32_t scrap) {
  QStringList titles;
  GetTagTitles(book, page, scrap, titles);
  return zy::JoinTagText(titles);
}

void TQVTagItemDao::GetTagTitles(std::int32_t book, std::int32_t page, std::int32_t scrap,
                                 QStringList &titles) {
  titles.clear();
  ReadRows(
      kSelectTitles, [&](fbdb::FbQuery &q) { BindItem(q, book, page, scrap); },
      [&](fbdb::FbQuery &q) { titles << Str(q.getString(0)); });
}

// Delete and inserts share one guard and one Commit, so the item's old tags are not given up
// separately from the new ones. An empty list just deletes. Duplicate titles are not filtered out
// here: each list entry gives one insert.
void TQVTagItemDao::ReplaceTags(std::int32_t book, std::int32_t page, std::int32_t scrap,
                                const TTagItemList &tags) {
  auto q = CreateQuery();
  TQVTransGuard guard(Transaction());
  DeleteByItem(book, page, scrap);
  q->setSql(kInsert);
  // The ids are the same for every row, so they are bound once and the loop sets just the title.
  // This relies on the query keeping its bound values from one execute to the next.
  BindItem(*q, book, page, scrap);
  for (int i = 0; i < tags.Count(); ++i) {
    q->setString("tag_title",
                 ColumnUtf8(zy::TrimBlanks(tags.Items(i)->Dto.Title), kTagColumnChars));
    q->execute();
  }
  guard.Commit();
}

void TQVTagItemDao::RunLevels(const std::string &head,
                              std::initializer_list<std::pair<TTagLevel, const char *>> conditions,
                              TTagLevels levels, const Binder &bind) {
  // The tag table has no index, so every statement reads all of it: the
  // chosen levels go into one statement, one pass over the table.
  std::string where;
  // Levels are bits, so tlBook | tlScrap is 5. From MoveBookTags that gives "(page_id = -1 AND
  // scrap_id = -1) OR (page_id <> -1 AND scrap_id <> -1)"; the page condition is skipped because 5
  // & 2 is 0.
  for (const auto &[level, condition] : conditions) {
    if (!(levels & level))
      continue;
    where += where.empty() ? "(" : " OR (";
    where += condition;
    where += ")";
  }
  // The outer parentheses matter because AND binds tighter than OR: without them a second
  // condition would match rows of other books too. With no level chosen, the text would end in
  // "AND ()", which is not valid SQL.
  if (!where.empty())
    ExecWrite((head + " AND (" + where + ")").c_str(), bind);
}

// The three conditions do not overlap, so a row belongs to at most one level. Page and scrap ids
// are left as they are.
void TQVTagItemDao::MoveBookTags(std::int32_t oldBook, std::int32_t newBook, TTagLevels levels) {
  RunLevels("UPDATE qv_tag_item SET book_id = :new_book WHERE book_id = :old_book",
            {{tlBook, "page_id = -1 AND scrap_id = -1"},
             {tlPage, "page_id <> -1 AND scrap_id = -1"},
             {tlScrap, "page_id <> -1 AND scrap_id <> -1"}},
            levels, [&](fbdb::FbQuery &q) {
              q.setInt("new_book", newBook);
              q.setInt("old_book", oldBook);
            });
}

// Moves the tags of exactly one item. Moving (5, 3, -1) takes the page's own tags but not those of
// its scraps; MovePageTags can take both.
void TQVTagItemDao::MoveItemTags(std::int32_t oldBook, std::int32_t oldPage, std::int32_t oldScrap,
                                 std::int32_t newBook, std::int32_t newPage,
                                 std::int32_t newScrap) {
  ExecWrite("UPDATE qv_tag_item SET book_id = :new_book, page_id = :new_page, scrap_id = "
            ":new_scrap WHERE book_id = :book_id AND page_id = :page_id AND scrap_id = :scrap_id ",
            [&](fbdb::FbQuery &q) {
              // New ids need parameter names of their own, since BindItem fills :book_id, :page_id
              // and :scrap_id with the old ones for the WHERE part.
              q.setInt("new_book", newBook);
              q.setInt("new_page", newPage);
              q.setInt("new_scrap", newScrap);
              BindItem(q, oldBook, oldPage, oldScrap);
            });
}

void TQVTagItemDao::MovePageTags(std::int32_t oldBook, std::int32_t oldPage, std::int32_t newBook,
                                 std::int32_t newPage, TTagLevels levels) {
  RunLevels("UPDATE qv_tag_item SET book_id = :new_book, page_id = :new_page WHERE book_id = "
            ":old_book AND page_id = :old_page",
            {{tlPage, "scrap_id = -1"}, {tlScrap, "scrap_id <> -1"}}, levels,
            [&](fbdb::FbQuery &q) {
              q.setInt("new_book", newBook);
              q.setInt("new_page", newPage);
              q.setInt("old_book", oldBook);
              q.setInt("old_page", oldPage);
            });
}

// Touches one item and uses both titles untrimmed, whereas RenameTitle trims them and changes the
// title on every item that has it.
void TQVTagItemDao::RenameTag(std::int32_t book, std::int32_t page, std::int32_t scrap,
                              const QString &oldTitle, const QString &newTitle) {
  ExecWrite("UPDATE qv_tag_item SET title = :new_title WHERE book_id = :book_id AND page_id = "
            ":page_id AND scrap_id = :scrap_id AND title = :old_title ",
            [&](fbdb::FbQuery &q) {
              q.setString("new_title", ColumnUtf8(newTitle, kTagColumnChars));
              BindItem(q, book, page, scrap);
              q.setString("old_title", ColumnUtf8(oldTitle, kTagColumnChars));
            });
}

void TQVTagItemDao::RenameTitle(const QString &oldTitle, const QString &newTitle) {
  const QString from = zy::TrimBlanks(oldTitle), to = zy::TrimBlanks(newTitle);
  if (from.isEmpty() || to.isEmpty())
    return;
  ExecWrite("UPDATE qv_tag_item SET title = :newTitle WHERE title = :targetTitle ",
            [&](fbdb::FbQuery &q) {
              q.setString("newTitle", ColumnUtf8(to, kTagColumnChars));
              q.setString("targetTitle", ColumnUtf8(from, kTagColumnChars));
            });
}
