#include "SjisAlphabet.h"

#include <algorithm>
#include <cstring>

namespace zy::search {

namespace {

constexpr char32_t kPrivateBase = 0xE000;

// A code of the user-defined area: the table gives private-use characters
// their own, which here stand for others.
bool InUserArea(unsigned code) {
  return code - 0xF040u <= 0xF9FCu - 0xF040u;
}

// The character needs a code of the alphabet.
bool Lacking(const uint16_t *table, int32_t cp) {
  return cp >= 0x10000 || table[cp] == zy::kSjisLacks || InUserArea(table[cp]);
}

// Every character of the BMP at once: one lookup per character of the text.
// Named characters CP932 has are told apart from those sharing their code.
std::shared_ptr<const std::vector<uint16_t>> BmpCodes(const std::vector<char32_t> &bounds,
                                                      const std::vector<uint16_t> &codes,
                                                      const std::vector<char32_t> &named) {
  const uint16_t *table = zy::Cp932Table();
  auto bmp = std::make_shared<std::vector<uint16_t>>(0x10000);
  // Stretch by stretch: no bound is looked at per character.
  for (size_t k = 0; k <= bounds.size(); ++k) {
    const char32_t low = k == 0 ? 0 : bounds[k - 1];
    const char32_t high = k == bounds.size() ? 0x10000 : std::min<char32_t>(bounds[k], 0x10000);
    const uint16_t code = codes[1 + k];
    for (char32_t cp = low; cp < high; ++cp) {
      const uint16_t own = table[cp];
      (*bmp)[cp] = own == zy::kSjisLacks || InUserArea(own) ? code : own;
    }
  }
  for (char32_t c : named)
    if (c < 0x10000 && !Lacking(table, static_cast<int32_t>(c)))
      (*bmp)[c] = codes[1 + static_cast<size_t>(std::upper_bound(bounds.begin(), bounds.end(), c) -
                                                bounds.begin())];
  return bmp;
}

// What iconv reads codes as (UTF-8 text, each code ended by LF): one
// character each, 0 for none. A code iconv refuses reads as U+FFFD and its
// second byte, never as one character, and the LF after it stays.
std::vector<char32_t> ReadCodes(const std::vector<uint16_t> &codes) {
  std::string text;
  for (uint16_t code : codes) {
    if (code > 0xFF)
      text += static_cast<char>(code >> 8);
    text += static_cast<char>(code & 0xFF);
    text += '\n';
  }
  const std::string utf8 = zy::SjisToUtf8Plain(text);
  std::vector<char32_t> chars(codes.size(), 0);
  size_t i = 0, start = 0;
  for (size_t k = 0; k <= utf8.size() && i < codes.size(); ++k) {
    if (k < utf8.size() && utf8[k] != '\n')
      continue;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data() + start);
    size_t len = 0;
    const int32_t cp = k > start ? zy::ReadUtf8Char(p, k - start, len) : -1;
    if (cp > 0 && cp != 0xFFFD && len == k - start)
      chars[i] = static_cast<char32_t>(cp);
    ++i;
    start = k + 1;
  }
  return chars;
}

// The codes of the characters CP932 has twice (NEC's row 13, its selection
// of IBM's extensions, IBM's own) that the table writes for neither, with
// what iconv reads them as: a Shift-JIS file's own codes for a range. Every
// other code is read as the one character the table writes it for, or as
// one of those that fold onto it.
const std::vector<std::pair<uint16_t, char32_t>> &Cp932Twins() {
  static const auto twins = [] {
    std::vector<uint16_t> codes;
    for (unsigned lead : {0x87u, 0xEDu, 0xEEu, 0xFAu, 0xFBu, 0xFCu})
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
        if (const unsigned code = lead << 8 | trail; trail != 0x7F && zy::Cp932Preimages(code) == 0)
          codes.push_back(static_cast<uint16_t>(code));
    const std::vector<char32_t> chars = ReadCodes(codes);
    std::vector<std::pair<uint16_t, char32_t>> out;
    for (size_t i = 0; i < codes.size(); ++i)
      if (chars[i] != 0)
        out.emplace_back(codes[i], chars[i]);
    return out;
  }();
  return twins;
}

// The codes CP932 writes for more than one character, each with the one a
// Shift-JIS file's code reads as and the others.
struct TSharedCode {
  char32_t fileChar;
  std::vector<char32_t> others;
};
const std::vector<TSharedCode> &Cp932SharedCodes() {
  static const auto shared = [] {
    const uint16_t *table = zy::Cp932Table();
    std::vector<uint16_t> codes;
    std::vector<std::vector<char32_t>> chars;
    for (char32_t c = 0; c < 0x10000; ++c) {
      const unsigned code = table[c];
      if (code == zy::kSjisLacks || InUserArea(code) || zy::Cp932Preimages(code) < 2)
        continue;
      const auto at = std::find(codes.begin(), codes.end(), code);
      if (at == codes.end()) {
        codes.push_back(static_cast<uint16_t>(code));
        chars.push_back({c});
      } else {
        chars[static_cast<size_t>(at - codes.begin())].push_back(c);
      }
    }
    const std::vector<char32_t> read = ReadCodes(codes);
    std::vector<TSharedCode> out;
    for (size_t i = 0; i < codes.size(); ++i) {
      TSharedCode s{read[i], {}};
      for (char32_t c : chars[i])
        if (c != read[i])
          s.others.push_back(c);
      out.push_back(std::move(s));
    }
    return out;
  }();
  return shared;
}

// A code no byte pair forms as a character: no lead byte, or a byte after
// the lead that is no trail byte (NUL, CR and LF aside, which end lines).
bool FormsNoCharacter(unsigned code) {
  if (code < 0x100)
    return false;
  const unsigned trail = code & 0xFF;
  if (!zy::IsSjisLeadByte(static_cast<unsigned char>(code >> 8)))
    return true;
  return trail == 0x7F || trail > 0xFC ||
         (trail < 0x40 && trail != 0 && trail != '\n' && trail != '\r');
}

} // namespace

