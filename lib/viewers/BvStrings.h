#pragma once

// Source lines of the large-text viewer: Shift-JIS bytes without line ends.
// The list rules are those of TLightStrings; the storage is one byte buffer
// with a line index (line i is buf[start[i], start[i+1])), so a 100 MB file
// costs little more than its size. Columns are 1-based byte positions, lines
// 0-based.

#include "LightStr.h"
#include "lib/platform/SjisCodec.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace zy {

// A growable byte block that is never zero-filled, so a file is read
// straight into the memory that keeps it.
class TBvBytes {
public:
  TBvBytes() = default;
  explicit TBvBytes(LightBlock block) : b_(block) {}
  TBvBytes(TBvBytes &&o) noexcept : b_(o.b_) { o.b_ = {}; }
  TBvBytes &operator=(TBvBytes &&o) noexcept;
  TBvBytes(const TBvBytes &) = delete;
  TBvBytes &operator=(const TBvBytes &) = delete;
  ~TBvBytes();

  char *data() { return b_.data; }
  const char *data() const { return b_.data; }
  std::size_t size() const { return b_.size; }
  std::size_t capacity() const { return b_.capacity; }
  void Truncate(std::size_t n) { b_.size = std::min(n, b_.size); }
  // Room for at least n bytes; the bytes up to the old capacity are kept.
  void Reserve(std::size_t n) { LightReserveBlock(b_, n); }
  // Takes the first n bytes of the room (n <= capacity) as the block's bytes.
  void SetSize(std::size_t n) { b_.size = std::min(n, b_.capacity); }
  // Replaces len bytes at pos by s (s must not point into the block).
  void Replace(std::size_t pos, std::size_t len, std::string_view s);

private:
  LightBlock b_;
};

// Non-decreasing 64-bit line offsets kept in 32 bits each: the indexes at
// which the high half steps up are listed apart (none below 4 GiB).
class TBvOffsets {
public:
  std::size_t size() const { return lo_.size(); }
  std::int64_t operator[](std::size_t i) const {
    if (carry_.empty())
      return lo_[i];
    std::int64_t hi = std::upper_bound(carry_.begin(), carry_.end(), i) - carry_.begin();
    return (hi << 32) | lo_[i];
  }
  std::int64_t back() const { return (*this)[lo_.size() - 1]; }
  void push_back(std::int64_t v);
  void reserve(std::size_t n) { lo_.reserve(n); }
  std::size_t capacity() const { return lo_.capacity(); }
  void shrink_to_fit() { lo_.shrink_to_fit(); }
  void resize(std::size_t n);
  void Reset() { *this = TBvOffsets(); }
  // Adds delta to entries from..end; inserts or erases one entry at i.
  void Shift(std::size_t from, std::int64_t delta);
  void Insert(std::size_t i, std::int64_t v);
  void Erase(std::size_t i);

private:
  std::vector<std::int64_t> Decode() const;
  void Encode(const std::vector<std::int64_t> &all);

  std::vector<std::uint32_t> lo_;
  std::vector<std::size_t> carry_;
};

// Thrown where a load run off the window's thread looks at its stop flag
// and finds it set.
class TBvLoadStopped : public std::exception {
public:
  const char *what() const noexcept override { return "load stopped"; }
};

// The stop flag and the progress of a load run off the window's thread: the
// window asks Stop and reads Progress, the loader calls Step between blocks.
class TBvLoadControl {
public:
  void Stop() { stop_.store(true); }
  bool Stopping() const { return stop_.load(); }
  // Per mille of the whole load; -1 before the first step.
  int Progress() const { return permille_.load(); }
  // done of total units of the part of the load that runs from per mille
  // `from` to per mille `to`; throws TBvLoadStopped once Stop was asked.
  void Step(int from, int to, std::uint64_t done, std::uint64_t total);

private:
  std::atomic<bool> stop_{false};
  std::atomic<int> permille_{-1};
};

// The parts of a load, in per mille of the whole.
inline constexpr int kBvReadEnd = 400;    // reading the bytes
inline constexpr int kBvConvertEnd = 600; // UTF-8 to Shift-JIS
inline constexpr int kBvSplitEnd = 800;   // cutting the lines
inline constexpr int kBvWrapEnd = 900;    // the view lines; measuring their widths follows

class TBvStrings {
public:
  TBvStrings();
  TBvStrings(TBvStrings &&) noexcept;
  TBvStrings &operator=(TBvStrings &&) noexcept;
  virtual ~TBvStrings();

