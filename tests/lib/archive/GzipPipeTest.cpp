// A gzip-compressed tar read through the inflating thread gives what
// libarchive's own gzip filter gives: the same members, bytes and errors.
// No thread outlives the reader.

#include "GzipPipe.h"
#include "ArcBackend.h"
#include "ArcMemberExtract.h"
#include "ArcTestFixture.h"
#include "LibArchiveReader.h"
#include "support/TestEnv.h"

#include <archive.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace zyarc;
using arctest::TMember;

namespace {

// Sets the pipe's threshold for a scope.
class TPipeFrom {
public:
  explicit TPipeFrom(std::int64_t bytes) : old_(GzipPipeThreshold()) {
    SetGzipPipeThreshold(bytes);
  }
  ~TPipeFrom() { SetGzipPipeThreshold(old_); }

private:
  std::int64_t old_;
};

constexpr std::int64_t kNever = INT64_MAX;

// A gzip member; with a header that names, comments and checks itself when
// full is set.
std::string Gzip(const std::string &bytes, bool full = false) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header h{};
  char name[] = "part.tar", comment[] = "a comment";
  unsigned char extra[] = "XY\4\0abcd";
  if (full) {
    h.name = reinterpret_cast<Bytef *>(name);
    h.comment = reinterpret_cast<Bytef *>(comment);
    h.extra = extra;
    h.extra_len = 8;
    h.hcrc = 1;
    EXPECT_EQ(deflateSetHeader(&z, &h), Z_OK);
  }
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string TarOf(const std::vector<TMember> &members) {
  const std::string path = zytest::makeTempDir("tar") + "/a.tar";
  arctest::WriteArchive(path, "tar", members);
  return arctest::ReadFile(path);
}

// Text that compresses, but not to nothing: a damaged stream fails to decode.
std::string Prose(size_t size, unsigned seed) {
  static const char *const words[] = {"archive ", "member ", "block ", "page ",
                                      "scrap ",   "book ",   "tag\n",  "42 "};
  std::string s;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    s += words[(seed >> 16) & 7];
    if ((seed >> 20 & 15) == 0)
      s += std::to_string(seed % 99991);
  }
  s.resize(size);
  return s;
}

std::vector<TMember> Many(int count) {
  std::vector<TMember> members;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%02d/f%05d.txt", i / 1000, i);
    members.emplace_back(name, std::to_string(i));
  }
  return members;
}

std::string Write(const std::string &bytes) {
  static int n = 0;
  const std::string path = zytest::makeTempDir("gz") + "/" + std::to_string(++n) + ".tar.gz";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// An error message less the counts in brackets.
std::string Words(const std::string &error) {
  return error.substr(0, error.find(" ("));
}

std::string ErrorOf(archive *a) {
  const char *e = archive_error_string(a);
  return e ? e : "";
}

// All a pass gives: whether it opened, every member with a checksum of its
// data, how it ended and the words of its error.
std::string Pass(const std::string &path) {
  TLibArchiveReader r(TArcDialect::Tar);
  if (!r.Open(path))
    return "not opened: " + r.Error();
  std::string out = "filter " + std::to_string(r.Filter()) + (r.RawData() ? " raw\n" : "\n");
  TArcMember m;
  int rc;
  while ((rc = r.Next(m)) == 0) {
    uLong crc = crc32(0, nullptr, 0);
    const void *block;
    size_t size;
    la_int64_t offset;
    int d;
    while ((d = archive_read_data_block(r.Handle(), &block, &size, &offset)) == ARCHIVE_OK)
      crc = crc32(crc, static_cast<const Bytef *>(block), static_cast<uInt>(size));
    out += m.name + " " + std::to_string(m.size) + " " +
           (d == ARCHIVE_EOF ? std::to_string(crc) : "data error " + Words(ErrorOf(r.Handle()))) +
           "\n";
  }
  return out + "end " + std::to_string(rc) + " " + (rc == kArcEndOfList ? "" : Words(r.Error()));
}

size_t TasksOfProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

} // namespace

TEST(GzipPipe, ListsAndReadsAsLibarchivesOwnFilter) {
  const std::string one = TarOf({{"a.txt", "hello"}});
  const std::string many = TarOf(Many(50000));
  const std::string big = TarOf({{"first.txt", "x"}, {"big.txt", Prose(3000000, 7)}});
  const std::string bigGz = Gzip(big);
  std::string corrupt = bigGz;
  corrupt.replace(corrupt.size() / 2, 64, 64, '\xff');
  const std::string prose = Prose(2000000, 3);
  struct TCase {
    const char *what;
    std::string bytes;
  } const cases[] = {
      {"one member", Gzip(one)},
      {"50,000 members", Gzip(many)},
      {"gzip members one after another, one with every header field",
       Gzip(many.substr(0, 700)) + Gzip(many.substr(700, 3000000), true) +
           Gzip(many.substr(3000700))},
      {"a member cut short", bigGz.substr(0, bigGz.size() * 3 / 5)},
      {"the trailer cut short", bigGz.substr(0, bigGz.size() - 3)},
      {"a corrupt deflate stream", corrupt},
      {"junk after the last member", Gzip(one) + "junk that is no gzip header"},
      {"a gzip header cut short after the last member", Gzip(one) + "\x1f\x8b\x08"},
      {"an empty archive", Gzip(TarOf({}))},
      {"a compressed file that holds no archive", Gzip(prose)},
      {"empty data", Gzip("")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    std::string before, piped;
    {
      TPipeFrom off(kNever);
      before = Pass(path);
    }
    {
      TPipeFrom on(0);
      piped = Pass(path);
    }
    EXPECT_EQ(piped, before);
  }
}

TEST(GzipPipe, TheWorkerEndsWithTheReaderThatClosedEarly) {
  TPipeFrom on(0);
  // Far more than the ring holds, so that the worker waits for room.
  const std::string path = Write(Gzip(TarOf({{"a.txt", "a"}, {"b.bin", Prose(20000000, 5)}})));
  const size_t tasks = TasksOfProcess();
  {
    TLibArchiveReader r(TArcDialect::Tar);
    ASSERT_TRUE(r.Open(path));
    EXPECT_GT(TasksOfProcess(), tasks); // the worker runs
    TArcMember m;
    ASSERT_EQ(r.Next(m), 0);
    EXPECT_EQ(m.name, "a.txt");
  }
  // A thread that has been joined may linger in /proc for a moment.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TasksOfProcess() > tasks && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_EQ(TasksOfProcess(), tasks);
}

TEST(GzipPipe, ExtractingAMemberGivesItsBytes) {
  TPipeFrom on(0);
  const std::string content = Prose(5000000, 11);
  std::vector<TMember> members = Many(300);
  members.insert(members.begin() + 100, TMember("doc/wanted.txt", content));
  const std::string path = Write(Gzip(TarOf(members)));
  const std::string root = zytest::makeTempDir("out");
  std::string message;
  std::int64_t read = 0;
  ASSERT_EQ(ExtractMemberFile(
                TArcDialect::Tar, path, "doc/wanted.txt", root,
                [&](const TMemberProgress &p) {
                  read = std::max(read, p.archiveRead);
                  return false;
                },
                message),
            0)
      << message;
  EXPECT_EQ(arctest::ReadFile(root + "/doc/wanted.txt"), content);
  EXPECT_GT(read, 0); // progress follows the compressed file
  EXPECT_LE(read, static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
