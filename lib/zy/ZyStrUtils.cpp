/*
 * Escapes, replaces, trims and splits text and converts it to and from UTF-8. The byte routines
 * share one walker, forEachSjisChar, which hands out whole characters, and they match only those
 * of one byte. Splitting runs in a fixed order: fold commas, cut, trim, drop empty pieces, then
 * sort and remove duplicates. The UTF-8 pair works on raw buffers with an index and a position
 * that the caller carries from call to call; UTF8ToAnsiString and StringToUTF8Buf are loops around
 * it.
 */
#include "ZyStrUtils.h"

#include "lib/platform/SjisCodec.h"

#include <algorithm>

namespace zy {

namespace {

const char kRegExpSyntax[] = "\\|()*+-?[]^.$";

// Calls f(begin, length) for each Shift-JIS character: a lead byte and the
// byte after it form one character.
template <typename F> void forEachSjisChar(std::string_view s, F &&f) {
  for (size_t i = 0; i < s.size();) {
    // A lead byte that ends the text counts as a single character, so f never gets a length that
    // reaches past the end.
    const size_t n = (IsSjisLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    f(s.data() + i, n);
    i += n;
  }
}

bool isRegExpSyntax(QChar c) {
  // The ASCII test comes first because the cast to char drops the high byte: U+015C would
  // otherwise turn into 0x5C and match the backslash. The length leaves out the terminating zero,
  // so U+0000 is not syntax.
  return c.unicode() < 0x80 &&
         std::char_traits<char>::find(kRegExpSyntax, sizeof kRegExpSyntax - 1, char(c.unicode()));
}

// Comparison of the tag list: letters without case, nothing else folded.
bool lessNoCase(const QString &a, const QString &b) {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

void put16(char16_t *buf, qsizetype &pos, char32_t unit) {
  buf[pos++] = static_cast<char16_t>(unit);
}

} // namespace

QString EscapeSQLString(const QString &text) {
  QString out = text;
  out.replace(QLatin1Char('\''), QLatin1String("''"));
  return out;
}

QString EscapeRegExpChars(const QString &text) {
  QString out;
  out.reserve(text.size() * 2);
  for (QChar c : text) {
    if (isRegExpSyntax(c))
      out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

std::string EscapeRegExpCharsSjis(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 2);
  forEachSjisChar(sjis, [&](const char *p, size_t n) {
    // ソ is 0x83 0x5C; it arrives with n of 2 and is copied whole, though its second byte equals a
    // backslash.
    if (n == 1 && isRegExpSyntax(QChar(static_cast<unsigned char>(*p))))
      out += '\\';
    out.append(p, n);
  });
  return out;
}

QString DoubleChar(QChar c, const QString &text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar ch : text) {
    out += ch;
    if (ch == c)
      out += ch;
  }
  return out;
}

std::string DoubleCharSjis(char c, std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() + 8);
  forEachSjisChar(sjis, [&](const char *p, size_t n) {
    out.append(p, n);
    if (n == 1 && *p == c)
      out += c;
  });
  return out;
}

QString ReplaceChar(QChar oldChar, QChar newChar, const QString &text) {
  QString out = text;
  out.replace(oldChar, newChar);
  return out;
}

std::string ReplaceCharSjis(char oldChar, char newChar, std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size());
  forEachSjisChar(sjis, [&](const char *p, size_t n) {
    if (n == 1 && *p == oldChar)
      out += newChar;
    else
      out.append(p, n);
  });
  return out;
}

QString RemoveCRLF(const QString &text) {
  QString out = text;
  out.remove(QLatin1Char('\r'));
  out.remove(QLatin1Char('\n'));
  return out;
}

QString TrimBlanks(const QString &text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 0x20)
    ++b;
  // For text of blanks only, the loop above has run b up to e, this one stops at once, and the
  // result is empty.
  while (e > b && text[e - 1].unicode() <= 0x20)
    --e;
  return text.mid(b, e - b);
}

void SortUniqueText(QStringList &items) {
  // Stable, so of two items equal but for case the first one stays.
  std::stable_sort(items.begin(), items.end(), lessNoCase);
  // std::unique compares neighbours only, so the sort must run first and with the same case rule.
  auto last = std::unique(items.begin(), items.end(), [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
  });
  items.erase(last, items.end());
}

