#include "RtfCodePages.h"

#include <iconv.h>

#include <bitset>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace zy {
namespace {

// Windows-1252 0x80-0x9F; the five holes keep their C1 code, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code pages one file may open converters for. No honest file names this
// many: the rest are read as 1252, so that a file naming a new one at every
// turn opens no converter at each.
constexpr size_t kMaxConverters = 32;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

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

// How many bytes at the end start a UTF-8 character they do not finish.
size_t Utf8CutTail(std::string_view bytes) {
  for (size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if ((c & 0xC0) == 0x80)
      continue;
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > k ? k : 0;
  }
  return 0;
}

// glibc's name of a Windows code page number; empty for none.
std::string IconvName(int codePage) {
  switch (codePage) {
  case 10000:
    return "MACINTOSH";
  case 10007:
    return "MAC-CYRILLIC";
  case 10017:
    return "MACUKRAINIAN";
  case 10029:
    return "MAC-CENTRALEUROPE";
  case 10079:
    return "MAC-IS";
  case 20866:
    return "KOI8-R";
  case 21866:
    return "KOI8-U";
  case 20932:
  case 51932:
    return "EUC-JP";
  case 51936:
    return "EUC-CN";
  case 51949:
    return "EUC-KR";
  case 54936:
    return "GB18030";
  case 28603:
    return "ISO-8859-13";
  case 28605:
    return "ISO-8859-15";
  default:
    break;
  }
  if (codePage >= 28591 && codePage <= 28599)
    return "ISO-8859-" + std::to_string(codePage - 28590);
  // The Windows, OEM and IBM code pages below 10000 are glibc's "CPn".
  if (codePage > 0 && codePage < 10000)
    return "CP" + std::to_string(codePage);
  return {};
}

} // namespace

struct RtfDecoder::Converter {
  iconv_t cd = kNoConverter;
  std::bitset<256> lead; // bytes that start a character of several bytes

  explicit Converter(int codePage) {
    const std::string name = IconvName(codePage);
    if (name.empty())
      return;
    cd = iconv_open("UTF-8", name.c_str());
    if (cd == kNoConverter)
      return;
    // A lead byte alone is a character the converter waits to see the end of.
    for (int b = 0x80; b < 0x100; ++b) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(b);
      char out[16];
      char *inPtr = &in;
      char *outPtr = out;
      size_t inLeft = 1;
      size_t outLeft = sizeof out;
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) &&
          errno == EINVAL)
        lead.set(static_cast<size_t>(b));
    }
  }
  ~Converter() {
    if (cd != kNoConverter)
      iconv_close(cd);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  QString Decode(std::string_view bytes, bool more, size_t *used) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(bytes.size() * 3 + 16, '\0');
    char *inPtr = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    const auto grow = [&] {
      const size_t done = static_cast<size_t>(outPtr - out.data());
      out.resize(out.size() * 2);
      outPtr = out.data() + done;
      outLeft = out.size() - done;
    };
    // Converters that wait for a combining mark (1255, 1258) hand over the
    // character they hold.
    const auto drain = [&] {
      while (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1) &&
             errno == E2BIG)
        grow();
    };
    while (inLeft > 0) {
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
        break;
      if (errno == E2BIG) {
        grow();
        continue;
      }
      if (errno == EINVAL && more)
        break; // the rest of the character comes with the next bytes
      // A byte that starts no character, or a character cut off for good;
      // the character held before it stays before it.
      drain();
      if (outLeft < 3)
        grow();
      std::memcpy(outPtr, "\xEF\xBF\xBD", 3);
      outPtr += 3;
      outLeft -= 3;
      ++inPtr;
      --inLeft;
    }
    drain();
    if (used)
      *used = bytes.size() - inLeft;
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(outPtr - out.data()));
  }
};

RtfDecoder::RtfDecoder() = default;
RtfDecoder::~RtfDecoder() = default;

int RtfCharsetCodePage(int charset, int documentCodePage) {
  // Character sets and their code pages, as Windows pairs them.
  // clang-format off
  static constexpr std::pair<int, int> kSets[] = {
      {77, kRtfCodePageMac}, {88, 10029 /* Mac Central European */},
      {89, 10007 /* Mac Cyrillic */}, {128, kRtfCodePageSjis}, {129, 949 /* Korean */},
      {130, 1361 /* Johab */}, {134, 936 /* simplified Chinese */},
      {136, 950 /* traditional Chinese */}, {161, 1253 /* Greek */}, {162, 1254 /* Turkish */},
      {163, 1258 /* Vietnamese */}, {177, 1255 /* Hebrew */}, {178, 1256 /* Arabic */},
      {186, 1257 /* Baltic */}, {204, 1251 /* Cyrillic */}, {222, 874 /* Thai */},
      {238, 1250 /* Central European */}, {254, kRtfCodePagePc}, {255, kRtfCodePagePca /* OEM */}};
  // clang-format on
  if (charset == 1) // the default set: whatever the document is written in
    return documentCodePage;
  for (const auto &[set, codePage] : kSets)
    if (set == charset)
      return codePage;
  // ANSI, symbol fonts (glyph numbers), and sets without a code page.
  return kRtfCodePageAnsi;
}

RtfDecoder::Converter *RtfDecoder::converter(int codePage) {
  if (codePage == kRtfCodePageAnsi || codePage == kRtfCodePageUtf8)
    return nullptr;
  auto it = m_converters.find(codePage);
  if (it == m_converters.end()) {
    if (m_converters.size() >= kMaxConverters)
      return nullptr;
    it = m_converters.emplace(codePage, std::make_unique<Converter>(codePage)).first;
  }
  // A code page the converter lacks is read as 1252.
  return it->second->cd == kNoConverter ? nullptr : it->second.get();
}

QString RtfDecoder::Decode(std::string_view bytes, int codePage, bool more, size_t *used) {
  if (used)
    *used = bytes.size();
  if (IsAscii(bytes))
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (codePage == kRtfCodePageUtf8) {
    if (more) {
      bytes.remove_suffix(Utf8CutTail(bytes));
      if (used)
        *used = bytes.size();
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  if (Converter *c = converter(codePage))
    return c->Decode(bytes, more, used);
  return DecodeCp1252(bytes);
}

bool RtfDecoder::IsLeadByte(unsigned char byte, int codePage) {
  const Converter *c = byte >= 0x80 ? converter(codePage) : nullptr;
  return c && c->lead.test(byte);
}

} // namespace zy
