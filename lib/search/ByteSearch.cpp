#include "ByteSearch.h"

#include <algorithm>
#include <cstring>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zy::search {

namespace {
bool HaveAvx2();
bool HaveAvx512();

// Counts the byte in N-byte vectors from i while a whole one is left:
// per-lane counters of matches (0 or -1 each), summed up before they can
// wrap.
typedef char Chars16 __attribute__((vector_size(16)));
typedef char Chars32 __attribute__((vector_size(32)));
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef uint64_t Words16 __attribute__((vector_size(16)));
typedef uint64_t Words32 __attribute__((vector_size(32)));

template <class V, class U, class W>
[[gnu::always_inline]] inline size_t CountVectors(const char *data, size_t n, char byte,
                                                  size_t &i) {
  constexpr size_t N = sizeof(V);
  const V b = V{} + byte;
  size_t count = 0;
  while (i + N <= n) {
    U acc{};
    const size_t stop = std::min(n - (N - 1), i + 255 * N);
    for (; i < stop; i += N) {
      V v;
      std::memcpy(&v, data + i, N);
      acc -= reinterpret_cast<U>(v == b);
    }
    // The lane counts summed eight at a time: pairs, then the four pairs by
    // one multiplication.
    W w = reinterpret_cast<W>(acc);
    w = (w & 0x00FF00FF00FF00FFull) + (w >> 8 & 0x00FF00FF00FF00FFull);
    w = w * 0x0001000100010001ull >> 48;
    for (size_t k = 0; k < N / 8; ++k)
      count += w[k];
  }
  return count;
}

// Which lanes of a comparison's result are set, one bit each. The vector
// comes by reference: by value it would take AVX registers in a function
// built without them.
inline unsigned Mask(const Chars16 &v) {
#ifdef __SSE2__
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k)
    mask |= unsigned(v[k] != 0) << k;
  return mask;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline unsigned Mask(const Chars32 &v) {
  return static_cast<unsigned>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(v)));
}
#endif

// The needle's first place from i, looked for by its two probe bytes in
// N-byte vectors while a whole one fits; null when it is not there so far,
// i then being where the search goes on.
template <class V>
[[gnu::always_inline]] inline const char *FindByProbes(const char *data, size_t n,
                                                       const std::string &needle, size_t first,
                                                       size_t second, size_t &i) {
  constexpr size_t N = sizeof(V);
  const size_t m = needle.size();
  const V a = V{} + needle[first], b = V{} + needle[second];
  for (; i + m + N - 1 <= n; i += N) {
    V va, vb;
    std::memcpy(&va, data + i + first, N);
    std::memcpy(&vb, data + i + second, N);
    unsigned mask = Mask(reinterpret_cast<V>((va == a) & (vb == b)));
    while (mask) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(data + i + bit, needle.data(), m) == 0)
        return data + i + bit;
      mask &= mask - 1;
    }
  }
  return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) const char *FindByProbesAvx2(const char *data, size_t n,
                                                             const std::string &needle,
                                                             size_t first, size_t second,
                                                             size_t &i) {
  return FindByProbes<Chars32>(data, n, needle, first, second, i);
}

// A needle of at most 64 bytes as the 64-byte search wants it.
struct Probes512 {
  __m512i a, b;   // the two probe bytes, in every lane
  __m512i whole;  // the needle, NULs after it
  __mmask64 used; // its bytes
  size_t first, second;
};

// The places among the 64 from q that in names where both probe bytes stand:
// where the bytes xor-ed with theirs leave zero, one comparison a vector and
// the rest by the logic units. Whole vectors are read without a mask, which
// would take one more step.
template <bool Masked>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline uint64_t
Candidates(const char *q, __mmask64 in, const Probes512 &p) {
  const __m512i va =
      Masked ? _mm512_maskz_loadu_epi8(in, q + p.first) : _mm512_loadu_si512(q + p.first);
  const __m512i vb =
      Masked ? _mm512_maskz_loadu_epi8(in, q + p.second) : _mm512_loadu_si512(q + p.second);
  const __m512i miss = _mm512_ternarylogic_epi32(_mm512_xor_si512(va, p.a), vb, p.b, 0xF6);
  return _mm512_mask_testn_epi8_mask(in, miss, miss);
}

