#include "GrepFixture.h"
#include "bmRegExp.h"
#include "lib/platform/SjisCodec.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace zy::search;
using zytest::FoundLine;
using zytest::GrepBytes;
using Lines = std::vector<FoundLine>;

namespace {

std::string S(const char *utf8) {
  return TSjisAlphabet().Convert(utf8);
}

struct MatchCase {
  std::string pattern; // Shift-JIS
  bool fuzzy;
  std::string text;
  Lines expected;
};

TEST(TGrep, PatternAgainstLines) {
  const MatchCase cases[] = {
      {"c$", false, "abc", {{1, "abc"}}},
      {"^", false, "a\nb\nc", {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"$", false, "a\nb\nc\n", {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"^abc", false, "abc\nxabc\nabc", {{1, "abc"}, {3, "abc"}}},
      {"abc$", false, "abcx\nabc\n", {{2, "abc"}}},
      {"^$", false, "a\n\nb\n\n", {{2, ""}, {4, ""}}},
      {"a", false, "aa a\nb\nxa", {{1, "aa a"}, {3, "xa"}}},
      {"a*", false, "b\na", {{2, "a"}}}, // a match reads at least one character
      {"x?", false, "b\nx", {{2, "x"}}},
      {"", false, "a\nb", {}},
      {"a b", false, std::string("a\0b\n", 4), {{1, std::string("a\0b", 3)}}},
      {" ", false, std::string("\0", 1), {{1, std::string("\0", 1)}}},
      {"A", false, "\x83\x41\n", {}}, // the trail byte of ア is no "A"
      {"A",
       false,
       "\x83\x41"
       "A\n",
       {{1, "\x83\x41"
            "A"}}},
      {"\\x8341", false, "\x83\x41\n", {{1, "\x83\x41"}}},
      {"[A-Z]", false, "\x83\x41\x83\x5A\n", {}},
      {"a\\nb", false, "xa\nby\nb\n", {{1, "xa"}}},
      {"a[^x]*\\nb", false, "a\nc\nb\n", {}},
      {"a.*z", false, "abc\nz\n", {}},
      {"\\x00", false, "a\n", {}}, // the end of the file is no character
      {S("ファイル"),
       false,
       S("ファイル名\r\nふぁいる\r\nファイル"),
       {{1, S("ファイル名")}, {3, S("ファイル")}}},
      {S("ファイル"),
       true,
       S("ファイル名\r\nふぁいる\r\nﾌｧｲﾙ\r\nファイヤ"),
       {{1, S("ファイル名")}, {2, S("ふぁいる")}, {3, S("ﾌｧｲﾙ")}}},
      {S("コンピューター"),
       true,
       S("コンピュータ\nこんぴゅーたー\nコンピュ-タ\n"),
       {{1, S("コンピュータ")}, {2, S("こんぴゅーたー")}}},
      {"a", true, S("Ａ\nｂ\nａ"), {{1, S("Ａ")}, {3, S("ａ")}}},
      {S("[ぁ-ん]+です"), false, S("これです\nデス\nです"), {{1, S("これです")}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(zy::SjisToUtf8Plain(c.pattern) + " in " + zy::SjisToUtf8Plain(c.text));
    TGrep grep;
    zytest::SetPattern(grep, c.pattern, c.fuzzy);
    EXPECT_EQ(GrepBytes(grep, c.text), c.expected);
    EXPECT_EQ(zytest::ReferenceGrep(grep, c.text), c.expected);
  }
}

TEST(TGrep, LineEndsGiveTheSameLines) {
  for (const char *pattern : {"b", "^b", "b$", "^", "b\\n"}) {
    SCOPED_TRACE(pattern);
    TGrep grep;
    grep.SetRegExp(pattern);
    Lines lf = GrepBytes(grep, "a\nb\nab\n\nb");
    EXPECT_FALSE(lf.empty());
    EXPECT_EQ(GrepBytes(grep, "a\r\nb\r\nab\r\n\r\nb"), lf);
    EXPECT_EQ(GrepBytes(grep, "a\rb\rab\r\rb"), lf);
    EXPECT_EQ(GrepBytes(grep, "a\rb\r\nab\n\rb\r"), lf);
  }
}

TEST(TGrep, BlockBoundaries) {
  const size_t block = TTxtFile::BlockSize;
  TGrep grep;
  // A double-byte character across the boundary.
  std::string text(block - 1, 'x');
  text += S("あ") + "\r\n" + S("いあ");
  grep.SetRegExp(S("あ"));
  Lines found = GrepBytes(grep, text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].no, 1);
  EXPECT_EQ(found[0].text.size(), block + 1);
  EXPECT_EQ(found[1], (FoundLine{2, S("いあ")}));
  // A CR LF pair across the boundary is one line end.
  text.assign(block - 1, 'x');
  text += "\r\ny\r\n";
  grep.SetRegExp("^y$");
  EXPECT_EQ(GrepBytes(grep, text), (Lines{{2, "y"}}));
  // A match across the boundary, and one that spans two lines.
  text.assign(block - 2, 'x');
  text += "abc\nd";
  grep.SetRegExp("abc");
  EXPECT_EQ(GrepBytes(grep, text).size(), 1u);
  grep.SetRegExp("c\\nd");
  EXPECT_EQ(GrepBytes(grep, text).size(), 1u);
  // A line of 300,000 bytes with the match at its end is reported whole.
  text.assign(299997, 'x');
  text += "end";
  grep.SetRegExp("end$");
  found = GrepBytes(grep, text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, text);
  grep.SetRegExp("x[a-z]+d$");
  EXPECT_EQ(GrepBytes(grep, text + "\nxxd").size(), 2u);
}

TEST(TGrep, FileErrorsAndEmptyFiles) {
  TGrep grep;
  grep.SetRegExp("a");
  EXPECT_NO_THROW(grep.GrepFile("/nonexistent/file")); // without OnMatch nothing is opened
  Lines found;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &i) {
    found.push_back({i.LineNo, std::string(i.Line)});
  };
  EXPECT_THROW(grep.GrepFile(zytest::makeTempDir() + "/missing.txt"), EFileNotFound);
  grep.GrepFile(zytest::WriteTempFile(""));
  grep.SetRegExp("^");
  grep.GrepFile(zytest::WriteTempFile(""));
  EXPECT_TRUE(found.empty());
  // A UTF-8 file whose first blocks convert to nothing, read into a buffer
  // that holds nothing yet.
  for (size_t block : {size_t(2), TTxtFile::BlockSize}) {
    TGrep fresh;
    fresh.SetRegExp("^");
    fresh.BlockSize = block;
    fresh.OnMatch = grep.OnMatch;
    fresh.GrepFile(zytest::WriteTempFile("\xEF\xBB\xBF"));
    EXPECT_TRUE(found.empty()) << block;
    fresh.GrepFile(zytest::WriteTempFile("\xEF\xBB\xBF\xE2\x82\xAC"));
    EXPECT_EQ(found.size(), 1u) << block;
    found.clear();
  }
}

TEST(TTxtFile, AHugeLineIsNotKeptForLaterFiles) {
  const std::string line(3 << 20, 'x');
  const std::string file = zytest::WriteTempFile(line + "\n");
  TTxtBuffer buffer;
  {
    TTxtFile text(
        file, buffer, [] {}, 4096);
    while (text.ReadMore()) {
    }
    EXPECT_GE(buffer.Capacity(), line.size());
  }
  EXPECT_LE(buffer.Capacity(), 8u * 4096);
}

// Nor the lines a UTF-8 file's many short matching lines were found in.
TEST(TTxtFile, ManyFoundLinesAreNotKeptForLaterFiles) {
  std::string text = "\xC3\xA9\n";
  for (int i = 0; i < 20000; ++i)
    text += "x\n";
  TUtf8Reading reading;
  reading.Needle = TByteFinder("x", true);
  TTxtBuffer buffer;
  size_t most = 0;
  {
    TTxtFile file(
        TTxtFile::TextInMemory{text}, buffer,
        [&] { most = std::max(most, buffer.hits.capacity() * sizeof(TLineHit)); }, 4096, &reading);
    while (file.ReadMore()) {
    }
  }
  EXPECT_GT(most, 8u * 4096);
  EXPECT_LE(buffer.hits.capacity() * sizeof(TLineHit), 8u * 4096);
}

TEST(TGrep, CancelStopsWithinABlock) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "match\n";
  std::string path = zytest::WriteTempFile(text);
  TGrep grep;
  grep.SetRegExp("mat");
  int reports = 0;
  grep.OnMatch = [&](TGrep &g, const RE_LineInfo_t &) {
    if (++reports == 3)
      g.Cancel = true;
  };
  grep.Cancel = true; // cleared when the scan starts
  EXPECT_THROW(grep.GrepFile(path), EGrepCancel);
  EXPECT_EQ(reports, 3);
  EXPECT_TRUE(grep.Cancel);

  // The stop button's way: the event pump sets the flag.
  reports = 0;
  int pumps = 0;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &) { ++reports; };
  grep.PumpInterval = std::chrono::milliseconds(0);
  grep.EventPump = [&] {
    if (++pumps == 5)
      grep.Cancel = true;
  };
  grep.SetRegExp("m.t"); // the automaton scan too
  EXPECT_THROW(grep.GrepFile(path), EGrepCancel);
  EXPECT_EQ(reports, 3); // one pump after the first block, then one before each report

  // A large file without a match stops after the block during which the
  // stop was asked for.
  std::string big(10 * TTxtFile::BlockSize, 'x');
  for (size_t i = 80; i < big.size(); i += 81)
    big[i] = '\n';
  path = zytest::WriteTempFile(big, "big.txt");
  for (const char *pattern : {"absent", "ab[cd]"}) {
    pumps = 0;
    grep.EventPump = [&] {
      if (++pumps == 2)
        grep.Cancel = true;
    };
    grep.SetRegExp(pattern);
    EXPECT_THROW(grep.GrepFile(path), EGrepCancel) << pattern;
    EXPECT_EQ(pumps, 2) << pattern;
  }
}

TEST(TGrep, EventPumpIsNotCalledForEveryLine) {
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "a line that matches\n";
  std::string path = zytest::WriteTempFile(text);
  TGrep grep;
  grep.SetRegExp("ma[tc]+hes");
  int reports = 0, pumps = 0;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &) { ++reports; };
  grep.EventPump = [&] { ++pumps; };
  auto start = std::chrono::steady_clock::now();
  grep.GrepFile(path);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  EXPECT_EQ(reports, 200000);
  EXPECT_GE(pumps, 1);
  EXPECT_LE(pumps, ms / 16 + 2);
}