  // Virtual operations in their designed order.
  virtual std::string GetText() const;
  virtual void SetText(std::string_view text);
  virtual void SetCount(int n);
  virtual void SetCapacity(int n);
  virtual void SetCommaText(std::string_view text);
  virtual std::string GetCommaText() const;
  [[noreturn]] virtual void Error() const;
  // Files and streams follow the platform's text rule, applied from the
  // first byte that is not ASCII (ASCII reads the same either way): UTF-8 is
  // converted to Shift-JIS with a table of user-defined codes new for the
  // text, anything else is taken as Shift-JIS. A line longer than kMaxLoadedLine bytes is held as
  // several lines, cut between characters, since columns are counted in int.
  static constexpr std::size_t kMaxLoadedLine = std::size_t(16) << 20;
  virtual void LoadFromFile(const QString &fileName);
  virtual void SaveToFile(const QString &fileName) const;
  virtual void SaveToStream(QIODevice &stream) const;
  virtual void LoadFromStream(QIODevice &stream);
  // The same, reporting progress to control and stopping when it says so
  // (TBvLoadStopped; the list is then empty).
  void LoadFromStream(QIODevice &stream, TBvLoadControl &control);
  virtual int IndexOf(std::string_view s) const;

  int Add(std::string_view s);
  // Program strings enter as Shift-JIS and leave as Unicode.
  void AddStrings(const QStringList &list);
  void Assign(const QStringList &list);
  void AssignTo(QStringList &list) const;
  void Clear();
  // Valid until the next change of the list.
  std::string_view Get(int index) const;
  void Put(int index, std::string_view s);
  void Insert(int index, std::string_view s);
  void Delete(int index);
  void Exchange(int i, int j);

  // Byte search folding ASCII letters; may hit inside a double-byte
  // character. 1 found (line, column at the hit), 0 not (line := Count,
  // column := 1).
  int Find(std::string_view text, int &line, int &column) const;
  // Character-aware search: option 0 or 1 ignore ASCII letter case, 2 or 3
  // respect it. Hits start on character boundaries of their line. 1 found
  // (line, column at the hit), 0 not (both unchanged).
  int FindText(std::string_view text, int &line, int option, int &column) const;

  // Which user-defined codes stand for which characters in this text. Each
  // load and Clear start a new table; it only grows while the text is kept.
  const std::shared_ptr<TSjisUserTable> &Codes() const;
  // Program text to this text's bytes, and back.
  std::string FromQString(const QString &text);
  QString ToQString(std::string_view sjis) const;
  // The bytes of a needle in this text's codes; none when it holds a
  // character the text has no code for, and so cannot be found.
  std::optional<std::string> NeedleBytes(const QString &text) const;

  int Count() const { return std::max(0, static_cast<int>(starts_.size()) - 1); }
  int Capacity() const { return capacity_; }
  int LineLength(int index) const { return static_cast<int>(Get(index).size()); }
  // Bytes held for the text (line ends excluded).
  std::size_t TextBytes() const { return buf_.size(); }

private:
  // Where cutting lines in place has got to: the text kept so far is the
  // buffer's first `write` bytes; afterCr tells that the last byte taken was
  // a CR ending a line, which an LF coming next belongs to.
  struct TCut {
    std::size_t write = 0;
    std::size_t lineStart = 0; // where the line being cut starts
    bool afterCr = false;
  };
  // Reads a text block by block with read (which returns 0 at its end) into
  // the memory that keeps it, converting UTF-8 and cutting lines while each
  // block is fresh in the cache; expected is the size foreseen (0: unknown).
  using TRead = std::function<std::size_t(char *, std::size_t)>;
  void ReadText(const TRead &read, std::size_t expected, TBvLoadControl *control);
  // Takes the text bytes [from, to) of base (from >= cut.write) as lines.
  void CutLines(char *base, std::size_t from, std::size_t to, TCut &cut);
  void CutLongLine(const char *base, TCut &cut);
  void EndLine(std::size_t end);
  // Ends the text read into buf: its last line, its store and its capacity.
  void EndText(TBvBytes &&buf, const TCut &cut);
  void LoadBytes(TBvBytes &&data);
  void LoadStream(QIODevice &stream, TBvLoadControl *control);
  void ClearLines();
  void NewCodes();
  // Made on first use after a move left the list without them.
  TSjisUserTable &Table() const;
  void EnsureFirstStart();
  void Reserve(int lines);
  void Grow();
  void CheckIndex(int index) const;
  void ShiftStarts(int from, std::int64_t delta);

  TBvBytes buf_;
  TBvOffsets starts_; // Count() + 1 entries
  int capacity_ = 0;
  mutable std::shared_ptr<TSjisUserTable> codes_;
};

// True when the byte at 0-based position pos of line is the second byte of a
// double-byte character, scanning from the line's start.
bool BvIsTrailByte(std::string_view line, std::size_t pos);

// Shift-JIS bytes to the program's text and back, character by character,
// with the user-defined codes of one text.
QString BvToQString(std::string_view sjis, const TSjisUserCodes &codes);
std::string BvFromQString(const QString &text, TSjisUserCodes &codes);

} // namespace zy