// The first candidate of mask (places from q) where the needle stands.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline const char *
Verify(const char *q, uint64_t mask, const Probes512 &p) {
  for (; mask; mask &= mask - 1) {
    const char *place = q + __builtin_ctzll(mask);
    if (_mm512_mask_cmpneq_epi8_mask(p.used, _mm512_maskz_loadu_epi8(p.used, place), p.whole) == 0)
      return place;
  }
  return nullptr;
}

// Where the needle stands first among the 64 places from q that in names,
// then among the next 64 that in2 names; null where it does not. One branch
// is taken while neither vector has a candidate; the needle is compared as
// one vector, with no call that would take the vectors out of their
// registers.
template <bool Masked>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline const char *
Step(const char *q, __mmask64 in, __mmask64 in2, const Probes512 &p) {
  const uint64_t lo = Candidates<Masked>(q, in, p), hi = Candidates<Masked>(q + 64, in2, p);
  if ((lo | hi) == 0)
    return nullptr;
  if (const char *found = Verify(q, lo, p))
    return found;
  return Verify(q + 64, hi, p);
}

// The same 64 places at a time, for a needle of at most 64 bytes, to the
// range's end: the last places are looked at by masked loads, which read
// nothing past them.
__attribute__((target("avx512f,avx512bw,bmi2"))) const char *
FindByProbesAvx512(const char *data, size_t n, const std::string &needle, size_t first,
                   size_t second) {
  Probes512 p;
  p.a = _mm512_set1_epi8(needle[first]);
  p.b = _mm512_set1_epi8(needle[second]);
  p.used = _bzhi_u64(~uint64_t(0), static_cast<unsigned>(needle.size()));
  p.whole = _mm512_maskz_loadu_epi8(p.used, needle.data());
  p.first = first;
  p.second = second;
  auto upTo = [](size_t k) { return (__mmask64(1) << k) - 1; }; // k < 64
  const size_t places = n - needle.size() + 1;                  // n >= the needle's size
  const __mmask64 all = ~__mmask64(0);
  size_t i = 0;
  constexpr size_t kAlignAfter = 1024;
  if (places >= kAlignAfter + 256) {
    // The first steps as they come, a needle being often near; then one to
    // where the first probe's bytes start a cache line, so that half the
    // loads no longer straddle two.
    for (; i < kAlignAfter; i += 128)
      if (const char *found = Step<false>(data + i, all, all, p))
        return found;
    const size_t skip = (0 - reinterpret_cast<uintptr_t>(data + i + first)) & 63;
    if (const char *found = skip ? Step<true>(data + i, upTo(skip), 0, p) : nullptr)
      return found;
    i += skip;
  }
  for (; i + 128 <= places; i += 128)
    if (const char *found = Step<false>(data + i, all, all, p))
      return found;
  if (i == places)
    return nullptr;
  const size_t left = places - i;
  return Step<true>(data + i, left >= 64 ? all : upTo(left), upTo(left > 64 ? left - 64 : 0), p);
}

// Counts the byte 64 at a time, the last bytes by a masked load that reads
// nothing past them: a short stretch between two needles is one step.
__attribute__((target("avx512f,avx512bw,bmi2,popcnt"))) size_t
CountVectorsAvx512(const char *data, size_t n, char byte) {
  const __m512i b = _mm512_set1_epi8(byte);
  size_t count = 0, i = 0;
  for (; i + 64 <= n; i += 64)
    count += static_cast<size_t>(
        __builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(data + i), b)));
  const __mmask64 rest = _bzhi_u64(~uint64_t(0), static_cast<unsigned>(n - i));
  return count + static_cast<size_t>(__builtin_popcountll(_mm512_mask_cmpeq_epi8_mask(
                     rest, _mm512_maskz_loadu_epi8(rest, data + i), b)));
}

