#include "ArcLocalTime.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zyarc {

namespace {

constexpr std::time_t kTwoDays = 2 * 86400;

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int mon) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mon == 1 && IsLeap(year) ? 29 : kDays[mon];
}

// Whether t is the local time given; off receives the offset then.
bool IsLocal(std::time_t t, int year, int mon, int mday, int hour, int min, int sec, long &off) {
  std::tm r{};
  if (!localtime_r(&t, &r))
    return false;
  off = r.tm_gmtoff;
  return r.tm_year == year && r.tm_mon == mon && r.tm_mday == mday && r.tm_hour == hour &&
         r.tm_min == min && r.tm_sec == sec;
}

long OffsetAt(std::time_t t) {
  std::tm r{};
  return localtime_r(&t, &r) ? r.tm_gmtoff : LONG_MIN;
}

// Days since 1970-01-01 as a civil date (year, month 1-12, day).
void CivilFromDays(std::int64_t z, std::int64_t &y, int &m, int &d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// The fields of a time counted as if it were UTC.
bool Fields(std::time_t t, std::tm &out) {
  std::int64_t days = t / 86400, rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t y;
  int m, d;
  CivilFromDays(days, y, m, d);
  if (y < 1900 || y > 9000)
    return false;
  out = std::tm{};
  out.tm_year = static_cast<int>(y - 1900);
  out.tm_mon = m - 1;
  out.tm_mday = d;
  out.tm_hour = static_cast<int>(rest / 3600);
  out.tm_min = static_cast<int>(rest / 60 % 60);
  out.tm_sec = static_cast<int>(rest % 60);
  return true;
}

bool SameFields(const std::tm &a, const std::tm &b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// Days since 1970-01-01 of a civil date (month 1-12).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct THour {
  std::int64_t key = -1;
  std::time_t start = 0; // for an hour of UTC: the offset
  bool plain = false;
  // What localtime_r tells of the hour's local times.
  int isdst = 0;
  long gmtoff = 0;
  const char *zone = nullptr;
};

// Answers are kept for one second of the monotonic clock and while TZ
// stays as it was, so that a change of the system's zone file is seen
// about as soon as glibc sees it.
class THourCache {
public:
  bool Lookup(int year, int mon, int mday, int hour, THour &out) {
    const std::int64_t key = ((std::int64_t(year) * 12 + mon) * 31 + (mday - 1)) * 24 + hour;
    std::lock_guard<std::mutex> lock(mutex_);
    Revalidate();
    THour &h = hours_[static_cast<std::size_t>(key) % hours_.size()];
    if (h.key != key) {
      h = THour{};
      h.key = key;
      h.plain = Resolve(year, mon, mday, hour, h);
    }
    out = h;
    return h.plain;
  }

  // The offset of an hour of UTC (t / 3600) when it is the same at both
  // ends and the local times are UTC plus it (zones with leap seconds
  // are not).
  bool LookupUtc(std::int64_t utcHour, long &offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    Revalidate();
    THour &h = utcHours_[static_cast<std::size_t>(utcHour) % utcHours_.size()];
    if (h.key != utcHour) {
      h.key = utcHour;
      h.plain = ResolveUtc(utcHour * 3600, h.start);
    }
    offset = static_cast<long>(h.start);
    return h.plain;
  }

private:
  static bool ResolveUtc(std::time_t start, std::time_t &offset) {
    std::tm a{}, b{}, fa{}, fb{};
    const std::time_t end = start + 3599;
    if (!localtime_r(&start, &a) || !localtime_r(&end, &b) || a.tm_gmtoff != b.tm_gmtoff)
      return false;
    offset = a.tm_gmtoff;
    return Fields(start + offset, fa) && Fields(end + offset, fb) && SameFields(a, fa) &&
           SameFields(b, fb);
  }

  // The hour is plain when glibc's answer for its start is that local time
  // and its end lies 3599 s later at the same offset, which also holds two
  // days either side (no zone changes more than that at once).
  static bool Resolve(int year, int mon, int mday, int hour, THour &h) {
    std::tm tm{};
    tm.tm_year = year;
    tm.tm_mon = mon;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    const std::time_t start = timelocal(&tm); // glibc's own: it also takes in a changed zone
    h.start = start;
    h.isdst = tm.tm_isdst;
    h.gmtoff = tm.tm_gmtoff;
    h.zone = tm.tm_zone; // glibc keeps its zone names for the life of the process
    long at = 0, end = 0;
    return IsLocal(start, year, mon, mday, hour, 0, 0, at) &&
           IsLocal(start + 3599, year, mon, mday, hour, 59, 59, end) && at == end &&
           OffsetAt(start - kTwoDays) == at && OffsetAt(start + 3599 + kTwoDays) == at;
  }

  void Revalidate() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const char *tz = std::getenv("TZ");
    const bool sameTz =
        tz ? tzSet_ && std::strncmp(tz, tz_, sizeof tz_) == 0 && std::strlen(tz) < sizeof tz_
           : !tzSet_;
    if (sameTz && now.tv_sec == second_)
      return;
    hours_.fill(THour{});
    utcHours_.fill(THour{});
    second_ = now.tv_sec;
    tzSet_ = tz != nullptr;
    if (tz) {
      std::strncpy(tz_, tz, sizeof tz_ - 1);
      tz_[sizeof tz_ - 1] = 0;
    }
  }

  std::mutex mutex_;
  std::array<THour, 512> hours_{};
  std::array<THour, 512> utcHours_{}; // start: the offset
  std::time_t second_ = -1;
  bool tzSet_ = false;
  char tz_[256] = {};
};

THourCache &Cache() {
  static THourCache *cache = new THourCache; // lives past static destructors
  return *cache;
}

} // namespace

namespace {

bool PlainLocal(int year, int mon, int mday, int hour, int min, int sec, std::time_t &t, THour &h) {
  if (year < 0 || year > 8000 || mon < 0 || mon > 11 || mday < 1 ||
      mday > DaysIn(year + 1900, mon) || hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 ||
      sec > 59)
    return false;
  if (!Cache().Lookup(year, mon, mday, hour, h))
    return false;
  t = h.start + min * 60 + sec;
  return true;
}

// mktime of a plain hour: the fields given are in range, and the others
// are what localtime_r gives for the hour.
bool PlainMktime(std::tm &tm, std::time_t &t) {
  THour h;
  if (tm.tm_isdst >= 0 ||
      !PlainLocal(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, t, h))
    return false;
  const std::int64_t days = DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  tm.tm_wday = static_cast<int>((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(days - DaysFromCivil(tm.tm_year + 1900, 1, 1));
  tm.tm_isdst = h.isdst;
  tm.tm_gmtoff = h.gmtoff;
  tm.tm_zone = h.zone;
  return true;
}

} // namespace

bool PlainLocalToUtc(int year, int mon, int mday, int hour, int min, int sec, std::time_t &t) {
  THour h;
  return PlainLocal(year, mon, mday, hour, min, sec, t, h);
}

bool PlainUtcToLocal(std::time_t t, std::tm &local) {
  const std::int64_t hour = t >= 0 ? t / 3600 : -((-t + 3599) / 3600);
  long offset = 0;
  return Cache().LookupUtc(hour, offset) && Fields(t + offset, local);
}

} // namespace zyarc

// glibc's mktime with the answers of plain hours kept (see the header).
// Hints of daylight saving time and fields out of range go to glibc's.
extern "C" __attribute__((visibility("default"))) std::time_t mktime(std::tm *tm) noexcept {
  std::time_t t;
  return zyarc::PlainMktime(*tm, t) ? t : timelocal(tm);
}
