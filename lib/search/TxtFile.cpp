#include "TxtFile.h"

#include "lib/platform/SjisCodec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zy::search {

size_t LeadRunBefore(const char *data, size_t from, size_t pos) {
  size_t q = pos;
  while (q > from && zy::IsSjisLeadByte(static_cast<unsigned char>(data[q - 1])))
    --q;
  return pos - q;
}

TTxtFile::TTxtFile(const std::string &fileName, std::function<void()> afterBlock,
                   size_t blockSize)
    : name_(fileName), afterBlock_(std::move(afterBlock)), blockSize_(blockSize) {
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw EFileNotFound(std::strerror(errno));
  ReadMore();
}

TTxtFile::~TTxtFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

size_t TTxtFile::ReadRaw(char *dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, dst + got, n - got);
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

void TTxtFile::Append(const char *data, size_t n) { buf_.insert(buf_.end(), data, data + n); }

bool TTxtFile::ReadMore() {
  if (eof_)
    return false;
  if (first_) {
    first_ = false;
    std::string probe(zy::kEncodingProbeSize, '\0');
    ssize_t n = ::pread(fd_, probe.data(), probe.size(), 0);
    utf8_ = n > 0 && zy::LooksLikeUtf8Text(std::string_view(probe.data(), static_cast<size_t>(n)));
  }
  size_t want = blockSize_;
  raw_.resize(want);
  size_t got = ReadRaw(raw_.data(), want);
  bool last = got < want;
  if (utf8_) {
    std::string chunk = std::move(utf8Tail_);
    chunk.append(raw_.data(), got);
    utf8Tail_.clear();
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
    Append(sjis.data(), sjis.size());
  } else {
    Append(raw_.data(), got);
  }
  if (last) {
    eof_ = true;
    if (!buf_.empty() && buf_.back() != '\n')
      buf_.push_back('\n');
  }
  Normalize();
  if (afterBlock_)
    afterBlock_();
  return got > 0;
}

void TTxtFile::Normalize() {
  char *data = buf_.data();
  size_t n = buf_.size();
  size_t i = normalized_;
  while (i < n) {
    auto *cr = static_cast<char *>(std::memchr(data + i, '\r', n - i));
    if (!cr)
      break;
    size_t q = static_cast<size_t>(cr - data);
    if (q + 1 == n && !eof_) {
      // Whether LF follows is known only with the next block.
      normalized_ = q;
      goto done;
    }
    if ((q + 1 == n || data[q + 1] != '\n') && LeadRunBefore(data, 0, q) % 2 == 0)
      data[q] = '\n';
    i = q + 1;
  }
  normalized_ = n;
done:
  // The last LF among the settled bytes ends the last whole line.
  if (normalized_ > completeEnd_) {
    const void *lf = ::memrchr(data + completeEnd_, '\n', normalized_ - completeEnd_);
    if (lf)
      completeEnd_ = static_cast<size_t>(static_cast<const char *>(lf) - data) + 1;
  }
}

void TTxtFile::Discard(size_t n) {
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<ptrdiff_t>(n));
  normalized_ -= n;
  completeEnd_ -= n;
}

} // namespace zy::search
