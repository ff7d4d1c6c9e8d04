// Archive members extracted in the background: one job per copy, shared by
// everyone who asks for it, given up with the last of them; a copy kept in
// this run is reused.

#include "QVMemberJobs.h"
#include "DmFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

class MemberJobs : public ::testing::Test {
protected:
  void SetUp() override {
    temp_ = DmFixture::TempDir("jobs") + "/tmp";
    dir_ = DmFixture::TempDir("archives");
  }
  void TearDown() override { Jobs().StopAll(); }
  static TQVMemberJobs &Jobs() { return TQVMemberJobs::Instance(); }
  QString Target(const QString &arc, const QString &member) const {
    return TQVMemberJobs::MemberPath(temp_, arc, member);
  }
  QString temp_, dir_;
};

TEST_F(MemberJobs, ACopyIsExtractedOnceThenReusedUntilAskedAfresh) {
  const QString zip = dir_ + "/a.zip";
  WriteArchive(zip, {{"sub/m.txt", "member text"}});
  const QString target = Target(zip, "sub/m.txt");
  TQVMemberJobs::TTicket first = Jobs().Start(zip, "sub/m.txt", target, false);
  ASSERT_TRUE(first.Wait());
  EXPECT_EQ(first.Path(), target);
  EXPECT_EQ(DmFixture::ReadFile(target), "member text");
  EXPECT_EQ(TQVMemberJobs::KeptCopy(target, "sub/m.txt"), target);

  DmFixture::WriteFile(target, "changed");
  TQVMemberJobs::TTicket kept = Jobs().Start(zip, "sub/m.txt", target, false);
  EXPECT_TRUE(kept.Done());
  EXPECT_EQ(DmFixture::ReadFile(kept.Path()), "changed");
  TQVMemberJobs::TTicket fresh = Jobs().Start(zip, "sub/m.txt", target, true);
  ASSERT_TRUE(fresh.Wait());
  EXPECT_EQ(DmFixture::ReadFile(target), "member text");

  // A link planted in place of the copy is no copy.
  QFile::remove(target);
  QFile::link("/etc/hostname", target);
  EXPECT_EQ(TQVMemberJobs::KeptCopy(target, "sub/m.txt"), "");
  TQVMemberJobs::TTicket replaced = Jobs().Start(zip, "sub/m.txt", target, false);
  ASSERT_TRUE(replaced.Wait());
  EXPECT_FALSE(QFileInfo(target).isSymLink());

  // What cannot be had says why, in the user's words.
  DmFixture::WriteFile(dir_ + "/x.arj", "arj");
  const struct {
    QString archive, member, error;
  } failures[] = {
      {zip, "absent.txt",
       QString::fromUtf8("アーカイブ ファイル（%1）に absent.txt がありません。").arg(zip)},
      {dir_ + "/none.zip", "m.txt",
       QString::fromUtf8("アーカイブ ファイル（%1）が見つかりません。").arg(dir_ + "/none.zip")},
      {dir_ + "/x.arj", "m.txt",
       QString::fromUtf8("アーカイブ ファイル（%1）を書庫として読めません。").arg(dir_ + "/x.arj")},
      {zip, "../m.txt", QString::fromUtf8("../m.txt は一時展開先の外を指すため展開できません。")},
  };
  for (const auto &f : failures) {
    TQVMemberJobs::TTicket t =
        Jobs().Start(f.archive, f.member, Target(f.archive, f.member), false);
    EXPECT_FALSE(t.Wait());
    EXPECT_EQ(t.Path(), "");
    EXPECT_EQ(t.Error(), f.error);
  }
  EXPECT_FALSE(TQVMemberJobs::CanExtract(dir_ + "/x.arj"));
  EXPECT_EQ(Target(zip, "../m.txt"), "");
  EXPECT_EQ(Target(zip, QString("sub/m.txt") + QChar(0) + "x"), "") << "a NUL would cut the path";
}

TEST_F(MemberJobs, EveryoneAskingForACopySharesItsJobWhichStopsWithTheLast) {
  const QString tar = dir_ + "/big.tar";
  WriteSparseTar(tar, "big.bin", qint64(4) << 30);
  const QString target = Target(tar, "big.bin");
  TQVMemberJobs::TTicket viewer = Jobs().Start(tar, "big.bin", target, false);
  // Asked afresh meanwhile: the running job is fresh.
  TQVMemberJobs::TTicket again = Jobs().Start(tar, "big.bin", target, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.Progress() > 0; }, 5000));
  viewer.Stop();
  const int at = again.Progress();
  EXPECT_TRUE(QTest::qWaitFor([&] { return again.Progress() > at; }, 5000))
      << "one asker stopping does not stop the job";

  // A worker thread waiting for the announced copy holds the job too.
  Jobs().Announce(target, tar, "big.bin");
  EXPECT_TRUE(Jobs().IsAnnounced(target));
  std::atomic<bool> stop{false}, answer{true}, waiting{false};
  // The worker asks whether to stop only while it holds its ticket.
  std::thread worker([&] {
    answer = Jobs().Extract(target, [&] {
      waiting = true;
      return stop.load();
    });
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 10000));
  again.Stop();
  const int later = Jobs().Start(tar, "big.bin", target, false).Progress();
  EXPECT_GE(later, at) << "joined, not started anew";
  stop = true;
  worker.join();
  EXPECT_FALSE(answer);
  Jobs().StopAll();
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).join(","), "")
      << "the partial copy is removed";
}

} // namespace
