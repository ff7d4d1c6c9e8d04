#pragma once

// Where a stored scrap name leads on this system, and the scrap type of a
// file name.

#include <QString>

// A web address rather than a file: the name holds "://".
bool IsWebAddress(const QString &name);

// The file a stored name stands for: environment references (%NAME%)
// expanded, then a shell link (".lnk") or a symlink replaced by its target.
// A relative name (one the search-folder editing cut short) is looked up
// below each folder of searchPath (separated by ";") in turn, the first that
// exists taken, again through its link. Empty when nothing is found.
QString FindScrapFile(const QString &storedName, const QString &searchPath);

// The extension with its dot, from the last "." after the last "/"; empty
// when there is none.
QString FileExtension(const QString &fileName);

// The scrap type ordinal of a file name: by its extension (letter case
// ignored), a ".lnk" shortcut by its target's (found through searchPath when
// the shortcut is not where the name says). Plug-in pictures count only when
// usePlugins is set; other picture formats are those Qt's image readers take.
int FileTypeByName(const QString &fileName, const QString &searchPath, bool usePlugins);

// The ordinal whose display name equals the text (ASCII letters compared
// without case); 0 when none does or the text is empty.
int FileTypeByTitle(const QString &title);

// Whether a loaded image plug-in reads the extension (with its dot).
bool IsSPIFileExt(const QString &extension);
// Whether Qt's image readers take the extension (with its dot).
bool IsGraphicExFileExt(const QString &extension);
