#pragma once

// File and folder routines: shortcut files (".url" Internet shortcuts and
// ".lnk" shell links), the file-name check, deleting a folder tree, searching
// a file along a path, copying a file, the system, temporary and special
// folders, and expanding %NAME% environment references.

#include <QString>

#include <stdexcept>

namespace zy {

// True when the name is not empty and its extension is ".url" in any case.
bool IsInternetShortcut(const QString &fileName);

// The value "URL" of section "[InternetShortcut]" of an Internet shortcut
// (first section and key of those names, letter case ignored; surrounding
// blanks and quotes removed). Empty for any other file or a missing value.
QString GetInternetShortcutURL(const QString &fileName);

// For a ".lnk" file (any case) the path the link points to; for any other
// name, or a link that cannot be read, the name unchanged. A link whose
// relative path leads to an existing file beside it answers that file; any
// other answers the target as the link stores it (a path of the system that
// made the link, with "\" separators).
QString GetShellLinkTarget(const QString &fileName);

// True when the trimmed name is not empty and the name holds none of
// * | ? " / : < >
bool IsValidFileName(const QString &name);

// Deletes the folder and its content. Entries whose names begin with "." are
// kept (hidden), so a folder holding one stays and the answer is false.
// The walk is RemoveFolderTree's: links are removed as links, never followed;
// a folder that is itself a link, or another user's, is left alone (false).
// An empty name or a missing folder gives false.
bool DeleteFolderTree(const QString &folder);

// The absolute name of the file found along searchPath (folders separated by
// ";"); with an empty path along the program's folder, the current folder,
// the system and Windows folders of a wine prefix (GetSystemFolder) and
// $PATH. Empty when not found or when fileName is empty.
QString SearchFilePath(const QString &searchPath, const QString &fileName);

// Copies source to destination through a temporary file beside the
// destination that is then renamed onto it, so a failed copy never leaves a
// half-written destination. Without overwrite an existing destination fails.
bool CopyFileTo(const QString &source, const QString &destination, bool overwrite);

// 1 the Windows folder and 2 the system folder of a wine prefix ($WINEPREFIX,
// else ~/.wine) when it exists; 3 the temporary folder. Each with a trailing
// "/". Empty otherwise or for another kind.
QString GetSystemFolder(int kind);
QString GetWindowsFolder();
QString GetTempFolder();

// Shell special folder numbers the program uses.
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;

// A special folder number that names no folder here.
class ESpecialFolder : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The path (without trailing "/") of a shell special folder, from the XDG
// folders: desktop 0/16/25, documents 5/46, application data 26/28 (both
// $XDG_DATA_HOME), programs and start menu 2/11/22/23, startup 7/24
// ($XDG_CONFIG_HOME/autostart), fonts 20, music 13, videos 14, internet
// cache 32, pictures 39, home 40. Empty when that folder is not known;
// throws ESpecialFolder for any other number.
QString GetSpecialFolderPath(int csidl);

// The text with every %NAME% of a defined environment variable replaced by
// its value; undefined names and lone "%" stay as written.
QString ExpandEnvStr(const QString &text);

} // namespace zy
