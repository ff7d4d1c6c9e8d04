// Start-up and close of the program on the standard library of the database
// generator (2,000 books, 40,000 pages, 400,000 scraps): the time from the
// start of a fresh process to the main window shown and painted with its
// tree, read from the tree cache and rebuilt with "/I", and the time of the
// close with the tree cache saved. Every sample is a process of its own (this
// program started again with "--child"), on folders of a temporary home.
// Prints "<figure>: <median> <unit>".

#include "DbGenerator.h"
#include "QVMain.h"
#include "QVProgram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

qint64 MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Watches for the main window: once it has run its show handler, it is
// painted, the time taken, and the window closed with its close steps timed.
class Probe : public QObject {
public:
  explicit Probe(qint64 startNs) : startNs_(startNs) {}
  double shown = -1;
  double close = -1;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched == FormMain && !hooked_) {
      hooked_ = true;
      connect(FormMain, &TFormMain::Shown, this, [this] {
        FormMain->repaint();
        shown = (MonotonicNs() - startNs_) / 1e9;
        QTimer::singleShot(0, this, [this] {
          const qint64 t = MonotonicNs();
          FormMain->close();
          close = (MonotonicNs() - t) / 1e9;
        });
      });
    }
    return QObject::eventFilter(watched, event);
  }

private:
  qint64 startNs_;
  bool hooked_ = false;
};

// The offscreen platform's notes on window features it lacks say nothing
// about the program.
void QuietHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtDebugMsg || message.startsWith(QLatin1String("This plugin does not support")))
    return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

int RunChild(int argc, char **argv) {
  const qint64 startNs = std::atoll(argv[2]);
  qInstallMessageHandler(QuietHandler);
  QApplication app(argc, argv);
  Probe probe(startNs);
  app.installEventFilter(&probe);
  QStringList arguments;
  for (int i = 3; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  const int rc = QVMainBlock(app, arguments);
  std::printf("%.6f %.6f\n", probe.shown, probe.close);
  return rc;
}

struct Sample {
  double shown = -1;
  double close = -1;
};

Sample RunSample(const QStringList &arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const qint64 start = MonotonicNs();
  child.start(QCoreApplication::applicationFilePath(),
              QStringList{"--child", QString::number(start)} + arguments);
  if (!child.waitForFinished(600000) || child.exitCode() != 0) {
    std::fprintf(stderr, "startbench: the program ended with %d\n", child.exitCode());
    std::exit(1);
  }
  const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
  Sample s;
  if (out.size() == 2) {
    s.shown = out[0].toDouble();
    s.close = out[1].toDouble();
  }
  if (s.shown < 0 || s.close < 0) {
    std::fprintf(stderr, "startbench: the main window was not shown\n");
    std::exit(1);
  }
  return s;
}

int RunsFromEnv(const char *name, int fallback) {
  const char *v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
    return RunChild(argc, argv);

  QCoreApplication app(argc, argv);
  // STARTBENCH_HOME keeps the home (and its generated database) for later
  // runs and for profiling a child by hand; by default it is temporary.
  QTemporaryDir tempHome;
  const QByteArray keptHome = qgetenv("STARTBENCH_HOME");
  if (keptHome.isEmpty() && !tempHome.isValid()) {
    std::fprintf(stderr, "startbench: no temporary folder\n");
    return 1;
  }
  const QDir home(keptHome.isEmpty() ? tempHome.path() : QString::fromLocal8Bit(keptHome));
  // Folders of the run: the user's own files and running program stay out
  // of it.
  for (const char *name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const QString dir = home.filePath(QString::fromLatin1(name));
    QDir().mkpath(dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  const QString dbFolder = home.filePath("XDG_DATA_HOME/orvane/ZyPANDREL/DB");
  QDir().mkpath(dbFolder);
  if (!QFile::exists(dbFolder + "/QV.FDB")) {
    try {
      dbgen::Options o;
      o.progress = [](std::int64_t done, std::int64_t total) {
        std::fprintf(stderr, "\r  generated %lld of %lld items", (long long)done, (long long)total);
      };
      dbgen::CreateLibrary(dbFolder + "/QV.FDB", o);
      std::fprintf(stderr, "\n");
    } catch (const std::exception &e) {
      std::fprintf(stderr, "startbench: %s\n", e.what());
      return 1;
    }
  }

  // The first start builds the tree, the icon cache and the settings; its
  // close writes the tree cache the next start reads.
  RunSample({});
  const int runs = RunsFromEnv("STARTBENCH_RUNS", 7);
  std::vector<double> cached, rebuilt, closes;
  for (int i = 0; i < runs; ++i) {
    const Sample fromCache = RunSample({});
    cached.push_back(fromCache.shown);
    closes.push_back(fromCache.close);
    const Sample fromDb = RunSample({"/I"});
    rebuilt.push_back(fromDb.shown);
    closes.push_back(fromDb.close);
  }
  std::printf("start to shown main window, tree from the cache (42001 nodes): %.3f s\n",
              Median(cached));
  std::printf("start to shown main window, tree rebuilt with /I: %.3f s\n", Median(rebuilt));
  std::printf("close with the tree cache save: %.3f s\n", Median(closes));
  return 0;
}
