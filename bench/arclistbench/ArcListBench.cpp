// A page of archive members in the main window (offscreen): 40 text members
// of 10 MB in a .tar.gz and 5 of 200 MB in a .tar.bz2. For each: the time
// the page's list takes to fill (thumbnail style, so its thumbnails extract
// members in the background), the longest stall of the event loop from that
// selection through the next 2 s of thumbnail work; for one member, the
// longest stall while a command waits for its extraction (the window's
// event loop running), and, opened from the list, the longest stall until it
// is shown (extraction, then loading into the text viewer) and the time
// until then.
//
// Then (MemberListBench.cpp) the archive member list of 50,000 members
// against `bsdtar -tf`, each figure from a fresh process.
//
// The archives are made once and kept in $TMPDIR/zy-arclistbench-v1 (their
// generation time is printed on its own and is no figure). Every run starts
// with no member extracted. ARCLISTBENCH_RUNS sets the number of runs
// (default 5; 7 for the member list); figures are medians.
// ARCLISTBENCH_PARTS picks "page", "members", "mainlist" (the main list of
// 20,000 scraps with fitted columns and without) or some (all by default).
// Prints "<figure>: <median> <unit>" and "<figure> vs <tool>: <ratio>".

#include "MemberListBench.h"
#include "QVCommandLine.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVMemberJobs.h"
#include "QVMemberWait.h"
#include "QVView.h"
#include "lib/platform/TreeRemoval.h"
#include "lib/platform/UserFolders.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookItem.h"
#include "src/db/QVPageItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Lines of random words: compresses like prose.
QByteArray TextBlock(quint32 seed, int bytes) {
  static const char *const kWords[] = {"archive", "member", "page",  "scrap",   "book",
                                       "tag",     "window", "list",  "thumb",   "view",
                                       "search",  "text",   "paper", "picture", "note"};
  QRandomGenerator rng(seed);
  QByteArray out;
  out.reserve(bytes + 100);
  while (out.size() < bytes) {
    const int words = 4 + int(rng.bounded(10));
    for (int i = 0; i < words; ++i) {
      out += kWords[rng.bounded(int(std::size(kWords)))];
      out += i + 1 < words ? ' ' : '\n';
    }
  }
  out.truncate(bytes);
  return out;
}

struct Case {
  const char *label;
  const char *file;
  int members;
  qint64 memberBytes;
  bool bzip2;
  int opened; // the member opened from the list, from 1
};

void MakeArchive(const QString &path, const Case &c) {
  if (QFileInfo::exists(path))
    return;
  QElapsedTimer timer;
  timer.start();
  const QString part = path + QStringLiteral(".part");
  archive *a = archive_write_new();
  c.bzip2 ? archive_write_add_filter_bzip2(a) : archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, QFile::encodeName(part).constData()) != ARCHIVE_OK) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(part));
    std::exit(1);
  }
  const QByteArray block = TextBlock(1, 1 << 20);
  for (int m = 0; m < c.members; ++m) {
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, QStringLiteral("m%1.txt").arg(m, 2, 10, QChar('0')).toUtf8());
    archive_entry_set_size(e, c.memberBytes);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_entry_free(e);
    for (qint64 done = 0; done < c.memberBytes;) {
      // Each block of its own: no long repeats for the compressor to find.
      const QByteArray head = QByteArray::number(m) + ' ' + QByteArray::number(done) + '\n';
      QByteArray chunk = head + block.mid(int((done / 4096) % 997) * 16);
      chunk.truncate(int(std::min<qint64>(chunk.size(), c.memberBytes - done)));
      archive_write_data(a, chunk.constData(), size_t(chunk.size()));
      done += chunk.size();
    }
  }
  archive_write_close(a);
  archive_write_free(a);
  QFile::rename(part, path);
  std::fprintf(stderr, "made %s in %.1f s\n", c.file, timer.elapsed() / 1000.0);
}

