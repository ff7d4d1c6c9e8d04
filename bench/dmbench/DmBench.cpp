// Times the data module on a full-sized library (2,000 books, 40,000 pages,
// 400,000 scraps): the tree rebuild into an offscreen tree, a page of 10,000
// scraps listed in report style, a contained-text search over 2,000
// Shift-JIS files of 200 KB against `grepbench -l` over the same files, the
// time from a stop to the search's return, and the same search in the full
// library: its time beyond the files' own scans against the files alone.
// Prints "<figure>: <median> <unit>" and "<figure> vs <tool>: <ratio>".
//
// dmbench [runs]   (default 5)

#include "DbGenerator.h"
#include "QVDBUnit.h"
#include "lib/platform/SjisCodec.h"
#include "lib/viewers/ImageListView.h"

#include <FbQuery.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU time of the whole process, every thread's (the database engine's too).
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Note(const char *format, double value) {
  std::fprintf(stderr, format, value);
  std::fflush(stderr);
}

const int kCorpusFiles = 2000;
const int kCorpusFileBytes = 200 * 1024;
const char kPattern[] = "検索対象の語句";

// Shift-JIS text of about 200 KB; every second file holds the pattern on
// one line somewhere in it.
QByteArray CorpusFile(int index) {
  static const char *const words[] = {"資料",   "整理",   "日本語",     "文章", "テキスト", "検索",
                                      "ページ", "ブック", "スクラップ", "記録", "表示",     "対象"};
  std::string utf8;
  int line = 0;
  const int hit = index % 2 == 0 ? (index * 7919) % 2000 : -1;
  while (utf8.size() < size_t(kCorpusFileBytes) * 3 / 2) {
    if (line == hit)
      utf8 += std::string("この行に") + kPattern + "があります。\r\n";
    utf8 += std::to_string(index) + "-" + std::to_string(line) + " ";
    for (int w = 0; w < 8; ++w)
      utf8 += words[(index + line * 3 + w * 5) % 12];
    utf8 += "。\r\n";
    ++line;
  }
  zy::TSjisUserTable codes;
  std::string sjis = zy::Utf8ToSjis(utf8, codes);
  sjis.resize(kCorpusFileBytes);
  return QByteArray::fromStdString(sjis);
}

void Exec(TDM &dm, const std::string &sql, const std::function<void(fbdb::FbQuery &)> &bind) {
  TQVTransGuard guard(dm.IBTransaction);
  fbdb::FbQuery q(dm.IBDatabase, dm.IBTransaction);
  q.setSql(sql);
  bind(q);
  q.execute();
  guard.Commit();
}

