// The archive layer against bsdtar, each figure from a fresh process (this
// program started again as a child, timing its work from its start; bsdtar
// timed as a whole process), the two alternating, medians of ARCBENCH_RUNS
// (default 7):
// - the layer's listing (TArchiveFile open, find-first, find-next to the
//   end) of 50,000 small members in a ZIP and in a tar.gz, and of a tar.gz
//   of about 100 MB of real files (/usr/include, /usr/share/doc,
//   /usr/lib/python3*), against `bsdtar -tf`;
// - the member list view (offscreen, shown and painted first) filled with
//   the 50,000 members of the ZIP and of the tar.gz, until setting the
//   archive's name returns with every row in (the rows painted meanwhile
//   included), against `bsdtar -tf`;
// - one member from the end of that tar.gz written to a file, against
//   `bsdtar -xOf`.
// Wall time is the figure; CPU time (user + system) is printed too. The
// archives are made once and kept in ARCBENCH_DATA (default build/arcbench
// beside this program's folder); ARCBENCH_PARTS picks "small", "real"
// (default both).
// Prints "<figure>: <median> <unit>" and "<figure> vs bsdtar: <ratio>".

#include "ArcBackend.h"
#include "ArcCommandLine.h"
#include "ArcMemberExtract.h"
#include "Archives.h"
#include "MembersArchive.h"
#include "ProcessRun.h"
#include "ZyArcFileListView.h"

#include <QApplication>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using zybench::Median;
using zybench::NowMs;
using zybench::SelfCpuMs;
using TRun = zybench::TProcessRun;

constexpr int kMembers = zybench::kArchiveMembers;
constexpr const char *kChildFlag = "--arcbench-child";

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TRun Spawn(const std::vector<std::string> &args, std::string *out) {
  return zybench::RunProcess(args, out);
}

// One of our figures, from a fresh process of this program.
TRun Child(const std::string &self, const std::vector<std::string> &args) {
  std::vector<std::string> all = {self, kChildFlag};
  all.insert(all.end(), args.begin(), args.end());
  std::string out;
  const TRun whole = Spawn(all, &out);
  TRun run;
  run.ok = whole.ok && std::sscanf(out.c_str(), "%lf %lf", &run.cpuMs, &run.wallMs) == 2;
  if (!run.ok)
    std::fprintf(stderr, "%s %s failed: %s\n", args[0].c_str(), args[1].c_str(), out.c_str());
  return run;
}

// --- the children -------------------------------------------------------

int Report(double cpu0, double wall0) {
  std::printf("%.3f %.3f\n", SelfCpuMs() - cpu0, NowMs() - wall0);
  return 0;
}

int ChildList(const std::string &archive, int expected) {
  const double cpu0 = SelfCpuMs(), wall0 = NowMs();
  zyarc::TArchiveFile af;
  af.SetFileName(archive);
  af.OpenArchive(0, 0);
  zyarc::TArchiveEntryInfo e;
  int count = 0, rc;
  for (rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e))
    ++count;
  af.CloseArchive();
  if (rc != zyarc::kArcEndOfList || (expected > 0 && count != expected)) {
    std::printf("listed %d members, ended with %d\n", count, rc);
    return 1;
  }
  return Report(cpu0, wall0);
}

int ChildView(int argc, char **argv, const std::string &archive) {
  QApplication app(argc, argv);
  zyarc::TZyArcFileListView view;
  view.resize(1000, 700);
  view.show();
  // The window is on screen and painted before an archive is chosen.
  for (const double until = NowMs() + 100; NowMs() < until;)
    QCoreApplication::processEvents();
  const double cpu0 = SelfCpuMs(), wall0 = NowMs();
  view.SetFileName(QString::fromStdString(archive));
  const double cpu = SelfCpuMs() - cpu0, wall = NowMs() - wall0;
  if (view.RowCount() != kMembers) {
    std::printf("the view shows %d rows\n", view.RowCount());
    return 1;
  }
  std::printf("%.3f %.3f\n", cpu, wall);
  return 0;
}

