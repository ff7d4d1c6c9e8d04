// Large-text viewer figures on the offscreen platform: a 100 MB Shift-JIS
// file of 2 million Japanese lines (made here), opened without wrapping, with
// WrapByte 80 and with pixel wrapping; one 5 MB line against 5 MB of ordinary
// lines; 1,000 page-downs; FindText for a hit on the last line; a 10 MB UTF-8
// memo of characters CP932 lacks against one of Japanese; open to first paint
// and peak memory of 90 MB files (Shift-JIS, UTF-8 Japanese, UTF-8 Korean)
// against one iconv pass over the same file.
//
// Each open runs in a child process of its own so that its resident memory
// is not mixed with another's. Prints "<figure>: <median> <unit>" and
// "<figure> vs iconv: <ratio>". "open [kind]" runs only the 90 MB figures (of one kind);
// BIGVIEWBENCH_RUNS sets how many runs each takes.

#include "BigView.h"
#include "lib/platform/SjisCodec.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kLines = 2000000;

const char *const kMarker = "最終行の目印テキスト";

// A size of /proc/self/status in kB: "VmRSS:" now, "VmHWM:" the peak so far.
long StatusKb(const std::string &field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == field) {
      long kb = 0;
      in >> kb;
      return kb;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

// CPU time (user and system) in ms of this process, or of its children
// waited for.
double CpuMs(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long RssKb() {
  return StatusKb("VmRSS:");
}

long PeakKb() {
  return StatusKb("VmHWM:");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Rng {
  unsigned long long s = 88172645463325252ull;
  unsigned Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<unsigned>(s >> 11);
  }
};

// One Japanese character (2 bytes) or now and then ASCII.
void AppendChar(std::string &out, Rng &r) {
  unsigned k = r.Next() % 100;
  if (k < 8) {
    out += static_cast<char>('a' + r.Next() % 26);
    return;
  }
  unsigned lead, trail;
  if (k < 40) { // hiragana
    lead = 0x82;
    trail = 0x9F + r.Next() % 83;
  } else if (k < 55) { // katakana
    lead = 0x83;
    trail = 0x40 + r.Next() % 63;
  } else { // level-1 kanji
    lead = 0x89 + r.Next() % 15;
    trail = 0x40 + r.Next() % 188;
    if (trail >= 0x7F)
      ++trail;
  }
  out += static_cast<char>(lead);
  out += static_cast<char>(trail);
}

std::string JapaneseLine(Rng &r, std::size_t bytes) {
  std::string line;
  while (line.size() + 1 < bytes)
    AppendChar(line, r);
  return line;
}

void MakeBigFile(const QString &name) {
  std::FILE *f = std::fopen(name.toLocal8Bit().constData(), "wb");
  Rng r;
  std::string line;
  for (int i = 0; i < kLines - 1; ++i) {
    line = JapaneseLine(r, 27 + r.Next() % 50); // 51 bytes on average: 100 MiB in all
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
  }
  zy::TSjisUserTable codes;
  line = "last line " + zy::Utf8ToSjis(kMarker, codes) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

// A UTF-8 memo of about 10 MB: Korean with accented Latin and emoji (none of
// them in CP932), or Japanese.
void MakeUtf8File(const QString &name, bool lacking) {
  const std::string line = lacking ? "한국어 텍스트입니다. Café résumé naïve ☕ ✔ 这个 𠮷\r\n"
                                   : "日本語のテキストです。漢字とかなの文章、ABC 123。\r\n";
  std::string text;
  while (text.size() < (10u << 20))
    text += line;
  std::ofstream(name.toLocal8Bit().constData(), std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

QFont ViewFont() {
  QFont font("Noto Sans CJK JP");
  font.setPixelSize(16);
  return font;
}

// A view as the main window sets it up, 1000 x 700 on screen.
void SetUp(zy::TBigView &v, const QString &mode) {
  v.setFont(ViewFont());
  v.SetScrollBar(zy::ssBoth);
  v.SetWordWrap(mode != "nowrap");
  v.SetWrapByte(mode == "wrapbyte" ? 80 : 0);
  v.resize(1000, 700);
  v.show();
  QApplication::processEvents();
}

// Child: open the file in one mode; prints "<open ms> <rss delta kB>
// <ms per size change> [<page-down ms> <find ms> <found>]", or with "peak"
// "<open ms> <peak rss delta kB> <whole process's peak rss kB>".
int RunOpen(const QString &mode, const QString &file, bool extras, bool peak = false) {
  zy::TBigView v;
  SetUp(v, mode);
  const long before = RssKb();
  QElapsedTimer t;
  const double cpuBefore = CpuMs();
  t.start();
  v.LoadFromFile(file);
  v.viewport()->repaint();
  const double openMs = t.nsecsElapsed() / 1e6;
  if (peak) {
    // Private: less the pages mapped from files (the libraries), which the
    // open does not change.
    std::printf("%.1f %ld %ld %.1f %ld\n", openMs, PeakKb() - before, PeakKb(), CpuMs() - cpuBefore,
                PeakKb() - StatusKb("RssFile:") - StatusKb("RssShmem:"));
    return 0;
  }
  const long rss = RssKb() - before;
  // A size change: pixel wrapping cuts every line again, the others must
  // not touch the text.
  t.restart();
  for (int i = 0; i < 5; ++i) {
    v.resize(i % 2 ? 1000 : 900, 700);
    QApplication::processEvents();
  }
  const double resizeMs = t.nsecsElapsed() / 1e6 / 5;
  std::printf("%.1f %ld %.2f", openMs, rss, resizeMs);
  if (extras) {
    t.restart();
    for (int i = 0; i < 1000; ++i) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
      QApplication::sendEvent(&v, &key);
    }
    const double pageMs = t.nsecsElapsed() / 1e6;
    int line = 0, column = 1;
    t.restart();
    const int found = v.FindText(v.Lines().NeedleBytes(kMarker).value_or(""), line, 0, column);
    const double findMs = t.nsecsElapsed() / 1e6;
    std::printf(" %.1f %.1f %d", pageMs, findMs, found && line == v.ViewLineCount() - 1);
  }
  std::printf("\n");
  return 0;
}

double LayoutMs(const std::string &text) {
  zy::TBigView v;
  SetUp(v, "pixel");
  QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  QElapsedTimer t;
  t.start();
  v.LoadFromStream(buf);
  v.viewport()->repaint();
  return t.nsecsElapsed() / 1e6;
}

// UTF-8 memos, each opened in a fresh process.
int Utf8Figures(const QTemporaryDir &dir) {
  for (const bool lacking : {true, false}) {
    const QString name = dir.filePath(lacking ? "lacking.txt" : "japanese.txt");
    MakeUtf8File(name, lacking);
    std::vector<double> open;
    for (int run = 0; run < kRuns; ++run) {
      QProcess p;
      p.start(QCoreApplication::applicationFilePath(), {"--open", "nowrap", name});
      p.waitForFinished(-1);
      open.push_back(QString::fromLatin1(p.readAllStandardOutput()).split(' ')[0].toDouble());
    }
    std::printf("open to first paint, 10 MB UTF-8 memo, %s: %.0f ms\n",
                lacking ? "characters CP932 lacks" : "Japanese", Median(open));
  }
  return 0;
}

// Runs this program as a child with args; the fields it prints, none when
// it printed fewer than `fields`.
QStringList RunChild(const QStringList &args, int fields) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), args);
  p.waitForFinished(-1);
  const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(' ');
  if (f.size() >= fields)
    return f;
  std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
  return {};
}

// About 90 MB of text: Japanese lines as Shift-JIS or UTF-8, or Korean
// lines (UTF-8) of 5,000 distinct syllables, as a long Korean text has.
void MakeLargeFile(const QString &name, const std::string &kind) {
  std::ofstream out(name.toLocal8Bit().constData(), std::ios::binary);
  Rng r;
  std::size_t size = 0;
  std::string line;
  while (size < (90u << 20)) {
    if (kind == "korean") {
      line.clear();
      const unsigned n = 10 + r.Next() % 30;
      for (unsigned i = 0; i < n; ++i) {
        if (r.Next() % 5 == 0) {
          line += ' ';
          continue;
        }
        const char32_t c = 0xAC00 + (r.Next() % 5000) * 2;
        line += static_cast<char>(0xE0 | c >> 12);
        line += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        line += static_cast<char>(0x80 | (c & 0x3F));
      }
    } else {
      line = JapaneseLine(r, 27 + r.Next() % 50);
      if (kind == "utf8")
        line = zy::SjisToUtf8Plain(line);
    }
    line += "\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    size += line.size();
  }
}

// One iconv pass over the file, in ms: the tool's own start included, as
// the viewer's child's is not.
struct TIconvRun {
  double ms, cpuMs;
};
TIconvRun IconvMs(const QString &file, bool sjis) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
  t.start();
  p.start("iconv", sjis ? QStringList{"-c", "-f", "CP932", "-t", "UTF-8", file}
                        : QStringList{"-c", "-f", "UTF-8", "-t", "CP932", file});
  p.waitForFinished(-1);
  return {t.nsecsElapsed() / 1e6, CpuMs(RUSAGE_CHILDREN) - cpuBefore};
}

