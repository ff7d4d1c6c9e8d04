#include "TxtFile.h"

#include "ByteSearch.h"
#include "lib/platform/SjisCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace zy::search {

size_t LeadRunBefore(const char *data, size_t from, size_t pos) {
  size_t q = pos;
  while (q > from && zy::IsSjisLeadByte(static_cast<unsigned char>(data[q - 1])))
    --q;
  return pos - q;
}

char *TTxtBuffer::Grow(size_t n) {
  if (size_ + n > capacity_) {
    size_t cap = std::max(size_ + n, capacity_ * 2);
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (size_)
      std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = cap;
  }
  return data_.get() + size_;
}

// Nothing to add or drop can happen before any storage exists (a UTF-8 block
// may convert to no bytes); the copies then must not be handed a null pointer.
void TTxtBuffer::Append(const char *p, size_t n) {
  if (n == 0)
    return;
  std::memcpy(Grow(n), p, n);
  size_ += n;
}

void TTxtBuffer::Erase(size_t n) {
  if (n == 0)
    return;
  std::memmove(data_.get(), data_.get() + n, size_ - n);
  size_ -= n;
}

void TTxtBuffer::Release(size_t keep) {
  size_ = 0;
  if (capacity_ > keep) {
    data_.reset();
    capacity_ = 0;
  }
  if (rawCapacity > keep) {
    raw.reset();
    rawCapacity = 0;
  }
  hits.clear();
  if (hits.capacity() * sizeof(TLineHit) > keep)
    hits.shrink_to_fit();
}

namespace {
const TSjisAlphabet &NothingNamed() {
  static const TSjisAlphabet alphabet;
  return alphabet;
}
} // namespace

TTxtFile::TTxtFile(TTxtBuffer &buffer, std::function<void()> afterBlock, size_t blockSize,
                   const TUtf8Reading *reading)
    : afterBlock_(std::move(afterBlock)), blockSize_(blockSize), buf_(buffer), raw_(buffer.raw),
      rawCap_(buffer.rawCapacity),
      alphabet_(reading && reading->Alphabet ? reading->Alphabet : &NothingNamed()),
      hits_(buffer.hits) {
  if (reading && !reading->Needle.Needle().empty()) {
    needle_ = reading->Needle;
    filter_ = true;
    if (!reading->MatchAs.empty())
      matchAs_ = reading->MatchAs + '\n';
    cutAfterNeedle_ = reading->EndsWithNeedle;
    widest_ = reading->Widest;
    outside_ = reading->Outside;
    if (reading->Judge && !reading->Witness.empty()) {
      judge_ = reading->Judge;
      witness_ = reading->Witness + '\n';
    }
  }
  buf_.Clear();
}

// The reader is whole before the first block is read: a stop raised from
// there closes the file.
TTxtFile::TTxtFile(const std::string &fileName, TTxtBuffer &buffer,
                   std::function<void()> afterBlock, size_t blockSize, const TUtf8Reading *reading)
    : TTxtFile(buffer, std::move(afterBlock), blockSize, reading) {
  name_ = fileName;
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw EFileNotFound(std::strerror(errno));
  ReadMore();
}

TTxtFile::TTxtFile(TextInMemory text, TTxtBuffer &buffer, std::function<void()> afterBlock,
                   size_t blockSize, const TUtf8Reading *reading)
    : TTxtFile(buffer, std::move(afterBlock), blockSize, reading) {
  text_ = text.bytes;
  ReadMore();
}

TTxtFile::~TTxtFile() {
  if (fd_ >= 0)
    ::close(fd_);
  // Enough for the blocks of ordinary files and their lines.
  buf_.Release(8 * blockSize_);
}

size_t TTxtFile::ReadRaw(char *dst, size_t n) {
  size_t got = std::min(n, probe_.size() - probeUsed_);
  std::memcpy(dst, probe_.data() + probeUsed_, got);
  probeUsed_ += got;
  got += ReadFd(dst + got, n - got);
  consumed_ += got;
  return got;
}

namespace {
// Where the line count lines after the one starting at p starts; null when
// that is not before end. The bytes hold no CR.
const char *SkipLines(const char *p, const char *end, int64_t count) {
  while (count > 0) {
    // In pieces, so that the work follows the distance gone.
    const size_t n = std::min<size_t>(static_cast<size_t>(end - p), 4096);
    if (n == 0)
      return nullptr;
    const auto lfs = static_cast<int64_t>(CountByte(p, n, '\n'));
    if (lfs < count) {
      count -= lfs;
      p += n;
      continue;
    }
    for (; count > 0; --count)
      p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p))) + 1;
  }
  return p;
}