__attribute__((target("avx512f,avx512bw,bmi2,popcnt"))) size_t
CountNotingAvx512(const char *data, size_t n, char byte, char also, bool &seen) {
  const __m512i b = _mm512_set1_epi8(byte), a = _mm512_set1_epi8(also);
  size_t count = 0, i = 0;
  uint64_t found = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(data + i);
    count += static_cast<size_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(v, b)));
    found |= _mm512_cmpeq_epi8_mask(v, a);
  }
  const __mmask64 rest = _bzhi_u64(~uint64_t(0), static_cast<unsigned>(n - i));
  const __m512i v = _mm512_maskz_loadu_epi8(rest, data + i);
  count += static_cast<size_t>(__builtin_popcountll(_mm512_mask_cmpeq_epi8_mask(rest, v, b)));
  found |= _mm512_mask_cmpeq_epi8_mask(rest, v, a);
  seen = found != 0;
  return count;
}

// The first byte at data of the n that is byte, 64 at a time, the last by a
// masked load.
__attribute__((target("avx512f,avx512bw,bmi2"))) const char *FindByteAvx512(const char *data,
                                                                            size_t n, char byte) {
  const __m512i b = _mm512_set1_epi8(byte);
  for (size_t i = 0; i < n; i += 64) {
    const __mmask64 in =
        n - i >= 64 ? ~__mmask64(0) : _bzhi_u64(~uint64_t(0), static_cast<unsigned>(n - i));
    if (const uint64_t mask =
            _mm512_mask_cmpeq_epi8_mask(in, _mm512_maskz_loadu_epi8(in, data + i), b))
      return data + i + __builtin_ctzll(mask);
  }
  return nullptr;
}

// The last byte at data of the n that is byte, 64 at a time from the end,
// the first by a masked load.
__attribute__((target("avx512f,avx512bw,bmi2"))) const char *
FindLastByteAvx512(const char *data, size_t n, char byte) {
  const __m512i b = _mm512_set1_epi8(byte);
  while (n > 0) {
    const size_t k = std::min<size_t>(n, 64);
    const char *q = data + n - k;
    const __mmask64 in = _bzhi_u64(~uint64_t(0), static_cast<unsigned>(k));
    if (const uint64_t mask = _mm512_mask_cmpeq_epi8_mask(in, _mm512_maskz_loadu_epi8(in, q), b))
      return q + 63 - __builtin_clzll(mask);
    n -= k;
  }
  return nullptr;
}

__attribute__((target("avx2"))) const char *FindLoneCrAvx2(const char *data, size_t n, size_t &i) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  for (; i + 33 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 1));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_andnot_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(a, cr))));
    if (mask)
      return data + i + __builtin_ctz(mask);
  }
  return nullptr;
}

// Every byte from i on, n being 32 or more: the tail shorter than a vector
// is read as the last 32 bytes, those counted already masked off. Most
// stretches counted between needles are short: no narrower loop follows.
__attribute__((target("avx2,popcnt"))) size_t CountVectorsAvx2(const char *data, size_t n,
                                                               char byte, size_t &i) {
  size_t count = CountVectors<Chars32, Bytes32, Words32>(data, n, byte, i);
  if (i < n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + n - 32));
    const auto mask =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(byte))));
    count += static_cast<size_t>(__builtin_popcount(mask >> (32 - (n - i))));
    i = n;
  }
  return count;
}
#endif
} // namespace

namespace {
size_t CountNarrow(const char *data, size_t n, char byte, bool avx2) {
  size_t count = 0, i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 32 && avx2)
    return CountVectorsAvx2(data, n, byte, i);
#else
  (void)avx2;
#endif
  count += CountVectors<Chars16, Bytes16, Words16>(data, n, byte, i);
  for (; i < n; ++i)
    count += data[i] == byte;
  return count;
}
} // namespace

size_t CountByte(const char *data, size_t n, char byte) {
#if defined(__x86_64__) || defined(__i386__)
  if (HaveAvx512())
    return CountVectorsAvx512(data, n, byte);
#endif
  return CountNarrow(data, n, byte, HaveAvx2());
}

size_t CountByteNoting(const char *data, size_t n, char byte, char also, bool &seen,
                       TVectorWidth widest) {
#if defined(__x86_64__) || defined(__i386__)
  if (widest == TVectorWidth::Bytes64 && HaveAvx512())
    return CountNotingAvx512(data, n, byte, also, seen);
#endif
  seen = n && std::memchr(data, also, n);
  return CountByteBy(widest, data, n, byte);
}

