#include "BvLayout.h"

#include <QFontMetrics>
#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zy {

namespace {

// Lines laid out between two looks at a stop flag.
constexpr int kStepLines = 1 << 16;

} // namespace

TBvMeasurer::~TBvMeasurer() = default;

void TBvMeasurer::ForgetUserCodes() {
  for (unsigned lead = 0xF0; lead <= 0xF9; ++lead)
    for (unsigned code = lead << 8 | 0x40; code < (lead << 8 | 0xFD); ++code)
      cache_[code].store(-1, std::memory_order_relaxed);
}

const TSjisUserCodes &TBvMeasurer::Codes() const {
  static const TSjisUserTable none;
  return codes_ ? *codes_ : none;
}

const QString &BvCharText(unsigned code, const TSjisUserCodes &codes) {
  code &= 0xFFFF;
  if (const int n = SjisUserIndex(code); n >= 0) {
    // Cheap without iconv, and the text's own: not cached.
    thread_local QString text;
    const char32_t given = codes.CharOf(code);
    const char32_t c = given ? given : char32_t(0xE000 + n);
    text = QString::fromUcs4(&c, 1);
    return text;
  }
  // Texts are measured on worker threads too. An entry, once made, is never
  // written again, so its reference stays good outside the lock.
  static std::mutex mutex;
  static std::vector<QString> texts(65536);
  static std::vector<bool> known(65536, false);
  const std::lock_guard lock(mutex);
  if (!known[code]) {
    char bytes[2];
    std::size_t n = 0;
    if (code > 0xFF)
      bytes[n++] = static_cast<char>(code >> 8);
    bytes[n++] = static_cast<char>(code & 0xFF);
    texts[code] = QString::fromStdString(SjisToUtf8Plain(std::string_view(bytes, n)));
    known[code] = true;
  }
  return texts[code];
}

TBvFontMeasurer::TBvFontMeasurer(const QFont &font) : font_(font) {
  QFontMetrics fm(font_);
  lineHeight_ = std::max(1, fm.height() + std::max(fm.leading(), 0));
}

int TBvFontMeasurer::CharAdvance(unsigned code) {
  return std::max(0, QFontMetrics(font_).horizontalAdvance(BvCharText(code, Codes())));
}

namespace {

// The width of text, advance(code) giving each character's. With
// Known, the first advance below 0 ends it, giving -1.
template <bool Known, typename Advance>
std::int64_t WidthBy(std::string_view text, int tabWidth, Advance &&advance) {
  std::int64_t x = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = p + text.size();
  while (p < end) {
    const unsigned c = *p++;
    int a;
    if (IsSjisLeadByte(static_cast<unsigned char>(c)) && p < end) {
      a = advance(c << 8 | *p++);
    } else if (c == '\t') {
      x = BvNextTab(x, tabWidth);
      continue;
    } else {
      a = advance(c);
    }
    if (Known && a < 0)
      return -1;
    x += a;
  }
  return x;
}

} // namespace

std::int64_t BvTextWidth(TBvMeasurer &m, std::string_view text, int tabWidth) {
  m.FollowCodes();
  return WidthBy<false>(text, tabWidth, [&m](unsigned code) { return m.KnownAdvance(code); });
}

