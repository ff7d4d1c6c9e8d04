// A gzip-compressed tar inflated by the pipe gives the members and bytes
// of the tar inside; a stream cut short or corrupt, in its data or in a
// member's trailer, ends in an error that says so, and no extraction keeps
// a member of it.

#include "GzipPipe.h"
#include "ArcBackend.h"
#include "ArcMemberExtract.h"
#include "ArcTestFixture.h"
#include "Archives.h"
#include "LibArchiveReader.h"
#include "support/TestEnv.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zyarc;
using arctest::TMember;

namespace {

// A gzip member; with a header that names, comments and checks itself when
// full is set.
// With level 0 the data is stored as it is: a byte changed in it inflates
// without complaint, and only the trailer tells.
std::string Gzip(const std::string &bytes, bool full = false, int level = 6,
                 std::string name = "part.tar", std::string comment = "a comment") {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib wrapper.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header h{};
  unsigned char extra[] = "XY\4\0abcd";
  if (full) {
    h.name = reinterpret_cast<Bytef *>(name.data());
    h.comment = reinterpret_cast<Bytef *>(comment.data());
    h.extra = extra;
    // The array is one byte longer than this, for the NUL that closes the literal.
    h.extra_len = 8;
    h.hcrc = 1;
    // zlib keeps the pointer to h and reads it, with the strings it points to, when deflate writes
    // the header. They have to stay alive until then, and the call has to come before the first
    // deflate.
    EXPECT_EQ(deflateSetHeader(&z, &h), Z_OK);
  }
  // The buffer must take the whole result, because a single Z_FINISH call is expected to end the
  // stream. The name and comment are counted in, as one test passes a name of 300 KB.
  std::string out(deflateBound(&z, bytes.size()) + 64 + name.size() + comment.size(), '\0');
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
    // A linear congruential step in wrapping unsigned arithmetic, so a seed gives the same text in
    // each run.
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 18 pick one of the eight words; when bits 20 to 23 are all zero, about once in
    // sixteen words, a number follows to break up the repetition.
    s += words[(seed >> 16) & 7];
    if ((seed >> 20 & 15) == 0)
      s += std::to_string(seed % 99991);
  }
  // The last word or number can overshoot, so the text is cut to the exact size.
  s.resize(size);
  return s;
}

std::vector<TMember> Many(int count) {
  std::vector<TMember> members;
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Member 1234 becomes d01/f01234.txt with the content "1234", so both name and data tell which
    // member was read.
    std::snprintf(name, sizeof name, "d%02d/f%05d.txt", i / 1000, i);
    members.emplace_back(name, std::to_string(i));
  }
  return members;
}

std::string Write(const std::string &bytes, const char *ext = ".tar.gz") {
  // The counter gives each file a different name within the run, and the name matters: a lone
  // compressed file is listed under it.
  static int n = 0;
  const std::string path = zytest::makeTempDir("gz") + "/" + std::to_string(++n) + ext;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// An error message less the counts in brackets.
std::string Words(const std::string &error) {
  // "bad data (3 of 5)" becomes "bad data". Without a bracket find gives npos and the whole
  // message stays.
  return error.substr(0, error.find(" ("));
}

std::string ErrorOf(archive *a) {
  // The error string may be null, from which a std::string must not be built.
  const char *e = archive_error_string(a);
  return e ? e : "";
}

// All a pass gives: whether it opened, every member with a checksum of its
// data, how it ended and the words of its error.
std::string Pass(const std::string &path) {
  // The result is one string so that two passes can be compared whole. A checksum stands in for
  // each member's data, which keeps it short even for 50,000 members.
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
    // Reading stops at the first result other than ARCHIVE_OK; only ARCHIVE_EOF means the data
    // came to its proper end.
    while ((d = archive_read_data_block(r.Handle(), &block, &size, &offset)) == ARCHIVE_OK)
      crc = crc32(crc, static_cast<const Bytef *>(block), static_cast<uInt>(size));
    // A data error is noted in the member's line and the loop still asks for the next member, so
    // the closing "end" line shows how the reader goes on after it.
    out += m.name + " " + std::to_string(m.size) + " " +
           (d == ARCHIVE_EOF ? std::to_string(crc) : "data error " + Words(ErrorOf(r.Handle()))) +
           "\n";
  }
  // After a normal end the string closes with the code and a blank, with no error text; the lone
  // file test compares that blank too.
  return out + "end " + std::to_string(rc) + " " + (rc == kArcEndOfList ? "" : Words(r.Error()));
}

