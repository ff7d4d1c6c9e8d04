// The Internet shortcut (".url") reader over the bytes of a file.
#include "lib/zy/ZyFileUtils.h"

#include "FuzzSupport.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString file = QString::fromStdString(zyfuzz::writeTempFile(data, size, ".url"));
  const QString url = zy::GetInternetShortcutURL(file);
  // One value of one line, never longer than the file's text.
  if (url.contains(QLatin1Char('\n')) || url.contains(QLatin1Char('\r')) ||
      url.size() > static_cast<qsizetype>(size))
    __builtin_trap();
  return 0;
}