namespace {

// True when the piece [c, c + n) would end on a lead byte, i.e. the byte at
// c + n is a second byte. c is a character start.
bool EndsOnLead(std::string_view line, std::size_t c, std::size_t n) {
  std::size_t end = c + n;
  if (end >= line.size())
    return false;
  std::size_t i = c;
  while (i < end)
    i += IsSjisLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
  return i != end;
}

// Widths of the first n bytes of a piece, measured as BvTextWidth measures
// the n bytes on their own (tabs from the piece's start, a lead byte cut off
// at the end taken as a character of its own), each byte once: the search
// below tries many lengths, and measuring every try from the piece's start
// made a long line cost the square of its piece length.
class PieceWidths {
public:
  PieceWidths(std::string_view line, const TBvWrapParams &p, TBvMeasurer &m)
      : line_(line), tab_(p.tabWidth), m_(m) {}
  void Start(std::size_t c) {
    c_ = c;
    w_.assign(1, 0);
  }
  std::int64_t Width(std::size_t n) {
    while (w_.size() <= n) {
      const std::size_t i = w_.size() - 1; // a character start within the piece
      const std::int64_t x = w_[i];
      const unsigned char b = static_cast<unsigned char>(line_[c_ + i]);
      if (b == '\t') {
        w_.push_back(BvNextTab(x, tab_));
      } else if (IsSjisLeadByte(b) && c_ + i + 1 < line_.size()) {
        w_.push_back(x + m_.Advance(b)); // n ending on the lead byte
        w_.push_back(x + m_.Advance(b * 256u + static_cast<unsigned char>(line_[c_ + i + 1])));
      } else {
        w_.push_back(x + m_.Advance(b));
      }
    }
    return w_[n];
  }

private:
  std::string_view line_;
  int tab_;
  TBvMeasurer &m_;
  std::size_t c_ = 0;
  std::vector<std::int64_t> w_; // w_[k]: width of the first k bytes
};

// Bytes of the next piece from c when wrapping by pixel width. lineWidth is
// the width of the whole line, measured once: the search starts from it as
// the designed first value, and measuring it per piece would make a long
// line quadratic.
std::size_t PixelPiece(std::size_t c, std::size_t len, std::int64_t lineWidth, std::int64_t average,
                       const TBvWrapParams &p, PieceWidths &widths) {
  const std::int64_t W = std::max(p.clientWidth, p.charWidth);
  const std::int64_t low = W - 2 * std::int64_t(p.charWidth);
  const std::int64_t rest = static_cast<std::int64_t>(len - c);
  std::int64_t n = W / average;
  std::int64_t w = lineWidth;
  std::int64_t fitting = 0; // the longest tried piece that fits W
  bool grew = false, shrank = false;
  widths.Start(c);
  for (;;) {
    if (low < w && w < W)
      break;
    if (w <= low)
      ++n;
    if (w > W)
      --n;
    n = std::clamp<std::int64_t>(n, 1, rest);
    std::int64_t previous = w;
    w = widths.Width(static_cast<std::size_t>(n));
    if (w <= W)
      fitting = std::max(fitting, n);
    if (w > previous)
      grew = true;
    else if (w < previous)
      shrank = true;
    if (w == previous || (grew && shrank))
      break;
  }
  // The search may stop on a step that overshot; the last piece that fitted
  // keeps the text inside the window. It may also stop before any piece
  // fitted (the first try measuring as much as the whole line did, or a lone
  // first byte measuring wider than its character): the piece then shrinks
  // until it fits or is one byte.
  if (w > W && fitting > 0)
    n = fitting;
  else if (w > W)
    while (n > 1 && widths.Width(static_cast<std::size_t>(n)) > W)
      --n;
  return static_cast<std::size_t>(n);
}

} // namespace

void BvWrapLine(std::string_view line, const TBvWrapParams &p, TBvMeasurer &m,
                std::vector<std::uint32_t> &starts) {
  const std::size_t len = line.size();
  if (len == 0 || !p.wordWrap) {
    starts.push_back(0);
    return;
  }
  std::int64_t lineWidth = 0, average = 1;
  if (p.wrapByte <= 0) {
    const std::int64_t W = std::max(p.clientWidth, p.charWidth);
    lineWidth = BvTextWidth(m, line, p.tabWidth);
    if (lineWidth <= W) {
      starts.push_back(0);
      return;
    }
    // At least one pixel per byte: text measuring narrower would divide by 0.
    average = std::max<std::int64_t>(lineWidth / static_cast<std::int64_t>(len), 1);
  }
  PieceWidths widths(line, p, m);
  for (std::size_t c = 0; c < len;) {
    std::size_t n = p.wrapByte > 0 ? static_cast<std::size_t>(p.wrapByte)
                                   : PixelPiece(c, len, lineWidth, average, p, widths);
    if (EndsOnLead(line, c, n)) {
      n -= 1;
      if (n < 1)
        n = 2;
    }
    starts.push_back(static_cast<std::uint32_t>(c));
    c += n;
  }
}

int TBvViewLines::Count() const {
  return identity_ ? lines_->Count() : static_cast<int>(first_.back());
}

int TBvViewLines::SourceOf(int view) const {
  if (identity_)
    return view;
  auto it = std::upper_bound(first_.begin(), first_.end(), static_cast<std::uint32_t>(view));
  return static_cast<int>(it - first_.begin()) - 1;
}

