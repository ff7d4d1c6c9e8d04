#include "SjisCodec.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zy {

// iconv's CP932 code of each BMP character (one byte below 0x100),
// kSjisLacks where CP932 has none: written at build time.
extern const uint16_t kCp932Bmp[0x10000];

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

constexpr uint32_t kLacks = kSjisLacks;

uint32_t Cp932Code(char32_t c) {
  return kCp932Bmp[c];
}

// How many BMP characters share each code.
struct Cp932Preimage {
  std::vector<uint8_t> count = std::vector<uint8_t>(0x10000, 0);
  Cp932Preimage() {
    for (uint32_t u = 0; u < 0x10000; ++u)
      if (kCp932Bmp[u] != kLacks && count[kCp932Bmp[u]] < 255)
        ++count[kCp932Bmp[u]];
  }
};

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
  const uint16_t *table = kCp932Bmp;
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
  return kCp932Bmp;
}

unsigned Cp932Preimages(unsigned code) {
  static const Cp932Preimage preimages;
  return code <= 0xFFFF ? preimages.count[code] : 0;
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

#if defined(__x86_64__) || defined(__i386__)
// The error classes of the well-formedness check below, each table written
// once per 16-byte lane.
struct Utf8FaultTables {
  static constexpr uint8_t kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2,
                           kTooLarge = 1 << 3, kSurrogate = 1 << 4, kOverlong2 = 1 << 5,
                           kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6, kTwoConts = 1 << 7,
                           kCarry = kTooShort | kTooLong | kTwoConts,
                           kLarge = kCarry | kTooLarge | kTooLarge1000,
                           kCont = kTooLong | kOverlong2 | kTwoConts;
  // By the high nibble of the byte before.
  alignas(32) uint8_t firstHigh[32];
  // By the low nibble of the byte before.
  alignas(32) uint8_t firstLow[32];
  // By the high nibble of the byte.
  alignas(32) uint8_t secondHigh[32];
  constexpr Utf8FaultTables() : firstHigh(), firstLow(), secondHigh() {
    const uint8_t fh[16] = {kTooLong,
                            kTooLong,
                            kTooLong,
                            kTooLong,
                            kTooLong,
                            kTooLong,
                            kTooLong,
                            kTooLong,
                            kTwoConts,
                            kTwoConts,
                            kTwoConts,
                            kTwoConts,
                            kTooShort | kOverlong2,
                            kTooShort,
                            kTooShort | kOverlong3 | kSurrogate,
                            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    const uint8_t fl[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                            kCarry | kOverlong2,
                            kCarry,
                            kCarry,
                            kCarry | kTooLarge,
                            kLarge,
                            kLarge,
                            kLarge,
                            kLarge,
                            kLarge,
                            kLarge,
                            kLarge,
                            kLarge,
                            kLarge | kSurrogate,
                            kLarge,
                            kLarge};
    const uint8_t sh[16] = {kTooShort,
                            kTooShort,
                            kTooShort,
                            kTooShort,
                            kTooShort,
                            kTooShort,
                            kTooShort,
                            kTooShort,
                            kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                            kCont | kOverlong3 | kTooLarge,
                            kCont | kSurrogate | kTooLarge,
                            kCont | kSurrogate | kTooLarge,
                            kTooShort,
                            kTooShort,
                            kTooShort,
                            kTooShort};
    for (int k = 0; k < 32; ++k) {
      firstHigh[k] = fh[k & 15];
      firstLow[k] = fl[k & 15];
      secondHigh[k] = sh[k & 15];
    }
  }
};
constexpr Utf8FaultTables kUtf8Faults;

// The faults of the 32 bytes in, prev holding the 32 before: each byte's
// error classes are looked up by the nibbles of it and of the byte before,
// and the third and fourth bytes of a sequence are told by the bytes two and
// three places back. Vectors by reference: by value they would take AVX
// registers across a function built without them.
__attribute__((target("avx2"), always_inline)) inline void
AddFaults(const __m256i &in, __m256i &prev, __m256i &faults) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i carried = _mm256_permute2x128_si256(prev, in, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(in, carried, 15);
  const __m256i prev2 = _mm256_alignr_epi8(in, carried, 14);
  const __m256i prev3 = _mm256_alignr_epi8(in, carried, 13);
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(
                                               kUtf8Faults.firstHigh)),
                                           _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                       _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(
                                               kUtf8Faults.firstLow)),
                                           _mm256_and_si256(prev1, nibble))),
      _mm256_shuffle_epi8(
          _mm256_load_si256(reinterpret_cast<const __m256i *>(kUtf8Faults.secondHigh)),
          _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
  const __m256i must23 = _mm256_and_si256(
      _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                      _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
      _mm256_set1_epi8(static_cast<char>(0x80)));
  faults = _mm256_or_si256(faults, _mm256_xor_si256(must23, special));
  prev = in;
}

