// Thumbnails of a folder of camera pictures: the list view's worker threads
// against `vipsthumbnail --size 100` over the same files in the same run, the
// longest stall of the event loop while the threads work, and relisting
// 1,000 items from a warm cache.
//
// The pictures are made once and kept in $TMPDIR/zy-thumbbench-v1 (their
// generation time is printed on its own and is no figure). THUMBBENCH_RUNS
// sets the number of runs (default 3); figures are medians.

#include "ImageListView.h"
#include "ThumbFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zy;

namespace {

// The first three counts add up to 700 timed pictures. kRelist is the total wanted for relisting,
// not an extra count, so MakeFiles adds 1000 - 700 = 300 small ones.
constexpr int kExifJpegs = 300, kPlainJpegs = 300, kPngBmp = 100, kRelist = 1000;
// Only this many different scenes are encoded per format. The files share them by index modulo 6,
// so exif000 and exif006 hold the same picture.
constexpr int kBases = 6;

// A busy picture (gradients, shapes, some noise) so that it compresses like a photo.
QImage Scene(int w, int h, int seed) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 120, 230));
  g.setColorAt(1, QColor::fromHsv((seed * 47 + 160) % 360, 200, 90));
  p.fillRect(img.rect(), g);
  // The generator is seeded from the argument, so a seed gives the same sequence of shapes and
  // noise in each generation.
  QRandomGenerator rng(seed);
  for (int i = 0; i < 400; ++i) {
    p.setBrush(QColor::fromHsv(rng.bounded(360), 150 + rng.bounded(100), 80 + rng.bounded(170)));
    p.setPen(Qt::NoPen);
    const int s = 20 + rng.bounded(w / 6);
    if (i % 2)
      p.drawEllipse(rng.bounded(w), rng.bounded(h), s, s * 2 / 3);
    else
      p.drawRect(rng.bounded(w), rng.bounded(h), s, s / 2);
  }
  // The painter has to let go of the image before its scan lines are written directly below.
  p.end();
  for (int y = 0; y < h; ++y) {
    auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    // Every third pixel gets noise in the low three bits of red, green and blue, so a channel
    // moves by at most 7 and the top byte stays as it is.
    for (int x = 0; x < w; x += 3)
      line[x] ^= rng.generate() & 0x070707;
  }
  return img;
}

QString DataDir() {
  return QDir::tempPath() + QStringLiteral("/zy-thumbbench-v1");
}

// The pictures of the timed runs and the extra small ones for relisting.
struct Files {
  QStringList timed, relist;
};