// Reads until n bytes are in or the file ends; io(p, k, done) reads at most
// k bytes to p, done bytes having been read before.
template <class Io> size_t ReadFully(char *dst, size_t n, Io io) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = io(dst + got, n - got, got);
    if (r < 0) {
      if (errno == EINTR)
        continue;
      throw EInOutError(std::strerror(errno));
    }
    if (r == 0)
      break;
    got += static_cast<size_t>(r);
  }
  return got;
}
} // namespace

size_t TTxtFile::ReadFd(char *dst, size_t n) {
  if (fd_ < 0) {
    n = std::min(n, text_.size() - textPos_);
    if (n)
      std::memcpy(dst, text_.data() + textPos_, n);
    textPos_ += n;
    return n;
  }
  return ReadFully(dst, n, [this](char *p, size_t k, size_t) { return ::read(fd_, p, k); });
}

bool TTxtFile::ReadMore() {
  if (eof_)
    return false;
  const size_t want = blockSize_;
  size_t got;
  if (phase_ == Phase::Utf8) {
    const size_t old = RawChunk(want);
    got = ReadRaw(raw_.get() + old, want);
    rawLen_ = old + got;
    TakeUtf8(got < want);
  } else {
    const size_t start = buf_.Size();
    got = ReadRaw(buf_.Grow(want), want);
    const size_t k =
        phase_ == Phase::Ascii ? zy::FirstNonAsciiByte({buf_.Data() + start, got}) : got;
    if (k < got)
      Decide(start, k, got, got < want);
    else
      buf_.Commit(got);
    if (got > 0 && phase_ != Phase::Utf8)
      atStart_ = false;
  }
  // The scan may have dropped every byte held so far.
  if (buf_.Size())
    last_ = buf_.Data()[buf_.Size() - 1];
  if (got < want) {
    eof_ = true;
    if (last_ != '\n')
      buf_.Append("\n", 1);
  }
  Normalize();
  if (afterBlock_)
    afterBlock_();
  return got > 0;
}

void TTxtFile::Decide(size_t start, size_t k, size_t got, bool last) {
  const char *from = buf_.Data() + start + k;
  const size_t held = got - k;
  // The window runs on past the block: what it takes from the file is
  // served before the file's next bytes. One byte past the window tells
  // whether the file ends with it.
  if (!last && held <= zy::kEncodingProbeSize) {
    probe_.resize(zy::kEncodingProbeSize + 1 - held);
    probe_.resize(ReadFd(probe_.data(), probe_.size()));
    probeUsed_ = 0;
  }
  const std::string window = probe_.empty() ? std::string() : std::string(from, held) + probe_;
  const std::string_view w = probe_.empty() ? std::string_view(from, held) : window;
  const bool endsFile = last || w.size() <= zy::kEncodingProbeSize;
  if (!zy::LooksLikeUtf8Window(w, endsFile)) {
    phase_ = Phase::Sjis;
    buf_.Commit(got);
    return;
  }
  phase_ = Phase::Utf8;
  if (start == 0 && dropped_ == 0) {
    // The file's first block is taken whole as UTF-8 (its ASCII reads the
    // same), where it was read: raw_ takes that storage over, uncopied.
    buf_.Exchange(raw_, rawCap_);
    rawLen_ = got;
    TakeUtf8(last);
    return;
  }
  RawChunk(held);
  std::memcpy(raw_.get(), from, held);
  rawLen_ = held;
  // The lines before are counted while the buffer still holds them all.
  if (dropped_ == 0 && !std::memchr(buf_.Data(), '\r', start + k))
    lineEnds_ = static_cast<int64_t>(CountByte(buf_.Data(), start + k, '\n'));
  else
    linesKnown_ = false;
  afterLf_ = start + k == 0 || buf_.Data()[start + k - 1] == '\n';
  atStart_ = atStart_ && start + k == 0;
  buf_.Commit(k);
  TakeUtf8(last);
}

