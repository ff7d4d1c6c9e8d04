// Settings read from a damaged or hostile file, at two sizes each so that a
// reader whose time grows faster than its input shows: a settings file of N
// sections and N keys in one section loaded, and a scrap search path of N
// folders with runs of blanks beside every ";" parsed. Each sample is a fresh
// object; the first sample counts like the others.
// Prints "<figure>: <median> <unit>".

#include "lib/platform/SettingsStore.h"
#include "src/common/QVAppInf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QByteArray ManyNames(int n) {
  QByteArray text;
  for (int i = 0; i < n; ++i)
    text += "[S" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
  text += "[Many]\n";
  for (int i = 0; i < n; ++i)
    text += "K" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
  return text;
}

double LoadMs(const QString &path) {
  zy::SettingsStore store(path);
  QElapsedTimer t;
  t.start();
  if (!store.Load())
    std::fprintf(stderr, "settingsbench: %s did not load\n", qPrintable(path));
  return t.nsecsElapsed() / 1e6;
}

double ParseMs(int folders) {
  TQVAppInf inf;
  inf.ScrapSearchPath = QStringLiteral(" ; /d").repeated(folders);
  QElapsedTimer t;
  t.start();
  inf.ParseScrapSearchPath();
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  for (int n : {30000, 60000}) {
    const QString path = dir.filePath(QStringLiteral("many%1.ini").arg(n));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ManyNames(n)) < 0)
      return 1;
    f.close();
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run)
      ms.push_back(LoadMs(path));
    std::printf("settings file of %d sections and %d keys loaded: %.1f ms\n", n, n, Median(ms));
  }
  for (int n : {100000, 200000}) {
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run)
      ms.push_back(ParseMs(n));
    std::printf("search path of %d folders parsed: %.1f ms\n", n, Median(ms));
  }
  return 0;
}
