// Listing a ZIP of 50,000 small members: through TArchiveFile, through the
// member list view (offscreen), and with `bsdtar -tf` in the same run. The
// view's figure includes the longest time the event loop waited while it
// filled.

#include "Archives.h"
#include "ZyArcFileListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMembers = 50000;
int Runs() {
  const char *env = std::getenv("ARCBENCH_RUNS");
  return env && std::atoi(env) > 0 ? std::atoi(env) : 7;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void WriteZip(const std::string &path) {
  archive *a = archive_write_new();
  archive_write_set_format_zip(a);
  // Deflating 50,000 tiny members costs minutes of set-up here, and a
  // member's method does not change what listing it costs.
  archive_write_set_options(a, "zip:compression=store");
  archive_write_open_filename(a, path.c_str());
  for (int i = 0; i < kMembers; ++i) {
    const std::string name =
        "folder" + std::to_string(i / 1000) + "/member" + std::to_string(i) + ".txt";
    const std::string body = "small member " + std::to_string(i) + "\n";
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 1700000000 + i, 0);
    archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
    archive_write_header(a, e);
    archive_write_data(a, body.data(), body.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

double ListThroughArchiveFile(const std::string &path, int &count) {
  const auto t0 = std::chrono::steady_clock::now();
  zyarc::TArchiveFile af;
  af.SetFileName(path);
  af.OpenArchive(0, 0);
  zyarc::TArchiveEntryInfo e;
  count = 0;
  for (int rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e))
    ++count;
  af.CloseArchive();
  return Ms(std::chrono::steady_clock::now() - t0);
}

double ListWithBsdtar(const QString &bsdtar, const std::string &path) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  const auto t0 = std::chrono::steady_clock::now();
  p.start(bsdtar, {"-tf", QString::fromStdString(path)});
  p.waitForFinished(-1);
  const double ms = Ms(std::chrono::steady_clock::now() - t0);
  if (p.exitCode() != 0)
    std::fprintf(stderr, "bsdtar failed\n");
  return ms;
}

// Fill time and the longest gap between two turns of a zero-interval timer,
// which runs whenever the event loop gets to run.
void FillListView(const std::string &path, double &fillMs, double &stallMs, int &rows) {
  zyarc::TZyArcFileListView view;
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, worst = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    worst = std::max(worst, now - last);
    last = now;
  });
  tick.start();
  last = clock.nsecsElapsed();
  view.SetFileName(QString::fromStdString(path));
  const qint64 end = clock.nsecsElapsed();
  worst = std::max(worst, end - last);
  tick.stop();
  fillMs = end / 1e6;
  stallMs = worst / 1e6;
  rows = view.RowCount();
}

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
    std::setlocale(LC_CTYPE, "");

  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/arcbench-XXXXXX";
  if (!mkdtemp(dir.data()))
    return 1;
  const std::string zip = dir + "/members.zip";
  WriteZip(zip);

  const QString bsdtar = QStandardPaths::findExecutable("bsdtar");
  std::vector<double> own, tool, fill, stall;
  int count = 0, rows = 0;
  for (int run = 0, runs = Runs(); run < runs; ++run) {
    own.push_back(ListThroughArchiveFile(zip, count));
    if (!bsdtar.isEmpty())
      tool.push_back(ListWithBsdtar(bsdtar, zip));
    double f, s;
    FillListView(zip, f, s, rows);
    fill.push_back(f);
    stall.push_back(s);
  }
  std::filesystem::remove_all(dir);
  if (count != kMembers || rows != kMembers) {
    std::fprintf(stderr, "listed %d members, view shows %d rows, of %d\n", count, rows, kMembers);
    return 1;
  }

  std::printf("TArchiveFile listing of %d members: %.1f ms\n", kMembers, Median(own));
  if (!tool.empty()) {
    std::printf("bsdtar -tf of %d members: %.1f ms\n", kMembers, Median(tool));
    std::printf("TArchiveFile listing vs bsdtar: %.2f\n", Median(own) / Median(tool));
  } else {
    std::printf("bsdtar not found: no comparison\n");
  }
  std::printf("list view filled with %d members: %.1f ms\n", kMembers, Median(fill));
  if (!tool.empty())
    std::printf("list view filled vs bsdtar: %.2f\n", Median(fill) / Median(tool));
  std::printf("list view longest event-loop wait while filling: %.1f ms\n", Median(stall));
  return 0;
}
