// Inflating whatever bytes arrive as a gzip file. What the pipe gives must be
// what zlib gives for the same stream, read by the same rules (members one
// after another, each trailer checked, bytes that are no header end the
// data), and it must succeed exactly when zlib does.
#include "FuzzSupport.h"
#include "GzipPipe.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace zyarc;

namespace {

std::uint32_t Le32(const std::uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The stream inflated by zlib; false when it is corrupt or cut short.
bool Reference(const std::uint8_t *data, std::size_t size, std::string &out) {
  std::size_t at = 0;
  for (int member = 0;; ++member) {
    const std::ptrdiff_t h = GzipHeaderSize(data + at, size - at);
    if (h <= 0)
      return member > 0; // the first header was there when the pipe began
    at += static_cast<std::size_t>(h);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
      __builtin_trap();
    const std::size_t start = out.size();
    unsigned char buf[16384];
    int r;
    do {
      z.next_in = const_cast<Bytef *>(data + at);
      z.avail_in = static_cast<uInt>(size - at);
      z.next_out = buf;
      z.avail_out = sizeof buf;
      r = inflate(&z, Z_NO_FLUSH);
      at = size - z.avail_in;
      out.append(reinterpret_cast<char *>(buf), sizeof buf - z.avail_out);
    } while (r == Z_OK);
    inflateEnd(&z);
    if (r != Z_STREAM_END || size - at < 8)
      return false;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.data() + start),
                            static_cast<uInt>(out.size() - start));
    if (Le32(data + at) != crc ||
        Le32(data + at + 4) != static_cast<std::uint32_t>(out.size() - start))
      return false;
    at += 8;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Large outputs only slow the run down.
  if (size > 1 << 16)
    return 0;
  if (GzipHeaderSize(data, size) <= 0)
    return 0; // the reader never takes such a file for gzip
  const std::string path = zyfuzz::writeTempFile(data, size, ".gz");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  std::string piped;
  std::ptrdiff_t n;
  bool tooBig = false;
  {
    TGzipPipe pipe(fd);
    std::int64_t position = 0;
    const void *block;
    while ((n = pipe.Read(&block)) > 0) {
      piped.append(static_cast<const char *>(block), static_cast<std::size_t>(n));
      if (pipe.Position() < position || pipe.Position() > static_cast<std::int64_t>(size))
        __builtin_trap();
      position = pipe.Position();
      if (piped.size() > (64u << 20)) {
        tooBig = true;
        break;
      }
    }
    if (n < 0 && pipe.Error().empty())
      __builtin_trap();
  }
  close(fd);
  if (tooBig)
    return 0;
  std::string expected;
  const bool ok = Reference(data, size, expected);
  if (ok != (n == 0))
    __builtin_trap();
  if (ok && piped != expected)
    __builtin_trap();
  return 0;
}
