#include "GrepMatcher.h"

#include "lib/platform/SjisCodec.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace zy::search {

namespace {

bool IsLeadByte(unsigned char c) {
  return zy::IsSjisLeadByte(c);
}

std::string_view StripLineEnd(const char *data, size_t start, size_t end) {
  while (end > start && (data[end - 1] == '\r' || data[end - 1] == '\n'))
    --end;
  return std::string_view(data + start, end - start);
}

// Bytes of a plain string when finding them byte for byte is the same as
// reading the text as characters; empty when it is not.
std::string PlainNeedle(const std::vector<RECode> &codes) {
  std::string out;
  for (RECode c : codes) {
    if (c < 0x100) {
      // LF and CR end lines, a blank also matches NUL, a lead byte alone never occurs.
      if (c == 0 || c == '\n' || c == '\r' || c == ' ' || IsLeadByte(static_cast<uint8_t>(c)))
        return {};
      out += static_cast<char>(c);
    } else {
      if (!IsLeadByte(static_cast<uint8_t>(c >> 8)) || (c & 0xFF) == '\n')
        return {};
      out += static_cast<char>(c >> 8);
      out += static_cast<char>(c & 0xFF);
    }
  }
  return out;
}

// The longest run of the codes that PlainNeedle can take: every match holds
// it as it holds the codes.
std::string LongestNeedle(const std::vector<RECode> &codes) {
  std::string best;
  size_t from = 0;
  for (size_t i = 0; i <= codes.size(); ++i) {
    if (i < codes.size() && !PlainNeedle({codes[i]}).empty())
      continue;
    std::string piece =
        PlainNeedle(std::vector<RECode>(codes.begin() + static_cast<std::ptrdiff_t>(from),
                                        codes.begin() + static_cast<std::ptrdiff_t>(i)));
    if (piece.size() > best.size())
      best = std::move(piece);
    from = i + 1;
  }
  return best;
}

// The codes of bytes PlainNeedle made.
std::vector<RECode> NeedleCodes(std::string_view needle) {
  std::vector<RECode> codes;
  const auto *n = reinterpret_cast<const unsigned char *>(needle.data());
  for (size_t i = 0; i < needle.size(); ++i) {
    const bool pair = IsLeadByte(n[i]);
    codes.push_back(static_cast<RECode>(pair ? n[i] << 8 | n[i + 1] : n[i]));
    i += pair;
  }
  return codes;
}

// Follows the byte automaton from q while its moves are known (and, with
// StopAtIdle, until no attempt is under way); returns the last table entry
// read, negative when the walk stopped on it.
template <bool StopAtIdle>
int32_t Follow(const int32_t *t, const uint8_t *cls, int32_t &s, const uint8_t *&q,
               const uint8_t *e, int32_t idle) {
  int32_t nx = 0;
  while (q < e) {
    nx = t[s + cls[*q]];
    if (nx < 0)
      break;
    s = nx;
    ++q;
    if (StopAtIdle && s == idle)
      break;
  }
  return nx;
}

} // namespace

void TLineHead::Unmap::operator()(char *p) const {
  ::munmap(p, MaxText);
}

