// Times the database layer and the data-access classes: creating a
// database, attaching, bulk inserts; then, on the generated standard library
// (DbGenerator.h), its generation, a page load, a cascade delete and a move.
// Prints "<figure>: <median> <unit>". DBBENCH_LIBRARY_RUNS sets how many
// libraries are generated (3).

#include "DbGenerator.h"
#include "QVBookDao.h"
#include "QVPageDao.h"
#include "QVScheme.h"

#include <FbDatabase.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs f once and returns its wall time in seconds. Setup done outside the callable stays out of
// the figure, which is why callers build their test data before passing in a lambda. The steady
// clock keeps changes of the system time out of the result, and an exception from f passes
// through.
double Seconds(const std::function<void()> &f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes its vector by value, so sorting leaves the caller's samples in order. An even count gives
// the mean of the two middle values: 1, 2, 3, 10 gives 2.5. Needs at least one sample, as an empty
// vector has no middle to index.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figure goes to stdout and the note on runs to stderr, so that redirected output holds
// figures alone. The flush shows a figure before the next long measurement starts.
void Report(const char *figure, const std::vector<double> &secs, int runs) {
  std::printf("%s: %.3f s\n", figure, Median(secs));
  if (runs > 1)
    std::fprintf(stderr, "  (%s: median of %d runs)\n", figure, runs);
  std::fflush(stdout);
}

// One prepared statement and one transaction serve all the rows, so the figure is not dominated by
// commits.
void Insert10000(fbdb::FbDatabase &db) {
  fbdb::FbTransaction t(db, fbdb::FbTransaction::Kind::Write);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql("INSERT INTO qv_scrap(book_id, page_id, scrap_id, file_name, file_type, date_time, "
           "arc_file_name) VALUES(:book_id, :page_id, :scrap_id, :file_name, :file_type, "
           "CURRENT_TIMESTAMP, :arc_name)");
  for (int i = 1; i <= 10000; ++i) {
    // The three ids count like digits: 100 scraps to a page, 10 pages to a book, 10 books. Row 1
    // is 1/1/1, row 101 is 1/2/1, row 1001 is 2/1/1 and row 10000 is 10/10/100, so no triple
    // occurs twice.
    q.setInt("book_id", 1 + (i - 1) / 1000);
    q.setInt("page_id", 1 + (i - 1) / 100 % 10);
    q.setInt("scrap_id", 1 + (i - 1) % 100);
    q.setString("file_name", "/home/user/資料/scrap-" + std::to_string(i) + ".txt");
    q.setInt("file_type", 1);
    q.setString("arc_name", "");
    q.execute();
  }
  t.commit();
}

void SmallFigures(const QString &root) {
  constexpr int kRuns = 5;
  std::vector<double> create, attach, insert;
  // Each run has a database file of its own, so creation starts from nothing and the inserts meet
  // an empty scrap table.
  for (int run = 0; run < kRuns; ++run) {
    const QString file = QString("%1/small-%2/QV.FDB").arg(root).arg(run);
    fbdb::FbDatabase db;
    fbdb::FbTransaction t(db, fbdb::FbTransaction::Kind::Write);
    // The query lives inside the lambda, so it is destroyed before the detach below.
    create.push_back(Seconds([&] {
      CreateDBFile(db, file);
      fbdb::FbQuery q(t);
      CreateSchema(q);
    }));
    db.detach();
    // The database was detached just above, so this times a real attach to an existing file; the
    // inserts then use that connection.
    attach.push_back(Seconds([&] { OpenDatabase(db, file); }));
    insert.push_back(Seconds([&] { Insert10000(db); }));
    db.detach();
  }
  Report("database creation", create, kRuns);
  Report("attach", attach, kRuns);
  Report("10000 scrap inserts, one transaction", insert, kRuns);
}

// An unset variable, text that atoi reads as 0, zero and negative numbers all give the fallback,
// so the sample vectors filled by these runs are never empty.
int RunsFromEnv(const char *name, int fallback) {
  const char *v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// The standard library, then on it: loading one page, the cascade delete of
// a book of 500 pages x 20 scraps, and the move of a book that has 100 child
// books.
void LibraryFigures(const QString &root) {
  const int runs = RunsFromEnv("DBBENCH_LIBRARY_RUNS", 3);
  constexpr int kSamplesPerRun = 3;
  std::vector<double> generate, remove, move, load;
  for (int run = 0; run < runs; ++run) {
    const QString file = QString("%1/library-%2/QV.FDB").arg(root).arg(run);
    dbgen::Options o;
    // The carriage return rewrites one stderr line; the newline after generation ends it. The
    // callback runs inside the timed call, but only when a batch commits and once at the end.
    o.progress = [run](std::int64_t done, std::int64_t total) {
      std::fprintf(stderr, "\r  run %d: generated %lld of %lld items", run + 1, (long long)done,
                   (long long)total);
    };
    generate.push_back(Seconds([&] { dbgen::CreateLibrary(file, o); }));
    std::fprintf(stderr, "\n");

    fbdb::FbDatabase db;
    fbdb::FbTransaction write(db, fbdb::FbTransaction::Kind::Write);
    OpenDatabase(db, file);
    TQVBookDao books(db, write);
    TQVPageDao pages(db, write);
    for (int i = 0; i < kSamplesPerRun; ++i) {
      TPageItem page;
      // The first argument is 100, 137, then 174, so no sample asks for the item that the one
      // before it has just read.
      load.push_back(Seconds([&] { pages.LoadItem(100 + 37 * i, 5, page); }));
    }
    for (int i = 0; i < kSamplesPerRun; ++i) {
      // A delete uses up its book, so every sample builds a new one, outside the timing. With 1 +
      // 500 x 21 = 10501 items and a limit of 10000, the build takes two commits.
      const std::int32_t big = dbgen::AddBook(db, write, -1, 500, 20, 2, 10000, 100 + i);
      remove.push_back(Seconds([&] { books.DeleteWithChildren(big); }));
    }
    // The book to move and its 100 children are built once per library and then moved repeatedly.
    std::int32_t parent = dbgen::AddBook(db, write, -1, 20, 10, 2, 10000, 200);
    for (int c = 0; c < 100; ++c)
      dbgen::AddBook(db, write, parent, 2, 10, 2, 10000, 300 + c);
    const std::int32_t targets[] = {1, 2};
    // The targets alternate 1, 2, 1, so every sample moves the book to a different parent from the
    // last. MoveBook's result replaces the id, and the next move must use it.
    for (int i = 0; i < kSamplesPerRun; ++i)
      move.push_back(Seconds([&] { parent = books.MoveBook(parent, targets[i % 2]); }));
    // Detach before removing the file; deleting each library also keeps only one on disk at a
    // time.
    db.detach();
    QFile::remove(file);
  }
  Report("library generation (2000 books, 40000 pages, 400000 scraps)", generate, runs);
  // Deletes, moves and loads take three samples per library, so their count is that of the
  // samples, not of the libraries.
  Report("cascade delete of a book of 500 pages x 20 scraps", remove, int(remove.size()));
  Report("move of a book with 100 child books", move, int(move.size()));
  // Every tag read scans the tag table (it has no index): one per item.
  Report("load of a page with 10 scraps and their tags", load, int(load.size()));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  if (!tmp.isValid()) {
    std::fprintf(stderr, "dbbench: no temporary folder\n");
    return 1;
  }
  // A failure in the first group also skips the library figures; those already printed stay, and
  // the exit code is 1.
  try {
    SmallFigures(tmp.path());
    LibraryFigures(tmp.path());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "dbbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
