#pragma once

// Local wall-clock time to UTC with the zone's answer kept per hour.
//
// glibc's mktime looks at the zone file again (a stat of /etc/localtime) on
// every call while TZ is unset, and libarchive calls it twice for every ZIP
// member. This unit's mktime stands in for glibc's in the programs that use
// the archive layer: for an hour it has answered before it gives the same
// result without asking the zone, and everything else goes to glibc's. TZ
// is never set: child processes and every other conversion see the zone the
// user chose.

#include <ctime>

namespace zyarc {

// UTC of a local time (fields as in struct tm: year since 1900, month
// 0-11, no normalisation) when its hour is plain: the hour exists once, and
// the zone's offset stays the same from two days before it to two days
// after. False for any other hour and for fields out of range; the caller
// then converts the slow way.
bool PlainLocalToUtc(int year, int mon, int mday, int hour, int min, int sec, std::time_t &t);

// The other way: the local time of t (tm_year to tm_sec set, the other
// fields 0) when the offset stays the same through t's hour of UTC and the
// local time is UTC plus that offset. False otherwise (localtime_r then).
bool PlainUtcToLocal(std::time_t t, std::tm &local);

} // namespace zyarc
