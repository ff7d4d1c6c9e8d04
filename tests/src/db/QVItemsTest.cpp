/*
 * Checks the in-memory book, page, scrap and tag items, and the conversion between engine
 * timestamps and day numbers, with no database opened. The items hold their data in a Dto and own
 * lists of children, so the tests look at three things: how tag text is parsed, whether copies are
 * independent of their source, and how ids pass from a parent to its children. For pages and books
 * the ids reach the children only when SetChildIds is called after the parent's own ids are set.
 */
#include "QVBaseDao.h"
#include "QVBookItem.h"
#include "QVPageItem.h"
#include "QVScrapItem.h"
#include "QVTagItem.h"

#include <FbDateTime.h>

#include <gtest/gtest.h>

namespace {

// Joins the titles in list order, so one string comparison checks content, order and count
// together.
QString Titles(const TTagItemList &tags) {
  QStringList out;
  for (int i = 0; i < tags.Count(); ++i)
    out << tags.Items(i)->Dto.Title;
  return out.join("|");
}

TEST(QVTagItemList, SetFromTextSplitsSortsAndDropsDuplicates) {
  struct Case {
    const char *text, *titles;
  } cases[] = {
      {"b、a， a ,c", "a|b|c"},      {"", ""}, {"   ", ""}, {" , ,、 ", ""}, {"one", "one"},
      {"　全角　, x", "x|　全角　"}, // U+3000 is text, not a blank
  };
  // In the first case the text splits into "b", "a", " a " and "c"; trimming turns the third into
  // a second "a", which is dropped, and sorting gives a|b|c.
  for (const Case &c : cases) {
    TTagItemList tags;
    // No expected result contains this tag, so SetFromText has to replace the list and not add to
    // it.
    tags.AddTag(9, 9, 9, "old");
    tags.SetFromText(1, 2, -1, QString::fromUtf8(c.text));
    EXPECT_EQ(Titles(tags), QString::fromUtf8(c.titles)) << c.text;
    for (int i = 0; i < tags.Count(); ++i) {
      const TTagDto &d = tags.Items(i)->Dto;
      EXPECT_EQ(d.BookId, 1);
      EXPECT_EQ(d.PageId, 2);
      EXPECT_EQ(d.ScrapId, -1);
    }
  }
}

TEST(QVTagItemList, GetTextAddTagAndSetIds) {
  TTagItemList tags;
  EXPECT_EQ(tags.GetText(), "");
  tags.AddTag(1, -1, -1, "  x ");
  EXPECT_EQ(tags.GetText(), "x");
  tags.AddTag(1, -1, -1, "y");
  EXPECT_EQ(tags.GetText(), "x, y");
  tags.SetIds(4, 5, 6);
  EXPECT_EQ(tags.Items(1)->Dto.BookId, 4);
  EXPECT_EQ(tags.Items(1)->Dto.ScrapId, 6);
}

TEST(QVScrapItem, FileTypeIsMaskedToSevenBits) {
  TScrapItem s;
  // 130 is 128 + 2, so the low seven bits leave 2.
  s.SetFileType(130);
  EXPECT_EQ(s.Dto.FileType, 2);
  EXPECT_EQ(s.GetFileType(), cFTYPE_ID_RTF);
  s.SetFileType(cFTYPE_ID_GRAPHICEX);
  EXPECT_EQ(s.GetFileTypeName(), "その他ｲﾒｰｼﾞ");
  // The id is held twice, in the scrap's Dto and in its Bookmark; the setter keeps both in step.
  s.SetBookmarkId(7);
  EXPECT_EQ(s.Bookmark.Dto.BookmarkId, 7);
  EXPECT_EQ(s.Dto.BookmarkId, 7);
}

TEST(QVScrapItem, CreateFromCopiesDeeply) {
  TScrapItem src;
  src.Dto.FileName = "a.txt";
  src.SetBookmarkTitle("mark");
  src.Tags.AddTag(1, 1, 1, "t1");
  src.Tags.AddTag(1, 1, 1, "t2");
  auto copy = TScrapItem::CreateFrom(src);
  ASSERT_EQ(copy->Tags.Count(), 2);
  // Different addresses prove that the tags are objects of their own; the changes below then must
  // not reach the source.
  EXPECT_NE(copy->Tags.Items(0), src.Tags.Items(0));
  copy->Tags.Items(0)->Dto.Title = "changed";
  copy->SetBookmarkTitle("other");
  EXPECT_EQ(src.Tags.Items(0)->Dto.Title, "t1");
  EXPECT_EQ(src.GetBookmarkTitle(), "mark");
  EXPECT_EQ(copy->Dto.FileName, "a.txt");
}

TEST(QVPageItem, AssignScrapsAndChildIds) {
  TPageItem page;
  page.Scraps.Add(std::make_unique<TScrapItem>())->Dto.FileName = "own";
  // The address is kept to show that the very same object survives, not an equal copy.
  TScrapItem *own = page.Scraps.Items(0);
  page.AssignScraps(page.Scraps); // its own list: left as it is
  ASSERT_EQ(page.Scraps.Count(), 1);
  EXPECT_EQ(page.Scraps.Items(0), own);

  TScrapItemList other;
  for (const char *name : {"x", "y"}) {
    TScrapItem *s = other.Add(std::make_unique<TScrapItem>());
    s->Dto.FileName = name;
    s->Dto.ScrapId = 5;
    s->Tags.AddTag(0, 0, 5, "t");
  }
  // The earlier scrap "own" is replaced, so the count is 2 and not 3.
  page.AssignScraps(other);
  ASSERT_EQ(page.Scraps.Count(), 2);
  EXPECT_NE(page.Scraps.Items(0), other.Items(0));
  page.Dto.BookId = 3;
  page.Dto.PageId = 4;
  page.Tags.AddTag(0, 0, 0, "p");
  // The scraps take book 3 and page 4 but keep their own scrap id 5, while the page's own tags get
  // scrap id -1 because they belong to no scrap.
  page.SetChildIds();
  EXPECT_EQ(page.Scraps.Items(1)->Dto.BookId, 3);
  EXPECT_EQ(page.Scraps.Items(1)->Dto.PageId, 4);
  EXPECT_EQ(page.Scraps.Items(1)->Dto.ScrapId, 5);
  EXPECT_EQ(page.Tags.Items(0)->Dto.PageId, 4);
  EXPECT_EQ(page.Tags.Items(0)->Dto.ScrapId, -1);
  EXPECT_EQ(other.Items(0)->Dto.BookId, 0); // the source stays untouched

  page.Scraps.Remove(page.Scraps.Items(0));
  ASSERT_EQ(page.Scraps.Count(), 1);
  EXPECT_EQ(page.Scraps.Items(0)->Dto.FileName, "y");
}

TEST(QVBookItem, IdTextChildIdsAndNodeInfo) {
  TBookList books;
  EXPECT_EQ(books.GetIdText(), "");
  for (int id : {3, 7, 12})
    books.Add(TBookDto{id, "b", -1, 0});
  EXPECT_EQ(books.GetIdText(), "3,7,12");

  TBookItem book;
  book.Dto.BookId = 8;
  // The page and scrap ids of 5 are deliberately wrong for a tag of a book; SetChildIds has to set
  // the page id back to -1.
  book.Tags.AddTag(0, 5, 5, "t");
  book.SetChildIds();
  EXPECT_EQ(book.Tags.Items(0)->Dto.BookId, 8);
  EXPECT_EQ(book.Tags.Items(0)->Dto.PageId, -1);

  // The first argument is the level: 0 for a book, 1 for a page, 2 for a scrap. Ids below that
  // level are -1.
  EXPECT_EQ(books.Items(1).NewNodeInfo(), NewNodeInfo(0, 7, -1, -1));
  EXPECT_EQ((TPageDto{2, 3, "", "", 0}.NewNodeInfo()), NewNodeInfo(1, 2, 3, -1));
  EXPECT_EQ((TScrapDto{2, 3, 4, "", 0, 0, "", 0}.NewNodeInfo()), NewNodeInfo(2, 2, 3, 4));
}

// Whole days count from 1899-12-30 and the fraction is the time of day: 1900-01-01 06:00 is two
// days and 6/24 later, so 2.25. The last field counts ten-thousandths of a second, so 9990 is
// 0.999 s, and it must survive the way back.
TEST(QVBaseDao, DateTimeAsDaysSince1899) {
  struct Case {
    fbdb::FbDateTime t;
    double days;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{1900, 1, 1, 6, 0, 0, 0}, 2.25},
      {{2024, 2, 29, 23, 59, 59, 9990}, 45351 + (86399.999 / 86400)},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(TQVBaseDao::FromFbDateTime(c.t), c.days) << c.days;
    EXPECT_EQ(TQVBaseDao::ToFbDateTime(c.days), c.t) << c.days;
  }
}

} // namespace
