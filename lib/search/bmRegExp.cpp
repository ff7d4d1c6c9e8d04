/*
 * Compiles a pattern into a matcher, runs that matcher over files or text in memory, and turns
 * what the user typed into such a pattern. Setting a pattern preprocesses it, looks the result up
 * in a small cache and compiles only on a miss; the matcher and the settings for reading UTF-8 are
 * built at the first scan. Compiled entries depend on the alphabet too, so the alphabet must be
 * set before the pattern. A scan reports through OnMatch and polls between blocks and matches,
 * where a cancel ends it by an exception.
 */
#include "bmRegExp.h"

#include "lib/platform/SjisCodec.h"

namespace zy::search {

namespace {
// One shared alphabet stands in for a null one, so that alphabet_ can be dereferenced without a
// check.
const std::shared_ptr<const TSjisAlphabet> &NothingNamed() {
  static const auto alphabet = std::make_shared<const TSjisAlphabet>();
  return alphabet;
}
} // namespace

TRegularExpression::TRegularExpression() : alphabet_(NothingNamed()) {
  cache_.push_back(Entry{std::string(), nullptr, nullptr, alphabet_, {}, nullptr});
  currentIndex_ = 0;
  Compile(std::string());
}

TRegularExpression::~TRegularExpression() = default;

// The text alone is not enough: the same codes can stand for other characters under another
// alphabet. Alphabets are compared by value, so an equal one made anew for the next search still
// hits.
int TRegularExpression::FindCacheEntry(const std::string &key) const {
  for (size_t i = 0; i < cache_.size(); ++i)
    if (cache_[i].key == key && *cache_[i].alphabet == *alphabet_)
      return static_cast<int>(i);
  return -1;
}

void TRegularExpression::SetAlphabet(std::shared_ptr<const TSjisAlphabet> alphabet) {
  alphabet_ = alphabet ? std::move(alphabet) : NothingNamed();
}

// New entries go in at index 1 and the last one drops out when the cache is full, so entry 0, the
// empty pattern, stays as the fallback. A hit does not move its entry: the oldest compiled goes
// first, not the least used.
void TRegularExpression::SetRegExp(const std::string &pattern) {
  preProcessor_.SetPattern(pattern);
  preProcessor_.Run();
  const std::string key = preProcessor_.ProcessedPattern;
  try {
    currentIndex_ = FindCacheEntry(key);
    if (currentIndex_ < 0) {
      if (static_cast<int>(cache_.size()) >= CacheLimit)
        cache_.pop_back();
      cache_.insert(cache_.begin() + 1, Entry{key, nullptr, nullptr, alphabet_, {}, nullptr});
      currentIndex_ = 1;
      Compile(key);
    }
    // Kept as given, before preprocessing, so that switching a dictionary can process it again.
    regExp_ = pattern;
  } catch (...) {
    currentIndex_ = 0;
    regExp_.clear();
    throw;
  }
}

void TRegularExpression::Compile(const std::string &text) {
  try {
    TREParser parser(text);
    parser.Run();
    TRE_NFA nfa(parser, GetLineHeadChar(), GetLineTailChar());
    nfa.Run();
    auto dfa = std::make_unique<TRE_DFA>(nfa);
    dfa->Run();
    TRequiredCodes required = RequiredCodes(parser.Tree());
    dfa->RequiredCodes = std::move(required.Held);
    dfa->EndingCodes = std::move(required.Ending);
    cache_[currentIndex_].dfa = std::move(dfa);
    cache_[currentIndex_].matcher.reset();
  } catch (...) {
    // Takes back the entry SetRegExp has just put in; left there without a dfa, it would be found
    // by its key next time.
    if (currentIndex_ != 0)
      cache_.erase(cache_.begin() + currentIndex_);
    currentIndex_ = 0;
    throw;
  }
}

// Built on first use and kept with the entry. The needle is set first because MatchAs and the
// judge are derived from it.
TGrepMatcher &TRegularExpression::CurrentMatcher() {
  Entry &e = cache_[currentIndex_];
  if (!e.matcher) {
    e.matcher = std::make_unique<TGrepMatcher>(*e.dfa);
    // Lines of UTF-8 text are looked at only when they hold the fixed bytes
    // every match holds, where those are the same in the file's bytes.
    e.reading.Alphabet = e.alphabet.get();
    e.reading.Needle = TByteFinder(e.alphabet->ExactUtf8(e.matcher->LineNeedle()), true);
    if (!e.reading.Needle.Needle().empty() && e.matcher->IsPlain())
      e.reading.MatchAs = std::string(e.matcher->LineNeedle());
    e.reading.EndsWithNeedle = e.matcher->MatchesEndWithNeedle();
    e.reading.Outside = e.matcher->Outside();
    e.judge = e.matcher->MakeUtf8Judge(*e.alphabet, e.reading.Needle);
    e.reading.Judge = e.judge.get();
    e.reading.Witness = e.matcher->Witness();
  }
  return *e.matcher;
}

// The reference points into the cache, so it holds only until another pattern is set.
TUtf8Reading &TRegularExpression::CurrentReading() {
  CurrentMatcher();
  return cache_[currentIndex_].reading;
}

TGrep::TGrep() {
  FuzzyCharDicList().push_back(&FuzzyCharDic());
  // Entry 0 was compiled before this class's line codes were in force; the
  // empty pattern holds no anchor, so it stays as it is.
}

void TGrep::SetRegExp(const std::string &pattern) {
  TRegularExpression::SetRegExp(pattern);
}

void TGrep::SetUseFuzzyCharDic(bool on) {
  preProcessor_.UseFuzzyCharDic = on;
  SetRegExp(std::string(RegExp()));
}

void TGrep::SetUseSynonymDic(bool on) {
  preProcessor_.UseSynonymDic = on;
  SetRegExp(std::string(RegExp()));
}

// The pump runs before Cancel is tested, so a cancel set by the pump takes effect in the same
// call.
void TGrep::Poll() {
  if (EventPump) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ >= PumpInterval) {
      lastPump_ = now;
      EventPump();
    }
  }
  if (Cancel)
    throw EGrepCancel();
}

