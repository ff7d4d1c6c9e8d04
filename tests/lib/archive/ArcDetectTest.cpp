// Type detection by extension and by content, and how TArchiveFile keeps its
// type and format driver.

#include "ArcErrors.h"
#include "ArcTestFixture.h"
#include "Archives.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

using namespace zyarc;

// No file is created under any of these names, so a name outside the table ends as atNone instead
// of being settled by content.
TEST(ArcDetect, ByExtension) {
  struct Case {
    const char *name;
    TArchiverType type;
  } cases[] = {
      {"a.7z", at7z},
      {"a.z", atTgz},
      {"a.gz", atTgz},
      {"a.tgz", atTgz},
      {"a.taz", atTgz},
      {"a.a", atTar},
      {"a.lib", atTar},
      {"a.tar", atTar},
      {"a.deb", atTar},
      {"a.rpm", atTar},
      {"a.cpio", atTar},
      {"a.bz2", atBZ2},
      {"a.gza", atBga},
      {"a.bza", atBga},
      {"a.gca", atGCA},
      {"a.yz1", atYz1},
      {"a.rar", atRar},
      {"a.arj", atArj},
      {"a.jar", atZip},
      {"a.ear", atZip},
      {"a.war", atZip},
      {"a.zip", atZip},
      {"a.cab", atCab},
      {"a.lzh", atLha},
      // From the last dot, ASCII case ignored; only ".lzh" means LHA.
      {"a.tar.gz", atTgz},
      {"A.ZiP", atZip},
      {"d.Z", atTgz},
      {"j.LZH", atLha},
      {"a.lha", atNone},
      {"a.tar.xz", atNone},
      {"noext", atNone},
      {"dir.d/file", atNone},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DetectArchiverType(c.name, true), c.type) << c.name;
}

// The copies end in .exe because the extension table has no such entry, which leaves the bytes to
// decide. A name like z.zip would be answered by its extension before the content mattered.
TEST(ArcDetect, ByContentTheLastAcceptingLibraryWins) {
  ZY_REQUIRE_SHARED();
  const std::string dir = zytest::makeTempDir("probe");
  // Returns the new path so that a copy can be made inside the initializer of the table below.
  // copy_file throws when the target exists, so each name may be used only once in the directory.
  auto copyAs = [&](const std::string &from, const std::string &name) {
    std::filesystem::copy_file(from, dir + "/" + name);
    return dir + "/" + name;
  };
  // These archives must exist before the table is built, since its initializers copy them.
  arctest::WriteArchive(dir + "/z.zip", "zip", {{"a", "1"}});
  arctest::WriteArchive(dir + "/t.tar", "tar", {{"a", "1"}});
  arctest::WriteArchive(dir + "/g.tgz", "tar.gz", {{"a", "1"}});
  arctest::WriteArchive(dir + "/s.7z", "7z", {{"a", "1"}});
  { std::ofstream(dir + "/text.txt") << "plain text, no archive"; }
  struct Case {
    std::string path;
    TArchiverType type;
  } cases[] = {
      {arctest::SharedArchive("rar_sfx.exe"), atRar},
      {copyAs(arctest::SharedArchive("rar_sfx.exe"), "RAR.EXE"), atRar},
      {copyAs(dir + "/z.zip", "z.exe"), atZip},
      {copyAs(dir + "/t.tar", "t.exe"), atTar},
      {copyAs(dir + "/g.tgz", "g.exe"), atTgz},
      {copyAs(arctest::SharedArchive("lha_lh6.lzh"), "l.exe"), atLha},
      {copyAs(arctest::SharedArchive("cab_1.cab"), "c.exe"), atCab},
      {copyAs(dir + "/s.7z", "s.exe"), atNone}, // 7z is never found by content
      {dir + "/text.txt", atNone},
      {dir + "/missing.exe", atNone},
  };
  // Each row is asked with both values of the second argument, and the answer must not depend on
  // it, not even for the missing file.
  for (const Case &c : cases) {
    EXPECT_EQ(DetectArchiverType(c.path, true), c.type) << c.path;
    EXPECT_EQ(DetectArchiverType(c.path, false), c.type) << c.path;
  }
}

