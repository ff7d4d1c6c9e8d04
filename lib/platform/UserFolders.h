#pragma once

// The per-user folders of the program and the process locale. The folder
// checks also come without Qt, for the Firebird layer.

#include <string>

class QString;

namespace zy {

// Sets LC_CTYPE from the environment; when that is not a UTF-8 locale, C.UTF-8
// is used instead (archive member names in CP932 convert only under UTF-8).
// Answers whether LC_CTYPE is UTF-8 afterwards.
bool InitLocale();

// $XDG_DATA_HOME/orvane/ZyPANDREL (default ~/.local/share/...), created with
// its parents when missing. Empty when it cannot be created.
QString DataFolder();

// "~QVTMP-<uid>" under QDir::tempPath(), without a trailing "/".
QString TempFolderPath();

// Makes sure `path` is a private folder of this user: created with mode 0700
// when missing; an existing one must be a real folder (not a symlink) owned by
// the effective user, and is narrowed to 0700. On refusal, false and *error
// says why.
bool EnsurePrivateFolder(const QString &path, QString *error = nullptr);
bool EnsurePrivateFolder(const std::string &path, std::string *error = nullptr);

// The temporary folder a run works in: `preferred` when EnsurePrivateFolder
// accepts it. A folder it refuses (a link, another user's) is never written
// to nor removed: a fresh private folder made with mkdtemp beside it
// ("<preferred>-XXXXXX"), else below $XDG_RUNTIME_DIR, serves this run
// instead, and *refusal says why (it is emptied when preferred is taken).
// Empty when no private folder could be had. The answer becomes
// RunTempFolder().
QString SettleTempFolder(const QString &preferred, QString *refusal = nullptr);

// The temporary folder settled for this run; TempFolderPath() until one is.
QString RunTempFolder();

// The embedded engine keeps its lock files in $FIREBIRD_LOCK; its default
// /tmp/firebird belongs to root. Unless the variable is set already, points it
// at $XDG_RUNTIME_DIR/firebird (else /tmp/firebird-<uid>), made a private
// folder of this user. False, and *error says why, when that folder is
// refused (a symlink, another user's): the variable then stays unset.
bool InitFirebirdLockFolder(std::string *error = nullptr);

} // namespace zy
