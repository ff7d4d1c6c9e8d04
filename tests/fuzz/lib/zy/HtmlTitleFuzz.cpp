// The HTML title and entity helpers over the bytes of a page or file.
#include "lib/zy/ZyHtmlUtils.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const QByteArray title = zy::GetHtmlTitle(bytes);
  if (title.size() > bytes.size())
    __builtin_trap();
  const QString text = QString::fromUtf8(bytes);
  const QString decoded = zy::HtmlDecode(zy::GetHtmlTitle(text));
  // Every replacement shortens the text.
  if (decoded.size() > text.size())
    __builtin_trap();
  zy::IsURL(decoded);
  return 0;
}