char *TLineHead::Store() {
  if (!store_) {
    void *p = ::mmap(nullptr, MaxText, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
    store_.reset(static_cast<char *>(p));
  }
  return store_.get();
}

void TLineHead::Keep(const TTxtFile &file, size_t from, size_t keep) {
  if (dropped_ == 0) {
    // A file's encoding is settled at its first non-ASCII byte, which may
    // come within the line: its start is read back as it is in the file.
    offset_ = file.Offset(from);
    utf8_ = file.IsUtf8();
  }
  if (utf8_ && size_ < MaxText) {
    size_t n = std::min(keep - from, MaxText - size_);
    std::memcpy(Store() + size_, file.Data() + from, n);
    size_ += n;
  }
  dropped_ += keep - from;
}

std::string_view TLineHead::Text(TTxtFile &file, size_t from, size_t lfPos) {
  if (dropped_ == 0)
    return StripLineEnd(file.Data(), from, lfPos);
  const size_t length = dropped_ + (lfPos - from);
  const size_t want = std::min(length, MaxText);
  char *text = Store();
  if (utf8_) {
    size_t n = want - std::min(want, size_);
    std::memcpy(text + size_, file.Data() + from, n);
    size_ += n;
  } else {
    size_ = file.ReadBack(offset_, text, want);
  }
  if (length <= MaxText)
    return StripLineEnd(text, 0, size_);
  // No half of a character at the cut.
  return std::string_view(text, size_ - LeadRunBefore(text, 0, size_) % 2);
}

size_t TGrepMatcher::DropRead(TTxtFile &file, size_t lineStart, size_t keep) {
  if (!head_.Kept() && keep - lineStart <= LongLineBytes(file)) {
    file.Discard(lineStart);
    return lineStart;
  }
  head_.Keep(file, lineStart, keep);
  file.Discard(keep);
  return keep;
}

TGrepMatcher::TGrepMatcher(const TRE_DFA &dfa) : dfa_(dfa) {
  if (dfa.IsPlainString) {
    std::string needle = PlainNeedle(dfa.PlainCodes);
    plain_ = !needle.empty();
    finder_ = TByteFinder(needle);
  }
  if (!plain_) {
    std::string needle = LongestNeedle(dfa.RequiredCodes);
    // Worth it only when no match can go on over a line end: no move takes
    // LF, alone or as the trail byte of a double-byte code.
    auto takesLf = [](const RE_DFATransition_t &t) {
      if (t.low <= '\n' && '\n' <= t.high)
        return true;
      for (unsigned h = std::max<unsigned>(t.low, 0x100) >> 8; h <= (t.high >> 8u); ++h) {
        unsigned x = h << 8 | '\n';
        if (x >= t.low && x <= t.high && IsLeadByte(static_cast<uint8_t>(h)))
          return true;
      }
      return false;
    };
    bool crosses = false;
    for (const auto &st : dfa.States())
      for (const auto &t : st.transitions)
        crosses = crosses || takesLf(t);
    required_ = needle.size() >= 2 && !crosses;
    if (required_) {
      finder_ = TByteFinder(needle);
      walk_.Build(dfa);
      // The needle is the last codes of every match when some run of them
      // the matches end with reads as it.
      const auto &ending = dfa.EndingCodes;
      for (size_t k = 1; k <= ending.size() && !endsWithNeedle_; ++k)
        endsWithNeedle_ =
            PlainNeedle({ending.end() - static_cast<std::ptrdiff_t>(k), ending.end()}) == needle;
      // The needle is the first codes of every match when the automaton
      // reads it, and nothing else, from its initial state.
      beginsWithNeedle_ = true;
      auto s = static_cast<size_t>(dfa.InitialState);
      for (RECode code : NeedleCodes(needle)) {
        const auto &st = dfa.States()[s];
        if (st.accepting || st.transitions.size() != 1 || st.transitions[0].low != code ||
            st.transitions[0].high != code) {
          beginsWithNeedle_ = false;
          break;
        }
        s = static_cast<size_t>(st.transitions[0].target);
      }
      // A NUL byte reads as a blank; line ends are never inside a line.
      std::bitset<128> inside;
      for (const auto &st : dfa.States())
        for (const auto &t : st.transitions)
          for (RECode c = t.low; c <= t.high && c < 128; ++c)
            inside.set(c);
      outside_ = ~inside;
      outside_[0] = !inside[' '];
      outside_.reset('\n');
      outside_.reset('\r');
    }
  }
  BuildClasses();
  Flush();
  if (!plain_)
    BuildStartFilter();
  if ((endsWithNeedle_ || beginsWithNeedle_) && walk_.Usable())
    BuildWitness();
}

void TGrepMatcher::BuildStartFilter() {
  // The bytes a character with one of these codes begins with in the buffer:
  // a blank also stands for NUL, and a line end that follows a character is
  // the LF or the CR of a CR LF pair. Codes no text yields are left out.
  auto firstBytes = [](unsigned low, unsigned high, bool afterChar, std::bitset<256> &out) {
    for (unsigned x = low; x <= std::min(high, 0xFFu); ++x) {
      if (x == 0 || x == '\r' || IsLeadByte(static_cast<uint8_t>(x)))
        continue;
      out.set(x);
      if (x == ' ')
        out.set(0);
      if (x == '\n' && afterChar)
        out.set('\r');
    }
    for (unsigned h = std::max(low, 0x100u) >> 8; h <= (high >> 8) && high >= 0x100; ++h)
      if (IsLeadByte(static_cast<uint8_t>(h)))
        out.set(h);
  };
  const auto &states = dfa_.States();
  for (const auto &t : states[dfa_.InitialState].transitions) {
    // One-byte characters: followed by the first byte of a character that
    // takes the attempt on, or by anything when it has matched already.
    std::bitset<256> singles, seconds;
    firstBytes(t.low, t.high < 0x100 ? t.high : 0xFF, false, singles);
    if (t.low < 0x100 && singles.any()) {
      if (states[t.target].accepting)
        seconds.set();
      for (const auto &n : states[t.target].transitions)
        firstBytes(n.low, n.high, true, seconds);
    }
    for (unsigned b = 0; b < 256; ++b)
      if (singles.test(b))
        for (unsigned c = 0; c < 256; ++c)
          if (seconds.test(c))
            starts_.Add(static_cast<uint8_t>(b), static_cast<uint8_t>(c));
    // Two-byte characters: exactly their two bytes.
    for (unsigned x = std::max<unsigned>(t.low, 0x100); x <= t.high && t.high >= 0x100; ++x) {
      if (IsLeadByte(static_cast<uint8_t>(x >> 8)))
        starts_.Add(static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x & 0xFF));
    }
  }
  starts_.Prepare();
  // Whether skipping pays off depends on the text; the scan measures it.
  startFilter_ = starts_.Fast();
}

void TGrepMatcher::BuildClasses() {
  // Bytes in one class act alike alone, as lead bytes and as trail bytes.
  std::bitset<257> bounds;
  for (int x : {0, 1, int('\n'), '\n' + 1, int('\r'), '\r' + 1, 0x81, 0xA0, 0xE0, 0xFD, 256})
    bounds.set(static_cast<size_t>(x));
  auto bound = [&](int x) { bounds.set(static_cast<size_t>(x)); };
  for (const auto &st : dfa_.States())
    for (const auto &t : st.transitions) {
      int lo = t.low, hi = t.high;
      if (lo < 0x100) {
        bound(lo);
        bound(std::min(hi, 0xFF) + 1);
      }
      if (hi >= 0x100) {
        int l = std::max(lo, 0x100);
        bound(l >> 8);
        bound((l >> 8) + 1);
        bound(hi >> 8);
        bound((hi >> 8) + 1);
        bound(l & 0xFF);
        bound((hi & 0xFF) + 1);
      }
    }
  std::vector<int> b;
  for (int x = 0; x <= 256; ++x)
    if (bounds.test(static_cast<size_t>(x)))
      b.push_back(x);
  nCls_ = static_cast<int>(b.size()) - 1;
  rep_.assign(nCls_, 0);
  isLead_.assign(nCls_, 0);
  for (int k = 0; k < nCls_; ++k) {
    rep_[k] = static_cast<uint8_t>(b[k]);
    isLead_[k] = IsLeadByte(static_cast<uint8_t>(b[k]));
    for (int x = b[k]; x < b[k + 1]; ++x)
      cls_[x] = static_cast<uint8_t>(k);
  }
  lfCls_ = cls_[uint8_t('\n')];
  crCls_ = cls_[uint8_t('\r')];
  nulCls_ = cls_[0];
}

