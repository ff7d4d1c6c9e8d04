// Listing real archives through TArchiveFile: names (CP932 and UTF-8),
// sizes, member kinds, methods and times.

#include "ArcTestFixture.h"
#include "Archives.h"
#include "LibArchiveBackend.h"
#include "support/TestEnv.h"

#include <archive.h>
#include <archive_entry.h>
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
      {"7zip_lzma1.7z", {"file1"}},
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
  const std::vector<arctest::TMember> members = {
      {"表だよ/", "", arctest::TMember::Dir},
      {"表だよ/漢字.txt", "abc"},
      {"plain.txt", std::string(70000, 'x')},
  };
  for (const char *fmt : {"zip", "tar.gz", "7z", "gnutar"}) {
    const std::string path = dir + "/a." + (std::string(fmt) == "gnutar" ? "tar" : fmt);
    arctest::WriteArchive(path, fmt, members);
    const auto listed = ListArchive(path);
    ASSERT_EQ(listed.size(), 3u) << fmt;
    auto find = [&](const std::string &name) {
      for (const auto &m : listed)
        if (m.name == name)
          return m;
      ADD_FAILURE() << fmt << " lacks " << name;
      return arctest::TListed{};
    };
    EXPECT_EQ(find("表だよ/漢字.txt").size, 3u) << fmt;
    EXPECT_EQ(find("plain.txt").size, 70000u) << fmt;
    EXPECT_EQ(find("表だよ/").attribute, 'd') << fmt;
  }
}

TEST(ArcList, StoredSizeIsUnknownAndSizesAreSixtyFourBit) {
  const std::string path = zytest::makeTempDir("list") + "/s.zip";
  arctest::WriteArchive(path, "zip-store", {{"a.jpg", "12345"}});
  TArchiveFile af;
  af.SetFileName(path);
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  TArchiveEntryInfo e;
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_STREQ(e.FileName, "a.jpg");
  EXPECT_STREQ(e.Mode, "Stored");
  EXPECT_EQ(e.OriginalSize64, 5u);
  EXPECT_EQ(e.CompressedSize64, 0u); // libarchive gives none
  EXPECT_EQ(e.Ratio, 0);
  EXPECT_NE(e.Date, 0); // 2023 fits a DOS date
  EXPECT_NE(af.FindNext(e), 0);
  af.CloseArchive();
}

TEST(ArcList, LoneCompressedFileIsOneMember) {
  const std::string dir = zytest::makeTempDir("gz");
  const std::string path = dir + "/notes.txt.gz";
  {
    archive *a = archive_write_new();
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    archive_write_open_filename(a, path.c_str());
    archive_entry *e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    archive_write_header(a, e);
    archive_write_data(a, "hello", 5);
    archive_entry_free(e);
    archive_write_free(a);
  }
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