bool CountByteNotesInOnePass(TVectorWidth widest) {
#if defined(__x86_64__) || defined(__i386__)
  return widest == TVectorWidth::Bytes64 && HaveAvx512();
#else
  (void)widest;
  return false;
#endif
}

size_t CountByteBy(TVectorWidth widest, const char *data, size_t n, char byte) {
#if defined(__x86_64__) || defined(__i386__)
  if (widest == TVectorWidth::Bytes64 && HaveAvx512())
    return CountVectorsAvx512(data, n, byte);
#endif
  return CountNarrow(data, n, byte, widest != TVectorWidth::Bytes16 && HaveAvx2());
}

const char *FindByte(const char *data, size_t n, char byte) {
#if defined(__x86_64__) || defined(__i386__)
  if (HaveAvx512())
    return FindByteAvx512(data, n, byte);
#endif
  return static_cast<const char *>(std::memchr(data, byte, n));
}

const char *FindLastByte(const char *data, size_t n, char byte) {
#if defined(__x86_64__) || defined(__i386__)
  if (HaveAvx512())
    return FindLastByteAvx512(data, n, byte);
#endif
  return static_cast<const char *>(::memrchr(data, byte, n));
}

// Where a CR stands that no LF follows; the last byte counts when it is a CR.
const char *FindLoneCr(const char *data, size_t n) {
  size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 64 && HaveAvx2())
    if (const char *found = FindLoneCrAvx2(data, n, i))
      return found;
#endif
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 17 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(a, cr))));
    if (mask)
      return data + i + __builtin_ctz(mask);
  }
#endif
  for (; i < n; ++i)
    if (data[i] == '\r' && (i + 1 == n || data[i + 1] != '\n'))
      return data + i;
  return nullptr;
}

