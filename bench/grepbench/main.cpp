// grepbench [-m fuzzy|exact|regex] [-l] PATTERN FILE...
//   Searches the files with TGrep, the pattern built from the UTF-8 text as the
//   program's search does; prints FILE:LINENO per matching line (with -l each
//   matching file once) and the total time on standard error.
// grepbench --print-pattern [-m MODE] PATTERN
//   Prints the processed pattern as UTF-8.
// grepbench (no arguments)
//   Builds a Shift-JIS corpus from the Japanese manual pages in a temporary
//   folder and times TGrep against `rg -j1 -E shift_jis -c` on it; times one
//   long line against the same bytes in lines, and the compiling of patterns
//   of 100,000 characters; then what --fresh times.
// grepbench --fresh
//   Times the search as the user meets it, each run a new process of this
//   program: one line of 5.6 MB against the same bytes in lines of 40
//   characters, one file and the same file five times; and one line of 45 MB
//   against `rg -j1 -E shift_jis -c`.
// grepbench --utf8
//   Times UTF-8 files (Japanese; Japanese with accented Latin and emoji;
//   Korean; a rare word in one file of 100 MB) against `rg -j1 -c` on the
//   same files, each run a new process; also part of the run without
//   arguments.
// grepbench --folders
//   Times folders of files as a user's collection holds them (Shift-JIS,
//   Japanese UTF-8, Japanese with Latin and emoji, Korean; a few hundred
//   files of ~48 KB and 10,000 of ~3 KB), each run a new process, by the
//   whole process's CPU time (user + sys) against `rg -j1 -c` (with
//   `-E shift_jis` for Shift-JIS) on the same folder, the two in turns; the
//   per-file counts of both must agree. Also part of the run without
//   arguments.
// grepbench --make-folders DIR
//   Writes those folders into DIR, for profiling.
// grepbench -c [-m MODE] PATTERN FILE...
//   Prints FILE:COUNT of matching lines per file, as `rg -c` does. A folder
//   stands for its files, in name order.

#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace zy::search;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool ParseMode(const std::string &s, TGrepMode &mode) {
  if (s == "fuzzy")
    mode = TGrepMode::Fuzzy;
  else if (s == "exact")
    mode = TGrepMode::Exact;
  else if (s == "regex")
    mode = TGrepMode::Regex;
  else
    return false;
  return true;
}

struct StopFile {};

