// Bookmarks and tags through the data module.

#include "DmFixture.h"

#include "lib/viewers/ImageListView.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

namespace {

using BookmarkTest = DmFixture;

TEST_F(BookmarkTest, ABookmarkGoesOnTheNamedItemOnly) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  AddScrap(b, p, "s1");
  AddScrap(b, p, "s2");
  // The arguments run book, page, scrap, and -1 leaves a level out, so the last level given is the
  // one marked. Scraps count from 1 within their page, which makes 2 the scrap "s2".
  const int onScrap = dm_->bmAddBookMark(b, p, 2, "scrap");
  const int onBook = dm_->bmAddBookMark(b, -1, -1, "book");
  EXPECT_EQ(onScrap, 2) << "the first id drawn";
  EXPECT_EQ(Rows("SELECT COALESCE(bookmark_id, 0) FROM qv_scrap ORDER BY scrap_id"),
            "0|" + std::to_string(onScrap));
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_book"), std::to_string(onBook));
  // The page stays unmarked although the book above it and a scrap below it both carry a bookmark.
  EXPECT_EQ(Rows("SELECT COALESCE(bookmark_id, 0) FROM qv_page"), "0");
  EXPECT_TRUE(dm_->bmExists(b, p, 2));
  EXPECT_FALSE(dm_->bmExists(b, p, 1));
  EXPECT_FALSE(dm_->bmExists(b, p, -1)) << "asks for the page";
  EXPECT_TRUE(dm_->bmExists(b, -1, -1)) << "asks for the book";
  EXPECT_EQ(dm_->bmGetCount(), 2);
  // With all three at -1 there is no item to mark. That is a caller's error of another type than
  // the EQVError raised for an item that does not exist.
  EXPECT_THROW(dm_->bmAddBookMark(-1, -1, -1, "root"), std::invalid_argument);
}

TEST_F(BookmarkTest, ABookmarkOnAMissingItemRaisesAndLeavesNothing) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  // Each row fails at one level only, with the levels above it present: book 9, then page 9 of a
  // real book, then scrap 9 of a real page.
  const struct { int book, page, scrap; } missing[] = {{9, -1, -1}, {b, 9, -1}, {b, p, 9}};
  for (const auto &m : missing) {
    try {
      dm_->bmAddBookMark(m.book, m.page, m.scrap, "orphan");
      ADD_FAILURE() << m.book << "," << m.page << "," << m.scrap << " did not raise";
    } catch (const EQVError &e) {
      EXPECT_EQ(e.message(), QVMessage(65104));
    }
  }
  // A bookmark stored before the item was found missing would still be counted here.
  EXPECT_EQ(dm_->bmGetCount(), 0);
}

TEST_F(BookmarkTest, DeletingAndLocating) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  AddScrap(b, p, "s1");
  const int onPage = dm_->bmAddBookMark(b, p, -1, "page");
  const int onScrap = dm_->bmAddBookMark(b, p, 1, "scrap");
  const int onBook = dm_->bmAddBookMark(b, -1, -1, "book");
  int bk, pg, sc;
  EXPECT_TRUE(dm_->bmLocate(onScrap, bk, pg, sc));
  EXPECT_EQ(std::make_tuple(bk, pg, sc), std::make_tuple(b, p, 1))
      << "the scrap's, though its page holds another bookmark";
  EXPECT_TRUE(dm_->bmLocate(onPage, bk, pg, sc));
  EXPECT_EQ(std::make_tuple(bk, pg, sc), std::make_tuple(b, p, -1));
  EXPECT_TRUE(dm_->bmLocate(onBook, bk, pg, sc));
  EXPECT_EQ(std::make_tuple(bk, pg, sc), std::make_tuple(b, -1, -1));
  // The variables still hold the book's place from the call before, so the -1 values below prove
  // that a failed search resets them.
  EXPECT_FALSE(dm_->bmLocate(99, bk, pg, sc));
  EXPECT_EQ(std::make_tuple(bk, pg, sc), std::make_tuple(-1, -1, -1));

  // With true, the reference in the marked item is cleared along with the bookmark. The scrap and
  // the book keep theirs, so the clearing goes by bookmark id and not by place.
  dm_->bmDelete(onPage, true);
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_page"), "NULL");
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_scrap"), std::to_string(onScrap));
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_book"), std::to_string(onBook));
  dm_->bmDelete(onScrap, false); // the reference stays
  EXPECT_EQ(Rows("SELECT bookmark_id FROM qv_scrap"), std::to_string(onScrap));
  // An id of 0 matches nothing and is no error. Of the three bookmarks two are gone, which leaves
  // the book's.
  dm_->bmDelete(0, true);
  EXPECT_EQ(dm_->bmGetCount(), 1);
}