namespace {
// A rough rarity of a byte in Shift-JIS Japanese text with ASCII markup:
// lower is rarer.
int Commonness(unsigned char c) {
  if (c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return 10;
  if (c >= 0x81 && c <= 0x83) // punctuation, hiragana and katakana leads
    return 10;
  if (c == '\\' || c == '.' || c == '-' || c == '\n' || c == '\r')
    return 9;
  if (c >= 0x88 && c <= 0x9F) // frequent kanji leads
    return 6;
  if (c >= 'A' && c <= 'Z')
    return 5;
  return 4;
}

// The same in UTF-8 text: the leads of kana, kanji and Hangul begin most
// characters, and kana share their second bytes (E3 81-83); a third byte is
// one of 64.
int Utf8Commonness(unsigned char c) {
  if (c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return 10;
  if ((c >= 0xE3 && c <= 0xED) || (c >= 0x80 && c <= 0x83))
    return 10;
  if (c == '\\' || c == '.' || c == '-' || c == '\n' || c == '\r')
    return 9;
  if (c >= 0xC2 && c <= 0xEF) // Latin, symbol and rarer leads
    return 6;
  if (c >= 'A' && c <= 'Z')
    return 5;
  if (c >= 0x84 && c <= 0xBF)
    return 4;
  return 3;
}
} // namespace

TByteFinder::TByteFinder(std::string needle, bool utf8) : needle_(std::move(needle)) {
  size_t n = needle_.size();
  if (n < 2)
    return;
  // The rarest byte, then the rarest other one, preferring distance on ties.
  auto rank = [&](size_t i) {
    const auto c = static_cast<unsigned char>(needle_[i]);
    return utf8 ? Utf8Commonness(c) : Commonness(c);
  };
  first_ = 0;
  for (size_t i = 1; i < n; ++i)
    if (rank(i) < rank(first_))
      first_ = i;
  second_ = first_ == 0 ? 1 : 0;
  for (size_t i = 0; i < n; ++i) {
    if (i == first_ || needle_[i] == needle_[first_])
      continue;
    size_t dist = i > first_ ? i - first_ : first_ - i;
    size_t best = second_ > first_ ? second_ - first_ : first_ - second_;
    if (rank(i) < rank(second_) || (rank(i) == rank(second_) && dist > best) ||
        needle_[second_] == needle_[first_])
      second_ = i;
  }
}

const char *TByteFinder::Find(const char *data, size_t n) const {
#if defined(__x86_64__) || defined(__i386__)
  // The way most searches take, with nothing of the others in its frame:
  // the finder is called once per line found.
  const size_t m = needle_.size();
  if (m >= 2 && m <= 64 && m <= n && HaveAvx512())
    return FindByProbesAvx512(data, n, needle_, first_, second_);
#endif
  return FindNarrow(data, n, HaveAvx2());
}

const char *TByteFinder::FindBy(TVectorWidth widest, const char *data, size_t n) const {
  if (widest == TVectorWidth::Bytes64)
    return Find(data, n);
  return FindNarrow(data, n, widest == TVectorWidth::Bytes32 && HaveAvx2());
}

const char *TByteFinder::FindNarrow(const char *data, size_t n, bool avx2) const {
  size_t m = needle_.size();
  if (m == 0)
    return data;
  if (m > n)
    return nullptr;
  if (m == 1)
    return static_cast<const char *>(std::memchr(data, needle_[0], n));
  size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= m + 63 && avx2)
    if (const char *found = FindByProbesAvx2(data, n, needle_, first_, second_, i))
      return found;
#else
  (void)avx2;
#endif
  if (const char *found = FindByProbes<Chars16>(data, n, needle_, first_, second_, i))
    return found;
  // The few places left, by the first probe byte: memmem costs more to set
  // up than they take.
  const char probe = needle_[first_];
  for (const char *p = data + i + first_, *end = data + n - m + first_ + 1;
       (p = static_cast<const char *>(std::memchr(p, probe, static_cast<size_t>(end - p)))); ++p)
    if (std::memcmp(p - first_, needle_.data(), m) == 0)
      return p - first_;
  return nullptr;
}

void TPairFilter::Add(uint8_t first, uint8_t second) {
  firsts_.set(first);
  seconds_.set(second);
  unsigned k = first << 8 | second;
  pairs_[k >> 6] |= uint64_t(1) << (k & 63);
}

void TPairFilter::NibbleSet::Build(const std::bitset<256> &set) {
  std::memset(lo, 0, sizeof lo);
  std::memset(hi, 0, sizeof hi);
  for (unsigned b = 0; b < 256; ++b) {
    unsigned h = b >> 4, k = h >> 3;
    uint8_t bit = static_cast<uint8_t>(1u << (h & 7));
    hi[k][h] = hi[k][h + 16] = bit;
    if (set.test(b))
      lo[k][b & 15] = lo[k][(b & 15) + 16] = static_cast<uint8_t>(lo[k][b & 15] | bit);
  }
}

void TPairFilter::Prepare() {
  firstSet_.Build(firsts_);
  secondSet_.Build(seconds_);
  anySecond_ = seconds_.all();
  // Unused slots of the 16-byte test repeat a used byte.
  std::vector<uint8_t> fl, sl;
  for (unsigned b = 0; b < 256; ++b) {
    if (firsts_.test(b))
      fl.push_back(static_cast<uint8_t>(b));
    if (seconds_.test(b))
      sl.push_back(static_cast<uint8_t>(b));
  }
  if (fl.empty() || fl.size() > kMaxListed)
    return;
  for (size_t k = 0; k < kMaxListed; ++k)
    std::memset(firstVec_[k], fl[k < fl.size() ? k : 0], 16);
  for (size_t k = 0; k < kMaxListedSeconds; ++k)
    std::memset(secondVec_[k], sl[k < sl.size() ? k : 0], 16);
}

namespace {
// Told once as the program starts, so that a call asks no guard of a local
// static: the finders run once per line found. Anything asking before
// (another file's start-up) takes the narrower ways.
struct TVectorUnits {
  bool avx2 = false, avx512 = false;
  TVectorUnits() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    avx2 = __builtin_cpu_supports("avx2");
    avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
  }
};
const TVectorUnits kUnits;

bool HaveAvx2() {
  return kUnits.avx2;
}
bool HaveAvx512() {
  return kUnits.avx512;
}
} // namespace

bool TPairFilter::Fast() const {
  return firsts_.any() && (HaveAvx2() || FirstCount() <= kMaxListed);
}

const char *TPairFilter::Find(const char *data, size_t n) const {
  return FindBy(HaveAvx2() ? Way::Avx2 : Way::Sse2, data, n);
}

