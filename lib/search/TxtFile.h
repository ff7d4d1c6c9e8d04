#pragma once

// The reader of one file for the file search: blocks of 102,400 bytes into a
// buffer that always begins at a character boundary. The scan drops what it
// no longer needs, so that a long line is not held whole. Line ends are made uniform as the data
// arrives: a lone CR (one that is neither followed by LF nor the trail byte of a double-byte
// character) becomes LF; a CR LF pair stays. The file's last line always ends
// with LF. ASCII reads the same either way, so the bytes are taken as they are
// until the first non-ASCII byte, where the platform rule decides on the
// window from there; a UTF-8 file is converted to CP932 from that point on,
// without a leading byte-order mark; every other file is taken as Shift-JIS.

#include "ByteSearch.h"
#include "SjisAlphabet.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zy::search {

// The file cannot be opened; carries the system's message.
class EFileNotFound : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An input/output error while reading.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A line of a UTF-8 file's bytes the needle was found in: its number, and
// where it starts and its LF stands among them.
struct TLineHit {
  int64_t line;
  size_t pos, lf;
};

// Storage that outlives one file, so that its pages are not faulted in again
// for every file searched.
class TTxtBuffer {
public:
  char *Data() { return data_.get(); }
  size_t Size() const { return size_; }
  void Clear() { size_ = 0; }
  // Room for n more bytes after Size(); returns where they go.
  char *Grow(size_t n);
  void Commit(size_t n) { size_ += n; }
  void Append(const char *p, size_t n);
  void Erase(size_t n); // the first n bytes
  // Empties the buffer and gives its storage back when it holds more than
  // keep bytes: one huge line must not stay in memory for every later file.
  // The same holds for the reader's own storage below.
  void Release(size_t keep);
  size_t Capacity() const { return capacity_; }
  // Trades storage with the caller's: what this buffer held, uncommitted
  // bytes included, goes with it; the buffer is then empty.
  void Exchange(std::unique_ptr<char[]> &storage, size_t &capacity) {
    std::swap(data_, storage);
    std::swap(capacity_, capacity);
    size_ = 0;
  }

  // What the reader of a UTF-8 file keeps for the file's own bytes and the
  // lines found in them: it lives here so that no file allocates it anew.
  std::unique_ptr<char[]> raw;
  size_t rawCapacity = 0;
  std::vector<TLineHit> hits;

private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Tells from a UTF-8 line's own bytes whether it holds a match, where that
// is cheaper than converting it.
class TUtf8LineJudge {
public:
  enum class Verdict { Unknown, Match, NoMatch };
  virtual ~TUtf8LineJudge() = default;
  // The line from line to end (its LF, not taken in) holds the needle first
  // at hit.
  virtual Verdict Judge(const char *line, const char *end, const char *hit) = 0;
};

// How a UTF-8 file is read for one search: the codes its characters take
// (none named when null) and, when not empty, the UTF-8 bytes every matching
// line holds: a line without them is taken in as an empty line, unconverted.
// The needle's finder is made once per search, not per file.
struct TUtf8Reading {
  const TSjisAlphabet *Alphabet = nullptr;
  TByteFinder Needle;
  // When not empty, the pattern is the needle alone: a line holding it is
  // taken in as these bytes (its CP932 form) instead of converted.
  std::string MatchAs;
  // Every match ends with the needle: a line holding it is converted only up
  // to the end of its last one.
  bool EndsWithNeedle = false;
  // ASCII characters no match holds: a line holding the needle is converted
  // from after the last one before its first needle.
  std::bitset<128> Outside;
  // When set, decides lines holding the needle before they are converted:
  // one found to match is taken in as Witness, which matches as a line.
  TUtf8LineJudge *Judge = nullptr;
  std::string Witness;
  // The widest vectors the reader's byte searches may take (tests compare
  // the ways).
  TVectorWidth Widest = TVectorWidth::Bytes64;
};

class TTxtFile {
public:
  static constexpr size_t BlockSize = 102400;

  // Bytes read as a file's would be; they must outlive the reader.
  struct TextInMemory {
    std::string_view bytes;
  };

  // afterBlock runs after every block read (it may throw to stop the scan).
  TTxtFile(const std::string &fileName, TTxtBuffer &buffer, std::function<void()> afterBlock,
           size_t blockSize = BlockSize, const TUtf8Reading *reading = nullptr);
  TTxtFile(TextInMemory text, TTxtBuffer &buffer, std::function<void()> afterBlock,
           size_t blockSize = BlockSize, const TUtf8Reading *reading = nullptr);
  ~TTxtFile();
  TTxtFile(const TTxtFile &) = delete;
  TTxtFile &operator=(const TTxtFile &) = delete;

  const char *Data() const { return buf_.Data(); }
  size_t Size() const { return buf_.Size(); }
  // End of the last whole line held (just after its LF); 0 when none.
  size_t CompleteEnd() const { return completeEnd_; }
  // End of the bytes whose line ends are settled: after CompleteEnd() they
  // hold no line end, so a line that is not whole yet can be read that far.
  size_t SettledEnd() const { return normalized_; }
  // True once the whole file is in (and ends with LF, unless it is empty).
  bool AtEnd() const { return eof_; }
  // True once the file is known to be UTF-8 (what came before was ASCII).
  bool IsUtf8() const { return phase_ == Phase::Utf8; }
  size_t BlockBytes() const { return blockSize_; }