// Lines of a UTF-8 file are shown by the file's own bytes, whether the reader
// still holds them or reads them again: lines across block ends, after an
// ASCII start, behind a byte-order mark and after CR LF ends.
TEST(TGrep, Utf8LinesAreShownAsInTheFile) {
  auto body = [](int crlfFrom) {
    std::string text;
    for (int i = 0; i < 300; ++i)
      text += (i % 3 == 0 ? "한국어 파일 " : "日本語 ") + std::string(i % 17 * 9, 'x') +
              std::to_string(i) + (i >= crlfFrom ? "\r\n" : "\n");
    return text;
  };
  const std::string files[] = {body(1000), body(150), "\xEF\xBB\xBF" + body(1000),
                               std::string(5000, 'a') + "\n" + body(1000)};
  for (const std::string &file : files) {
    Lines expected;
    int64_t no = 0;
    for (size_t at = 0; at < file.size();) {
      size_t lf = file.find('\n', at);
      std::string line = file.substr(at, lf - at);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      ++no;
      if (line.find("파일") != std::string::npos)
        expected.push_back({no, line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line});
      at = lf + 1;
    }
    ASSERT_EQ(expected.size(), 100u);
    for (const char *pattern : {"파일", "[가-힣]+ 파일"})
      for (size_t block : {size_t(7), size_t(200), size_t(4096), TTxtFile::BlockSize}) {
        SCOPED_TRACE(std::string(pattern) + " block " + std::to_string(block));
        TGrep grep;
        ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex));
        EXPECT_EQ(GrepBytes(grep, file, block), expected);
      }
  }
}

