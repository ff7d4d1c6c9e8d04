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

struct THour {
  std::int64_t key = -1;
  std::time_t start = 0;
  bool plain = false;
};

// Answers are kept for one second of the monotonic clock and while TZ
// stays as it was, so that a change of the system's zone file is seen
// about as soon as glibc sees it.
class THourCache {
public:
  bool Lookup(int year, int mon, int mday, int hour, std::time_t &start) {
    const std::int64_t key = ((std::int64_t(year) * 12 + mon) * 31 + (mday - 1)) * 24 + hour;
    std::lock_guard<std::mutex> lock(mutex_);
    Revalidate();
    THour &h = hours_[static_cast<std::size_t>(key) % hours_.size()];
    if (h.key != key) {
      h.key = key;
      h.plain = Resolve(year, mon, mday, hour, h.start);
    }
    start = h.start;
    return h.plain;
  }

private:
  // The hour is plain when glibc's answer for its start is that local time
  // and its end lies 3599 s later at the same offset, which also holds two
  // days either side (no zone changes more than that at once).
  static bool Resolve(int year, int mon, int mday, int hour, std::time_t &start) {
    std::tm tm{};
    tm.tm_year = year;
    tm.tm_mon = mon;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    start = timelocal(&tm); // glibc's own: it also takes in a changed zone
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
    second_ = now.tv_sec;
    tzSet_ = tz != nullptr;
    if (tz) {
      std::strncpy(tz_, tz, sizeof tz_ - 1);
      tz_[sizeof tz_ - 1] = 0;
    }
  }

  std::mutex mutex_;
  std::array<THour, 512> hours_{};
  std::time_t second_ = -1;
  bool tzSet_ = false;
  char tz_[256] = {};
};

THourCache &Cache() {
  static THourCache *cache = new THourCache; // lives past static destructors
  return *cache;
}

} // namespace

bool PlainLocalToUtc(int year, int mon, int mday, int hour, int min, int sec, std::time_t &t) {
  if (year < 0 || year > 8000 || mon < 0 || mon > 11 || mday < 1 ||
      mday > DaysIn(year + 1900, mon) || hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 ||
      sec > 59)
    return false;
  std::time_t start;
  if (!Cache().Lookup(year, mon, mday, hour, start))
    return false;
  t = start + min * 60 + sec;
  return true;
}

} // namespace zyarc

// glibc's mktime with the answers of plain hours kept (see the header).
// Hints of daylight saving time and fields out of range go to glibc's.
extern "C" __attribute__((visibility("default"))) std::time_t mktime(std::tm *tm) noexcept {
  std::time_t t;
  if (tm->tm_isdst < 0 &&
      zyarc::PlainLocalToUtc(tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_hour, tm->tm_min,
                             tm->tm_sec, t) &&
      localtime_r(&t, tm))
    return t;
  return timelocal(tm);
}
