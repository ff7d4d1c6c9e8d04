// Tag cloud figures on the offscreen platform: 20,000 tag rows with 2,000
// distinct tags turned into words, laid out and painted once; and the re-flow
// after a width change.

#include "ZyTagCloud.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

QStringList MakeRows() {
  // Skewed use: a few tags carry most rows, as in a real collection.
  QRandomGenerator rng(20260101);
  QStringList tags;
  for (int i = 0; i < 2000; ++i)
    tags << (i % 3 == 0 ? QString("資料%1").arg(i) : QString("tag-%1").arg(i));
  QStringList rows = tags; // every tag at least once
  while (rows.size() < 20000) {
    const double u = rng.generateDouble();
    rows << tags[int(2000 * u * u * u)];
  }
  std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
  return rows;
}

void Paint(QWidget &w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  w.render(&painter);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const QStringList rows = MakeRows();
  std::vector<double> build, reflow;
  for (int run = 0; run < 7; ++run) {
    zy::TZyTagCloud cloud;
    cloud.resize(300, 100);
    cloud.show();
    QElapsedTimer t;
    t.start();
    cloud.TagItems()->SetTagList(rows);
    cloud.resize(300, cloud.heightForWidth(300));
    cloud.layout()->activate();
    Paint(cloud);
    build.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    cloud.resize(420, cloud.heightForWidth(420));
    cloud.layout()->activate();
    Paint(cloud);
    reflow.push_back(t.nsecsElapsed() / 1e6);
    if (cloud.TagItems()->Count() != 2000)
      return 1;
  }
  std::printf("tag cloud build 20000 rows 2000 tags: %.1f ms\n", Median(build));
  std::printf("tag cloud width change reflow: %.1f ms\n", Median(reflow));
  return 0;
}
