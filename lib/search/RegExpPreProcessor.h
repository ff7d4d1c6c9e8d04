#pragma once

// Rewrites a pattern before it is compiled: each literal character that a
// dictionary line holds becomes a group of all the words of that line.

#include "RegExpParser.h"

#include <string>
#include <vector>

namespace zy::search {

// One dictionary: lines of words, each word Shift-JIS text, also kept as codes.
struct TREDictionary {
  std::vector<std::vector<std::string>> Lines;
  std::vector<std::vector<std::vector<RECode>>> Codes;
  void AddLine(std::vector<std::string> words);
};

// The shared fuzzy-character dictionary (145 lines), built on first use.
const TREDictionary &FuzzyCharDic();

// Splits comma text as the dictionary stores it: blanks around words are
// skipped, double quotes hold commas and blanks, a trailing comma adds an
// empty word.
std::vector<std::string> SplitCommaText(std::string_view text);

// A backslash before each of ^ ( | ) + * ? . [ ] $ and backslash, compared as
// whole characters, so a trail byte is never taken for one of them.
std::string QuoteRegExpMetaChars(std::string_view word);

class TREPreProcessor {
public:
  explicit TREPreProcessor(std::string_view pattern = {}) : pattern_(pattern) {}

  void SetPattern(std::string_view pattern);
  void Run();

  std::string ProcessedPattern;
  std::vector<const TREDictionary *> SynonymDicList;
  std::vector<const TREDictionary *> FuzzyCharDicList;
  bool UseFuzzyCharDic = false;
  bool UseSynonymDic = false;

private:
  struct RE_PreProcessToken_t {
    REToken_t kind;
    RECode code, upper;
    int start, end; // 1-based, end exclusive
  };
  using DicList = std::vector<const TREDictionary *>;

  std::string Process(const DicList &dics);
  void MakeTokenList();
  // Index of the record after a dictionary match at k (inside [k, j)), or -1.
  int FindInDictionaries(const DicList &dics, int k, int j);

  std::string pattern_;
  TREScanner scanner_;
  std::vector<RE_PreProcessToken_t> tokens_;
  std::string replacement_;
};

} // namespace zy::search
