// The shell link (".lnk") reader over the bytes of a file.
#include "lib/platform/ShellLink.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const std::optional<zy::ShellLinkData> link = zy::ParseShellLink(bytes);
  if (!link)
    return 0;
  zy::ShellLinkTargetPath(*link);
  // A link is read from its start: what follows the parts it names (the
  // extra data blocks) never changes it.
  const std::optional<zy::ShellLinkData> longer =
      zy::ParseShellLink(bytes + QByteArray(64, '\xFF'));
  if (!longer || !(*longer == *link))
    __builtin_trap();
  return 0;
}
