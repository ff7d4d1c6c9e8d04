/*
 * Checks how writes share one transaction on write_. The TQVTransGuard that starts the transaction
 * decides its outcome; guards opened inside it, and the calls of the data access objects, join it
 * without ending it. Rows and Count look from outside that transaction, so they show only what has
 * been committed.
 */
#include "DbFixture.h"
#include "src/common/QVCommon.h"

namespace {

class QVTransGuardTest : public DbFixture {};

TEST_F(QVTransGuardTest, FailureInANestedWriteLeavesNothing) {
  auto operation = [&] {
    TQVTransGuard guard(*write_);
    tags_->Insert(1, -1, -1, "first");
    TPageItem page;
    page.Dto.PageName = "second";
    pages_->Insert(page, 1);
    // Fails on purpose after two writes have succeeded. The exception skips Commit, so the guard's
    // destructor must roll both of them back.
    pages_->SetBookmarkID(1, 99, 5); // no such page: raises
    guard.Commit();
  };
  EXPECT_THROW(operation(), EQVError);
  EXPECT_FALSE(write_->active());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_page"), 0);
}

TEST_F(QVTransGuardTest, ReadersLeaveTheTransactionAsTheyFoundIt) {
  EXPECT_EQ(pages_->GetPageCount(1), 0);
  EXPECT_FALSE(write_->active()); // started for the read, rolled back

  TQVTransGuard guard(*write_);
  tags_->Insert(1, -1, -1, "pending");
  EXPECT_EQ(tags_->GetTagText(1, -1, -1), "pending");   // sees the write in progress
  EXPECT_TRUE(write_->active());                        // and does not end it
  EXPECT_EQ(Rows("SELECT title FROM qv_tag_item"), ""); // others do not see it yet
  guard.Commit();
  EXPECT_FALSE(write_->active());
  EXPECT_EQ(Rows("SELECT title FROM qv_tag_item"), "pending");
}

TEST_F(QVTransGuardTest, InnerScopesNeitherCommitNorRollBack) {
  TQVTransGuard outer(*write_);
  EXPECT_TRUE(outer.Started());
  {
    TQVTransGuard inner(*write_);
    EXPECT_FALSE(inner.Started());
    tags_->Insert(1, -1, -1, "a");
    // This guard did not start the transaction, so its Commit leaves the row pending until outer
    // commits.
    inner.Commit();
  }
  EXPECT_TRUE(write_->active());
  { TQVTransGuard inner(*write_); } // left without Commit
  EXPECT_TRUE(write_->active());
  outer.Commit();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item"), 1);
}

TEST_F(QVTransGuardTest, SuccessiveTopLevelWritesCommitEach) {
  // With no guard around it, Insert starts and commits a transaction of its own.
  tags_->Insert(1, -1, -1, "one");
  EXPECT_FALSE(write_->active());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item"), 1);
  tags_->Insert(2, -1, -1, "two");
  EXPECT_FALSE(write_->active());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_tag_item"), 2);
}

TEST_F(QVTransGuardTest, ConnectsOnFirstUse) {
  // Nothing reconnects explicitly after this; the read on the next line has to do it.
  db_.detach();
  EXPECT_EQ(books_->GetChildCount(-1), 0);
  EXPECT_TRUE(db_.connected());
}

} // namespace
