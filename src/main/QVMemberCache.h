#pragma once

// Where extracted archive members are kept: one folder per archive below the
// temporary folder, told apart by the archive's full path, and the checks
// that keep a member name from reaching outside it.

#include <QString>

// Not empty, not absolute, no NUL, and no part of it (split at "/" or "\") is "..".
bool IsSafeMemberName(const QString &member);

// tempDir + "/" + the archive's file name, "-" and a digest of its absolute
// path: /a/data.zip and /b/data.zip get folders of their own.
QString MemberCacheFolder(const QString &tempDir, const QString &archive);

// Whether path, with every symlink resolved, is a regular file inside folder.
bool IsFileInsideFolder(const QString &path, const QString &folder);
