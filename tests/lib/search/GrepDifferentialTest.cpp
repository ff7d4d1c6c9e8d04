// The fast scan against the straightforward one, over generated patterns and
// texts that mix line ends, NUL bytes, lone lead bytes and double-byte
// characters, read in blocks of many sizes.

#include "ByteSearch.h"
#include "GrepFixture.h"
#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

using namespace zy::search;

namespace {

class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string Pattern(int depth = 0) {
    int kind = Pick(depth > 2 ? 1 : 7);
    switch (kind) {
    case 0:
      return Atom();
    case 1:
      return Pattern(depth + 1) + Pattern(depth + 1);
    case 2:
      return Pattern(depth + 1) + "|" + Pattern(depth + 1);
    case 3:
      return Group(Pattern(depth + 1)) + "*+?"[Pick(3)];
    case 4:
      return Atom() + "*+?"[Pick(3)];
    case 5:
      return Group(Pattern(depth + 1));
    default:
      return Atom() + Atom() + Atom();
    }
  }

  std::string Text() {
    static const char *const pieces[] = {
        "a",        "b",    "c",    "a",        "b",      " ",     "x",    "A",
        "^",        "$",    "\n",   "\n",       "\r",     "\r\n",  "\r\n", "\x82\xA0",
        "\x83\x41", "\x82", "\xB1", "\x81\x5B", "\x82\n", "\x83\r"};
    std::string t;
    int n = Pick(40);
    for (int i = 0; i < n; ++i) {
      if (Pick(20) == 0)
        t += '\0';
      else
        t += pieces[Pick(sizeof pieces / sizeof *pieces)];
    }
    return t;
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
  static std::string Group(std::string inner) {
    inner.insert(inner.begin(), '(');
    return inner += ')';
  }

  std::string Atom() {
    static const char *const atoms[] = {"a",       "b",        "c",
                                        "a",       "b",        "x",
                                        "A",       ".",        "[a-c]",
                                        "[^a]",    "\\n",      " ",
                                        "^",       "$",        "[\\x01-\\x7F]",
                                        "\\x00",   "\x82\xA0", "\x83\x41",
                                        "\xB1",    "\x82\n",   "[\x82\x40-\x82\xFF]",
                                        "\\x8341", "\x81\x5B", "\\^",
                                        "\\$"};
    return atoms[Pick(sizeof atoms / sizeof *atoms)];
  }

  std::mt19937 rng_;
};

TEST(GrepDifferential, FastScanReportsWhatTheStraightScanReports) {
  Generator gen(20261212);
  const size_t blockSizes[] = {1, 2, 3, 5, 8, 13, TTxtFile::BlockSize};
  int compared = 0, nonEmpty = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string pattern = gen.Pattern();
    bool fuzzy = gen.Pick(4) == 0;
    TGrep grep;
    try {
      zytest::SetPattern(grep, pattern, fuzzy);
    } catch (const ERegExpParser &) {
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      std::string text = gen.Text();
      size_t block = blockSizes[gen.Pick(7)];
      auto expected = zytest::ReferenceGrep(grep, text);
      auto actual = zytest::GrepBytes(grep, text, block);
      ASSERT_EQ(actual, expected) << "pattern " << testing::PrintToString(pattern)
                                  << (fuzzy ? " (fuzzy)" : "") << " text "
                                  << testing::PrintToString(text) << " block " << block;
      ++compared;
      nonEmpty += !expected.empty();
    }
  }
  EXPECT_GT(compared, 3000);
  EXPECT_GT(nonEmpty, compared / 4); // the inputs do find lines
}

// Every way the byte searches can take, each tried where the processor has
// it.
const TVectorWidth kWidths[] = {TVectorWidth::Bytes64, TVectorWidth::Bytes32,
                                TVectorWidth::Bytes16};