// The longest time between two turns of the event loop while it runs.
class StallMeter : public QObject {
public:
  StallMeter() {
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  }
  void Start() {
    max_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  // Counts the time since the last turn too (a stall the loop has not left yet).
  double Stop() {
    Tick();
    timer_.stop();
    return max_;
  }

private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    max_ = std::max(max_, (now - last_) / 1e6);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double max_ = 0;
};

void RunEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool RunEventsUntil(const std::function<bool()> &done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void Quiet(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtDebugMsg || message.startsWith(QLatin1String("This plugin does not support")) ||
      message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
    return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(Quiet);
  if (argc > 1 && std::strcmp(argv[1], kMemberListChildFlag) == 0)
    return MemberListChild(argc, argv);
  const QString dataDir = QDir::tempPath() + QStringLiteral("/zy-arclistbench-v1");
  QDir().mkpath(dataDir);
  const QByteArray parts = qgetenv("ARCLISTBENCH_PARTS");
  const int asked = qEnvironmentVariableIntValue("ARCLISTBENCH_RUNS");
  // The children measured are this program.
  char self[4096];
  const ssize_t selfSize = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfSize <= 0)
    return 1;
  self[selfSize] = 0;
  if (parts.isEmpty() || parts.contains("members"))
    if (const int rc = MemberListBench(self, dataDir.toStdString(), asked > 0 ? asked : 7))
      return rc;
  if (parts.isEmpty() || parts.contains("mainlist"))
    if (const int rc = MainListBench(self, asked > 0 ? asked : 7))
      return rc;
  if (!parts.isEmpty() && !parts.contains("page"))
    return 0;
  // The program's own folders go to a home of their own.
  QTemporaryDir home;
  for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(var, (home.path() + "/" + var).toUtf8());
  qputenv("TMPDIR", (home.path() + "/tmp").toUtf8());
  QDir().mkpath(home.path() + "/tmp");

  QApplication app(argc, argv);
  const int runs = asked > 0 ? asked : 5;
  const Case cases[] = {
      {"40x10MB tar.gz", "forty.tar.gz", 40, 10ll << 20, false, 40},
      {"5x200MB tar.bz2", "five.tar.bz2", 5, 200ll << 20, true, 2},
  };
  for (const Case &c : cases)
    MakeArchive(dataDir + "/" + c.file, c);

  QVMainInitialization();
  DM = new TDM;
  FormMain = new TFormMain;
  const QString dbFolder = home.path() + "/db";
  QDir().mkpath(dbFolder);
  DM->CreateDatabase(dbFolder, false);
  if (!FormMain->FormCreate(ParseCommandLine({QStringLiteral("/DB"), dbFolder}))) {
    std::fprintf(stderr, "the main window did not start\n");
    return 1;
  }
  FormMain->resize(1200, 800);
  FormMain->show();
  FormMain->ListView->SetViewStyle(zy::ivsThumbnail);

  struct Placed {
    int book, page;
  };
  std::vector<Placed> placed;
  for (const Case &c : cases) {
    TBookItem book;
    book.Dto.BookName = QString::fromUtf8(c.label);
    DM->bkAddBook(book, -1);
    TPageItem page;
    page.Dto.PageName = QStringLiteral("members");
    DM->pgAddPage(page, book.Dto.BookId);
    for (int m = 0; m < c.members; ++m) {
      TRecScrap rec;
      rec.BookId = book.Dto.BookId;
      rec.PageId = page.Dto.PageId;
      rec.FileName = QStringLiteral("m%1.txt").arg(m, 2, 10, QChar('0'));
      rec.FileType = QVScrapType(cFTYPE_ID_TXT);
      rec.ArcFileName = dataDir + "/" + c.file;
      DM->spAddScrap(rec);
    }
    placed.push_back({book.Dto.BookId, page.Dto.PageId});
  }
  DM->bkMakeTree(FormMain->TreeView);

  const size_t n = std::size(cases);
  std::vector<std::vector<double>> filled(n), listStall(n), extractStall(n), showStall(n), shown(n);
  auto cold = [] {
    TQVMemberJobs::Instance().StopAll();
    zy::RemoveTree(AppInf->TempDir);
    zy::EnsurePrivateFolder(AppInf->TempDir);
  };
  StallMeter meter;
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < n; ++i) {
      const Case &c = cases[i];
      // Cold: no member extracted, the root selected.
      FormMain->TreeView->setCurrentItem(FormMain->TreeView->topLevelItem(0));
      RunEvents(50);
      cold();
      FormMain->ListView->CloseCache();
      QFile::remove(FormMain->ListView->CacheFile());

      QTreeWidgetItem *node = FormMain->FindNode(placed[i].book, placed[i].page);
      meter.Start();
      QElapsedTimer t;
      t.start();
      FormMain->TreeView->setCurrentItem(node);
      filled[i].push_back(t.nsecsElapsed() / 1e6);
      if (FormMain->ListView->Items()->Count() != c.members) {
        std::fprintf(stderr, "the list holds %d items\n", FormMain->ListView->Items()->Count());
        return 1;
      }
      RunEvents(2000);
      listStall[i].push_back(meter.Stop());

      // The thumbnail workers stop with the list.
      FormMain->TreeView->setCurrentItem(FormMain->TreeView->topLevelItem(0));
      cold();
      const QString member = QStringLiteral("m%1.txt").arg(c.opened - 1, 2, 10, QChar('0'));
      meter.Start();
      if (TQVMemberWait::WaitFor(FormMain, dataDir + "/" + c.file, member).isEmpty()) {
        std::fprintf(stderr, "%s was not extracted\n", qPrintable(member));
        return 1;
      }
      extractStall[i].push_back(meter.Stop());
      cold();

      meter.Start();
      t.restart();
      FormMain->SelectShow(placed[i].book, placed[i].page, c.opened);
      if (!RunEventsUntil([] { return !ShowPending(); }, 600000) ||
          FormMain->BigViewText->isHidden()) {
        std::fprintf(stderr, "member %d was not shown: %s\n", c.opened,
                     qPrintable(FormMain->StatusPanel0->text()));
        return 1;
      }
      shown[i].push_back(t.elapsed() / 1000.0);
      RunEvents(100);
      showStall[i].push_back(meter.Stop());
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Case &c = cases[i];
    std::printf("list filled %s: %.1f ms\n", c.label, Median(filled[i]));
    std::printf("longest stall while listing %s: %.1f ms\n", c.label, Median(listStall[i]));
    std::printf("longest stall while extracting member %d of %s: %.1f ms\n", c.opened, c.label,
                Median(extractStall[i]));
    std::printf("longest stall while showing member %d of %s: %.1f ms\n", c.opened, c.label,
                Median(showStall[i]));
    std::printf("member %d of %s shown after: %.2f s\n", c.opened, c.label, Median(shown[i]));
  }
  std::fflush(stdout);
  TQVMemberJobs::Instance().StopAll();
  FormMain->close();
  delete FormMain;
  FormMain = nullptr;
  delete DM;
  DM = nullptr;
  QVMainFinalization();
  return 0;
}
