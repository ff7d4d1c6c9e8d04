#include "SjisCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// The UTF-8 of a BMP character.
std::string Utf8Of(char32_t c) {
  if (c < 0x800)
    return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
}

struct Case {
  const char *utf8;
  const char *sjis;
};

TEST(SjisCodec, RoundTripsCp932Extensions) {
  // CP932 (not plain Shift_JIS) has the NEC/IBM rows and maps ～ to 0x8160.
  const Case cases[] = {
      {"～", "\x81\x60"}, {"ー", "\x81\x5B"}, {"①", "\x87\x40"}, {"Ⅰ", "\x87\x54"},
      {"表", "\x95\x5C"}, {"ｱ", "\xB1"},      {"a\\b", "a\\b"},   {"", ""},
  };
  zy::TSjisUserTable codes;
  for (const Case &c : cases) {
    EXPECT_EQ(zy::Utf8ToSjis(c.utf8, codes), c.sjis) << c.utf8;
    EXPECT_EQ(zy::SjisToUtf8(c.sjis, codes), c.utf8) << c.utf8;
  }
  EXPECT_EQ(codes.Given(), 0u);
}

bool InUserArea(std::string_view sjis) {
  const auto lead = static_cast<unsigned char>(sjis[0]),
             trail = static_cast<unsigned char>(sjis[1]);
  return sjis.size() == 2 && lead >= 0xF0 && lead <= 0xF9 && trail >= 0x40 && trail <= 0xFC &&
         trail != 0x7F;
}

unsigned CodeOf(std::string_view sjis) {
  return static_cast<unsigned char>(sjis[0]) << 8 | static_cast<unsigned char>(sjis[1]);
}

TEST(SjisCodec, CharactersCp932LacksSurviveAsUserDefinedCodes) {
  // Each code point on its own: "e" + U+0301 is two characters.
  const char *lacking[] = {"é", "ï", "☕", "✔", "𠮷", "😀", "한", "국", "这", "\xCC\x81"};
  zy::TSjisUserTable codes;
  std::set<std::string> given;
  for (const char *c : lacking) {
    const std::string sjis = zy::Utf8ToSjis(c, codes);
    EXPECT_TRUE(InUserArea(sjis)) << c;
    EXPECT_EQ(zy::Utf8ToSjis(c, codes), sjis) << c; // the same code every time
    EXPECT_EQ(zy::SjisToUtf8(sjis, codes), c);
    EXPECT_EQ(codes.Known(codes.CharOf(CodeOf(sjis))), CodeOf(sjis)) << c;
    given.insert(sjis);
  }
  EXPECT_EQ(given.size(), std::size(lacking));
  EXPECT_EQ(codes.Given(), std::size(lacking));
  const char *texts[] = {"café résumé naïve", "☕ ✔", "𠮷野家", "한국어", "这个",
                         "e\xCC\x81t\xC3\xA9"};
  for (const char *t : texts)
    EXPECT_EQ(zy::SjisToUtf8(zy::Utf8ToSjis(t, codes), codes), t);
  // Text that never passed through the engines reads the area as iconv does.
  EXPECT_EQ(zy::SjisToUtf8Plain(zy::Utf8ToSjis("☕", codes)).substr(0, 1), "\xEE");
  // Another context gives its codes afresh: the same code may stand for another
  // character there.
  zy::TSjisUserTable other;
  EXPECT_EQ(zy::Utf8ToSjis("한", other), zy::Utf8ToSjis("é", codes));
  EXPECT_EQ(zy::SjisToUtf8(zy::Utf8ToSjis("é", codes), other), "한");
}

TEST(SjisCodec, MalformedUtf8BecomesGetaPerByte) {
  const Case cases[] = {
      {"a\xFF!", "a\x81\xAC!"},
      {"\xED\xA0\x80", "\x81\xAC\x81\xAC\x81\xAC"},             // a surrogate
      {"\xC0\xAF", "\x81\xAC\x81\xAC"},                         // overlong
      {"\xE3\x81", "\x81\xAC\x81\xAC"},                         // cut off
      {"\xF4\x90\x80\x80", "\x81\xAC\x81\xAC\x81\xAC\x81\xAC"}, // past U+10FFFF
  };
  zy::TSjisUserTable codes;
  for (const Case &c : cases)
    EXPECT_EQ(zy::Utf8ToSjis(c.utf8, codes), c.sjis);
  EXPECT_EQ(zy::SjisToUtf8("a\x81", codes), "a\xEF\xBF\xBD"); // lone lead byte at the end
  EXPECT_EQ(codes.Given(), 0u);
}

