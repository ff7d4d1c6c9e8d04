#pragma once

// Measuring Shift-JIS text and cutting source lines into view lines for the
// large-text viewer. Kept apart from the widget so that a fake measurer can
// drive the wrap rules in tests.

#include "BvStrings.h"
#include "lib/platform/SjisCodec.h"

#include <QFont>
#include <QString>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zy {

// The user-defined codes of a cache indexed by character code follow one
// text's table: they are forgotten when the table changes or gives a code
// (a free code reads as a private-use character until then).
class TBvUserCodesSeen {
public:
  // True when the entries of user-defined codes must be forgotten.
  bool Changed(const TSjisUserTable *codes) {
    const unsigned given = codes ? codes->Given() : 0;
    if (codes == table_ && given == given_)
      return false;
    table_ = codes;
    given_ = given;
    return true;
  }

private:
  const TSjisUserTable *table_ = nullptr;
  unsigned given_ = 0;
};

template <typename T> void BvForgetUserCodes(std::vector<T> &cache, const T &unknown) {
  for (unsigned lead = 0xF0; lead <= 0xF9; ++lead)
    std::fill(cache.begin() + (lead << 8 | 0x40), cache.begin() + (lead << 8 | 0xFD), unknown);
}

class TBvMeasurer {
public:
  virtual ~TBvMeasurer();
  // Advance in pixels of one character (lead * 256 + trail, or one byte).
  virtual int CharAdvance(unsigned code) = 0;
  // Height of one view line in pixels.
  virtual int LineHeight() = 0;
  // The codes of the text measured from now on. Kept alive here and looked
  // at at once, so that a table made later at the same address is told apart.
  void SetCodes(std::shared_ptr<const TSjisUserTable> codes) {
    codes_ = std::move(codes);
    if (seen_.Changed(codes_.get()) && cache_)
      ForgetUserCodes();
  }
  const TSjisUserCodes &Codes() const;
  // CharAdvance, asked once per character code of the text's codes.
  int Advance(unsigned code) {
    FollowCodes();
    return KnownAdvance(code);
  }
  // Advance for a run of characters: FollowCodes once, then KnownAdvance for
  // each, as long as the table gives no code.
  void FollowCodes() {
    if (!cache_) {
      cache_ = std::make_unique<std::atomic<int>[]>(65536);
      for (unsigned code = 0; code < 65536; ++code)
        cache_[code].store(-1, std::memory_order_relaxed);
    }
    if (seen_.Changed(codes_.get()))
      ForgetUserCodes();
  }
  int KnownAdvance(unsigned code) {
    std::atomic<int> &a = cache_[code & 0xFFFF];
    int v = a.load(std::memory_order_relaxed);
    if (v < 0) {
      v = CharAdvance(code);
      a.store(v, std::memory_order_relaxed);
    }
    return v;
  }

  // The advance of code when it was asked since FollowCodes, -1 before;
  // asks nothing, so other threads may call it while this one measures.
  int KnownOrMinus(unsigned code) const {
    return cache_[code & 0xFFFF].load(std::memory_order_relaxed);
  }

private:
  void ForgetUserCodes();

  // Advances by code, -1 for one not asked yet; read by other threads while
  // this one asks.
  std::unique_ptr<std::atomic<int>[]> cache_;
  std::shared_ptr<const TSjisUserTable> codes_;
  TBvUserCodesSeen seen_;
};

// Measures with a font.
class TBvFontMeasurer : public TBvMeasurer {
public:
  explicit TBvFontMeasurer(const QFont &font);
  int CharAdvance(unsigned code) override;
  int LineHeight() override { return lineHeight_; }
  const QFont &Font() const { return font_; }

private:
  QFont font_;
  int lineHeight_;
};

// The Unicode text of one character code in a text's codes (a user-defined
// code no character has reads as the private-use character U+E000 + n). The
// reference lasts until the thread's next call.
const QString &BvCharText(unsigned code, const TSjisUserCodes &codes);

// Calls f(byteOffset, byteLength, code) for each character of text.
template <typename F> void BvForEachChar(std::string_view text, F &&f) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSjisLeadByte(c) && i + 1 < n) {
      f(i, std::size_t(2), c * 256u + static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      f(i, std::size_t(1), unsigned(c));
      i += 1;
    }
  }
}