size_t TTxtFile::RawChunk(size_t want) {
  // What the last block left comes first.
  const size_t keep = keep_;
  if (rawCap_ < keep + want) {
    // Room for the longest start of a line kept, so that this happens once.
    const size_t cap = std::max(want, blockSize_) + kKeepMax;
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (keep)
      std::memcpy(bigger.get(), raw_.get() + rawLen_ - keep, keep);
    raw_ = std::move(bigger);
    rawCap_ = cap;
  } else if (keep) {
    std::memmove(raw_.get(), raw_.get() + rawLen_ - keep, keep);
  }
  keep_ = 0;
  return keep;
}

void TTxtFile::TakeUtf8(bool last) {
  // The start of a line kept from the last block is converted already.
  const size_t done = keptDone_;
  keptDone_ = 0;
  std::string_view chunk(raw_.get(), rawLen_);
  chunkAt_ = consumed_ - rawLen_;
  chunkEnds_ = lineEnds_;
  chunkLine_ = 0;
  chunkAtLineStart_ = afterLf_;
  hits_.clear();
  hitAt_ = 0;
  if (atStart_) {
    // The mark some editors put first is no text. Until three bytes are in,
    // a beginning of it waits (the cut below carries it on).
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (chunk.starts_with(bom)) {
      chunk.remove_prefix(bom.size());
      atStart_ = false;
      bom_ = true;
    } else if (last || !bom.starts_with(chunk)) {
      atStart_ = false;
    }
  }
  size_t cut = chunk.size();
  if (!last) {
    // Keep a sequence cut by the block end for the next block.
    for (size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
      unsigned char c = static_cast<unsigned char>(chunk[chunk.size() - back]);
      if ((c & 0xC0) == 0x80)
        continue;
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (len > back)
        cut = chunk.size() - back;
      break;
    }
  }
  const std::string_view body = chunk.substr(0, cut);
  if (filter_) {
    // Whole lines between the first and the last line end of the block can
    // be tested before conversion; the lines cut by the block's ends are
    // converted whole.
    const char *p = body.data();
    const auto *first = static_cast<const char *>(std::memchr(p, '\n', body.size()));
    const auto *lastLf =
        first ? static_cast<const char *>(::memrchr(p, '\n', body.size())) : nullptr;
    if (first && lastLf > first) {
      const size_t a = static_cast<size_t>(first - p) + 1, b = static_cast<size_t>(lastLf - p) + 1;
      Convert(p + done, a - done);
      Filter(p + a, b - a);
      Convert(p + b, body.size() - b);
    } else {
      Convert(p + done, body.size() - done);
    }
  } else {
    Convert(body.data() + done, body.size() - done);
  }
  // A sequence cut by the block end waits for the rest. So does the start of
  // the line cut there, when it is short: it is shown from raw_ if it
  // matches, not read again from the file.
  keep_ = chunk.size() - cut;
  if (cut)
    afterLf_ = chunk[cut - 1] == '\n';
  if (last || !linesKnown_)
    return;
  const auto *lf = cut ? static_cast<const char *>(::memrchr(chunk.data(), '\n', cut)) : nullptr;
  if (!lf && !(chunkAtLineStart_ && chunk.data() == raw_.get()))
    return;
  const size_t lineAt = lf ? static_cast<size_t>(lf + 1 - raw_.get()) : 0;
  if (lineAt < rawLen_ && rawLen_ - lineAt <= kKeepMax) {
    keptDone_ = rawLen_ - lineAt - keep_;
    keep_ = rawLen_ - lineAt;
    afterLf_ = true;
  }
}

void TTxtFile::CountLines(const char *p, size_t n) {
  if (!linesKnown_ || n == 0)
    return;
  // A CR may pair with an LF of the next block: such files are read back.
  if (std::memchr(p, '\r', n))
    linesKnown_ = false;
  else
    lineEnds_ += static_cast<int64_t>(CountByte(p, n, '\n'));
}

void TTxtFile::Convert(const char *p, size_t n) {
  if (n == 0)
    return;
  CountLines(p, n);
  buf_.Commit(alphabet_->Convert({p, n}, buf_.Grow(2 * n)));
}

