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
}

TTxtFile::TTxtFile(const std::string &fileName, TTxtBuffer &buffer,
                   std::function<void()> afterBlock, size_t blockSize)
    : name_(fileName), afterBlock_(std::move(afterBlock)), blockSize_(blockSize), buf_(buffer) {
  buf_.Clear();
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw EFileNotFound(std::strerror(errno));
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
  return got + ReadFd(dst + got, n - got);
}

namespace {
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
  return ReadFully(dst, n, [this](char *p, size_t k, size_t) { return ::read(fd_, p, k); });
}

bool TTxtFile::ReadMore() {
  if (eof_)
    return false;
  if (first_) {
    first_ = false;
    probe_.resize(zy::kEncodingProbeSize);
    probe_.resize(ReadFd(probe_.data(), probe_.size()));
    utf8_ = zy::LooksLikeUtf8Text(probe_);
  }
  size_t want = blockSize_;
  size_t got;
  if (utf8_) {
    std::string chunk = std::move(utf8Tail_);
    size_t old = chunk.size();
    chunk.resize(old + want);
    got = ReadRaw(chunk.data() + old, want);
    chunk.resize(old + got);
    utf8Tail_.clear();
    bool last = got < want;
    if (atStart_) {
      // The mark some editors put first is no text. Until three bytes are in,
      // a beginning of it waits (the cut below carries it on).
      constexpr std::string_view bom = "\xEF\xBB\xBF";
      if (chunk.starts_with(bom)) {
        chunk.erase(0, bom.size());
        atStart_ = false;
      } else if (last || !bom.starts_with(chunk)) {
        atStart_ = false;
      }
    }
    if (!last) {
      // Keep a sequence cut by the block end for the next block.
      size_t cut = chunk.size();
      for (size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(chunk[chunk.size() - back]);
        if ((c & 0xC0) == 0x80)
          continue;
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len > back)
          cut = chunk.size() - back;
        break;
      }
      utf8Tail_ = chunk.substr(cut);
      chunk.resize(cut);
    }
    std::string sjis = zy::Utf8ToSjis(chunk);
    buf_.Append(sjis.data(), sjis.size());
  } else {
    got = ReadRaw(buf_.Grow(want), want);
    buf_.Commit(got);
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