TEST(TGrep, Utf8FileIsConvertedWithLineNumbersKept) {
  std::string text = "first line\n日本語のテキスト\r\n€ と 😀 と 日本語\nlast\n";
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("日本語", TGrepMode::Fuzzy));
  Lines found = GrepBytes(grep, text);
  EXPECT_EQ(found, (Lines{{2, "日本語のテキスト"}, {3, "€ と 😀 と 日本語"}}));
  ApplyGrepPattern(grep, MakeGrepPattern("last", TGrepMode::Exact));
  EXPECT_EQ(GrepBytes(grep, text), (Lines{{4, "last"}}));
  // A byte-order mark is not part of the first line.
  ApplyGrepPattern(grep, MakeGrepPattern("first line", TGrepMode::Exact));
  for (size_t block : {size_t(1), size_t(2), size_t(4), TTxtFile::BlockSize})
    EXPECT_EQ(GrepBytes(grep, "\xEF\xBB\xBF" + text, block), (Lines{{1, "first line"}}));
  // Characters cut by a block end, whatever the block size.
  std::string straddling = "あ\n" + std::string(TTxtFile::BlockSize - 5, 'x') + "日本語\r\n日本語";
  ApplyGrepPattern(grep, MakeGrepPattern("日本語", TGrepMode::Fuzzy));
  for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(7), TTxtFile::BlockSize}) {
    found = GrepBytes(grep, straddling, block);
    ASSERT_EQ(found.size(), 2u) << block;
    EXPECT_EQ(found[0].no, 2);
    EXPECT_EQ(found[0].text, std::string(TTxtFile::BlockSize - 5, 'x') + "日本語");
    EXPECT_EQ(found[1], (FoundLine{3, "日本語"}));
  }
}

// Lines keep their numbers and are shown by their own text whatever ends them
// (LF, CR LF, a lone CR, a mix) before and after the first non-ASCII byte,
// in UTF-8, where the lines are shown from the file, and in Shift-JIS; the
// reader looks for line ends by each width of vectors.
TEST(TGrep, LineEndsBeforeAndAfterTheFirstNonAsciiByte) {
  const std::vector<std::string> shapes[] = {{"\n"}, {"\r\n"}, {"\r"}, {"\r", "\n", "\r\n"}};
  const char *shapeNames[] = {"LF", "CR LF", "CR", "mixed"};
  for (const char *firstNonAscii : {"日本 hit", "mid 日本 hit"}) {
    // The first non-ASCII byte comes on line 5.
    const std::string lines[] = {"alpha hit",   "beta",     "gamma hit", "delta",     firstNonAscii,
                                 "epsilon hit", "zeta hit", "語 eta",    "theta hit", "iota"};
    for (size_t before = 0; before < std::size(shapes); ++before)
      for (size_t after = 0; after < std::size(shapes); ++after)
        for (bool sjis : {false, true}) {
          std::string text;
          Lines expected;
          for (size_t i = 0; i < std::size(lines); ++i) {
            const auto &shape = i < 4 ? shapes[before] : shapes[after];
            const std::string line = sjis ? S(lines[i].c_str()) : lines[i];
            text += line + shape[i % shape.size()];
            if (lines[i].ends_with("hit"))
              expected.push_back({static_cast<int64_t>(i + 1), line});
          }
          for (const char *pattern : {"hit", "h[i]t$"})
            for (TVectorWidth width :
                 {TVectorWidth::Bytes64, TVectorWidth::Bytes32, TVectorWidth::Bytes16}) {
              TGrep grep;
              grep.Widest = width;
              ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex));
              for (size_t block :
                   {size_t(1), size_t(2), size_t(3), size_t(16), TTxtFile::BlockSize})
                EXPECT_EQ(GrepBytes(grep, text, block), expected)
                    << firstNonAscii << ", " << shapeNames[before] << " then " << shapeNames[after]
                    << (sjis ? ", Shift-JIS" : ", UTF-8") << ", " << pattern << ", block " << block
                    << ", width " << static_cast<int>(width);
            }
        }
  }
}

