#include "GzipPipe.h"

#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zyarc {

namespace {

// Large enough that libarchive seldom has to join a tar header from two
// blocks and the callbacks around each block cost nothing; small enough to
// stay in the cache while libarchive reads it.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kInputBytes = 256 * 1024;

constexpr unsigned char kFExtra = 4, kFName = 8, kFComment = 16, kFHCrc = 2;

const char *const kTruncated = "truncated gzip input";
const char *const kHeaderTooLong = "gzip header too long";

// Through a zero-terminated field from at; the offset after it, or -1.
std::ptrdiff_t PastString(const unsigned char *p, std::size_t n, std::size_t at) {
  const void *nul = at < n ? std::memchr(p + at, 0, n - at) : nullptr;
  return nul ? static_cast<const unsigned char *>(nul) - p + 1 : -1;
}

ssize_t ReadAt(int fd, unsigned char *to, std::size_t n, std::int64_t at) {
  for (;;) {
    const ssize_t r = pread(fd, to, n, at);
    if (r >= 0 || errno != EINTR)
      return r;
  }
}

} // namespace

std::ptrdiff_t GzipHeaderSize(const unsigned char *p, std::size_t n) {
  if (n < 10)
    return n >= 1 && p[0] != 0x1f ? 0 : -1;
  const unsigned char flags = p[3];
  if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || (flags & 0xe0))
    return 0;
  std::size_t at = 10;
  if (flags & kFExtra) {
    if (n < at + 2)
      return -1;
    at += 2 + (p[at] | p[at + 1] << 8);
  }
  for (const unsigned char field : {kFName, kFComment})
    if (flags & field) {
      const std::ptrdiff_t past = PastString(p, n, at);
      if (past < 0)
        return -1;
      at = past;
    }
  if (flags & kFHCrc)
    at += 2;
  return at <= n ? static_cast<std::ptrdiff_t>(at) : -1;
}

bool StartsWithGzipHeader(int fd) {
  unsigned char head[4096];
  const ssize_t n = ReadAt(fd, head, sizeof head, 0);
  if (n <= 0)
    return false;
  std::ptrdiff_t h = GzipHeaderSize(head, n);
  if (h >= 0 || n < static_cast<ssize_t>(sizeof head))
    return h > 0;
  // A long header: judged as far as the pipe reads one, so that a header
  // too long for it is its error, not left to a filter that checks nothing.
  const auto all = std::make_unique_for_overwrite<unsigned char[]>(kInputBytes);
  const ssize_t m = ReadAt(fd, all.get(), kInputBytes, 0);
  if (m <= 0)
    return false;
  h = GzipHeaderSize(all.get(), m);
  return h > 0 || (h < 0 && m == static_cast<ssize_t>(kInputBytes));
}

TGzipPipe::TGzipPipe(int fd)
    : fd_(fd), state_(std::make_unique_for_overwrite<inflate_state>()),
      in_(std::make_unique_for_overwrite<unsigned char[]>(kInputBytes)),
      out_(std::make_unique_for_overwrite<unsigned char[]>(kBlockBytes)) {
  isal_inflate_init(state_.get());
}

TGzipPipe::~TGzipPipe() = default;

void TGzipPipe::Fail(const std::string &error, bool corrupt) {
  failed_ = true;
  corrupt_ = corrupt;
  error_ = readError_.empty() ? error : readError_;
}

std::ptrdiff_t TGzipPipe::Read(const void **data) {
  if (failed_)
    return -1;
  if (!pendingError_.empty()) {
    Fail(pendingError_, false);
    return -1;
  }
  const std::ptrdiff_t n = Fill(out_.get(), kBlockBytes);
  if (n > 0) {
    *data = out_.get();
    position_ = fileAt_ - static_cast<std::int64_t>(inEnd_ - inAt_);
    return n;
  }
  if (n == 0 && !pendingError_.empty())
    Fail(pendingError_, false);
  return failed_ ? -1 : 0;
}

bool TGzipPipe::More() {
  if (inputEnded_)
    return false;
  std::memmove(in_.get(), in_.get() + inAt_, inEnd_ - inAt_);
  inEnd_ -= inAt_;
  inAt_ = 0;
  if (inEnd_ == kInputBytes)
    return false;
  const ssize_t n = ReadAt(fd_, in_.get() + inEnd_, kInputBytes - inEnd_, fileAt_);
  if (n < 0)
    readError_ = std::strerror(errno);
  if (n <= 0) {
    inputEnded_ = true;
    return false;
  }
  inEnd_ += static_cast<std::size_t>(n);
  fileAt_ += n;
  return true;
}

std::ptrdiff_t TGzipPipe::Fill(unsigned char *out, std::size_t cap) {
  std::size_t produced = 0;
  // A failure the bytes inflated so far are still good before.
  auto cutShort = [&]() -> std::ptrdiff_t {
    pendingError_ = kTruncated;
    return static_cast<std::ptrdiff_t>(produced);
  };
  inflate_state &s = *state_;
  while (produced < cap) {
    switch (at_) {
    case TState::End:
      return static_cast<std::ptrdiff_t>(produced);
    case TState::Header: {
      const std::ptrdiff_t h = GzipHeaderSize(in_.get() + inAt_, inEnd_ - inAt_);
      if (h < 0 && More())
        continue;
      if (h < 0 && !inputEnded_) {
        // The header fills the whole input and goes on: no end of the data,
        // and the bytes inflated before it are sound.
        at_ = TState::End;
        pendingError_ = kHeaderTooLong;
        continue;
      }
      if (h <= 0) {
        // No member follows: the end of the data, as libarchive's own
        // filter takes it (also a header cut short). The first member was
        // seen before the pipe was chosen: the file changed since.
        at_ = TState::End;
        if (!readError_.empty() || !members_)
          pendingError_ = kTruncated;
        continue;
      }
      if (members_++ == 0) {
        const unsigned char *m = in_.get() + inAt_ + 4;
        mtime_ = m[0] | m[1] << 8 | m[2] << 16 | static_cast<std::uint32_t>(m[3]) << 24;
      }
      inAt_ += static_cast<std::size_t>(h);
      isal_inflate_reset(&s);
      // The trailer too: ISA-L checks its CRC-32 and length, and leaves the
      // bytes after it.
      s.crc_flag = ISAL_GZIP_NO_HDR_VER;
      at_ = TState::Body;
      continue;
    }
    case TState::Body: {
      s.next_in = in_.get() + inAt_;
      s.avail_in = static_cast<std::uint32_t>(inEnd_ - inAt_);
      s.next_out = out + produced;
      s.avail_out = static_cast<std::uint32_t>(cap - produced);
      const int r = isal_inflate(&s);
      const std::size_t used = (inEnd_ - inAt_) - s.avail_in;
      const std::size_t made = (cap - produced) - s.avail_out;
      inAt_ += used;
      produced += made;
      if (r < 0) {
        Fail(r == ISAL_INCORRECT_CHECKSUM ? "gzip data corrupt: checksum mismatch"
                                          : "gzip decompression failed",
             true);
        return -1;
      }
      if (s.block_state == ISAL_BLOCK_FINISH) {
        at_ = TState::Header;
        continue;
      }
      if (s.avail_out == 0)
        continue; // the block is full
      if (used == 0 && made == 0 && !More())
        return cutShort();
      continue;
    }
    }
  }
  return static_cast<std::ptrdiff_t>(produced);
}

} // namespace zyarc
