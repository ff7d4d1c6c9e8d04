// File-type icon cache figures on the offscreen platform: a cold rebuild from
// the MIME database and the icon theme (each in a fresh process, so no icon
// is cached yet), loading the two cache files, and 100,000 IconIndexOf calls
// over known, upper-cased, unknown and dot-less extensions.

#include "ZyFileAssocIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr int kLookups = 100000;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Child mode: one rebuild, its time in ms on stdout.
int RebuildOnce() {
  QElapsedTimer t;
  t.start();
  zy::TZyAssocIcon cache;
  cache.RebuildIcons();
  std::printf("%.3f %d\n", t.nsecsElapsed() / 1e6, cache.RowCount());
  return 0;
}

QStringList Probes(const zy::TZyAssocIcon &cache) {
  QStringList probes;
  const QStringList &exts = cache.Extensions();
  for (int i = 0; probes.size() < 1000; ++i) {
    const QString ext = exts[(i * 7919) % exts.size()];
    switch (i % 4) {
    case 0:
      probes << ext;
      break;
    case 1:
      probes << ext.toUpper();
      break;
    case 2:
      probes << ext + QStringLiteral("zz");
      break; // not listed
    default:
      probes << ext.mid(1);
      break; // no dot
    }
  }
  return probes;
}

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--rebuild-once")
    return RebuildOnce();

  std::vector<double> rebuild;
  int rows = 0;
  for (int run = 0; run < kRuns; ++run) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--rebuild-once"});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
      return 1;
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    rebuild.push_back(out.value(0).toDouble());
    rows = out.value(1).toInt();
  }

  QTemporaryDir dir;
  const QString icons = dir.filePath("QVASSOCI.DAT"), exts = dir.filePath("QVASSOCE.DAT");
  zy::TZyAssocIcon built;
  built.RebuildIcons();
  built.SaveToFiles(icons, exts);

  std::vector<double> load, lookup;
  long long sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    zy::TZyAssocIcon cache;
    QElapsedTimer t;
    t.start();
    cache.LoadFromFiles(icons, exts);
    load.push_back(t.nsecsElapsed() / 1e6);

    const QStringList probes = Probes(cache);
    t.restart();
    for (int i = 0; i < kLookups; ++i)
      sink += cache.IconIndexOf(probes[i % probes.size()]);
    lookup.push_back(t.nsecsElapsed() / 1e6);
  }
  if (sink == 0)
    return 1;

  std::printf("icon cache rows: %d rows\n", rows);
  std::printf("icon cache cold rebuild: %.1f ms\n", Median(rebuild));
  std::printf("icon cache load: %.1f ms\n", Median(load));
  std::printf("icon cache 100000 IconIndexOf: %.2f ms\n", Median(lookup));
  return 0;
}
