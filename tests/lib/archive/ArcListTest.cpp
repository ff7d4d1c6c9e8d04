// Listing real archives through TArchiveFile: names (CP932 and UTF-8),
// sizes, member kinds, methods and times, the tar family, and the idle
// routine that runs between reads.

#include "ArcIdle.h"
#include "ArcTestFixture.h"
#include "Archives.h"
#include "LibArchiveBackend.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace zyarc;
using arctest::ListArchive;
using arctest::SharedArchive;

namespace {

std::vector<std::string> Names(const std::vector<arctest::TListed> &l) {
  std::vector<std::string> out;
  for (const auto &m : l)
    out.push_back(m.name);
  return out;
}

// The record of an archive's one member.
TArchiveEntryInfo OnlyMember(const std::string &path) {
  TArchiveFile af;
  af.SetFileName(path);
  TArchiveEntryInfo e, next;
  EXPECT_EQ(af.OpenArchive(0, 0), 0);
  EXPECT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_EQ(af.FindNext(next), kArcEndOfList);
  af.CloseArchive();
  return e;
}

} // namespace

TEST(ArcList, SharedArchivesListWithTheirNames) {
  ZY_REQUIRE_SHARED();
  struct Case {
    const char *file;
    std::vector<std::string> names;
  } cases[] = {
      {"lha_filename_cp932.lzh", {"漢字.txt", "表.txt"}},
      {"zip_filename_cp932.zip", {"表だよ/一覧表.txt", "表だよ/漢字.txt"}},
      {"cab_filename_cp932.cab", {"表だよ/漢字.txt", "表だよ/一覧表.txt"}},
      {"cab_1.cab", {"empty", "dir1/file1", "dir2/file2"}},
      {"lha_lh7.lzh", {"dir/", "dir2/", "dir2/symlink1", "dir2/symlink2", "file1", "file2"}},
      {"lha_header3.lzh", {"dir/", "dir2/", "file1", "file2"}},
      {"rar.rar", {"test.txt", "testlink", "testdir/test.txt", "testdir", "testemptydir"}},
      {"rar5_multiple_files.rar", {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}},
      {"rar_sfx.exe",
       {"test.txt", "testshortcut.lnk", "testdir/test.txt", "testdir", "testemptydir"}},
      {"rar5_stored.rar", {"helloworld.txt"}},
      {"7zip_lzma1.7z", {"file1"}},
      {"7zip_copy.7z", {"file1"}},
      {"cab_lzx_e8.cab", {"e8.bin"}},
      {"lha_header0.lzh", {"dir/", "dir2/", "dir2/symlink1", "dir2/symlink2", "file1", "file2"}},
      // Encrypted members are listed; only their content is locked.
      {"rar4_encrypted.rar", {"a.txt", "b.txt", "c.txt", "d.txt"}},
      {"7zip_encryption.7z", {"bar.txt"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Names(ListArchive(SharedArchive(c.file))), c.names) << c.file;
}

TEST(ArcList, MemberRecordCarriesSizeKindMethodAndTime) {
  ZY_REQUIRE_SHARED();
  const auto lha = ListArchive(SharedArchive("lha_lh6.lzh"));
  ASSERT_EQ(lha.size(), 6u);
  EXPECT_EQ(lha[0].attribute, 'd');
  EXPECT_EQ(lha[0].mode, "-lhd-");
  EXPECT_EQ(lha[2].attribute, 'l');
  EXPECT_EQ(lha[4].attribute, '-');
  EXPECT_EQ(lha[4].mode, "-lh6-");
  EXPECT_EQ(lha[4].size, 60u);
  EXPECT_EQ(lha[5].size, 78u);

  // RAR folders carry no trailing slash: only the kind tells them apart.
  const auto rar = ListArchive(SharedArchive("rar.rar"));
  ASSERT_EQ(rar.size(), 5u);
  EXPECT_EQ(rar[3].attribute, 'd');
  EXPECT_EQ(rar[1].attribute, 'l');

  // 1970 lies before any DOS date: the time still comes from the library.
  EXPECT_NE(lha[4].writeTime, 0u);
}

TEST(ArcList, ArchivesWrittenOnLinuxKeepTheirUtf8Names) {
  const std::string dir = zytest::makeTempDir("list");
  // UTF-8 names that also read as CP932 ("日本" would become "譌･譛ｬ") come
  // first: no earlier name may give the encoding away.
  const std::vector<arctest::TMember> members = {
      {"日本.txt", "n"},
      {"café.txt", "c"},
      {"表だよ/", "", arctest::TMember::Dir},
      {"表だよ/漢字.txt", "abc"},
      {"plain.txt", std::string(70000, 'x')},
  };
  for (const char *fmt : {"zip", "tar.gz", "7z", "gnutar"}) {
    const std::string path = dir + "/a." + (std::string(fmt) == "gnutar" ? "tar" : fmt);
    arctest::WriteArchive(path, fmt, members);
    const auto listed = ListArchive(path);
    ASSERT_EQ(listed.size(), 5u) << fmt;
    auto find = [&](const std::string &name) {
      for (const auto &m : listed)
        if (m.name == name)
          return m;
      ADD_FAILURE() << fmt << " lacks " << name;
      return arctest::TListed{};
    };
    EXPECT_EQ(find("日本.txt").size, 1u) << fmt;
    EXPECT_EQ(find("café.txt").size, 1u) << fmt;
    EXPECT_EQ(find("表だよ/漢字.txt").size, 3u) << fmt;
    EXPECT_EQ(find("plain.txt").size, 70000u) << fmt;
    EXPECT_EQ(find("表だよ/").attribute, 'd') << fmt;
  }
}

TEST(ArcList, StoredSizeIsUnknownAndSizesAreSixtyFourBit) {
  const std::string dir = zytest::makeTempDir("sizes");
  arctest::WriteArchive(dir + "/s.zip", "zip-store", {{"a.jpg", "12345"}});
  TArchiveEntryInfo e = OnlyMember(dir + "/s.zip");
  EXPECT_STREQ(e.FileName, "a.jpg");
  EXPECT_STREQ(e.Mode, "Stored");
  EXPECT_EQ(e.OriginalSize64, 5u);
  EXPECT_EQ(e.CompressedSize64, 0u); // libarchive gives none
  EXPECT_EQ(e.Ratio, 0);
  EXPECT_NE(e.Date, 0); // 2023 fits a DOS date

  arctest::WriteHugeMemberTar(dir + "/huge.tar", "disk.img", 5000000000ull);
  e = OnlyMember(dir + "/huge.tar");
  EXPECT_STREQ(e.FileName, "disk.img");
  EXPECT_EQ(e.OriginalSize64, 5000000000ull);
  EXPECT_EQ(e.OriginalSize, 0xFFFFFFFFu); // the 32-bit field saturates
}

TEST(ArcList, LoneCompressedFileIsOneMember) {
  const std::string dir = zytest::makeTempDir("gz");
  const std::string path = dir + "/notes.txt.gz";
  arctest::WriteArchive(path, "raw.gz", {{"", "hello"}});
  const auto listed = ListArchive(path);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "notes.txt");

  TLibArchiveBackend tar(TArcDialect::Tar);
  EXPECT_EQ(tar.GetArchiveType(path), 3);
  const std::string tgz = dir + "/a.tar.gz";
  arctest::WriteArchive(tgz, "tar.gz", {{"x", "y"}});
  EXPECT_EQ(tar.GetArchiveType(tgz), 2);
  EXPECT_EQ(tar.GetArchiveType(path + ".missing"), 0);
}

TEST(ArcList, RefusedFileGivesOpenResultOneAndAnEmptyListing) {
  const std::string path = zytest::makeTempDir("bad") + "/fake.zip";
  { std::ofstream(path) << "this is no archive"; }
  TArchiveFile af;
  af.SetFileName(path);
  EXPECT_EQ(af.OpenArchive(0, 0), 1);
  TArchiveEntryInfo e;
  EXPECT_NE(af.FindFirst("*.*", e), 0); // handle 0 passes on, the listing ends
  af.CloseArchive();
}

TEST(ArcList, WildcardSelectsMembers) {
  const std::string path = zytest::makeTempDir("wild") + "/w.zip";
  arctest::WriteArchive(path, "zip", {{"a.txt", "1"}, {"b.jpg", "2"}, {"c.txt", "3"}});
  TArchiveFile af;
  af.SetFileName(path);
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  TArchiveEntryInfo e;
  std::vector<std::string> got;
  for (int rc = af.FindFirst("*.txt", e); rc == 0; rc = af.FindNext(e))
    got.push_back(e.FileName);
  EXPECT_EQ(got, (std::vector<std::string>{"a.txt", "c.txt"}));
  // A second listing starts again from the first member.
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_STREQ(e.FileName, "a.txt");
  af.CloseArchive();
}

TEST(ArcList, EachNameIsDecodedOnItsOwn) {
  // One archive may mix names: UTF-8 from Linux, CP932 from Windows ("表" ends
  // in the byte of "\", which must not become a folder separator).
  const std::string dir = zytest::makeTempDir("mixed");
  const std::vector<arctest::TMember> members = {
      {"日本.txt", "u"},
      {"\x95\x5c.txt", "s"},
      {"dos\\\x8a\xbf\x8e\x9a.txt", "w"},
  };
  for (const char *fmt : {"gnutar", "cpio"}) {
    const std::string path = dir + "/m." + fmt;
    arctest::WriteArchive(path, fmt, members);
    EXPECT_EQ(Names(ListArchive(path)),
              (std::vector<std::string>{"日本.txt", "表.txt", "dos/漢字.txt"}))
        << fmt;
  }
}

TEST(ArcList, TarFamilyFormats) {
  const std::string dir = zytest::makeTempDir("tarfam");
  const std::vector<arctest::TMember> two = {{"one.txt", "1"}, {"two.txt", "22"}};
  struct Case {
    std::string file, format;
    TArchiverType type;
    int typeCode; // GetArchiveType of the tar library
  } cases[] = {
      {"a.cpio", "cpio", atTar, 1},   {"lib.a", "ar-bsd", atTar, 1},
      {"a.tar.Z", "tar.Z", atTgz, 4}, {"a.tar.bz2", "tar.bz2", atBZ2, 6},
      {"a.tgz", "tar.gz", atTgz, 2},  {"a.tar", "tar", atTar, 1},
  };
  TLibArchiveBackend tar(TArcDialect::Tar);
  for (const Case &c : cases) {
    const std::string path = dir + "/" + c.file;
    arctest::WriteArchive(path, c.format, two);
    EXPECT_EQ(DetectArchiverType(path, true), c.type) << c.file;
    EXPECT_EQ(tar.GetArchiveType(path), c.typeCode) << c.file;
    const auto listed = ListArchive(path);
    EXPECT_EQ(Names(listed), (std::vector<std::string>{"one.txt", "two.txt"})) << c.file;
    if (listed.size() == 2) {
      EXPECT_EQ(listed[1].size, 2u) << c.file;
    }
  }

  // A Debian package is an ar archive of three members.
  const std::string deb = dir + "/p.deb";
  arctest::WriteArchive(
      deb, "ar", {{"debian-binary", "2.0\n"}, {"control.tar.gz", "c"}, {"data.tar.xz", "d"}});
  EXPECT_EQ(Names(ListArchive(deb)),
            (std::vector<std::string>{"debian-binary", "control.tar.gz", "data.tar.xz"}));

  // An RPM package: a lead, two empty headers, then a gzip-compressed cpio.
  const std::string cpio = dir + "/payload.cpio.gz";
  arctest::WriteArchive(cpio, "cpio.gz", {{"./usr/share/doc/p/README", "read"}});
  std::string rpm(96, '\0');
  rpm.replace(0, 6, "\xED\xAB\xEE\xDB\x03\x00", 6);
  rpm[79] = 5; // signature type: a header structure
  const std::string header("\x8E\xAD\xE8\x01\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  rpm += header + header + arctest::ReadFile(cpio);
  const std::string rpmPath = dir + "/p.rpm";
  { std::ofstream(rpmPath, std::ios::binary) << rpm; }
  EXPECT_EQ(DetectArchiverType(rpmPath, true), atTar);
  EXPECT_EQ(Names(ListArchive(rpmPath)), (std::vector<std::string>{"./usr/share/doc/p/README"}));
}

TEST(ArcList, IdleRoutineRunsBetweenReadsNeverWithinItself) {
  const std::string dir = zytest::makeTempDir("idle");
  std::vector<arctest::TMember> members;
  for (int i = 0; i < 64; ++i)
    members.push_back(
        {std::to_string(i) + ".bin", std::string(8192, static_cast<char>('a' + i % 26))});
  arctest::WriteArchive(dir + "/big.zip", "zip-store", members); // many 64 KiB reads
  arctest::WriteArchive(dir + "/small.zip", "zip", {{"s", "1"}});

  int calls = 0, depth = 0, deepest = 0;
  {
    TArcIdleScope idle(
        [&] {
          ++calls;
          deepest = std::max(deepest, ++depth);
          ListArchive(dir + "/small.zip"); // archive work of its own
          --depth;
        },
        0);
    TArchiveFile af;
    af.SetFileName(dir + "/big.zip");
    ASSERT_EQ(af.Extract(0, nullptr, dir + "/out", {nullptr}), 0);
  }
  EXPECT_GT(calls, 4);
  EXPECT_EQ(deepest, 1);
  // Gone with its scope.
  calls = 0;
  ListArchive(dir + "/big.zip");
  EXPECT_EQ(calls, 0);
}