// grepbench's own time for the search, in seconds; -1 when it could not run.
double RunGrepbench(const QString &program, const QStringList &files, int *listed) {
  QProcess p;
  p.start(program, QStringList{"-l", QString::fromUtf8(kPattern)} + files);
  if (!p.waitForFinished(-1))
    return -1;
  *listed = int(p.readAllStandardOutput().count('\n'));
  const QRegularExpressionMatch m =
      QRegularExpression("time: ([0-9.]+) ms").match(QString::fromUtf8(p.readAllStandardError()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1000 : -1;
}

} // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir tmp;
  if (!tmp.isValid()) {
    std::fprintf(stderr, "dmbench: no temporary folder\n");
    return 1;
  }
  // Nothing of the user's own is touched.
  for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const QString dir = tmp.filePath(var);
    QDir().mkpath(dir);
    qputenv(var, dir.toUtf8());
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    std::setlocale(LC_CTYPE, "");

  TQVAppInf inf;
  AppInf = &inf;
  inf.TempDir = tmp.filePath("qvtmp");
  const QString file = tmp.filePath("db/QV.FDB");
  QDir().mkpath(tmp.filePath("db"));

  try {
    auto t0 = Clock::now();
    dbgen::Options options;
    options.progress = [](std::int64_t done, std::int64_t total) {
      std::fprintf(stderr, "\r  generating: %lld of %lld items", (long long)done, (long long)total);
    };
    dbgen::CreateLibrary(file, options);
    Note("\n  (library generated in %.1f s)\n", Seconds(t0));

    TDM dm;
    dm.ConnectDB(file);
    // A page of 10,000 scraps whose files exist.
    const int bigBook = dbgen::AddBook(dm.IBDatabase, dm.IBTransaction, -1, 1, 10000, 2);
    const QString scrapDir = tmp.filePath("scraps");
    QDir().mkpath(scrapDir);
    for (int i = 1; i <= 10000; ++i) {
      QFile f(QStringLiteral("%1/s%2.txt").arg(scrapDir).arg(i));
      f.open(QIODevice::WriteOnly);
      f.write("scrap\n");
    }
    Exec(dm,
         "UPDATE qv_scrap SET file_name = :dir || '/s' || scrap_id || '.txt', file_type = 1 "
         "WHERE book_id = :book_id",
         [&](fbdb::FbQuery &q) {
           q.setString("dir", scrapDir.toStdString());
           q.setInt("book_id", bigBook);
         });
    // Tree rebuild.
    {
      QTreeWidget tree;
      std::vector<double> secs;
      for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        dm.bkMakeTree(&tree);
        secs.push_back(Seconds(t));
      }
      std::printf("tree rebuild, 2000 books 40000 pages: %.3f s\n", Median(secs));
      std::fflush(stdout);
    }

    // A page of 10,000 scraps in report style.
    {
      zy::TImageListView list;
      list.SetViewStyle(zy::ivsReport);
      list.resize(800, 600);
      list.show();
      std::vector<double> secs;
      for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        dm.spMakeList(&list, bigBook, 1);
        secs.push_back(Seconds(t));
        app.processEvents();
      }
      std::printf("scrap list, 10000 scraps in report style: %.3f s\n", Median(secs));
      std::fflush(stdout);
    }

    // Contained text: the corpus is the only text in a database of its own,
    // so that the search reads exactly the files grepbench reads.
    const QString corpusDir = tmp.filePath("corpus");
    QDir().mkpath(corpusDir);
    QStringList corpus;
    for (int i = 0; i < kCorpusFiles; ++i) {
      corpus << QStringLiteral("%1/f%2.txt").arg(corpusDir).arg(i + 1, 4, 10, QLatin1Char('0'));
      QFile f(corpus.last());
      f.open(QIODevice::WriteOnly);
      f.write(CorpusFile(i));
    }
    TDM cdm;
    cdm.CreateDatabase(tmp.filePath("corpusdb"), true);
    const int corpusBook =
        dbgen::AddBook(cdm.IBDatabase, cdm.IBTransaction, -1, 1, kCorpusFiles, 0);
    const auto pointAtCorpus = [&](TDM &m, int book) {
      Exec(m,
           "UPDATE qv_scrap SET file_name = :dir || '/f' || LPAD(scrap_id, 4, '0') || '.txt', "
           "file_type = 1 WHERE book_id = :book_id",
           [&](fbdb::FbQuery &q) {
             q.setString("dir", corpusDir.toStdString());
             q.setInt("book_id", book);
           });
    };
    pointAtCorpus(cdm, corpusBook);

    QTreeWidget results;
    results.show();
    const QString pattern = QString::fromUtf8(kPattern);
    {
      const QString grepbench = QCoreApplication::applicationDirPath() + "/../grepbench/grepbench";
      // Pairs of runs, the order alternating, so that load on the machine
      // and the state of the caches fall on both alike.
      std::vector<double> ours, theirs, ratios;
      int ourCount = 0, theirCount = 0;
      cdm.spFindScrap({}, pattern, 0, -1, {}, {}, &results); // the files into the page cache
      const auto runOurs = [&] {
        auto t = Clock::now();
        ourCount = cdm.spFindScrap({}, pattern, 0, -1, {}, {}, &results);
        ours.push_back(Seconds(t));
      };
      for (int r = 0; r < 2 * runs; ++r) {
        if (r % 2 == 0)
          runOurs();
        const double g = RunGrepbench(grepbench, corpus, &theirCount);
        if (r % 2 == 1)
          runOurs();
        if (g < 0)
          break;
        theirs.push_back(g);
        ratios.push_back(ours.back() / g);
      }
      std::printf("contained-text search, 2000 Shift-JIS files of 200 KB: %.3f s\n", Median(ours));
      if (!ratios.empty()) {
        Note("  (grepbench -l: %.3f s)\n", Median(theirs));
        std::printf("contained-text search, 2000 Shift-JIS files of 200 KB vs grepbench -l: %.2f\n",
                    Median(ratios));
      } else {
        std::fprintf(stderr, "  grepbench not found at %s\n", grepbench.toLocal8Bit().constData());
      }
      if (!theirs.empty() && ourCount != theirCount)
        std::fprintf(stderr, "  found %d scraps, grepbench %d files\n", ourCount, theirCount);
      std::fflush(stdout);
    }

    // From the stop to the search's return, with the stop arriving as a
    // window event while the files are read.
    {
      std::vector<double> secs;
      for (int r = 0; r < runs; ++r) {
        inf.FindStatus = 2;
        const int delay = 30 + 11 * r;
        const auto due = Clock::now() + std::chrono::milliseconds(delay);
        bool stopped = false;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
          stopped = true;
          inf.FindStatus = 1;
          cdm.Grep.Cancel = true;
        });
        stop.start(delay);
        try {
          cdm.spFindScrap({}, QStringLiteral("語句のない行だけを読む"), 0, -1, {}, {}, &results);
        } catch (const zy::search::EGrepCancel &) {
        }
        if (stopped)
          secs.push_back(Seconds(due) * 1000);
        else
          std::fprintf(stderr, "  run %d: the search ended before the stop\n", r + 1);
        // A stop due after a search that ended first must not reach the
        // searches that follow.
        stop.stop();
        inf.FindStatus = 0;
        cdm.Grep.Cancel = false;
        app.processEvents();
      }
      if (!secs.empty())
        std::printf("time from stop to return: %.1f ms\n", Median(secs));
    }

    // The same search in the full library, where most text scraps name
    // files that are not on this machine. Its time beyond the files' own
    // scans is what the library adds: runs alternate with the search of the
    // files alone, both timed by the process's CPU time.
    {
      pointAtCorpus(dm, dbgen::AddBook(dm.IBDatabase, dm.IBTransaction, -1, 1, kCorpusFiles, 0));
      std::vector<double> secs, ratios;
      for (int r = 0; r < runs; ++r) {
        double alone = CpuSeconds();
        cdm.spFindScrap({}, pattern, 0, -1, {}, {}, &results);
        alone = CpuSeconds() - alone;
        auto t = Clock::now();
        double full = CpuSeconds();
        const int found = dm.spFindScrap({}, pattern, 0, -1, {}, {}, &results);
        full = CpuSeconds() - full;
        secs.push_back(Seconds(t));
        ratios.push_back((full - alone) / alone);
        if (found != kCorpusFiles / 2)
          std::fprintf(stderr, "  full library: %d scraps found, status %d\n", found,
                       inf.FindStatus);
      }
      std::printf("contained-text search, full library with the same 2000 files: %.3f s\n",
                  Median(secs));
      std::printf("contained-text search, full library, time beyond the file scans vs the files "
                  "alone: %.2f\n",
                  Median(ratios));
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "dmbench: %s\n", e.what());
    return 1;
  }
  AppInf = nullptr;
  return 0;
}