// Whether the bytes are well-formed UTF-8 as a whole, every sequence
// complete, 32 at a time; stops at the first block with a fault.
__attribute__((target("avx2"))) bool WellFormedAvx2(const unsigned char *p, size_t n) {
  __m256i prev = _mm256_setzero_si256(), faults = _mm256_setzero_si256();
  size_t i = 0;
  bool ascii = false;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 32));
    // ASCII blocks after another can hold no fault: the first of a run is
    // checked for a sequence the block before left cut.
    const bool wasAscii = ascii;
    ascii = _mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0;
    if (ascii && wasAscii)
      continue;
    AddFaults(a, prev, faults);
    AddFaults(b, prev, faults);
    if (!_mm256_testz_si256(faults, faults))
      return false;
  }
  if (i + 32 <= n) {
    AddFaults(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), prev, faults);
    i += 32;
  }
  // The rest, then NULs: a sequence the end cuts faults on the first of them.
  alignas(32) unsigned char last[32] = {};
  std::memcpy(last, p + i, n - i);
  AddFaults(_mm256_load_si256(reinterpret_cast<const __m256i *>(last)), prev, faults);
  return _mm256_testz_si256(faults, faults);
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Bytes from lo to hi, each lane all ones or zero.
__attribute__((target("avx2"), always_inline)) inline __m256i
InRange(const __m256i &x, unsigned char lo, unsigned char hi) {
  return _mm256_and_si256(
      _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(static_cast<char>(lo))), x),
      _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(static_cast<char>(hi))), x));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const unsigned char *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Continuation(const __m256i &x) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xC0))),
                           _mm256_set1_epi8(static_cast<char>(0x80)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Equal(const __m256i &x,
                                                                    unsigned char v) {
  return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(v)));
}

// Of the 32 bytes at p, those that begin a well-formed sequence of two,
// three and four bytes; p[32..34] are read.
__attribute__((target("avx2"), always_inline)) inline void
SequenceStarts(const unsigned char *p, uint32_t &two, uint32_t &three, uint32_t &four) {
  const __m256i c = Load32(p), c1 = Load32(p + 1);
  const __m256i k1 = Continuation(c1), k12 = _mm256_and_si256(k1, Continuation(Load32(p + 2)));
  // Overlong forms, surrogates and codes past U+10FFFF.
  const __m256i bad3 = _mm256_or_si256(_mm256_and_si256(Equal(c, 0xE0), InRange(c1, 0x80, 0x9F)),
                                       _mm256_and_si256(Equal(c, 0xED), InRange(c1, 0xA0, 0xBF)));
  const __m256i bad4 = _mm256_or_si256(_mm256_and_si256(Equal(c, 0xF0), InRange(c1, 0x80, 0x8F)),
                                       _mm256_and_si256(Equal(c, 0xF4), InRange(c1, 0x90, 0xBF)));
  two = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(InRange(c, 0xC2, 0xDF), k1)));
  three = static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_andnot_si256(bad3, _mm256_and_si256(InRange(c, 0xE0, 0xEF), k12))));
  four = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(
      bad4, _mm256_and_si256(InRange(c, 0xF0, 0xF4),
                             _mm256_and_si256(k12, Continuation(Load32(p + 3)))))));
}

// Counts the sequences of the 64 bytes at p, a sequence boundary, as the
// byte-by-byte walk does: a byte that begins a well-formed sequence can lie
// in no other, so the sequences are the well-formed starts, and the
// malformed bytes the non-ASCII ones they leave. p[64..66] are read; returns
// how many bytes the walk went over (64 and the rest of a sequence that
// runs past them).
__attribute__((target("avx2"))) size_t CountSequencesAvx2(const unsigned char *p, size_t &valid,
                                                          size_t &malformed) {
  uint32_t t2[2], t3[2], t4[2];
  SequenceStarts(p, t2[0], t3[0], t4[0]);
  SequenceStarts(p + 32, t2[1], t3[1], t4[1]);
  const uint64_t two = t2[0] | uint64_t{t2[1]} << 32, three = t3[0] | uint64_t{t3[1]} << 32,
                 four = t4[0] | uint64_t{t4[1]} << 32;
  const uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(Load32(p))) |
                        uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(Load32(p + 32)))} << 32;
  size_t over = 0;
  for (int k = 61; k < 64; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    const size_t len = (two & bit) ? 2 : (three & bit) ? 3 : (four & bit) ? 4 : 0;
    if (len && k + len > 64)
      over = k + len - 64;
  }
  const size_t in = 2 * std::popcount(two) + 3 * std::popcount(three) + 4 * std::popcount(four);
  valid += std::popcount(two | three | four);
  malformed += std::popcount(high) + over - in;
  return 64 + over;
}

