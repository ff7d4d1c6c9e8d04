#pragma once

#include "bmRegExp.h"

#include <string>
#include <vector>

namespace zytest {

struct FoundLine {
  int64_t no;
  std::string text;
  bool operator==(const FoundLine &o) const { return no == o.no && text == o.text; }
};
std::ostream &operator<<(std::ostream &os, const FoundLine &l);

// The UTF-8 of any character.
std::string Utf8Of(char32_t c);

// Writes bytes to a new file below the test root and returns its path.
std::string WriteTempFile(const std::string &bytes, const std::string &name = "text.txt");

// Runs grep.GrepFile over the bytes (written to a file) and collects the reports.
std::vector<FoundLine> GrepBytes(zy::search::TGrep &grep, const std::string &bytes,
                                 size_t blockSize = zy::search::TTxtFile::BlockSize);

// The numbers of the lines GrepBytes reports.
std::vector<int64_t> FoundLineNumbers(zy::search::TGrep &grep, const std::string &bytes);

// The straightforward scan: the automaton started at every character of the
// text, one character read at a time, the line of a match reported once.
std::vector<FoundLine> ReferenceGrep(const zy::search::TRegularExpression &re,
                                     const std::string &bytes);

// What the file search must report for a file of these bytes: ReferenceGrep
// over them as the search reads them (a UTF-8 file converted with the
// grep's alphabet, without its byte-order mark), a UTF-8 file's lines shown
// as the file has them. For files whose encoding the first window of
// non-ASCII bytes tells.
std::vector<FoundLine> ReferenceGrepFile(const zy::search::TRegularExpression &re,
                                         const std::string &file);

// A grep with the given pattern (Shift-JIS) and fuzzy setting.
void SetPattern(zy::search::TGrep &grep, const std::string &pattern, bool fuzzy = false);

} // namespace zytest
