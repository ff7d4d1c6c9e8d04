#pragma once

// Reader of shell link (".lnk") files in the published Shell Link binary
// format: the header, the target's id list (skipped), the link info with the
// local or network path, and the string data. Strings that the format keeps
// in the creator's code page are read as CP932.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zy {

struct ShellLinkData {
  QString localBasePath;    // "C:\dir\" style, from the link info
  QString netName;          // "\\server\share", from the link info
  QString commonPathSuffix; // appended to either of the above
  QString name;             // description
  QString relativePath;     // relative to the link's own folder
  QString workingDir;
  QString arguments;
  QString iconLocation;

  friend bool operator==(const ShellLinkData &, const ShellLinkData &) = default;
};

// The parsed link, or nullopt when the bytes are no shell link or any part
// runs past the end of the data.
std::optional<ShellLinkData> ParseShellLink(const QByteArray &bytes);

// The target path as the shell answers it with the network path preferred:
// "\\server\share\suffix" for a network target, else local base path and
// suffix. Empty when the link has no link info.
QString ShellLinkTargetPath(const ShellLinkData &link);

} // namespace zy