// A four-byte character with one, two or three of its bytes before a block
// end is read whole with the next block.
TEST(TGrep, AFourByteCharacterAcrossABlockEnd) {
  const std::string smile = "\xF0\x9F\x98\x80";
  const size_t block = 4096;
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern(smile + " hit", TGrepMode::Regex));
  for (size_t before = 1; before <= 3; ++before) {
    // The file is UTF-8 from its first line on; the character's first bytes
    // end the first and the third block.
    const std::string head = "é\n";
    std::string text = head + std::string(block - head.size() - before, 'x') + smile + " hit\n";
    const std::string second = std::string(3 * block - text.size() - before, 'y') + smile + " hit";
    text += second + "\n";
    EXPECT_EQ(
        GrepBytes(grep, text, block),
        (Lines{{2, std::string(block - head.size() - before, 'x') + smile + " hit"}, {3, second}}))
        << before << " bytes before the block end";
  }
}

// The encoding is told at the first non-ASCII byte, wherever it comes, and a
// stray malformed byte in UTF-8 text stays a character of its own.
TEST(TGrep, EncodingToldWhereTextStopsBeingAscii) {
  const std::string ascii = std::string(70000, 'x') + "\n";
  std::string utf8Lines;
  for (int i = 0; i < 20; ++i)
    utf8Lines += "ｶﾅ Belón 日本語\n";
  struct Case {
    const char *name;
    std::string text, pattern;
    Lines found;
  } cases[] = {
      {"UTF-8 behind 70 kB of ASCII", ascii + "a\n" + utf8Lines, "Belón", {{3, "ｶﾅ Belón 日本語"}}},
      {"UTF-8 with a Latin-1 byte near its top",
       "Bel\xF3n\n" + utf8Lines,
       "Belón",
       {{2, "ｶﾅ Belón 日本語"}}},
      {"UTF-8 behind 70 kB of ASCII, half-width kana",
       ascii + utf8Lines,
       "ｶﾅ B",
       {{2, "ｶﾅ Belón 日本語"}}},
      {"Shift-JIS behind 70 kB of ASCII", ascii + S("日本語") + "\n", "日本語", {{2, S("日本語")}}},
  };
  for (const Case &c : cases) {
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
    for (size_t block : {size_t(3), size_t(4096), TTxtFile::BlockSize}) {
      Lines found = GrepBytes(grep, c.text, block);
      // Only the first of the lines that hold the pattern is compared.
      if (found.size() > 1)
        found.resize(1);
      EXPECT_EQ(found, c.found) << c.name << ", block " << block;
    }
  }
  // The malformed byte is no 〓.
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("〓", TGrepMode::Regex));
  EXPECT_EQ(GrepBytes(grep, "Bel\xF3n\n〓\n" + utf8Lines), (Lines{{2, "〓"}}));
}

// A UTF-8 file's ASCII lines before its first other character are read in
// the same block as the rest or in blocks of their own: the lines found, their
// numbers and texts do not change, whatever ends the lines there.
TEST(TGrep, Utf8FilesAsciiHeadInItsFirstBlock) {
  const std::string tail = "日本語 abc\nplain abc\n한국어 abc\n";
  struct Case {
    const char *name;
    std::string text, pattern;
    Lines found;
  } cases[] = {
      {"LF",
       "abc one\nxyz\nabc two\n" + tail,
       "abc",
       {{1, "abc one"}, {3, "abc two"}, {4, "日本語 abc"}, {5, "plain abc"}, {6, "한국어 abc"}}},
      {"CR LF", "abc one\r\nxyz\r\nabc two\r\n" + tail, "abc t", {{3, "abc two"}}},
      {"lone CR",
       "abc one\rxyz\rabc two\r" + tail,
       "abc",
       {{1, "abc one"}, {3, "abc two"}, {4, "日本語 abc"}, {5, "plain abc"}, {6, "한국어 abc"}}},
      {"a pattern only after the head", "abc one\nxyz\n" + tail, "한국어", {{5, "한국어 abc"}}},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "abc one\n" +
           tail,
       "^abc",
       {{1, "abc one"}}},
      {"a class over the head", "x1\nabc 22\n" + tail, "[a-z]+ [0-9]+", {{2, "abc 22"}}},
  };
  for (const Case &c : cases) {
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
    for (size_t block : {size_t(3), size_t(8), size_t(4096), TTxtFile::BlockSize})
      EXPECT_EQ(GrepBytes(grep, c.text, block), c.found) << c.name << ", block " << block;
  }
}

// Characters CP932 lacks, in UTF-8 files, each found by itself alone, in every
// mode; a Shift-JIS file is read as before.
TEST(TGrep, CharactersCp932LacksMatchOnlyThemselves) {
  const char *files[] = {
      "French résumé naïve\n", "한국어 텍스트\n", "coffee ☕ here\n", "这个 ✔\n",
      "𠮷野家\ncafé\n",        "ascii only\n",    "日本語だけ\n",
  };
  struct Case {
    const char *text;
    TGrepMode mode;
    std::vector<std::string> found; // the lines found, over all files
  };
  const Case cases[] = {
      {"☕", TGrepMode::Fuzzy, {"coffee ☕ here"}},
      {"☕", TGrepMode::Regex, {"coffee ☕ here"}},
      {"coffee ☕ here", TGrepMode::Exact, {"coffee ☕ here"}},
      {"[☕✔]", TGrepMode::Regex, {"coffee ☕ here", "这个 ✔"}},
      {"☕+ h", TGrepMode::Regex, {"coffee ☕ here"}},
      {"(한|这)", TGrepMode::Regex, {"한국어 텍스트", "这个 ✔"}},
      {"é", TGrepMode::Fuzzy, {"French résumé naïve", "café"}},
      {"caf.$", TGrepMode::Regex, {"café"}},
      {"𠮷", TGrepMode::Fuzzy, {"𠮷野家"}},
      {"国", TGrepMode::Fuzzy, {}}, // 국 and 国 are not one character
      {"résumé naïve", TGrepMode::Fuzzy, {"French résumé naïve"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.text, c.mode));
    std::vector<std::string> found;
    for (const char *f : files)
      for (const FoundLine &l : GrepBytes(grep, f))
        found.push_back(l.text);
    EXPECT_EQ(found, c.found);
  }
}