void TGrepMatcher::Flush() {
  us_.clear();
  uIndex_.clear();
  byteU_.clear();
  byteLead_.clear();
  trans_.clear();
  startLf_ = kUnknown;
  RegisterU({}); // 0: no attempt under way
  idle_ = ByteState(0, -1);
}

int TGrepMatcher::RegisterU(std::vector<int> threads) {
  auto it = uIndex_.find(threads);
  if (it != uIndex_.end())
    return it->second;
  UState u;
  for (int t : threads)
    u.accepting = u.accepting || dfa_.States()[t].accepting;
  u.threads = threads;
  u.byteStates.assign(static_cast<size_t>(nCls_) + 1, kUnknown);
  us_.push_back(std::move(u));
  int id = static_cast<int>(us_.size()) - 1;
  uIndex_.emplace(std::move(threads), id);
  return id;
}

int TGrepMatcher::StepU(int u, RECode code, bool newAttempt) {
  std::vector<int> next;
  for (int t : us_[u].threads) {
    int n = dfa_.NextState(t, code);
    if (n >= 0)
      next.push_back(n);
  }
  if (newAttempt) {
    int n = dfa_.NextState(dfa_.InitialState, code);
    if (n >= 0)
      next.push_back(n);
  }
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());
  return RegisterU(std::move(next));
}

int32_t TGrepMatcher::ByteState(int u, int leadClass) {
  int32_t &slot = us_[u].byteStates[static_cast<size_t>(leadClass + 1)];
  if (slot != kUnknown)
    return slot;
  int32_t offset = static_cast<int32_t>(trans_.size());
  byteU_.push_back(u);
  byteLead_.push_back(leadClass);
  trans_.resize(trans_.size() + static_cast<size_t>(nCls_), kUnknown);
  us_[u].byteStates[static_cast<size_t>(leadClass + 1)] = offset;
  return offset;
}

int32_t TGrepMatcher::Compute(int32_t &s, int c) {
  if (byteU_.size() >= kMaxByteStates) {
    // Too many combinations of attempts: start the cache afresh.
    std::vector<int> threads = us_[byteU_[s / nCls_]].threads;
    int lead = byteLead_[s / nCls_];
    Flush();
    s = ByteState(RegisterU(std::move(threads)), lead);
  }
  int u = byteU_[s / nCls_];
  int lead = byteLead_[s / nCls_];
  int32_t result;
  if (c == lfCls_) {
    // A line end is an ordinary step unless an attempt goes on over it or a
    // match starts with it; those need the line bookkeeping of the scan.
    RECode code = lead < 0 ? RECode('\n') : static_cast<RECode>(rep_[lead] << 8 | '\n');
    bool matched = false;
    result = kLineEnd;
    if (!CanCross(u, code)) {
      int32_t start = LineStartState(code, matched);
      if (!matched)
        result = start;
    }
  } else if (lead < 0 && c == crCls_) {
    result = s; // the CR of a CR LF pair: the LF stands for both
  } else if (lead < 0 && isLead_[c]) {
    result = ByteState(u, c);
  } else {
    RECode code = lead < 0 ? (c == nulCls_ ? RECode(' ') : rep_[c])
                           : static_cast<RECode>(rep_[lead] << 8 | rep_[c]);
    int next = StepU(u, code, true);
    result = us_[next].accepting ? kMatch : ByteState(next, -1);
  }
  trans_[static_cast<size_t>(s + c)] = result;
  return result;
}

int32_t TGrepMatcher::LineStartState(RECode code, bool &matched) {
  if (code == '\n' && startLf_ != kUnknown) {
    matched = startLf_ == kMatch;
    return matched ? ByteState(0, -1) : startLf_;
  }
  int u = StepU(0, code, true);
  matched = us_[u].accepting;
  int32_t s = matched ? kMatch : ByteState(u, -1);
  if (code == '\n')
    startLf_ = s;
  return matched ? ByteState(0, -1) : s;
}

bool TGrepMatcher::CanCross(int u, RECode code) {
  UState &st = us_[u];
  if (st.threads.empty())
    return false;
  if (code == '\n' && st.crossesLf >= 0)
    return st.crossesLf;
  bool any = false;
  for (int t : st.threads)
    any = any || dfa_.NextState(t, code) >= 0;
  if (code == '\n')
    us_[u].crossesLf = any;
  return any;
}

