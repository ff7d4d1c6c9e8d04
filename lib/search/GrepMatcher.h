#pragma once

// The fast file scan. It reports the same lines as running the automaton
// from every character position, but reads each byte once: a lazily built
// automaton over byte classes follows every match attempt of the current
// line at the same time; plain strings are found with memmem.

#include "ByteSearch.h"
#include "RegExpAutomaton.h"
#include "TxtFile.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zy::search {

// The scan drops the start of a line longer than this once it has read
// past it, so that memory stays within a few blocks whatever the line.
inline size_t LongLineBytes(const TTxtFile &file) {
  return file.BlockBytes() / 2;
}

// The text reported for a line whose start the scan dropped: up to MaxText
// bytes; a longer line is reported by its first MaxText bytes. A Shift-JIS
// line is read again from the file when it is reported; a converted one is
// copied as it is dropped.
class TLineHead {
public:
  static constexpr size_t MaxText = 4 * TTxtFile::BlockSize;

  void Clear() { size_ = dropped_ = 0; }
  bool Kept() const { return dropped_ > 0; }
  // The current line's bytes from `from` to keep are about to be dropped.
  void Keep(const TTxtFile &file, size_t from, size_t keep);
  // The line whose last bytes run from `from` to its LF at lfPos, without
  // trailing CR and LF bytes.
  std::string_view Text(TTxtFile &file, size_t from, size_t lfPos);

private:
  // Its pages are made in one go: the first report of a long line in a run
  // is not held up by a fault for every page.
  char *Store();
  struct Unmap {
    void operator()(char *p) const;
  };
  std::unique_ptr<char, Unmap> store_;
  size_t size_ = 0;     // bytes held
  uint64_t offset_ = 0; // where the line starts in the file
  size_t dropped_ = 0;  // the line's bytes dropped so far
  bool utf8_ = false;   // converted when its first bytes were dropped
};

// Walks an automaton back over codes, from the end of a text towards its
// start: holds the states from which the codes walked over lead into the
// states it set out from. The sets met are kept with their moves, so that a
// walk over text like earlier text looks each step up. An automaton too big
// to walk back cheaply is not walked (Usable is false).
class TBackWalk {
public:
  void Build(const TRE_DFA &dfa);
  bool Usable() const { return !incoming_.empty(); }
  // Sets out from every state, or from the accepting ones.
  void FromAny() { at_ = kAny; }
  void FromAccepting() { at_ = kAccepting; }
  // Steps back over the code before the current position; false when no
  // state is left (the walk then stays where it was).
  bool Step(RECode code) {
    const uint32_t block = blockClass_[code >> 8];
    const size_t cls = block & kSplit ? classOf_[(block & ~kSplit) << 8 | (code & 0xFFu)] : block;
    int32_t next = moves_[static_cast<size_t>(at_) * classes_ + cls];
    if (next == kUnknown)
      next = Move(cls);
    if (next < 0)
      return false;
    at_ = next;
    return true;
  }
  // The initial state is held: a match may begin here.
  bool AtInitial() const { return initial_[static_cast<size_t>(at_)]; }
  // Where the walk stands, to come back to while Flushes() stays the same:
  // a count of the times the sets kept were dropped.
  int32_t Position() const { return at_; }
  void Return(int32_t position) { at_ = position; }
  uint32_t Flushes() const { return flushes_; }

private:
  static constexpr int32_t kUnknown = -2, kNone = -1, kAny = 0, kAccepting = 1;
  int32_t Move(size_t cls);
  int32_t Register(std::vector<int> set);
  void Flush();
  // For state q, the moves (range, from-state) that lead into q.
  struct Incoming {
    RECode low, high;
    int from;
  };
  std::vector<std::vector<Incoming>> incoming_;
  std::vector<int> accepting_;
  int initialState_ = 0;
  // Codes between two bounds (each the low end of a move's range or just
  // after its high end) move alike.
  std::vector<uint32_t> bounds_;
  size_t classes_ = 0, maxSets_ = 0;
  // The class of each code, looked up by its high byte: the class of all 256
  // codes, or with kSplit, which 256 entries of classOf_ hold theirs.
  static constexpr uint32_t kSplit = 0x80000000u;
  uint32_t blockClass_[256] = {};
  std::vector<uint32_t> classOf_;
  std::vector<std::vector<int>> sets_;
  std::unordered_map<std::vector<int>, int32_t, IntSetHash> index_;
  std::vector<char> initial_;
  std::vector<int32_t> moves_; // by set and class: the set walked back to
  int32_t at_ = kAny;
  uint32_t flushes_ = 0;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;
};

