/*
 * Checks how MakePrivateCopy turns an open descriptor into a copy only its owner can read, or
 * refuses to. The fixture gives each test an empty base_ for copies and a source_ outside it, so
 * Left() shows what a call left behind. One test compares the bytes and modes of a whole copy; the
 * other runs a table of refused copies, using the progress callback to grow the source between
 * pieces.
 */
#include "lib/platform/PrivateCopy.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zy;

namespace {

constexpr std::int64_t kKiB = 1024;

class PrivateCopy : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = QString::fromStdString(zytest::makeTempDir("copies"));
    source_ = QString::fromStdString(zytest::makeTempDir("source")) + "/doc.pdf";
  }
  void Write(const QByteArray &bytes) {
    QFile f(source_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  int Open(int flags) const { return ::open(QFile::encodeName(source_).constData(), flags); }
  // Hidden entries count too, so a leftover with a dot name is noticed.
  QStringList Left() const {
    return QDir(base_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  QString base_, source_;
};

TEST_F(PrivateCopy, CopiesTheWholeFileIntoAFolderOfItsOwn) {
  // 204807 bytes, not a multiple of 1 KiB, with marked ends so that a shifted or shortened copy
  // differs.
  QByteArray bytes(200 * kKiB + 7, 'x');
  bytes[0] = 'A';
  bytes[bytes.size() - 1] = 'Z';
  Write(bytes);
  const int fd = Open(O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100); // read from the start however far fd went
  const TPrivateCopy copy = MakePrivateCopy(fd, "doc.pdf", base_, bytes.size());
  ::close(fd);
  ASSERT_EQ(copy.outcome, TCopyOutcome::Copied);
  EXPECT_EQ(QFileInfo(copy.path).fileName(), "doc.pdf");
  // value(0) is an empty string when nothing was made, so the comparison fails without reading
  // past the list.
  EXPECT_EQ(QFileInfo(copy.path).dir().absolutePath(), base_ + '/' + Left().value(0));
  struct stat folder, file;
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(copy.path).path()).constData(), &folder), 0);
  ASSERT_EQ(::stat(QFile::encodeName(copy.path).constData(), &file), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  QFile f(copy.path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll() == bytes);
}

// Whatever the file does while it is copied, either the whole of it is
// copied or nothing is left behind.
TEST_F(PrivateCopy, AFileThatCannotBeCopiedWholeLeavesNothing) {
  struct statvfs fs;
  ASSERT_EQ(::statvfs(QFile::encodeName(base_).constData(), &fs), 0);
  const std::int64_t free = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
  struct TCase {
    const char *what;
    std::int64_t size;  // the file's size when it is judged (sparse)
    std::int64_t limit; // what the copy may hold
    std::int64_t grows; // appended after every piece copied, ten times
    int flags;
    TCopyOutcome outcome;
  } const cases[] = {
      {"over the limit", 64 * kKiB + 1, 64 * kKiB, 0, O_RDONLY, TCopyOutcome::TooLarge},
      {"grows past the limit", 10 * kKiB, 512 * kKiB, 128 * kKiB, O_RDONLY, TCopyOutcome::TooLarge},
      {"more than the free space", free + 1024 * kKiB, INT64_MAX, 0, O_RDONLY,
       TCopyOutcome::TooLarge},
      {"unreadable", 10 * kKiB, 64 * kKiB, 0, O_WRONLY, TCopyOutcome::Failed},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying drops what the previous case appended; the resize then makes a hole, so even a size
    // beyond the free space takes hardly any disk.
    Write({});
    if (!QFile::resize(source_, c.size)) {
      ADD_FAILURE() << "cannot make a sparse file of " << c.size << " bytes";
      continue;
    }
    // Reading a descriptor opened O_WRONLY fails even for root, whom permission bits would not
    // stop.
    const int fd = Open(c.flags);
    ASSERT_GE(fd, 0);
    const int appender = Open(O_WRONLY | O_APPEND);
    ASSERT_GE(appender, 0);
    int grown = 0;
    std::int64_t seen = 0;
    // Where a copy that should have been refused is cut short, sparing the disk.
    const std::int64_t runaway = std::min(c.limit, 32 * 1024 * kKiB);
    const auto copied = [&](std::int64_t total) {
      seen = total;
      if (total > runaway)
        throw std::runtime_error("copied on past the limit");
      // The growing source passes its 512 KiB limit at the fourth append: 10 + 4 * 128 = 522. Ten
      // appends at most keep the growth bounded.
      if (c.grows && grown++ < 10) {
        const QByteArray more(c.grows, 'g');
        ASSERT_EQ(::write(appender, more.constData(), size_t(more.size())), more.size());
      }
    };
    // No case expects these values, so a throw before the assignment fails the checks below too.
    TPrivateCopy copy{TCopyOutcome::Copied, "not reached"};
    try {
      copy = MakePrivateCopy(fd, "doc.pdf", base_, c.limit, copied);
    } catch (const std::exception &e) {
      ADD_FAILURE() << e.what();
    }
    ::close(fd);
    ::close(appender);
    EXPECT_EQ(copy.outcome, c.outcome);
    EXPECT_TRUE(copy.path.isEmpty()) << copy.path.toStdString();
    EXPECT_LE(seen, std::min(c.limit, free));
    EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
    // A fresh folder keeps one case's leftovers out of the next case's check.
    QDir(base_).removeRecursively();
    QDir().mkpath(base_);
  }
}

} // namespace
