#include "lib/zy/ZyStrUtils.h"

#include "lib/platform/SjisCodec.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace zy;

namespace {
QString u(const char *s) {
  return QString::fromUtf8(s);
}
} // namespace

TEST(StrUtils, Escaping) {
  EXPECT_EQ(EscapeSQLString(u("it's o''k")), u("it''s o''''k"));
  EXPECT_EQ(EscapeSQLString(u("plain")), u("plain"));

  const std::pair<const char *, const char *> re[] = {
      {"a.b", "a\\.b"},
      {"c:\\x", "c:\\\\x"},
      {"(a|b)*+?[^]$-", "\\(a\\|b\\)\\*\\+\\?\\[\\^\\]\\$\\-"},
      {"{2}", "{2}"},
      {"ソ表能", "ソ表能"},
  };
  for (auto [in, out] : re)
    EXPECT_EQ(EscapeRegExpChars(u(in)), u(out)) << in;
}

// Shift-JIS bytes: ソ 83 5C, 表 95 5C, 能 94 5C, and ･ (a half-width single
// byte) must not pair with the byte after it.
TEST(StrUtils, SjisRoutinesNeverTouchTrailBytes) {
  struct Case {
    const char *text;
    std::string doubled, replaced, escaped;
  };
  const Case cases[] = {
      {"ソ表能", "ソ表能", "ソ表能", "ソ表能"},
      {"a\\ソ\\", "a\\\\ソ\\\\", "a/ソ/", "a\\\\ソ\\\\"},
      {"能|[x]", "能|[x]", "能|[x]", "能\\|\\[x\\]"},
      {"", "", "", ""},
  };
  TSjisUserTable codes;
  for (const Case &c : cases) {
    const std::string sjis = Utf8ToSjis(c.text, codes);
    EXPECT_EQ(SjisToUtf8(DoubleCharSjis('\\', sjis), codes), c.doubled) << c.text;
    EXPECT_EQ(SjisToUtf8(ReplaceCharSjis('\\', '/', sjis), codes), c.replaced) << c.text;
    EXPECT_EQ(SjisToUtf8(EscapeRegExpCharsSjis(sjis), codes), c.escaped) << c.text;
  }
  // A lead byte cut off by the end is a character of its own.
  EXPECT_EQ(DoubleCharSjis('\\', std::string("\\\x83", 2)), std::string("\\\\\x83", 3));
}

TEST(StrUtils, DoubleReplaceRemove) {
  EXPECT_EQ(DoubleChar(QLatin1Char('&'), u("A&B&&C")), u("A&&B&&&&C"));
  EXPECT_EQ(DoubleChar(QLatin1Char('&'), QString()), QString());
  EXPECT_EQ(ReplaceChar(QLatin1Char('/'), QLatin1Char('\\'), u("a/b/表")), u("a\\b\\表"));
  EXPECT_EQ(RemoveCRLF(u("a\r\nb\nc\r")), u("abc"));
}

TEST(StrUtils, TrimStopsAtSpace) {
  EXPECT_EQ(TrimBlanks(u(" \t\r\nab c\x01 ")), u("ab c"));
  EXPECT_EQ(TrimBlanks(u("\u3000x\u3000")), u("\u3000x\u3000"));
  EXPECT_EQ(TrimBlanks(u("   ")), QString());
}

TEST(StrUtils, TagText) {
  struct Case {
    const char *line;
    QStringList tags;
  };
  const Case cases[] = {
      {"b、a， a ,c", {u("a"), u("b"), u("c")}},
      {" b ,、a,, A ", {u("a"), u("b")}}, // A duplicates a, which came first
      {"B,b", {u("B")}},                  // the first spelling stays
      {"ア,あ,Ａ,A,ｱ", {u("A"), u("あ"), u("ア"), u("Ａ"), u("ｱ")}}, // kana and width stay apart
      {"x､y", {u("x"), u("y")}},
      {"\u3000tag\u3000", {u("\u3000tag\u3000")}},
      {"", {}},
      {" , ,", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SplitTagText(u(c.line)), c.tags) << c.line;
  EXPECT_EQ(JoinTagText({u("a"), u("b")}), u("a, b"));
  EXPECT_EQ(JoinTagText({}), QString());
}

TEST(StrUtils, SplitCommaTextFlags) {
  QStringList out{u("stale")};
  EXPECT_EQ(SplitCommaText(u("b、a,b"), out, false, false, false), 2);
  EXPECT_EQ(out, (QStringList{u("b、a"), u("b")}));
  EXPECT_EQ(SplitCommaText(u("b,,a,"), out, true, false, true),
            2); // empties never survive trimming
  EXPECT_EQ(out, (QStringList{u("b"), u("a")}));
}

TEST(StrUtils, Utf8Codec) {
  const std::pair<const char *, const char *> cases[] = {
      {"\xE3\x81\x82", "あ"},
      {"a\xC3\xA9z", "aéz"},
      {"\xF0\x9F\x98\x80!", "😀!"},            // four bytes: one character, not three garbled ones
      {"\x80x", "\uFFFDx"},                   // stray continuation byte
      {"\xE3\x81", "\uFFFD\uFFFD"},           // cut short by the end
      {"\xC0\xAF", "\uFFFD\uFFFD"},           // overlong "/"
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(UTF8ToAnsiString(in), u(out)) << in;
  EXPECT_EQ(UTF8ToAnsiString(nullptr), QString());

  const QString text = u("aé表😀");
  char buf[3 * 5 + 3];
  std::memset(buf, 'x', sizeof buf);
  StringToUTF8Buf(text, buf, text.size());
  EXPECT_STREQ(buf, "aé表😀");
  EXPECT_EQ(buf[11], '\0');
  EXPECT_EQ(buf[12], '\0');
  EXPECT_EQ(UTF8ToAnsiString(buf), text);

  StringToUTF8Buf(u("abc"), buf, 2); // only the units before count
  EXPECT_STREQ(buf, "ab");

  StringToUTF8Buf(QString(QChar(0xD800)) + u("a"), buf, 2); // lone surrogate
  EXPECT_STREQ(buf, "\xEF\xBF\xBD"
                    "a");

  QString withZero = u("ab");
  withZero.insert(1, QChar(0));
  qsizetype index = 1, pos = 0;
  EncodeUTF8Char(withZero, index, buf, pos);
  EXPECT_GT(index, withZero.size());
  EXPECT_EQ(pos, 0);
}
