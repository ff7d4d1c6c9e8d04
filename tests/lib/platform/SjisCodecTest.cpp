#include "SjisCodec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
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
      {"表", "\x95\x5C"}, {"ｱ", "\xB1"},      {"a\\b", "a\\b"},  {"", ""},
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
  EXPECT_FALSE(zy::LooksLikeUtf8Text("\x95\x5C")); // Shift-JIS
  // A sequence cut by the end of the sample is excused, one cut by the end of
  // the file is not: Shift-JIS "縺" is E3 81.
  std::string sample(zy::kEncodingProbeSize - 1, 'a');
  sample.insert(0, "\xE8\xA1\xA8");
  sample.resize(zy::kEncodingProbeSize - 1);
  sample += '\xE3';
  EXPECT_TRUE(zy::LooksLikeUtf8Text(sample));
  EXPECT_FALSE(zy::LooksLikeUtf8Text(std::string_view("\xE8\xA1\xA8\xE3", 4)));
  EXPECT_FALSE(zy::LooksLikeUtf8Text("\xE3\x81"));
  EXPECT_FALSE(zy::IsValidUtf8("\xED\xA0\x80")); // surrogate
  EXPECT_FALSE(zy::IsValidUtf8("\xC0\xAF"));     // overlong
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

// The rule counted sequence by sequence over the whole window, with the
// inline reader of the header: what the check must answer however early it
// stops and however many bytes it takes at a time.
bool CountedRule(std::string_view w, bool endsFile) {
  const auto *p = reinterpret_cast<const unsigned char *>(w.data());
  size_t valid = 0, malformed = 0;
  for (size_t i = 0, len = 1; i < w.size(); i += len) {
    len = 1;
    if (p[i] < 0x80)
      continue;
    const size_t need = p[i] >= 0xF0 && p[i] <= 0xF4   ? 4
                        : p[i] >= 0xE0 && p[i] <= 0xEF ? 3
                        : p[i] >= 0xC2 && p[i] <= 0xDF ? 2
                                                       : 1;
    if (need > 1 && need > w.size() - i && !endsFile) {
      bool fits = true;
      for (size_t k = i + 1; k < w.size(); ++k)
        fits = fits && (p[k] & 0xC0) == 0x80;
      (fits ? valid : malformed) += 1;
      break;
    }
    (zy::ReadUtf8Char(p + i, w.size() - i, len) >= 0 ? valid : malformed) += 1;
  }
  return valid > 0 && malformed * 16 <= valid;
}

std::string Repeat(std::string_view unit, size_t times) {
  std::string out;
  for (size_t k = 0; k < times; ++k)
    out += unit;
  return out;
}

