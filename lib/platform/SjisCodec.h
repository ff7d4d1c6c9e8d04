#pragma once

// Shift-JIS (code page 932) <-> UTF-8 over glibc iconv "CP932". Qt-free so
// that the byte-level engines (search, text viewer, help contents) can use it.

#include <string>
#include <string_view>

namespace zy {

// The CP932 bytes of "〓", written for every character CP932 lacks and for
// every malformed UTF-8 sequence: it is no pattern syntax anywhere.
inline constexpr char kSjisGeta[] = "\x81\xAC";

// UTF-8 text to CP932. Never fails; unmappable or malformed input becomes 〓.
std::string Utf8ToSjis(std::string_view utf8);

// CP932 bytes to UTF-8. A byte that starts no valid CP932 character becomes
// U+FFFD and the conversion goes on with the next byte.
std::string SjisToUtf8(std::string_view sjis);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at
// most U+10FFFF). A sequence cut off by the end of the buffer counts as valid
// when allowTruncatedTail is set, so that a prefix of a file can be tested.
// hasMultiByte, when given, tells whether any sequence of 2+ bytes was seen.
bool IsValidUtf8(std::string_view bytes, bool allowTruncatedTail = false,
                 bool *hasMultiByte = nullptr);

// The platform rule for text files: a file whose first 64 KiB are valid UTF-8
// with at least one multi-byte sequence is UTF-8 (the platform's own
// encoding); any other file is Shift-JIS. A head shorter than the probe size
// is taken as the whole file.
inline constexpr size_t kEncodingProbeSize = 64 * 1024;
bool LooksLikeUtf8Text(std::string_view head);

// The fixed Shift-JIS lead-byte ranges 0x81-0x9F and 0xE0-0xFC.
inline bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace zy
