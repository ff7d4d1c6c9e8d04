/*
 * Fills a database with reproducible books, pages, scraps and tags, using the data-access classes
 * for the inserts. CreateLibrary makes the file and schema and hands over to Generate, which
 * builds the whole tree of books; AddBook adds a single book to a database that is already open.
 * Both draw their content from a seeded Rng and insert a book before its pages, because the pages
 * need its id. A Batcher shared by those inserts splits them into transactions: it must exist
 * before the first insert, and its last Commit stores the partial batch left over.
 */
#include "DbGenerator.h"

#include "QVBaseDao.h"
#include "QVBookDao.h"
#include "QVPageDao.h"
#include "QVScheme.h"

#include <FbDatabase.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include <optional>

namespace dbgen {
namespace {

// Exactly 16 words, matching the % 16 where they are indexed; change both together. They are
// UTF-8, hence the fromUtf8 calls.
const char *const kWords[] = {"資料", "写真",  "旅行",   "仕事",      "料理",   "音楽",
                              "メモ", "論文",  "design", "linux",     "report", "draft",
                              "web",  "photo", "参考",   "アーカイブ"};

// Pairs an extension with its type, so a scrap's file name and stored type agree.
struct ScrapKind {
  const char *ext;
  QVScrapType type;
};
// Six entries, matching the % 6 in InsertPage.
const ScrapKind kKinds[] = {{"txt", cFTYPE_ID_TXT}, {"jpg", cFTYPE_ID_JPG}, {"html", cFTYPE_ID_HTM},
                            {"pdf", cFTYPE_ID_PDF}, {"png", cFTYPE_ID_PNG}, {"url", cFTYPE_ID_URL}};

// A small deterministic generator, so that every run stores the same rows.
class Rng {
public:
  // The multiplication wraps modulo 2^32 and spreads neighbouring seeds such as 300 and 301 far
  // apart.
  explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped.
    // Results lie below 2^24.
    return state_ >> 8;
  }

private:
  std::uint32_t state_;
};

// Commits every `limit` items on the write transaction.
class Batcher {
public:
  // Opens the first guard at once, so that inserts made before the first Add already belong to a
  // batch.
  Batcher(fbdb::FbTransaction &write, int limit) : write_(write), limit_(limit) {
    guard_.emplace(write_);
  }
  // Counts stored items; answers true when it committed.
  bool Add(std::int64_t items) {
    // Items are counted after they are stored and a page comes in whole, so a batch may pass the
    // limit: at 21 items a page and a limit of 100, it commits at 105.
    pending_ += items;
    if (pending_ < limit_)
      return false;
    Commit();
    guard_.emplace(write_);
    return true;
  }
  // Needs an open guard and leaves none, so it must not be called twice in a row. Add opens the
  // next one itself; after the final call nothing more may be inserted through this batcher.
  void Commit() {
    guard_->Commit();
    guard_.reset();
    pending_ = 0;
  }

private:
  fbdb::FbTransaction &write_;
  std::int64_t limit_;
  std::int64_t pending_ = 0;
  std::optional<TQVTransGuard> guard_;
};

void AddTags(TTagItemList &tags, int count, int vocabulary, Rng &rng) {
  int first = -1;
  for (int i = 0; i < count; ++i) {
    // A draw equal to the first tag moves on to the next index, wrapping at the end: with 500
    // titles, a second 499 becomes 0. Two tags on an item therefore differ if the vocabulary has
    // at least two titles.
    int index = int(rng.Next() % std::uint32_t(vocabulary));
    if (index == first)
      index = (index + 1) % vocabulary;
    if (i == 0)
      first = index;
    // The ids are passed as -1 because the owning item has not been inserted yet.
    tags.AddTag(-1, -1, -1, TagTitle(index));
  }
}

// Returns the id found in the item after Insert, which the caller needs for pages and child books.
// The number picks the word and is also part of the name, so 100 takes word 100 % 16 = 4.
std::int32_t InsertBook(TQVBookDao &books, std::int32_t parent, int number, int tags,
                        int vocabulary, Rng &rng) {
  TBookItem book;
  book.Dto.BookName =
      QStringLiteral("%1 %2").arg(QString::fromUtf8(kWords[number % 16])).arg(number);
  AddTags(book.Tags, tags, vocabulary, rng);
  books.Insert(book, parent);
  return book.Dto.BookId;
}

// One page with its scraps, every item with its tags.
void InsertPage(TQVPageDao &pages, std::int32_t book, int number, int scraps, int tags,
                int vocabulary, Rng &rng) {
  TPageItem page;
  page.Dto.PageName = QStringLiteral("ページ %1").arg(number);
  page.Dto.Keywords = QStringLiteral("%1 %2 keyword-%3")
                          .arg(QString::fromUtf8(kWords[rng.Next() % 16]),
                               QString::fromUtf8(kWords[rng.Next() % 16]))
                          .arg(number);
  AddTags(page.Tags, tags, vocabulary, rng);
  for (int s = 1; s <= scraps; ++s) {
    const ScrapKind &kind = kKinds[rng.Next() % 6];
    // The list takes ownership; the returned pointer is used to fill the scrap in place.
    TScrapItem *scrap = page.Scraps.Add(std::make_unique<TScrapItem>());
    scrap->Dto.FileName = QStringLiteral("/home/user/資料/book-%1/page-%2/scrap-%3.%4")
                              .arg(book)
                              .arg(number)
                              .arg(s)
                              .arg(QLatin1String(kind.ext));
    scrap->SetFileType(kind.type);
    // Ranges from 45000.000 to 46999.999 in steps of 0.001.
    scrap->Dto.DateTime = 45000.0 + double(rng.Next() % 2000000) / 1000.0;
    AddTags(scrap->Tags, tags, vocabulary, rng);
  }
  // Scraps and tags have only been gathered in memory so far; this one call hands over the whole
  // page.
  pages.Insert(page, book);
}

} // namespace

