#pragma once

// Inflates a gzip-compressed file on a second thread into a small ring of
// blocks, so that the reader of the inflated bytes (libarchive reading a
// tar) and zlib run side by side. Errors are those libarchive's own gzip
// filter gives: corrupt data "gzip decompression failed", a stream cut short
// "truncated gzip input"; bytes after the last member that are no gzip
// header end the data, and the trailers' checksums are not checked.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zyarc {

// Files of at least this many bytes go through the pipe (small ones keep
// the single thread); tests and fuzzing lower it.
std::int64_t GzipPipeThreshold();
void SetGzipPipeThreshold(std::int64_t bytes);

// The length of the gzip member header at p, 0 when the bytes are no gzip
// header, -1 when more bytes are needed to tell.
std::ptrdiff_t GzipHeaderSize(const unsigned char *p, std::size_t n);

// True when the open file fd starts with a gzip header.
bool StartsWithGzipHeader(int fd);

class TGzipPipe {
public:
  // Reads fd from its start by offset; fd stays the caller's and must
  // outlive the pipe.
  explicit TGzipPipe(int fd);
  // Stops the worker and waits for it.
  ~TGzipPipe();
  TGzipPipe(const TGzipPipe &) = delete;
  TGzipPipe &operator=(const TGzipPipe &) = delete;

  // The next block of inflated bytes, valid until the next call: its
  // length, 0 at the end, -1 on failure (Error(), which may be empty).
  std::ptrdiff_t Read(const void **data);
  const std::string &Error() const { return error_; }
  // How much of the file lies behind the blocks Read has given.
  std::int64_t Position() const { return position_; }

private:
  struct TBlock {
    std::unique_ptr<unsigned char[]> data;
    std::size_t len = 0;
    std::int64_t end = 0; // file offset the block's input ends at
  };

  void Run();
  void Inflate();
  TBlock *TakeFree();
  void Publish(TBlock *b);
  void Finish(const char *error);

  int fd_;
  std::vector<TBlock> blocks_;
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<TBlock *> free_;
  std::deque<TBlock *> full_; // in the order inflated
  TBlock *held_ = nullptr;    // the block Read gave last
  bool stop_ = false, done_ = false, failed_ = false;
  std::string workerError_; // under m_ until done_
  std::string error_;       // the reader's copy
  std::int64_t position_ = 0;
  std::thread worker_;
};

} // namespace zyarc