// What follows the filter line.
std::string AfterFirstLine(const std::string &s) {
  // Without a line break npos + 1 wraps to 0, so a "not opened" result comes back whole.
  return s.substr(s.find('\n') + 1);
}

// Bytes as little-endian 32-bit numbers at the end of a gzip member.
std::string WithByteFlipped(std::string s, size_t fromEnd) {
  // The trailer is four bytes of CRC and then four of length. Counted from the end, 8 to 5 lie in
  // the CRC and 4 to 1 in the length, so 6 damages the one and 2 the other. The exclusive or makes
  // sure the byte changes.
  s[s.size() - fromEnd] ^= 0x20;
  return s;
}

} // namespace

TEST(GzipPipe, GivesTheTarInside) {
  const std::string one = TarOf({{"a.txt", "hello"}});
  const std::string many = TarOf(Many(50000));
  const std::string big = TarOf({{"first.txt", "x"}, {"big.txt", Prose(3000000, 7)}});
  // The same tar is read plain and compressed. In the case of four gzip members the pieces join
  // without gap or overlap: 700 + 3,000,000 = 3,000,700, and another 1,000,000 makes 4,000,700.
  // The cuts do not fall on 512-byte tar blocks, so a block has to be put together across two gzip
  // members.
  struct TCase {
    const char *what;
    std::string tar, gz;
  } const cases[] = {
      {"one member", one, Gzip(one)},
      {"50,000 members", many, Gzip(many)},
      {"a member over several blocks", big, Gzip(big)},
      {"gzip members one after another, one with every header field, one stored", many,
       Gzip(many.substr(0, 700)) + Gzip(many.substr(700, 3000000), true) +
           Gzip(many.substr(3000700, 1000000), false, 0) + Gzip(many.substr(4000700))},
      {"an empty gzip member between two", many,
       Gzip(many.substr(0, 5000)) + Gzip("") + Gzip(many.substr(5000))},
      {"junk after the last member", one, Gzip(one) + "junk that is no gzip header"},
      {"a gzip header cut short after the last member", one, Gzip(one) + "\x1f\x8b\x08"},
      {"an empty archive", TarOf({}), Gzip(TarOf({}))},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plain = Pass(Write(c.tar, ".tar"));
    const std::string piped = Pass(Write(c.gz));
    // The filter line is checked by itself because it differs between the plain and the compressed
    // file; the rest must be equal.
    EXPECT_EQ(piped.substr(0, piped.find('\n')), "filter " + std::to_string(ARCHIVE_FILTER_GZIP));
    EXPECT_EQ(AfterFirstLine(piped), AfterFirstLine(plain));
    // Equality alone would also hold if both passes broke off with the same error.
    EXPECT_NE(piped.find("end " + std::to_string(kArcEndOfList)), std::string::npos);
  }
}

TEST(GzipPipe, ALoneCompressedFileIsOneMember) {
  const std::string prose = Prose(2000000, 3);
  const std::string crc = std::to_string(
      crc32(0, reinterpret_cast<const Bytef *>(prose.data()), static_cast<uInt>(prose.size())));
  // The second stream is split after five bytes, and the two gzip members must still come out as
  // one archive member.
  for (const std::string &gz : {Gzip(prose), Gzip(prose.substr(0, 5)) + Gzip(prose.substr(5))}) {
    const std::string path = Write(gz, ".gz");
    // The member takes its name from the file, less the extension: 7.gz gives 7.
    const std::string name = std::filesystem::path(path).stem().string();
    // The listed size is 0 although the data is 2,000,000 bytes long; the checksum shows that all
    // of it was read.
    EXPECT_EQ(Pass(path), "filter " + std::to_string(ARCHIVE_FILTER_GZIP) + " raw\n" + name +
                              " 0 " + crc + "\nend " + std::to_string(kArcEndOfList) + " ");
  }
}

