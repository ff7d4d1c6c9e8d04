#include "SjisCodec.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <unordered_map>
#include <vector>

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

// The code point of the len-byte sequence at p (len from Utf8SeqLen, > 1),
// or -1 when it is malformed: a missing continuation byte, an overlong form,
// a surrogate or past U+10FFFF.
int32_t DecodeUtf8(const unsigned char *p, size_t len) {
  for (size_t k = 1; k < len; ++k)
    if ((p[k] & 0xC0) != 0x80)
      return -1;
  const unsigned char c = p[0], c1 = p[1];
  if (len == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)))
    return -1;
  if (len == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)))
    return -1;
  int32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k)
    cp = cp << 6 | (p[k] & 0x3F);
  return cp;
}

void AppendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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

// ---- the user-defined area

// The code point iconv reads user-defined code n as.
constexpr char32_t kPrivateBase = 0xE000;

// Code n of the user-defined area as lead * 256 + trail (no trail 0x7F).
unsigned UserCode(unsigned n) {
  const unsigned trail = n % 188;
  return (0xF0 + n / 188) << 8 | (trail < 0x3F ? 0x40 + trail : 0x41 + trail);
}

// The n of a user-defined code, or -1.
int UserIndex(unsigned code) {
  const unsigned lead = code >> 8, trail = code & 0xFF;
  if (lead < 0xF0 || lead > 0xF9 || trail < 0x40 || trail > 0xFC || trail == 0x7F)
    return -1;
  return static_cast<int>((lead - 0xF0) * 188 + (trail < 0x7F ? trail - 0x40 : trail - 0x41));
}

// The CP932 code of each BMP character (one byte below 0x100), kLacks where
// CP932 has none, as iconv writes it. Made in one conversion of the whole
// plane, each character followed by NUL so that the codes can be told apart:
// a call per character would cost the first search half a second.
constexpr uint32_t kLacks = kSjisLacks;

struct Cp932Plane {
  std::vector<uint16_t> code = std::vector<uint16_t>(0x10000, kLacks);
  std::vector<uint8_t> preimages = std::vector<uint8_t>(0x10000, 0);
  Cp932Plane() {
    std::vector<char32_t> in;
    in.reserve(2 * 0x10000);
    for (char32_t u = 1; u < 0x10000; ++u)
      if (u < 0xD800 || u > 0xDFFF) {
        in.push_back(u);
        in.push_back(0);
      }
    code[0] = 0;
    iconv_t cd = iconv_open("CP932//IGNORE",
                            std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv cannot convert UTF-32 to CP932");
    std::string out(in.size() * 2 + 16, '\0');
    char *inPtr = reinterpret_cast<char *>(in.data());
    size_t inLeft = in.size() * sizeof(char32_t);
    char *outPtr = out.data();
    size_t outLeft = out.size();
    // With //IGNORE iconv goes on past what it cannot write, returning
    // EILSEQ now and then on the way.
    while (inLeft > 0) {
      const size_t before = inLeft;
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) ||
          errno != EILSEQ || inLeft == before)
        break;
    }
    iconv_close(cd);
    const auto *o = reinterpret_cast<const unsigned char *>(out.data());
    const size_t n = static_cast<size_t>(outPtr - out.data());
    size_t k = 0;
    for (size_t i = 0; i < in.size() && k < n; i += 2) {
      uint32_t v = 0;
      size_t len = 0;
      for (; k < n && o[k] != 0; ++k, ++len)
        v = v << 8 | o[k];
      ++k; // the NUL
      if (len == 1 || (len == 2 && v <= 0xFFFF && v != kLacks))
        code[in[i]] = static_cast<uint16_t>(v);
    }
    for (uint32_t u = 0; u < 0x10000; ++u)
      if (code[u] != kLacks && preimages[code[u]] < 255)
        ++preimages[code[u]];
  }
};

const Cp932Plane &Plane() {
  static const Cp932Plane plane;
  return plane;
}

uint32_t Cp932Code(char32_t c) {
  return Plane().code[c];
}

// Replaces the private-use characters that stand for user-defined codes given
// to other characters; charOf(n) is that character, 0 when none.
template <typename CharOf> std::string ReadGivenCodes(std::string utf8, CharOf charOf) {
  if (utf8.find('\xEE') == std::string::npos)
    return utf8;
  std::string out;
  out.reserve(utf8.size());
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    // iconv's output is well-formed: 0xEE always starts three bytes.
    if (p[i] == 0xEE) {
      const char32_t c = DecodeUtf8(p + i, 3);
      const unsigned n = c - kPrivateBase;
      if (n < kSjisUserCodes) {
        if (const char32_t given = charOf(n)) {
          AppendUtf8(out, given);
          i += 3;
          continue;
        }
      }
    }
    out += utf8[i++];
  }
  return out;
}