TEST(ByteSearch, AgreesWithPlainSearch) {
  std::mt19937 rng(3);
  auto byte = [&] { return "ab\n\x82\x83\xA0Z"[std::uniform_int_distribution<int>(0, 6)(rng)]; };
  for (int i = 0; i < 2000; ++i) {
    std::string hay, needle;
    size_t n = std::uniform_int_distribution<size_t>(0, 200)(rng);
    size_t m = std::uniform_int_distribution<size_t>(1, 5)(rng);
    for (size_t k = 0; k < n; ++k)
      hay += byte();
    for (size_t k = 0; k < m; ++k)
      needle += byte();
    TByteFinder finder(needle);
    size_t expected = hay.find(needle);
    for (auto width : kWidths) {
      const char *found = finder.FindBy(width, hay.data(), hay.size());
      ASSERT_EQ(found ? static_cast<size_t>(found - hay.data()) : std::string::npos, expected)
          << testing::PrintToString(hay) << " " << testing::PrintToString(needle) << " width "
          << static_cast<int>(width);
      ASSERT_EQ(CountByteBy(width, hay.data(), hay.size(), '\n'),
                static_cast<size_t>(std::count(hay.begin(), hay.end(), '\n')));
    }
    ASSERT_EQ(FindByte(hay.data(), hay.size(), '\n'), std::memchr(hay.data(), '\n', hay.size()));
    ASSERT_EQ(FindLastByte(hay.data(), hay.size(), '\n'), ::memrchr(hay.data(), '\n', hay.size()));
    bool seen = false;
    ASSERT_EQ(CountByteNoting(hay.data(), hay.size(), '\n', 'Z', seen),
              static_cast<size_t>(std::count(hay.begin(), hay.end(), '\n')));
    ASSERT_EQ(seen, hay.find('Z') != std::string::npos) << testing::PrintToString(hay);
  }
  // A CR that no LF follows, in texts long enough for every width of vector;
  // an LF just past the range does not pair with its last CR.
  for (int i = 0; i < 2000; ++i) {
    // CR LF pairs and other bytes, a lone CR now and then, often last.
    std::string hay;
    const size_t size = std::uniform_int_distribution<size_t>(0, 300)(rng);
    while (hay.size() < size) {
      const int k = std::uniform_int_distribution<int>(0, 40)(rng);
      hay += k == 0 ? "\r" : k < 20 ? "\r\n" : k < 30 ? "a" : "\n";
    }
    if (i % 3 == 0 && !hay.empty())
      hay.back() = '\r';
    const std::string past = hay + "\n";
    const char *lone = FindLoneCr(past.data(), hay.size());
    if (lone)
      lone = hay.data() + (lone - past.data());
    size_t expected = 0;
    while (expected < hay.size() &&
           !(hay[expected] == '\r' && (expected + 1 == hay.size() || hay[expected + 1] != '\n')))
      ++expected;
    ASSERT_EQ(lone ? static_cast<size_t>(lone - hay.data()) : hay.size(), expected)
        << testing::PrintToString(hay);
  }
  // Every length short of a vector and past it, of the byte that the lanes
  // a masked load leaves out read as.
  const std::string nuls(200, '\0');
  for (auto width : kWidths)
    for (size_t n = 0; n <= nuls.size(); ++n)
      ASSERT_EQ(CountByteBy(width, nuls.data(), n, '\0'), n) << static_cast<int>(width);
  for (size_t n = 0; n <= nuls.size(); ++n) {
    bool seen = true;
    ASSERT_EQ(CountByteNoting(nuls.data(), n, '\0', '\0', seen), n);
    ASSERT_EQ(seen, n > 0) << n;
  }
  std::string as(200, 'a');
  as.push_back('\0');
  for (size_t n = 0; n <= as.size(); ++n) {
    ASSERT_EQ(FindByte(as.data(), n, '\0'), n == as.size() ? &as.back() : nullptr) << n;
    ASSERT_EQ(FindLastByte(as.data() + as.size() - n, n, '\0'), n ? &as.back() : nullptr) << n;
  }
  // Long runs: the counters kept per lane are summed before they wrap, and
  // a tail shorter than the vector is counted too, wherever the text starts.
  std::string lfs(20000, '\n');
  for (size_t k = 0; k < lfs.size(); k += 997)
    lfs[k] = 'a';
  for (auto width : kWidths)
    for (size_t from : {0, 1, 5, 31, 33})
      for (size_t n : {64, 95, 8160, 8191, 8224, 16383, 19960})
        ASSERT_EQ(CountByteBy(width, lfs.data() + from, n, '\n'),
                  static_cast<size_t>(std::count(lfs.begin() + from, lfs.begin() + from + n, '\n')))
            << from << " " << n << " width " << static_cast<int>(width);
}

