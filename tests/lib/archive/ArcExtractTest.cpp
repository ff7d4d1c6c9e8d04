// Extraction through TArchiveFile the way the program extracts one member,
// and the refusals that keep an archive from writing outside its target.

#include "ArcCommandLine.h"
#include "ArcTestFixture.h"
#include "Archives.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace zyarc;
using arctest::Exists;
using arctest::ExtractAll;
using arctest::ExtractMember;
using arctest::ReadFile;
using arctest::SharedArchive;
using arctest::TMember;

namespace {

// Links below dest that lead outside it, followed as far as they go.
std::vector<std::string> LinksLeadingOut(const std::string &dest) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  const std::string root = fs::canonical(dest).string() + "/";
  for (const auto &e : fs::recursive_directory_iterator(dest)) {
    if (!e.is_symlink())
      continue;
    std::error_code ec;
    const std::string to = fs::weakly_canonical(e.path(), ec).string();
    if (!ec && to.rfind(root, 0) != 0 && to + "/" != root)
      out.push_back(e.path().string() + " -> " + to);
  }
  return out;
}

} // namespace

TEST(ArcExtract, OneMemberOfEachSharedFormat) {
  ZY_REQUIRE_SHARED();
  struct Case {
    const char *file, *member;
    size_t size;
  } cases[] = {
      {"lha_lh0.lzh", "file1", 60},
      {"lha_lh6.lzh", "file2", 78},
      {"lha_lh7.lzh", "file1", 60},
      {"lha_filename_cp932.lzh", "漢字.txt", 8},
      {"zip_filename_cp932.zip", "表だよ/一覧表.txt", 5},
      {"cab_filename_cp932.cab", "表だよ/漢字.txt", 5},
      {"cab_lzx_e8.cab", "e8.bin", 30},
      {"rar.rar", "testdir/test.txt", 20},
      {"rar5_multiple_files.rar", "test3.bin", 4096},
      {"rar5_stored.rar", "helloworld.txt", 29},
      {"rar_sfx.exe", "test.txt", 16},
      {"7zip_lzma1.7z", "file1", 2844},
  };
  for (const Case &c : cases) {
    const std::string dest = zytest::makeTempDir("x");
    std::string cmd;
    EXPECT_EQ(ExtractMember(SharedArchive(c.file), c.member, dest, &cmd), 0) << c.file << cmd;
    EXPECT_EQ(ReadFile(dest + "/" + c.member).size(), c.size) << c.file;
    // Only the member asked for is written.
    size_t files = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dest))
      files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << c.file;
  }
  // The three LHA methods hold the same files.
  const std::string a = zytest::makeTempDir("lh"), b = zytest::makeTempDir("lh");
  ASSERT_EQ(ExtractMember(SharedArchive("lha_lh0.lzh"), "file2", a), 0);
  ASSERT_EQ(ExtractMember(SharedArchive("lha_lh7.lzh"), "file2", b), 0);
  EXPECT_EQ(ReadFile(a + "/file2"), ReadFile(b + "/file2"));
}

TEST(ArcExtract, EncryptedMembersFailWithoutWritingAnything) {
  ZY_REQUIRE_SHARED();
  struct Case {
    const char *file, *member;
  } cases[] = {{"7zip_encryption.7z", "bar.txt"}, {"rar4_encrypted.rar", "b.txt"}};
  for (const Case &c : cases) {
    const std::string dest = zytest::makeTempDir("enc");
    EXPECT_EQ(ExtractMember(SharedArchive(c.file), c.member, dest), kArcErrPassword) << c.file;
    EXPECT_FALSE(Exists(dest + "/" + c.member)) << c.file;
  }
}

TEST(ArcExtract, NothingWrittenIsNoSuccess) {
  ZY_REQUIRE_SHARED();
  const std::string dest = zytest::makeTempDir("none");
  EXPECT_NE(ExtractMember(SharedArchive("lha_lh6.lzh"), "no-such-member", dest), 0);
  const std::string empty = zytest::makeTempDir("none") + "/e.zip";
  arctest::WriteArchive(empty, "zip", {});
  EXPECT_NE(ExtractAll(empty, dest), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dest));
}

TEST(ArcExtract, WrittenArchivesExtractWithFoldersAndTimes) {
  const std::string dir = zytest::makeTempDir("w");
  for (const char *fmt : {"zip", "tar.gz", "7z"}) {
    const std::string path = dir + "/a." + fmt;
    arctest::WriteArchive(path, fmt,
                          {{"sub/", "", TMember::Dir}, {"sub/[1] -x.txt", "data", TMember::File}});
    const std::string dest = zytest::makeTempDir("wd");
    ASSERT_EQ(ExtractMember(path, "sub/[1] -x.txt", dest), 0) << fmt;
    EXPECT_EQ(ReadFile(dest + "/sub/[1] -x.txt"), "data") << fmt;
    EXPECT_EQ(
        std::filesystem::last_write_time(dest + "/sub/[1] -x.txt").time_since_epoch().count() != 0,
        true);
  }
}