// Tab stops every tabWidth pixels from the text's start; 0 or less means
// eight widths of "x" (charWidth). Any tab stop gives a width of at least 1
// that fits an int, however wide the characters.
inline int BvTabWidth(int tabStop, int charWidth) {
  const std::int64_t w = std::int64_t(tabStop > 0 ? tabStop : 8) * charWidth;
  return static_cast<int>(std::clamp<std::int64_t>(w, 1, INT_MAX));
}

// The tab stop after pixel position x; a tab width below 1 counts as 1.
inline std::int64_t BvNextTab(std::int64_t x, int tabWidth) {
  const std::int64_t t = std::max(tabWidth, 1);
  return (x / t + 1) * t;
}

// The full pixel width of text (never cut to 16 bits).
std::int64_t BvTextWidth(TBvMeasurer &m, std::string_view text, int tabWidth);

struct TBvViewLine {
  int source = 0; // source line index
  int start = 0;  // 1-based byte column in the source line; 0 for an empty line
  int length = 0; // bytes
  int piece = 0;  // piece number within the source line
  bool last = true;
};

struct TBvWrapParams {
  bool wordWrap = false;
  int wrapByte = 0;    // > 0: pieces of this many bytes
  int clientWidth = 0; // pixel wrapping: the width to fill
  int charWidth = 1;   // width of "x"
  int tabWidth = 8;
};

// Whether view lines laid out so are measured for the horizontal range;
// pieces cut by pixel width fit the window by their making.
inline bool BvMeasuresWidths(const TBvWrapParams &p) {
  return !(p.wordWrap && p.wrapByte <= 0);
}

// Cuts one source line into pieces, appending the 0-based start of each.
void BvWrapLine(std::string_view line, const TBvWrapParams &p, TBvMeasurer &m,
                std::vector<std::uint32_t> &starts);

// The view lines of a TBvStrings. Without wrapping there is one view line
// per source line and nothing is stored; with wrapping, each source line
// keeps the index of its first view line, and only second and later pieces
// keep their start byte (a first piece starts at 0).
class TBvViewLines {
public:
  explicit TBvViewLines(const TBvStrings &lines) : lines_(&lines) {}

  int Count() const;
  TBvViewLine At(int view) const;
  std::string_view Text(int view) const;
  int FirstViewOf(int source) const;
  // The view line of source line `source` holding 1-based source column
  // `column` (the last piece starting at or before it).
  int ViewOf(int source, int column) const;
  // Rebuilds the view lines of source line `from` and all after it; with a
  // control, progress goes to it and a stop ends the rebuild half done.
  void Rebuild(int from, const TBvWrapParams &p, TBvMeasurer &m, TBvLoadControl *control = nullptr);
  bool Wrapped() const { return !identity_; }
  // Takes over view lines built for another store that holds the same lines
  // as this one's now; other is left with one view line per source line.
  void TakeFrom(TBvViewLines &&other);

private:
  int SourceOf(int view) const;

  // Index into extra_ of the second piece of source line s.
  std::size_t ExtraOf(int s) const { return first_[s] - static_cast<std::uint32_t>(s); }

  const TBvStrings *lines_;
  bool identity_ = true;
  std::vector<std::uint32_t> first_; // per source line, plus the end
  std::vector<std::uint32_t> extra_; // 0-based start byte of pieces 1, 2, ...
  std::vector<std::uint32_t> scratch_;
};

// How long and how wide the view lines from `from` on are: the longest in
// bytes and, with a measurer, the widest in pixels. Many lines are measured
// on a few threads at once; only the calling thread asks the measurer, the
// others leave it the lines with a character not asked yet. A stop asked
// meanwhile, or a helper's failure (thrown here), ends it once all of them
// are done with the text.
struct TBvExtent {
  int longest = 0;
  std::int64_t width = 0;
};
TBvExtent BvMeasureViewLines(const TBvViewLines &view, int from, TBvMeasurer *m, int tabWidth,
                             TBvLoadControl *control = nullptr);

} // namespace zy