// The check stops once the bytes it has not read cannot change its answer:
// a Shift-JIS or Latin-1 window after a few kilobytes, a UTF-8 window with
// stray bytes a little before its end. Windows on the edge of the rule show
// a stop that comes too early: each flips with one sequence more or less.
TEST(SjisCodec, EncodingCheckStopsOnceSettled) {
  const std::string sjis = Repeat("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x8D\x73 text\r\n", 5000);
  const std::string latin1 = Repeat("caf\xE9 cr\xE8me br\xFBl\xE9"
                                    "e, line of plain text\n",
                                    3000);
  const std::string japanese = Repeat("日本語の行です。ファイルを開く\n", 2000);
  const std::string e = "\xC3\xA9"; // é
  struct Case {
    const char *name;
    std::string window;
    bool endsFile, utf8;
    size_t most; // bytes the check may read
  } cases[] = {
      {"Shift-JIS", sjis, false, false, 8 * 1024},
      {"Latin-1 text", latin1, false, false, 16 * 1024},
      {"Shift-JIS after 20 kB of UTF-8", japanese.substr(0, 20000) + sjis, false, false, 32 * 1024},
      {"UTF-8 with a Latin-1 name first", std::string("Bel\xF3n ") + japanese, false, true,
       zy::kEncodingProbeSize - 1024},
      {"UTF-8 with stray bytes at its end", japanese.substr(0, 46 * 652) + Repeat("\xE9", 600),
       true, true, 46 * 652 + 300},
      {"strays first, just enough sequences", Repeat("\x80", 100) + Repeat(e, 1600), true, true,
       SIZE_MAX},
      {"strays first, one sequence short", Repeat("\x80", 100) + Repeat(e, 1599), true, false,
       SIZE_MAX},
      {"sequences first, just few enough strays", Repeat(e, 1600) + Repeat("\x80", 100), true, true,
       SIZE_MAX},
      {"sequences first, one stray too many", Repeat(e, 1600) + Repeat("\x80", 101), true, false,
       SIZE_MAX},
      {"sequences, then as many strays as the rest of the window",
       Repeat(e, 1536) + Repeat("\x80", 192), true, false, SIZE_MAX},
      // The window's last byte, read after a stop is considered.
      {"strays, then the window cuts the sequence that lets them through",
       Repeat("\x80", 7) + Repeat(e, 111) + std::string(27, 'a') + "\xE3", false, true, SIZE_MAX},
      {"a stray, then the window cuts the sixteenth sequence",
       Repeat("\x80", 1) + Repeat(e, 15) + Repeat("\xE3", 1), false, true, SIZE_MAX},
      {"a stray, then the file ends in a cut sequence",
       Repeat("\x80", 1) + Repeat(e, 15) + Repeat("\xE3", 1), true, false, SIZE_MAX},
  };
  for (const auto &c : cases) {
    const std::string_view w = std::string_view(c.window).substr(0, zy::kEncodingProbeSize);
    ASSERT_EQ(CountedRule(w, c.endsFile && w.size() == c.window.size()), c.utf8) << c.name;
    size_t read = SIZE_MAX;
    EXPECT_EQ(zy::LooksLikeUtf8Window(c.window, c.endsFile, &read), c.utf8) << c.name;
    EXPECT_LE(read, std::min(c.most, w.size())) << c.name;
  }
}

// Windows of every make-up and length, taken many bytes at a time where the
// processor can: the answer is the counted one wherever a fault falls
// against the blocks read.
TEST(SjisCodec, EncodingCheckAgreesWithCountingEverySequence) {
  std::mt19937 rng(11);
  const char *pieces[] = {"a",
                          "\n",
                          "é",
                          "日",
                          "😀",
                          "\xEF\xBF\xBF",
                          "\x80",
                          "\xE9",
                          "\x93\xFA",
                          "\xE0\x9F\xBF",
                          "\xED\xA0\x80",
                          "\xC0\xAF",
                          "\xF4\x90\x80\x80",
                          "\xE3\x81",
                          "\xF5\x80"};
  for (int round = 0; round < 4000; ++round) {
    // Mostly well-formed text with a fault now and then, or a free mix.
    const bool sparse = round % 3 != 0;
    std::string w;
    const size_t target = std::uniform_int_distribution<size_t>(0, round % 50 ? 200 : 3000)(rng);
    while (w.size() < target) {
      size_t k = std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng);
      if (sparse && k >= 6 && std::uniform_int_distribution<int>(0, 40)(rng))
        k %= 5;
      w += pieces[k];
    }
    if (round % 5 == 0 && !w.empty())
      w.pop_back(); // may cut a sequence
    for (bool endsFile : {true, false})
      ASSERT_EQ(zy::LooksLikeUtf8Window(w, endsFile), CountedRule(w, endsFile))
          << testing::PrintToString(w) << " endsFile " << endsFile;
  }
}