class TGrepMatcher {
public:
  explicit TGrepMatcher(const TRE_DFA &dfa);

  // lineNo from 1; line without its trailing CR and LF bytes.
  using Report = std::function<void(int64_t lineNo, std::string_view line)>;
  void Scan(TTxtFile &file, const Report &report);
  // Bytes every match holds, with no match going on over a line end; empty
  // when there are none such.
  // True when a line matches exactly when it holds LineNeedle().
  bool IsPlain() const { return plain_; }
  std::string_view LineNeedle() const {
    return plain_ || required_ ? std::string_view(finder_.Needle()) : std::string_view();
  }
  // True when every match ends with LineNeedle(): a line's text after its
  // last one can hold no match.
  bool MatchesEndWithNeedle() const { return endsWithNeedle_; }
  // The ASCII characters no match holds, where LineNeedle() is required: a
  // match holding a line's first needle begins after the last one before it.
  const std::bitset<128> &Outside() const { return outside_; }
  // Decides UTF-8 lines holding utf8Needle (what LineNeedle() reads as) by
  // the codes the alphabet gives their characters, unconverted, where every
  // match ends or begins with the needle; null when that is not possible
  // for the pattern. The alphabet must outlive the
  // judge. A line found to match is to be read as Witness().
  std::unique_ptr<TUtf8LineJudge> MakeUtf8Judge(const TSjisAlphabet &alphabet,
                                                const TByteFinder &utf8Needle) const;
  // A line the automaton matches; empty when none was found.
  const std::string &Witness() const { return witness_; }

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
  // Follows the automaton from pos in state s towards `to`: true at a match
  // (pos just after it); false at `to`, or at the first position after
  // idleAfter with no attempt under way.
  bool Step(const char *buf, size_t &pos, size_t to, int32_t &s, size_t idleAfter,
            SkipGauge &gauge);
  bool LineMatches(const char *buf, size_t from, size_t to, SkipGauge &gauge);
  // With the first needle since `from` at h: the earliest character boundary
  // in [from, h] at which a match that is still under way at h can have
  // begun; from when the walk back finds none or is not worth it, and, unless
  // no attempt was under way at `from`, when it reaches `from`.
  size_t EarliestStart(const char *buf, size_t from, size_t h, bool idleFrom = true);
  void BuildWitness();
  // The line at p (a character boundary) is not whole yet: looks for the
  // needle in its settled bytes while they are fresh. Returns the boundary to
  // look from once more is in: a needle's start, or as near the end as a
  // needle that is only partly in allows.
  size_t FollowUnfinishedLine(const char *buf, size_t p, size_t settled);
  bool NeedleAt(const char *buf, size_t p, size_t end) const;

  // A long line (see LongLineBytes), followed as it comes in, block by block.
  struct LongLine {
    bool on = false;
    enum { Seek, Run, Matched } phase = Seek;
    size_t pos = 0;    // where the scan goes on
    size_t known = 0;  // the automaton's state is known here...
    int32_t state = 0; // ...and is this
    size_t needle = 0; // Run: the needle that started it
  };
  // Follows the long line to `to`: its end when `whole`, else the end of the
  // settled bytes. True once it holds a match.
  bool FollowLongLine(LongLine &l, const char *buf, size_t to, bool whole, SkipGauge &gauge);
  // Before the next block: the bytes before keep (a character boundary) are
  // dropped when the current line is long, head_ taking note of its start;
  // else those before lineStart. Returns how many bytes were dropped.
  size_t DropRead(TTxtFile &file, size_t lineStart, size_t keep);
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

  TBackWalk walk_; // to find where a match holding a needle may begin
  std::string witness_;

  bool plain_ = false;    // the pattern is one fixed byte string
  bool required_ = false; // matches stay within a line and hold a fixed byte string
  bool endsWithNeedle_ = false, beginsWithNeedle_ = false;
  std::bitset<128> outside_;
  TByteFinder finder_;
  TLineHead head_;
};

} // namespace zy::search