int ChildMember(const std::string &archive, const std::string &member, const std::string &root) {
  const double cpu0 = SelfCpuMs(), wall0 = NowMs();
  std::string message;
  const int rc =
      zyarc::ExtractMemberFile(zyarc::TArcDialect::Tar, archive, member, root, nullptr, message);
  if (rc != 0) {
    std::printf("member not extracted: %d %s\n", rc, message.c_str());
    return 1;
  }
  return Report(cpu0, wall0);
}

int ChildMain(int argc, char **argv) {
  const std::string what = argv[2];
  if (what == "list")
    return ChildList(argv[3], argc > 4 ? std::atoi(argv[4]) : 0);
  if (what == "view")
    return ChildView(1, argv, argv[3]);
  if (what == "member" && argc > 5)
    return ChildMember(argv[3], argv[4], argv[5]);
  return 2;
}

// --- the parent ---------------------------------------------------------

// The tar.gz of real files, made with GNU tar and gzip as such files are.
void MakeReal(const std::string &path) {
  if (Exists(path))
    return;
  const double t0 = NowMs();
  const std::string part = path + ".part";
  std::vector<std::string> args = {"/usr/bin/tar", "--create",     "--gzip", "--file",
                                   part,           "--directory",  "/",      "--ignore-failed-read",
                                   "usr/include",  "usr/share/doc"};
  for (const auto &e : std::filesystem::directory_iterator("/usr/lib"))
    if (e.path().filename().string().rfind("python3", 0) == 0 && e.is_directory() &&
        !e.is_symlink())
      args.push_back("usr/lib/" + e.path().filename().string());
  Spawn(args, nullptr);
  std::rename(part.c_str(), path.c_str());
  std::fprintf(stderr, "made %s (%.0f MB) in %.1f s\n", path.c_str(),
               std::filesystem::file_size(path) / 1e6, (NowMs() - t0) / 1000);
}

// The last member of the archive that is a file, and how many members
// the layer lists.
std::string LastFile(const std::string &archive, int &count) {
  zyarc::TArchiveFile af;
  af.SetFileName(archive);
  af.OpenArchive(0, 0);
  zyarc::TArchiveEntryInfo e;
  std::string last;
  count = 0;
  for (int rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e)) {
    ++count;
    if (e.Attribute[0] == '-')
      last.assign(e.FileName, strnlen(e.FileName, sizeof e.FileName));
  }
  af.CloseArchive();
  return last;
}

struct TFigure {
  std::string label, tool;
  std::vector<std::string> childArgs, toolArgs;
  std::vector<double> ownWall, ownCpu, toolWall, toolCpu;
};

} // namespace

