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
std::shared_ptr<const std::vector<uint16_t>> BmpCodes(const std::vector<char32_t> &named,
                                                      const std::vector<uint16_t> &codes) {
  const uint16_t *table = zy::Cp932Table();
  auto bmp = std::make_shared<std::vector<uint16_t>>(0x10000);
  size_t i = 0;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    while (i < named.size() && named[i] < cp)
      ++i;
    if (!Lacking(table, static_cast<int32_t>(cp)))
      (*bmp)[cp] = table[cp];
    else
      (*bmp)[cp] = codes[i < named.size() && named[i] == cp ? 2 + 2 * i : 1 + 2 * i];
  }
  return bmp;
}

} // namespace

bool TSjisAlphabet::Name(std::string_view utf8) {
  const uint16_t *table = zy::Cp932Table();
  std::vector<char32_t> named;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
  for (size_t i = 0, len = 1; i < utf8.size(); i += len) {
    const int32_t cp = zy::ReadUtf8Char(p + i, utf8.size() - i, len);
    if (cp >= 0 && Lacking(table, cp))
      named.push_back(static_cast<char32_t>(cp));
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  if (named.size() > MaxNamed || !Lay(named))
    return false;
  named_ = std::move(named);
  return true;
}

TSjisAlphabet::TSjisAlphabet() {
  Lay({});
}

bool TSjisAlphabet::Lay(const std::vector<char32_t> &named) {
  constexpr uint16_t kNone = 0xFFFF;
  const auto own = [](char32_t c) { return c - kPrivateBase < zy::kSjisUserCodes; };
  const size_t slots = 2 * named.size() + 2;
  std::vector<unsigned> owned; // rising
  for (char32_t c : named)
    if (own(c))
      owned.push_back(c - kPrivateBase);
  // The other slots take one unbroken run, so a range between two of them
  // holds no private-use character's code; the highest run that fits.
  const size_t needed = slots - owned.size();
  unsigned top = zy::kSjisUserCodes; // one past the run's last code
  for (size_t i = owned.size();; --i) {
    const unsigned floor = i == 0 ? 0 : owned[i - 1] + 1;
    if (top - floor >= needed)
      break;
    if (i == 0)
      return false;
    top = owned[i - 1];
  }
  std::vector<uint16_t> codes(slots);
  std::vector<uint16_t> index(zy::kSjisUserCodes, kNone);
  unsigned next = top - static_cast<unsigned>(needed);
  for (size_t slot = 0; slot < slots; ++slot) {
    const bool isNamed = slot >= 2 && slot % 2 == 0;
    const char32_t c = isNamed ? named[(slot - 2) / 2] : 0;
    const unsigned n = isNamed && own(c) ? c - kPrivateBase : next++;
    codes[slot] = static_cast<uint16_t>(zy::SjisUserCode(n));
    index[n] = static_cast<uint16_t>(slot);
  }
  if (named.empty()) {
    // The same for every alphabet that names nothing: made once.
    static const auto plain = BmpCodes(named, codes);
    bmp_ = plain;
  } else {
    bmp_ = BmpCodes(named, codes);
  }
  codes_ = std::move(codes);
  index_ = std::move(index);
  return true;
}

unsigned TSjisAlphabet::Index(char32_t c) const {
  if (named_.size() <= 8) {
    // A short list is read faster than halved.
    unsigned i = 0;
    while (i < named_.size() && named_[i] < c)
      ++i;
    return i < named_.size() && named_[i] == c ? 2 + 2 * i : 1 + 2 * i;
  }
  const auto it = std::lower_bound(named_.begin(), named_.end(), c);
  const auto i = static_cast<unsigned>(it - named_.begin());
  return it != named_.end() && *it == c ? 2 + 2 * i : 1 + 2 * i;
}

unsigned TSjisAlphabet::CodeOf(char32_t c) {
  return codes_[Index(c)];
}

char32_t TSjisAlphabet::CharOf(unsigned code) const {
  const int n = zy::SjisUserIndex(code);
  const unsigned slot = n < 0 ? 0 : index_[static_cast<unsigned>(n)];
  if (slot < 2 || slot % 2 != 0 || (slot - 2) / 2 >= named_.size())
    return 0;
  return named_[(slot - 2) / 2];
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
    // The three-byte forms whose lead byte allows every continuation (no
    // overlong form, no surrogate), then the two-byte ones, are read without
    // the checks only rarer forms need.
    if (c - 0xE1u <= 0xEFu - 0xE1u && c != 0xED && i + 3 <= n &&
        ((p[i + 1] ^ 0x80u) | (p[i + 2] ^ 0x80u)) < 0x40) {
      put(bmp[(c & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu)]);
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
