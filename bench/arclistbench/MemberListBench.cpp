// The archive member list of 50,000 members, as a user meets it: each figure
// is taken in a fresh process, against a whole `bsdtar -tf` process run in
// the same round (the four alternate, their order turning each round).
//
// - The member list view (offscreen, with a file-type icon cache, as the
//   member picker has it) filled and shown: from setting the archive name
//   until the rows are laid out and painted; and filled alone, until the
//   name's setting returns with every row in.
// - The member picker dialog (offscreen, its columns fitted to the members
//   they show): from the start of its showing until the rows are listed,
//   the dialog sized for them and painted.
// - The archive layer's listing alone: TArchiveFile open, find-first,
//   find-next to the end, close.
//
// CPU time (user + system; bsdtar's from wait4, ours from getrusage around
// the figure) is the main figure, wall time the second. Also the longest
// time the view's event loop waited while the view filled.
//
// Then the main window's list of 20,000 scraps in report style, filled row
// by row as a page is shown and then shown, with its columns fitted to the
// rows as the main window fits them and without: each in a fresh process,
// alternating.

#include "MemberListBench.h"

#include "../arcbench/MembersArchive.h"
#include "../arcbench/ProcessRun.h"

#include "Archives.h"
#include "QVColumnFit.h"
#include "QVSelectArcFile.h"
#include "ZyArcFileListView.h"
#include "ZyFileAssocIcon.h"
#include "lib/viewers/ImageListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kMembers = zybench::kArchiveMembers;

using zybench::CpuMs;
using zybench::Median;
using zybench::NowMs;
using zybench::SelfCpuMs;

using zybench::ArchiveMemberName;

struct TRun {
  double cpuMs = 0, wallMs = 0, stallMs = 0;
  double filledCpuMs = 0, filledWallMs = 0; // the view: rows in, before the last paint
  bool ok = false;
};

// Runs argv to its end; its output goes to out (or nowhere). CPU time and
// wall time are the whole process's.
TRun Spawn(const std::vector<std::string> &args, std::string *out) {
  const zybench::TProcessRun whole = zybench::RunProcess(args, out);
  TRun run;
  run.cpuMs = whole.cpuMs;
  run.wallMs = whole.wallMs;
  run.ok = whole.ok;
  return run;
}

// One of our figures, measured inside a fresh process of this program.
TRun Child(const std::string &self, const char *what, const std::string &archive) {
  std::string out;
  const TRun whole = Spawn({self, kMemberListChildFlag, what, archive}, &out);
  TRun run;
  run.ok = whole.ok && std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf", &run.cpuMs, &run.wallMs,
                                   &run.stallMs, &run.filledCpuMs, &run.filledWallMs) == 5;
  if (!run.ok)
    std::fprintf(stderr, "%s %s failed: %s\n", what, archive.c_str(), out.c_str());
  return run;
}

struct TSeries {
  std::vector<double> cpu, wall, stall, filledCpu, filledWall;
  void Add(const TRun &r) {
    cpu.push_back(r.cpuMs);
    wall.push_back(r.wallMs);
    stall.push_back(r.stallMs);
    filledCpu.push_back(r.filledCpuMs);
    filledWall.push_back(r.filledWallMs);
  }
};

// The child's figures: the view filled and shown (alone, or in the member
// picker), or the layer's listing.
int ChildView(int argc, char **argv, const std::string &archive, bool picker) {
  QApplication app(argc, argv);
  zy::TZyAssocIcon icons;
  icons.AddIcon(".txt", QIcon(), QIcon());
  std::unique_ptr<zyarc::TZyArcFileListView> alone;
  std::unique_ptr<TFormSelectArcFile> form;
  zyarc::TZyArcFileListView *viewp;
  if (picker) {
    form = std::make_unique<TFormSelectArcFile>(nullptr);
    form->SetArcFileName(QString::fromStdString(archive));
    viewp = form->ZyArcFileListView;
  } else {
    alone = std::make_unique<zyarc::TZyArcFileListView>();
    alone->resize(1000, 700);
    viewp = alone.get();
  }
  zyarc::TZyArcFileListView &view = *viewp;
  view.SetAssocIcon(&icons);
  if (form)
    form->show();
  else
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
  const double cpu0 = SelfCpuMs(), wall0 = NowMs();
  last = clock.nsecsElapsed();
  if (form)
    form->FormShow();
  else
    view.SetFileName(QString::fromStdString(archive));
  const double filledCpu = SelfCpuMs() - cpu0, filledWall = NowMs() - wall0;
  // Shown: the pending layout and paint done.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const double cpu = SelfCpuMs() - cpu0, wall = NowMs() - wall0;
  worst = std::max(worst, clock.nsecsElapsed() - last);
  tick.stop();
  if (view.RowCount() != kMembers) {
    std::printf("the view shows %d rows\n", view.RowCount());
    return 1;
  }
  // Archive order, as the list always showed it.
  for (int r : {0, kMembers / 2, kMembers - 1}) {
    const std::string name = ArchiveMemberName(r);
    if (view.CellText(r, 5) + view.CellText(r, 0) != QString::fromStdString(name)) {
      std::printf("row %d shows %s\n", r, qPrintable(view.CellText(r, 0)));
      return 1;
    }
  }
  std::printf("%.3f %.3f %.3f %.3f %.3f\n", cpu, wall, worst / 1e6, filledCpu, filledWall);
  return 0;
}