// A private-use character U+E000 + n in a pattern is a Shift-JIS file's own
// user-defined character n, and the pattern's other characters keep clear of
// its code.
TEST(TGrep, PrivateUseCharactersFindAFilesOwnUserDefinedOnes) {
  const std::string e000 = "\xEE\x80\x80", e756 = "\xEE\x9D\x96", e757 = "\xEE\x9D\x97";
  const std::string withHangul = "[가-힣]|" + e757; // U+E757 owns the area's top code
  struct Case {
    std::string pattern;
    TGrepMode mode;
    std::string file;
    Lines found;
  };
  const Case cases[] = {
      {e000,
       TGrepMode::Fuzzy,
       "\x95\x5C\xF0\x40\n\x95\x5C\xF0\x41\n\x95\x5C\n",
       {{1, "\x95\x5C\xF0\x40"}}},
      {e000, TGrepMode::Fuzzy, "表" + e000 + "\n表\xEE\x80\x81\n", {{1, "表" + e000}}},
      {withHangul, TGrepMode::Regex, "\xF9\xFC\n\xF9\xFB\nx\n", {{1, "\xF9\xFC"}}},
      {withHangul, TGrepMode::Regex, "한\n" + e757 + "\nÿ\n" + e756 + "\n", {{1, "한"}, {2, e757}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern + " in " + c.file);
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, c.mode));
    EXPECT_EQ(GrepBytes(grep, c.file), c.found);
  }
}

// Searches on threads of their own, each with its own pattern, run at once
// over the same Shift-JIS and UTF-8 files: each finds what it finds alone.
TEST(TGrep, SearchesRunAtOnce) {
  std::string lines;
  for (int i = 0; i < 300; ++i)
    lines += "ファイル名はこれです\nこんぴゅーたー\ncafé résumé " + std::to_string(i) +
             "\nabc xyz\n한국어 ☕\nﾌｧｲﾙ\n";
  const std::string files[] = {zytest::WriteTempFile(lines, "u.txt"),
                               zytest::WriteTempFile(S(lines.c_str()), "s.txt")};
  const std::pair<std::string, bool> patterns[] = {
      {S("ファイル"), true}, {S("[ぁ-ん]+です"), false},
      {"a.*z", false},       {S("コンピューター"), true},
      {"7$", false},         {S("名"), false},
  };
  // Line numbers by file, as one search sees them.
  const auto search = [&](const std::pair<std::string, bool> &p) {
    std::vector<std::vector<int64_t>> found;
    TGrep grep;
    zytest::SetPattern(grep, p.first, p.second);
    for (const std::string &file : files) {
      found.emplace_back();
      grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &info) {
        found.back().push_back(info.LineNo);
      };
      grep.GrepFile(file);
    }
    return found;
  };
  std::vector<std::vector<std::vector<int64_t>>> atOnce(std::size(patterns));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(patterns); ++i)
    threads.emplace_back([&, i] { atOnce[i] = search(patterns[i]); });
  for (std::thread &t : threads)
    t.join();
  for (size_t i = 0; i < std::size(patterns); ++i) {
    SCOPED_TRACE(zy::SjisToUtf8Plain(patterns[i].first));
    const auto alone = search(patterns[i]);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_FALSE(alone[0].empty());
    EXPECT_EQ(alone[0], alone[1]); // the same lines in either encoding
    EXPECT_EQ(atOnce[i], alone);
  }
}

// Lines of several blocks are followed block by block: matches, double-byte
// characters and CR LF pairs across block ends, a match at the very end of
// a file without a line end, and line numbers after a long line, each as the
// straightforward scan finds them.
TEST(TGrep, LongLinesAcrossBlocks) {
  // Trail bytes that are lead-range bytes too, then hiragana: a character
  // misread by one byte pairs a trail with the next lead.
  std::string filler;
  while (filler.size() < 3 * 4096)
    filler += "\x88\x9F\x81\x81" + S("これはテキストです。") + "x ";
  const std::string endings[] = {"end", "end\r\n" + S("あend") + "\nlast", S("ですend\n") + "\n"};
  struct Pattern {
    std::string text;
    bool fuzzy;
  };
  const Pattern patterns[] = {{"end", false},
                              {"end$", false},
                              {"e[n]d", false},
                              {"x [a-z]+d", false},
                              {"\x81\x82", false},
                              {S("[ぁ-ん]+です"), false},
                              {S("す。") + "\x88\x9F", false},
                              {S("コンピューター"), true},
                              {S("てきすと"), true},
                              {"^\x81\x81", false},
                              {"d\\n" + S("あ"), false}};
  const size_t blocks[] = {1, 2, 3, 7, 64, 4096};
  int found = 0;
  for (const auto &pattern : patterns) {
    TGrep grep;
    zytest::SetPattern(grep, pattern.text, pattern.fuzzy);
    for (const auto &ending : endings)
      for (const std::string &text : {filler + ending, "a\r\n" + filler + "\r\n" + filler + ending,
                                      "b\n\x81" + filler + ending}) {
        Lines expected = zytest::ReferenceGrep(grep, text);
        found += !expected.empty();
        for (size_t block : blocks)
          ASSERT_EQ(GrepBytes(grep, text, block), expected)
              << zy::SjisToUtf8Plain(pattern.text) << " block " << block << " text size "
              << text.size();
      }
  }
  EXPECT_GT(found, 15);
}