// UTF-8 to CP932 written at out, at most two bytes per byte read; returns
// the end of what was written. codeFor(c) gives the user-defined code of a
// character CP932 lacks (or of a private-use character of the area), 0 for
// none. InPlace: out lies at or before the input in the same buffer, and the
// conversion stops before a character whose bytes would overrun input not yet
// read; *read tells how far it got.
template <bool InPlace, typename CodeFor>
char *ToSjisAt(std::string_view utf8, char *out, size_t *read, CodeFor codeFor) {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const size_t size = utf8.size();
  const uint16_t *table = Plane().code.data();
  size_t i = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      // ASCII eight bytes at a time: loaded before stored, so in place too.
      for (; i + 8 <= size; i += 8, out += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
          break;
        std::memcpy(out, &w, 8);
      }
      while (i < size && p[i] < 0x80)
        *out++ = static_cast<char>(p[i++]);
      continue;
    }
    if ((p[i] & 0xF0) == 0xE0 && size - i >= 3) {
      // Most text past ASCII (kana, kanji, Hangul). A well-formed sequence
      // never takes more than two bytes, so both are written before it is
      // known whether the second counts: no branch waits on the lookups.
      const unsigned b1 = p[i + 1], b2 = p[i + 2];
      const char32_t c = (p[i] & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
        uint32_t code = table[c];
        if (code == kLacks || c - kPrivateBase < kSjisUserCodes) {
          code = codeFor(c);
          // Nor here: a text of more such characters than the area holds
          // meets given and refused ones at random.
          code |= (0u - static_cast<uint32_t>(code == 0)) & 0x81ACu; // 〓
        }
        const bool two = code > 0xFF;
        out[0] = static_cast<char>(two ? code >> 8 : code);
        out[1] = static_cast<char>(code & 0xFF);
        out += two ? 2 : 1;
        i += 3;
        continue;
      }
    }
    const size_t len = Utf8SeqLen(p[i]);
    int32_t c = -1;
    if (len > 1 && len <= size - i)
      c = DecodeUtf8(p + i, len);
    const size_t used = c < 0 ? 1 : len;
    uint32_t code = 0;
    if (c >= 0) {
      code = c < 0x10000 ? Cp932Code(static_cast<char32_t>(c)) : kLacks;
      if (code == kLacks || static_cast<char32_t>(c) - kPrivateBase < kSjisUserCodes)
        code = codeFor(static_cast<char32_t>(c));
    }
    if (code == 0)
      code = 0x81AC; // 〓
    const size_t bytes = code > 0xFF ? 2 : 1;
    if constexpr (InPlace) {
      if (out + bytes > reinterpret_cast<const char *>(p + i + used))
        break;
    }
    if (bytes == 2)
      *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
    i += used;
  }
  if (read)
    *read = i;
  return out;
}

template <typename CodeFor> std::string ToSjis(std::string_view utf8, CodeFor codeFor) {
  std::string out(utf8.size() * 2, '\0');
  out.resize(static_cast<size_t>(ToSjisAt<false>(utf8, out.data(), nullptr, codeFor) - out.data()));
  return out;
}

} // namespace

std::string Utf8ToSjis(std::string_view utf8, TSjisUserCodes &codes) {
  return ToSjis(utf8, [&](char32_t c) { return codes.CodeOf(c); });
}

size_t Utf8ToSjisInPlace(std::string_view utf8, char *out, TSjisUserCodes &codes, size_t *read) {
  size_t done = 0;
  char *end;
  // A table's own lookup, without a virtual call per character.
  // A text of thousands of distinct characters CP932 lacks meets known and
  // refused ones at every other character: those take no call. A full table
  // gives no more codes, so what it knows is all there is.
  if (auto *table = dynamic_cast<TSjisUserTable *>(&codes))
    end = ToSjisAt<true>(utf8, out, &done, [table](char32_t c) {
      if (table->Full())
        return table->Known(c);
      if (const unsigned code = table->Known(c))
        return code;
      return table->CodeOf(c);
    });
  else
    end = ToSjisAt<true>(utf8, out, &done, [&](char32_t c) { return codes.CodeOf(c); });
  if (read)
    *read = done;
  return static_cast<size_t>(end - out);
}