bool TSjisAlphabet::Name(std::string_view utf8, const std::vector<Range> &ranges) {
  const uint16_t *table = zy::Cp932Table();
  std::vector<char32_t> named;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  for (size_t i = 0, len = 1; i < utf8.size(); i += len) {
    const int32_t cp = zy::ReadUtf8Char(p + i, utf8.size() - i, len);
    if (cp >= 0 && Lacking(table, cp))
      named.push_back(static_cast<char32_t>(cp));
  }
  // A range that takes some of the characters sharing a code but not all
  // tells them apart: the code is then the one a Shift-JIS file's reads as.
  for (const TSharedCode &shared : Cp932SharedCodes())
    for (const Range &r : ranges) {
      auto in = [&r](char32_t c) { return c >= r.low && c <= r.high; };
      const auto taken =
          static_cast<size_t>(in(shared.fileChar)) +
          static_cast<size_t>(std::count_if(shared.others.begin(), shared.others.end(), in));
      if (taken > 0 && taken <= shared.others.size()) {
        named.insert(named.end(), shared.others.begin(), shared.others.end());
        break;
      }
    }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  return named.size() <= MaxNamed && Lay(std::move(named), ranges);
}

const std::vector<char32_t> &TSjisAlphabet::Folded() {
  static const auto folded = [] {
    std::vector<char32_t> out;
    for (const TSharedCode &shared : Cp932SharedCodes())
      out.insert(out.end(), shared.others.begin(), shared.others.end());
    std::sort(out.begin(), out.end());
    return out;
  }();
  return folded;
}

TSjisAlphabet::TSjisAlphabet() {
  Lay({}, {});
}

bool TSjisAlphabet::Lacks(char32_t c) {
  return Lacking(zy::Cp932Table(), static_cast<int32_t>(c));
}

char32_t TSjisAlphabet::CharOfFileCode(unsigned code) {
  if (code < 0x80)
    return code;
  if (const int n = zy::SjisUserIndex(code); n >= 0)
    return kPrivateBase + static_cast<char32_t>(n);
  return ReadCodes({static_cast<uint16_t>(code)})[0];
}

bool TSjisAlphabet::operator==(const TSjisAlphabet &other) const {
  return named_ == other.named_ && bounds_ == other.bounds_ && codes_ == other.codes_;
}

