#include "GzipPipe.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zyarc {

namespace {

// Blocks as long as libarchive's gzip filter gives, and a failure drops the
// block it broke, as the filter does: the reader sees the same bytes.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr int kBlocks = 32; // 2 MiB of inflated data ahead of the reader
constexpr std::size_t kInputBytes = 256 * 1024;

// A quarter of a MiB of tar.gz inflates to several MiB, tens of
// milliseconds of zlib; a thread costs tens of microseconds.
std::atomic<std::int64_t> threshold{256 * 1024};

constexpr unsigned char kFExtra = 4, kFName = 8, kFComment = 16, kFHCrc = 2;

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

std::int64_t GzipPipeThreshold() {
  return threshold.load();
}

void SetGzipPipeThreshold(std::int64_t bytes) {
  threshold.store(bytes);
}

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
  return n > 0 && GzipHeaderSize(head, n) > 0;
}

TGzipPipe::TGzipPipe(int fd) : fd_(fd), blocks_(kBlocks) {
  for (TBlock &b : blocks_) {
    b.data.reset(new unsigned char[kBlockBytes]);
    free_.push_back(&b);
  }
  worker_ = std::thread([this] { Run(); });
}

TGzipPipe::~TGzipPipe() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::ptrdiff_t TGzipPipe::Read(const void **data) {
  std::unique_lock lock(m_);
  if (held_) {
    free_.push_back(held_);
    held_ = nullptr;
    wake_.notify_all();
  }
  wake_.wait(lock, [&] { return !full_.empty() || done_; });
  if (full_.empty()) {
    error_ = workerError_;
    return failed_ ? -1 : 0;
  }
  held_ = full_.front();
  full_.pop_front();
  position_ = held_->end;
  *data = held_->data.get();
  return static_cast<std::ptrdiff_t>(held_->len);
}

TGzipPipe::TBlock *TGzipPipe::TakeFree() {
  std::unique_lock lock(m_);
  wake_.wait(lock, [&] { return !free_.empty() || stop_; });
  if (stop_)
    return nullptr;
  TBlock *b = free_.back();
  free_.pop_back();
  b->len = 0;
  return b;
}

void TGzipPipe::Publish(TBlock *b) {
  {
    std::lock_guard lock(m_);
    full_.push_back(b);
  }
  wake_.notify_all();
}

void TGzipPipe::Finish(const char *error) {
  {
    std::lock_guard lock(m_);
    done_ = true;
    failed_ = error != nullptr;
    if (error)
      workerError_ = error;
  }
  wake_.notify_all();
}

void TGzipPipe::Run() {
  try {
    Inflate();
  } catch (const std::bad_alloc &) {
    Finish("out of memory");
  }
}

void TGzipPipe::Inflate() {
  const char *const kTruncated = "truncated gzip input";
  std::vector<unsigned char> in(kInputBytes);
  std::size_t inAt = 0, inEnd = 0;
  std::int64_t fileAt = 0; // read so far
  bool inputEnded = false;
  // More input behind what is left; false at the end of the file or on an
  // error (then finished).
  std::string readError;
  auto more = [&]() {
    if (inputEnded)
      return false;
    std::memmove(in.data(), in.data() + inAt, inEnd - inAt);
    inEnd -= inAt;
    inAt = 0;
    if (inEnd == in.size())
      return false;
    const ssize_t n = ReadAt(fd_, in.data() + inEnd, in.size() - inEnd, fileAt);
    if (n < 0)
      readError = std::strerror(errno);
    if (n <= 0) {
      inputEnded = true;
      return false;
    }
    inEnd += n;
    fileAt += n;
    return true;
  };
  // The next member's header, skipped; false when none follows.
  auto header = [&]() {
    for (;;) {
      const std::ptrdiff_t h = GzipHeaderSize(in.data() + inAt, inEnd - inAt);
      if (h > 0)
        inAt += h;
      if (h >= 0)
        return h > 0;
      if (!more())
        return false;
    }
  };

  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    Finish("cannot start gzip decompression");
    return;
  }
  struct TEnd {
    z_stream &z;
    ~TEnd() { inflateEnd(&z); }
  } end{z};

  TBlock *block = nullptr;
  auto publish = [&] {
    block->end = fileAt - static_cast<std::int64_t>(inEnd - inAt);
    Publish(block);
    block = nullptr;
  };
  auto finish = [&](const char *error) {
    if (!readError.empty())
      error = readError.c_str();
    if (!error && block && block->len > 0)
      publish();
    Finish(error);
  };

  if (!header()) { // checked before the pipe was chosen; the file changed
    finish(kTruncated);
    return;
  }
  for (;;) {
    if (!block && !(block = TakeFree()))
      return; // stopped
    if (inAt == inEnd && !more()) {
      finish(kTruncated);
      return;
    }
    z.next_in = in.data() + inAt;
    z.avail_in = static_cast<uInt>(inEnd - inAt);
    z.next_out = block->data.get() + block->len;
    z.avail_out = static_cast<uInt>(kBlockBytes - block->len);
    const int r = inflate(&z, Z_NO_FLUSH);
    inAt = inEnd - z.avail_in;
    block->len = kBlockBytes - z.avail_out;
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      finish("gzip decompression failed");
      return;
    }
    if (block->len == kBlockBytes)
      publish();
    if (r != Z_STREAM_END)
      continue;
    // The trailer (CRC and length, unchecked), then maybe another member.
    while (inEnd - inAt < 8)
      if (!more()) {
        finish(""); // libarchive's filter has no words for this one
        return;
      }
    inAt += 8;
    if (!header()) {
      finish(nullptr);
      return;
    }
    inflateReset(&z);
  }
}

} // namespace zyarc
