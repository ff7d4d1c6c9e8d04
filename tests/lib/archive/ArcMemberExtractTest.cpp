// One member written into a file by a reader of its own: which member, what
// is refused, and that a stopped or failed extraction leaves nothing behind.

#include "ArcMemberExtract.h"
#include "ArcBackend.h"
#include "ArcTestFixture.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace zyarc;
using arctest::Exists;
using arctest::ReadFile;
using arctest::TMember;

namespace {

namespace fs = std::filesystem;

// Archives go straight into dir_ while extraction writes below dir_/out. Keeping the two apart
// lets Left() report what an extraction produced without the archives themselves showing up in it.
class MemberExtract : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = zytest::makeTempDir("member-extract");
    root_ = dir_ + "/out";
    fs::create_directories(root_);
  }
  // Answers -1 without calling ExtractMemberFile when no dialect is found for the archive;
  // message_ then still holds the text of the call before.
  int Extract(const std::string &archive, const std::string &member,
              const TMemberProgressProc &progress = {}) {
    TArcDialect dialect;
    if (!MemberReaderDialect(archive, dialect))
      return -1;
    return ExtractMemberFile(dialect, archive, member, root_, progress, message_);
  }
  // Everything below the output folder, hidden files included.
  std::vector<std::string> Left() const {
    std::vector<std::string> out;
    // The iterator lists a symlink without entering it, and symlink_status looks at the link
    // itself. A link to a folder therefore counts as something left, while a real folder does not.
    for (const auto &e : fs::recursive_directory_iterator(root_))
      if (!fs::is_directory(e.symlink_status()))
        out.push_back(e.path().lexically_relative(root_).string());
    return out;
  }
  std::string dir_, root_, message_;
};

TEST_F(MemberExtract, TheNamedMemberOfEachFormat) {
  const std::vector<TMember> members = {{"first.txt", "one"},
                                        {"sub/deep/m.txt", "member text"},
                                        {"last.bin", std::string(9000, 'x')}};
  for (const char *name : {"a.zip", "a.tar", "a.tar.gz", "a.tgz", "a.tar.bz2", "a.7z"}) {
    SCOPED_TRACE(name);
    const std::string ext = std::string(name).substr(2);
    // WriteArchive splits its format at the first dot, so "tgz" has to become "tar.gz": passed as
    // it is, it would be an unknown kind with no filter and give an uncompressed tar.
    const std::string format = ext == "zip"   ? "zip"
                               : ext == "7z"  ? "7z"
                               : ext == "tgz" ? "tar.gz"
                                              : ext;
    const std::string arc = dir_ + "/" + name;
    arctest::WriteArchive(arc, format, members);
    // Emptied for each format, or the file extracted from the archive before would satisfy the
    // checks below.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // A Windows separator in the stored name finds the member too.
    EXPECT_EQ(Extract(arc, "sub\\deep/m.txt"), 0) << message_;
    EXPECT_EQ(ReadFile(root_ + "/sub/deep/m.txt"), "member text");
    EXPECT_EQ(Left(), std::vector<std::string>{"sub/deep/m.txt"}) << "only that member";
  }
}