// Gives a distinct title for every index from 0 up, as no word contains a digit: 35 is word 3
// followed by 2. Negative indexes are not allowed.
QString TagTitle(int index) {
  return QStringLiteral("%1%2").arg(QString::fromUtf8(kWords[index % 16])).arg(index / 16);
}

Generated Generate(fbdb::FbDatabase &db, fbdb::FbTransaction &write, const Options &o) {
  TQVBookDao books(db, write);
  TQVPageDao pages(db, write);
  Rng rng(12345);
  Generated g;
  // Counts books, pages and scraps but not tags. For 2000 books of 20 pages with 10 scraps: 2000 x
  // (1 + 20 x 11) = 442000. The casts make the products 64-bit.
  const std::int64_t total =
      std::int64_t(o.books) * (1 + o.pagesPerBook * std::int64_t(1 + o.scrapsPerPage));
  std::int64_t done = 0;
  Batcher batch(write, o.itemsPerTransaction);
  auto stored = [&](std::int64_t items) {
    done += items;
    // Progress is reported only after a commit, so the number passed on is already committed.
    if (batch.Add(items) && o.progress)
      o.progress(done, total);
  };

  // Breadth first: the top books, then children of the earlier books in
  // turn; a book at the deepest level takes no children.
  std::vector<size_t> parents; // indexes into g.bookIds that may take children
  for (int i = 0; i < o.books; ++i) {
    std::int32_t parent = -1;
    int depth = 1;
    if (i >= o.topBooks && !parents.empty()) {
      // With 10 top books and 3 children per book, books 10 to 12 go to parents[0] and 13 to 15 to
      // parents[1]. The modulo starts over when the list runs out, giving earlier parents more
      // children. If no book may take children, parents stays empty and the book becomes a top
      // one.
      const size_t p = parents[size_t((i - o.topBooks) / o.childrenPerBook) % parents.size()];
      parent = g.bookIds[p];
      depth = g.depths[p] + 1;
    }
    const std::int32_t id = InsertBook(books, parent, i + 1, o.tagsPerItem, o.tagVocabulary, rng);
    if (depth < o.maxDepth)
      parents.push_back(g.bookIds.size());
    g.bookIds.push_back(id);
    g.parentIds.push_back(parent);
    g.depths.push_back(depth);
    g.tags += o.tagsPerItem;
    stored(1);
    for (int p = 1; p <= o.pagesPerBook; ++p) {
      InsertPage(pages, id, p, o.scrapsPerPage, o.tagsPerItem, o.tagVocabulary, rng);
      g.pages += 1;
      g.scraps += o.scrapsPerPage;
      g.tags += std::int64_t(o.tagsPerItem) * (1 + o.scrapsPerPage);
      stored(1 + o.scrapsPerPage);
    }
  }
  // Stores the last partial batch; the report after it brings progress up to the total.
  batch.Commit();
  if (o.progress)
    o.progress(done, total);
  return g;
}

Generated CreateLibrary(const QString &file, const Options &options) {
  fbdb::FbDatabase db;
  fbdb::FbTransaction write(db, fbdb::FbTransaction::Kind::Write);
  CreateDBFile(db, file);
  {
    // The block destroys the query before generation starts and before the detach.
    fbdb::FbQuery q(write);
    CreateSchema(q);
  }
  Generated g = Generate(db, write, options);
  db.detach();
  return g;
}

// Needs an attached database and has committed everything when it returns. The seed also serves as
// the book's number, so it shows in the name, and equal arguments give equal content. The 500 tag
// titles are the first 500 of TagTitle.
std::int32_t AddBook(fbdb::FbDatabase &db, fbdb::FbTransaction &write, std::int32_t parent,
                     int pagesCount, int scrapsPerPage, int tagsPerItem, int itemsPerTransaction,
                     std::uint32_t seed) {
  TQVBookDao books(db, write);
  TQVPageDao pages(db, write);
  Rng rng(seed);
  Batcher batch(write, itemsPerTransaction);
  const std::int32_t id = InsertBook(books, parent, int(seed), tagsPerItem, 500, rng);
  batch.Add(1);
  for (int p = 1; p <= pagesCount; ++p) {
    InsertPage(pages, id, p, scrapsPerPage, tagsPerItem, 500, rng);
    batch.Add(1 + scrapsPerPage);
  }
  batch.Commit();
  return id;
}

} // namespace dbgen
