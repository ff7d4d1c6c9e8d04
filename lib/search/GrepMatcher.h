#pragma once

// The fast file scan. It reports the same lines as running the automaton
// from every character position, but reads each byte once: a lazily built
// automaton over byte classes follows every match attempt of the current
// line at the same time; plain strings are found with memmem.

#include "ByteSearch.h"
#include "RegExpAutomaton.h"
#include "TxtFile.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zy::search {

class TGrepMatcher {
public:
  explicit TGrepMatcher(const TRE_DFA &dfa);

  // lineNo from 1; line without its trailing CR and LF bytes.
  using Report = std::function<void(int64_t lineNo, std::string_view line)>;
  void Scan(TTxtFile &file, const Report &report);

private:
  static constexpr int32_t kUnknown = -1;
  static constexpr int32_t kLineEnd = -2;
  static constexpr int32_t kMatch = -3;
  static constexpr size_t kMaxByteStates = 4096;

  struct UState {
    std::vector<int> threads; // automaton states of the attempts under way
    bool accepting = false;
    int8_t crossesLf = -1;           // some attempt goes on over a plain LF
    std::vector<int32_t> byteStates; // [0] normal, [1 + class] after a lead byte
  };

  void BuildClasses();
  void BuildStartFilter();
  int RegisterU(std::vector<int> threads);
  int StepU(int u, RECode code, bool newAttempt);
  int32_t ByteState(int u, int leadClass);
  int32_t Compute(int32_t &s, int cls);
  void Flush();
  int32_t LineStartState(RECode code, bool &matched);
  bool CanCross(int u, RECode code);
  bool Continue(TTxtFile &file, int u, RECode code, size_t lfPos);
  // Whether skipping idle text still pays, judged on the last 256 skips.
  struct SkipGauge {
    bool on;
    size_t skipped = 0, stops = 0;
    void Count(size_t n) {
      skipped += n;
      if (++stops == 256) {
        on = skipped >= 256 * 16;
        skipped = stops = 0;
      }
    }
  };
  // From p, a character boundary with no attempt under way: the first
  // character boundary where a match may begin, else the last one before or
  // at `to`.
  size_t SkipIdle(const char *buf, size_t p, size_t to, SkipGauge &gauge);
  bool LineMatches(const char *buf, size_t from, size_t to, SkipGauge &gauge);
  // With the first needle of a line at h: the earliest character boundary in
  // [from, h] at which a match that is still under way at h can have begun
  // (from when the walk back finds none, or is not worth it).
  size_t EarliestStart(const char *buf, size_t from, size_t h);
  void BuildIncoming();
  // The line at p (a character boundary) is not whole yet: looks for the
  // needle in its settled bytes while they are fresh. Returns the boundary to
  // look from once more is in: a needle's start, or as near the end as a
  // needle that is only partly in allows.
  size_t FollowUnfinishedLine(const char *buf, size_t p, size_t settled);
  void ScanPlain(TTxtFile &file, const Report &report);
  void ScanRequired(TTxtFile &file, const Report &report);

  const TRE_DFA &dfa_;
  uint8_t cls_[256];
  int nCls_ = 0;
  std::vector<uint8_t> rep_;
  std::vector<char> isLead_;
  int lfCls_ = 0, crCls_ = 0, nulCls_ = 0;

  std::vector<UState> us_;
  std::unordered_map<std::vector<int>, int, IntSetHash> uIndex_;
  std::vector<int> byteU_;
  std::vector<int> byteLead_;
  std::vector<int32_t> trans_;
  int32_t startLf_ = kUnknown;
  int32_t idle_ = 0; // no attempt under way, at a character boundary

  // The byte pairs that can begin a match, to skip text while idle.
  bool startFilter_ = false;
  TPairFilter starts_;

  // The automaton's moves by target, for walking back from a needle: for
  // state q, the moves (range, from-state) that lead into q.
  struct Incoming {
    RECode low, high;
    int from;
  };
  std::vector<std::vector<Incoming>> incoming_;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;

  bool plain_ = false;    // the pattern is one fixed byte string
  bool required_ = false; // matches stay within a line and hold a fixed byte string
  TByteFinder finder_;
};

} // namespace zy::search
