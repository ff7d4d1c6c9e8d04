// The CP932 <-> UTF-8 codec and the UTF-8 tests over any bytes.
#include "lib/platform/SjisCodec.h"

#include <algorithm>
#include <cstdint>
#include <iconv.h>
#include <string>

namespace {
// One character through iconv, empty when CP932 has none.
std::string IconvCp932(std::string_view utf8) {
  static iconv_t cd = iconv_open("CP932", "UTF-8");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in(utf8);
  char out[8];
  char *inPtr = in.data(), *outPtr = out;
  size_t inLeft = in.size(), outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return {};
  return std::string(out, static_cast<size_t>(outPtr - out));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  zy::TSjisUserTable codes;
  // Any bytes read as CP932 give well-formed UTF-8.
  const std::string utf8 = zy::SjisToUtf8(bytes, codes);
  if (!zy::IsValidUtf8(utf8))
    __builtin_trap();
  // Any bytes read as UTF-8 give CP932 that reads back without a byte that
  // starts no character (U+FFFD only where the input had it), and reads back
  // to the same CP932: the context's user-defined codes stand for one
  // character each, both ways.
  const std::string sjis = zy::Utf8ToSjis(bytes, codes);
  const std::string back = zy::SjisToUtf8(sjis, codes);
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  if ((back.find(kReplacement) != std::string::npos &&
       bytes.find(kReplacement) == std::string_view::npos) ||
      zy::Utf8ToSjis(back, codes) != sjis)
    __builtin_trap();
  // In valid UTF-8 each character given a user-defined code reads back as
  // itself; any other is CP932's own (possibly one it takes for another, as
  // U+301C for U+FF5E) or 〓 once the area is used up.
  if (zy::IsValidUtf8(bytes)) {
    for (size_t i = 0, len = 1; i < bytes.size(); i += len) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const std::string_view c = bytes.substr(i, len);
      const std::string code = zy::Utf8ToSjis(c, codes);
      const auto first = static_cast<unsigned char>(code[0]);
      if (code.size() == 2 && first >= 0xF0 && first <= 0xF9 && zy::SjisToUtf8(code, codes) != c)
        __builtin_trap();
    }
  }
  // Converted over its own bytes, from a point at or before them, and the
  // rest, where it stopped, from what the buffer then holds, the text gives
  // what the copying conversion gives; it goes to the end when it starts
  // far enough ahead.
  for (size_t ahead : {size_t(0), size_t(3), size}) {
    std::string buffer(ahead, '-');
    buffer.append(bytes);
    zy::TSjisUserTable own, copying;
    size_t read = 0;
    const size_t written =
        zy::Utf8ToSjisInPlace(std::string_view(buffer).substr(ahead), buffer.data(), own, &read);
    const std::string whole = buffer.substr(0, written) +
                              zy::Utf8ToSjis(std::string_view(buffer).substr(ahead + read), own);
    if (read > size || whole != zy::Utf8ToSjis(bytes, copying) || (ahead >= size && read != size))
      __builtin_trap();
  }
  // A cut tail is allowed only where the check asks for it.
  bool multi = false;
  if (zy::IsValidUtf8(bytes, false, &multi) && !zy::IsValidUtf8(bytes, true))
    __builtin_trap();
  zy::LooksLikeUtf8Text(bytes);
  // The decision's window starts at the first non-ASCII byte; ASCII in front
  // of it changes nothing, nor does what lies past the window.
  const size_t first = zy::FirstNonAsciiByte(bytes);
  for (size_t i = 0; i < first; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80)
      __builtin_trap();
  if (first < bytes.size() && static_cast<unsigned char>(bytes[first]) < 0x80)
    __builtin_trap();
  const std::string_view window = bytes.substr(first);
  const bool isUtf8 = zy::LooksLikeUtf8Window(window, true);
  if (window.size() + 100 < zy::kEncodingProbeSize &&
      isUtf8 != zy::LooksLikeUtf8Text(std::string(100, 'a') + std::string(window)))
    __builtin_trap();
  if (zy::IsValidUtf8(bytes, false, &multi) && multi && !isUtf8)
    __builtin_trap();
  // A malformed byte is let through only among at least 16 well-formed
  // sequences, each of which starts with a byte C2-F4.
  if (isUtf8 && !zy::IsValidUtf8(window) && std::count_if(window.begin(), window.end(), [](char c) {
                                              return static_cast<unsigned char>(c) >= 0xC2 &&
                                                     static_cast<unsigned char>(c) <= 0xF4;
                                            }) < 16)
    __builtin_trap();
  // The table of CP932 codes agrees with the conversion of each character.
  if (zy::IsValidUtf8(bytes)) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (size_t i = 0, len = 1; i < bytes.size(); i += len) {
      const int32_t c = zy::ReadUtf8Char(p + i, bytes.size() - i, len);
      if (c < 0 || c >= 0x10000 || c == 0)
        continue;
      const unsigned code = zy::Cp932Table()[c];
      const std::string sjis = IconvCp932(bytes.substr(i, len));
      const unsigned byIconv = sjis.size() == 1   ? static_cast<unsigned char>(sjis[0])
                               : sjis.size() == 2 ? static_cast<unsigned char>(sjis[0]) << 8 |
                                                        static_cast<unsigned char>(sjis[1])
                                                  : zy::kSjisLacks;
      if (code != byIconv)
        __builtin_trap();
    }
  }
  return 0;
}