bool TSjisAlphabet::Lay(std::vector<char32_t> named, const std::vector<Range> &ranges) {
  constexpr uint16_t kNone = 0xFFFF;
  constexpr char32_t kEnd = 0x110000;
  const auto own = [](char32_t c) { return c - kPrivateBase < zy::kSjisUserCodes; };
  std::vector<char32_t> bounds;
  auto cut = [&bounds](char32_t b) {
    if (b > 0 && b < kEnd)
      bounds.push_back(b);
  };
  for (char32_t c : named) {
    cut(c);
    cut(c + 1);
  }
  for (const Range &r : ranges) {
    cut(r.low);
    cut(r.high + 1);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  const size_t slots = bounds.size() + 2;
  if (slots > zy::kSjisUserCodes)
    return false;
  // A named private-use character keeps its own code. The other slots take
  // codes from the top of the area down, first those of no private-use
  // character a range takes in: a Shift-JIS file's own character keeps
  // meaning itself there.
  std::vector<uint8_t> kind(zy::kSjisUserCodes, 0); // 0 free, 1 in a range, 2 owned
  for (const Range &r : ranges)
    for (char32_t c = std::max(r.low, kPrivateBase); c <= r.high && own(c); ++c)
      kind[c - kPrivateBase] = 1;
  size_t owned = 0;
  for (char32_t c : named)
    if (own(c)) {
      kind[c - kPrivateBase] = 2;
      ++owned;
    }
  std::vector<unsigned> free;
  for (uint8_t pass = 0; pass < 2; ++pass)
    for (unsigned n = zy::kSjisUserCodes; n-- > 0 && free.size() < slots - owned;)
      if (kind[n] == pass)
        free.push_back(n);
  std::sort(free.begin(), free.end());
  std::vector<uint16_t> codes(slots);
  std::vector<uint16_t> index(zy::kSjisUserCodes, kNone);
  size_t next = 0;
  for (size_t slot = 0; slot < slots; ++slot) {
    const size_t k = slot - 1; // the stretch, from slot 1
    const char32_t low = slot == 0 ? kEnd : k == 0 ? 0 : bounds[k - 1];
    const char32_t high = slot == 0 || k == bounds.size() ? kEnd : bounds[k];
    const bool isOwn = slot > 0 && high - low == 1 && own(low) &&
                       std::binary_search(named.begin(), named.end(), low);
    const unsigned n = isOwn ? low - kPrivateBase : free[next++];
    codes[slot] = static_cast<uint16_t>(zy::SjisUserCode(n));
    index[n] = static_cast<uint16_t>(slot);
  }
  if (bounds.empty()) {
    // The same for every alphabet that names nothing: made once.
    static const auto plain = BmpCodes(bounds, codes, {});
    bmp_ = plain;
  } else {
    bmp_ = BmpCodes(bounds, codes, named);
  }
  named_ = std::move(named);
  bounds_ = std::move(bounds);
  codes_ = std::move(codes);
  index_ = std::move(index);
  return true;
}

unsigned TSjisAlphabet::Index(char32_t c) const {
  return 1 + static_cast<unsigned>(std::upper_bound(bounds_.begin(), bounds_.end(), c) -
                                   bounds_.begin());
}

unsigned TSjisAlphabet::CodeOf(char32_t c) {
  return codes_[Index(c)];
}

char32_t TSjisAlphabet::CharOf(unsigned code) const {
  const int n = zy::SjisUserIndex(code);
  const unsigned slot = n < 0 ? 0 : index_[static_cast<unsigned>(n)];
  if (slot == 0 || slot >= codes_.size())
    return 0;
  // A stretch of one named character.
  const size_t k = slot - 1;
  const char32_t low = k == 0 ? 0 : bounds_[k - 1];
  if (k == bounds_.size() || bounds_[k] - low != 1 ||
      !std::binary_search(named_.begin(), named_.end(), low))
    return 0;
  return low;
}

TSjisAlphabet::CodeRuns TSjisAlphabet::RangeCodes(Range range) const {
  std::vector<uint8_t> in(0x10000, 0);
  const uint16_t *table = zy::Cp932Table();
  // A character told apart has its stretch's code, taken below.
  for (char32_t c = range.low; c <= std::min<char32_t>(range.high, 0xFFFF); ++c)
    if (!Lacking(table, static_cast<int32_t>(c)) && !ToldApart(c))
      in[table[c]] = 1;
  for (const auto &[code, c] : Cp932Twins())
    if (c >= range.low && c <= range.high)
      in[code] = 1;
  for (unsigned slot = Index(range.low); slot <= Index(range.high); ++slot)
    in[codes_[slot]] = 1;
  for (char32_t c = std::max(range.low, kPrivateBase);
       c <= range.high && c - kPrivateBase < zy::kSjisUserCodes; ++c)
    if (index_[c - kPrivateBase] == 0xFFFF)
      in[zy::SjisUserCode(c - kPrivateBase)] = 1;
  CodeRuns runs;
  bool broken = true; // a code outside the range since the last run's end
  const size_t end = static_cast<size_t>(in.rend() - std::find(in.rbegin(), in.rend(), 1));
  for (auto code = static_cast<unsigned>(std::find(in.begin(), in.end(), 1) - in.begin());
       code < end; ++code) {
    if (in[code]) {
      if (broken)
        runs.emplace_back(static_cast<uint16_t>(code), static_cast<uint16_t>(code));
      runs.back().second = static_cast<uint16_t>(code);
      broken = false;
    } else if (!FormsNoCharacter(code)) {
      broken = true;
    }
  }
  return runs;
}

size_t TSjisAlphabet::Convert(std::string_view utf8, char *out) const {
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  const size_t n = utf8.size();
  const uint16_t *bmp = bmp_->data();
  char *o = out;
  size_t i = 0;
  auto put = [&o](unsigned code) {
    if (code > 0xFF)
      *o++ = static_cast<char>(code >> 8);
    *o++ = static_cast<char>(code & 0xFF);
  };
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      ++i;
      // Runs of ASCII go over as they are, eight bytes at a time.
      uint64_t w;
      while (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ull) == 0)) {
        std::memcpy(o, &w, 8);
        o += 8;
        i += 8;
      }
      continue;
    }
    // The three-byte forms that are neither overlong nor a surrogate (ED
    // with a second byte of A0 or more: Hangul's last syllables come before),
    // then the two-byte ones, are read without the checks only rarer forms
    // need.
    if (c - 0xE1u <= 0xEFu - 0xE1u && i + 3 <= n &&
        ((p[i + 1] ^ 0x80u) | (p[i + 2] ^ 0x80u)) < 0x40 && (c != 0xED || p[i + 1] < 0xA0)) {
      // With the bytes' tops known, the bits come by sums, not masks.
      put(bmp[(c << 12) + (p[i + 1] << 6) + p[i + 2] - (0xE0u << 12) - (0x80u << 6) - 0x80u]);
      i += 3;
      continue;
    }
    if (c - 0xC2u <= 0xDFu - 0xC2u && i + 2 <= n && (p[i + 1] & 0xC0) == 0x80) {
      put(bmp[(c & 0x1F) << 6 | (p[i + 1] & 0x3Fu)]);
      i += 2;
      continue;
    }
    size_t len;
    const int32_t cp = zy::ReadUtf8Char(p + i, n - i, len);
    i += len;
    if (cp < 0)
      put(MalformedCode());
    else if (cp < 0x10000)
      put(bmp[cp]);
    else
      put(codes_[Index(static_cast<char32_t>(cp))]);
  }
  return static_cast<size_t>(o - out);
}