// The names are worked out on every call, while the pictures are written only when the stamp is
// missing. A change to the scenes or encodings therefore shows only after the folder is deleted or
// DataDir returns another name.
Files MakeFiles() {
  const QString dir = DataDir();
  const QString stamp = dir + QStringLiteral("/complete");
  Files f;
  for (int i = 0; i < kExifJpegs; ++i)
    f.timed << dir + QString("/exif%1.jpg").arg(i, 3, 10, QChar('0'));
  for (int i = 0; i < kPlainJpegs; ++i)
    f.timed << dir + QString("/plain%1.jpg").arg(i, 3, 10, QChar('0'));
  for (int i = 0; i < kPngBmp; ++i)
    f.timed << dir + QString("/pic%1.%2").arg(i, 3, 10, QChar('0')).arg(i % 2 ? "bmp" : "png");
  for (int i = 0; i < kRelist - int(f.timed.size()); ++i)
    f.relist << dir + QString("/small%1.png").arg(i, 3, 10, QChar('0'));
  // The stamp is written after all the pictures. A generation that was interrupted leaves none,
  // and the next call clears the folder and starts again.
  if (QFile::exists(stamp))
    return f;

  QElapsedTimer t;
  t.start();
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  std::vector<QByteArray> jpegs, pngs, bmps;
  std::vector<QImage> thumbs;
  for (int b = 0; b < kBases; ++b) {
    const QImage big = Scene(4000, 3000, b + 1);
    jpegs.push_back(thumbtest::Encode(big, "JPG"));
    thumbs.push_back(big.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QImage mid = Scene(2000, 1500, b + 11);
    pngs.push_back(thumbtest::Encode(mid, "PNG"));
    bmps.push_back(thumbtest::Encode(mid, "BMP"));
  }
  // The timed list is addressed by offset here: EXIF files from 0, plain ones from 300, PNG and
  // BMP from 600. The order must stay that of the lists built above.
  for (int i = 0; i < kExifJpegs; ++i) {
    thumbtest::ExifOptions o;
    o.width = 4000;
    o.height = 3000;
    thumbtest::WriteFile(dir, QFileInfo(f.timed[i]).fileName(),
                         thumbtest::AddExifToJpeg(jpegs[i % kBases], thumbs[i % kBases], o));
  }
  for (int i = 0; i < kPlainJpegs; ++i)
    thumbtest::WriteFile(dir, QFileInfo(f.timed[kExifJpegs + i]).fileName(), jpegs[i % kBases]);
  // The parity test must agree with the one that chose the extension: pic001 is named .bmp and
  // gets BMP bytes.
  for (int i = 0; i < kPngBmp; ++i)
    thumbtest::WriteFile(dir, QFileInfo(f.timed[kExifJpegs + kPlainJpegs + i]).fileName(),
                         i % 2 ? bmps[i % kBases] : pngs[i % kBases]);
  // Each small picture has its own seed, 100 + i, unlike the shared large ones.
  for (int i = 0; i < f.relist.size(); ++i)
    thumbtest::WriteFile(dir, QFileInfo(f.relist[i]).fileName(),
                         thumbtest::Encode(Scene(320, 240, 100 + i), "PNG"));
  thumbtest::WriteFile(dir, "complete", "1");
  std::printf("picture generation (once, not a figure): %.1f s\n", t.elapsed() / 1000.0);
  return f;
}

std::unique_ptr<TImageListView> NewView(const QString &cache) {
  auto view = std::make_unique<TImageListView>();
  view->SetThumbSize(100);
  view->SetViewStyle(ivsThumbnail);
  view->GraphicClassList().Add(".png", {"png", {}});
  view->SetCacheFileName(cache);
  view->resize(800, 600);
  view->show();
  return view;
}

struct OurRun {
  double ms, stallMs;
  int made;
};

// The cache file is removed first, so that a run cannot find thumbnails of the run before. The
// clock also covers adding the items, not just the work of the threads.
OurRun RunOurs(const QStringList &files, const QString &cache) {
  QFile::remove(cache);
  auto view = NewView(cache);
  view->SetUseThread(true);
  int made = 0;
  view->OnMakeThumbnail = [&](TImageListView *, TImageListItem *) { ++made; };
  QElapsedTimer total;
  total.start();
  view->BeginUpdate();
  for (const QString &f : files)
    view->Items()->Add(f);
  view->EndUpdate();

  QElapsedTimer tick;
  qint64 longest = 0;
  QTimer probe;
  probe.setInterval(10);
  // restart() gives the time since the last firing and begins the next gap. A longest gap of 35 ms
  // is reported as a stall of 25 ms.
  QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
  tick.start();
  probe.start();
  QEventLoop loop;
  QTimer done;
  done.setInterval(1);
  // Both conditions are needed: threads can be idle while items still wait, and the queue can be
  // empty while a thread works on its last item.
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (view->ThreadsIdle() && view->QueuedItems().isEmpty())
      loop.quit();
  });
  done.start();
  loop.exec();
  const double ms = total.nsecsElapsed() / 1e6;
  probe.stop();
  // A 10 ms timer fires every 10 ms when nothing blocks: the stall is the rest.
  return {ms, double(std::max<qint64>(0, longest - 10)), made};
}

