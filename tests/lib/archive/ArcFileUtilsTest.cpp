// The archive layer's file routines.

#include "ArcFileUtils.h"
#include "ArcTestFixture.h"
#include "support/TestEnv.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zyarc;

TEST(ArcFileUtils, StreamNamesAndPaths) {
  EXPECT_EQ(MakeStreamName("f.txt;#info", ";#"), std::string("f.txt:\x05info"));
  EXPECT_EQ(MakeStreamName("a;b", ";#"), "a:b");
  EXPECT_EQ(MakeStreamName("plain", ";#"), "plain");
  EXPECT_EQ(JoinPath("/d/", "n"), "/d/n");
  EXPECT_EQ(JoinPath("/d", "n"), "/d/n");
  EXPECT_EQ(JoinPath("", "n"), "n");
  EXPECT_FALSE(SupportsNamedStreams("/"));
}

TEST(ArcFileUtils, DosDateTimeAndUnixTimes) {
  TFileTime t = 1;
  EXPECT_TRUE(DosDateTimeToUtcFileTime(0, 0, t));
  EXPECT_EQ(t, 0u);
  EXPECT_FALSE(DosDateTimeToUtcFileTime((43 << 9) | (13 << 5) | 1, 0, t)); // month 13
  // 2023-05-17 12:30:00 local time round-trips through the Unix form.
  ASSERT_TRUE(DosDateTimeToUtcFileTime((43 << 9) | (5 << 5) | 17, (12 << 11) | (30 << 5), t));
  const std::time_t unix = static_cast<std::time_t>(FileTimeToUnix(t));
  std::tm tm{};
  localtime_r(&unix, &tm);
  EXPECT_EQ(tm.tm_year, 123);
  EXPECT_EQ(tm.tm_mday, 17);
  EXPECT_EQ(tm.tm_hour, 12);
  EXPECT_EQ(tm.tm_min, 30);
  EXPECT_EQ(UnixToFileTime(0, 0), 116444736000000000ull);
}

TEST(ArcFileUtils, CopyToStreamNeverReplacesATarget) {
  const std::string dir = zytest::makeTempDir("cts");
  { std::ofstream(dir + "/src") << "source bytes"; }
  { std::ofstream(dir + "/old") << "keep"; }
  const TFileTime when = UnixToFileTime(1600000000, 0);
  CopyFileToStream(dir + "/src", dir + "/old", 0, when, when, when, 12);
  EXPECT_EQ(arctest::ReadFile(dir + "/old"), "keep");
  CopyFileToStream(dir + "/src", dir + "/new", 0, when, when, when, 12);
  EXPECT_EQ(arctest::ReadFile(dir + "/new"), "source bytes");
  struct stat st;
  ASSERT_EQ(stat((dir + "/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000000);
  CopyFileToStream(dir + "/missing", dir + "/none", 0, when, when, when, 1);
  EXPECT_FALSE(arctest::Exists(dir + "/none"));
  EXPECT_THROW(CopyFileToStream(dir + "/src", dir + "/short", 0, when, when, when, 100),
               std::system_error);
}