void TTxtFile::Filter(const char *p, size_t n) {
  // n bytes of whole lines: each line without the needle becomes its line end.
  // Most files hold no CR: the LFs are counted noting whether one stands
  // among them where that takes no pass of its own, else one look at the
  // whole block spares one per stretch. Where a CR stands, the bytes are
  // looked at again.
  const bool mayHoldCr = CountByteNotesInOnePass(widest_) || std::memchr(p, '\r', n);
  auto countLfs = [&](const char *from, const char *to, bool &cr) {
    cr = false;
    const auto k = static_cast<size_t>(to - from);
    return mayHoldCr ? CountByteNoting(from, k, '\n', '\r', cr, widest_)
                     : CountByteBy(widest_, from, k, '\n');
  };
  auto crLineEnds = [&](const char *from, const char *to) {
    size_t ends = CountByteBy(widest_, from, static_cast<size_t>(to - from), '\n');
    for (const char *q = from;
         (q = static_cast<const char *>(std::memchr(q, '\r', static_cast<size_t>(to - q))));) {
      ends += *++q != '\n'; // a lone CR ends a line too; the range ends in LF
      linesKnown_ = false;
    }
    return ends;
  };
  auto putLineEnds = [&](size_t ends) {
    std::memset(buf_.Grow(ends), '\n', ends);
    buf_.Commit(ends);
    lineEnds_ += static_cast<int64_t>(ends);
  };
  const char *pos = p, *end = p + n;
  while (pos < end) {
    bool cr = false;
    const char *hit = needle_.FindBy(widest_, pos, static_cast<size_t>(end - pos));
    if (!hit) {
      const size_t ends = countLfs(pos, end, cr);
      putLineEnds(cr ? crLineEnds(pos, end) : ends);
      return;
    }
    const char *lf = FindLastByte(pos, static_cast<size_t>(hit - pos), '\n');
    const char *lineStart = lf ? lf + 1 : pos;
    const char *lineEnd = FindByte(hit, static_cast<size_t>(end - hit), '\n') + 1;
    const auto length = static_cast<size_t>(lineEnd - lineStart);
    // The lines before are counted with this one, whose LF is the last.
    const size_t ends = countLfs(pos, lineEnd, cr) - 1;
    putLineEnds(cr ? crLineEnds(pos, lineStart) : ends);
    const bool oneLine = !cr || !std::memchr(lineStart, '\r', length);
    if (linesKnown_)
      hits_.push_back({lineEnds_ + 1, static_cast<size_t>(lineStart - raw_.get()),
                       static_cast<size_t>(lineEnd - 1 - raw_.get())});
    using Verdict = TUtf8LineJudge::Verdict;
    if (!matchAs_.empty() && oneLine) {
      // The line matches: what it holds besides is not looked at.
      buf_.Append(matchAs_.data(), matchAs_.size());
      ++lineEnds_;
    } else if (const Verdict verdict = oneLine && judge_
                                           ? judge_->Judge(lineStart, lineEnd - 1, hit)
                                           : Verdict::Unknown;
               verdict != Verdict::Unknown) {
      // Decided unconverted: a line that matches as this one does, or none.
      if (verdict == Verdict::Match)
        buf_.Append(witness_.data(), witness_.size());
      else
        buf_.Append("\n", 1);
      ++lineEnds_;
    } else if (oneLine && (cutAfterNeedle_ || outside_.any())) {
      // Only the part a match can lie in: no match begins before a character
      // none holds, nor goes on past the last needle when all end with it.
      const char *from = hit;
      while (from > lineStart && !(static_cast<unsigned char>(from[-1]) < 0x80 &&
                                   outside_[static_cast<unsigned char>(from[-1])]))
        --from;
      const char *cut = lineEnd - 1;
      if (cutAfterNeedle_) {
        cut = hit + needle_.Needle().size();
        for (const char *next = hit;
             (next = needle_.FindBy(widest_, next + 1, static_cast<size_t>(lineEnd - next - 1)));)
          cut = next + needle_.Needle().size();
      }
      buf_.Commit(
          alphabet_->Convert({from, static_cast<size_t>(cut - from)}, buf_.Grow(2 * length)));
      buf_.Append("\n", 1);
      ++lineEnds_;
    } else {
      Convert(lineStart, length);
    }
    pos = lineEnd;
  }
}

void TTxtFile::LoadRaw(uint64_t offset) {
  if (!rawBuf_)
    rawBuf_.reset(new char[kRawWindow]);
  rawBufLen_ = ReadBack(offset, rawBuf_.get(), kRawWindow);
  rawBufAt_ = offset;
}

