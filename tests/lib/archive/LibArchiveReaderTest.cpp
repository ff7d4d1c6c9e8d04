// One name, one member: an archive that holds a name twice (or two names
// that land on one path) lists it once, and every way of having the member
// gives that listed copy. The set that remembers the names.

#include "ArcMemberExtract.h"
#include "ArcNameSet.h"
#include "ArcSafePath.h"
#include "ArcTestFixture.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace zyarc;
using arctest::ReadFile;
using arctest::TMember;

namespace {

const char kScript[] = "#!/bin/sh\necho script\n";
const char kText[] = "plain text";

// Puts a NUL where each "|" stands in the names of a written archive: the
// name's stored length still counts the bytes after it.
void CutNamesAtBars(const std::string &path, const std::string &name) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  std::string cut = name;
  std::replace(cut.begin(), cut.end(), '|', '\0');
  int patched = 0;
  for (size_t at = 0; (at = bytes.find(name, at)) != std::string::npos;
       at += name.size(), ++patched)
    bytes.replace(at, name.size(), cut);
  ASSERT_EQ(patched, 2) << "the local header and the central directory";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The member as the data module has it, by the name it was listed with:
// through the archiver command, and through the background member reader.
std::string ByCommand(const std::string &archive, const std::string &member,
                      const std::string &rel) {
  const std::string dest = zytest::makeTempDir("cmd");
  EXPECT_EQ(arctest::ExtractMember(archive, member, dest), 0);
  return ReadFile(dest + "/" + rel);
}

std::string ByMemberReader(const std::string &archive, const std::string &member,
                           const std::string &rel) {
  TArcDialect dialect;
  EXPECT_TRUE(MemberReaderDialect(archive, dialect));
  const std::string root = zytest::makeTempDir("reader");
  std::string message;
  EXPECT_EQ(ExtractMemberFile(dialect, archive, member, root, {}, message), 0) << message;
  return ReadFile(root + "/" + rel);
}

std::string ExtractingAll(const std::string &archive, const std::string &rel) {
  const std::string dest = zytest::makeTempDir("all");
  EXPECT_EQ(arctest::ExtractAll(archive, dest), 0);
  return ReadFile(dest + "/" + rel);
}

} // namespace

TEST(LibArchiveReader, ANameHeldTwiceIsListedOnceAndAlwaysGivesTheListedCopy) {
  struct TCase {
    const char *file, *format;
    std::vector<TMember> members; // the first is the copy every path gives
    const char *cutName;          // a name whose "|" becomes NUL, or null
    const char *path;             // where the copy lands
  } const cases[] = {
      {"nul.zip",
       "zip",
       {{"evil.txt|.sh", kScript}, {"evil.txt", kText}},
       "evil.txt|.sh",
       "evil.txt"},
      {"nul-after.zip",
       "zip",
       {{"evil.txt", kText}, {"evil.txt|.sh", kScript}},
       "evil.txt|.sh",
       "evil.txt"},
      {"twice.tar", "tar", {{"doc/a.txt", kScript}, {"doc/a.txt", kText}}, nullptr, "doc/a.txt"},
      {"dotted.zip", "zip", {{"./doc/a.txt", kScript}, {"doc/a.txt", kText}}, nullptr, "doc/a.txt"},
      {"slashes.zip",
       "zip",
       {{"doc\\a.txt", kScript}, {"doc//a.txt", kText}},
       nullptr,
       "doc/a.txt"},
  };
  const std::string dir = zytest::makeTempDir("samename");
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string arc = dir + "/" + c.file;
    arctest::WriteArchive(arc, c.format, c.members);
    if (c.cutName)
      CutNamesAtBars(arc, c.cutName);

    std::vector<std::string> listed;
    std::uint64_t size = 0;
    for (const arctest::TListed &m : arctest::ListArchive(arc)) {
      std::string rel;
      if (SafeRelativePath(m.name, rel) && rel == c.path) {
        listed.push_back(m.name);
        size = m.size;
      }
    }
    EXPECT_EQ(listed.size(), 1u) << "one row for one name";
    if (listed.empty())
      continue;
    const std::string &first = c.members.front().content;
    EXPECT_EQ(size, first.size()) << "the row tells the copy given";
    EXPECT_EQ(ByMemberReader(arc, listed[0], c.path), first);
    EXPECT_EQ(ByCommand(arc, listed[0], c.path), first);
    EXPECT_EQ(ExtractingAll(arc, c.path), first);
  }
}

namespace {

std::string Numbered(const char *head, int i, const char *middle = nullptr, int j = 0) {
  std::string s = head;
  s += std::to_string(i);
  if (middle) {
    s += middle;
    s += std::to_string(j);
  }
  return s;
}

} // namespace

TEST(LibArchiveReader, ManyNamesEachListedOnceInTheOrderFirstMet) {
  // Enough names for the set of given names to grow many times; every name
  // is held twice, the second copy far from the first, and names that are
  // prefixes of each other stay apart.
  std::vector<TMember> members;
  for (int copy = 0; copy < 2; ++copy)
    for (int i = 0; i < 3000; ++i) {
      const std::string name = Numbered("d", i % 7, "/f", i);
      members.push_back({copy ? Numbered("./d", i % 7, "/f", i) : name, copy ? "second" : "1"});
    }
  members.push_back({"d1/f1/", "", TMember::Dir}); // a folder of a member's name
  const std::string arc = zytest::makeTempDir("many") + "/many.tar";
  arctest::WriteArchive(arc, "tar", members);
  const std::vector<arctest::TListed> listed = arctest::ListArchive(arc);
  ASSERT_EQ(listed.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(listed[i].name, Numbered("d", i % 7, "/f", i));
    EXPECT_EQ(listed[i].size, 1u);
  }
}

TEST(ArcNameSet, KeepsEveryNameAcrossGrowth) {
  TArcNameSet set;
  EXPECT_TRUE(set.Insert(""));
  EXPECT_FALSE(set.Insert(""));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      const std::string name = Numbered("n", i);
      EXPECT_EQ(set.Insert(name), round == 0) << name;
      EXPECT_EQ(set.Insert(name + "x"), round == 0) << name;
    }
  }
  EXPECT_EQ(set.Size(), 40001u);
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_TRUE(set.Insert("n1"));
}