  // Reads and appends the next block; false when the file had no more.
  bool ReadMore();
  // Drops the first n bytes; n must be a character boundary no later than
  // SettledEnd().
  void Discard(size_t n);
  // A Shift-JIS file's bytes are held as they are in the file (a lone CR is
  // a line end either way): where the byte held at pos is in the file, and
  // bytes read again from there. Not for a UTF-8 file.
  uint64_t Offset(size_t pos) const { return dropped_ + pos; }
  size_t ReadBack(uint64_t offset, char *dst, size_t n);
  // The file's own bytes of line lineNo (from 1; asked for in rising order),
  // without its line end and a leading byte-order mark, cut to its first max
  // bytes at a character boundary. For a UTF-8 file.
  std::string_view RawLine(int64_t lineNo, size_t max);

private:
  enum class Phase { Ascii, Sjis, Utf8 };
  // What both sources share; the source is opened by the caller.
  TTxtFile(TTxtBuffer &buffer, std::function<void()> afterBlock, size_t blockSize,
           const TUtf8Reading *reading);
  size_t ReadRaw(char *dst, size_t n);
  size_t ReadFd(char *dst, size_t n);
  void Normalize();
  // The block just read holds the first non-ASCII byte at k: decides.
  void Decide(size_t blockStart, size_t k, size_t got, bool last);
  // Room for the next want bytes of UTF-8 after the bytes carried over from
  // the last block, which it puts first; returns how many those are.
  size_t RawChunk(size_t want);
  // Converts the bytes held in raw_ (the file's, from the first non-ASCII
  // byte on, in order) into the buffer; the last ones when `last`.
  void TakeUtf8(bool last);
  void Convert(const char *p, size_t n);
  void Filter(const char *p, size_t n);
  // Counts the line ends of n bytes of raw_ taken in.
  void CountLines(const char *p, size_t n);
  // Line lineNo from raw_ when it lies there whole (or past max); empty
  // optional otherwise.
  bool LineInChunk(int64_t lineNo, size_t max, std::string_view &line);
  // Where the line after the one starting at offset begins, the file's size
  // at its end.
  uint64_t NextRawLine(uint64_t offset);
  void SkipRawLines(int64_t count);
  int RawByte(uint64_t offset);
  void LoadRaw(uint64_t offset);

  int fd_ = -1;
  std::string name_;
  std::string_view text_; // the bytes read when there is no file
  size_t textPos_ = 0;
  std::function<void()> afterBlock_;
  size_t blockSize_;
  TTxtBuffer &buf_;
  std::string probe_; // bytes read to tell the encoding, served first
  size_t probeUsed_ = 0;
  // The UTF-8 bytes being taken in, kept from block to block and file to
  // file (in the buffer): no storage is made and dropped per block.
  std::unique_ptr<char[]> &raw_;
  size_t &rawCap_;
  size_t rawLen_ = 0;
  // The last bytes of raw_ that come first in the next block, and how many
  // of them were converted already.
  size_t keep_ = 0, keptDone_ = 0;
  static constexpr size_t kKeepMax = 16 * 1024;
  const TSjisAlphabet *alphabet_;
  TByteFinder needle_;
  std::string matchAs_; // with its LF
  bool cutAfterNeedle_ = false;
  std::bitset<128> outside_;
  TUtf8LineJudge *judge_ = nullptr;
  std::string witness_; // with its LF
  bool filter_ = false;
  TVectorWidth widest_ = TVectorWidth::Bytes64;
  // RawLine's place: the line rawLineNo_ starts at rawOffset_; rawBuf_
  // holds the file's bytes from rawBufAt_.
  int64_t rawLineNo_ = 1;
  uint64_t rawOffset_ = 0, rawBufAt_ = 0;
  uint64_t rawNext_ = 0; // where line rawLineNo_ + 1 starts, 0 when not known
  static constexpr size_t kRawWindow = 512 * 1024; // more than a line shows
  // Lines still in raw_ are shown from there: the file's bytes given out so
  // far, the line ends before and up to the end of what raw_ has taken in
  // (known while no CR came), and where line chunkLine_ starts in raw_.
  uint64_t consumed_ = 0, chunkAt_ = 0;
  int64_t lineEnds_ = 0, chunkEnds_ = 0;
  bool linesKnown_ = true, chunkAtLineStart_ = true;
  bool afterLf_ = true;   // the byte before what comes next in raw_ ends a line
  int64_t chunkLine_ = 0; // 0: not placed yet
  size_t chunkPos_ = 0;
  // The lines of raw_ the needle was found in, in order; kept from block to
  // block and file to file (in the buffer).
  std::vector<TLineHit> &hits_;
  size_t hitAt_ = 0;
  std::unique_ptr<char[]> rawBuf_;
  size_t rawBufLen_ = 0;
  size_t normalized_ = 0; // bytes whose line ends are settled
  size_t completeEnd_ = 0;
  char last_ = '\n'; // the last byte taken in; an empty file gets no line end
  uint64_t dropped_ = 0;
  bool eof_ = false;
  Phase phase_ = Phase::Ascii;
  bool atStart_ = true; // no byte taken from the file yet
  bool bom_ = false;    // the file began with a byte-order mark
};

// Number of consecutive lead-range bytes just before pos, not looking before
// from (a character boundary). Odd means pos is a trail byte.
size_t LeadRunBefore(const char *data, size_t from, size_t pos);

} // namespace zy::search