// A fault table, written to the four lanes of a 64-byte vector: looked up
// by vpermb on any index whose low nibble picks the entry.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i
LaneTable(const uint8_t *t) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i *>(t)));
}

// The same 64 bytes at a time. The bytes one, two and three places back are
// shifted in from the eight bytes before within each 64-bit word, which
// takes no shuffle unit; the tables are looked up by vpermb, which reads an
// index's low six bits, so that no nibble needs to be masked off.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2"), always_inline)) inline void
AddFaults512(const __m512i &in, __m512i &prev, __m512i &faults) {
  // Every lane, by the masked forms: the plain ones start from an undefined
  // vector GCC warns about.
  const __mmask64 kAll = ~__mmask64(0);
  const __m512i before = _mm512_maskz_alignr_epi64(0xFF, in, prev, 7);
  const __m512i prev1 = _mm512_maskz_shldi_epi64(0xFF, in, before, 8);
  const __m512i prev1High = _mm512_maskz_shldi_epi64(0xFF, in, before, 4);
  const __m512i prev2 = _mm512_maskz_shldi_epi64(0xFF, in, before, 16);
  const __m512i prev3 = _mm512_maskz_shldi_epi64(0xFF, in, before, 24);
  // The three lookups and-ed, the bytes that must be continuations or-ed
  // and kept to their top bit, and the two told apart into the faults, each
  // by one ternary-logic step.
  const __m512i special = _mm512_ternarylogic_epi32(
      _mm512_maskz_permutexvar_epi8(kAll, prev1High, LaneTable(kUtf8Faults.firstHigh)),
      _mm512_maskz_permutexvar_epi8(kAll, prev1, LaneTable(kUtf8Faults.firstLow)),
      _mm512_maskz_permutexvar_epi8(kAll, _mm512_maskz_srli_epi64(0xFF, in, 4),
                                    LaneTable(kUtf8Faults.secondHigh)),
      0x80);
  const __m512i must23 = _mm512_ternarylogic_epi32(
      _mm512_subs_epu8(prev2, _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80))),
      _mm512_subs_epu8(prev3, _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80))),
      _mm512_set1_epi8(static_cast<char>(0x80)), 0xA8);
  faults = _mm512_ternarylogic_epi32(faults, must23, special, 0xF6);
  prev = in;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2"))) bool
WellFormedAvx512(const unsigned char *p, size_t n) {
  __m512i prev = _mm512_setzero_si512(), faults = _mm512_setzero_si512();
  size_t i = 0;
  bool ascii = false;
  for (; i + 128 <= n; i += 128) {
    const __m512i a = _mm512_loadu_si512(p + i);
    const __m512i b = _mm512_loadu_si512(p + i + 64);
    const bool wasAscii = ascii;
    ascii = _mm512_movepi8_mask(_mm512_or_si512(a, b)) == 0;
    if (ascii && wasAscii)
      continue;
    AddFaults512(a, prev, faults);
    AddFaults512(b, prev, faults);
    if (_mm512_test_epi8_mask(faults, faults))
      return false;
  }
  // The rest, then NULs: a sequence the end cuts faults on the first of them.
  for (; i < n + 64; i += 64) {
    const size_t left = i < n ? n - i : 0;
    const __mmask64 take = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
    AddFaults512(_mm512_maskz_loadu_epi8(take, p + i), prev, faults);
    if (left < 64)
      break;
  }
  return _mm512_test_epi8_mask(faults, faults) == 0;
}

// The 64-byte way wants the byte permutes and the word shifts of AVX-512
// VBMI and VBMI2; without them the 32-byte one is taken.
bool HaveAvx512() {
  static const bool have =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  return have;
}

bool WellFormedWide(const unsigned char *p, size_t n) {
  return HaveAvx512() ? WellFormedAvx512(p, n) : WellFormedAvx2(p, n);
}
#endif