TEST(GzipPipe, ALoneCompressedFileHasTheTimeItsHeaderGives) {
  for (const std::uint32_t stamp : {0u, 1700000123u}) {
    std::string gz = Gzip("lone content");
    // Bytes 4 to 7 of a gzip header hold the time, lowest byte first: 1700000123 is 0x6553f17b and
    // goes in as 7b f1 53 65. This header was made without a checksum of its own, so changing it
    // breaks nothing else.
    for (int i = 0; i < 4; ++i)
      gz[4 + i] = static_cast<char>(stamp >> (8 * i));
    TLibArchiveReader r(TArcDialect::Tar);
    ASSERT_TRUE(r.Open(Write(gz, ".gz")));
    TArcMember m;
    ASSERT_EQ(r.Next(m), 0);
    // In gzip a time of 0 means that none is given, so the entry must have no time set rather than
    // the start of 1970.
    EXPECT_EQ(archive_entry_mtime_is_set(m.entry) != 0, stamp != 0);
    if (stamp) {
      EXPECT_EQ(archive_entry_mtime(m.entry), stamp);
    }
  }
}

TEST(GzipPipe, AStreamCutShortOrCorruptSaysSo) {
  const std::string big = TarOf({{"first.txt", "x"}, {"big.txt", Prose(3000000, 7)}});
  const std::string gz = Gzip(big);
  std::string badData = gz;
  // As many bytes go in as come out, so the length stays right and only the deflate data is
  // damaged.
  badData.replace(badData.size() / 2, 64, 64, '\xff');
  // Stored: the byte changed inflates as any other.
  std::string storedFlipped = Gzip(big, false, 0);
  storedFlipped[storedFlipped.size() / 2] ^= 0x01; // in big.txt's data
  const std::string many = TarOf(Many(2000));
  const std::string tail = Gzip(TarOf({{"tail.txt", "t"}}));
  const std::string truncated = "truncated gzip input";
  const std::string crc = "gzip data corrupt: checksum mismatch";
  // Cutting 3 bytes leaves five of the trailer's eight, cutting 8 leaves none. The last case moves
  // the tar's final 512 zero bytes into a gzip member of their own; a reader content with the
  // tar's end mark would never notice the wrong CRC there.
  struct TCase {
    const char *what;
    std::string bytes, error;
  } const cases[] = {
      {"a member cut short", gz.substr(0, gz.size() * 3 / 5), truncated},
      {"the trailer cut short", gz.substr(0, gz.size() - 3), truncated},
      {"no trailer", gz.substr(0, gz.size() - 8), truncated},
      {"a corrupt deflate stream", badData, "gzip decompression failed"},
      {"a byte of stored data changed", storedFlipped, crc},
      {"a byte of the CRC changed", WithByteFlipped(gz, 6), crc},
      {"a byte of the length changed", WithByteFlipped(gz, 2), crc},
      {"the CRC of a first member of two changed",
       WithByteFlipped(Gzip(many.substr(0, 10240)), 8) + Gzip(many.substr(10240)), crc},
      {"a byte of the CRC of the last member changed, after the tar's end",
       Gzip(many.substr(0, many.size() - 512)) + WithByteFlipped(Gzip(std::string(512, '\0')), 6),
       crc},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pass = Pass(Write(c.bytes));
    // The failure ends the listing or a member's data, in its own words.
    const bool ended =
        pass.find("end " + std::to_string(kArcErrRead) + " " + c.error) != std::string::npos;
    const bool inData = pass.find("data error " + c.error) != std::string::npos;
    // Open's message is not passed through Words, so here it must match the expected text exactly.
    const bool notOpened = pass == "not opened: " + c.error;
    EXPECT_TRUE(ended || inData || notOpened)
        << pass.substr(pass.size() > 300 ? pass.size() - 300 : 0);
    // Even when a member's data has already shown the error, the listing must not go on to close
    // as a complete one.
    EXPECT_EQ(pass.find("end " + std::to_string(kArcEndOfList)), std::string::npos);
  }
}