// Searches the files; returns the number of matching lines (files with -l).
long SearchFiles(TGrep &grep, const std::vector<std::string> &files, bool listOnly, bool print) {
  long count = 0;
  std::string out;
  const std::string *current = nullptr;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &info) {
    ++count;
    if (print) {
      out += *current;
      if (!listOnly) {
        out += ':';
        out += std::to_string(info.LineNo);
      }
      out += '\n';
      if (out.size() > 65536) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
    if (listOnly)
      throw StopFile{};
  };
  for (const auto &f : files) {
    current = &f;
    try {
      grep.GrepFile(f);
    } catch (const StopFile &) {
    } catch (const EFileNotFound &e) {
      std::cerr << f << ": " << e.what() << "\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return count;
}

// Prints FILE:COUNT for each file with a matching line; returns the total.
long CountFiles(TGrep &grep, const std::vector<std::string> &files) {
  long total = 0;
  for (const auto &f : files) {
    long count = SearchFiles(grep, {f}, false, false);
    if (count > 0)
      std::printf("%s:%ld\n", f.c_str(), count);
    total += count;
  }
  return total;
}

int Usage() {
  std::cerr << "usage: grepbench [-m fuzzy|exact|regex] [-l|-c] PATTERN FILE...\n"
               "       grepbench --print-pattern [-m fuzzy|exact|regex] PATTERN\n";
  return 2;
}

// ---- the comparison run ----

std::string Gunzip(const fs::path &path) {
  std::string text;
  gzFile gz = gzopen(path.c_str(), "rb");
  if (!gz)
    return text;
  char buf[65536];
  int n;
  while ((n = gzread(gz, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(n));
  gzclose(gz);
  return text;
}

std::string ToCrLf(const std::string &s) {
  std::string out;
  out.reserve(s.size() + s.size() / 40);
  for (char c : s) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

void WriteFile(const fs::path &p, const std::string &data) {
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct Corpus {
  fs::path root;
  std::vector<std::string> files; // the multi-file corpus
  size_t corpusBytes = 0;
  std::string bigFile, lineFile;
  std::string linesFile; // the bytes of lineFile with line breaks between its parts
  size_t bigBytes = 0, lineBytes = 0;
};

struct Case {
  const char *name;
  const char *text;
  TGrepMode mode;
};
const Case kCases[] = {
    {"literal", "ディレクトリ", TGrepMode::Regex},
    {"fuzzy", "ディレクトリ", TGrepMode::Fuzzy},
    {"class", "[０-９0-9]+ *バイト", TGrepMode::Regex},
};
// Ends the single line: one match for every case, found only after the
// whole line has been read.
const char kLineEnding[] = " ディレクトリの大きさは 4096 バイト";

// One line of 2 MB: the lines of the text that no case matches, joined by
// blanks, then one match at the very end; and the same bytes with each CR LF
// kept where the line has two blanks.
void MakeSingleLine(Corpus &c, const std::string &text) {
  fs::path sample = c.root / "sample.txt";
  WriteFile(sample, text.substr(0, 3u * 1000 * 1000));
  std::vector<char> matched;
  for (const auto &k : kCases) {
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(k.text, k.mode));
    grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &info) {
      if (matched.size() <= static_cast<size_t>(info.LineNo))
        matched.resize(static_cast<size_t>(info.LineNo) + 1);
      matched[static_cast<size_t>(info.LineNo)] = 1;
    };
    grep.GrepFile(sample.string());
  }
  fs::remove(sample);
  std::string ending = TSjisAlphabet().Convert(kLineEnding);
  std::string line, lines;
  size_t pos = 0;
  for (size_t no = 1; pos < text.size() && line.size() + ending.size() < 2u * 1000 * 1000; ++no) {
    size_t lf = text.find('\n', pos);
    size_t next = lf == std::string::npos ? text.size() : lf + 1;
    if (no >= matched.size() || !matched[no]) {
      lines.append(text, pos, next - pos);
      line.append(text, pos, next - pos);
      line.back() = ' ';
      if (line.size() >= 2 && line[line.size() - 2] == '\r')
        line[line.size() - 2] = ' ';
    }
    pos = next;
  }
  line += ending;
  lines += ending;
  c.lineFile = (c.root / "oneline.txt").string();
  c.linesFile = (c.root / "lines.txt").string();
  WriteFile(c.lineFile, line);
  WriteFile(c.linesFile, lines);
  c.lineBytes = line.size();
}

Corpus MakeCorpus(const fs::path &root) {
  Corpus c;
  c.root = root;
  std::vector<std::pair<std::string, std::string>> pages; // name, CP932 text with CR LF
  for (const auto &e : fs::recursive_directory_iterator("/usr/share/man/ja")) {
    if (!e.is_regular_file() || e.path().extension() != ".gz")
      continue;
    std::string text = Gunzip(e.path());
    if (text.empty())
      continue;
    pages.emplace_back(e.path().parent_path().filename().string() + "_" + e.path().stem().string(),
                       ToCrLf(TSjisAlphabet().Convert(text)));
  }
  std::sort(pages.begin(), pages.end());
  // Three copies of each page, each file holding its page four times.
  const int copies = 3, repeat = 4;
  for (int k = 0; k < copies; ++k) {
    fs::path dir = root / ("corpus" + std::to_string(k));
    fs::create_directories(dir);
    for (const auto &[name, text] : pages) {
      std::string data;
      for (int r = 0; r < repeat; ++r)
        data += text;
      fs::path p = dir / (name + ".txt");
      WriteFile(p, data);
      c.files.push_back(p.string());
      c.corpusBytes += data.size();
    }
  }
  std::string big;
  while (big.size() < 100u * 1000 * 1000)
    for (const auto &pg : pages) {
      big += pg.second;
      if (big.size() >= 100u * 1000 * 1000)
        break;
    }
  c.bigFile = (root / "big.txt").string();
  WriteFile(c.bigFile, big);
  c.bigBytes = big.size();
  MakeSingleLine(c, big);
  return c;
}

// Runs rg and returns the total of its per-file counts.
long RunRg(const std::string &pattern, const std::vector<std::string> &targets) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<const char *> argv{"rg", "-j1",           "-E", "shift_jis",
                                   "-c", "--no-messages", "-e", pattern.c_str()};
    for (const auto &t : targets)
      argv.push_back(t.c_str());
    argv.push_back(nullptr);
    execvp("rg", const_cast<char *const *>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return -1;
  long total = 0;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos)
      nl = out.size();
    std::string lineText = out.substr(pos, nl - pos);
    size_t colon = lineText.rfind(':');
    total += std::atol(lineText.c_str() + (colon == std::string::npos ? 0 : colon + 1));
    pos = nl + 1;
  }
  return total;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Timing {
  double ours, rg;
  long oursCount, rgCount;
};

double TimeSearch(TGrep &grep, const std::vector<std::string> &files, long &count) {
  auto a = Clock::now();
  count = SearchFiles(grep, files, false, false);
  return Ms(Clock::now() - a);
}

// Our runs come before rg's: a fork between them would leave our buffers
// copy-on-write, and the next run would pay for copying them.
Timing Measure(TGrep &grep, const std::string &rgPattern, const std::vector<std::string> &files,
               const std::vector<std::string> &rgTargets, int runs, bool withRg = true) {
  std::vector<double> ours, rg;
  Timing t{0, 0, 0, 0};
  SearchFiles(grep, files, false, false); // warm-up: buffers and the lazy automaton
  for (int i = 0; i < runs; ++i)
    ours.push_back(TimeSearch(grep, files, t.oursCount));
  for (int i = 0; withRg && i < runs; ++i) {
    auto a = Clock::now();
    t.rgCount = RunRg(rgPattern, rgTargets);
    rg.push_back(Ms(Clock::now() - a));
  }
  t.ours = Median(ours);
  t.rg = withRg ? Median(rg) : 0;
  return t;
}

// The median time of one file against the median time of another, their
// runs taken in turns so that both see the same load.
double PairRatio(TGrep &grep, const std::string &a, const std::string &b, int runs) {
  std::vector<double> ta, tb;
  long count = 0;
  SearchFiles(grep, {a, b}, false, false);
  for (int i = 0; i < runs; ++i) {
    ta.push_back(TimeSearch(grep, {a}, count));
    tb.push_back(TimeSearch(grep, {b}, count));
  }
  return Median(ta) / Median(tb);
}

// Compiling patterns of 100,000 characters: each compiles or is refused as
// too complex, on any stack.
void MeasureLongPatterns() {
  constexpr size_t kLong = 100000;
  auto repeat = [](const std::string &unit, size_t bytes) {
    std::string out;
    while (out.size() + unit.size() <= bytes)
      out += unit;
    return out;
  };
  const std::string text = repeat("日本語のもじをさがす", kLong * 3 / 2); // 50,000 characters
  struct Kind {
    const char *name;
    std::string pattern;
    TGrepMode mode;
  };
  const Kind kinds[] = {
      {"exact text", text, TGrepMode::Exact},
      {"fuzzy text", text, TGrepMode::Fuzzy},
      {"nested groups", std::string(kLong / 2, '(') + "a" + std::string(kLong / 2, ')'),
       TGrepMode::Regex},
      {"alternatives", repeat("a|", kLong), TGrepMode::Regex},
      {"closures", repeat("a*", kLong), TGrepMode::Regex},
      {"octal escapes", repeat("\\0", kLong), TGrepMode::Regex},
      {"nested plus", std::string(kLong / 3, '(') + "a" + repeat(")+", kLong * 2 / 3),
       TGrepMode::Regex},
      {"explosive", "(a|b)*a" + repeat("(a|b)", kLong), TGrepMode::Regex},
  };
  for (const auto &k : kinds) {
    std::vector<double> times;
    bool refused = false;
    for (int i = 0; i < 5; ++i) {
      TGrep grep;
      auto a = Clock::now();
      try {
        ApplyGrepPattern(grep, MakeGrepPattern(k.pattern, k.mode));
      } catch (const ERegExpParser &) {
        refused = true;
      }
      times.push_back(Ms(Clock::now() - a));
    }
    std::printf("long pattern %s%s: %.1f ms\n", k.name, refused ? " (refused)" : "", Median(times));
    std::fflush(stdout);
  }
}

// A new folder for the files of a run; empty when none can be made.
fs::path MakeRoot() {
  const char *tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/grepbench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return {};
  }
  return tmpl;
}

// ---- as the user meets it: a new process for every run ----

struct ProcessRun {
  double wallMs = -1, timeMs = -1; // timeMs: the search's own figure, when it printed one
  double cpuMs = -1;               // user + sys of the whole process
  std::vector<std::string> out;    // its standard output, line by line
  long lines = -1;                 // lines written to standard output
  long rgCount = 0;                // rg -c: the sum of its counts
};

// Runs argv with its output in files under dir; the first argument is the
// program (a path, or a name looked up in PATH).
ProcessRun RunProcess(const std::vector<std::string> &args, const fs::path &dir) {
  ProcessRun r;
  const std::string out = (dir / "run.out").string(), err = (dir / "run.err").string();
  auto a = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr))
      _exit(127);
    std::vector<const char *> argv;
    for (const auto &s : args)
      argv.push_back(s.c_str());
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char *const *>(argv.data()));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.wallMs = Ms(Clock::now() - a);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    r.wallMs = -1;
    return r;
  }
  auto ms = [](const timeval &t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  std::ifstream o(out), e(err);
  std::string line;
  r.lines = 0;
  while (std::getline(o, line)) {
    ++r.lines;
    r.out.push_back(line);
    size_t colon = line.rfind(':');
    r.rgCount += std::atol(line.c_str() + (colon == std::string::npos ? 0 : colon + 1));
  }
  while (std::getline(e, line))
    if (line.starts_with("time: "))
      r.timeMs = std::atof(line.c_str() + 6);
  return r;
}

