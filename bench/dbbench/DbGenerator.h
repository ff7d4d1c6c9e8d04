#pragma once

// A library of books, pages, scraps and tags generated through the
// data-access classes, for the benchmarks that need a full-sized database.
// Link the target zydbgen; the same options give the same rows every time.
//
//   dbgen::Generated g = dbgen::CreateLibrary(folder + "/QV.FDB");
//
// gives the standard library: 2,000 books nested up to 4 levels, 40,000
// pages, 400,000 scraps, 2 tags on every book, page and scrap.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace fbdb {
class FbDatabase;
class FbTransaction;
} // namespace fbdb

namespace dbgen {

struct Options {
  int books = 2000;
  int maxDepth = 4;  // levels of books, the top level counted as 1
  int topBooks = 20; // books at the top level
  int childrenPerBook = 4;
  int pagesPerBook = 20;
  int scrapsPerPage = 10;
  int tagsPerItem = 2;             // on every book, page and scrap
  int tagVocabulary = 500;         // distinct tag titles drawn from
  int itemsPerTransaction = 10000; // books, pages and scraps per commit
  // Called after every commit with the items stored so far and in all.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
};

struct Generated {
  std::vector<std::int32_t> bookIds;   // in creation order
  std::vector<std::int32_t> parentIds; // the parent of each, -1 at the top
  std::vector<int> depths;             // 1 at the top
  std::int64_t pages = 0;
  std::int64_t scraps = 0;
  std::int64_t tags = 0;
};

// Stores the library in the connected database, which holds the schema.
// Commits on the given write transaction, which must be inactive.
Generated Generate(fbdb::FbDatabase &db, fbdb::FbTransaction &write, const Options &options = {});

// Creates the database file (schema included), fills it and detaches.
Generated CreateLibrary(const QString &file, const Options &options = {});

// One more book under parent with pagesCount pages of scrapsPerPage scraps,
// tagsPerItem tags on each item, in transactions of itemsPerTransaction
// items. Answers its id. seed varies the names.
std::int32_t AddBook(fbdb::FbDatabase &db, fbdb::FbTransaction &write, std::int32_t parent,
                     int pagesCount, int scrapsPerPage, int tagsPerItem = 2,
                     int itemsPerTransaction = 10000, std::uint32_t seed = 1);

// A tag title of the vocabulary: Japanese and Latin words with a number.
QString TagTitle(int index);

} // namespace dbgen