// Lines at the report limit end in CR LF: the CR is no part of the line,
// and a longer line is cut to the limit.
TEST(TGrep, CrLfLinesAtTheReportLimit) {
  for (const char *first : {"a", "日"}) {
    for (size_t length : {TLineHead::MaxText - 1, TLineHead::MaxText, TLineHead::MaxText + 1}) {
      std::string line = first;
      line += std::string(length - line.size() - 1, 'a') + "b";
      const std::string shown = line.substr(0, std::min(length, TLineHead::MaxText));
      for (const char *pattern : {"b", "b$", "a*b"}) {
        TGrep grep;
        ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex));
        EXPECT_EQ(GrepBytes(grep, "x\r\n" + line + "\r\nb\r\n"), (Lines{{2, shown}, {3, "b"}}))
            << first << " " << length << " " << pattern;
      }
    }
  }
}

// The lines of a UTF-8 file are shown from the file itself, found again by
// their number over LF, CR LF and lone CR line ends, near and far apart.
TEST(TGrep, Utf8LinesShownFromTheFile) {
  const char *ends[] = {"\n", "\r\n", "\r"};
  std::string text = "\xEF\xBB\xBF";
  Lines expected;
  for (int i = 1; i <= 6000; ++i) {
    std::string line = "行 " + std::to_string(i) + (i % 1000 == 0 ? " 🎉" : "");
    text += line + ends[(i / 7 + i) % 3];
    if (i % 1000 == 0 || (i > 3000 && i < 3020))
      expected.push_back({i, line});
  }
  TGrep grep;
  ApplyGrepPattern(grep, MakeGrepPattern("(🎉|^行 30[01][0-9])$", TGrepMode::Regex));
  Lines party;
  std::copy_if(expected.begin(), expected.end(), std::back_inserter(party),
               [](const FoundLine &l) { return l.no % 1000 == 0; });
  TGrep plain;
  ApplyGrepPattern(plain, MakeGrepPattern("🎉", TGrepMode::Regex));
  for (size_t block : {size_t(5), size_t(4096), TTxtFile::BlockSize}) {
    EXPECT_EQ(GrepBytes(grep, text, block), expected) << block;
    EXPECT_EQ(GrepBytes(plain, text, block), party) << block;
  }
}

// A UTF-8 line is looked at only as far as a match can reach: from the last
// character no match holds before the fixed text and, where every match ends
// with that text, up to its last occurrence in the line.
TEST(TGrep, Utf8LineTextOutsideMatchesIsNotNeeded) {
  using namespace std::string_literals;
  const struct {
    const char *pattern;
    std::vector<std::string> matching, other;
  } cases[] = {
      // Only a later occurrence has a match ending at it; a match begins
      // before the first one, after a blank or a NUL (which reads as one).
      {"[가-힣]+ 파일",
       {"파일 다음 파일", "x파일 y파일 z 한 파일 끝", "파일파일 가 파일", "x 한 파일",
        "x한\0파일"s},
       {"파일 x 파일", "가파일", "가x 파일"}},
      {"[a-z]+ 파일", {"# abc 파일", "#abc 파일 x"}, {"abc# 파일"}},
      {"(가|나)파일", {"x파일 나파일 끝", "파일가파일"}, {"파일 가 파일", "다파일"}},
      // The match goes on past the fixed text: nothing may be cut.
      {"파일 [가-힣]+", {"x 파일 가", "파일 파일 나x"}, {"파일 x", "가 파일"}},
      {"파일(가|나)?다", {"파일 파일다", "파일나다 x"}, {"파일 다"}},
      // An anchored match begins at the line's start, whatever lies before.
      {"^[가-힣]+ 파일", {"한 파일", "가나 파일 x"}, {"x 한 파일", "# 가 파일"}},
      {"^파일", {"파일 x"}, {"x 파일", " 파일"}},
      {"[가-힣]+ 파일$", {"x 한 파일"}, {"한 파일 x", "가 파일 파일 "}},
  };
  for (const auto &c : cases) {
    std::string text;
    Lines expected;
    int64_t no = 0;
    for (int round = 0; round < 40; ++round)
      for (const auto *lines : {&c.matching, &c.other})
        for (const std::string &line : *lines) {
          text += line + "\n";
          if (lines == &c.matching)
            expected.push_back({++no, line});
          else
            ++no;
        }
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
    for (size_t block : {size_t(3), size_t(64), TTxtFile::BlockSize})
      EXPECT_EQ(GrepBytes(grep, text, block), expected) << c.pattern << " block " << block;
  }
}

