// The pattern language over any bytes: the preprocessor, the parser and the
// automaton, in the ways a pattern reaches them. The first byte chooses the
// way: a raw Shift-JIS pattern with or without the fuzzy dictionary, or typed
// (UTF-8) text in the fuzzy, exact or regular-expression mode.
#include "bmRegExp.h"

#include <cstdint>
#include <string>

using namespace zy::search;

namespace {
// What every compiled automaton must hold: moves in ascending order of low
// code, each range not empty, no two overlapping, every target a state.
void CheckAutomaton(const TRE_DFA &dfa) {
  const auto &states = dfa.States();
  if (dfa.InitialState < 0 || static_cast<size_t>(dfa.InitialState) >= states.size())
    __builtin_trap();
  for (const auto &st : states) {
    uint32_t next = 0;
    for (const auto &t : st.transitions) {
      if (t.low > t.high || t.low < next || t.target < 0 ||
          static_cast<size_t>(t.target) >= states.size())
        __builtin_trap();
      next = uint32_t(t.high) + 1;
    }
  }
  std::string plain;
  for (RECode c : dfa.PlainCodes)
    plain += RECharToStr(c);
  if (plain != dfa.PlainString || (!dfa.IsPlainString && !plain.empty()))
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const int way = data[0] % 5;
  TGrep grep;
  try {
    if (way < 2)
      ApplyGrepPattern(grep, TGrepPattern{text, way == 1, nullptr});
    else
      ApplyGrepPattern(grep, MakeGrepPattern(text, way == 2   ? TGrepMode::Fuzzy
                                                   : way == 3 ? TGrepMode::Exact
                                                              : TGrepMode::Regex));
  } catch (const ERegExpParser &e) {
    // Typed text in the fuzzy and exact modes is escaped: it can only be too
    // complex or name too many characters. A refused pattern leaves the empty
    // one in force.
    const std::string message = e.what();
    if ((way == 2 || way == 3) && message != kTooComplexMessage && message != kTooManyCharsMessage)
      __builtin_trap();
    if (grep.CurrentIndex() != 0 || !grep.RegExp().empty())
      __builtin_trap();
    return 0;
  }
  CheckAutomaton(grep.CurrentDFA());
  return 0;
}