const char *TPairFilter::FindBy(Way way, const char *data, size_t n) const {
  if (way == Way::Avx2 && HaveAvx2())
    return FindAvx2(data, n);
  if (way != Way::Scalar && FirstCount() <= kMaxListed)
    return FindSse2(data, n);
  return FindScalar(data, n, 0);
}

const char *TPairFilter::FindScalar(const char *data, size_t n, size_t i) const {
  const auto *d = reinterpret_cast<const uint8_t *>(data);
  for (; i < n; ++i)
    if (firsts_.test(d[i]) && (i + 1 == n || Allowed(d[i], d[i + 1])))
      return data + i;
  return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx2"))) inline __m256i Member(__m256i v,
                                                      const TPairFilter::NibbleSet &set) {
  const auto *lo0 = reinterpret_cast<const __m256i *>(set.lo[0]);
  const auto *lo1 = reinterpret_cast<const __m256i *>(set.lo[1]);
  const auto *hi0 = reinterpret_cast<const __m256i *>(set.hi[0]);
  const auto *hi1 = reinterpret_cast<const __m256i *>(set.hi[1]);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i lo = _mm256_and_si256(v, nibble);
  __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
  __m256i a = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(lo0), lo),
                               _mm256_shuffle_epi8(_mm256_load_si256(hi0), hi));
  __m256i b = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(lo1), lo),
                               _mm256_shuffle_epi8(_mm256_load_si256(hi1), hi));
  return _mm256_or_si256(a, b);
}
} // namespace

__attribute__((target("avx2"))) const char *TPairFilter::FindAvx2(const char *data,
                                                                  size_t n) const {
  const auto *d = reinterpret_cast<const uint8_t *>(data);
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 33 <= n; i += 32) {
    // All ones where a byte is not in its set.
    __m256i out = _mm256_cmpeq_epi8(
        Member(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i)), firstSet_), zero);
    if (!anySecond_)
      out = _mm256_or_si256(
          out,
          _mm256_cmpeq_epi8(
              Member(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i + 1)), secondSet_),
              zero));
    auto mask = ~static_cast<unsigned>(_mm256_movemask_epi8(out));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (Allowed(d[i + bit], d[i + bit + 1]))
        return data + i + bit;
      mask &= mask - 1;
    }
  }
  return FindScalar(data, n, i);
}
#else
const char *TPairFilter::FindAvx2(const char *data, size_t n) const {
  return FindScalar(data, n, 0);
}
#endif

const char *TPairFilter::FindSse2(const char *data, size_t n) const {
  size_t i = 0;
#ifdef __SSE2__
  const auto *d = reinterpret_cast<const uint8_t *>(data);
  auto vec = [](const uint8_t(&v)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(v));
  };
  const __m128i f0 = vec(firstVec_[0]), f1 = vec(firstVec_[1]), f2 = vec(firstVec_[2]),
                f3 = vec(firstVec_[3]);
  const __m128i t[kMaxListedSeconds] = {vec(secondVec_[0]), vec(secondVec_[1]), vec(secondVec_[2]),
                                        vec(secondVec_[3]), vec(secondVec_[4]), vec(secondVec_[5]),
                                        vec(secondVec_[6]), vec(secondVec_[7])};
  const bool manySeconds = seconds_.count() > kMaxListedSeconds;
  for (; i + 17 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                             _mm_or_si128(_mm_cmpeq_epi8(a, f2), _mm_cmpeq_epi8(a, f3)));
    if (!manySeconds) {
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + 1));
      __m128i s = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, t[0]), _mm_cmpeq_epi8(b, t[1])),
                       _mm_or_si128(_mm_cmpeq_epi8(b, t[2]), _mm_cmpeq_epi8(b, t[3]))),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, t[4]), _mm_cmpeq_epi8(b, t[5])),
                       _mm_or_si128(_mm_cmpeq_epi8(b, t[6]), _mm_cmpeq_epi8(b, t[7]))));
      m = _mm_and_si128(m, s);
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (Allowed(d[i + bit], d[i + bit + 1]))
        return data + i + bit;
      mask &= mask - 1;
    }
  }
#endif
  return FindScalar(data, n, i);
}

} // namespace zy::search