std::string SjisToUtf8(std::string_view sjis, const TSjisUserCodes &codes) {
  return ReadGivenCodes(SjisToUtf8Plain(sjis),
                        [&](unsigned n) { return codes.CharOf(UserCode(n)); });
}

const uint16_t *Cp932Table() {
  return Plane().code.data();
}

unsigned Cp932Preimages(unsigned code) {
  return code <= 0xFFFF ? Plane().preimages[code] : 0;
}

unsigned SjisUserCode(unsigned n) {
  return UserCode(n);
}

int SjisUserIndex(unsigned code) {
  return UserIndex(code);
}

// Characters past the BMP (emoji, rare kanji) are few: a map.
struct TSjisUserTable::Index {
  std::unordered_map<char32_t, unsigned> other;
};

TSjisUserTable::TSjisUserTable()
    : index_(std::make_unique<Index>()), chars_(kSjisUserCodes, 0),
      next_(static_cast<int>(kSjisUserCodes) - 1) {}

TSjisUserTable::~TSjisUserTable() = default;
TSjisUserTable::TSjisUserTable(TSjisUserTable &&) noexcept = default;
TSjisUserTable &TSjisUserTable::operator=(TSjisUserTable &&) noexcept = default;

unsigned TSjisUserTable::KnownPastBmp(char32_t c) const {
  auto it = index_->other.find(c);
  return it == index_->other.end() ? 0 : it->second;
}

unsigned TSjisUserTable::CodeOf(char32_t c) {
  if (const unsigned code = Known(c))
    return code;
  return Give(c);
}

unsigned TSjisUserTable::Give(char32_t c) {
  const unsigned own = c - kPrivateBase;
  int n = -1;
  if (own < kSjisUserCodes && chars_[own] == 0) {
    n = static_cast<int>(own);
  } else {
    while (next_ >= 0 && chars_[static_cast<unsigned>(next_)] != 0)
      --next_;
    if (next_ < 0)
      return 0; // the area is full; refusals are not kept, they are as many as characters
    n = next_--;
  }
  chars_[static_cast<unsigned>(n)] = c;
  ++given_;
  const unsigned code = UserCode(static_cast<unsigned>(n));
  if (c < 0x10000) {
    if (bmp_.empty())
      bmp_.assign(0x10000, 0);
    bmp_[c] = static_cast<uint16_t>(code);
  } else {
    index_->other.emplace(c, code);
  }
  return code;
}

char32_t TSjisUserTable::CharOf(unsigned code) const {
  const int n = UserIndex(code);
  return n < 0 ? 0 : chars_[static_cast<unsigned>(n)];
}

unsigned TSjisKnownCodes::CodeOf(char32_t c) {
  if (const unsigned code = table_.Known(c))
    return code;
  // A private-use character whose code stands for nothing else reads as itself.
  const unsigned own = c - kPrivateBase;
  if (own < kSjisUserCodes && table_.CharOf(UserCode(own)) == 0)
    return UserCode(own);
  missed_ = true;
  return 0;
}

std::string SjisToUtf8Plain(std::string_view sjis) {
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
    if (DecodeUtf8(p + i, len) < 0)
      return false;
    i += len;
  }
  if (hasMultiByte)
    *hasMultiByte = multi;
  return true;
}

size_t FirstNonAsciiByte(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  // Eight bytes at a time: ASCII runs are long where they matter.
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull)
      break;
  }
  while (i < n && p[i] < 0x80)
    ++i;
  return i;
}

bool LooksLikeUtf8Window(std::string_view window, bool endsFile) {
  if (window.size() > kEncodingProbeSize) {
    window = window.substr(0, kEncodingProbeSize);
    endsFile = false;
  }
  const auto *p = reinterpret_cast<const unsigned char *>(window.data());
  const size_t n = window.size();
  size_t valid = 0, malformed = 0;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t len = Utf8SeqLen(p[i]);
    if (len > 1 && len > n - i && !endsFile) {
      // Cut by the window: what is there must still fit.
      bool fits = true;
      for (size_t k = i + 1; k < n; ++k)
        fits = fits && (p[k] & 0xC0) == 0x80;
      valid += fits;
      malformed += !fits;
      break;
    }
    if (len > 1 && len <= n - i && DecodeUtf8(p + i, len) >= 0) {
      ++valid;
      i += len;
    } else {
      ++malformed;
      ++i;
    }
  }
  return valid > 0 && malformed * 16 <= valid;
}

bool LooksLikeUtf8Text(std::string_view head) {
  const bool cut = head.size() >= kEncodingProbeSize;
  return LooksLikeUtf8Window(head.substr(FirstNonAsciiByte(head)), !cut);
}

} // namespace zy