// The time includes starting the process. A failure gives -1, which main leaves out of the
// figures.
double RunVips(const QStringList &files, const QString &outDir) {
  QDir(outDir).removeRecursively();
  QDir().mkpath(outDir);
  QProcess p;
  QStringList args{"--size", "100", "-o", outDir + "/%s.jpg"};
  args += files;
  QElapsedTimer t;
  t.start();
  p.start("vipsthumbnail", args);
  // The -1 waits without a time limit. The wait also returns false when the program could not be
  // started.
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "vipsthumbnail failed: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

// The refresh command's way: the same view closes its cache and fills the
// list again; each record is found again and checked against its file.
double RelistWarm(TImageListView *view, const QStringList &files) {
  view->CloseCache();
  QElapsedTimer t;
  t.start();
  view->BeginUpdate();
  view->Clear();
  for (const QString &f : files)
    view->Items()->Add(f);
  view->EndUpdate();
  // repaint() paints at once instead of queueing the work, so drawing the visible items is part of
  // the figure.
  view->ListWidget()->viewport()->repaint();
  const double ms = t.nsecsElapsed() / 1e6;
  // Counted after the time is taken, so the check does not add to it.
  int missing = 0;
  for (int i = 0; i < view->Items()->Count(); ++i)
    missing += !view->Items()->Item(i)->HasThumbnail();
  if (missing)
    std::fprintf(stderr, "relisting: %d items without thumbnail\n", missing);
  return ms;
}

// Takes a copy, so the caller's order survives the sort. An even count averages the middle two: 1,
// 2, 3, 10 gives 2.5. The vector must not be empty, which is why main tests vips first.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this must come earlier. A
  // value set by the user is kept.
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Text that is no number reads as 0 and is raised to 1, so the medians of our runs have at least
  // one value.
  const int runs =
      std::max(1, std::atoi(std::getenv("THUMBBENCH_RUNS") ? std::getenv("THUMBBENCH_RUNS") : "3"));
  const Files files = MakeFiles();
  const QString work = DataDir() + "/run";
  QDir().mkpath(work);
  const bool haveVips = QProcess::execute("vipsthumbnail", {"--vips-version"}) == 0;

  std::vector<double> ours, vips, stalls, ratios;
  for (int r = 0; r < runs; ++r) {
    const OurRun o = RunOurs(files.timed, work + "/QVTHUMB.CACHE");
    if (o.made != files.timed.size())
      std::fprintf(stderr, "only %d of %lld thumbnails made\n", o.made,
                   static_cast<long long>(files.timed.size()));
    ours.push_back(o.ms);
    stalls.push_back(o.stallMs);
    if (haveVips) {
      const double v = RunVips(files.timed, work + "/vips");
      if (v > 0) {
        vips.push_back(v);
        // Each ratio pairs two measurements of the same round. The printed figure is the median of
        // these ratios, not the ratio of the two medians.
        ratios.push_back(o.ms / v);
      }
    }
  }
  const int n = int(files.timed.size());
  std::printf("thumbnails of %d pictures: %.0f ms\n", n, Median(ours));
  if (!vips.empty()) {
    std::printf("vipsthumbnail --size 100 of %d pictures: %.0f ms\n", n, Median(vips));
    std::printf("thumbnails of %d pictures vs vipsthumbnail: %.2f\n", n, Median(ratios));
  }
  std::printf("longest event-loop stall while making: %.0f ms\n", Median(stalls));

  // Warm cache: every timed picture plus the small ones, 1,000 items.
  const QStringList all = files.timed + files.relist;
  const QString cache = work + "/relist.cache";
  QFile::remove(cache);
  auto view = NewView(cache);
  // This first filling is not timed; RelistWarm then closes the cache and lists the same files
  // again.
  for (const QString &f : all)
    view->Items()->Add(f);
  std::vector<double> relist;
  for (int r = 0; r < std::max(runs, 5); ++r)
    relist.push_back(RelistWarm(view.get(), all));
  // The view goes before the folder that holds its cache file is removed.
  view.reset();
  std::printf("relisting %lld items from a warm cache: %.1f ms\n",
              static_cast<long long>(all.size()), Median(relist));
  // Only the run folder is deleted. The pictures lie one level above it and serve the next start.
  QDir(work).removeRecursively();
  return 0;
}
