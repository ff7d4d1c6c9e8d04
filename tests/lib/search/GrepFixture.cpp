/*
 * Runs the file search over bytes held in memory and provides a slow, plain scan whose answers the
 * tests compare it with. GrepBytes puts the bytes in a temporary file and gathers what the
 * callback reports. ReferenceGrep instead steps the expression's DFA itself from one starting
 * character after another, decoding through ReadChar. ReferenceGrepFile adds the handling of UTF-8
 * files: it converts, scans the result, then takes each line's text from the unconverted file by
 * its number. The pattern has to be set before either scan runs.
 */
#include "GrepFixture.h"

#include "lib/platform/SjisCodec.h"
#include "support/TestEnv.h"

#include <cstdio>
#include <fstream>
#include <ostream>

namespace zytest {

using namespace zy::search;

std::ostream &operator<<(std::ostream &os, const FoundLine &l) {
  return os << l.no << ":" << zy::SjisToUtf8Plain(l.text);
}

std::string Utf8Of(char32_t c) {
  if (c < 0x80)
    return std::string(1, static_cast<char>(c));
  if (c < 0x800)
    return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  // Three bytes carry 4, 6 and 6 bits: U+D30C becomes ED 8C 8C.
  if (c < 0x10000)
    return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  return {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
          char(0x80 | (c & 0x3F))};
}

std::string WriteTempFile(const std::string &bytes, const std::string &name) {
  std::string path = makeTempDir("grep") + "/" + name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<FoundLine> GrepBytes(TGrep &grep, const std::string &bytes, size_t blockSize) {
  std::vector<FoundLine> found;
  grep.OnMatch = [&](TGrep &, const RE_LineInfo_t &info) {
    found.push_back({info.LineNo, std::string(info.Line)});
  };
  grep.BlockSize = blockSize;
  // A fresh name each time: rewriting a truncated file waits for the disk.
  static const std::string dir = makeTempDir("grepbytes");
  // The counter gives each call its own path within the directory all calls share.
  static int serial = 0;
  std::string path = dir + "/" + std::to_string(++serial) + ".txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before GrepFile opens it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  grep.GrepFile(path);
  std::remove(path.c_str());
  return found;
}

std::vector<int64_t> FoundLineNumbers(TGrep &grep, const std::string &bytes) {
  std::vector<int64_t> lines;
  for (const FoundLine &l : GrepBytes(grep, bytes))
    lines.push_back(l.no);
  return lines;
}

// A pattern the parser rejects leaves here as ERegExpParser, which the differential test catches
// to move on to the next one.
void SetPattern(TGrep &grep, const std::string &pattern, bool fuzzy) {
  ApplyGrepPattern(grep, TGrepPattern{pattern, fuzzy, nullptr});
}

namespace {
// One character of the text as the file search reads it.
struct Char {
  RECode code;
  size_t next;
  bool endsLine;
  size_t lineEndByte; // where the line text stops when endsLine
};

// The text must end in LF, as ReferenceGrep sees to, so that a lead byte has a byte after it. That
// byte is taken whatever it is: 82 0A reads as the single code 820A, yet still ends the line, with
// 82 kept in its text.
Char ReadChar(const std::string &d, size_t pos) {
  auto b = static_cast<unsigned char>(d[pos]);
  if (zy::IsSjisLeadByte(b)) {
    auto t = static_cast<unsigned char>(d[pos + 1]);
    return {static_cast<RECode>(b << 8 | t), pos + 2, t == '\n', pos + 1};
  }
  if (b == '\r') {
    if (pos + 1 < d.size() && d[pos + 1] == '\n')
      return {'\n', pos + 2, true, pos};
    return {'\n', pos + 1, true, pos};
  }
  if (b == '\n')
    return {'\n', pos + 1, true, pos};
  return {b == 0 ? RECode(' ') : RECode(b), pos + 1, false, 0};
}
} // namespace

std::vector<FoundLine> ReferenceGrep(const TRegularExpression &re, const std::string &bytes) {
  std::vector<FoundLine> found;
  if (bytes.empty())
    return found;
  // The LF put in front gives the first line a line end to follow, and reading it raises the
  // number from 0 to 1.
  std::string d = "\n" + bytes;
  if (d.back() != '\n')
    d += '\n';
  const TRE_DFA &dfa = re.CurrentDFA();
  int64_t lineNo = 0;
  size_t lineStart = 0, pos = 0;
  while (pos < d.size()) {
    Char c = ReadChar(d, pos);
    if (c.endsLine) {
      ++lineNo;
      lineStart = c.next;
    }
    int s = dfa.NextState(dfa.InitialState, c.code);
    size_t q = c.next;
    bool matched = false;
    // A negative state has no way on. The first accepting state is enough, as the line is reported
    // whole however long the match.
    while (s >= 0) {
      if (dfa.States()[s].accepting) {
        matched = true;
        break;
      }
      if (q >= d.size())
        break; // nothing follows the end of the file
      Char n = ReadChar(d, q);
      s = dfa.NextState(s, n.code);
      q = n.next;
    }
    if (!matched) {
      pos = c.next;
      continue;
    }
    size_t r = c.next;
    for (;;) {
      if (r >= d.size())
        return found; // the file ends while the line is sought
      Char n = ReadChar(d, r);
      if (n.endsLine) {
        size_t e = n.lineEndByte;
        // A CR left here was read as a trail byte: 83 0D 0A gives the text 83.
        while (e > lineStart && (d[e - 1] == '\r' || d[e - 1] == '\n'))
          --e;
        found.push_back({lineNo, d.substr(lineStart, e - lineStart)});
        break;
      }
      r = n.next;
    }
    // Resumes at the line end, not past it: the line is reported once, and its end can still begin
    // a match for the next.
    pos = r;
  }
  return found;
}

namespace {
// The bytes the scan reads: a UTF-8 file converted, without its byte-order
// mark; what comes before the first non-ASCII byte reads the same either way.
bool AsRead(const std::string &file, const TSjisAlphabet &alphabet, std::string &out) {
  const size_t first = zy::FirstNonAsciiByte(file);
  if (first == file.size() ||
      !zy::LooksLikeUtf8Window(std::string_view(file).substr(first), true)) {
    out = file;
    return false;
  }
  std::string_view text = file;
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  out = alphabet.Convert(text);
  return true;
}

// The file's lines as they are, ended by LF, CR LF or a lone CR.
std::vector<std::string> RawLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      start = i + 1;
    }
  // Whatever follows the last line end is added even when empty, so "a\n" gives "a" and "".
  lines.emplace_back(text.substr(start));
  return lines;
}
} // namespace

std::vector<FoundLine> ReferenceGrepFile(const TRegularExpression &re, const std::string &file) {
  std::string read;
  const bool utf8 = AsRead(file, re.Alphabet(), read);
  std::vector<FoundLine> expected = ReferenceGrep(re, read);
  if (utf8) {
    const std::vector<std::string> lines = RawLines(file);
    // Relies on conversion keeping the line count; at() throws if a number has no line here.
    for (auto &l : expected)
      l.text = lines.at(static_cast<size_t>(l.no - 1)).substr(0, TLineHead::MaxText);
  }
  return expected;
}

} // namespace zytest
