// Names of nothing told apart from names of files, folder by folder, and the
// walk through stored names that finds the missing folders.

#include "QVAbsentNames.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives a test a fresh folder tree with no "/gone" in it, while several neighbours begin with that
// text or differ from it only in case. A check that compares mere prefixes would therefore give
// wrong answers.
class AbsentNames : public testing::Test {
protected:
  void SetUp() override {
    dir_ = zytest::makeTempDir("absent");
    // mkdir makes one level at a time, so "/here" has to come before "/here/sub".
    for (const char *folder : {"/gone-x", "/gone0", "/gone.d", "/GONE", "/here", "/here/sub"})
      ::mkdir((dir_ + folder).c_str(), 0700);
    for (const char *file : {"/gone.txt", "/gone-x/a.txt", "/gone0/a.txt", "/gone.d/a.txt",
                             "/GONE/a.txt", "/here/a.txt", "/here/sub/a.txt"})
      std::ofstream(dir_ + file) << "x";
  }

  std::string dir_;
};

TEST_F(AbsentNames, OnlyNamesBelowAMissingFolderAreNothing) {
  // One object answers the whole table, so what it learned from earlier rows is in play for later
  // ones; the order of the rows is part of the test.
  TQVAbsentNames absent;
  // The missing folder is met first: its neighbours, whose names begin
  // like it, are still looked at one by one.
  const struct {
    const char *name;
    bool nothing;
  } cases[] = {
      {"/gone/a.txt", true},         {"/gone/deeper/b.txt", true}, {"/gone.txt", false},
      {"/gone-x/a.txt", false},      {"/gone0/a.txt", false},      {"/gone.d/a.txt", false},
      {"/GONE/a.txt", false},        {"/gone/c.txt", true},        {"/here/a.txt", false},
      {"/here/missing.txt", true},   {"/here/sub/a.txt", false},   {"/here/no/a.txt", true},
      {"/here/sub/a.txt", false},    {"/here/a.txt/in", true},     {"/gone-x/b.txt", true},
      {"/here/no/deep/a.txt", true}, {"/here/sub/a.txt", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(absent.NamesNothing(dir_ + c.name), c.nothing) << c.name;
}

TEST_F(AbsentNames, NamesTheFullResolutionMustReadAreNotAnswered) {
  TQVAbsentNames absent;
  const std::string gone = dir_ + "/gone/";
  // These are a relative name, an empty one, one with a variable, one ending in .LNK, one outside
  // ASCII and one with a zero byte. The explicit length 7 keeps the text behind the zero byte.
  for (const std::string &name :
       {std::string("relative/a.txt"), std::string(), gone + "%HOME%/a.txt", gone + "a.LNK",
        gone + "資料", gone + std::string("a\0b.txt", 7)})
    EXPECT_FALSE(absent.NamesNothing(name)) << name;
  // A plain name in the same folder is answered, so the refusals above come from the names and not
  // from the folder.
  EXPECT_TRUE(absent.NamesNothing(gone + "a.txt"));
}

TEST_F(AbsentNames, MissingTopIsTheHighestFolderNotThere) {
  TQVAbsentNames absent;
  EXPECT_EQ(absent.MissingTop(dir_ + "/gone/a/b"), dir_ + "/gone");
  EXPECT_EQ(absent.MissingTop(dir_ + "/here/sub"), "");
  EXPECT_EQ(absent.MissingTop(dir_ + "/here/no"), dir_ + "/here/no");
  EXPECT_EQ(absent.MissingTop(dir_ + "/gone/z"), dir_ + "/gone");
}

// Stored names in byte order; the walk asks for the first at or after a text.
class NameWalk : public AbsentNames {
protected:
  std::vector<std::string> Walk(std::vector<std::string> names, int maxSteps = 100,
                                size_t maxFolders = 10) {
    // lower_bound below needs sorted names. Bytes decide the order: '-' comes before '/', so
    // "/gone-x/..." precedes "/gone/...".
    std::sort(names.begin(), names.end());
    steps_ = 0;
    TQVAbsentNames absent;
    return MissingNameFolders(
        absent,
        [&](const std::string &from) -> std::optional<std::string> {
          // Counts the lookups, which lets the tests prove that the walk jumps over a whole
          // folder.
          ++steps_;
          auto it = std::lower_bound(names.begin(), names.end(), from);
          if (it == names.end())
            return std::nullopt;
          return *it;
        },
        maxSteps, maxFolders);
  }

  int steps_ = 0;
};

TEST_F(NameWalk, EachFolderIsOneStep) {
  std::vector<std::string> names{"relative.txt", "%DATA%/x.txt", dir_ + "/gone-x/a.txt"};
  for (int i = 0; i < 50; ++i) {
    names.push_back(dir_ + "/gone/p" + std::to_string(i) + "/a.txt");
    names.push_back(dir_ + "/here/f" + std::to_string(i) + ".txt");
    names.push_back("/nowhere-" + std::to_string(i % 2) + "/b.txt");
  }
  // The 50 names below "/gone" cost one lookup together, and so do the 50 files in "/here".
  // "%DATA%/x.txt" sorts before '/' and costs none.
  std::vector<std::string> tops = Walk(names);
  std::sort(tops.begin(), tops.end());
  EXPECT_EQ(tops, std::vector<std::string>({"/nowhere-0", "/nowhere-1", dir_ + "/gone"}));
  EXPECT_EQ(steps_, 6) << "the two nowhere folders, gone-x, gone, here, and the first name "
                          "that is not absolute";
}

TEST_F(NameWalk, VariablesAndLimits) {
  const std::vector<std::string> names{"/nowhere/%A%/1", "/nowhere/%A%/2", "/nowhere-a/1",
                                       "/nowhere-b/1", "/nowhere-c/1"};
  EXPECT_EQ(Walk(names), std::vector<std::string>({"/nowhere-a", "/nowhere-b", "/nowhere-c"}))
      << "a folder with a variable is passed name by name";
  // In byte order the lookups find -a, -b and -c, then the two %A% names singly, and the sixth
  // finds the end.
  EXPECT_EQ(steps_, 6);
  EXPECT_EQ(Walk(names, 1), std::vector<std::string>({"/nowhere-a"}));
  EXPECT_EQ(Walk(names, 100, 2), std::vector<std::string>({"/nowhere-a", "/nowhere-b"}));
}

} // namespace