int main(int argc, char **argv) {
  if (argc > 3 && std::strcmp(argv[1], kChildFlag) == 0) {
    if (!std::getenv("QT_QPA_PLATFORM"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return ChildMain(argc, argv);
  }
  const char *bsdtar = "/usr/bin/bsdtar";
  if (access(bsdtar, X_OK) != 0) {
    std::fprintf(stderr, "bsdtar is missing (libarchive-tools)\n");
    return 1;
  }
  char self[4096];
  const ssize_t selfSize = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfSize <= 0)
    return 1;
  self[selfSize] = 0;
  const char *dataEnv = std::getenv("ARCBENCH_DATA");
  const std::string data =
      dataEnv && *dataEnv
          ? dataEnv
          : std::filesystem::path(self).parent_path().parent_path().string() + "/arcbench-data";
  std::filesystem::create_directories(data);
  const char *runsEnv = std::getenv("ARCBENCH_RUNS");
  const int runs = runsEnv && std::atoi(runsEnv) > 0 ? std::atoi(runsEnv) : 7;
  const char *partsEnv = std::getenv("ARCBENCH_PARTS");
  const std::string parts = partsEnv ? partsEnv : "small real";

  std::vector<TFigure> figures;
  const std::string n = std::to_string(kMembers);
  if (parts.find("small") != std::string::npos) {
    const std::string zip = data + "/members50k.zip", tgz = data + "/members50k.tar.gz";
    zybench::MakeMembersArchive(zip, true, true);
    zybench::MakeMembersArchive(tgz, false);
    figures.push_back({"listing of 50,000 members, zip",
                       "bsdtar -tf",
                       {"list", zip, n},
                       {bsdtar, "-tf", zip},
                       {},
                       {},
                       {},
                       {}});
    figures.push_back({"listing of 50,000 members, tar.gz",
                       "bsdtar -tf",
                       {"list", tgz, n},
                       {bsdtar, "-tf", tgz},
                       {},
                       {},
                       {},
                       {}});
    figures.push_back({"member list view filled with 50,000 members, zip",
                       "bsdtar -tf",
                       {"view", zip},
                       {bsdtar, "-tf", zip},
                       {},
                       {},
                       {},
                       {}});
    figures.push_back({"member list view filled with 50,000 members, tar.gz",
                       "bsdtar -tf",
                       {"view", tgz},
                       {bsdtar, "-tf", tgz},
                       {},
                       {},
                       {},
                       {}});
  }
  std::string outDir;
  if (parts.find("real") != std::string::npos) {
    const std::string real = data + "/real-files.tar.gz";
    MakeReal(real);
    int count = 0;
    const std::string last = LastFile(real, count);
    if (last.empty()) {
      std::fprintf(stderr, "%s lists no file\n", real.c_str());
      return 1;
    }
    std::fprintf(stderr, "%s: %d members, the last file %s\n", real.c_str(), count, last.c_str());
    const std::string mb = std::to_string((std::filesystem::file_size(real) + 500000) / 1000000);
    char tmpl[] = "/tmp/arcbench-out-XXXXXX";
    if (!mkdtemp(tmpl))
      return 1;
    outDir = tmpl;
    figures.push_back({"listing of a " + mb + " MB tar.gz of real files",
                       "bsdtar -tf",
                       {"list", real, std::to_string(count)},
                       {bsdtar, "-tf", real},
                       {},
                       {},
                       {},
                       {}});
    figures.push_back({"one member from the end of a " + mb + " MB tar.gz",
                       "bsdtar -xOf",
                       {"member", real, last, outDir},
                       {bsdtar, "-xOf", real, last},
                       {},
                       {},
                       {},
                       {}});
  }

  for (int r = 0; r < runs; ++r)
    for (TFigure &f : figures)
      for (int k = 0; k < 2; ++k) {
        const bool tool = (r + k) % 2 == 0;
        const TRun run = tool ? Spawn(f.toolArgs, nullptr) : Child(self, f.childArgs);
        if (!run.ok)
          return 1;
        (tool ? f.toolWall : f.ownWall).push_back(run.wallMs);
        (tool ? f.toolCpu : f.ownCpu).push_back(run.cpuMs);
      }
  if (!outDir.empty())
    std::filesystem::remove_all(outDir);

  for (const TFigure &f : figures) {
    std::printf("%s: %.1f ms\n", f.label.c_str(), Median(f.ownWall));
    std::printf("%s, %s: %.1f ms\n", f.label.c_str(), f.tool.c_str(), Median(f.toolWall));
    std::printf("%s vs bsdtar: %.2f\n", f.label.c_str(), Median(f.ownWall) / Median(f.toolWall));
    std::printf("%s, CPU: %.1f ms\n", f.label.c_str(), Median(f.ownCpu));
    std::printf("%s, CPU vs bsdtar: %.2f\n", f.label.c_str(), Median(f.ownCpu) / Median(f.toolCpu));
  }
  return 0;
}
