#include "lib/platform/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestEnv.h"

namespace {

using zy::RemoveFolderTree;
using zy::RemoveTreeOptions;
using zy::TreeRemoval;

QString TempDir(const char *hint) {
  return QString::fromStdString(zytest::makeTempDir(hint));
}

void WriteFile(const QString &path, const QByteArray &bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// An outside folder with two files that nothing may delete.
QString Outside() {
  const QString dir = TempDir("outside");
  WriteFile(dir + "/one.txt");
  WriteFile(dir + "/two.txt");
  return dir;
}

void ExpectIntact(const QString &outside) {
  EXPECT_TRUE(QFileInfo(outside + "/one.txt").isFile()) << outside.toStdString();
  EXPECT_TRUE(QFileInfo(outside + "/two.txt").isFile()) << outside.toStdString();
}

int OpenDescriptors() {
  return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

TEST(TreeRemoval, LinksAtAnyDepthAreRemovedNotFollowed) {
  const QString outside = Outside();
  const QString tree = TempDir("tree");
  QDir(tree).mkpath("a/b/c");
  WriteFile(tree + "/top.txt");
  WriteFile(tree + "/a/b/c/deep.txt");
  ASSERT_TRUE(QFile::link(outside, tree + "/dirlink"));
  ASSERT_TRUE(QFile::link(outside, tree + "/a/b/c/dirlink"));
  ASSERT_TRUE(QFile::link(outside + "/one.txt", tree + "/a/filelink"));
  ASSERT_TRUE(QFile::link(tree + "/nowhere", tree + "/a/b/broken"));

  EXPECT_EQ(RemoveFolderTree(tree), TreeRemoval::Removed);
  EXPECT_FALSE(QFileInfo::exists(tree));
  ExpectIntact(outside);
  EXPECT_EQ(RemoveFolderTree(tree), TreeRemoval::Missing);
  EXPECT_TRUE(zy::RemoveTree(tree)); // nothing left: done
}

TEST(TreeRemoval, WhatIsNotAFolderOfItsOwnIsRefusedAndKept) {
  const QString outside = Outside();
  const QString root = TempDir("refused");
  const QString link = root + "/link";
  ASSERT_TRUE(QFile::link(outside, link));
  for (const QString &path : {link, link + "/", link + "//.", outside + "/one.txt"}) {
    EXPECT_EQ(RemoveFolderTree(path), TreeRemoval::Refused) << path.toStdString();
    EXPECT_FALSE(zy::RemoveTree(path));
  }
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  ExpectIntact(outside);
  EXPECT_EQ(RemoveFolderTree(QString()), TreeRemoval::Refused);
}

// Between listing a folder and entering it, the folder is moved away and a
// link to the outside folder takes its name, at the top and further down.
TEST(TreeRemoval, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
  for (const char *victim : {"a", "c"}) {
    SCOPED_TRACE(victim);
    const QString outside = Outside();
    const QString tree = TempDir("swap");
    const QString moved = TempDir("moved") + "/away";
    QDir(tree).mkpath("a/b/c");
    WriteFile(tree + "/a/b/c/file.txt");
    WriteFile(tree + "/a/file.txt");
    int swapped = 0;
    RemoveTreeOptions options;
    options.beforeDescend = [&](int parentFd, const std::string &name) {
      if (name != victim)
        return;
      ASSERT_EQ(::renameat(parentFd, name.c_str(), AT_FDCWD, QFile::encodeName(moved)), 0);
      ASSERT_EQ(::symlinkat(QFile::encodeName(outside).constData(), parentFd, name.c_str()), 0);
      ++swapped;
    };
    EXPECT_EQ(RemoveFolderTree(tree, options), TreeRemoval::Removed);
    EXPECT_EQ(swapped, 1);
    ExpectIntact(outside);
    EXPECT_TRUE(QFileInfo(moved + "/file.txt").isFile()); // not listed: not entered
    EXPECT_FALSE(QFileInfo::exists(tree));
  }
}

// Someone else deletes entries the walk has listed and not reached yet: a
// file beside the folder entered first, one in a folder above the one
// entered, and a sibling folder. What is gone already is no failure.
TEST(TreeRemoval, WhatVanishesDuringTheWalkIsNoFailure) {
  const QString tree = TempDir("vanish");
  QDir(tree).mkpath("a/inner");
  QDir(tree).mkpath("e1");
  QDir(tree).mkpath("e2");
  WriteFile(tree + "/x.txt");
  WriteFile(tree + "/a/y.txt");
  int calls = 0, vanished = 0;
  RemoveTreeOptions options;
  options.beforeDescend = [&](int parentFd, const std::string &name) {
    if (name == "inner") {
      ASSERT_EQ(::unlinkat(parentFd, "y.txt", 0), 0);
      ++vanished;
    }
    if (calls++ != 0)
      return;
    // The first call: nothing is removed yet.
    ASSERT_EQ(::unlinkat(parentFd, "x.txt", 0), 0);
    ++vanished;
    for (const char *folder : {"e1", "e2"})
      if (name != folder) {
        ASSERT_EQ(::unlinkat(parentFd, folder, AT_REMOVEDIR), 0);
        ++vanished;
      }
  };
  EXPECT_EQ(RemoveFolderTree(tree, options), TreeRemoval::Removed);
  EXPECT_GE(vanished, 3);
  EXPECT_FALSE(QFileInfo::exists(tree));
}

// The folder named is moved away while the walk runs and an empty one takes
// its name: the walk empties the one it opened, and the new one stays.
TEST(TreeRemoval, ATopFolderSwappedDuringTheWalkStays) {
  const QString tree = TempDir("top");
  const QString moved = TempDir("moved") + "/away";
  QDir(tree).mkpath("a");
  WriteFile(tree + "/a/f.txt");
  int swapped = 0;
  RemoveTreeOptions options;
  options.beforeDescend = [&](int, const std::string &) {
    ASSERT_TRUE(QDir().rename(tree, moved));
    ASSERT_TRUE(QDir().mkdir(tree));
    ++swapped;
  };
  EXPECT_EQ(RemoveFolderTree(tree, options), TreeRemoval::Partial);
  EXPECT_EQ(swapped, 1);
  EXPECT_TRUE(QFileInfo(tree).isDir());
  EXPECT_FALSE(QFileInfo::exists(moved + "/a"));
}

// Deeper than the folders the walk holds open: the open descriptors stay
// bounded, everything goes, and a folder put in place of one of those it
// closed is not taken for it.
TEST(TreeRemoval, DeepTreesKeepFewFoldersOpen) {
  constexpr int kDepth = 300;
  const QString tree = TempDir("deep");
  const QString outside = Outside();
  int fd = ::open(QFile::encodeName(tree).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    const int f = ::openat(fd, "f", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(f, 0);
    ::close(f);
    ASSERT_EQ(::symlinkat(QFile::encodeName(outside).constData(), fd, "link"), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);

  const int before = OpenDescriptors();
  int most = 0, calls = 0;
  RemoveTreeOptions options;
  options.beforeDescend = [&](int, const std::string &) {
    most = std::max(most, OpenDescriptors() - before);
    ++calls;
  };
  EXPECT_EQ(RemoveFolderTree(tree, options), TreeRemoval::Removed);
  EXPECT_EQ(calls, kDepth);
  EXPECT_LT(most, 64);
  EXPECT_EQ(OpenDescriptors(), before);
  ExpectIntact(outside);

  // Deep down, a shallow folder the walk has closed is replaced by another
  // tree of the same names, holding a file of a name the walk listed there.
  const QString again = TempDir("deep-swap");
  const QString chain = QStringList(kDepth, "d").join('/');
  const QString decoy = again + "/d/d";
  QDir(again).mkpath(chain);
  WriteFile(decoy + "/f", "keep");
  const QString moved = TempDir("moved");
  calls = 0;
  options.beforeDescend = [&](int, const std::string &) {
    if (++calls != kDepth - 1)
      return;
    ASSERT_TRUE(QDir().rename(decoy, moved + "/d"));
    ASSERT_TRUE(QDir(again).mkpath(chain));
    WriteFile(decoy + "/f", "decoy");
  };
  EXPECT_EQ(RemoveFolderTree(again, options), TreeRemoval::Partial);
  EXPECT_EQ(calls, kDepth);
  EXPECT_EQ(OpenDescriptors(), before);
  QFile kept(decoy + "/f");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "decoy");
}

TEST(TreeRemoval, AnotherUsersFolderIsLeftAlone) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to hand a folder to another user";
  const QString tree = TempDir("owners");
  QDir(tree).mkpath("mine");
  QDir(tree).mkpath("theirs/inner");
  WriteFile(tree + "/mine/a.txt");
  WriteFile(tree + "/theirs/inner/b.txt");
  const QByteArray theirs = QFile::encodeName(tree + "/theirs");
  ASSERT_EQ(::chown(theirs.constData(), 65534, 65534), 0);

  EXPECT_EQ(RemoveFolderTree(tree), TreeRemoval::Partial);
  EXPECT_FALSE(QFileInfo::exists(tree + "/mine"));
  EXPECT_TRUE(QFileInfo(tree + "/theirs/inner/b.txt").isFile());

  // The folder itself another user's: nothing in it is touched.
  ASSERT_EQ(::chown(QFile::encodeName(tree).constData(), 65534, 65534), 0);
  ASSERT_EQ(::chown(theirs.constData(), 0, 0), 0);
  EXPECT_EQ(RemoveFolderTree(tree), TreeRemoval::Refused);
  EXPECT_TRUE(QFileInfo(tree + "/theirs/inner/b.txt").isFile());
}

} // namespace