// A hard link made on Windows names its file in CP932 as the file's own
// member does: both decode alike, and the link lands on the file ("表" ends in
// the byte of "\").
TEST(ArcExtract, HardLinkToAShiftJisName) {
  const std::string dir = zytest::makeTempDir("sjis-link");
  const std::string file = "\x8a\xbf\x8e\x9a\\\x95\x5c.txt"; // 漢字\表.txt
  for (const char *fmt : {"gnutar", "tar"}) {
    const std::string arc = dir + "/l-" + fmt + ".tar";
    arctest::WriteArchive(
        arc, fmt, {{file, "hyou"}, {"\x83\x8a\x83\x93\x83\x4e.txt", "", TMember::Hardlink, file}});
    const std::string dest = zytest::makeTempDir("target");
    EXPECT_EQ(ExtractAll(arc, dest), 0) << fmt;
    EXPECT_EQ(ReadFile(dest + "/漢字/表.txt"), "hyou") << fmt;
    EXPECT_EQ(ReadFile(dest + "/リンク.txt"), "hyou") << fmt;
    if (Exists(dest + "/リンク.txt")) {
      EXPECT_EQ(std::filesystem::hard_link_count(dest + "/リンク.txt"), 2u) << fmt;
    }
  }
}

TEST(ArcExtract, MemberPathsLeavingTheTargetAreRefused) {
  const std::string dir = zytest::makeTempDir("evil");
  const std::string outside = dir + "/outside";
  std::filesystem::create_directories(outside);
  struct Case {
    const char *what;
    std::vector<TMember> members;
    bool tarOnly = false; // ZIP holds no hard links
    bool planted = false; // the target already holds "pre" -> outside
    int rc = kArcErrUnsafePath;
  } cases[] = {
      {"dotdot", {{"../escape.txt", "x"}, {"ok.txt", "fine"}}},
      {"absolute", {{outside + "/abs.txt", "x"}, {"ok.txt", "fine"}}},
      {"symlink out", {{"link", "", TMember::Symlink, "../outside"}, {"ok.txt", "fine"}}},
      {"absolute link", {{"link", "", TMember::Symlink, outside}, {"ok.txt", "fine"}}},
      {"through link",
       {{"d", "", TMember::Symlink, "../outside"}, {"d/through.txt", "x"}, {"ok.txt", "fine"}}},
      {"through absolute link",
       {{"d", "", TMember::Symlink, outside}, {"d/through.txt", "x"}, {"ok.txt", "fine"}}},
      {"dos dotdot", {{"..\\escape.txt", "x"}, {"ok.txt", "fine"}}},
      {"drive letter", {{"C:\\escape.txt", "x"}, {"ok.txt", "fine"}}},
      {"hard link out", {{"h", "", TMember::Hardlink, "../outside/x"}, {"ok.txt", "fine"}}, true},
      // Up through a link to the target itself: fine as text, out on disk.
      {"up through a link",
       {{"deep", "", TMember::Symlink, "."},
        {"esc", "", TMember::Symlink, "deep/../outside"},
        {"ok.txt", "fine"}}},
      {"link through a planted link",
       {{"link", "", TMember::Symlink, "pre/secret"}, {"ok.txt", "fine"}},
       false,
       true},
      {"member through a planted link", {{"pre/new.txt", "x"}, {"ok.txt", "fine"}}, false, true},
      {"hard link through a planted link",
       {{"h", "", TMember::Hardlink, "pre/secret"}, {"ok.txt", "fine"}},
       true,
       true},
      // A link written before the link it runs through: it keeps leading
      // where it led when it was written.
      {"redirected later",
       {{"esc", "", TMember::Symlink, "later/../x"},
        {"later", "", TMember::Symlink, "."},
        {"ok.txt", "fine"}},
       false,
       false,
       0},
  };
  for (const char *fmt : {"zip", "tar"}) {
    for (const Case &c : cases) {
      if (c.tarOnly && std::string(fmt) != "tar")
        continue;
      const std::string arc = dir + "/e-" + c.what + "." + fmt;
      arctest::WriteArchive(arc, fmt, c.members);
      const std::string dest = zytest::makeTempDir("target");
      if (c.planted) {
        std::ofstream(outside + "/secret") << "secret";
        std::filesystem::create_symlink(outside, dest + "/pre");
      }
      EXPECT_EQ(ExtractAll(arc, dest), c.rc) << fmt << " " << c.what;
      EXPECT_FALSE(Exists(dir + "/escape.txt"));
      for (const auto &e : std::filesystem::directory_iterator(outside))
        EXPECT_EQ(e.path().filename(), "secret") << fmt << " " << c.what;
      if (c.planted) {
        EXPECT_EQ(std::filesystem::hard_link_count(outside + "/secret"), 1u) << c.what;
        std::filesystem::remove(dest + "/pre");
      }
      EXPECT_EQ(LinksLeadingOut(dest), std::vector<std::string>{}) << fmt << " " << c.what;
      EXPECT_FALSE(Exists(dest + "/link")) << c.what;
      // The harmless members are still written.
      EXPECT_EQ(ReadFile(dest + "/ok.txt"), "fine") << fmt << " " << c.what;
      std::filesystem::remove(outside + "/secret");
    }
  }
  // Links that stay inside are kept, written as where they lead.
  const std::string arc = dir + "/inside.tar";
  arctest::WriteArchive(arc, "tar",
                        {{"a/f.txt", "x"},
                         {"a/l", "", TMember::Symlink, "f.txt"},
                         {"b/up", "", TMember::Symlink, "../a/./l"},
                         {"self", "", TMember::Symlink, "."}});
  const std::string dest = zytest::makeTempDir("target");
  EXPECT_EQ(ExtractAll(arc, dest), 0);
  EXPECT_EQ(ReadFile(dest + "/a/l"), "x");
  EXPECT_EQ(std::filesystem::read_symlink(dest + "/a/l"), "f.txt");
  EXPECT_EQ(std::filesystem::read_symlink(dest + "/b/up"), "../a/f.txt");
  EXPECT_EQ(ReadFile(dest + "/self/b/up"), "x");
}

