#pragma once

// Inflates a gzip-compressed file with ISA-L, handing the inflated bytes out
// block by block (to libarchive, reading the tar inside). Members one after
// another are read as one stream; bytes after the last member that are no
// gzip header end the data. Every member's trailer is checked: its CRC-32
// and its length. Errors: corrupt data "gzip decompression failed", a stream
// cut short "truncated gzip input", a trailer whose CRC-32 or length does
// not match the data "gzip data corrupt: checksum mismatch", a member
// header longer than the pipe's 256 KB input "gzip header too long".
//
// One thread does it all: ISA-L inflates faster than libarchive and the
// program use the bytes, so a second thread would mostly wait and wake.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct inflate_state;

namespace zyarc {

// The length of the gzip member header at p, 0 when the bytes are no gzip
// header, -1 when more bytes are needed to tell.
std::ptrdiff_t GzipHeaderSize(const unsigned char *p, std::size_t n);

// True when the open file fd starts with a gzip header, or with the start
// of one too long for the pipe (which then says so).
bool StartsWithGzipHeader(int fd);

class TGzipPipe {
public:
  // Reads fd from its start by offset; fd stays the caller's and must
  // outlive the pipe.
  explicit TGzipPipe(int fd);
  ~TGzipPipe();
  TGzipPipe(const TGzipPipe &) = delete;
  TGzipPipe &operator=(const TGzipPipe &) = delete;

  // The next block of inflated bytes, valid until the next call: its
  // length, 0 at the end, -1 on failure (Error()). Bytes of a member whose
  // data or trailer proved corrupt in a block are not given; after a
  // failure every call fails.
  std::ptrdiff_t Read(const void **data);
  const std::string &Error() const { return error_; }
  // How much of the file lies behind the blocks Read has given.
  std::int64_t Position() const { return position_; }
  // True when the failure was corrupt data (not a file cut short or a read
  // error): bytes given before it may be wrong too.
  bool Corrupt() const { return corrupt_; }
  // The first member's time stamp (0: none), once a block has been read.
  std::uint32_t Mtime() const { return mtime_; }

private:
  enum class TState { Header, Body, End };

  // Inflates into out: the bytes written, -1 on failure.
  std::ptrdiff_t Fill(unsigned char *out, std::size_t cap);
  // Moves what is left to the front of the input and reads behind it;
  // false when nothing was added (the end of the file, or an error).
  bool More();
  void Fail(const std::string &error, bool corrupt);

  int fd_;
  std::unique_ptr<inflate_state> state_;
  TState at_ = TState::Header;
  // Not value-initialised: a page is touched when data first lands in it.
  std::unique_ptr<unsigned char[]> in_, out_;
  std::size_t inAt_ = 0, inEnd_ = 0;
  std::int64_t fileAt_ = 0; // read so far
  bool inputEnded_ = false;
  int members_ = 0; // headers read
  std::uint32_t mtime_ = 0;
  std::string readError_;
  bool failed_ = false, corrupt_ = false;
  std::string pendingError_; // the input ended after the bytes of the last block
  std::string error_;
  std::int64_t position_ = 0;
};

} // namespace zyarc
