#pragma once

// Shift-JIS (code page 932) <-> UTF-8 over glibc iconv "CP932". Qt-free so
// that the byte-level engines (search, text viewer, help contents) can use it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zy {

// The CP932 bytes of "〓", written for each malformed UTF-8 byte and for a
// character CP932 lacks that its context gives no user-defined code: it is
// no pattern syntax anywhere.
inline constexpr char kSjisGeta[] = "\x81\xAC";

// CP932's user-defined area: leads 0xF0-0xF9, trails 0x40-0x7E and 0x80-0xFC.
// iconv reads code n of it as the private-use character U+E000 + n.
inline constexpr unsigned kSjisUserCodes = 1880;

// Which user-defined codes stand for which characters CP932 lacks within one
// context: the text of one open file, or one search and the text it reads.
// Codes are lead * 256 + trail. Not safe for concurrent use.
class TSjisUserCodes {
public:
  virtual ~TSjisUserCodes() = default;
  // The code standing for c here, 0 when c gets none and becomes 〓. c is a
  // character CP932 lacks or a private-use character U+E000 + n of the area.
  virtual unsigned CodeOf(char32_t c) = 0;
  // The character the code stands for here, 0 when none: iconv's reading of
  // the code (U+E000 + n) holds then.
  virtual char32_t CharOf(unsigned code) const = 0;
};

// Codes given in the order the characters are met, as many as the area has.
// A private-use character U+E000 + n takes its own code n while that is free,
// so that a Shift-JIS file's own user-defined characters round-trip; other
// characters take codes from the top of the area down.
class TSjisUserTable final : public TSjisUserCodes {
public:
  TSjisUserTable();
  ~TSjisUserTable() override;
  TSjisUserTable(TSjisUserTable &&) noexcept;
  TSjisUserTable &operator=(TSjisUserTable &&) noexcept;
  unsigned CodeOf(char32_t c) override;
  char32_t CharOf(unsigned code) const override;
  // How many codes were given: while it stays, no code changes its meaning.
  unsigned Given() const { return given_; }
  // The code c was given here, 0 when none; gives none.
  unsigned Known(char32_t c) const {
    if (c < 0x10000)
      return bmp_.empty() ? 0 : bmp_[c];
    return KnownPastBmp(c);
  }
  // True once every code is given: a character without one gets none.
  bool Full() const { return next_ < 0; }

private:
  unsigned Give(char32_t c);
  unsigned KnownPastBmp(char32_t c) const;

  struct Index;
  std::unique_ptr<Index> index_;
  // Most characters CP932 lacks are in the BMP: their codes by character,
  // 0 for none; empty until one is given.
  std::vector<uint16_t> bmp_;
  std::vector<char32_t> chars_; // by n
  unsigned given_ = 0;
  int next_;
};

// iconv's CP932 code for each BMP character (U+0000-U+FFFF; one byte below
// 0x100), kSjisLacks where CP932 has none. A private-use character
// U+E000 + n of the area has code n of it. Written when the program is
// built; safe to read from any thread.
inline constexpr unsigned kSjisLacks = 0xFFFF;
const uint16_t *Cp932Table();
// How many BMP characters iconv writes as the code (¥ and \ both as 0x5C).
unsigned Cp932Preimages(unsigned code);

// Code n (0 <= n < kSjisUserCodes) of the user-defined area, and back (-1
// for a code outside it).
unsigned SjisUserCode(unsigned n);
int SjisUserIndex(unsigned code);

// UTF-8 text to CP932 at the edge of the byte-level engines. Never fails.
// A character CP932 lacks (accented Latin, emoji, Korean, ...) takes the code
// codes give it, so that it survives the engines and matches only itself; it
// becomes 〓 where codes give none, as does each byte of malformed UTF-8
// (surrogates, overlongs, stray bytes).
std::string Utf8ToSjis(std::string_view utf8, TSjisUserCodes &codes);

// CP932 bytes out of the engines to UTF-8: a user-defined code that codes
// give to a character is that character again, any other reads as iconv
// reads it. A byte that starts no valid CP932 character becomes U+FFFD and
// the conversion goes on with the next byte.
std::string SjisToUtf8(std::string_view sjis, const TSjisUserCodes &codes);