// Japanese text of the manual pages without line ends: the one line, cut
// to `bytes` at a character boundary.
std::string JapaneseText(size_t bytes) {
  std::vector<fs::path> pages;
  for (const auto &e : fs::recursive_directory_iterator("/usr/share/man/ja"))
    if (e.is_regular_file() && e.path().extension() == ".gz")
      pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  std::string text;
  while (text.size() < bytes && !pages.empty())
    for (const auto &p : pages) {
      for (char c : TSjisAlphabet().Convert(Gunzip(p)))
        if (c != '\n' && c != '\r')
          text += c;
      if (text.size() >= bytes)
        break;
    }
  size_t i = 0;
  while (i < text.size() && i < bytes)
    i += zy::IsSjisLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  text.resize(std::min(i, text.size()));
  return text;
}

// The same bytes with a line feed after every 40 characters.
std::string InLines(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = zy::IsSjisLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    out.append(text, i, n);
    i += n;
    if (++chars % 40 == 0)
      out += '\n';
  }
  return out;
}

int MeasureFresh() {
  const fs::path root = MakeRoot();
  if (root.empty())
    return 1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string text = JapaneseText(5600u * 1000);
  const std::string lineFile = (root / "line.txt").string();
  const std::string linesFile = (root / "lines.txt").string();
  const std::string hugeFile = (root / "line45.txt").string();
  WriteFile(lineFile, text);
  const std::string lines = InLines(text);
  WriteFile(linesFile, lines);
  {
    std::string huge;
    while (huge.size() + text.size() <= 45u * 1000 * 1000)
      huge += text;
    WriteFile(hugeFile, huge);
  }
  std::cerr << "fresh: one line of " << text.size() << " bytes, " << lines.size()
            << " bytes in lines of 40 characters, one line of " << fs::file_size(hugeFile)
            << " bytes\n";
  bool haveRg = RunProcess({"rg", "--version"}, root).wallMs >= 0;

  struct FreshCase {
    const char *name, *text, *mode;
  };
  const FreshCase cases[] = {
      {"regex xyzzy", "xyzzy", "regex"},
      {"fuzzy コンピューター", "コンピューター", "fuzzy"},
      {"regex [ぁ-ん]+です", "[ぁ-ん]+です", "regex"},
  };
  const int runs = 5;
  for (const auto &c : cases) {
    auto args = [&](const std::string &file, int copies) {
      std::vector<std::string> a{self, "-m", c.mode, c.text};
      for (int k = 0; k < copies; ++k)
        a.push_back(file);
      return a;
    };
    for (int copies : {1, 5}) {
      // The runs of both files in turns, so that both see the same load.
      std::vector<double> tLine, tLines;
      for (int i = 0; i < runs; ++i) {
        tLine.push_back(RunProcess(args(lineFile, copies), root).timeMs);
        tLines.push_back(RunProcess(args(linesFile, copies), root).timeMs);
      }
      std::string suffix = copies == 1 ? "" : " x" + std::to_string(copies);
      double line = Median(tLine), inLines = Median(tLines);
      std::printf("fresh %s one line%s: %.1f ms\n", c.name, suffix.c_str(), line);
      std::printf("fresh %s 40-char lines%s: %.1f ms\n", c.name, suffix.c_str(), inLines);
      std::printf("fresh %s one line vs lines per byte%s: %.2f\n", c.name, suffix.c_str(),
                  line / inLines * static_cast<double>(lines.size()) /
                      static_cast<double>(text.size()));
      std::fflush(stdout);
    }
    std::vector<double> ours, rg;
    long oursLines = 0, rgCount = 0;
    std::string rgPattern;
    {
      TGrep grep;
      TGrepMode mode = TGrepMode::Regex;
      ParseMode(c.mode, mode);
      ApplyGrepPattern(grep, MakeGrepPattern(c.text, mode));
      rgPattern = zy::SjisToUtf8(grep.ProcessedPattern(), grep.Alphabet());
    }
    for (int i = 0; i < runs; ++i) {
      ProcessRun o = RunProcess(args(hugeFile, 1), root);
      ours.push_back(o.wallMs);
      oursLines = o.lines;
      if (haveRg) {
        ProcessRun r = RunProcess(
            {"rg", "-j1", "-E", "shift_jis", "-c", "--no-messages", "-e", rgPattern, hugeFile},
            root);
        rg.push_back(r.wallMs);
        rgCount = r.rgCount;
      }
    }
    std::printf("fresh %s 45MB line: %.1f ms\n", c.name, Median(ours));
    if (haveRg) {
      std::printf("fresh %s 45MB line vs rg: %.2f\n", c.name, Median(ours) / Median(rg));
      if (oursLines != rgCount)
        std::fprintf(stderr, "%s: 45MB line: %ld matching lines, rg %ld\n", c.name, oursLines,
                     rgCount);
    }
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

// ---- UTF-8 files against rg on the same bytes ----

// The manual pages of a language, as they are (UTF-8), one after another.
std::string ManPages(const std::string &lang) {
  std::vector<fs::path> pages;
  for (const auto &e : fs::recursive_directory_iterator("/usr/share/man/" + lang))
    if (e.is_regular_file() && e.path().extension() == ".gz")
      pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  std::string text;
  for (const auto &p : pages)
    text += Gunzip(p);
  return text;
}

std::string RepeatTo(const std::string &text, size_t bytes) {
  std::string out;
  if (text.empty())
    return out;
  out.reserve(bytes + text.size());
  while (out.size() < bytes)
    out += text;
  return out;
}

// Japanese lines, French lines and lines with emoji, in turns.
std::string Mixed(const std::string &ja, const std::string &fr, size_t bytes) {
  // The next line of the text from pos, over and over again.
  auto nextLine = [&](const std::string &text, size_t &pos, std::string &out) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) {
      pos = 0;
      lf = text.find('\n');
    }
    out.append(text, pos, lf + 1 - pos);
    pos = lf + 1;
  };
  std::string out;
  out.reserve(bytes + 4096);
  size_t a = 0, b = 0, n = 0;
  const char *emoji[] = {"☕ 休憩 😀\n", "résumé ✔ 完了 🎉\n", "Zürich → 東京 🚄\n"};
  while (out.size() < bytes) {
    for (int k = 0; k < 3; ++k)
      nextLine(ja, a, out);
    nextLine(fr, b, out);
    out += emoji[n++ % 3];
  }
  return out;
}