int SplitCommaText(const QString &text, QStringList &target, bool keepEmpty, bool sortUnique,
                   bool foldCommas) {
  QString s = text;
  if (foldCommas) {
    s.replace(QChar(0x3001), QLatin1Char(',')); // 、
    s.replace(QChar(0xFF0C), QLatin1Char(',')); // ，
    s.replace(QChar(0xFF64), QLatin1Char(',')); // ､
  }
  QStringList items =
      s.split(QLatin1Char(','), keepEmpty ? Qt::KeepEmptyParts : Qt::SkipEmptyParts);
  if (keepEmpty && !items.isEmpty() && items.last().isEmpty())
    items.removeLast(); // the piece after the last "," only when it holds text
  QStringList trimmed;
  trimmed.reserve(items.size());
  for (const QString &item : items) {
    QString t = TrimBlanks(item);
    if (!t.isEmpty())
      trimmed.append(std::move(t));
  }
  // Runs on trimmed items, so "a" and " a " count as duplicates.
  if (sortUnique)
    SortUniqueText(trimmed);
  target = trimmed;
  return int(target.size());
}

QStringList SplitTagText(const QString &text) {
  QStringList tags;
  SplitCommaText(text, tags, false, true, true);
  return tags;
}

QString JoinTagText(const QStringList &tags) {
  return tags.join(QStringLiteral(", "));
}

void EncodeUTF8Char(const QString &text, qsizetype &index, char *buf, qsizetype &pos) {
  if (index < 0 || index >= text.size() || text[index].unicode() == 0) {
    index = text.size() + 1;
    return;
  }
  char32_t cp = text[index].unicode();
  qsizetype units = 1;
  if (QChar::isHighSurrogate(cp) && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
    cp = QChar::surrogateToUcs4(text[index], text[index + 1]);
    units = 2;
  } else if (QChar::isSurrogate(cp)) {
    cp = 0xFFFD;
  }
  auto put = [&](unsigned v) { buf[pos++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+3042 gives 0xE3 0x81 0x82: the top 4 bits, then two groups of 6.
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  index += units;
}

void DecodeUTF8Char(std::string_view bytes, qsizetype &index, char16_t *buf, qsizetype &pos) {
  const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[size_t(i)]); };
  const qsizetype size = qsizetype(bytes.size());
  if (index < 0 || index >= size) {
    index = size + 1;
    return;
  }
  const unsigned lead = at(index);
  if (lead < 0x80) {
    put16(buf, pos, lead);
    index += 1;
    return;
  }
  int extra = 0;
  // min is the smallest code point that needs the given length. 0xC0 0x80 decodes to 0, below
  // 0x80, and is refused as overlong.
  char32_t cp = 0, min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  }
  // A stray continuation byte matches no pattern above and leaves extra at 0. The length test
  // comes before any read of the following bytes, so a sequence cut off by the end is refused
  // without reading past it.
  bool ok = extra > 0 && index + extra < size;
  for (int k = 1; ok && k <= extra; ++k) {
    const unsigned b = at(index + k);
    ok = (b & 0xC0) == 0x80;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // One byte is consumed, not the whole sequence, so that valid text right after the damage is
    // kept: 0xE3 0x81 0x41 gives U+FFFD twice, then "A".
    put16(buf, pos, 0xFFFD);
    index += 1;
    return;
  }
  if (cp >= 0x10000) {
    put16(buf, pos, QChar::highSurrogate(cp));
    put16(buf, pos, QChar::lowSurrogate(cp));
  } else {
    put16(buf, pos, cp);
  }
  index += extra + 1;
}

QString UTF8ToAnsiString(const char *utf8) {
  if (!utf8)
    return {};
  const std::string_view bytes(utf8);
  // One unit per byte is enough: sequences of one to three bytes give one unit, four bytes give
  // two, and a bad byte gives one.
  std::u16string buf(bytes.size() + 1, u'\0');
  qsizetype index = 0, pos = 0;
  while (index < qsizetype(bytes.size()))
    DecodeUTF8Char(bytes, index, buf.data(), pos);
  return QString::fromUtf16(buf.data(), pos);
}

char *StringToUTF8Buf(const QString &text, char *buffer, qsizetype count) {
  qsizetype index = 0, pos = 0;
  // count may exceed the text. A zero unit ends the loop early, because EncodeUTF8Char then moves
  // index past limit.
  const qsizetype limit = std::min(count, text.size());
  while (index < limit)
    EncodeUTF8Char(text, index, buffer, pos);
  buffer[pos] = buffer[pos + 1] = buffer[pos + 2] = '\0';
  return buffer;
}

} // namespace zy
