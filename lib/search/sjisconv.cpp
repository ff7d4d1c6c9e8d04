/*
 * Tells which of three Japanese encodings a text is in and rewrites it as Shift-JIS. Convert
 * copies the source, asks DetectCode once and walks the copy, handing each position to the JIS or
 * the EUC converter, which edits in place and answers how far to go on. What escape and shift
 * codes switched on stays in doubleByte_ and kana_ between those calls, so a walk has to start
 * with both cleared.
 */
#include "sjisconv.h"

namespace zy::search {

namespace {

unsigned char At(const std::string &t, size_t i) { return static_cast<unsigned char>(t[i]); }

// JIS X 0208 row and cell to the Shift-JIS pair, in place at p.
void PairToSjis(std::string &t, size_t p, int first, int second) {
  // One lead byte covers two rows, 188 cells. JIS 0x24 0x22 gives n = 283, so lead 0x82 and trail
  // 0x9F, which becomes 0xA0 because trail bytes leave out 0x7F. Leads jump from 0x9F to 0xE0 over
  // the half-width katakana.
  int n = (first - 0x21) * 94 + (second - 0x21);
  int lead = n / 188 + 0x81;
  if (lead > 0x9F)
    lead += 0x40;
  int trail = n % 188 + 0x40;
  if (trail > 0x7E)
    ++trail;
  t[p] = static_cast<char>(lead);
  t[p + 1] = static_cast<char>(trail);
}

bool HasPairAt(const std::string &t, size_t p) { return p + 1 < t.size() && t[p + 1] != 0; }

} // namespace

TAutoSjisConv::Code TAutoSjisConv::DetectCode(std::string_view text) {
  size_t len = 0;
  while (len < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[len]);
    if (b == 0 || b == 26 || b == '\r' || b == '\n')
      break;
    ++len;
  }
  std::string_view line = text.substr(0, len);
  enum { Idle, AfterSs2, KanaSeen } ss2 = Idle;
  bool seen8E = false;
  Code code = Jis;
  for (char ch : line) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      continue;
    if (ss2 != KanaSeen)
      ss2 = (ss2 == AfterSs2 && b >= 0xA1 && b <= 0xDF) ? KanaSeen : Idle;
    if (b == 0x8E) {
      ss2 = AfterSs2;
      seen8E = true;
    }
    if (code == Jis)
      code = Euc;
    // One such byte settles the matter: nothing below turns Sjis back into Euc.
    if (b < 0xA0 && b != 0x8E)
      code = Sjis;
  }
  // EUC needs a partner for each high byte, so a line whose last high byte stands alone is taken
  // as Shift-JIS.
  if (code == Euc) {
    for (size_t i = 0; i < line.size();) {
      if (static_cast<unsigned char>(line[i]) >= 0x80) {
        if (i + 1 == line.size()) {
          code = Sjis;
          break;
        }
        i += 2;
      } else {
        ++i;
      }
    }
  }
  // Idle means that no 0x8E had a katakana byte from 0xA1 to 0xDF as the next high byte, so they
  // are read as Shift-JIS lead bytes.
  if (code == Euc && seen8E && ss2 == Idle)
    code = Sjis;
  return code;
}

// An answer of 0 means that the bytes at p were removed and the same p has to be looked at again.
// Each removal shortens the text, so the walk still ends.
size_t TAutoSjisConv::JisToSjis(std::string &t, size_t p) {
  unsigned char b = At(t, p) & 0x7F;
  t[p] = static_cast<char>(b);
  if (b == 0x0E || b == 0x0F) {
    kana_ = b == 0x0E;
    doubleByte_ = false;
    t.erase(p, 1);
    return 0;
  }
  if (b == 0x1B && p + 2 < t.size()) {
    unsigned char c1 = At(t, p + 1) & 0x7F, c2 = At(t, p + 2) & 0x7F;
    t[p + 1] = static_cast<char>(c1);
    t[p + 2] = static_cast<char>(c2);
    bool matched = true;
    if (c1 == '$' && (c2 == '@' || c2 == 'B')) {
      doubleByte_ = true;
      kana_ = false;
    } else if (c1 == '(' && (c2 == 'H' || c2 == 'B' || c2 == 'J')) {
      doubleByte_ = kana_ = false;
    } else if (c1 == '(' && c2 == 'I') {
      kana_ = true;
      doubleByte_ = false;
    } else {
      matched = false;
    }
    if (matched) {
      t.erase(p, 3);
      return 0;
    }
  }
  if (!doubleByte_) {
    // Seven-bit katakana get the high bit: 0x31 becomes 0xB1.
    if (kana_ && b >= 0x21 && b <= 0x5F)
      t[p] = static_cast<char>(b | 0x80);
    return 1;
  }
  if (b < 0x21 || b > 0x7E || !HasPairAt(t, p))
    return 1; // a lone last byte has no partner: it stays as it is
  PairToSjis(t, p, b, At(t, p + 1));
  return 2;
}

size_t TAutoSjisConv::EucToSjis(std::string &t, size_t p) {
  unsigned char b = At(t, p);
  if (b == 0x1B && p + 2 < t.size() && t[p + 1] == '(' && (t[p + 2] == 'J' || t[p + 2] == 'I')) {
    kana_ = t[p + 2] == 'I';
    t.erase(p, 3);
    return 0;
  }
  if (b == 0x0E || b == 0x0F) {
    kana_ = b == 0x0E;
    t.erase(p, 1);
    return 0;
  }
  if (kana_ && b >= 0x21 && b <= 0x5F) {
    t[p] = static_cast<char>(b | 0x80);
    return 1;
  }
  if (b == 0x8E && p + 1 < t.size() && At(t, p + 1) >= 0xA1 && At(t, p + 1) <= 0xDF) {
    t.erase(p, 1);
    return 1;
  }
  if (b >= 0xA1 && b <= 0xFE) {
    if (!HasPairAt(t, p))
      return 1; // a lone last byte has no partner: it stays as it is
    PairToSjis(t, p, b & 0x7F, At(t, p + 1) & 0x7F);
    return 2;
  }
  t[p] = static_cast<char>(b & 0x7F);
  return 1;
}

void TAutoSjisConv::Convert(std::string_view source, std::string &dest) {
  dest.clear();
  if (source.empty())
    return;
  doubleByte_ = kana_ = false;
  Code code = DetectCode(source);
  std::string work(source);
  if (code != Sjis) {
    size_t p = 0;
    while (p < work.size() && work[p] != 0)
      p += code == Jis ? JisToSjis(work, p) : EucToSjis(work, p);
  }
  size_t zero = work.find('\0');
  dest = zero == std::string::npos ? work : work.substr(0, zero);
}

} // namespace zy::search