int TTxtFile::RawByte(uint64_t offset) {
  if (offset < rawBufAt_ || offset >= rawBufAt_ + rawBufLen_) {
    LoadRaw(offset);
    if (rawBufLen_ == 0)
      return -1;
  }
  return static_cast<unsigned char>(rawBuf_[offset - rawBufAt_]);
}

uint64_t TTxtFile::NextRawLine(uint64_t offset) {
  for (;;) {
    if (RawByte(offset) < 0)
      return offset;
    const char *p = rawBuf_.get() + (offset - rawBufAt_);
    const size_t n = rawBufLen_ - (offset - rawBufAt_);
    const auto *lf = static_cast<const char *>(std::memchr(p, '\n', n));
    const auto *cr =
        static_cast<const char *>(std::memchr(p, '\r', lf ? static_cast<size_t>(lf - p) : n));
    if (cr) {
      const uint64_t at = offset + static_cast<uint64_t>(cr - p);
      return RawByte(at + 1) == '\n' ? at + 2 : at + 1;
    }
    if (lf)
      return offset + static_cast<uint64_t>(lf - p) + 1;
    offset += n;
  }
}

void TTxtFile::SkipRawLines(int64_t count) {
  while (count > 0 && RawByte(rawOffset_) >= 0) {
    // A few lines are stepped over one by one; many are counted by their
    // LFs where no lone CR ends one.
    if (count <= 8) {
      rawOffset_ = NextRawLine(rawOffset_);
      --count;
      continue;
    }
    // In pieces, so that the work follows the distance gone.
    const char *p = rawBuf_.get() + (rawOffset_ - rawBufAt_);
    const size_t n =
        std::min<size_t>(rawBufLen_ - static_cast<size_t>(rawOffset_ - rawBufAt_), 4096);
    const char *lone = std::memchr(p, '\r', n) ? FindLoneCr(p, n) : nullptr;
    const size_t m = lone ? static_cast<size_t>(lone - p) : n;
    const auto lfs = static_cast<int64_t>(CountByte(p, m, '\n'));
    if (lfs >= count) {
      const char *q = p;
      for (int64_t k = 0; k < count; ++k)
        q = static_cast<const char *>(std::memchr(q, '\n', m - static_cast<size_t>(q - p))) + 1;
      rawOffset_ += static_cast<uint64_t>(q - p);
      return;
    }
    count -= lfs;
    if (!lone) {
      rawOffset_ += n;
      continue;
    }
    const auto *lf = static_cast<const char *>(::memrchr(p, '\n', m));
    rawOffset_ += lf ? static_cast<uint64_t>(lf + 1 - p) : 0;
    rawOffset_ = NextRawLine(rawOffset_);
    --count;
  }
}

bool TTxtFile::LineInChunk(int64_t lineNo, size_t max, std::string_view &line) {
  if (!linesKnown_ || phase_ != Phase::Utf8)
    return false;
  const char *raw = raw_.get();
  if (chunkLine_ == 0) {
    // The first line that starts in raw_.
    chunkLine_ = chunkEnds_ + 1;
    chunkPos_ = 0;
    if (!chunkAtLineStart_) {
      const auto *lf = static_cast<const char *>(std::memchr(raw, '\n', rawLen_));
      if (!lf)
        return false;
      chunkPos_ = static_cast<size_t>(lf - raw) + 1;
      ++chunkLine_;
    }
  }
  if (lineNo < chunkLine_)
    return false;
  // The lines the needle was found in are known; others are counted to.
  while (hitAt_ < hits_.size() && hits_[hitAt_].line < lineNo)
    ++hitAt_;
  const TLineHit *known =
      hitAt_ < hits_.size() && hits_[hitAt_].line == lineNo ? &hits_[hitAt_] : nullptr;
  const char *p =
      known ? raw + known->pos : SkipLines(raw + chunkPos_, raw + rawLen_, lineNo - chunkLine_);
  if (!p)
    return false;
  const auto start = static_cast<size_t>(p - raw);
  // A byte-order mark is no text: the first line behind one (or one that
  // may yet turn out to be) is read back.
  if (chunkAt_ + start < 3 && (bom_ || atStart_))
    return false;
  const size_t n = std::min(rawLen_ - start, max + 1);
  // The filter saw where the line it found the needle in ends.
  const char *lf = known ? raw + known->lf : FindByte(p, n, '\n');
  if (!lf && n <= max)
    return false; // the line goes on past raw_
  chunkLine_ = lineNo;
  chunkPos_ = start;
  rawLineNo_ = lineNo;
  rawOffset_ = chunkAt_ + start;
  rawNext_ = lf ? rawOffset_ + static_cast<uint64_t>(lf - p) + 1 : 0;
  size_t end = lf ? static_cast<size_t>(lf - p) : max;
  if (end > max) {
    // No half of a character at the cut.
    end = max;
    while (end > 0 && (static_cast<unsigned char>(p[end]) & 0xC0) == 0x80)
      --end;
  }
  line = std::string_view(p, end);
  return true;
}