// Malformed forms next to their well-formed neighbours, at every place
// against 32-byte blocks: the validity check, the conversion (one 〓 per
// malformed byte, the fast path for three-byte forms included) and the
// encoding check agree.
TEST(SjisCodec, MalformedFormsAtTheirBounds) {
  struct Form {
    const char *bytes;
    bool valid;
  } forms[] = {
      {"\xE0\x80\xAF", false},     // '/' overlong in three bytes
      {"\xE0\x9F\xBF", false},     // U+07FF overlong
      {"\xE0\xA0\x80", true},      // U+0800
      {"\xED\x9F\xBF", true},      // U+D7FF
      {"\xED\xA0\x80", false},     // surrogate
      {"\xEF\xBF\xBF", true},      // U+FFFF
      {"\xC0\xAF", false},         // '/' overlong in two bytes
      {"\xC1\xBF", false},         //
      {"\xC2\x80", true},          // U+0080
      {"\xF0\x8F\xBF\xBF", false}, // overlong in four bytes
      {"\xF0\x90\x80\x80", true},  // U+10000
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xF4\x90\x80\x80", false}, // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
  };
  zy::TSjisUserTable codes;
  for (const auto &f : forms) {
    const std::string form = f.bytes;
    EXPECT_EQ(zy::IsValidUtf8(form), f.valid) << testing::PrintToString(form);
    const std::string sjis = zy::Utf8ToSjis(form, codes);
    EXPECT_EQ(sjis == Repeat(zy::kSjisGeta, form.size()), !f.valid) << testing::PrintToString(form);
    for (size_t at = 0; at < 140; ++at) {
      // Too few well-formed sequences around it to let a malformed byte
      // through; the window's first byte kept non-ASCII, as its callers do.
      std::string w = "é" + std::string(at, 'a');
      w += form;
      w += "日本" + std::string(100, 'a');
      EXPECT_EQ(zy::LooksLikeUtf8Window(w, true), f.valid)
          << testing::PrintToString(form) << " at " << at;
    }
  }
  // A sequence cut short by a long run of ASCII, its missing bytes after the
  // run.
  const std::pair<std::string, std::string> cuts[] = {
      {"\xE3\x81", "\x82"}, {"\xC3", "\xA9"}, {"\xF0\x9F\x98", "\x80"}};
  for (const auto &[cut, rest] : cuts)
    for (size_t at = 0; at < 70; ++at)
      EXPECT_FALSE(zy::LooksLikeUtf8Window(
          "é" + std::string(at, 'a') + cut + std::string(128, 'a') + rest + "日本", true))
          << testing::PrintToString(cut) << " at " << at;
}

// The wide checks tell what the byte-by-byte one tells, for each form at
// every place against the 8-byte words, the vectors and the pairs of vectors
// they read, among ASCII or among sequences of every length, and when the
// form ends the bytes.
TEST(SjisCodec, WideUtf8ChecksAgreeAtEveryPlace) {
  const char *forms[] = {"é",
                         "日",
                         "😀",
                         "\xEF\xBF\xBF",
                         "\xED\x9F\xBF",
                         "\xE0\xA0\x80",
                         "\xF0\x90\x80\x80",
                         "\xF4\x8F\xBF\xBF",
                         "\x80",
                         "\xBF\xBF",
                         "\xFF",
                         "\xC0\xAF",
                         "\xC1\xBF",
                         "\xE0\x9F\xBF",
                         "\xED\xA0\x80",
                         "\xF0\x8F\xBF\xBF",
                         "\xF4\x90\x80\x80",
                         "\xF5\x80\x80\x80",
                         "\xC3",
                         "\xE3\x81",
                         "\xF0\x9F\x98",
                         "\xE3\x81\x82\x82",
                         "\xC3"
                         "a"};
  const std::string fillers[] = {"a", "é", "한", "😀"};
  const zy::TUtf8CheckWay ways[] = {zy::TUtf8CheckWay::Wide64, zy::TUtf8CheckWay::Wide32,
                                    zy::TUtf8CheckWay::Bytes};
  size_t valid = 0, checked = 0;
  for (const auto &filler : fillers)
    for (const std::string form : forms)
      for (size_t at = 0; at < 200; ++at) {
        std::string before;
        while (before.size() + filler.size() <= at)
          before += filler;
        before.resize(at, 'a');
        std::string after;
        while (after.size() < 300)
          after += filler;
        for (const std::string &w : {before + form + after, before + form}) {
          const bool expected = zy::IsValidUtf8(w);
          valid += expected;
          ++checked;
          for (auto way : ways)
            ASSERT_EQ(zy::IsWholeUtf8By(way, w), expected)
                << "way " << static_cast<int>(way) << " form " << testing::PrintToString(form)
                << " at " << at << " among " << filler << (w.size() < 300 ? ", last" : "");
        }
      }
  // Both answers come up often.
  EXPECT_GT(valid, checked / 4);
  EXPECT_LT(valid, checked * 3 / 4);
}

