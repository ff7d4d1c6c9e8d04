#pragma once

// The search engine's pattern object and file search. Patterns and searched
// text are Shift-JIS (CP932) bytes; the helpers at the end take the user's
// UTF-8 text to a pattern.

#include "GrepMatcher.h"
#include "RegExpAutomaton.h"
#include "RegExpPreProcessor.h"
#include "SjisAlphabet.h"
#include "TxtFile.h"
#include "Utf8RegExp.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zy::search {

// A pattern compiled once and kept in a cache of 30 entries keyed by the
// rewritten pattern; entry 0 is always the empty pattern.
class TRegularExpression {
public:
  static constexpr int CacheLimit = 30;

  TRegularExpression();
  virtual ~TRegularExpression();
  TRegularExpression(const TRegularExpression &) = delete;
  TRegularExpression &operator=(const TRegularExpression &) = delete;

  const std::string &RegExp() const { return regExp_; }
  // Rewrites and compiles; raises ERegExpParser. A rewriting error keeps the
  // pattern in force; a compile error leaves the empty pattern in force.
  virtual void SetRegExp(const std::string &pattern);
  // The codes of characters CP932 lacks that the patterns set from now on
  // are written in (none named when null); text is converted with them.
  void SetAlphabet(std::shared_ptr<const TSjisAlphabet> alphabet);
  const TSjisAlphabet &Alphabet() const { return *cache_[currentIndex_].alphabet; }

  // The entry of the key written in the current alphabet, -1 when none.
  int FindCacheEntry(const std::string &key) const;
  int CurrentIndex() const { return currentIndex_; }
  int CacheCount() const { return static_cast<int>(cache_.size()); }
  const std::string &CacheKey(int index) const { return cache_[index].key; }
  const std::string &ProcessedPattern() const { return cache_[currentIndex_].key; }

  const TRE_DFA &CurrentDFA() const { return *cache_[currentIndex_].dfa; }
  bool IsPlainString() const { return CurrentDFA().IsPlainString; }
  const std::string &GetPlainString() const { return CurrentDFA().PlainString; }
  int NextDFAState(int state, RECode code) const { return CurrentDFA().NextState(state, code); }

  std::vector<const TREDictionary *> &FuzzyCharDicList() { return preProcessor_.FuzzyCharDicList; }

protected:
  virtual void Compile(const std::string &text);
  virtual RECode GetLineHeadChar() const { return 0xFFFD; }
  virtual RECode GetLineTailChar() const { return 0xFFFE; }
  TGrepMatcher &CurrentMatcher();
  // How UTF-8 text is read for the current pattern.
  TUtf8Reading &CurrentReading();

  TREPreProcessor preProcessor_;

private:
  struct Entry {
    std::string key;
    std::unique_ptr<TRE_DFA> dfa;
    std::unique_ptr<TGrepMatcher> matcher; // made on first scan
    std::shared_ptr<const TSjisAlphabet> alphabet;
    TUtf8Reading reading;                  // made with the matcher
    std::unique_ptr<TUtf8LineJudge> judge; // the reading's, when it has one
  };
  std::vector<Entry> cache_;
  std::shared_ptr<const TSjisAlphabet> alphabet_;
  int currentIndex_ = 0;
  std::string regExp_;
};

struct RE_LineInfo_t {
  // The line without trailing CR and LF, valid during the call; of a line
  // longer than TLineHead::MaxText bytes, its first bytes up to that many.
  // Shift-JIS, or the file's own UTF-8 bytes when Utf8 is set (ASCII reads
  // the same in both).
  std::string_view Line;
  int64_t LineNo; // from 1
  bool Utf8 = false;
};

// Raised when the scan finds Cancel set.
class EGrepCancel : public std::runtime_error {
public:
  EGrepCancel() : std::runtime_error("CancelRequest") {}
};

// Finds the lines of a file that hold a match; LF is both line anchors.
class TGrep : public TRegularExpression {
public:
  using TGrepOnMatch = std::function<void(TGrep &sender, const RE_LineInfo_t &lineInfo)>;

  TGrep();

  void SetRegExp(const std::string &pattern) override;
  bool UseFuzzyCharDic() const { return preProcessor_.UseFuzzyCharDic; }
  bool UseSynonymDic() const { return preProcessor_.UseSynonymDic; }
  // Each recompiles the current pattern with the new setting.
  void SetUseFuzzyCharDic(bool on);
  void SetUseSynonymDic(bool on);

  // Reports every matching line once, in order. Does nothing without OnMatch.
  // Raises EFileNotFound, EGrepCancel or EInOutError.
  void GrepFile(const std::string &fileName);
  // The same for bytes held in memory, read as a file of those bytes would
  // be (well-formed UTF-8 as UTF-8); the lines reported are theirs.
  void GrepText(std::string_view text);

  TGrepOnMatch OnMatch;
  // Cleared when a scan starts; checked after every block and before every
  // report.
  bool Cancel = false;
  // Lets the application's pending events run during a scan (the stop button
  // sets Cancel from there); called at most every PumpInterval.
  std::function<void()> EventPump;
  std::chrono::milliseconds PumpInterval{16};
  // Size of the blocks the file is read in.
  size_t BlockSize = TTxtFile::BlockSize;
  // The widest vectors the reader's byte searches may take (tests compare
  // the ways).
  TVectorWidth Widest = TVectorWidth::Bytes64;

protected:
  RECode GetLineHeadChar() const override { return '\n'; }
  RECode GetLineTailChar() const override { return '\n'; }

private:
  void Poll();
  void Scan(TTxtFile &file);
  std::chrono::steady_clock::time_point lastPump_;
  TTxtBuffer buffer_;
};

// ---- from the user's text to a pattern ----

enum class TGrepMode { Fuzzy, Exact, Regex };

struct TGrepPattern {
  std::string Pattern; // Shift-JIS
  bool UseFuzzyCharDic = false;
  // The codes the pattern gives characters CP932 lacks; none named when null.
  std::shared_ptr<const TSjisAlphabet> Alphabet;
};

// A backslash before each of \ | ( ) * + - ? [ ] ^ . $ in Shift-JIS text
// (trail bytes are never taken for them).
std::string EscapeRegExpChars(std::string_view sjis);

// Fuzzy: the escaped text, trimmed, with the fuzzy dictionary; exact: a line
// that is exactly the text; regex: the text as written, its ranges as
// RegExpToSjis writes them. Raises ERegExpParser when the text names more
// characters CP932 lacks than an alphabet holds.
TGrepPattern MakeGrepPattern(std::string_view utf8Text, TGrepMode mode);

// Sets the pattern and the fuzzy flag so that only the new pattern compiles.
void ApplyGrepPattern(TGrep &grep, const TGrepPattern &pattern);

} // namespace zy::search
