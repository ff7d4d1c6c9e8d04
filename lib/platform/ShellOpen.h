#pragma once

// Opening a file or an address with the program the desktop associates with
// it. The desktop runs what it is given when that is a program or a desktop
// entry, so such files are refused however they are named: as a path, or as
// a file: address in any spelling the desktop's opener accepts.

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace zy {

// The local path the desktop would open for this address: a file: address
// (scheme in any letter case) decoded, without its host, query and fragment,
// as the desktop's opener takes it; an address without a scheme as the path
// its text spells.
// Empty for every other address.
QString LocalPathOfUrl(const QUrl &url);

// Whether the desktop, asked to open this local file, would run it rather
// than show it: a desktop entry, a Windows program or script (by its name as
// well, as the desktop may know no type for it and hand it to wine), or a
// program or script that may be executed. Judged on the name given and on
// the file a link leads to. Scripts and setup files that only Windows runs
// (.js, .ps1, .inf) count as run unless the desktop's program for them is
// known and is not wine.
bool RunsWhenOpened(const QString &path);

enum class TDesktopOpen { Opened, Refused, Failed, TooLarge };

// The most a private copy of a file handed to the desktop may hold.
inline constexpr std::int64_t kDesktopCopyLimit = std::int64_t(256) << 20;

// Hands the address to the desktop unless it names a file that would run. A
// local file is judged again as the file opened at its resolved path, and
// that path, with no link left on it, is what the desktop gets; a file
// another user could swap or rewrite (theirs, or in a folder they may write
// to) goes as a private copy of what was judged. Refused when the file at
// that path is no longer the one judged. Failed for a missing file and for
// one that is neither a plain file nor a folder. TooLarge when the copy
// would hold more than kDesktopCopyLimit or fill the temporary folder's disk.
// beforeHandOver (for tests) runs between the judgement and the hand-over
// with the resolved path.
TDesktopOpen OpenWithDesktop(const QUrl &url,
                             const std::function<void(const QString &)> &beforeHandOver = {});

// The address for a scrap's file name: a local path as a file, anything
// else as the address it spells.
QUrl DesktopUrlOf(const QString &fileOrAddress);

} // namespace zy