// A needle that would end one byte past the range searched is not in it,
// whatever that byte is, at every place against the vectors tried.
TEST(ByteSearch, NeedleRunningPastTheRangeIsNotFound) {
  // Needles of NULs too: the bytes a masked load leaves out read as NUL.
  const std::string needles[] = {"ab",
                                 "xyzzy",
                                 "\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A",
                                 "\xE3\x83\x87\xE3\x82\xA3\xE3\x83\xAC",
                                 std::string(40, 'q') + "r",
                                 std::string(2, '\0'),
                                 std::string("\0a\0", 3)};
  for (const auto &needle : needles) {
    const TByteFinder finder(needle);
    for (auto width : kWidths)
      for (size_t n = needle.size(); n < needle.size() + 200; ++n) {
        const std::string hay = std::string(n + 1 - needle.size(), '.') + needle + "...";
        EXPECT_EQ(finder.FindBy(width, hay.data(), n), nullptr)
            << testing::PrintToString(needle) << " " << n << " width " << static_cast<int>(width);
        EXPECT_EQ(finder.FindBy(width, hay.data(), n + 1), hay.data() + n + 1 - needle.size());
      }
  }
}

// Needles about as long as a vector are compared to their last byte: a
// place that differs from the needle only there is passed over.
TEST(ByteSearch, NeedlesAboutAVectorLongAreComparedWhole) {
  for (size_t m = 63; m <= 66; ++m) {
    // Its rarest bytes first, so that the near miss holds both probes.
    std::string needle = "QZ";
    while (needle.size() < m)
      needle += static_cast<char>('a' + needle.size() % 26);
    std::string nearMiss = needle;
    nearMiss.back() = 'z' + 1;
    const TByteFinder finder(needle);
    const std::string hay = ".." + nearMiss + ".." + needle + "..";
    for (auto width : kWidths) {
      EXPECT_EQ(finder.FindBy(width, hay.data(), hay.size()), hay.data() + 2 + m + 2)
          << m << " width " << static_cast<int>(width);
      EXPECT_EQ(finder.FindBy(width, hay.data(), 2 + m + 2 + m - 1), nullptr)
          << m << " width " << static_cast<int>(width);
    }
  }
}

// The byte finders look at every byte of a stretch up to its ends, and at
// none past them, whatever its length against the vectors.
TEST(ByteSearch, FindByteReachesTheStretchsEnds) {
  for (size_t n = 1; n <= 200; ++n) {
    std::string hay(n + 2, '.');
    hay[n + 1] = hay[0] = 'x';
    EXPECT_EQ(FindByte(hay.data() + 1, n, 'x'), nullptr) << n;
    EXPECT_EQ(FindLastByte(hay.data() + 1, n, 'x'), nullptr) << n;
    hay[n] = hay[1] = 'y';
    EXPECT_EQ(FindByte(hay.data() + 2, n - 1, 'y'), n > 1 ? hay.data() + n : nullptr) << n;
    EXPECT_EQ(FindLastByte(hay.data() + 1, n - 1, 'y'), n > 1 ? hay.data() + 1 : nullptr) << n;
  }
}