bool TGrepMatcher::Continue(TTxtFile &file, int u, RECode code, size_t lfPos) {
  // Attempts of the ended line that go on past its end; no new ones start.
  std::vector<int> set;
  auto step = [&](RECode c) {
    std::vector<int> next;
    bool accept = false;
    for (int t : set) {
      int n = dfa_.NextState(t, c);
      if (n >= 0) {
        next.push_back(n);
        accept = accept || dfa_.States()[n].accepting;
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    set.swap(next);
    return accept;
  };
  set = us_[u].threads;
  if (step(code))
    return true;
  size_t q = lfPos + 1;
  while (!set.empty()) {
    while (file.Size() < q + 2 && !file.AtEnd())
      file.ReadMore();
    if (q >= file.Size())
      return false;
    const auto *d = reinterpret_cast<const unsigned char *>(file.Data());
    unsigned char b = d[q];
    RECode c;
    if (IsLeadByte(b)) {
      c = static_cast<RECode>(b << 8 | d[q + 1]);
      q += 2;
    } else if (b == '\r') {
      c = '\n'; // a CR left in the data is followed by LF
      q += 2;
    } else {
      c = b == 0 ? RECode(' ') : b;
      ++q;
    }
    if (step(c))
      return true;
  }
  return false;
}

void TGrepMatcher::Scan(TTxtFile &file, const Report &report) {
  head_.Clear();
  if (file.Size() == 0 && file.AtEnd())
    return;
  if (plain_)
    return ScanPlain(file, report);
  if (required_)
    return ScanRequired(file, report);
  // Line feeds are counted only when a line is needed: lineNo and lineStart
  // describe the line that holds position `counted`.
  int64_t lineNo = 1;
  size_t lineStart = 0, counted = 0, p = 0;
  const char *buf = file.Data();
  auto sync = [&](size_t to) {
    size_t n = CountByte(buf + counted, to - counted, '\n');
    if (n) {
      lineNo += static_cast<int64_t>(n);
      auto *lf = static_cast<const char *>(::memrchr(buf + counted, '\n', to - counted));
      lineStart = static_cast<size_t>(lf - buf) + 1;
      head_.Clear();
    }
    counted = to;
  };
  bool pending = false;                      // the current line holds a match: report it at its end
  int32_t s = LineStartState('\n', pending); // the LF before the first line
  // While no attempt is under way the text is skipped up to the next pair of
  // bytes that can begin a match, as long as such pairs are not too frequent.
  SkipGauge gauge{startFilter_};
  for (;;) {
    // A line that is not whole yet is followed as far as it is in, while its
    // bytes are fresh in the cache.
    buf = file.Data();
    size_t end = file.SettledEnd();
    while (p < end) {
      if (pending) {
        const void *lf = std::memchr(buf + p, '\n', end - p);
        if (!lf) {
          p = end;
          break;
        }
        p = static_cast<size_t>(static_cast<const char *>(lf) - buf);
      } else {
        if (gauge.on && s == idle_) {
          p = SkipIdle(buf, p, end, gauge);
          if (p == end)
            break;
        }
        const auto *q = reinterpret_cast<const uint8_t *>(buf) + p;
        const auto *e = reinterpret_cast<const uint8_t *>(buf) + end;
        int32_t nx = gauge.on ? Follow<true>(trans_.data(), cls_, s, q, e, idle_)
                              : Follow<false>(trans_.data(), cls_, s, q, e, idle_);
        p = static_cast<size_t>(q - reinterpret_cast<const uint8_t *>(buf));
        if (nx >= 0)
          continue;
        nx = nx == kUnknown ? Compute(s, cls_[*q]) : nx;
        if (nx >= 0) {
          s = nx;
          ++p;
          continue;
        }
        if (nx == kMatch) {
          sync(++p);
          pending = true;
          continue;
        }
      }
      // p is on the LF that ends the current line.
      sync(p);
      RECode code;
      if (pending) {
        bool afterLead = LeadRunBefore(buf, lineStart, p) % 2 == 1;
        code = afterLead ? static_cast<RECode>(uint8_t(buf[p - 1]) << 8 | '\n') : RECode('\n');
        pending = false;
        report(lineNo, head_.Text(file, lineStart, p));
      } else {
        int u = byteU_[s / nCls_];
        int lead = byteLead_[s / nCls_];
        code = lead < 0 ? RECode('\n') : static_cast<RECode>(rep_[lead] << 8 | '\n');
        if (CanCross(u, code)) {
          bool found = Continue(file, u, code, p);
          buf = file.Data();
          end = file.SettledEnd();
          if (found)
            report(lineNo, head_.Text(file, lineStart, p));
        }
      }
      if (file.AtEnd() && p + 1 == file.Size())
        return; // the file's last LF begins no line
      ++lineNo;
      lineStart = counted = ++p;
      head_.Clear();
      s = LineStartState(code, pending);
    }
    sync(end);
    if (file.AtEnd())
      return;
    // The state carries what the line's bytes before p meant; a lead byte
    // stays so that the buffer begins at a character boundary.
    size_t dropped = DropRead(file, lineStart, p - LeadRunBefore(buf, lineStart, p) % 2);
    p -= dropped;
    counted -= dropped;
    lineStart = 0;
    file.ReadMore();
  }
}

size_t TGrepMatcher::SkipIdle(const char *buf, size_t p, size_t to, SkipGauge &gauge) {
  for (;;) {
    const char *hit = starts_.Find(buf + p, to - p);
    size_t h = hit ? static_cast<size_t>(hit - buf) : to;
    gauge.Count(h - p);
    // A pair that begins on a trail byte begins no character; the end of a
    // line that is not whole yet may fall between a lead byte and its trail.
    size_t trail = LeadRunBefore(buf, p, h) % 2;
    if (!hit)
      return to - trail;
    if (trail == 0)
      return h;
    p = h + 1;
  }
}

bool TGrepMatcher::Step(const char *buf, size_t &pos, size_t to, int32_t &s, size_t idleAfter,
                        SkipGauge &gauge) {
  size_t p = pos;
  bool matched = false;
  while (p < to) {
    if (s == idle_) {
      if (p > idleAfter)
        break;
      if (gauge.on) {
        p = SkipIdle(buf, p, to, gauge);
        if (p == to)
          break;
      }
    }
    uint8_t c = cls_[static_cast<uint8_t>(buf[p])];
    int32_t nx = trans_[static_cast<size_t>(s + c)];
    if (nx == kUnknown)
      nx = Compute(s, c);
    ++p;
    if (nx == kMatch) {
      matched = true;
      break;
    }
    s = nx;
  }
  pos = p;
  return matched;
}

bool TGrepMatcher::LineMatches(const char *buf, size_t from, size_t to, SkipGauge &gauge) {
  // No match goes over a line end here, so each line starts afresh.
  int32_t s = idle_;
  return Step(buf, from, to, s, to, gauge);
}

namespace {
// The walk back costs a step over a set of automaton states per character:
// worth it for small automata and near the needle only.
constexpr size_t kMaxWalkStates = 1024, kMaxWalkTransitions = 16384, kMaxWalkBytes = 4096;
// Bytes before a needle that the automaton steps through quicker than the
// walk back goes over them.
constexpr size_t kStepToNeedle = 256;
} // namespace

void TBackWalk::Build(const TRE_DFA &dfa) {
  const auto &states = dfa.States();
  size_t moves = 0;
  for (const auto &st : states)
    moves += st.transitions.size();
  incoming_.clear();
  if (states.size() > kMaxWalkStates || moves > kMaxWalkTransitions)
    return;
  incoming_.assign(states.size(), {});
  accepting_.clear();
  bounds_.clear();
  for (size_t p = 0; p < states.size(); ++p) {
    for (const auto &t : states[p].transitions) {
      incoming_[static_cast<size_t>(t.target)].push_back({t.low, t.high, static_cast<int>(p)});
      bounds_.push_back(t.low);
      bounds_.push_back(uint32_t(t.high) + 1);
    }
    if (states[p].accepting)
      accepting_.push_back(static_cast<int>(p));
  }
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
  classes_ = bounds_.size() + 1;
  auto classOf = [this](uint32_t code) {
    return static_cast<uint32_t>(std::upper_bound(bounds_.begin(), bounds_.end(), code) -
                                 bounds_.begin());
  };
  classOf_.clear();
  for (uint32_t high = 0; high < 256; ++high) {
    const uint32_t first = classOf(high << 8);
    if (first == classOf(high << 8 | 0xFF)) {
      blockClass_[high] = first; // classes are runs of codes
      continue;
    }
    blockClass_[high] = kSplit | static_cast<uint32_t>(classOf_.size() >> 8);
    for (uint32_t low = 0; low < 256; ++low)
      classOf_.push_back(classOf(high << 8 | low));
  }
  // The table of moves stays within a MB or so, however many classes.
  maxSets_ = std::max<size_t>(4, (size_t(1) << 18) / classes_);
  initialState_ = dfa.InitialState;
  mark_.assign(states.size(), 0);
  stamp_ = 0;
  Flush();
}

void TBackWalk::Flush() {
  ++flushes_;
  sets_.clear();
  index_.clear();
  initial_.clear();
  moves_.clear();
  std::vector<int> any(incoming_.size());
  for (size_t q = 0; q < any.size(); ++q)
    any[q] = static_cast<int>(q);
  // Both first, at fixed places, even when they are the same set.
  for (auto *set : {&any, &accepting_}) {
    sets_.push_back(*set);
    initial_.push_back(std::binary_search(set->begin(), set->end(), initialState_));
    moves_.resize(moves_.size() + classes_, kUnknown);
  }
  index_.emplace(any, kAny);
}

int32_t TBackWalk::Register(std::vector<int> set) {
  if (auto it = index_.find(set); it != index_.end())
    return it->second;
  if (sets_.size() >= maxSets_)
    Flush();
  const auto id = static_cast<int32_t>(sets_.size());
  initial_.push_back(std::binary_search(set.begin(), set.end(), initialState_));
  moves_.resize(moves_.size() + classes_, kUnknown);
  index_.emplace(set, id);
  sets_.push_back(std::move(set));
  return id;
}

int32_t TBackWalk::Move(size_t cls) {
  // Every code of the class moves alike: its lowest stands for it.
  const auto code = static_cast<RECode>(cls == 0 ? 0 : bounds_[cls - 1]);
  if (++stamp_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    stamp_ = 1;
  }
  std::vector<int> next;
  for (int q : sets_[static_cast<size_t>(at_)])
    for (const auto &in : incoming_[static_cast<size_t>(q)])
      if (in.low <= code && code <= in.high && mark_[static_cast<size_t>(in.from)] != stamp_) {
        mark_[static_cast<size_t>(in.from)] = stamp_;
        next.push_back(in.from);
      }
  std::sort(next.begin(), next.end());
  const auto from = static_cast<size_t>(at_);
  const uint32_t flushes = flushes_;
  const int32_t to = next.empty() ? kNone : Register(std::move(next));
  if (flushes == flushes_) // else no row is left for the set walked from
    moves_[from * classes_ + cls] = to;
  return to;
}

size_t TGrepMatcher::EarliestStart(const char *buf, size_t from, size_t h, bool idleFrom) {
  if (!walk_.Usable())
    return from;
  // A needle found on a trail byte: its character begins one byte earlier.
  size_t x = h - LeadRunBefore(buf, from, h) % 2;
  // Every match of the line holds a needle at or after h, so it is under way
  // at x: the text from its start to x leads the automaton from its initial
  // state to some state. Walking back from every state, wherever the walk
  // holds the initial state, a match may begin.
  walk_.FromAny();
  size_t earliest = x;
  const auto *d = reinterpret_cast<const unsigned char *>(buf);
  while (x > from) {
    if (h - x > kMaxWalkBytes)
      return from;
    // The character that ends at x. A byte outside the lead range ends a
    // character, so the lead-range run before a boundary pairs up evenly: a
    // lead-range byte before x is a trail. Only a byte outside the range needs
    // the run before it, so no run is walked once per step.
    RECode code;
    if (!zy::IsSjisLeadByte(d[x - 1]) && LeadRunBefore(buf, from, x - 1) % 2 == 0) {
      code = d[x - 1] == 0 ? RECode(' ') : d[x - 1];
      x -= 1;
    } else {
      code = static_cast<RECode>(d[x - 2] << 8 | d[x - 1]);
      x -= 2;
    }
    if (!walk_.Step(code))
      return earliest;
    if (walk_.AtInitial())
      earliest = x;
  }
  // Attempts under way at `from` may go on to h.
  return idleFrom ? earliest : from;
}

namespace {
// A code of the range that bytes in the buffer read as: no line end, no NUL
// (read as a blank), no lone lead byte, no pair that is no character; -1
// when there is none.
int32_t ReadableCode(unsigned low, unsigned high) {
  for (unsigned c = low; c <= std::min(high, 0xFFu); ++c)
    if (c != 0 && c != '\n' && c != '\r' && !IsLeadByte(static_cast<uint8_t>(c)))
      return static_cast<int32_t>(c);
  for (unsigned lead = std::max(low, 0x100u) >> 8; high >= 0x100 && lead <= high >> 8; ++lead) {
    if (!IsLeadByte(static_cast<uint8_t>(lead)))
      continue;
    for (unsigned c = std::max(low, lead << 8 | 0x40); c <= std::min(high, lead << 8 | 0xFC); ++c)
      if ((c & 0xFF) != 0x7F)
        return static_cast<int32_t>(c);
  }
  return -1;
}

// Bytes of a line walked over to decide it unconverted; a line that needs
// more is converted.
constexpr size_t kMaxJudgeBytes = 1024;

// The code the alphabet converts the character c (not ASCII) to, as the scan
// reads it; false when the scan would read its bytes otherwise.
inline bool CodeOfChar(const TSjisAlphabet &alphabet, int32_t c, RECode &code) {
  const unsigned k = alphabet.CodeOfChar(static_cast<char32_t>(c));
  if (k > 0xFF ? !IsLeadByte(static_cast<uint8_t>(k >> 8)) || (k & 0xFF) < 0x40
               : k == 0 || k == '\n' || k == '\r' || IsLeadByte(static_cast<uint8_t>(k)))
    return false;
  code = static_cast<RECode>(k);
  return true;
}

// For a pattern whose every match ends with the needle and stays within a
// line: a line holds a match when, walking back from the end of one of its
// needles over the codes its characters convert to, the initial state is
// among the states that lead to acceptance from there.
class TNeedleEndJudge final : public TUtf8LineJudge {
public:
  TNeedleEndJudge(const TBackWalk &walk, const TSjisAlphabet &alphabet, const TByteFinder &needle,
                  std::vector<RECode> needleCodes)
      : walk_(walk), alphabet_(alphabet), needle_(needle), needleCodes_(std::move(needleCodes)) {}

  Verdict Judge(const char *line, const char *end, const char *hit) override {
    const auto *l = reinterpret_cast<const unsigned char *>(line);
    size_t budget = kMaxJudgeBytes;
    // Every needle, overlapping ones too: a match may end at any of them.
    for (const char *h = hit; h; h = needle_.Find(h + 1, static_cast<size_t>(end - h - 1))) {
      if (const Verdict v = ToNeedleStart(); v != Verdict::Unknown)
        return v;
      const unsigned char *x = l + (h - line);
      // No match begins before the line's start: none takes its line end.
      while (x > l) {
        const unsigned char *after = x;
        RECode code;
        if (!CodeBefore(l, x, code) || static_cast<size_t>(after - x) > budget)
          return Verdict::Unknown;
        budget -= static_cast<size_t>(after - x);
        if (!walk_.Step(code))
          break;
        if (walk_.AtInitial())
          return Verdict::Match;
      }
    }
    return Verdict::NoMatch;
  }

private:
  // Sets the walk to where it stands at a needle's start, having set out
  // from acceptance at its end: the same for every needle, so walked once
  // while the walk keeps its sets. A match or none already there decides
  // the line.
  Verdict ToNeedleStart() {
    if (start_ >= 0 && walk_.Flushes() == startFlushes_) {
      walk_.Return(start_);
      return startVerdict_;
    }
    walk_.FromAccepting();
    startVerdict_ = Verdict::Unknown;
    for (auto c = needleCodes_.rbegin();
         c != needleCodes_.rend() && startVerdict_ == Verdict::Unknown; ++c)
      if (!walk_.Step(*c))
        startVerdict_ = Verdict::NoMatch;
      else if (walk_.AtInitial())
        startVerdict_ = Verdict::Match;
    start_ = walk_.Position();
    startFlushes_ = walk_.Flushes();
    return startVerdict_;
  }

  // The code of the character that ends at x, x moved to its start, as the
  // alphabet converts it; false when the bytes before x end no well-formed
  // character or it converts to a byte the scan reads otherwise. A byte that
  // begins no well-formed character stands alone, so every byte below 0x80
  // or from 0xC0 up begins a character as the whole line is read.
  bool CodeBefore(const unsigned char *line, const unsigned char *&x, RECode &code) const {
    const unsigned char *p = x - 1;
    if (*p < 0x80) {
      code = *p == 0 ? RECode(' ') : *p;
      x = p;
      return true;
    }
    int32_t c;
    if (x - line >= 3 && p[-2] - 0xE1u <= 0xEFu - 0xE1u &&
        ((p[-1] ^ 0x80u) | (*p ^ 0x80u)) < 0x40 && (p[-2] != 0xED || p[-1] < 0xA0)) {
      // The three-byte forms that are neither overlong nor a surrogate, as
      // most are: no other checks.
      p -= 2;
      c = static_cast<int32_t>((p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
    } else {
      while (p > line && x - p < 4 && (*p & 0xC0) == 0x80)
        --p;
      size_t read;
      c = zy::ReadUtf8Char(p, static_cast<size_t>(x - p), read);
      if (c < 0 || read != static_cast<size_t>(x - p))
        return false;
    }
    if (!CodeOfChar(alphabet_, c, code))
      return false;
    x = p;
    return true;
  }

  TBackWalk walk_;
  const TSjisAlphabet &alphabet_;
  TByteFinder needle_;
  std::vector<RECode> needleCodes_;
  int32_t start_ = -1;
  uint32_t startFlushes_ = 0;
  Verdict startVerdict_ = Verdict::Unknown;
};

// For a pattern whose every match begins with the needle and stays within a
// line: a line holds a match when the automaton, run from one of its needles
// over the codes its characters convert to, accepts.
class TNeedleStartJudge final : public TUtf8LineJudge {
public:
  // afterNeedle: the state the needle leads to.
  TNeedleStartJudge(const TRE_DFA &dfa, const TSjisAlphabet &alphabet, const TByteFinder &needle,
                    int afterNeedle)
      : dfa_(dfa), alphabet_(alphabet), needle_(needle), afterNeedle_(afterNeedle) {}

  Verdict Judge(const char *, const char *end, const char *hit) override {
    const auto *e = reinterpret_cast<const unsigned char *>(end);
    if (dfa_.States()[static_cast<size_t>(afterNeedle_)].accepting)
      return Verdict::Match; // the needle is a match
    const size_t m = needle_.Needle().size();
    size_t budget = kMaxJudgeBytes;
    // Every needle, overlapping ones too: a match may begin at any of them.
    for (const char *h = hit; h; h = needle_.Find(h + 1, static_cast<size_t>(end - h - 1))) {
      int s = afterNeedle_;
      // No match goes on past the line's end: none takes it.
      for (const auto *x = reinterpret_cast<const unsigned char *>(h) + m; x < e;) {
        size_t len = 1;
        RECode code;
        if (*x < 0x80) {
          code = *x == 0 ? RECode(' ') : *x;
        } else {
          const int32_t c = zy::ReadUtf8Char(x, static_cast<size_t>(e - x), len);
          if (c < 0 || !CodeOfChar(alphabet_, c, code))
            return Verdict::Unknown;
        }
        if (len > budget)
          return Verdict::Unknown;
        budget -= len;
        x += len;
        s = dfa_.NextState(s, code);
        if (s < 0)
          break;
        if (dfa_.States()[static_cast<size_t>(s)].accepting)
          return Verdict::Match;
      }
    }
    return Verdict::NoMatch;
  }

private:
  const TRE_DFA &dfa_;
  const TSjisAlphabet &alphabet_;
  TByteFinder needle_;
  int afterNeedle_;
};
} // namespace

void TGrepMatcher::BuildWitness() {
  // The shortest way from the initial state to an accepting one over codes
  // the buffer can hold.
  const auto &states = dfa_.States();
  const int initial = dfa_.InitialState;
  std::vector<int> via(states.size(), -1); // the state each was first reached from
  std::vector<RECode> by(states.size());   // and the code it was reached by
  std::vector<int> queue{initial};
  via[static_cast<size_t>(initial)] = initial;
  int found = -1;
  for (size_t k = 0; k < queue.size() && found < 0; ++k)
    for (const auto &t : states[static_cast<size_t>(queue[k])].transitions) {
      const int32_t code = ReadableCode(t.low, t.high);
      if (via[static_cast<size_t>(t.target)] >= 0 || code < 0)
        continue;
      via[static_cast<size_t>(t.target)] = queue[k];
      by[static_cast<size_t>(t.target)] = static_cast<RECode>(code);
      queue.push_back(t.target);
      if (states[static_cast<size_t>(t.target)].accepting) {
        found = t.target;
        break;
      }
    }
  if (found < 0)
    return;
  std::vector<RECode> codes;
  for (int q = found; q != initial; q = via[static_cast<size_t>(q)])
    codes.push_back(by[static_cast<size_t>(q)]);
  std::string line;
  for (auto c = codes.rbegin(); c != codes.rend(); ++c) {
    if (*c > 0xFF)
      line += static_cast<char>(*c >> 8);
    line += static_cast<char>(*c & 0xFF);
  }
  // It stands for lines the scan is to report: it must be one.
  SkipGauge gauge{startFilter_};
  if (finder_.Find(line.data(), line.size()) && LineMatches(line.data(), 0, line.size(), gauge))
    witness_ = std::move(line);
}

std::unique_ptr<TUtf8LineJudge> TGrepMatcher::MakeUtf8Judge(const TSjisAlphabet &alphabet,
                                                            const TByteFinder &utf8Needle) const {
  if (witness_.empty() || utf8Needle.Needle().empty())
    return nullptr;
  const std::vector<RECode> codes = NeedleCodes(finder_.Needle());
  if (endsWithNeedle_)
    return std::make_unique<TNeedleEndJudge>(walk_, alphabet, utf8Needle, codes);
  int s = dfa_.InitialState;
  for (RECode code : codes)
    s = dfa_.NextState(s, code);
  return std::make_unique<TNeedleStartJudge>(dfa_, alphabet, utf8Needle, s);
}

bool TGrepMatcher::NeedleAt(const char *buf, size_t p, size_t end) const {
  const std::string &needle = finder_.Needle();
  return p + needle.size() <= end && std::memcmp(buf + p, needle.data(), needle.size()) == 0;
}

bool TGrepMatcher::FollowLongLine(LongLine &l, const char *buf, size_t to, bool whole,
                                  SkipGauge &gauge) {
  for (;;) {
    switch (l.phase) {
    case LongLine::Matched:
      l.pos = l.known = to;
      return true;
    case LongLine::Run: {
      size_t pos = l.known;
      if (Step(buf, pos, to, l.state, l.needle, gauge)) {
        l.phase = LongLine::Matched;
        continue;
      }
      l.pos = l.known = pos;
      if (pos == to)
        return false;
      // Every attempt that took in the needle is over: any match to come
      // holds a needle further on.
      l.phase = LongLine::Seek;
      continue;
    }
    case LongLine::Seek: {
      size_t r = FollowUnfinishedLine(buf, l.pos, to);
      bool needle = NeedleAt(buf, r, to);
      if (!needle && whole)
        return false;
      size_t e = EarliestStart(buf, l.known, r, l.state == idle_);
      if (e != l.known)
        l.state = idle_;
      if (needle) {
        l.known = l.pos = e;
        l.needle = r;
        l.phase = LongLine::Run;
        continue;
      }
      // The bytes before r are to be dropped: the state at r is wanted.
      if (Step(buf, e, r, l.state, r, gauge)) {
        l.phase = LongLine::Matched;
        continue;
      }
      l.known = l.pos = r;
      return false;
    }
    }
  }
}

void TGrepMatcher::ScanRequired(TTxtFile &file, const Report &report) {
  SkipGauge gauge{startFilter_};
  LongLine longLine;
  int64_t lineNo = 1;
  size_t lineStart = 0, p = 0; // p: a line start; lineNo counts the LFs before it
  for (;;) {
    const char *buf = file.Data();
    size_t end = file.CompleteEnd();
    if (longLine.on && end > 0) {
      auto *lf =
          static_cast<const char *>(std::memchr(buf + longLine.pos, '\n', end - longLine.pos));
      size_t lfPos = static_cast<size_t>(lf - buf);
      if (FollowLongLine(longLine, buf, lfPos, true, gauge))
        report(lineNo, head_.Text(file, lineStart, lfPos));
      longLine.on = false;
      head_.Clear();
      ++lineNo;
      lineStart = p = lfPos + 1;
    }
    while (!longLine.on && p < end) {
      const char *hit = finder_.Find(buf + p, end - p);
      size_t h = hit ? static_cast<size_t>(hit - buf) : end;
      if (h > p) {
        lineNo += static_cast<int64_t>(CountByte(buf + p, h - p, '\n'));
        const char *lf = FindLastByte(buf + p, h - p, '\n');
        if (lf)
          lineStart = static_cast<size_t>(lf - buf) + 1;
      }
      if (!hit) {
        p = end;
        break;
      }
      const char *lf = FindByte(buf + h, end - h, '\n');
      size_t lfPos = static_cast<size_t>(lf - buf);
      // A short way to the needle is quicker stepped through than walked back.
      // The line a UTF-8 one known to match was read as matches as it is.
      const bool witness = lfPos - lineStart == witness_.size() &&
                           std::memcmp(buf + lineStart, witness_.data(), witness_.size()) == 0;
      const size_t from =
          h - lineStart <= kStepToNeedle ? lineStart : EarliestStart(buf, lineStart, h);
      if (witness || LineMatches(buf, from, lfPos, gauge))
        report(lineNo, StripLineEnd(buf, lineStart, lfPos));
      ++lineNo;
      lineStart = p = lfPos + 1;
    }
    if (file.AtEnd())
      return;
    const size_t settled = file.SettledEnd();
    size_t keep = lineStart;
    if (!longLine.on) {
      p = FollowUnfinishedLine(buf, p, settled);
      if (settled - lineStart > LongLineBytes(file))
        longLine = {true, LongLine::Seek, p, lineStart, idle_, 0};
    }
    if (longLine.on) {
      FollowLongLine(longLine, buf, settled, false, gauge);
      keep = std::min(longLine.pos, longLine.known);
      keep -= LeadRunBefore(buf, lineStart, keep) % 2;
    }
    size_t dropped = DropRead(file, lineStart, keep);
    auto shift = [dropped](size_t &x) { x = x > dropped ? x - dropped : 0; };
    for (size_t *x : {&p, &longLine.pos, &longLine.known, &longLine.needle})
      shift(*x);
    lineStart = 0;
    file.ReadMore();
  }
}

size_t TGrepMatcher::FollowUnfinishedLine(const char *buf, size_t p, size_t settled) {
  const size_t m = finder_.Needle().size();
  while (p + m <= settled) {
    const char *hit = finder_.Find(buf + p, settled - p);
    if (!hit)
      break;
    size_t h = static_cast<size_t>(hit - buf);
    if (LeadRunBefore(buf, p, h) % 2 == 0)
      return h;
    p = h + 1; // a trail byte: the next character starts after it
  }
  if (settled >= m && settled - (m - 1) > p) {
    size_t q = settled - (m - 1); // a needle that is only partly in starts here at the earliest
    p = std::max(p, q - LeadRunBefore(buf, p, q) % 2);
  }
  return p;
}

void TGrepMatcher::ScanPlain(TTxtFile &file, const Report &report) {
  int64_t lineNo = 1;
  size_t lineStart = 0, p = 0; // p: a character boundary; lineStart: its line's start
  // The current line is long (see LongLineBytes); it holds the needle.
  bool longLine = false, matched = false;
  for (;;) {
    const char *buf = file.Data();
    size_t end = file.CompleteEnd();
    if (longLine && end > 0) {
      auto *lf = static_cast<const char *>(std::memchr(buf + p, '\n', end - p));
      size_t lfPos = static_cast<size_t>(lf - buf);
      if (matched || NeedleAt(buf, FollowUnfinishedLine(buf, p, lfPos), lfPos))
        report(lineNo, head_.Text(file, lineStart, lfPos));
      longLine = matched = false;
      head_.Clear();
      ++lineNo;
      lineStart = p = lfPos + 1;
    }
    while (p < end) {
      const char *hit = finder_.Find(buf + p, end - p);
      size_t h = hit ? static_cast<size_t>(hit - buf) : end;
      if (h > p) {
        lineNo += static_cast<int64_t>(CountByte(buf + p, h - p, '\n'));
        const char *lf = FindLastByte(buf + p, h - p, '\n');
        if (lf)
          lineStart = static_cast<size_t>(lf - buf) + 1;
      }
      if (!hit) {
        p = end;
        break;
      }
      if (LeadRunBefore(buf, std::max(p, lineStart), h) % 2 == 1) {
        p = h + 1; // a trail byte: the next character starts after it
        continue;
      }
      const char *lf = FindByte(buf + h, end - h, '\n');
      size_t lfPos = static_cast<size_t>(lf - buf);
      report(lineNo, StripLineEnd(buf, lineStart, lfPos));
      ++lineNo;
      lineStart = p = lfPos + 1;
    }
    if (file.AtEnd())
      return;
    const size_t settled = file.SettledEnd();
    longLine = longLine || settled - lineStart > LongLineBytes(file);
    if (!matched) {
      p = FollowUnfinishedLine(buf, p, settled);
      matched = longLine && NeedleAt(buf, p, settled);
    }
    if (matched)
      p = settled - LeadRunBefore(buf, lineStart, settled) % 2; // only the line's end is sought
    size_t dropped = DropRead(file, lineStart, longLine ? p : lineStart);
    p -= dropped;
    lineStart = 0;
    file.ReadMore();
  }
}

} // namespace zy::search