// Characters CP932 writes alike match alike in a UTF-8 file, however the
// lines are picked before they are converted.
TEST(TGrep, CharactersCp932FoldsMatchAlike) {
  const struct {
    const char *pattern, *text;
  } cases[] = {
      {"¥", "円 ¥100\n円 \\100\n円 100\n"},
      {"円 \\\\", "円 ¥100\n円 \\100\n円 100\n"},
      {"～", "波〜\n波～\n波\n"},
      {"波〜", "波〜\n波～\n波\n"},
  };
  for (const auto &c : cases) {
    TGrep grep;
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
    std::vector<int64_t> found;
    // The lines of a block but its first and last are picked by their bytes.
    for (const FoundLine &l : GrepBytes(grep, std::string("始め\n") + c.text + "終わり\n"))
      found.push_back(l.no);
    EXPECT_EQ(found, (std::vector<int64_t>{2, 3})) << c.pattern;
  }
}

// No amount of text read earlier makes a search wrong: each character CP932
// lacks matches only itself, ranges between them follow Unicode's order, and
// 〓 only 〓.
TEST(TGrep, CharactersCp932LacksAfterAnyAmountOfText) {
  auto hangul = [](unsigned i) {
    const char32_t c = 0xAC00 + i;
    return std::string{char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  };
  const char *latin = "café\nnaïve\nÀ la carte\ncoffee ☕\n";
  std::string korean;
  for (unsigned i = 0; i < 3000; ++i)
    korean += hangul(i) + (i % 50 == 49 ? "\n" : "");
  korean += "〓 real\nstray \xFF byte\n☕ coffee\n" + hangul(2990) + "\n";
  struct Case {
    std::string pattern, text;
    std::vector<int64_t> lines;
  };
  std::vector<int64_t> allKorean;
  for (int64_t n = 1; n <= 60; ++n)
    allKorean.push_back(n);
  allKorean.push_back(64);
  const Case cases[] = {
      {"[à-ÿ]", latin, {1, 2}},
      {"[à-ÿ]+ve", latin, {2}},
      {"[^à-ÿ]$", latin, {2, 3, 4}},
      {"x", korean, {}}, // every syllable met before the searches below
      {hangul(2990), korean, {60, 64}},
      {"〓", korean, {61}},
      {"[가-힣]", korean, allKorean},
      {"[가-" + hangul(49) + "]", korean, {1}},
      {"stray .", korean, {62}},
  };
  TGrep grep;
  for (const Case &c : cases) {
    ApplyGrepPattern(grep, MakeGrepPattern(c.pattern, TGrepMode::Regex));
    std::vector<int64_t> found;
    for (const FoundLine &l : GrepBytes(grep, c.text))
      found.push_back(l.no);
    EXPECT_EQ(found, c.lines) << c.pattern;
  }
  // The lines shown are the file's own, not the codes the search read.
  ApplyGrepPattern(grep, MakeGrepPattern("☕", TGrepMode::Regex));
  EXPECT_EQ(GrepBytes(grep, korean), (Lines{{63, "☕ coffee"}}));
}

// A line longer than what is reported: its first bytes, cut at a character
// boundary, whatever the scan; a UTF-8 line likewise, after conversion.
TEST(TGrep, AHugeLineReportsItsStart) {
  std::string line = "x";
  while (line.size() < 2 * TLineHead::MaxText)
    line += S("日本語のテキスト");
  const std::string head = line.substr(0, TLineHead::MaxText - 1);
  for (const char *pattern : {"end", "e[n]d$", "e\\n*nd"}) {
    TGrep grep;
    grep.SetRegExp(pattern);
    EXPECT_EQ(GrepBytes(grep, line + "end\nend"), (Lines{{1, head}, {2, "end"}})) << pattern;
  }
  std::string utf8 = "x";
  while (utf8.size() < 3 * TLineHead::MaxText)
    utf8 += "日本語のテキスト";
  TGrep grep;
  grep.SetRegExp("end");
  // A UTF-8 line is shown by its own bytes, cut at a character boundary.
  EXPECT_EQ(GrepBytes(grep, utf8 + "end"), (Lines{{1, utf8.substr(0, TLineHead::MaxText)}}));
  EXPECT_EQ(GrepBytes(grep, "y" + utf8 + "end"),
            (Lines{{1, "y" + utf8.substr(0, TLineHead::MaxText - 3)}}));
  utf8.resize(1 + 3 * 8 * 10000);
  EXPECT_EQ(GrepBytes(grep, "\n" + utf8 + "end\n"), (Lines{{2, utf8 + "end"}}));
}

// Memory stays within a few blocks whatever the length of a line.
TEST(TGrep, AHugeLineIsNotHeldWhole) {
  std::string line;
  while (line.size() < 20 * 1000 * 1000)
    line += S("日本語のテキストです。");
  const std::string path = zytest::WriteTempFile(line + "end\nend\n", "huge.txt");
  for (const char *pattern : {"end", "[a-z]nd", "e\\n*nd", "xyz", "[x-z]yz"}) {
    SCOPED_TRACE(pattern);
    TGrep grep;
    grep.SetRegExp(pattern);
    TGrepMatcher matcher(grep.CurrentDFA());
    TTxtBuffer buffer;
    size_t most = 0, blocks = 0;
    TTxtFile file(path, buffer, [&] {
      most = std::max(most, buffer.Capacity());
      ++blocks;
    });
    std::vector<int64_t> lines;
    matcher.Scan(file, [&](int64_t no, std::string_view) { lines.push_back(no); });
    EXPECT_GT(blocks, 190u);
    EXPECT_LE(most, 3 * TTxtFile::BlockSize);
    const bool absent = pattern[0] == 'x' || pattern[1] == 'x';
    const std::vector<int64_t> expected =
        absent ? std::vector<int64_t>() : std::vector<int64_t>{1, 2};
    EXPECT_EQ(lines, expected);
  }
}

// A stop asked for in the middle of a long line ends the scan after the
// block during which it was asked for.
TEST(TGrep, CancelInTheMiddleOfALongLine) {
  std::string line;
  while (line.size() < 20 * TTxtFile::BlockSize)
    line += S("日本語のテキスト");
  const std::string path = zytest::WriteTempFile(line + "end", "long.txt");
  for (const char *pattern : {"end", "e[n]d", "e\\n*nd"}) {
    TGrep grep;
    grep.SetRegExp(pattern);
    int reports = 0, pumps = 0;
    grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &) { ++reports; };
    grep.PumpInterval = std::chrono::milliseconds(0);
    grep.EventPump = [&] {
      if (++pumps == 5)
        grep.Cancel = true;
    };
    EXPECT_THROW(grep.GrepFile(path), EGrepCancel) << pattern;
    EXPECT_EQ(pumps, 5) << pattern;
    EXPECT_EQ(reports, 0) << pattern;
    grep.EventPump = nullptr;
    grep.GrepFile(path);
    EXPECT_EQ(reports, 1) << pattern;
  }
}

