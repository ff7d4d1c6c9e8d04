// Local times near daylight-saving changes, in zones the user may set with
// TZ and with TZ unset: the program's mktime (which keeps the zone's answers
// per hour) answers as glibc's own (timelocal), and archive listings show
// the dates glibc's conversion gives.

#include "ArcFileUtils.h"
#include "ArcLocalTime.h"
#include "Archives.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zyarc;

namespace {

// Sets TZ (nullptr: unset) for the test's life and puts the old one back.
class TZone {
public:
  explicit TZone(const char *tz) {
    if (const char *old = std::getenv("TZ"))
      old_ = old;
    tz ? setenv("TZ", tz, 1) : unsetenv("TZ");
    tzset();
  }
  ~TZone() {
    old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> old_;
};

bool HaveZone(const char *tz) {
  std::string path = "/usr/share/zoneinfo/";
  path += tz;
  return access(path.c_str(), R_OK) == 0;
}

std::tm Wall(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return tm;
}

// The changes of 2023 in both zones; each zone also meets the other's dates.
struct TDay {
  int month, day;
} const kChangeDays[] = {{3, 12}, {3, 26}, {10, 29}, {11, 5}};

// The last: a rule of TZ's own syntax whose changes fall on the half hour.
const char *const kZones[] = {"Europe/Berlin", "America/New_York", nullptr,
                              "XST-1XDT,M3.5.0/2:30,M10.5.0/3:30"};

std::string ZoneName(const char *tz) {
  return tz ? tz : "TZ unset";
}

// Wall times from three days before each change to three days after, every
// step seconds.
template <class F> void ForTimesAroundChanges(int step, F f) {
  for (const TDay &c : kChangeDays) {
    std::tm from = Wall(2023, c.month, c.day - 3, 0, 0, 0);
    const std::time_t start = timegm(&from);
    for (std::time_t t = start; t < start + 6 * 86400; t += step) {
      std::tm w{};
      gmtime_r(&t, &w); // the fields only: read as local time below
      f(w.tm_year + 1900, w.tm_mon + 1, w.tm_mday, w.tm_hour, w.tm_min, w.tm_sec);
    }
  }
}

// A stored ZIP whose members carry only DOS times (no extended time field),
// so that the library converts them from local time; members are empty.
void WriteDosTimeZip(const std::string &path,
                     const std::vector<std::pair<std::string, std::uint32_t>> &members) {
  std::string out, central;
  auto put16 = [](std::string &s, unsigned v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string &s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  for (const auto &[name, dos] : members) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put32(out, dos); // time, then date
    put32(out, 0);   // CRC of nothing
    put32(out, 0);
    put32(out, 0);
    put16(out, static_cast<unsigned>(name.size()));
    put16(out, 0);
    out += name;
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put32(central, dos);
    put32(central, 0);
    put32(central, 0);
    put32(central, 0);
    put16(central, static_cast<unsigned>(name.size()));
    for (int i = 0; i < 4; ++i)
      put16(central, 0); // extra, comment, disk, internal attributes
    put32(central, 0);
    put32(central, offset);
    central += name;
  }
  const std::uint32_t at = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(members.size()));
  put16(out, static_cast<unsigned>(members.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, at);
  put16(out, 0);
  std::ofstream(path, std::ios::binary) << out;
}

std::uint16_t DosDate(int y, int mo, int d) {
  return static_cast<std::uint16_t>(((y - 1980) << 9) | (mo << 5) | d);
}

std::uint16_t DosTime(int h, int mi, int s) {
  return static_cast<std::uint16_t>((h << 11) | (mi << 5) | (s / 2));
}

} // namespace

TEST(ArcLocalTime, MktimeAnswersAsGlibcAcrossDaylightSavingChanges) {
  for (const char *tz : kZones) {
    if (tz && !std::strchr(tz, ',') && !HaveZone(tz))
      GTEST_SKIP() << "no zone data (tzdata)";
    const TZone zone(tz);
    SCOPED_TRACE(ZoneName(tz));
    int compared = 0, failures = 0;
    ForTimesAroundChanges(7 * 60 + 18, [&](int y, int mo, int d, int h, int mi, int s) {
      std::tm ours = Wall(y, mo, d, h, mi, s), glibc = ours;
      const std::time_t a = mktime(&ours), b = timelocal(&glibc);
      ++compared;
      const bool same =
          a == b && ours.tm_year == glibc.tm_year && ours.tm_mon == glibc.tm_mon &&
          ours.tm_mday == glibc.tm_mday && ours.tm_hour == glibc.tm_hour &&
          ours.tm_min == glibc.tm_min && ours.tm_sec == glibc.tm_sec &&
          ours.tm_isdst == glibc.tm_isdst && ours.tm_gmtoff == glibc.tm_gmtoff &&
          ours.tm_wday == glibc.tm_wday && ours.tm_yday == glibc.tm_yday &&
          std::strcmp(ours.tm_zone ? ours.tm_zone : "", glibc.tm_zone ? glibc.tm_zone : "") == 0;
      if (failures < 5 && !same) {
        ++failures;
        ADD_FAILURE() << y << "-" << mo << "-" << d << " " << h << ":" << mi << ":" << s
                      << ": " << a << " (" << ours.tm_hour << "h, dst " << ours.tm_isdst
                      << ") against " << b << " (" << glibc.tm_hour << "h, dst "
                      << glibc.tm_isdst << ")";
      }
    });
    EXPECT_GT(compared, 4000);
  }
}

TEST(ArcLocalTime, AnswersFollowAChangeOfTz) {
  if (!HaveZone("Europe/Berlin") || !HaveZone("America/New_York"))
    GTEST_SKIP() << "no zone data (tzdata)";
  // The same hour asked again after TZ changed, with no tzset between.
  for (const char *tz : {"Europe/Berlin", "America/New_York", "Europe/Berlin"}) {
    setenv("TZ", tz, 1);
    std::tm ours = Wall(2023, 7, 1, 12, 30, 0), glibc = ours;
    EXPECT_EQ(mktime(&ours), timelocal(&glibc)) << tz;
    std::time_t t = 0;
    ASSERT_TRUE(PlainLocalToUtc(123, 6, 1, 12, 30, 0, t));
    EXPECT_EQ(t, timelocal(&glibc)) << tz;
  }
  unsetenv("TZ");
  tzset();
}

TEST(ArcLocalTime, DosTimesToUtcAcrossDaylightSavingChanges) {
  // The time read back as local time is the DOS time, but in the hour a
  // change skips, which has no such time: there it is one of the times an
  // hour apart that glibc's mktime could give.
  for (const char *tz : kZones) {
    if (tz && !std::strchr(tz, ',') && !HaveZone(tz))
      GTEST_SKIP() << "no zone data (tzdata)";
    const TZone zone(tz);
    SCOPED_TRACE(ZoneName(tz));
    int failures = 0;
    ForTimesAroundChanges(9 * 60 + 14, [&](int y, int mo, int d, int h, int mi, int s) {
      TFileTime ft = 0;
      ASSERT_TRUE(DosDateTimeToUtcFileTime(DosDate(y, mo, d), DosTime(h, mi, s), ft));
      std::tm wall = Wall(y, mo, d, h, mi, s);
      const std::time_t glibc = timelocal(&wall);
      const std::time_t t = static_cast<std::time_t>(FileTimeToUnix(ft));
      std::tm back{};
      localtime_r(&t, &back);
      const bool skipped = wall.tm_hour != h; // glibc moved it out of a gap
      const bool same = skipped ? t == glibc || t == glibc - 3600
                                : back.tm_mday == d && back.tm_hour == h && back.tm_min == mi &&
                                      back.tm_sec == s;
      if (!same && failures++ < 5)
        ADD_FAILURE() << y << "-" << mo << "-" << d << " " << h << ":" << mi << ":" << s
                      << " gave " << t << ", glibc " << glibc;
    });
  }
}

TEST(ArcLocalTime, ZipMemberDatesAcrossDaylightSavingChanges) {
  // A ZIP of DOS times only: the listing's DOS fields and write time are
  // glibc's conversion of them, in the zone the user set and with TZ unset.
  struct TWall {
    int y, mo, d, h, mi, s;
  };
  std::vector<TWall> walls;
  for (const TDay &c : kChangeDays) {
    for (int h : {0, 1, 2, 3, 4, 12})
      for (int mi : {0, 30, 59})
        walls.push_back({2023, c.month, c.day, h, mi, mi == 59 ? 58 : 0});
    walls.push_back({2023, c.month, c.day - 1, 23, 59, 58});
    walls.push_back({2023, c.month, c.day + 1, 2, 30, 0});
    walls.push_back({2023, c.month, c.day + 2, 2, 30, 0});
  }
  for (int mi = 0; mi < 60; mi += 2) // many members of one plain hour
    walls.push_back({2023, 7, 14, 10, mi, 2 * mi % 60});
  std::vector<std::pair<std::string, std::uint32_t>> members;
  for (size_t i = 0; i < walls.size(); ++i) {
    const TWall &w = walls[i];
    std::string name = std::to_string(i);
    name += ".txt";
    members.push_back({name, DosTime(w.h, w.mi, w.s) | std::uint32_t(DosDate(w.y, w.mo, w.d)) << 16});
  }
  const std::string path = zytest::makeTempDir("dst") + "/dos.zip";
  WriteDosTimeZip(path, members);

  for (const char *tz : kZones) {
    if (tz && !std::strchr(tz, ',') && !HaveZone(tz))
      GTEST_SKIP() << "no zone data (tzdata)";
    const TZone zone(tz);
    SCOPED_TRACE(ZoneName(tz));
    TArchiveFile af;
    af.SetFileName(path);
    ASSERT_EQ(af.OpenArchive(0, 0), 0);
    TArchiveEntryInfo e;
    size_t i = 0;
    for (int rc = af.FindFirst("*.*", e); rc == 0; rc = af.FindNext(e), ++i) {
      ASSERT_LT(i, walls.size());
      const TWall &w = walls[i];
      std::tm tm = Wall(w.y, w.mo, w.d, w.h, w.mi, w.s);
      const std::time_t t = timelocal(&tm); // tm: the local time it reads back as
      EXPECT_EQ(e.WriteTime, UnixToFileTime(t, 0)) << e.FileName;
      EXPECT_EQ(e.Date, DosDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) << e.FileName;
      EXPECT_EQ(e.Time, DosTime(tm.tm_hour, tm.tm_min, tm.tm_sec)) << e.FileName;
    }
    af.CloseArchive();
    EXPECT_EQ(i, walls.size());
  }
}

TEST(ArcLocalTime, UtcToLocalAnswersAsLocaltimeAcrossDaylightSavingChanges) {
  // Also in a zone that counts leap seconds, where local time is not UTC
  // plus the offset.
  std::vector<const char *> zones(std::begin(kZones), std::end(kZones));
  zones.push_back("right/Europe/Berlin");
  for (const char *tz : zones) {
    if (tz && !std::strchr(tz, ',') && !HaveZone(tz))
      continue;
    const TZone zone(tz);
    SCOPED_TRACE(ZoneName(tz));
    int plain = 0, failures = 0;
    for (const TDay &c : kChangeDays) {
      std::tm from = Wall(2023, c.month, c.day - 3, 0, 0, 0);
      const std::time_t start = timegm(&from);
      for (std::time_t t = start; t < start + 6 * 86400; t += 7 * 60 + 18) {
        std::tm ours{}, glibc{};
        localtime_r(&t, &glibc);
        if (!PlainUtcToLocal(t, ours))
          continue;
        ++plain;
        if ((ours.tm_year != glibc.tm_year || ours.tm_mon != glibc.tm_mon ||
             ours.tm_mday != glibc.tm_mday || ours.tm_hour != glibc.tm_hour ||
             ours.tm_min != glibc.tm_min || ours.tm_sec != glibc.tm_sec) &&
            failures++ < 5)
          ADD_FAILURE() << t << ": " << ours.tm_mday << " " << ours.tm_hour << ":" << ours.tm_min
                        << ":" << ours.tm_sec << " against " << glibc.tm_mday << " "
                        << glibc.tm_hour << ":" << glibc.tm_min << ":" << glibc.tm_sec;
      }
    }
    if (!tz || std::strncmp(tz, "right/", 6) != 0) {
      EXPECT_GT(plain, 3000) << "most hours are plain";
    }
  }
}
