#include "GrepMatcher.h"

#include "lib/platform/SjisCodec.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace zy::search {

namespace {

bool IsLeadByte(unsigned char c) { return zy::IsSjisLeadByte(c); }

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

} // namespace

TGrepMatcher::TGrepMatcher(const TRE_DFA &dfa) : dfa_(dfa) {
  if (dfa.IsPlainString) {
    needle_ = PlainNeedle(dfa.PlainCodes);
    plain_ = !needle_.empty();
  }
  BuildClasses();
  Flush();
}

void TGrepMatcher::BuildClasses() {
  // Bytes in one class act alike alone, as lead bytes and as trail bytes.
  std::set<int> bounds{0, 1, '\n', '\n' + 1, '\r', '\r' + 1, 0x81, 0xA0, 0xE0, 0xFD, 256};
  for (const auto &st : dfa_.States())
    for (const auto &t : st.transitions) {
      int lo = t.low, hi = t.high;
      if (lo < 0x100) {
        bounds.insert(lo);
        bounds.insert(std::min(hi, 0xFF) + 1);
      }
      if (hi >= 0x100) {
        int l = std::max(lo, 0x100);
        bounds.insert(l >> 8);
        bounds.insert((l >> 8) + 1);
        bounds.insert(hi >> 8);
        bounds.insert((hi >> 8) + 1);
        bounds.insert(l & 0xFF);
        bounds.insert((hi & 0xFF) + 1);
      }
    }
  std::vector<int> b(bounds.begin(), bounds.end());
  nCls_ = static_cast<int>(b.size()) - 1;
  rep_.assign(nCls_, 0);
  isLead_.assign(nCls_, 0);
  for (int k = 0; k < nCls_; ++k) {
    rep_[k] = static_cast<uint8_t>(b[k]);
    isLead_[k] = IsLeadByte(static_cast<uint8_t>(b[k]));
    for (int x = b[k]; x < b[k + 1]; ++x)
      cls_[x] = static_cast<uint8_t>(k);
  }
  lfCls_ = cls_['\n'];
  crCls_ = cls_['\r'];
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
  trans_[static_cast<size_t>(offset + lfCls_)] = kLineEnd;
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
    result = kLineEnd;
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
  if (file.Size() == 0 && file.AtEnd())
    return;
  if (plain_) {
    ScanPlain(file, report);
    return;
  }
  int64_t lineNo = 1;
  size_t lineStart = 0, p = 0;
  bool pending = false; // the current line holds a match: report it at its end
  int32_t s = LineStartState('\n', pending); // the LF before the first line
  for (;;) {
    const char *buf = file.Data();
    size_t end = file.CompleteEnd();
    while (p < end) {
      if (pending) {
        const void *lf = std::memchr(buf + p, '\n', end - p);
        p = static_cast<size_t>(static_cast<const char *>(lf) - buf);
      } else {
        const auto *q = reinterpret_cast<const uint8_t *>(buf) + p;
        const auto *e = reinterpret_cast<const uint8_t *>(buf) + end;
        const int32_t *t = trans_.data();
        const uint8_t *cls = cls_;
        int32_t nx = 0;
        while (q < e) {
          nx = t[s + cls[*q]];
          if (nx < 0)
            break;
          s = nx;
          ++q;
        }
        p = static_cast<size_t>(q - reinterpret_cast<const uint8_t *>(buf));
        if (p == end)
          break;
        if (nx == kUnknown)
          nx = Compute(s, cls_[*q]);
        if (nx >= 0) {
          s = nx;
          ++p;
          continue;
        }
        if (nx == kMatch) {
          pending = true;
          ++p;
          continue;
        }
      }
      // p is on a LF: the current line ends here.
      RECode code;
      if (pending) {
        bool afterLead = LeadRunBefore(buf, lineStart, p) % 2 == 1;
        code = afterLead ? static_cast<RECode>(uint8_t(buf[p - 1]) << 8 | '\n') : RECode('\n');
        pending = false;
        report(lineNo, StripLineEnd(buf, lineStart, p));
      } else {
        int u = byteU_[s / nCls_];
        int lead = byteLead_[s / nCls_];
        code = lead < 0 ? RECode('\n') : static_cast<RECode>(rep_[lead] << 8 | '\n');
        if (CanCross(u, code)) {
          bool found = Continue(file, u, code, p);
          buf = file.Data();
          end = file.CompleteEnd();
          if (found)
            report(lineNo, StripLineEnd(buf, lineStart, p));
        }
      }
      if (file.AtEnd() && p + 1 == file.Size())
        return; // the file's last LF begins no line
      ++lineNo;
      lineStart = ++p;
      s = LineStartState(code, pending);
    }
    if (file.AtEnd())
      return;
    file.Discard(lineStart);
    p -= lineStart;
    lineStart = 0;
    file.ReadMore();
  }
}

void TGrepMatcher::ScanPlain(TTxtFile &file, const Report &report) {
  int64_t lineNo = 1;
  size_t lineStart = 0, p = 0, counted = 0; // LFs before `counted` are in lineNo
  auto countTo = [&](const char *buf, size_t to) {
    for (size_t i = counted; i < to; ++i)
      if (buf[i] == '\n') {
        ++lineNo;
        lineStart = i + 1;
      }
    counted = to;
  };
  for (;;) {
    const char *buf = file.Data();
    size_t end = file.CompleteEnd();
    while (p < end) {
      const void *hit = ::memmem(buf + p, end - p, needle_.data(), needle_.size());
      if (!hit) {
        p = end;
        break;
      }
      size_t h = static_cast<size_t>(static_cast<const char *>(hit) - buf);
      if (LeadRunBefore(buf, p, h) % 2 == 1) {
        p = h + 1; // a trail byte: the next character starts after it
        continue;
      }
      countTo(buf, h);
      const void *lf = std::memchr(buf + h, '\n', end - h);
      size_t lfPos = static_cast<size_t>(static_cast<const char *>(lf) - buf);
      report(lineNo, StripLineEnd(buf, lineStart, lfPos));
      p = lfPos + 1;
      countTo(buf, p);
    }
    countTo(buf, end);
    if (file.AtEnd())
      return;
    file.Discard(lineStart);
    p -= lineStart;
    counted -= lineStart;
    lineStart = 0;
    file.ReadMore();
  }
}

} // namespace zy::search