std::string TSjisAlphabet::Convert(std::string_view utf8) const {
  std::string out(2 * utf8.size(), '\0');
  out.resize(Convert(utf8, out.data()));
  return out;
}

std::string TSjisAlphabet::ExactUtf8(std::string_view sjis) const {
  std::string out;
  const auto *p = reinterpret_cast<const unsigned char *>(sjis.data());
  for (size_t i = 0; i < sjis.size();) {
    const size_t len = zy::IsSjisLeadByte(p[i]) && i + 1 < sjis.size() ? 2 : 1;
    const unsigned code = len == 2 ? unsigned(p[i]) << 8 | p[i + 1] : p[i];
    std::string utf8;
    if (InUserArea(code)) {
      // A named character's code stands for it alone.
      if (CharOf(code) == 0)
        return {};
      utf8 = zy::SjisToUtf8(sjis.substr(i, len), *this);
    } else {
      // iconv's reading of the code is the one character that converts to
      // it, unless others do too.
      utf8 = zy::SjisToUtf8Plain(sjis.substr(i, len));
      size_t clen;
      const int32_t cp =
          utf8.empty() ? -1
                       : zy::ReadUtf8Char(reinterpret_cast<const unsigned char *>(utf8.data()),
                                          utf8.size(), clen);
      if (cp < 0 || cp >= 0x10000 || utf8.size() != clen || zy::Cp932Table()[cp] != code ||
          zy::Cp932Preimages(code) != 1)
        return {};
    }
    out += utf8;
    i += len;
  }
  return out;
}

} // namespace zy::search