TEST(ArcDetect, ComponentKeepsTypeAndDriverAsTheNameChanges) {
  const std::string dir = zytest::makeTempDir("comp");
  arctest::WriteArchive(dir + "/z.zip", "zip", {{"member.txt", "1"}});
  // Same bytes under an extension that says nothing, so the name alone cannot give the type.
  std::filesystem::copy_file(dir + "/z.zip", dir + "/z.dat");

  // Unknown extension: still auto-detecting, no driver. Extraction does not
  // detect; opening does.
  TArchiveFile fresh;
  fresh.SetFileName(dir + "/z.dat");
  EXPECT_EQ(fresh.ArchiverType(), atAutoDetect);
  EXPECT_EQ(fresh.Archiver(), nullptr);
  // This has to run before OpenArchive, which would settle the type and give Extract a driver.
  // ADD_FAILURE records the failure without leaving the test, so the later steps still run.
  try {
    fresh.Extract(0, nullptr, dir + "/out", {nullptr});
    ADD_FAILURE() << "extracted without a format";
  } catch (const EArchiver &e) {
    EXPECT_STREQ(e.what(), "書庫の形式を判別できません。");
  }
  // Opening looks into the file: 0 means success, and the type moves from atAutoDetect to atZip
  // although the name is unchanged.
  EXPECT_EQ(fresh.OpenArchive(0, 0), 0);
  EXPECT_EQ(fresh.ArchiverType(), atZip);
  TArchiveEntryInfo e;
  EXPECT_EQ(fresh.FindFirst("*.*", e), 0);
  EXPECT_STREQ(e.FileName, "member.txt");
  fresh.CloseArchive();

  // A component holding ZIP keeps it for a name outside the table.
  TArchiveFile zip;
  zip.SetFileName(dir + "/z.zip");
  // Kept to compare addresses later: the same pointer proves that the driver object survived the
  // new name, not just that its type is equal.
  TArchiver *driver = zip.Archiver();
  zip.SetFileName(dir + "/z.dat");
  EXPECT_EQ(zip.ArchiverType(), atZip);
  EXPECT_EQ(zip.Archiver(), driver);
  // The same z.dat that was refused above now extracts without being opened first, because this
  // component still holds ZIP from its earlier name. The earlier Extract threw, so member.txt
  // comes from this call.
  EXPECT_EQ(zip.Extract(0, nullptr, dir + "/out", {nullptr}), 0);
  EXPECT_TRUE(arctest::Exists(dir + "/out/member.txt"));

  // ".gca" is refused and the name is not stored.
  try {
    zip.SetFileName(dir + "/x.gca");
    ADD_FAILURE() << "gca accepted";
  } catch (const EArchiver &err) {
    EXPECT_STREQ(err.what(), "書庫の形式を特定できませんでした。");
  }
  // The exception must leave the component as it was: both the previous name and the previous type
  // still stand.
  EXPECT_EQ(zip.FileName(), dir + "/z.dat");
  EXPECT_EQ(zip.ArchiverType(), atZip);
}

// Reading the map with operator[] gives false for a name that has no row, so each EXPECT_TRUE also
// proves that the table lists the format.
TEST(ArcDetect, TypeTableTellsWhichFormatsHaveABackend) {
  std::map<std::string, bool> available;
  for (const TArchiverTypeInfo &t : ArchiverTypeTable())
    available[t.name] = t.available;
  EXPECT_TRUE(available["LHA"]);
  EXPECT_TRUE(available["ZIP"]);
  EXPECT_TRUE(available["CAB"]);
  EXPECT_TRUE(available["TGZ"]);
  EXPECT_TRUE(available["RAR"]);
  EXPECT_TRUE(available["7Z"]);
  EXPECT_FALSE(available["ARJ"]);
  EXPECT_FALSE(available["BGA"]);
  EXPECT_FALSE(available["YZ1"]);
  // A supported name needs both a known extension, in either case, and an available backend. The
  // .arj name fails on the backend, the .txt name on the extension.
  EXPECT_TRUE(IsSupportedArchiveName("/x/A.LZH"));
  EXPECT_FALSE(IsSupportedArchiveName("/x/a.arj"));
  EXPECT_FALSE(IsSupportedArchiveName("/x/a.txt"));
}