// A Shift-JIS file's own user-defined characters read as iconv reads them,
// and the private-use character written back gives the same code, so that
// text copied from the viewer finds them; the table hands out codes from the
// top, away from where character editors begin.
TEST(SjisCodec, UserDefinedCodesOfAShiftJisFile) {
  zy::TSjisUserTable codes;
  EXPECT_EQ(zy::Utf8ToSjis("한", codes), "\xF9\xFC");
  const std::string own = "\xF0\x40\xF0\x41";
  EXPECT_EQ(codes.CharOf(0xF040), 0u); // reading never claims a code
  EXPECT_EQ(zy::SjisToUtf8(own, codes), "\xEE\x80\x80\xEE\x80\x81");
  EXPECT_EQ(zy::Utf8ToSjis(zy::SjisToUtf8(own, codes), codes), own);
  EXPECT_EQ(codes.CharOf(0xF040), 0xE000u);                     // now kept for U+E000
  EXPECT_EQ(codes.CharOf(0x889F), 0u);                          // outside the area
  EXPECT_EQ(zy::Utf8ToSjis("\xEE\x80\x82", codes), "\xF0\x42"); // U+E002 while its code is free
}

// Codes near the area's end, its last own code (U+E000 + 1879) and the
// private-use character just past the area (U+E758, which CP932 lacks), each
// read back; then the whole area used up, where 〓 comes back.
TEST(SjisCodec, TheAreasEndsAndPast) {
  zy::TSjisUserTable codes;
  const std::string last = zy::Utf8ToSjis(Utf8Of(0xE000 + 1879), codes);
  EXPECT_EQ(last, "\xF9\xFC");
  const std::string past = zy::Utf8ToSjis(Utf8Of(0xE758), codes);
  EXPECT_EQ(past, "\xF9\xFB");
  EXPECT_EQ(zy::SjisToUtf8(last + past, codes), Utf8Of(0xE000 + 1879) + Utf8Of(0xE758));
  EXPECT_EQ(codes.Given(), 2u);
  // U+AC00.. are Korean syllables, none in CP932.
  std::set<std::string> given{last, past};
  char32_t c = 0xAC00;
  for (; codes.Given() < zy::kSjisUserCodes; ++c) {
    const std::string sjis = zy::Utf8ToSjis(Utf8Of(c), codes);
    ASSERT_TRUE(InUserArea(sjis)) << codes.Given();
    EXPECT_TRUE(given.insert(sjis).second) << codes.Given();
  }
  for (const char *code : {"\xF0\x40", "\xF0\x41", "\xF0\x7E", "\xF0\x80", "\xF9\xFA"}) {
    const std::string back = zy::SjisToUtf8(code, codes);
    EXPECT_EQ(zy::Utf8ToSjis(back, codes), code) << back;
  }
  EXPECT_EQ(zy::SjisToUtf8(last + past, codes), Utf8Of(0xE000 + 1879) + Utf8Of(0xE758));
  EXPECT_EQ(zy::Utf8ToSjis(Utf8Of(c), codes), zy::kSjisGeta);
  EXPECT_EQ(zy::Utf8ToSjis("\xEE\x80\x80", codes), zy::kSjisGeta); // its own code went to 한
  EXPECT_EQ(zy::Utf8ToSjis(Utf8Of(0xAC00), codes), "\xF9\xFA");    // kept
}

// A needle in a context's codes: a character the context never met cannot
// occur in it and is reported, without giving it a code.
TEST(SjisCodec, KnownCodesGiveNone) {
  zy::TSjisUserTable codes;
  const std::string coffee = zy::Utf8ToSjis("☕", codes);
  zy::TSjisKnownCodes known(codes);
  EXPECT_EQ(zy::Utf8ToSjis("表☕\xEE\x80\x80", known), "\x95\x5C" + coffee + "\xF0\x40");
  EXPECT_FALSE(known.Missed());
  EXPECT_EQ(zy::Utf8ToSjis("한", known), zy::kSjisGeta);
  EXPECT_TRUE(known.Missed());
  EXPECT_EQ(codes.Given(), 1u);
}

TEST(SjisCodec, ThreadsConvertWithTablesOfTheirOwn) {
  // Eight threads, each with its own table, convert the same characters in
  // different orders while the process-wide CP932 lookup fills.
  std::vector<std::string> chars;
  for (char32_t c = 0x0531; c < 0x0600; ++c) // Armenian and Hebrew
    chars.push_back(Utf8Of(c));
  for (char32_t c = 0x4E00; c < 0x4F00; ++c) // kanji, most in CP932
    chars.push_back(Utf8Of(c));
  std::vector<int> readBack(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < readBack.size(); ++t)
    threads.emplace_back([&, t] {
      zy::TSjisUserTable codes;
      for (size_t i = 0; i < chars.size(); ++i) {
        const std::string &c = chars[(i * 7 + t * 31) % chars.size()];
        readBack[t] += zy::SjisToUtf8(zy::Utf8ToSjis(c, codes), codes) == c;
      }
    });
  for (std::thread &t : threads)
    t.join();
  for (int n : readBack)
    EXPECT_EQ(n, int(chars.size()));
}