// Long ranges are searched two vectors a step, by a step to a cache line's
// start after the first ones and by masked steps at their end: the needle is
// found wherever it stands against them, from every start against the cache
// lines, and not where the range cuts it; decoys that share bytes with it
// are passed over.
TEST(ByteSearch, FindsTheNeedleWhereverItStandsInLongRanges) {
  std::string longNeedle(64, 'x');
  longNeedle.back() = 'y';
  const std::string needles[] = {"파일", "☕ 休憩", longNeedle};
  for (const auto &needle : needles) {
    const TByteFinder finder(needle, true);
    const size_t m = needle.size();
    std::string decoy = needle;
    decoy.front() = 'x';
    decoy.back() = 'z';
    std::string filler;
    while (filler.size() < 1700 + 64)
      filler += decoy + "a";
    ASSERT_EQ(filler.find(needle), std::string::npos);
    std::string hay = filler;
    for (size_t offset = 0; offset < 64; ++offset)
      for (size_t at = 0; at + m <= 1700; ++at) {
        hay.replace(offset + at, m, needle);
        const std::string_view range = std::string_view(hay).substr(offset);
        for (auto width : kWidths)
          for (size_t n : {range.size(), at + m, at + m - 1}) {
            const char *found = finder.FindBy(width, range.data(), n);
            ASSERT_EQ(found ? static_cast<size_t>(found - range.data()) : std::string::npos,
                      n >= at + m ? at : std::string::npos)
                << testing::PrintToString(needle) << " at " << at << " from " << offset << " in "
                << n << " width " << static_cast<int>(width);
          }
        hay.replace(offset + at, m, filler, offset + at, m);
      }
  }
}

TEST(ByteSearch, PairFilterFindsEveryAllowedPair) {
  std::mt19937 rng(5);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const uint8_t alphabet[] = {'a', 'b', '\n', 0x82, 0x83, 0xA0, 0xC4, 0xE0, 0x00, 0x0F, 0xF0};
  for (int i = 0; i < 400; ++i) {
    TPairFilter filter;
    std::set<std::pair<int, int>> pairs;
    int kinds = 1 + pick(i % 2 ? 3 : 40); // few first bytes, or many
    for (int k = 0; k < kinds; ++k) {
      int first = pick(3) ? alphabet[pick(11)] : pick(256);
      for (int m = pick(4) ? 1 + pick(3) : 256; m > 0; --m) {
        int second = m == 256 || m > 3 ? m - 1 : (pick(3) ? alphabet[pick(11)] : pick(256));
        pairs.insert({first, second});
        filter.Add(static_cast<uint8_t>(first), static_cast<uint8_t>(second));
      }
    }
    filter.Prepare();
    std::string hay;
    for (int k = pick(200); k > 0; --k)
      hay += static_cast<char>(pick(4) ? alphabet[pick(11)] : pick(256));
    for (size_t from = 0; from <= hay.size(); from += 1 + pick(40)) {
      size_t expected = std::string::npos;
      for (size_t k = from; k < hay.size() && expected == std::string::npos; ++k) {
        int first = static_cast<uint8_t>(hay[k]);
        bool any = false;
        for (const auto &p : pairs)
          any = any || (p.first == first &&
                        (k + 1 == hay.size() || p.second == static_cast<uint8_t>(hay[k + 1])));
        if (any)
          expected = k;
      }
      for (auto way : {TPairFilter::Way::Avx2, TPairFilter::Way::Sse2, TPairFilter::Way::Scalar}) {
        const char *found = filter.FindBy(way, hay.data() + from, hay.size() - from);
        ASSERT_EQ(found ? static_cast<size_t>(found - hay.data()) : std::string::npos, expected)
            << "case " << i << " way " << static_cast<int>(way) << " from " << from << " "
            << testing::PrintToString(hay);
      }
    }
  }
}