std::string_view TTxtFile::RawLine(int64_t lineNo, size_t max) {
  if (std::string_view line; LineInChunk(lineNo, max, line))
    return line;
  if (rawNext_ && lineNo > rawLineNo_) {
    // The line after the last one shown: its start was seen then.
    rawOffset_ = rawNext_;
    ++rawLineNo_;
  }
  rawNext_ = 0;
  SkipRawLines(lineNo - rawLineNo_);
  rawLineNo_ = lineNo;
  uint64_t from = rawOffset_;
  if (lineNo == 1 && RawByte(0) == 0xEF && RawByte(1) == 0xBB && RawByte(2) == 0xBF)
    from = 3;
  // The window is wider than what is shown: a line starts in it or it is
  // read again from the line's start.
  max = std::min(max, kRawWindow - 1);
  if (RawByte(from) < 0)
    return {};
  if (rawBufLen_ == kRawWindow && from + max + 1 > rawBufAt_ + rawBufLen_)
    LoadRaw(from);
  const char *p = rawBuf_.get() + (from - rawBufAt_);
  const size_t n = std::min(rawBufLen_ - static_cast<size_t>(from - rawBufAt_), max + 1);
  const auto *lf = static_cast<const char *>(std::memchr(p, '\n', n));
  const auto *cr =
      static_cast<const char *>(std::memchr(p, '\r', lf ? static_cast<size_t>(lf - p) : n));
  size_t end = cr ? static_cast<size_t>(cr - p) : lf ? static_cast<size_t>(lf - p) : n;
  if (cr && static_cast<size_t>(cr - p) + 1 < n)
    rawNext_ = from + static_cast<uint64_t>(cr - p) + (cr[1] == '\n' ? 2 : 1);
  else if (!cr && lf)
    rawNext_ = from + static_cast<uint64_t>(lf - p) + 1;
  if (end > max) {
    // No half of a character at the cut.
    end = max;
    while (end > 0 && (static_cast<unsigned char>(p[end]) & 0xC0) == 0x80)
      --end;
  }
  return std::string_view(p, end);
}

void TTxtFile::Normalize() {
  char *data = buf_.Data();
  size_t n = buf_.Size();
  size_t i = normalized_;
  const size_t before = normalized_;
  for (;;) {
    const char *cr = FindLoneCr(data + i, n - i);
    if (!cr) {
      normalized_ = n;
      break;
    }
    size_t q = static_cast<size_t>(cr - data);
    if (q + 1 == n && !eof_) {
      // Whether LF follows is known only with the next block.
      normalized_ = q;
      break;
    }
    if (LeadRunBefore(data, 0, q) % 2 == 0)
      data[q] = '\n';
    i = q + 1;
  }
  // The last LF among the settled bytes ends the last whole line; only the
  // bytes settled now can hold a later one.
  size_t from = std::max(before, completeEnd_);
  if (normalized_ > from) {
    const void *lf = ::memrchr(data + from, '\n', normalized_ - from);
    if (lf)
      completeEnd_ = static_cast<size_t>(static_cast<const char *>(lf) - data) + 1;
  }
}

size_t TTxtFile::ReadBack(uint64_t offset, char *dst, size_t n) {
  if (fd_ < 0) {
    if (offset >= text_.size())
      return 0;
    n = std::min<size_t>(n, text_.size() - offset);
    std::memcpy(dst, text_.data() + offset, n);
    return n;
  }
  return ReadFully(dst, n, [this, offset](char *p, size_t k, size_t done) {
    return ::pread(fd_, p, k, static_cast<off_t>(offset + done));
  });
}

void TTxtFile::Discard(size_t n) {
  dropped_ += n;
  buf_.Erase(n);
  normalized_ -= n;
  completeEnd_ = completeEnd_ > n ? completeEnd_ - n : 0;
}

} // namespace zy::search