// Utf8ToSjis over a buffer of its own: out lies at or before utf8's bytes in
// the same buffer, and the CP932 is written there, overwriting the UTF-8 read.
// It stops before a character whose CP932 would overrun UTF-8 not yet read
// (〓 for a malformed byte takes two bytes for one); *read tells how many
// bytes were converted. Returns how many were written.
size_t Utf8ToSjisInPlace(std::string_view utf8, char *out, TSjisUserCodes &codes, size_t *read);

// The codes a table has given, giving none: for a needle looked for in the
// text the table was made for, which cannot hold a character the table never
// met. Missed tells that such a character was asked for.
class TSjisKnownCodes final : public TSjisUserCodes {
public:
  explicit TSjisKnownCodes(const TSjisUserTable &table) : table_(table) {}
  unsigned CodeOf(char32_t c) override;
  char32_t CharOf(unsigned code) const override { return table_.CharOf(code); }
  bool Missed() const { return missed_; }

private:
  const TSjisUserTable &table_;
  bool missed_ = false;
};

// CP932 bytes that never went through the engines (names in archives and
// links, plug-in and RTF texts) to UTF-8, with iconv's reading of the
// user-defined area (code n as U+E000 + n): the same bytes always give the
// same name.
std::string SjisToUtf8Plain(std::string_view sjis);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at
// most U+10FFFF). A sequence cut off by the end of the buffer counts as valid
// when allowTruncatedTail is set, so that a prefix of a file can be tested.
// hasMultiByte, when given, tells whether any sequence of 2+ bytes was seen.
bool IsValidUtf8(std::string_view bytes, bool allowTruncatedTail = false,
                 bool *hasMultiByte = nullptr);

// Whether the bytes are well-formed UTF-8 with every sequence whole, told
// 64 or 32 bytes at a time where the processor can (else by the next
// narrower way) or byte by byte: tests compare the ways.
enum class TUtf8CheckWay { Wide64, Wide32, Bytes };
bool IsWholeUtf8By(TUtf8CheckWay way, std::string_view bytes);

// The platform rule for text files. ASCII reads the same in UTF-8 and in
// Shift-JIS, so the choice is made on the window of the file that starts at
// its first non-ASCII byte: kEncodingProbeSize bytes from there, fewer when
// the file ends sooner. The file is UTF-8 when the window's multi-byte
// sequences are well-formed; a few malformed bytes are let through where
// well-formed sequences outnumber them at least 16 to 1 (a stray Latin-1
// byte in a UTF-8 file), and each then reads as a character of its own. A
// sequence cut off by the window's end counts as well-formed only when the
// window is cut (endsFile false): a short Shift-JIS file ending in E3 81
// ("縺") is not UTF-8. An empty window (an all-ASCII file) is not UTF-8:
// Shift-JIS reads it the same, without conversion. The check stops as soon
// as the bytes not yet read could no longer change the answer; *read, when
// given, tells how many bytes of the window it read.
inline constexpr size_t kEncodingProbeSize = 64 * 1024;
bool LooksLikeUtf8Window(std::string_view window, bool endsFile, size_t *read = nullptr);

// Where the window of LooksLikeUtf8Window starts: the index of the first byte
// of 0x80 or more, bytes.size() when there is none.
size_t FirstNonAsciiByte(std::string_view bytes);

// The rule on text held whole, or on a file's first bytes when the text is
// kEncodingProbeSize bytes or longer (then taken as cut).
bool LooksLikeUtf8Text(std::string_view head);

// Reads the UTF-8 character at p, left bytes on (left > 0): its code point
// and length, or -1 and length 1 for a byte that starts no well-formed
// character (a stray byte, an overlong form, a surrogate, past U+10FFFF, a
// sequence cut off by the end).
inline int32_t ReadUtf8Char(const unsigned char *p, size_t left, size_t &len) {
  const unsigned char c = p[0];
  len = 1;
  if (c < 0x80)
    return c;
  const size_t n = c >= 0xF0 ? (c <= 0xF4 ? 4 : 0) : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || n > left)
    return -1;
  int32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80)
      return -1;
    cp = cp << 6 | (p[k] & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return -1;
  len = n;
  return cp;
}

// The fixed Shift-JIS lead-byte ranges 0x81-0x9F and 0xE0-0xFC.
inline bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace zy
