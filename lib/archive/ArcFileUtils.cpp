/*
 * Converts times between DOS, Unix and file-time form, copies the leading bytes of a file into a
 * new one, and builds stream names and paths. The time conversions meet in UnixToFileTime and
 * FileTimeToUnix, which shift the epoch and change the unit. The copy holds all its bytes in
 * memory before it writes the first.
 */
#include "ArcFileUtils.h"

#include "ArcLocalTime.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zyarc {

bool SupportsNamedStreams(const std::string &) {
  return false;
}

namespace {

// Closes its descriptor on every way out of the copy, exceptions included.
struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0)
      close(fd);
  }
};

[[noreturn]] void ThrowErrno(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

constexpr std::int64_t kEpochDiff = 11644473600LL; // 1601 -> 1970 in seconds

timespec ToTimespec(TFileTime t) {
  timespec ts{};
  long nsec = 0;
  ts.tv_sec = static_cast<time_t>(FileTimeToUnix(t, &nsec));
  ts.tv_nsec = nsec;
  return ts;
}

} // namespace

TFileTime UnixToFileTime(std::int64_t sec, long nsec) {
  // One tick is 100 ns, so Unix time 0 becomes 116444736000000000. Times before 1601 become 0.
  const std::int64_t t = (sec + kEpochDiff) * 10000000LL + nsec / 100;
  return t < 0 ? 0 : static_cast<TFileTime>(t);
}

std::int64_t FileTimeToUnix(TFileTime t, long *nsec) {
  const std::int64_t ticks = static_cast<std::int64_t>(t);
  // 116444736000000015 gives second 0 and 15 ticks, which are 1500 ns.
  if (nsec)
    *nsec = static_cast<long>(ticks % 10000000) * 100;
  return ticks / 10000000 - kEpochDiff;
}

void CopyFileToStream(const std::string &source, const std::string &target,
                      std::uint32_t attributes, TFileTime writeTime, TFileTime accessTime,
                      TFileTime /*createTime: no such time on Linux*/, std::uint32_t size) {
  TFd in, out;
  in.fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0)
    return;
  // Read-only files (attribute bit 0) stay read-only.
  const mode_t mode = (attributes & 1) ? 0444 : 0666;
  out.fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out.fd < 0)
    return;
  std::vector<char> buf(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t r = read(in.fd, buf.data() + got, size - got);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      ThrowErrno("read");
    got += static_cast<size_t>(r);
  }
  size_t put = 0;
  while (put < size) {
    const ssize_t w = write(out.fd, buf.data() + put, size - put);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      ThrowErrno("write");
    put += static_cast<size_t>(w);
  }
  // futimens takes the access time first. The times are set after the last write, which would
  // otherwise change the write time again.
  const timespec times[2] = {ToTimespec(accessTime), ToTimespec(writeTime)};
  if (futimens(out.fd, times) != 0)
    ThrowErrno("futimens");
}

std::string MakeStreamName(const std::string &name, const std::string &separator) {
  std::string out = name;
  if (separator.empty())
    return out;
  // Matches are sought in name while changes go to out: with separator "~b", "a~bc" becomes "a",
  // ":", code 5, "c".
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != separator[0])
      continue;
    out[i] = ':';
    if (separator.size() > 1 && i + 1 < name.size() && name[i + 1] == separator[1])
      out[i + 1] = '\x05';
  }
  return out;
}

bool DosDateTimeToUtcFileTime(std::uint16_t date, std::uint16_t time, TFileTime &fileTime) {
  fileTime = 0;
  if (date == 0 && time == 0)
    return true;
  std::tm tm{};
  // The DOS year counts from 1980 and tm_year from 1900, hence 80. Date 0x5A21 holds 45, 1 and 1:
  // 1 January 2025.
  tm.tm_year = ((date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = (time >> 11) & 0x1F;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  // Seconds are stored halved, so a stored 30 gives 60 and is refused. A day past the end of its
  // month passes here; timegm below rolls it into the next month.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59)
    return false;
  std::time_t t;
  if (PlainLocalToUtc(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, t)) {
    fileTime = UnixToFileTime(t, 0);
    return true;
  }
  // The fields as UTC, less the local offset at that moment.
  const std::time_t asUtc = timegm(&tm);
  std::tm local{};
  if (asUtc == static_cast<std::time_t>(-1) || !localtime_r(&asUtc, &local))
    return false;
  // At one hour east of UTC, 12:00 local is first taken as 12:00 UTC, and subtracting 3600 gives
  // 11:00 UTC. The offset is then looked up again at that moment.
  t = asUtc - local.tm_gmtoff;
  if (!localtime_r(&t, &local)) // settle across a daylight-saving change
    return false;
  t = asUtc - local.tm_gmtoff;
  fileTime = UnixToFileTime(t, 0);
  return true;
}

std::string JoinPath(const std::string &folder, const std::string &name) {
  if (folder.empty())
    return name;
  // The root folder "/" thus gives "/name", without a doubled slash.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace zyarc