// Open to first paint and peak memory of 90 MB files, each open in a fresh
// process, runs of the viewer and of iconv taking turns.
// only: one kind ("sjis", "utf8" or "korean"), or empty for all.
int LargeOpenFigures(const QTemporaryDir &dir, const QString &only = {}) {
  const int kOpenRuns = qEnvironmentVariableIntValue("BIGVIEWBENCH_RUNS") > 0
                            ? qEnvironmentVariableIntValue("BIGVIEWBENCH_RUNS")
                            : 5;
  for (const char *kind : {"sjis", "utf8", "korean"}) {
    if (!only.isEmpty() && only != kind)
      continue;
    const QString name = dir.filePath(QString("large-%1.txt").arg(kind));
    MakeLargeFile(name, kind);
    const double fileMb = QFile(name).size() / 1048576.0;
    std::vector<double> open, peak, whole, priv, cpu, iconvMs, iconvCpu;
    for (int run = 0; run < kOpenRuns; ++run) {
      const QStringList f = RunChild({"--open", "nowrap", name, "peak"}, 5);
      if (f.isEmpty())
        return 1;
      open.push_back(f[0].toDouble());
      peak.push_back(f[1].toDouble() / 1024.0);
      whole.push_back(f[2].toDouble() / 1024.0);
      cpu.push_back(f[3].toDouble());
      priv.push_back(f[4].toDouble() / 1024.0);
      const TIconvRun iconv = IconvMs(name, std::string(kind) == "sjis");
      iconvMs.push_back(iconv.ms);
      iconvCpu.push_back(iconv.cpuMs);
    }
    const char *label = std::string(kind) == "sjis"   ? "Shift-JIS"
                        : std::string(kind) == "utf8" ? "UTF-8 Japanese"
                                                      : "UTF-8 Korean";
    std::printf("open to first paint, %.0f MB %s: %.0f ms\n", fileMb, label, Median(open));
    std::printf("open to first paint, %.0f MB %s vs iconv: %.2f\n", fileMb, label,
                Median(open) / Median(iconvMs));
    std::printf("open to first paint, CPU time, %.0f MB %s: %.0f ms\n", fileMb, label, Median(cpu));
    std::printf("open to first paint, CPU time, %.0f MB %s vs iconv: %.2f\n", fileMb, label,
                Median(cpu) / Median(iconvCpu));
    std::printf("peak memory per file size, %s: %.2f x\n", label, Median(peak) / fileMb);
    std::printf("whole process's private peak memory per file size, %s: %.2f x\n", label,
                Median(priv) / fileMb);
    std::printf("whole process's peak memory per file size, %s: %.2f x\n", label,
                Median(whole) / fileMb);
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 4 && args[1] == "--open")
    return RunOpen(args[2], args[3], args.size() > 4 && args[4] == "extras",
                   args.size() > 4 && args[4] == "peak");

  QTemporaryDir dir;
  // "utf8": only the UTF-8 memo figures.
  if (args.size() >= 2 && args[1] == "utf8")
    return Utf8Figures(dir);
  if (args.size() >= 2 && args[1] == "open")
    return LargeOpenFigures(dir, args.size() >= 3 ? args[2] : QString());
  const QString file = dir.filePath("big.txt");
  MakeBigFile(file);
  const double fileMb = QFile(file).size() / 1048576.0;
  std::printf("file: %.1f MB, %d lines\n", fileMb, kLines);

  struct Mode {
    const char *name, *label;
  };
  const Mode modes[] = {
      {"nowrap", "no wrap"}, {"wrapbyte", "WrapByte 80"}, {"pixel", "pixel wrap"}};
  std::vector<double> pageMs, findMs;
  bool findOk = true;
  for (const Mode &m : modes) {
    std::vector<double> open, mem, resize;
    for (int run = 0; run < kRuns; ++run) {
      QStringList a{"--open", m.name, file};
      const bool extras = std::string(m.name) == "nowrap";
      if (extras)
        a << "extras";
      const QStringList f = RunChild(a, 3);
      if (f.isEmpty())
        return 1;
      open.push_back(f[0].toDouble());
      mem.push_back(f[1].toDouble() / 1024.0);
      resize.push_back(f[2].toDouble());
      if (extras && f.size() >= 6) {
        pageMs.push_back(f[3].toDouble());
        findMs.push_back(f[4].toDouble());
        findOk = findOk && f[5].trimmed() == "1";
      }
    }
    std::printf("open to first paint, %s: %.0f ms\n", m.label, Median(open));
    std::printf("resident memory, %s: %.0f MB\n", m.label, Median(mem));
    std::printf("resident memory per file size, %s: %.2f x\n", m.label, Median(mem) / fileMb);
    std::printf("size change, %s: %.1f ms\n", m.label, Median(resize));
  }
  std::printf("1000 page-downs: %.0f ms\n", Median(pageMs));
  std::printf("FindText hit on the last line: %.0f ms%s\n", Median(findMs),
              findOk ? "" : " (NOT FOUND)");

  Utf8Figures(dir);
  if (LargeOpenFigures(dir) != 0)
    return 1;

  // One 5 MB line against 5 MB of ordinary lines, both wrapped by pixels.
  Rng r;
  const std::string longLine = JapaneseLine(r, 5 << 20) + "\r\n";
  std::string ordinary;
  while (ordinary.size() < (5u << 20))
    ordinary += JapaneseLine(r, 26 + r.Next() % 45) + "\r\n";
  std::vector<double> lineMs, linesMs;
  for (int run = 0; run < 5; ++run) {
    lineMs.push_back(LayoutMs(longLine));
    linesMs.push_back(LayoutMs(ordinary));
  }
  std::printf("5 MB line, pixel wrap: %.0f ms\n", Median(lineMs));
  std::printf("5 MB of ordinary lines, pixel wrap: %.0f ms\n", Median(linesMs));
  std::printf("5 MB line per ordinary lines: %.2f x\n", Median(lineMs) / Median(linesMs));
  return 0;
}