// Text held in memory gives the lines a file of the same bytes gives, line
// starts read back included (a Shift-JIS line longer than what is reported,
// UTF-8 lines shown by their own bytes), and a stop ends its scan alike.
TEST(TGrep, TextInMemoryReadsAsAFileOfItsBytes) {
  std::string sjisHuge = "x";
  while (sjisHuge.size() < 2 * TLineHead::MaxText)
    sjisHuge += S("日本語のテキスト");
  std::string utf8Long;
  while (utf8Long.size() < 3 * TTxtFile::BlockSize)
    utf8Long += "한국어 日本語 ";
  const std::string texts[] = {
      S("前の行\r\n日本語テキスト\r後\n"),
      "first\n日本語のテキスト\r\n€ と 😀\n" + utf8Long + "end\nend",
      "\xEF\xBB\xBF"
      "end\nend 日本語\n",
      sjisHuge + "end\nend",
      std::string(),
  };
  size_t found = 0;
  for (const char *pattern : {"end", "e[n]d$", "日本語", "^[^x]*テ", "😀"})
    for (size_t block : {size_t(7), size_t(4096), TTxtFile::BlockSize})
      for (const std::string &text : texts) {
        SCOPED_TRACE(std::string(pattern) + " block " + std::to_string(block) + " text " +
                     std::to_string(&text - texts));
        TGrep grep;
        ApplyGrepPattern(grep, MakeGrepPattern(pattern, TGrepMode::Regex));
        const Lines fromFile = GrepBytes(grep, text, block);
        Lines fromMemory;
        grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &info) {
          fromMemory.push_back({info.LineNo, std::string(info.Line)});
        };
        grep.GrepText(text);
        EXPECT_EQ(fromMemory, fromFile);
        found += fromFile.size();
      }
  EXPECT_GT(found, 40u);

  TGrep grep;
  grep.SetRegExp("e[n]d");
  grep.BlockSize = 4096;
  int reports = 0, pumps = 0;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &) { ++reports; };
  grep.PumpInterval = std::chrono::milliseconds(0);
  grep.EventPump = [&] {
    if (++pumps == 5)
      grep.Cancel = true;
  };
  EXPECT_THROW(grep.GrepText(sjisHuge + "end"), EGrepCancel);
  EXPECT_EQ(pumps, 5);
  EXPECT_EQ(reports, 0);

  // A stop during a file's first block leaves no descriptor open.
  const std::string path = zytest::WriteTempFile("end\n", "first.txt");
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openFiles();
  grep.EventPump = [&] { grep.Cancel = true; };
  for (int i = 0; i < 10; ++i)
    EXPECT_THROW(grep.GrepFile(path), EGrepCancel);
  EXPECT_EQ(openFiles(), before);
}

TEST(GrepPattern, FromTypedText) {
  struct Case {
    const char *text;
    TGrepMode mode;
    std::string pattern;
    bool fuzzy;
  };
  const Case cases[] = {
      {"a.b", TGrepMode::Exact, "^a\\.b$", false},
      {"  a-b(c) ", TGrepMode::Fuzzy, "a\\-b\\(c\\)", true},
      {"[x]*", TGrepMode::Regex, "[x]*", false},
      {"ソ", TGrepMode::Exact, "^\x83\x5C$", false}, // trail byte 0x5C stays as it is
      {"¥", TGrepMode::Fuzzy, "\\\\", true},         // folded onto the backslash: escaped
      {"¥.", TGrepMode::Regex, "\\\\.", false},
      {"😀*", TGrepMode::Regex, "\xF9\xFB*", false}, // a user-defined code, never syntax
      {"US$", TGrepMode::Exact, "^US\\$$", false},
      {"US$", TGrepMode::Fuzzy, "US\\$", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TGrepPattern p = MakeGrepPattern(c.text, c.mode);
    EXPECT_EQ(p.Pattern, c.pattern);
    EXPECT_EQ(p.UseFuzzyCharDic, c.fuzzy);
    TGrep grep;
    EXPECT_NO_THROW(ApplyGrepPattern(grep, p));
  }
}

} // namespace
