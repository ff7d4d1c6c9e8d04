/*
 * Cuts a byte view into tokens on demand, each call to Next going on from m_pos. Token texts
 * mostly point into the input, so the input must outlive them. Next handles braces, plain text,
 * symbols and hex bytes itself and leaves words to controlWord, which also takes the number, one
 * delimiting space and any binary data.
 */
#include "RtfLexer.h"

#include <algorithm>
#include <limits>

namespace zy {
namespace {

bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Bytes that end a run of plain text.
bool EndsText(unsigned char c) {
  return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n' || c == '\0';
}

} // namespace

RtfToken RtfLexer::Next() {
  const auto *p = reinterpret_cast<const unsigned char *>(m_data.data());
  const size_t n = m_data.size();
  RtfToken t;
  for (;;) {
    // Line ends and NUL bytes carry nothing in rich text.
    while (m_pos < n && (p[m_pos] == '\r' || p[m_pos] == '\n' || p[m_pos] == '\0'))
      ++m_pos;
    if (m_pos >= n)
      return t;
    const unsigned char c = p[m_pos];
    if (c == '{' || c == '}') {
      ++m_pos;
      t.kind = c == '{' ? RtfTokenKind::GroupOpen : RtfTokenKind::GroupClose;
      return t;
    }
    if (c != '\\') {
      const size_t start = m_pos;
      while (m_pos < n && !EndsText(p[m_pos]))
        ++m_pos;
      t.kind = RtfTokenKind::Text;
      t.text = m_data.substr(start, m_pos - start);
      return t;
    }
    ++m_pos; // the backslash
    if (m_pos >= n)
      return t; // a lone backslash at the very end
    const unsigned char s = p[m_pos];
    if (IsLetter(s))
      return controlWord();
    ++m_pos;
    // Of a CR LF pair only the CR is taken here; the next call drops the LF as a line end, so the
    // pair gives one paragraph.
    if (s == '\r' || s == '\n') {
      t.kind = RtfTokenKind::Word;
      t.text = "par";
      return t;
    }
    if (s != '\'') {
      t.kind = RtfTokenKind::Symbol;
      t.ch = s;
      return t;
    }
    int value = 0;
    int digits = 0;
    // One digit is enough: "e4" gives 228, and "a" before a character that is no hex digit gives
    // 10.
    while (digits < 2 && m_pos < n && RtfHexDigit(p[m_pos]) >= 0) {
      value = value * 16 + RtfHexDigit(p[m_pos++]);
      ++digits;
    }
    if (digits > 0) {
      t.kind = RtfTokenKind::Byte;
      t.ch = static_cast<unsigned char>(value);
      return t;
    }
    // "\'" without a byte stands for nothing: go on with what follows.
  }
}

RtfToken RtfLexer::controlWord() {
  const auto *p = reinterpret_cast<const unsigned char *>(m_data.data());
  const size_t n = m_data.size();
  RtfToken t;
  t.kind = RtfTokenKind::Word;
  const size_t start = m_pos;
  while (m_pos < n && IsLetter(p[m_pos]))
    ++m_pos;
  // m_pos has passed the whole name even when it is cut, so the tail is not read as text.
  t.text = m_data.substr(start, std::min(m_pos - start, kMaxWordLength));

  bool negative = false;
  // A minus sign with no digit after it is left in place and comes out as text.
  if (m_pos + 1 < n && p[m_pos] == '-' && IsDigit(p[m_pos + 1])) {
    negative = true;
    ++m_pos;
  }
  if (m_pos < n && IsDigit(p[m_pos])) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    while (m_pos < n && IsDigit(p[m_pos])) {
      // Capped at each step, so a long row of digits cannot overflow even the 64-bit value.
      value = std::min<std::int64_t>(value * 10 + (p[m_pos] - '0'), kMax);
      ++m_pos;
    }
    t.hasParam = true;
    t.param = static_cast<std::int32_t>(negative ? -value : value);
  }
  if (m_pos < n && p[m_pos] == ' ')
    ++m_pos; // the delimiting space belongs to the word

  if (t.hasParam && t.text == "bin") {
    const size_t len = t.param > 0 ? std::min<size_t>(static_cast<size_t>(t.param), n - m_pos) : 0;
    t.kind = RtfTokenKind::Binary;
    // The data is stepped over unread, so braces and backslashes in it make no tokens. A count of
    // zero or less gives an empty token.
    t.text = m_data.substr(m_pos, len);
    m_pos += len;
  }
  return t;
}

} // namespace zy