TBvViewLine TBvViewLines::At(int view) const {
  TBvViewLine v;
  v.source = SourceOf(view);
  const int len = lines_->LineLength(v.source);
  if (identity_) {
    v.start = len > 0 ? 1 : 0;
    v.length = len;
    return v;
  }
  v.piece = view - static_cast<int>(first_[v.source]);
  v.last = static_cast<std::uint32_t>(view) + 1 == first_[v.source + 1];
  const std::size_t extra = ExtraOf(v.source) + static_cast<std::size_t>(v.piece);
  const std::uint32_t begin = v.piece == 0 ? 0 : extra_[extra - 1];
  const std::uint32_t end = v.last ? static_cast<std::uint32_t>(len) : extra_[extra];
  v.start = len > 0 ? static_cast<int>(begin) + 1 : 0;
  v.length = static_cast<int>(end - begin);
  return v;
}

std::string_view TBvViewLines::Text(int view) const {
  TBvViewLine v = At(view);
  if (v.length == 0)
    return {};
  return lines_->Get(v.source).substr(static_cast<std::size_t>(v.start - 1),
                                      static_cast<std::size_t>(v.length));
}

int TBvViewLines::FirstViewOf(int source) const {
  return identity_ ? source : static_cast<int>(first_[source]);
}

int TBvViewLines::ViewOf(int source, int column) const {
  if (identity_)
    return source;
  auto begin = extra_.begin() + static_cast<std::ptrdiff_t>(ExtraOf(source));
  auto end = extra_.begin() + static_cast<std::ptrdiff_t>(ExtraOf(source + 1));
  const std::uint32_t at = static_cast<std::uint32_t>(std::max(column, 1) - 1);
  return static_cast<int>(first_[source]) +
         static_cast<int>(std::upper_bound(begin, end, at) - begin);
}

void TBvViewLines::TakeFrom(TBvViewLines &&other) {
  identity_ = std::exchange(other.identity_, true);
  first_ = std::exchange(other.first_, {});
  extra_ = std::exchange(other.extra_, {});
}

void TBvViewLines::Rebuild(int from, const TBvWrapParams &p, TBvMeasurer &m,
                           TBvLoadControl *control) {
  const int count = lines_->Count();
  if (!p.wordWrap) {
    identity_ = true;
    first_ = {};
    extra_ = {};
    return;
  }
  if (identity_) {
    identity_ = false;
    from = 0;
  }
  from = std::clamp(from, 0, std::min(count, std::max(static_cast<int>(first_.size()) - 1, 0)));
  std::uint32_t views = first_.empty() ? 0 : first_[from];
  extra_.resize(first_.empty() ? 0 : ExtraOf(from));
  first_.resize(static_cast<std::size_t>(from));
  first_.reserve(static_cast<std::size_t>(count) + 1);
  for (int s = from; s < count; ++s) {
    if (control && (s - from) % kStepLines == 0)
      control->Step(kBvSplitEnd, kBvWrapEnd, std::uint64_t(s - from), std::uint64_t(count - from));
    first_.push_back(views);
    scratch_.clear();
    BvWrapLine(lines_->Get(s), p, m, scratch_);
    extra_.insert(extra_.end(), scratch_.begin() + 1, scratch_.end());
    views += static_cast<std::uint32_t>(scratch_.size());
  }
  first_.push_back(views);
}