// A lead byte that ends a block the wide checks read, ASCII blocks after it
// and then its continuation byte are no sequence: the first ASCII block is
// checked against the cut one, however long the run that follows (as
// Shift-JIS half-width kana can fall).
TEST(SjisCodec, WideUtf8ChecksSeeASequenceCutByAsciiBlocks) {
  const zy::TUtf8CheckWay ways[] = {zy::TUtf8CheckWay::Wide64, zy::TUtf8CheckWay::Wide32,
                                    zy::TUtf8CheckWay::Bytes};
  for (size_t at : {31u, 63u, 127u, 255u})
    for (size_t ascii : {32u, 64u, 128u, 192u, 256u}) {
      const std::string w =
          std::string(at, 'a') + "\xC3" + std::string(ascii, 'a') + "\xA9" + std::string(200, 'a');
      for (auto way : ways)
        EXPECT_FALSE(zy::IsWholeUtf8By(way, w))
            << "way " << static_cast<int>(way) << " lead at " << at << ", " << ascii << " ASCII";
    }
}

// Stray bytes are let through while well-formed sequences outnumber them 16
// to 1, and not beyond, wherever they stand.
TEST(SjisCodec, StrayBytesOneInSixteen) {
  struct Case {
    size_t sequences, strays;
    bool utf8;
  } cases[] = {{16, 1, true},  {15, 1, false},  {32, 2, true},
               {31, 2, false}, {160, 10, true}, {159, 10, false}};
  for (const auto &c : cases)
    for (int where = 0; where < 3; ++where) {
      std::string w;
      for (size_t k = 0; k < c.sequences + c.strays; ++k) {
        const bool stray = where == 0   ? k < c.strays
                           : where == 1 ? k >= c.sequences
                                        : k % (c.sequences / c.strays + 1) == 0;
        w += stray ? "\xE9 " : "日 ";
      }
      EXPECT_EQ(zy::LooksLikeUtf8Window(w, true), c.utf8)
          << c.sequences << " sequences, " << c.strays << " strays, placing " << where;
    }
}

// The table written at build time is iconv's own reading, asked character by
// character, and so are the counts of characters sharing a code.
TEST(SjisCodec, TableIsIconvsCp932) {
  iconv_t cd = iconv_open("CP932", "UTF-32LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  const uint16_t *table = zy::Cp932Table();
  std::map<unsigned, unsigned> preimages;
  size_t lacking = 0;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    unsigned expected = zy::kSjisLacks;
    if (u < 0xD800 || u > 0xDFFF) {
      const unsigned char in[4] = {static_cast<unsigned char>(u),
                                   static_cast<unsigned char>(u >> 8), 0, 0};
      unsigned char out[8];
      char *inPtr = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
      char *outPtr = reinterpret_cast<char *>(out);
      size_t inLeft = 4, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
        const size_t n = sizeof out - outLeft;
        expected = n == 1 ? out[0] : n == 2 ? unsigned(out[0]) << 8 | out[1] : 0x10000;
      }
    }
    ASSERT_EQ(table[u], expected) << std::hex << "U+" << u;
    if (expected == zy::kSjisLacks)
      ++lacking;
    else
      ++preimages[expected];
  }
  iconv_close(cd);
  EXPECT_GT(lacking, 40000u); // Hangul, most of Latin, ...
  EXPECT_GT(preimages.size(), 7000u);
  for (const auto &[code, count] : preimages)
    ASSERT_EQ(zy::Cp932Preimages(code), count) << std::hex << code;
  EXPECT_EQ(zy::Cp932Preimages(0x5C), preimages[0x5C]);
  EXPECT_EQ(zy::Cp932Preimages(0x82A0), 1u); // あ
}

} // namespace
