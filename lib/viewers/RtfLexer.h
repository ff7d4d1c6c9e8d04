#pragma once

// Splits rich text into its tokens: group braces, control words with their
// numeric parameter, control symbols, "\'hh" bytes, runs of plain text and
// the raw data of "\binN". Every token is taken from the input in one
// forward pass, so no input, however malformed, makes it loop or read past
// the end: overlong control words are cut, parameters saturate, "\bin"
// stops at the end of the data.

#include <cstdint>
#include <string_view>

namespace zy {

enum class RtfTokenKind : std::uint8_t {
  End,        // no more input
  GroupOpen,  // {
  GroupClose, // }
  Word,       // \name or \nameN; "\" + a line end comes as the word "par"
  Symbol,     // \ and one non-letter character (\~ \- \_ \* \\ \{ \} ...)
  Byte,       // \'hh
  Text,       // plain bytes; line ends and NUL bytes are dropped between runs
  Binary,     // the bytes announced by \binN
};

struct RtfToken {
  RtfTokenKind kind = RtfTokenKind::End;
  std::string_view text; // Word: its name; Text and Binary: the bytes
  std::int32_t param = 0;
  bool hasParam = false;
  unsigned char ch = 0; // Symbol: the character; Byte: the value
};

// The value of a hexadecimal digit, or -1.
inline int RtfHexDigit(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

class RtfLexer {
public:
  // The longest control word name kept; longer names are cut to it.
  static constexpr size_t kMaxWordLength = 32;

  explicit RtfLexer(std::string_view data) : m_data(data) {}

  RtfToken Next();
  size_t Offset() const { return m_pos; }

private:
  RtfToken controlWord();

  std::string_view m_data;
  size_t m_pos = 0;
};

} // namespace zy