TEST(ArcExtract, WithoutFoldersWhenXIsZero) {
  const std::string arc = zytest::makeTempDir("j") + "/j.zip";
  arctest::WriteArchive(arc, "zip", {{"deep/er/f.txt", "1"}});
  TArchiveFile af;
  af.SetFileName(arc);
  af.Options().x = 0;
  const std::string dest = zytest::makeTempDir("jd");
  ASSERT_EQ(af.Extract(0, nullptr, dest, {std::string("deep/er/f.txt")}), 0);
  EXPECT_EQ(ReadFile(dest + "/f.txt"), "1");
  EXPECT_FALSE(Exists(dest + "/deep"));
}

TEST(ArcExtract, ProgressReportsEachMemberAndCanStop) {
  const std::string arc = zytest::makeTempDir("p") + "/p.tar";
  arctest::WriteArchive(arc, "tar", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  TArchiveFile af;
  af.SetFileName(arc);
  std::vector<std::string> seen;
  af.OnProgress = [&](TArchiveFile &, int state, const TExtractingInfo &info, bool &abort) {
    if (state == kArcProgressMember) {
      seen.push_back(info.SourceFileName);
      abort = seen.size() == 2;
    }
  };
  const std::string dest = zytest::makeTempDir("pd");
  EXPECT_EQ(af.Extract(0, nullptr, dest, {nullptr}), kArcErrAborted);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(Exists(dest + "/c"));
  // Once the extraction is over the callbacks are gone from the library.
  af.OnProgress = nullptr;
  EXPECT_EQ(af.Extract(0, nullptr, zytest::makeTempDir("pd"), {nullptr}), 0);
}

TEST(ArcExtract, ResponseFileNamesTheMembers) {
  const std::string dir = zytest::makeTempDir("r");
  const std::string zip = dir + "/r.zip";
  arctest::WriteArchive(zip, "zip", {{"one.txt", "1"}, {"two.txt", "2"}});
  TArchiveFile af;
  af.SetFileName(zip);
  af.Options().ResFileName = dir + "/names.rsp";
  const std::string dest = zytest::makeTempDir("rd");
  ASSERT_EQ(af.Extract(0, nullptr, dest, {std::string("two.txt")}), 0);
  EXPECT_EQ(ReadFile(dir + "/names.rsp"), "\"two.txt\"\r\n");
  EXPECT_NE(af.CommandLine().find("\"@" + dir + "/names.rsp\""), std::string::npos);
  EXPECT_TRUE(Exists(dest + "/two.txt"));
  EXPECT_FALSE(Exists(dest + "/one.txt"));
}

TEST(ArcExtract, LoneCompressedFileGivesItsContent) {
  const std::string dir = zytest::makeTempDir("lone");
  for (const char *ext : {"gz", "bz2", "Z"}) {
    const std::string path = dir + "/notes.txt." + ext;
    arctest::WriteArchive(path, std::string("raw.") + ext, {{"", "lone content"}});
    const std::string dest = zytest::makeTempDir("loned");
    EXPECT_EQ(ExtractMember(path, "notes.txt", dest), 0) << ext;
    EXPECT_EQ(ReadFile(dest + "/notes.txt"), "lone content") << ext;
  }
}
