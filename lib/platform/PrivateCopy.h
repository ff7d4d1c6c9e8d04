#pragma once

// A private copy of a file another user could change, made before the file
// is handed to another program: what that program reads is then what was
// judged here, and no one else can rewrite it meanwhile.

#include <QString>

#include <cstdint>
#include <functional>
#include <sys/types.h>

struct stat;

namespace zy {

enum class TCopyOutcome { Copied, TooLarge, Failed };

struct TPrivateCopy {
  TCopyOutcome outcome = TCopyOutcome::Failed;
  QString path; // the copy; empty unless Copied
};

// Copies what the regular file open at fd holds, from its start to its end,
// into a fresh folder of base (mode 0700), under name (a plain file name).
// TooLarge when the file holds more than limit bytes, or more than the free
// space in base, however it grows while being copied; Failed on any read or
// write error. Nothing of a copy that was not made stays behind. copied, when
// given, is told the bytes copied so far after every piece.
TPrivateCopy MakePrivateCopy(int fd, const QString &name, const QString &base, std::int64_t limit,
                             const std::function<void(std::int64_t)> &copied = {});

// Whether the group is the user's own private one, which lets no one else
// in: with a umask of 002 every file the user makes is writable by it.
bool IsPrivateGroup(gid_t group);

// Whether another user could swap or rewrite what is at this path: the file
// (as st says, or as the path names it now when st is null) is theirs or
// open to them (its group's writing counts unless the group is the user's
// private one), or a folder on its way is theirs or open to them. A sticky
// folder lets no one else rename or remove what is not theirs. A link on the
// way counts by its owner; where it leads is the caller's to judge.
bool OthersCanChange(const QString &path, const struct stat *st = nullptr);

// Removes a copy MakePrivateCopy made, with its folder.
void RemovePrivateCopy(const QString &path);

} // namespace zy