namespace {

// View lines a thread measures in one go.
constexpr int kMeasureChunk = 1 << 14;

// Chunks of view lines handed out to the threads measuring, what they found
// and the lines they left to the calling thread.
class TMeasureChunks {
public:
  TMeasureChunks(int from, int to) : next_(from), end_(to) {}
  // The next chunk [from, to); false when none is left or a stop was asked.
  bool Take(int &from, int &to) {
    const std::lock_guard lock(mutex_);
    if (stop_ || next_ >= end_)
      return false;
    from = next_;
    to = next_ = std::min(end_ - next_, kMeasureChunk) + next_;
    return true;
  }
  void Done(const TBvExtent &e, int lines, const std::vector<int> &left = {}) {
    const std::lock_guard lock(mutex_);
    extent_.longest = std::max(extent_.longest, e.longest);
    extent_.width = std::max(extent_.width, e.width);
    done_ += static_cast<std::uint64_t>(lines);
    left_.insert(left_.end(), left.begin(), left.end());
  }
  void Stop() {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // A helper that failed (memory ran out) stops the measure; the calling
  // thread throws what it met once no thread measures.
  void Fail(std::exception_ptr failure) {
    const std::lock_guard lock(mutex_);
    if (!failure_)
      failure_ = std::move(failure);
    stop_ = true;
  }
  const std::exception_ptr &Failure() const { return failure_; }
  std::uint64_t Measured() {
    const std::lock_guard lock(mutex_);
    return done_;
  }
  // What was found, and the lines left; once no thread measures.
  TBvExtent Extent() const { return extent_; }
  const std::vector<int> &Left() const { return left_; }

  // A helper's part: chunks measured by the advances known, until none is
  // left; a line with a character not asked yet is left.
  void MeasureKnown(const TBvViewLines &view, const TBvMeasurer &m, int tabWidth) {
    try {
      MeasureKnownChunks(view, m, tabWidth);
    } catch (...) {
      Fail(std::current_exception());
    }
  }

private:
  void MeasureKnownChunks(const TBvViewLines &view, const TBvMeasurer &m, int tabWidth) {
    int from = 0, to = 0;
    std::vector<int> left;
    while (Take(from, to)) {
      TBvExtent e;
      left.clear();
      for (int v = from; v < to; ++v) {
        std::string_view text = view.Text(v);
        e.longest = std::max(e.longest, static_cast<int>(text.size()));
        const std::int64_t w =
            WidthBy<true>(text, tabWidth, [&m](unsigned code) { return m.KnownOrMinus(code); });
        if (w < 0)
          left.push_back(v);
        else
          e.width = std::max(e.width, w);
      }
      Done(e, to - from, left);
    }
  }

  std::mutex mutex_;
  int next_, end_;
  bool stop_ = false;
  std::uint64_t done_ = 0;
  TBvExtent extent_;
  std::vector<int> left_;
  std::exception_ptr failure_;
};

void MeasureLine(const TBvViewLines &view, int v, TBvMeasurer *m, int tabWidth, TBvExtent &e) {
  std::string_view text = view.Text(v);
  e.longest = std::max(e.longest, static_cast<int>(text.size()));
  if (m)
    e.width = std::max(e.width, BvTextWidth(*m, text, tabWidth));
}

} // namespace

TBvExtent BvMeasureViewLines(const TBvViewLines &view, int from, TBvMeasurer *m, int tabWidth,
                             TBvLoadControl *control) {
  TBvExtent e;
  const int n = view.Count();
  from = std::max(from, 0);
  const int helpers = std::clamp(QThread::idealThreadCount(), 1, 4) - 1;
  if (!m || helpers < 1 || n - from <= 2 * kMeasureChunk) {
    for (int v = from; v < n; ++v) {
      if (control && v % kStepLines == 0)
        control->Step(kBvWrapEnd, 1000, std::uint64_t(v), std::uint64_t(n));
      MeasureLine(view, v, m, tabWidth, e);
    }
    return e;
  }
  m->FollowCodes();
  TMeasureChunks chunks(from, n);
  // Threads of their own, ended before the text can change. They read the
  // advances the caller asks for meanwhile, and never wait on anything.
  std::vector<std::thread> threads;
  const auto join = [&] {
    for (std::thread &t : threads)
      t.join();
  };
  // Progress: the chunks, then the lines they left.
  const auto step = [&](std::uint64_t done, std::uint64_t total) {
    if (control)
      control->Step(kBvWrapEnd, 1000, done, total);
  };
  try {
    int begin = 0, end = 0;
    for (bool first = true;; first = false) {
      step(std::uint64_t(from) + chunks.Measured(), std::uint64_t(n));
      if (!chunks.Take(begin, end))
        break;
      TBvExtent part;
      for (int v = begin; v < end; ++v)
        MeasureLine(view, v, m, tabWidth, part);
      chunks.Done(part, end - begin);
      // The first chunk asks for most characters a text has: helpers
      // started after it seldom leave a line.
      for (int k = 0; first && k < helpers; ++k) {
        try {
          threads.emplace_back([&chunks, &view, known = static_cast<const TBvMeasurer *>(m),
                                tabWidth] { chunks.MeasureKnown(view, *known, tabWidth); });
        } catch (const std::system_error &) {
          break; // no more threads to be had: fewer measure
        }
      }
    }
  } catch (...) {
    chunks.Stop();
    join();
    throw;
  }
  join();
  if (chunks.Failure())
    std::rethrow_exception(chunks.Failure());
  e = chunks.Extent();
  const std::vector<int> &left = chunks.Left();
  for (std::size_t k = 0; k < left.size(); ++k) {
    if (k % kStepLines == 0)
      step(1, 1);
    MeasureLine(view, left[k], m, tabWidth, e);
  }
  // A stop asked while the helpers measured the last chunks.
  step(1, 1);
  return e;
}

} // namespace zy