bool IsWholeUtf8By(TUtf8CheckWay way, std::string_view bytes) {
#if defined(__x86_64__) || defined(__i386__)
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  if (way == TUtf8CheckWay::Wide64 && HaveAvx512())
    return WellFormedAvx512(p, bytes.size());
  if (way != TUtf8CheckWay::Bytes && HaveAvx2())
    return WellFormedAvx2(p, bytes.size());
#endif
  return IsValidUtf8(bytes);
}

// Where a sequence the end of the window cuts begins; n when none does.
size_t CutSequence(const unsigned char *p, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = p[n - back];
    if ((c & 0xC0) == 0x80)
      continue;
    return c >= 0xC0 && Utf8SeqLen(c) > back ? n - back : n;
  }
  return n;
}

// Well-formed sequences must outnumber malformed bytes this many to one.
constexpr size_t kStrayRatio = 16;

bool LooksLikeUtf8Window(std::string_view window, bool endsFile, size_t *read) {
  if (window.size() > kEncodingProbeSize) {
    window = window.substr(0, kEncodingProbeSize);
    endsFile = false;
  }
  const auto *p = reinterpret_cast<const unsigned char *>(window.data());
  const size_t n = window.size();
  size_t valid = 0, malformed = 0, i = 0;
  auto settled = [&](bool utf8) {
    if (read)
      *read = i;
    return utf8;
  };
#if defined(__x86_64__) || defined(__i386__)
  // Most windows of UTF-8 files hold no fault at all: that is told many
  // bytes at a time. A sequence the window cuts fits when what is there of
  // it are continuation bytes.
  if (HaveAvx2()) {
    const size_t whole = endsFile ? n : CutSequence(p, n);
    bool fits = true;
    for (size_t k = whole + 1; k < n; ++k)
      fits = fits && (p[k] & 0xC0) == 0x80;
    if (fits && WellFormedWide(p, whole)) {
      i = n;
      return settled(whole < n || FirstNonAsciiByte(window) < n);
    }
  }
#endif
  while (i < n) {
    // It runs on every file of a folder: it stops once the bytes left cannot
    // change the answer. A well-formed sequence still to come takes two of
    // them (one when the window cuts it), a malformed byte one.
    const size_t left = n - i;
    if (malformed * kStrayRatio > valid + (left + 1) / 2)
      return settled(false);
    if (valid > 0 && (malformed + left) * kStrayRatio <= valid)
      return settled(true);
#if defined(__x86_64__) || defined(__i386__)
    // Shift-JIS windows settle only after some hundreds of bytes of
    // alternating kinds, which a byte-by-byte walk mispredicts.
    if (left >= 67 && HaveAvx2()) {
      i += CountSequencesAvx2(p + i, valid, malformed);
      continue;
    }
#endif
    const size_t stop = i + std::min<size_t>(left, 64);
    while (i < stop) {
      const unsigned c = p[i];
      if (c < 0x80) {
        ++i;
        for (uint64_t w; i + 8 <= stop; i += 8) {
          std::memcpy(&w, p + i, 8);
          if (w & 0x8080808080808080ull)
            break;
        }
        continue;
      }
      // A byte no sequence starts with (most of Shift-JIS), and the common
      // forms, read here: two bytes, and three whose lead puts no bound on
      // the second byte (all but E0 and ED).
      if (c < 0xC2 || c > 0xF4) {
        ++malformed;
        ++i;
        continue;
      }
      if (c <= 0xDF && n - i >= 2 && (p[i + 1] & 0xC0) == 0x80) {
        ++valid;
        i += 2;
        continue;
      }
      if (c >= 0xE1 && c <= 0xEF && c != 0xED && n - i >= 3 && (p[i + 1] & 0xC0) == 0x80 &&
          (p[i + 2] & 0xC0) == 0x80) {
        ++valid;
        i += 3;
        continue;
      }
      const size_t len = Utf8SeqLen(static_cast<unsigned char>(c));
      if (len > 1 && len > n - i && !endsFile) {
        // Cut by the window: what is there must still fit.
        bool fits = true;
        for (size_t k = i + 1; k < n; ++k)
          fits = fits && (p[k] & 0xC0) == 0x80;
        valid += fits;
        malformed += !fits;
        i = n;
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
  }
  i = n;
  return settled(valid > 0 && malformed * kStrayRatio <= valid);
}

bool LooksLikeUtf8Text(std::string_view head) {
  const bool cut = head.size() >= kEncodingProbeSize;
  return LooksLikeUtf8Window(head.substr(FirstNonAsciiByte(head)), !cut);
}

} // namespace zy
