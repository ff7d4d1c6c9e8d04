#include "RtfCodePages.h"

#include "lib/platform/SjisCodec.h"

namespace zy {
namespace {

// Windows-1252 0x80-0x9F; the five holes keep their C1 code, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

QString DecodeCp1252(std::string_view bytes) {
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar *d = out.data();
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    *d++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

} // namespace

int RtfCharsetCodePage(int charset, int documentCodePage) {
  switch (charset) {
  case 1: // the default set: whatever the document is written in
    return documentCodePage;
  case 128: // Shift-JIS
    return kRtfCodePageSjis;
  default: // ANSI, symbol fonts (glyph numbers), and the sets read as ANSI
    return kRtfCodePageAnsi;
  }
}

QString RtfDecode(std::string_view bytes, int codePage) {
  if (IsAscii(bytes))
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (codePage == kRtfCodePageSjis) {
    const std::string utf8 = SjisToUtf8Plain(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  if (codePage == kRtfCodePageUtf8)
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return DecodeCp1252(bytes);
}

} // namespace zy