int ChildLayer(const std::string &archive) {
  const double cpu0 = SelfCpuMs(), wall0 = NowMs();
  zyarc::TArchiveFile af;
  af.SetFileName(archive);
  af.OpenArchive(0, 0);
  zyarc::TArchiveEntryInfo e;
  int count = 0;
  for (int rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e))
    ++count;
  af.CloseArchive();
  const double cpu = SelfCpuMs() - cpu0, wall = NowMs() - wall0;
  if (count != kMembers) {
    std::printf("listed %d members\n", count);
    return 1;
  }
  std::printf("%.3f %.3f 0 %.3f %.3f\n", cpu, wall, cpu, wall);
  return 0;
}

constexpr int kScraps = 20000;

// The main list of scraps filled and shown, its columns fitted or not.
int ChildMainList(int argc, char **argv, bool fitted) {
  QApplication app(argc, argv);
  zy::TImageListView list;
  list.SetViewStyle(zy::ivsReport);
  QPixmap icon(16, 16);
  icon.fill(Qt::gray);
  list.SetSmallImages({icon});
  for (const char *caption :
       {"スクラップファイル", "タイプ", "登録日付", "アーカイブファイル", "タ  グ"})
    list.AddColumn(QString::fromUtf8(caption), 100);
  if (fitted) {
    // As the main window fits a page's list.
    QTreeView *report = list.ReportWidget();
    report->setTextElideMode(Qt::ElideMiddle);
    ShowPathsByName(report, {3});
    FillFreeWidth(report, {0}, {3});
    WidenToContents(report, {1, 2});
  }
  list.resize(1000, 700);
  list.show();
  QCoreApplication::processEvents();
  const QString types[] = {QString::fromUtf8("テキスト"), QString::fromUtf8("PNGｲﾒｰｼﾞ"),
                           QStringLiteral("HTML")};
  const double cpu0 = SelfCpuMs(), wall0 = NowMs();
  list.BeginUpdate();
  for (int i = 0; i < kScraps; ++i) {
    const QString name = QStringLiteral("notes of meeting %1 on the project.txt").arg(i);
    zy::TImageListItem *item = list.Items()->Add(name);
    item->SetCaption(name);
    item->SetImageIndex(0);
    const QString date = QString::asprintf("2026/%02d/%02d %02d:%02d:%02d", i % 12 + 1, i % 28 + 1,
                                           i % 24, i % 60, i * 7 % 60);
    const QString archive =
        i % 3 ? QString()
              : QStringLiteral("/home/user/archives/part%1/pack%2.zip").arg(i % 7).arg(i);
    item->SetSubItems({types[i % 3], date, archive, QStringLiteral("work, notes")});
  }
  list.EndUpdate();
  const double filledCpu = SelfCpuMs() - cpu0, filledWall = NowMs() - wall0;
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const double cpu = SelfCpuMs() - cpu0, wall = NowMs() - wall0;
  if (list.Items()->Count() != kScraps) {
    std::printf("the list holds %d items\n", list.Items()->Count());
    return 1;
  }
  std::printf("%.3f %.3f 0 %.3f %.3f\n", cpu, wall, filledCpu, filledWall);
  return 0;
}

} // namespace

