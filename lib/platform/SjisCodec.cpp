#include "SjisCodec.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace zy {
namespace {

// One converter per direction and thread; iconv_t carries shift state.
class Iconv {
public:
  Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence starting with c, 1 for a stray byte.
size_t Utf8SeqLen(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4)
    return 4;
  if (c >= 0xE0)
    return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2)
    return 2;
  return 1;
}

// Converts in, calling onError(in, left, out) at each byte iconv refuses; it
// returns how many input bytes to skip.
template <typename OnError>
std::string Convert(iconv_t cd, std::string_view input, size_t ratio, OnError onError) {
  std::string out;
  out.resize(input.size() * ratio + 16);
  char *inPtr = const_cast<char *>(input.data());
  size_t inLeft = input.size();
  char *outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc != static_cast<size_t>(-1))
      break;
    if (errno == E2BIG) {
      size_t used = outPtr - out.data();
      out.resize(out.size() * 2 + 16);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: a byte the converter cannot take.
    std::string_view repl;
    size_t skip = onError(std::string_view(inPtr, inLeft), repl);
    if (outLeft < repl.size()) {
      size_t used = outPtr - out.data();
      out.resize(out.size() * 2 + 16);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
    }
    for (char c : repl) {
      *outPtr++ = c;
      --outLeft;
    }
    inPtr += skip;
    inLeft -= skip;
  }
  out.resize(outPtr - out.data());
  return out;
}

} // namespace

std::string Utf8ToSjis(std::string_view utf8) {
  thread_local Iconv conv("CP932", "UTF-8");
  return Convert(conv.get(), utf8, 1, [](std::string_view rest, std::string_view &repl) {
    repl = std::string_view(kSjisGeta, 2);
    // Skip the whole character when it is well-formed (unmappable), else one byte.
    size_t len = Utf8SeqLen(static_cast<unsigned char>(rest[0]));
    if (len > rest.size() || !IsValidUtf8(rest.substr(0, len)))
      len = 1;
    return len;
  });
}

std::string SjisToUtf8(std::string_view sjis) {
  thread_local Iconv conv("UTF-8", "CP932");
  return Convert(conv.get(), sjis, 3, [](std::string_view, std::string_view &repl) {
    repl = "\xEF\xBF\xBD";
    return size_t(1);
  });
}

bool IsValidUtf8(std::string_view bytes, bool allowTruncatedTail, bool *hasMultiByte) {
  bool multi = false;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = Utf8SeqLen(c);
    if (len == 1)
      return false;
    multi = true;
    if (i + len > n) {
      // Check what is there, then accept a cut-off tail only if asked.
      for (size_t k = i + 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80)
          return false;
      if (hasMultiByte)
        *hasMultiByte = multi;
      return allowTruncatedTail;
    }
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
    unsigned char c1 = p[i + 1];
    if (len == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)))
      return false; // overlong or surrogate
    if (len == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)))
      return false; // overlong or past U+10FFFF
    i += len;
  }
  if (hasMultiByte)
    *hasMultiByte = multi;
  return true;
}

bool LooksLikeUtf8Text(std::string_view head) {
  // A sequence cut at the end is excused only where the sample was cut: a
  // short file that ends in half a character is not UTF-8 (Shift-JIS text such
  // as "縺" ends in E3 81).
  const bool cut = head.size() >= kEncodingProbeSize;
  if (cut)
    head = head.substr(0, kEncodingProbeSize);
  bool multi = false;
  return IsValidUtf8(head, cut, &multi) && multi;
}

} // namespace zy