TEST_F(BookmarkTest, BookmarkListAndMenu) {
  const int b = AddBook("B");
  AddPage(b, "P");
  const int first = dm_->bmAddBookMark(b, -1, -1, "Q&A");
  // The page added above has id 1, the first in its book.
  const int second = dm_->bmAddBookMark(b, 1, -1, "second");

  QListWidget list;
  // An entry from before, which must be gone once the list is filled: two rows are expected, not
  // three.
  list.addItem("stale");
  dm_->bmMakeList(&list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->text(), "Q&A");
  EXPECT_EQ(list.item(1)->data(Qt::UserRole).toInt(), second);

  QMenu menu;
  for (const char *text : {"add", "edit", "old 1", "old 2", "old 3"})
    menu.addAction(text);
  int clicked = 0;
  // The 2 is how many leading entries stay. "add" and "edit" are kept, the three old ones go and
  // two bookmarks follow, which makes four. Each new action carries its bookmark id as data, and
  // the handler reads it from there.
  dm_->bmMakeMenu(&menu, 2, [&](QAction *a) { clicked = a->data().toInt(); });
  const QList<QAction *> actions = menu.actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "add");
  EXPECT_EQ(actions[1]->text(), "edit");
  // A single & in a menu text marks the shortcut letter and is not drawn. The list widget above
  // has no such rule and takes the name unchanged.
  EXPECT_EQ(actions[2]->text(), "Q&&A") << "shown with the & itself";
  EXPECT_EQ(actions[3]->data().toInt(), second);
  actions[2]->trigger();
  EXPECT_EQ(clicked, first);
  EXPECT_THROW(dm_->bmMakeMenu(&menu, -1, nullptr), std::invalid_argument);
}

TEST_F(BookmarkTest, TagsAndTheItemsOfATag) {
  const int b = AddBook("B"), p = AddPage(b, "P", "kw");
  const QString dir = TempDir("tagged");
  WriteFile(dir + "/one.txt", "1");
  AddScrap(b, p, dir + "/one.txt");
  AddScrap(b, p, "/gone/two.htm", cFTYPE_ID_HTM);
  // Scrap 2 is tagged before scrap 1 on purpose: the rows checked further down still come in scrap
  // order.
  dm_->AddTag(b, p, 2, "shared");
  dm_->AddTag(b, -1, -1, "shared");
  dm_->AddTag(b, p, 1, "shared");
  dm_->AddTag(b, p, -1, "page only");
  dm_->AddTag(b, p, 1, "old");

  QStringList tags;
  dm_->GetAllTags(tags);
  // One entry for each tagging, not for each different name: "shared" counts three times beside
  // "page only" and "old".
  EXPECT_EQ(tags.size(), 5);
  dm_->GetTags(b, p, 1, tags);
  // The names come sorted, since "old" was added after "shared". The five entries left in the list
  // from the call before are replaced.
  EXPECT_EQ(tags, QStringList({"old", "shared"}));
  dm_->RenameTag(b, p, 1, "old", "new");
  dm_->GetTags(b, p, 1, tags);
  EXPECT_EQ(tags, QStringList({"new", "shared"}));
  dm_->DeleteTag(b, p, 1, "new");
  // The blanks around the old name are trimmed before it is looked up, or "page only" would not be
  // found.
  dm_->RenameTagAll(" page only ", "page");
  dm_->GetTags(b, p, -1, tags);
  EXPECT_EQ(tags, QStringList({"page"}));

  zy::TImageListView list;
  inf_->BookIconIndex = 7;
  inf_->PageIconIndex = 8;
  // The three searches add to the same list without emptying it: one book, one page and two scraps
  // give the four rows.
  dm_->bkFindByTag(&list, "shared");
  dm_->pgFindByTag(&list, "page");
  dm_->spFindByTag(&list, " shared ");
  ASSERT_EQ(list.Items()->Count(), 4);
  // Joins caption, sub-items and icon index with bars, so an empty column shows as two bars side
  // by side. Row 0 has five sub-items, the last four of them empty.
  auto row = [&](int i) {
    zy::TImageListItem *it = list.Items()->Item(i);
    return it->Caption().toStdString() + "|" + it->SubItems().join("|").toStdString() + "|" +
           std::to_string(it->ImageIndex());
  };
  EXPECT_EQ(row(0), "B|ブック|||||7");
  EXPECT_EQ(row(1), "P|ページ|kw||||8");
  EXPECT_EQ(row(2), "one.txt|スクラップ||ﾃｷｽﾄ|2009/07/06 12:00:00||0");
  // The caption shows the bare file name, while the full path is kept in the item.
  EXPECT_EQ(list.Items()->Item(2)->FileName(), dir + "/one.txt");
  // The file does not exist, yet its scrap is listed: the search goes by the stored tags and not
  // by the disk.
  EXPECT_EQ(row(3), "two.htm|スクラップ||HTML|2009/07/06 12:00:00||0");
  EXPECT_EQ(list.Items()->Item(3)->Data().value<TNodeInfo>(), NewNodeInfo(cNODE_SCRAP, b, p, 2));

  // Takes the tag off the book and both scraps at once. "new" was deleted earlier, so the page's
  // renamed tag is all that remains.
  dm_->DeleteTagAll("shared");
  dm_->GetAllTags(tags);
  EXPECT_EQ(tags, QStringList({"page"}));
  EXPECT_THROW(dm_->spFindByTag(&list, ""), std::invalid_argument);
}

} // namespace