int MeasureUtf8() {
  const fs::path root = MakeRoot();
  if (root.empty())
    return 1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string ja = ManPages("ja"), ko = ManPages("ko"), fr = ManPages("fr");
  const size_t size = 30u * 1000 * 1000;
  struct File {
    const char *name;
    std::string text;
  } files[] = {
      {"japanese", RepeatTo(ja, size)},
      {"mixed", Mixed(ja, fr, size)},
      {"korean", RepeatTo(ko, size)},
      {"big",
       RepeatTo(ja, 50u * 1000 * 1000) + "the rare word xyzzy\n" + RepeatTo(ja, 50u * 1000 * 1000)},
  };
  for (const auto &f : files)
    WriteFile(root / (std::string(f.name) + ".txt"), f.text);
  struct Utf8Case {
    const char *name, *file, *pattern;
  };
  const Utf8Case cases[] = {
      {"Japanese literal", "japanese", "ディレクトリ"},
      {"Japanese class", "japanese", "[０-９0-9]+ *バイト"},
      {"Japanese, Latin and emoji: accented", "mixed", "système"},
      {"Japanese, Latin and emoji: emoji", "mixed", "☕ 休憩"},
      {"Japanese, Latin and emoji: Japanese", "mixed", "ディレクトリ"},
      {"Korean", "korean", "파일"},
      {"Korean class", "korean", "[가-힣]+ 파일"},
      {"rare word in 100MB", "big", "xyzzy"},
  };
  bool haveRg = RunProcess({"rg", "--version"}, root).wallMs >= 0;
  const int runs = 7;
  for (const auto &c : cases) {
    const std::string file = (root / (std::string(c.file) + ".txt")).string();
    std::vector<double> ours, rg;
    long oursCount = 0, rgCount = 0;
    // Runs in turns, so that both see the same load.
    for (int i = 0; i < runs; ++i) {
      ProcessRun o = RunProcess({self, "-c", "-m", "regex", c.pattern, file}, root);
      ours.push_back(o.wallMs);
      oursCount = o.rgCount;
      if (haveRg) {
        ProcessRun r =
            RunProcess({"rg", "-j1", "-c", "--no-messages", "-e", c.pattern, file}, root);
        rg.push_back(r.wallMs);
        rgCount = r.rgCount;
      }
    }
    std::printf("utf8 %s: %.1f ms\n", c.name, Median(ours));
    if (haveRg) {
      std::printf("utf8 %s vs rg: %.2f\n", c.name, Median(ours) / Median(rg));
      if (oursCount != rgCount)
        std::fprintf(stderr, "utf8 %s: %ld matching lines, rg %ld\n", c.name, oursCount, rgCount);
    }
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

// ---- folders of files, as a collection holds them ----

// The text cut at line ends into count files of about bytes each (the text
// taken again from its start when it runs out), written to dir.
void WriteFolder(const fs::path &dir, const std::string &text, size_t count, size_t bytes) {
  fs::create_directories(dir);
  size_t pos = 0;
  for (size_t k = 0; k < count; ++k) {
    std::string data;
    while (data.size() < bytes) {
      if (pos >= text.size())
        pos = 0;
      size_t lf = text.find('\n', pos + std::min(bytes - data.size(), text.size() - pos) - 1);
      size_t next = lf == std::string::npos ? text.size() : lf + 1;
      data.append(text, pos, next - pos);
      pos = next;
    }
    char name[32];
    std::snprintf(name, sizeof name, "f%05zu.txt", k);
    WriteFile(dir / name, data);
  }
}

// The folders of MeasureFolders, in root.
void MakeFolders(const fs::path &root) {
  const std::string ja = ManPages("ja"), ko = ManPages("ko"), fr = ManPages("fr");
  const std::string sjis = ToCrLf(TSjisAlphabet().Convert(ja));
  struct Folder {
    const char *name;
    const std::string *text;
    size_t count, bytes;
  };
  const std::string mixed = Mixed(ja, fr, 30u * 1000 * 1000);
  const Folder folders[] = {
      {"sjis", &sjis, 600, 48000},   {"sjis-small", &sjis, 10000, 3000},
      {"japanese", &ja, 600, 48000}, {"japanese-small", &ja, 10000, 3000},
      {"mixed", &mixed, 600, 48000}, {"korean", &ko, 600, 48000},
  };
  for (const auto &f : folders)
    WriteFolder(root / f.name, *f.text, f.count, f.bytes);
}

int MeasureFolders() {
  const fs::path root = MakeRoot();
  if (root.empty())
    return 1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  if (RunProcess({"rg", "--version"}, root).wallMs < 0) {
    std::cerr << "rg not found: no folder figures\n";
    return 0;
  }
  MakeFolders(root);
  std::cerr << "folders: 600 files of ~48 KB, 10,000 of ~3 KB\n";
  struct FolderCase {
    const char *name, *folder, *pattern;
    bool sjis;
  };
  const FolderCase cases[] = {
      {"Shift-JIS literal", "sjis", "ディレクトリ", true},
      {"Shift-JIS class", "sjis", "[０-９0-9]+ *バイト", true},
      {"Shift-JIS small files literal", "sjis-small", "ディレクトリ", true},
      {"Japanese literal", "japanese", "ディレクトリ", false},
      {"Japanese class", "japanese", "[０-９0-9]+ *バイト", false},
      {"Japanese small files literal", "japanese-small", "ディレクトリ", false},
      {"mixed accented", "mixed", "système", false},
      {"mixed emoji", "mixed", "☕ 休憩", false},
      {"mixed Japanese", "mixed", "ディレクトリ", false},
      {"Korean literal", "korean", "파일", false},
      {"Korean class", "korean", "[가-힣]+ 파일", false},
  };
  const int runs = 7;
  for (const auto &c : cases) {
    const std::string dir = (root / c.folder).string();
    std::vector<std::string> rgArgs{"rg", "-j1", "-c", "--no-messages"};
    if (c.sjis)
      rgArgs.insert(rgArgs.end(), {"-E", "shift_jis"});
    rgArgs.insert(rgArgs.end(), {"-e", c.pattern, dir});
    std::vector<double> ours, rg;
    std::vector<std::string> oursOut, rgOut;
    // In turns, so that both see the same load.
    for (int i = 0; i < runs; ++i) {
      ProcessRun o = RunProcess({self, "-c", "-m", "regex", c.pattern, dir}, root);
      ProcessRun r = RunProcess(rgArgs, root);
      ours.push_back(o.cpuMs);
      rg.push_back(r.cpuMs);
      oursOut = std::move(o.out);
      rgOut = std::move(r.out);
    }
    std::sort(oursOut.begin(), oursOut.end());
    std::sort(rgOut.begin(), rgOut.end());
    std::printf("folder %s: %.1f ms\n", c.name, Median(ours));
    std::printf("folder %s vs rg: %.2f\n", c.name, Median(ours) / Median(rg));
    if (oursOut != rgOut || oursOut.empty())
      std::fprintf(stderr, "folder %s: per-file counts differ from rg's (%zu files, rg %zu)\n",
                   c.name, oursOut.size(), rgOut.size());
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

int RunComparison() {
  const fs::path root = MakeRoot();
  if (root.empty())
    return 1;
  auto t0 = Clock::now();
  Corpus corpus = MakeCorpus(root);
  std::cerr << "corpus: " << corpus.files.size() << " files, " << corpus.corpusBytes / 1000000
            << " MB; one file of " << corpus.bigBytes / 1000000 << " MB; one line of "
            << corpus.lineBytes / 1000000 << " MB (" << static_cast<int>(Ms(Clock::now() - t0))
            << " ms to make)\n";
  bool haveRg = RunRg("x", {corpus.lineFile}) >= 0;
  if (!haveRg)
    std::cerr << "rg not found: figures without the comparison\n";

  const int runs = 5;
  for (const auto &c : kCases) {
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.text, c.mode));
    std::string rgPattern = zy::SjisToUtf8(grep.ProcessedPattern(), grep.Alphabet());
    std::vector<std::string> corpusDirs;
    for (int k = 0; k < 3; ++k)
      corpusDirs.push_back((root / ("corpus" + std::to_string(k))).string());

    Timing tc = Measure(grep, rgPattern, corpus.files, corpusDirs, runs, haveRg);
    Timing tb = Measure(grep, rgPattern, {corpus.bigFile}, {corpus.bigFile}, runs, haveRg);
    Timing tl =
        Measure(grep, rgPattern, {corpus.lineFile}, {corpus.lineFile}, 4 * runs + 1, haveRg);
    std::printf("%s corpus: %.1f ms\n", c.name, tc.ours);
    if (haveRg)
      std::printf("%s corpus vs rg: %.2f\n", c.name, tc.ours / tc.rg);
    std::printf("%s 100MB file: %.1f ms\n", c.name, tb.ours);
    if (haveRg)
      std::printf("%s 100MB file vs rg: %.2f\n", c.name, tb.ours / tb.rg);
    double perByteCorpus = tc.ours / static_cast<double>(corpus.corpusBytes);
    double perByteBig = tb.ours / static_cast<double>(corpus.bigBytes);
    double perByteLine = tl.ours / static_cast<double>(corpus.lineBytes);
    std::printf("%s single line: %.2f ms\n", c.name, tl.ours);
    if (haveRg)
      std::printf("%s single line vs rg: %.2f\n", c.name, tl.ours / tl.rg);
    std::printf("%s single line per byte vs corpus: %.2f\n", c.name, perByteLine / perByteCorpus);
    std::printf("%s single line per byte vs 100MB file: %.2f\n", c.name, perByteLine / perByteBig);
    std::printf("%s one line vs lines per byte: %.2f\n", c.name,
                PairRatio(grep, corpus.lineFile, corpus.linesFile, 4 * runs + 1));
    if (haveRg &&
        (tc.oursCount != tc.rgCount || tb.oursCount != tb.rgCount || tl.oursCount != tl.rgCount))
      std::fprintf(stderr,
                   "%s: matching lines differ: corpus %ld vs rg %ld, file %ld vs rg %ld, "
                   "line %ld vs rg %ld\n",
                   c.name, tc.oursCount, tc.rgCount, tb.oursCount, tb.rgCount, tl.oursCount,
                   tl.rgCount);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  MeasureLongPatterns();
  if (int rc = MeasureUtf8())
    return rc;
  if (int rc = MeasureFolders())
    return rc;
  return MeasureFresh();
}

// Adds the regular files of a folder and of its folders, in name order, as
// a search of a folder finds them: read by names and entry types, no path
// object or status per file.
void AddFolder(const std::string &dir, std::vector<std::string> &files) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  std::vector<std::pair<std::string, bool>> entries; // name, is a folder
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    if (e->d_type == DT_REG || e->d_type == DT_DIR)
      entries.emplace_back(name, e->d_type == DT_DIR);
  }
  closedir(d);
  std::sort(entries.begin(), entries.end());
  for (const auto &[name, folder] : entries) {
    if (folder)
      AddFolder(dir + "/" + name, files);
    else
      files.push_back(dir + "/" + name);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 1)
    return RunComparison();
  if (argc == 2 && std::string(argv[1]) == "--fresh")
    return MeasureFresh();
  if (argc == 2 && std::string(argv[1]) == "--utf8")
    return MeasureUtf8();
  if (argc == 2 && std::string(argv[1]) == "--folders")
    return MeasureFolders();
  if (argc == 3 && std::string(argv[1]) == "--make-folders") {
    MakeFolders(argv[2]);
    return 0;
  }
  TGrepMode mode = TGrepMode::Fuzzy;
  bool listOnly = false, printPattern = false, countOnly = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-m" && i + 1 < argc) {
      if (!ParseMode(argv[++i], mode))
        return Usage();
    } else if (a == "-l") {
      listOnly = true;
    } else if (a == "-c") {
      countOnly = true;
    } else if (a == "--print-pattern") {
      printPattern = true;
    } else if (a == "--") {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc)
    return Usage();
  std::string pattern = argv[i++];
  TGrep grep;
  try {
    ApplyGrepPattern(grep, MakeGrepPattern(pattern, mode));
  } catch (const ERegExpParser &e) {
    std::cerr << "pattern error at " << e.Position << ": " << e.what() << "\n";
    return 2;
  }
  if (printPattern) {
    std::cout << zy::SjisToUtf8(grep.ProcessedPattern(), grep.Alphabet()) << "\n";
    return 0;
  }
  if (i >= argc)
    return Usage();
  std::vector<std::string> files;
  for (; i < argc; ++i) {
    std::error_code ec;
    if (!fs::is_directory(argv[i], ec)) {
      files.emplace_back(argv[i]);
      continue;
    }
    AddFolder(argv[i], files);
  }
  auto start = Clock::now();
  long count = countOnly ? CountFiles(grep, files) : SearchFiles(grep, files, listOnly, true);
  std::fflush(stdout);
  std::cerr << "time: " << Ms(Clock::now() - start) << " ms\n";
  return count > 0 ? 0 : 1;
}