// Threads convert at once, each with a table of its own: the CP932 lookups
// they share and their converters give each thread the bytes one thread alone
// gets. Characters none has looked up yet, so that the lookups are made while
// the threads run: ideographs, most in CP932, and Hangul, which CP932 lacks.
TEST(SjisCodec, ThreadsWithTablesOfTheirOwnConvertAtOnce) {
  std::vector<std::string> chars;
  for (char32_t c = 0x5000; c < 0x5400; ++c)
    chars.push_back(Utf8Of(c));
  for (char32_t c = 0xB000; c < 0xB040; ++c)
    chars.push_back(Utf8Of(c));
  constexpr size_t kThreads = 8;
  std::vector<std::string> text(kThreads), sjis(kThreads), back(kThreads), plain(kThreads);
  for (size_t t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < chars.size(); ++i)
      text[t] += chars[(i * 7 + t * 31) % chars.size()];
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      zy::TSjisUserTable table;
      sjis[t] = zy::Utf8ToSjis(text[t], table);
      back[t] = zy::SjisToUtf8(sjis[t], table);
      plain[t] = zy::SjisToUtf8Plain(sjis[t]);
    });
  for (std::thread &t : threads)
    t.join();
  for (size_t t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(back[t], text[t]);
    zy::TSjisUserTable alone;
    EXPECT_EQ(sjis[t], zy::Utf8ToSjis(text[t], alone));
    EXPECT_EQ(plain[t], zy::SjisToUtf8Plain(sjis[t]));
  }
}

// The conversion one character at a time, as the codec is meant to convert:
// CP932's code, else the code the context gives, else 〓, and 〓 for each
// byte of a malformed sequence.
std::string ReferenceSjis(std::string_view utf8, zy::TSjisUserCodes &codes) {
  std::string out;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned b = p[i];
    const size_t len = b < 0x80                 ? 1
                       : b >= 0xC2 && b <= 0xDF ? 2
                       : b >= 0xE0 && b <= 0xEF ? 3
                       : b >= 0xF0 && b <= 0xF4 ? 4
                                                : 0;
    bool ok = len > 0 && i + len <= utf8.size();
    char32_t c = len == 1 ? b : b & (0x7Fu >> len);
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      c = c << 6 | (p[i + k] & 0x3F);
    }
    ok = ok && !(len == 3 && c < 0x800) && !(len == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
         !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
      out += zy::kSjisGeta;
      ++i;
      continue;
    }
    unsigned code = c < 0x10000 ? zy::Cp932Table()[c] : zy::kSjisLacks;
    if (code == zy::kSjisLacks || (c >= 0xE000 && c < 0xE000 + zy::kSjisUserCodes))
      code = codes.CodeOf(c);
    if (code == 0)
      code = 0x81AC;
    if (code > 0xFF)
      out += char(code >> 8);
    out += char(code & 0xFF);
    i += len;
  }
  return out;
}

// Random mixes of one- to four-byte characters (more characters CP932 lacks
// than the area holds) and malformed bytes convert as one character at a
// time does, copied or in place, whether the table was full or not.
TEST(SjisCodec, MixedTextConvertsAsEachOfItsCharacters) {
  const std::vector<std::string> odd = {
      "\x80",         "\xFF",         "\xC0\xAF",         "\xE3\x81",         "\xE0\x80\x80",
      "\xED\xA0\x80", "\xEF\xBF",     "\xF4\x90\x80\x80", "\xF0\x9F\x98",     "\xC3",
      "\xE3\x81\x41", "\xE3\x41\x81", "\xF0\x80\x80\x80", "\xED\x9F\xBF\xE3",
  };
  std::mt19937 rng(36);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const int pieces = round < 5 ? 12000 : round < 20 ? 3000 : 200; // the first fill the area
    for (int k = 0; k < pieces; ++k) {
      switch (pick(10)) {
      case 0:
        text += static_cast<char>(pick(2) ? '\t' : 'a' + pick(26));
        break;
      case 1:
        text += Utf8Of(0x00A0 + pick(0x160)); // Latin-1 and Latin Extended, some in CP932
        break;
      case 2:
        text += Utf8Of(0x3041 + pick(0x5E)); // hiragana
        break;
      case 3:
        text += Utf8Of(0x4E00 + pick(0x5000)); // ideographs, most in CP932
        break;
      case 4:
      case 5:
        text += Utf8Of(0xAC00 + pick(11172)); // Hangul, none in CP932
        break;
      case 6:
        text += Utf8Of(pick(2) ? 0xFF61 + pick(0x3F) : 0xFF5E); // half-width kana: one byte
        break;
      case 7:
        text += Utf8Of(0xE000 + pick(zy::kSjisUserCodes + 40)); // the area and past it
        break;
      case 8:
        text += "\xF0\x9F" + std::string(1, char(0x80 + pick(0x40))) + char(0x80 + pick(0x40));
        break;
      default:
        text += odd[pick(static_cast<unsigned>(odd.size()))];
      }
    }
    SCOPED_TRACE(round);
    zy::TSjisUserTable reference, copying;
    const std::string want = ReferenceSjis(text, reference);
    EXPECT_EQ(zy::Utf8ToSjis(text, copying), want);
    // In place from the start of the bytes or ahead of them; what it leaves
    // for lack of room converts apart.
    for (size_t ahead : {size_t(0), size_t(2), size_t(7)}) {
      std::string buffer = std::string(ahead, '-') + text;
      zy::TSjisUserTable own;
      size_t read = 0;
      const size_t written =
          zy::Utf8ToSjisInPlace(std::string_view(buffer).substr(ahead), buffer.data(), own, &read);
      ASSERT_LE(read, text.size());
      EXPECT_EQ(buffer.substr(0, written) +
                    zy::Utf8ToSjis(std::string_view(text).substr(read), own),
                want)
          << "ahead " << ahead;
    }
    EXPECT_EQ(copying.Given(), reference.Given());
    if (round < 5) {
      EXPECT_TRUE(copying.Full());
    }
  }
}