// Long texts: the cache of combined states fills and is started afresh, and
// skipping to where a match may begin is given up where such places are
// dense, without changing what is found. Long lines are followed block by
// block before they are whole, and a needle is looked back from across runs
// of double-byte characters whose trail bytes are lead bytes too.
TEST(GrepDifferential, LongTextsWithManyAttempts) {
  Generator gen(7);
  std::string mixed, dense, oneLine, farStart;
  for (int i = 0; i < 400; ++i)
    mixed += gen.Text();
  for (int i = 0; i < 3000; ++i)
    dense += i % 97 == 0 ? "\n" : i % 31 == 0 ? "abd1 x\x82\xA0" : "ab";
  dense += mixed;
  for (int i = 0; i < 400; ++i) {
    std::string t = gen.Text();
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    oneLine += t + (i % 50 == 0 ? "\x81\x81\x81\x81\x82\xA0 12 x\x82\xA0" : "\x88\x9F\x81\x81");
  }
  // Lines whose one match begins before the needle, near it or far from it,
  // near or far from the line's start.
  farStart = "ab 12 x\x82\xA0 c\n\x88\x9F\x81\x81\x81\x81\x82\xA0 12 z\n" + std::string(300, 'z') +
             "\x88\x9F 12 x\x82\xA0\n" + std::string(9000, '7') + " x\x82\xA0 " +
             std::string(300, '1') + "x\x82\xA0\n" + oneLine;
  for (const char *pattern :
       {"(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)c", "[^x]*a[^x]*b[^x]*c", "a.*\\n.*b",
        "(ab|ba|\x82\xA0)+x", "ab*d", "[0-9]+ *x\x82\xA0", "b\\nab", "\x81\x81\x82\xA0",
        "(\x81\x81)+\x82\xA0", "[\x81\x81\x88\x9F]+\x82\xA0"}) {
    TGrep grep;
    grep.SetRegExp(pattern);
    const std::string *texts[] = {&mixed, &dense, &oneLine, &farStart};
    for (size_t t = 0; t < std::size(texts); ++t)
      for (size_t block : {size_t(97), size_t(4096)})
        ASSERT_EQ(zytest::GrepBytes(grep, *texts[t], block), zytest::ReferenceGrep(grep, *texts[t]))
            << pattern << " text " << t << " block " << block;
  }
}

// UTF-8 lines that hold the fixed text every match ends (or begins) with
// are decided before conversion, by walking back (or on) from each
// occurrence of it: the lines found, their numbers and text must be those
// of the straightforward scan over the converted file. The lines mix
// several needles, needles at the line's start, NUL, CR, characters CP932
// lacks and private-use ones, and lines too long to walk through.
TEST(GrepDifferential, Utf8LinesDecidedBeforeConversion) {
  static const char *const pieces[] = {
      "가", "나", "한", "파",      "일",     "파일", "파일", " 파일",  " ",        "x",  "a",
      "#",  "\n", "\n", "\r\n",    "\r",     "☕",    "🎉",    "\uE000", "\uE005",   "日", "ｱ",
      "é",  "1",  "\t", "가 파일", "파일파", "파파", "다",   "y",      "가파일 나"};
  const char *const patterns[] = {
      "[가-힣]+ 파일",      "(가|나)*파일",         "[a-z가]+ ?파일", "(x|가 )+파일",
      "[가-힣]*☕파일",      "[\uE000-\uE003]+파일", "[ -~]+파일",     "(파|일)+파일",
      "[가-힣]+ 파일$",     "^[가-힣]+ 파일",       "파일",           "[^ ]+ 파일",
      "[가-힣🎉]+ 파일",     "(한|ｱ|é)+ ?파일",      "[0-9]+\t파일",   "[가-힣]파파",
      "파일 [가-힣]+",      "파일(가|나)?다",       "파파[xy]",       "파일(x|[가-힣])*다",
      "(x|가)파일 [가-힣]", "파일(x|가)?"};
  std::mt19937 rng(20261214);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const size_t blocks[] = {3, 64, 4096, TTxtFile::BlockSize};
  int found = 0;
  for (const char *pattern : patterns) {
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex));
    for (int round = 0; round < 60; ++round) {
      std::string text;
      for (int line = 0; line < 40; ++line) {
        for (size_t k = pick(12); k > 0; --k) {
          text += pick(25) == 0 ? std::string(1, '\0') : pieces[pick(std::size(pieces))];
          // Now and then a run longer than a line is walked back through.
          if (pick(300) == 0)
            for (size_t r = 600 + pick(3000); r > 0; --r)
              text += pick(2) ? "가" : "나";
        }
        text += '\n';
      }
      const size_t block = blocks[pick(std::size(blocks))];
      const auto expected = zytest::ReferenceGrepFile(grep, text);
      ASSERT_EQ(zytest::GrepBytes(grep, text, block), expected)
          << pattern << " block " << block << " text " << testing::PrintToString(text);
      found += !expected.empty();
    }
  }
  EXPECT_GT(found, 600); // the texts do hold matches
}

} // namespace