int MemberListChild(int argc, char **argv) {
  if (argc < 4)
    return 2;
  const std::string what = argv[2], archive = argv[3];
  if (what == "mainlist")
    return ChildMainList(1, argv, archive == "fitted");
  if (what == "view" || what == "picker")
    return ChildView(1, argv, archive, what == "picker");
  return ChildLayer(archive);
}

int MemberListBench(const char *self, const std::string &dataDir, int runs) {
  const char *bsdtar = "/usr/bin/bsdtar";
  if (access(bsdtar, X_OK) != 0) {
    std::fprintf(stderr, "bsdtar is missing (libarchive-tools)\n");
    return 1;
  }
  struct TCase {
    const char *label, *file;
    bool zip;
    TSeries tool, view, picker, layer;
  } cases[] = {{"zip", "members50k.zip", true, {}, {}, {}, {}},
               {"tar.gz", "members50k.tar.gz", false, {}, {}, {}, {}}};
  for (TCase &c : cases)
    zybench::MakeMembersArchive(dataDir + "/" + c.file, c.zip);

  for (int r = 0; r < runs; ++r) {
    for (TCase &c : cases) {
      const std::string path = dataDir + "/" + c.file;
      // Our three figures, each from a child of this program.
      const std::pair<const char *, TSeries *> children[] = {
          {"view", &c.view}, {"picker", &c.picker}, {"layer", &c.layer}};
      for (int k = 0; k < 4; ++k) {
        const int which = (r + k) % 4;
        const TRun run = which == 0 ? Spawn({bsdtar, "-tf", path}, nullptr)
                                    : Child(self, children[which - 1].first, path);
        if (!run.ok)
          return 1;
        (which == 0 ? c.tool : *children[which - 1].second).Add(run);
      }
    }
  }
  for (const TCase &c : cases) {
    const double toolCpu = Median(c.tool.cpu), toolWall = Median(c.tool.wall);
    std::printf("bsdtar -tf, 50,000 members, %s, CPU: %.1f ms\n", c.label, toolCpu);
    std::printf("bsdtar -tf, 50,000 members, %s, wall: %.1f ms\n", c.label, toolWall);
    // A figure's CPU time, and its CPU and wall time against bsdtar's.
    const auto against = [&](const char *figure, const TSeries &s) {
      std::printf("%s, 50,000 members, %s, CPU: %.1f ms\n", figure, c.label, Median(s.cpu));
      std::printf("%s, 50,000 members, %s, CPU vs bsdtar -tf: %.2f\n", figure, c.label,
                  Median(s.cpu) / toolCpu);
      std::printf("%s, 50,000 members, %s, wall vs bsdtar -tf: %.2f\n", figure, c.label,
                  Median(s.wall) / toolWall);
    };
    against("member list view filled and shown", c.view);
    std::printf("member list view filled (before the last paint), 50,000 members, %s, CPU vs "
                "bsdtar -tf: %.2f\n",
                c.label, Median(c.view.filledCpu) / toolCpu);
    std::printf("member list view filled (before the last paint), 50,000 members, %s, wall vs "
                "bsdtar -tf: %.2f\n",
                c.label, Median(c.view.filledWall) / toolWall);
    std::printf("member list view, 50,000 members, %s, longest event-loop wait: %.1f ms\n", c.label,
                Median(c.view.stall));
    against("member picker listed, sized and shown", c.picker);
    std::printf("member picker, 50,000 members, %s, longest event-loop wait: %.1f ms\n", c.label,
                Median(c.picker.stall));
    against("archive layer listing", c.layer);
  }
  std::fflush(stdout);
  return 0;
}

int MainListBench(const char *self, int runs) {
  TSeries fitted, plain;
  for (int r = 0; r < runs; ++r)
    for (int k = 0; k < 2; ++k) {
      const bool fit = (r + k) % 2 == 0;
      const TRun run = Child(self, "mainlist", fit ? "fitted" : "plain");
      if (!run.ok)
        return 1;
      (fit ? fitted : plain).Add(run);
    }
  std::printf("main list of 20,000 scraps filled and shown, columns fitted, CPU: %.1f ms\n",
              Median(fitted.cpu));
  std::printf("main list of 20,000 scraps filled and shown, columns not fitted, CPU: %.1f ms\n",
              Median(plain.cpu));
  std::printf("main list of 20,000 scraps filled and shown, CPU vs not fitted: %.2f\n",
              Median(fitted.cpu) / Median(plain.cpu));
  std::fflush(stdout);
  return 0;
}