TEST(GzipPipe, NoMemberOfACorruptStreamIsKept) {
  const std::string content = Prose(500000, 11);
  std::vector<TMember> members = Many(300);
  // The wanted member sits at index 100 with 200 more behind it, so its data is complete long
  // before the trailer is reached.
  members.insert(members.begin() + 100, TMember("doc/wanted.txt", content));
  const std::string tar = TarOf(members);
  for (const bool corrupt : {false, true}) {
    SCOPED_TRACE(corrupt ? "CRC changed" : "sound");
    // Stored data inflates correctly even in the corrupt round; the CRC at the very end is the
    // sole sign of damage. An extraction that stopped after the wanted member would miss it.
    const std::string gz = Gzip(tar, false, 0);
    const std::string path = Write(corrupt ? WithByteFlipped(gz, 6) : gz);

    // One member, the way a member is shown.
    const std::string root = zytest::makeTempDir("out");
    std::string message;
    std::int64_t read = 0;
    const int rc = ExtractMemberFile(
        TArcDialect::Tar, path, "doc/wanted.txt", root,
        [&](const TMemberProgress &p) {
          read = std::max(read, p.archiveRead);
          return false;
        },
        message);
    if (corrupt) {
      EXPECT_EQ(rc, kArcErrRead);
      EXPECT_EQ(message, "gzip data corrupt: checksum mismatch");
      EXPECT_FALSE(std::filesystem::exists(root + "/doc/wanted.txt"));
      // The folder remains but holds no file. is_empty throws if the path does not exist, so this
      // check also needs the folder to have been made.
      EXPECT_TRUE(std::filesystem::is_empty(root + "/doc"));
    } else {
      ASSERT_EQ(rc, 0) << message;
      EXPECT_EQ(arctest::ReadFile(root + "/doc/wanted.txt"), content);
    }
    EXPECT_GT(read, 0); // progress follows the compressed file
    EXPECT_LE(read, static_cast<std::int64_t>(std::filesystem::file_size(path)));

    // Every member, through the archive layer.
    TArchiveFile af;
    af.SetFileName(path);
    const std::string dest = zytest::makeTempDir("all");
    const int all = af.Extract(0, nullptr, dest, {nullptr});
    size_t files = 0;
    // The bool adds 1 for each regular file, leaving folders out of the count.
    for (const auto &e : std::filesystem::recursive_directory_iterator(dest))
      files += e.is_regular_file();
    if (corrupt) {
      EXPECT_EQ(all, kArcErrRead);
      // All 301 members come before the bad trailer, yet none may remain.
      EXPECT_EQ(files, 0u);
    } else {
      EXPECT_EQ(all, 0);
      EXPECT_EQ(files, members.size());
      EXPECT_EQ(arctest::ReadFile(dest + "/doc/wanted.txt"), content);
    }
  }
}

TEST(GzipPipe, ALongHeaderIsReadWholeOrSaidTooLong) {
  const std::string tar = TarOf({{"a.txt", "hello"}, {"b.txt", Prose(20000, 5)}});
  const std::string longName(300 * 1024, 'n');
  // 5120 bytes of comment push the end of the header beyond the first 4096.
  const std::string fiveKb(5 * 1024, 'c');
  auto startsWithGzip = [](const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const bool gz = StartsWithGzipHeader(fd);
    close(fd);
    return gz;
  };

  // A first header past the first 4 KB read is still the pipe's.
  const std::string commented = Write(Gzip(tar, true, 6, "part.tar", fiveKb));
  EXPECT_TRUE(startsWithGzip(commented));
  EXPECT_EQ(AfterFirstLine(Pass(commented)), AfterFirstLine(Pass(Write(tar, ".tar"))));

  // One too long for the pipe is an error, never an empty archive.
  const std::string tooLong = Write(Gzip(tar, true, 6, longName));
  // The header test accepts this file as gzip, so the complaint about its length has to come from
  // reading it.
  EXPECT_TRUE(startsWithGzip(tooLong));
  const std::string pass = Pass(tooLong);
  EXPECT_NE(pass.find("gzip header too long"), std::string::npos) << pass;
  EXPECT_EQ(pass.find("end " + std::to_string(kArcEndOfList)), std::string::npos) << pass;

  // A later one too long: the members before it are given, then the error.
  const std::string first = Prose(1000, 1), second = Prose(5000, 2);
  // The limit applies to each gzip member's header, so an ordinary first member is followed here
  // by one with a 307,200-byte name.
  const std::string later = Write(Gzip(first) + Gzip(second, true, 6, longName), ".gz");
  const int fd = open(later.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  TGzipPipe pipe(fd);
  std::string got;
  const void *block;
  std::ptrdiff_t n;
  // A positive result is a count of bytes, and zero or less ends the loop. The limit of 100 rounds
  // keeps a pipe that never ends from hanging the test.
  for (int i = 0; i < 100 && (n = pipe.Read(&block)) > 0; ++i)
    got.append(static_cast<const char *>(block), static_cast<size_t>(n));
  close(fd);
  // n is the result of the last Read: 0 would mean an ordinary end, and a positive value that the
  // rounds ran out.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(pipe.Error(), "gzip header too long");
  // All 1000 bytes of the first member arrive before the error, and nothing of the second.
  EXPECT_EQ(got, first);
}