TEST(SjisCodec, Utf8Detection) {
  EXPECT_TRUE(zy::LooksLikeUtf8Text("表だよ\r\n"));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("plain ascii"));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("\x95\x5C"));                 // Shift-JIS
  // A sequence cut by the end of the sample is excused, one cut by the end of
  // the file is not: Shift-JIS "縺" is E3 81.
  std::string sample(zy::kEncodingProbeSize - 1, 'a');
  sample.insert(0, "\xE8\xA1\xA8");
  sample.resize(zy::kEncodingProbeSize - 1);
  sample += '\xE3';
  EXPECT_TRUE(zy::LooksLikeUtf8Text(sample));
  EXPECT_FALSE(zy::LooksLikeUtf8Text(std::string_view("\xE8\xA1\xA8\xE3", 4)));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("\xE3\x81"));
  EXPECT_FALSE(zy::IsValidUtf8("\xED\xA0\x80"));                    // surrogate
  EXPECT_FALSE(zy::IsValidUtf8("\xC0\xAF"));                        // overlong
}


// The choice waits for the first non-ASCII byte and is made on the window
// from there; a stray byte in UTF-8 text does not turn the file to Shift-JIS.
TEST(SjisCodec, Utf8DecisionFromFirstNonAsciiByte) {
  const std::string ascii(70 * 1000, 'a');
  std::string utf8Lines;
  for (int i = 0; i < 40; ++i)
    utf8Lines += "日本語の行です\n";
  const std::string sjisLines = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x8D\x73\n"; // 日本語の行
  struct Case {
    const char *name;
    std::string text;
    bool utf8;
  } cases[] = {
      {"UTF-8 behind 70 kB of ASCII", ascii + utf8Lines, true},
      {"UTF-8 with a Latin-1 byte near its top", "Bel\xF3n\n" + utf8Lines, true},
      {"Shift-JIS behind 70 kB of ASCII", ascii + sjisLines, false},
      {"Shift-JIS", sjisLines + sjisLines, false},
      {"Latin-1",
       "caf\xE9 cr\xE8me br\xFBl\xE9"
       "e\n",
       false},
      {"a few UTF-8 characters and as many stray bytes",
       "\xE9"
       "t\xE9 日本 \xE9\n",
       false},
      {"all ASCII", ascii, false},
      {"Shift-JIS 縺 at the end of a short file", "\xE3\x81", false},
  };
  for (const auto &c : cases) {
    const size_t first = zy::FirstNonAsciiByte(c.text);
    EXPECT_EQ(zy::LooksLikeUtf8Window(std::string_view(c.text).substr(first), true), c.utf8)
        << c.name;
  }
  EXPECT_EQ(zy::FirstNonAsciiByte(ascii + "\xE9"), ascii.size());
  EXPECT_EQ(zy::FirstNonAsciiByte("abcdefghij\x80"), 10u);
  // A window cut after a lead byte: the rest of the character is beyond it.
  std::string cut = utf8Lines;
  cut.resize(cut.size() - 2);
  EXPECT_TRUE(zy::LooksLikeUtf8Window(cut, false));
  EXPECT_FALSE(zy::LooksLikeUtf8Window("\xE8\xA1\xA8\xE3", true));
}

} // namespace
