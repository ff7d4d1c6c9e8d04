/*
 * Copies an open file into a fresh folder of mode 0700, and judges whether another account could
 * alter what a path names. MakePrivateCopy works from the caller's descriptor, tests the size,
 * lets copyAtMost move the bytes and has RemovePrivateCopy undo a failed attempt. OthersCanChange
 * puts the file and then its folders through writableByOthers, which asks IsPrivateGroup about
 * group access.
 */
#include "PrivateCopy.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zy {

namespace {

bool writeAll(int to, const char *bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(to, bytes, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    bytes += w;
    n -= std::size_t(w);
  }
  return true;
}

// Reads by position, so the copy starts at the file's start wherever fd
// stands, and stops at limit however long the file grows meanwhile.
TCopyOutcome copyAtMost(int from, int to, std::int64_t limit,
                        const std::function<void(std::int64_t)> &copied) {
  char buffer[65536];
  std::int64_t total = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, total);
    if (n == 0)
      return TCopyOutcome::Copied;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return TCopyOutcome::Failed;
    }
    // Comparing with what is left avoids overflow in a sum. With limit 100 and total 60, a piece
    // of 40 is written, while one of 41 ends the copy before any of it is.
    if (n > limit - total)
      return TCopyOutcome::TooLarge;
    if (!writeAll(to, buffer, std::size_t(n)))
      return errno == ENOSPC ? TCopyOutcome::TooLarge : TCopyOutcome::Failed;
    total += n;
    if (copied)
      copied(total);
  }
}

bool writableByOthers(const struct stat &st) {
  const uid_t me = ::geteuid();
  // An owner can change the mode at will, so a foreign owner other than root counts whatever the
  // mode says.
  if (st.st_uid != me && st.st_uid != 0)
    return true;
  if (S_ISLNK(st.st_mode))
    return false; // its own mode means nothing
  const mode_t others = S_IWOTH | (IsPrivateGroup(st.st_gid) ? 0 : S_IWGRP);
  // A root-owned folder of mode 1777 passes by its sticky bit, one of 0777 does not. A file of
  // mode 0664 counts unless its group is the private one.
  return (st.st_mode & others) && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
}

// The user's own group where it is private: named as the user, the primary
// group of no other account, with no other member listed. Anything unsure
// (a lookup that fails) counts as shared.
gid_t findPrivateGroup() {
  constexpr gid_t kNone = static_cast<gid_t>(-1);
  const uid_t me = ::geteuid();
  const gid_t group = ::getegid();
  std::string buffer(64 * 1024, '\0');
  struct passwd pw;
  struct passwd *own = nullptr;
  if (::getpwuid_r(me, &pw, buffer.data(), buffer.size(), &own) != 0 || !own ||
      own->pw_gid != group)
    return kNone;
  const std::string name = own->pw_name;
  struct group gr;
  struct group *found = nullptr;
  if (::getgrgid_r(group, &gr, buffer.data(), buffer.size(), &found) != 0 || !found ||
      name != found->gr_name)
    return kNone;
  for (char **member = found->gr_mem; *member; ++member)
    if (name != *member)
      return kNone;
  // Once a process: the accounts' list is read while nothing else reads it.
  bool alone = true;
  ::setpwent();
  // A group's member list need not name accounts that have it as their primary group, so the
  // accounts themselves are walked.
  while (const struct passwd *other = ::getpwent())
    if (other->pw_gid == group && other->pw_uid != me) {
      alone = false;
      break;
    }
  ::endpwent();
  return alone ? group : kNone;
}

std::int64_t freeSpace(const QString &folder) {
  struct statvfs fs;
  if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
    return 0;
  return std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
}

} // namespace

bool IsPrivateGroup(gid_t group) {
  static const gid_t own = findPrivateGroup();
  return group == own && own != static_cast<gid_t>(-1);
}

TPrivateCopy MakePrivateCopy(int fd, const QString &name, const QString &base, std::int64_t limit,
                             const std::function<void(std::int64_t)> &copied) {
  struct stat st;
  // A slash or a dot name would lead out of the new folder, and only a regular file can be read by
  // position to a definite end.
  if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u".." ||
      ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  // Free space that cannot be found out is 0, so then only an empty file passes the size test.
  limit = std::min(limit, freeSpace(base));
  if (st.st_size > limit)
    return {TCopyOutcome::TooLarge, {}};
  QByteArray folder = QFile::encodeName(base + QStringLiteral("/open-XXXXXX"));
  if (!::mkdtemp(folder.data()))
    return {};
  const QByteArray copy = folder + '/' + QFile::encodeName(name);
  const int out =
      ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const TCopyOutcome outcome = out >= 0 ? copyAtMost(fd, out, limit, copied) : TCopyOutcome::Failed;
  // Closing can report a write error that was held back, so a copy counts only once this succeeds.
  const bool closed = out >= 0 && ::close(out) == 0;
  if (outcome == TCopyOutcome::Copied && closed)
    return {outcome, QFile::decodeName(copy)};
  RemovePrivateCopy(QFile::decodeName(copy));
  return {outcome == TCopyOutcome::Copied ? TCopyOutcome::Failed : outcome, {}};
}

bool OthersCanChange(const QString &path, const struct stat *st) {
  struct stat own;
  if (!st && ::lstat(QFile::encodeName(path).constData(), &own) == 0)
    st = &own;
  if (st && writableByOthers(*st))
    return true;
  // Whoever can write to a folder can rename what is in it, so each one up to the root must pass:
  // for /a/b/f these are /a/b, /a and /. One that cannot be examined counts as changeable.
  for (QString folder = QFileInfo(path).absolutePath();; folder = QFileInfo(folder).path()) {
    struct stat fs;
    if (::lstat(QFile::encodeName(folder).constData(), &fs) != 0 || writableByOthers(fs))
      return true;
    if (folder == QLatin1String("/") || folder == QLatin1String("."))
      return false;
  }
}

// The file goes first, as rmdir takes only an empty folder.
void RemovePrivateCopy(const QString &path) {
  ::unlink(QFile::encodeName(path).constData());
  ::rmdir(QFile::encodeName(path.left(path.lastIndexOf(u'/'))).constData());
}

} // namespace zy