TEST_F(MemberExtract, WhatCannotBeHadIsRefusedAndLeavesNothing) {
  const std::string arc = dir_ + "/a.tar";
  arctest::WriteArchive(arc, "tar",
                        {{"ok.txt", "fine"},
                         {"link", "", TMember::Symlink, "/etc/hostname"},
                         {"hard", "", TMember::Hardlink, "ok.txt"},
                         {"dir", "", TMember::Dir}});
  fs::create_directories(dir_ + "/elsewhere");
  // A member named planted/x.txt would land in elsewhere if the extraction followed this link out
  // of the output folder.
  fs::create_symlink(dir_ + "/elsewhere", root_ + "/planted");
  arctest::WriteArchive(dir_ + "/b.tar", "tar", {{"planted/x.txt", "x"}});
  // An empty folder stands where a file has to go. Left() skips folders, so it does not appear in
  // the final list.
  fs::create_directories(root_ + "/taken");
  arctest::WriteArchive(dir_ + "/c.tar", "tar", {{"taken", "a file where a folder is"}});
  std::ofstream(dir_ + "/not-an-archive.zip") << "plain text";
  struct Case {
    std::string archive, member;
    int code;
  } cases[] = {
      {arc, "absent.txt", kArcErrNoMatch},
      {arc, "dir", kArcErrNoMatch},
      {arc, "link", kArcErrUnsafePath},
      {arc, "hard", kArcErrUnsafePath},
      {arc, "../ok.txt", kArcErrUnsafePath},
      {arc, "/ok.txt", kArcErrUnsafePath},
      {dir_ + "/b.tar", "planted/x.txt", kArcErrUnsafePath},
      {dir_ + "/c.tar", "taken", kArcErrWrite},
      {dir_ + "/missing.zip", "x", kArcErrNoFile},
      {dir_ + "/not-an-archive.zip", "x", kArcErrNotArchive},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Extract(c.archive, c.member), c.code) << c.archive << " " << c.member;
  }
  EXPECT_TRUE(fs::is_empty(dir_ + "/elsewhere"));
  EXPECT_EQ(Left(), std::vector<std::string>{"planted"}) << "no part file is left";
  TArcDialect d;
  EXPECT_FALSE(MemberReaderDialect("x.arj", d));
  EXPECT_FALSE(MemberReaderDialect("x.exe", d));
  EXPECT_FALSE(MemberReaderDialect("noext", d));
}

TEST_F(MemberExtract, StoppingRemovesThePartWrittenSoFar) {
  const std::string arc = dir_ + "/big.tar.gz";
  // Noise: the compressed member is as long, so skipping it takes many reads.
  std::string big(3 << 20, '\0');
  // The fixed seed makes the 3,145,728 bytes the same in each run.
  std::mt19937 noise(7);
  for (char &c : big)
    c = char(noise());
  arctest::WriteArchive(arc, "tar.gz", {{"skip.bin", big}, {"big.bin", big}});
  // Stopped while skipping the first member, and while writing the second.
  for (bool whileWriting : {false, true}) {
    int calls = 0;
    std::uint64_t seen = 0;
    // In the first round the third report stops the run; written must still be 0 then, which puts
    // the stop before any byte of big.bin. In the second round the first report with written above
    // 0 stops it, so a part of big.bin has been written by then.
    const int rc = Extract(arc, "big.bin", [&](const TMemberProgress &p) {
      seen = std::max(seen, p.written);
      return whileWriting ? p.written > 0 : ++calls > 2;
    });
    EXPECT_EQ(rc, kArcErrAborted);
    EXPECT_EQ(whileWriting, seen > 0);
    EXPECT_TRUE(Left().empty());
  }
  // Progress reaches the member's size.
  TMemberProgress last;
  ASSERT_EQ(Extract(arc, "big.bin",
                    [&](const TMemberProgress &p) {
                      last = p;
                      return false;
                    }),
            0);
  // last keeps the final report, so a run that stopped reporting before the last bytes fails here
  // even though it returned 0.
  EXPECT_EQ(last.written, big.size());
  EXPECT_EQ(last.memberSize, big.size());
  EXPECT_EQ(ReadFile(root_ + "/big.bin"), big);
}

TEST_F(MemberExtract, ReadersOnSeveralThreadsAtOnce) {
  std::vector<TMember> members;
  // Lengths run from 100000 to 100007 and letters from a to h, so a mix-up between threads shows
  // in both size and content.
  for (int i = 0; i < 8; ++i)
    members.push_back({std::string("m").append(std::to_string(i)).append(".txt"),
                       std::string(100000 + i, char('a' + i))});
  const std::string arc = dir_ + "/many.zip";
  arctest::WriteArchive(arc, "zip", members);
  std::vector<int> codes(members.size(), -2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < members.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread has its own message and its own slot in codes. The fixture's Extract() would
      // not do here, as it would write message_ from several threads at once.
      std::string message;
      codes[i] = ExtractMemberFile(TArcDialect::Zip, arc, members[i].name, root_, {}, message);
    });
  for (std::thread &t : threads)
    t.join();
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(codes[i], 0);
    EXPECT_EQ(ReadFile(root_ + "/" + members[i].name), members[i].content);
  }
}

} // namespace