// Without OnMatch the file is not even opened, so a missing one raises nothing. The reader works
// in buffer_, so a callback must not start another search on this object.
void TGrep::GrepFile(const std::string &fileName) {
  if (!OnMatch)
    return;
  Cancel = false;
  TUtf8Reading &reading = CurrentReading();
  reading.Widest = Widest;
  TTxtFile file(
      fileName, buffer_, [this] { Poll(); }, BlockSize, &reading);
  Scan(file);
}

void TGrep::GrepText(std::string_view text) {
  if (!OnMatch)
    return;
  Cancel = false;
  TUtf8Reading &reading = CurrentReading();
  reading.Widest = Widest;
  TTxtFile file(
      TTxtFile::TextInMemory{text}, buffer_, [this] { Poll(); }, BlockSize, &reading);
  Scan(file);
}

void TGrep::Scan(TTxtFile &file) {
  CurrentMatcher().Scan(file, [&](int64_t lineNo, std::string_view line) {
    Poll();
    // A converted line is shown by the file's own bytes: the codes of
    // characters the pattern does not name stand for many.
    if (file.IsUtf8())
      OnMatch(*this, RE_LineInfo_t{file.RawLine(lineNo, TLineHead::MaxText), lineNo, true});
    else
      OnMatch(*this, RE_LineInfo_t{line, lineNo, false});
  });
}

// ---- from the user's text to a pattern ----

std::string EscapeRegExpChars(std::string_view sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    // A trail byte can equal an operator: in 95 5C the second byte is a backslash's code. Copying
    // the pair whole keeps it unescaped.
    if (zy::IsSjisLeadByte(c) && i + 1 < sjis.size()) {
      out += sjis[i];
      out += sjis[++i];
      continue;
    }
    if (IsPatternSyntax(sjis[i]))
      out += '\\';
    out += sjis[i];
  }
  return out;
}

TGrepPattern MakeGrepPattern(std::string_view utf8Text, TGrepMode mode) {
  auto alphabet = std::make_shared<TSjisAlphabet>();
  if (mode == TGrepMode::Regex) {
    std::string sjis = RegExpToSjis(utf8Text, *alphabet);
    return {std::move(sjis), false, alphabet};
  }
  if (!alphabet->Name(utf8Text))
    throw ERegExpParser(kTooManyCharsMessage, 1);
  // Escaping after the conversion also covers what the converter folded
  // onto an operator.
  std::string sjis = alphabet->Convert(utf8Text);
  switch (mode) {
  case TGrepMode::Fuzzy: {
    std::string escaped = EscapeRegExpChars(sjis);
    size_t b = 0, e = escaped.size();
    // Compared unsigned, or lead bytes from 0x80 up could count as negative and be trimmed. Text
    // of blanks alone gives the empty pattern.
    while (b < e && static_cast<unsigned char>(escaped[b]) <= ' ')
      ++b;
    while (e > b && static_cast<unsigned char>(escaped[e - 1]) <= ' ')
      --e;
    return {escaped.substr(b, e - b), true, alphabet};
  }
  case TGrepMode::Exact: {
    // The whole line must equal the text: a+b becomes ^a\+b$.
    std::string line(1, '^');
    line += EscapeRegExpChars(sjis);
    line += '$';
    return {line, false, alphabet};
  }
  default:
    return {sjis, false, alphabet};
  }
}

// The empty pattern is set before the switch because SetUseFuzzyCharDic compiles the pattern in
// force again, which would otherwise be the previous search's under the new alphabet.
void ApplyGrepPattern(TGrep &grep, const TGrepPattern &pattern) {
  grep.SetAlphabet(pattern.Alphabet);
  if (grep.UseFuzzyCharDic() != pattern.UseFuzzyCharDic) {
    grep.SetRegExp(std::string()); // the empty pattern is always cached
    grep.SetUseFuzzyCharDic(pattern.UseFuzzyCharDic);
  }
  grep.SetRegExp(pattern.Pattern);
}

} // namespace zy::search
