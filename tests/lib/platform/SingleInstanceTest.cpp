#include "SingleInstance.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// flock locks belong to the open file description, so a second open in the
// same process competes like another process would.
TEST(SingleInstance, SecondHolderRefusedUntilFirstReleases) {
  zy::SingleInstance first("Global\\__ZY_TEST");
  zy::SingleInstance second("Global\\__ZY_TEST");
  ASSERT_TRUE(first.tryAcquire());
  EXPECT_TRUE(QFileInfo(first.lockPath()).fileName().endsWith("__ZY_TEST.lock"));
  EXPECT_FALSE(second.tryAcquire());
  first.release();
  EXPECT_TRUE(second.tryAcquire());
}

TEST(SingleInstance, LockEndsWithTheProcess) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    zy::SingleInstance child("__ZY_TEST_EXIT");
    _exit(child.tryAcquire() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  zy::SingleInstance parent("__ZY_TEST_EXIT");
  EXPECT_TRUE(parent.tryAcquire());
}
