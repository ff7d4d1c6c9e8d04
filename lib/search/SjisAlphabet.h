#pragma once

// The codes one search gives the characters CP932 lacks, relative to its
// pattern: each such character the pattern names has a code of its own, and
// every other one the code of the stretch of Unicode between the pattern's
// named characters and range ends that it falls in. A character the pattern
// does not name thus matches no literal, a range takes whole codes, and
// however much text is read no code runs out or changes its meaning.
// Malformed UTF-8 has a code of its own, which only wildcards and negated
// classes match, not 〓. A private-use character U+E000 + n the pattern names
// keeps code n, which is what a Shift-JIS file's own user-defined character n
// is; the other codes are taken from the top of the area down, around those.
// A character CP932 writes with another's code (¥ with the backslash's) is
// told apart from it where a range of the pattern takes one of them alone:
// it is then named too, and the shared code is the character a Shift-JIS
// file's code reads as.

#include "lib/platform/SjisCodec.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zy::search {

class TSjisAlphabet final : public zy::TSjisUserCodes {
public:
  // At most this many named characters: each may take two codes of the area.
  static constexpr size_t MaxNamed = (zy::kSjisUserCodes - 2) / 2;
  // At most this many characters CP932 writes with another's code.
  static constexpr size_t MaxToldApart = 9;
  // The codes always suffice for this many named characters and ranges
  // together, however they lie: each cuts Unicode at most twice, and so does
  // each character a range tells apart.
  static constexpr size_t MaxNamedAndRanges = MaxNamed - MaxToldApart;

  // Characters low to high in Unicode order.
  struct Range {
    char32_t low, high;
  };
  // Rising runs of codes.
  using CodeRuns = std::vector<std::pair<uint16_t, uint16_t>>;

  // No character named: every character CP932 lacks takes one code.
  TSjisAlphabet();
  // Names the characters CP932 lacks (and the private-use ones of the area)
  // in the UTF-8 text, and cuts Unicode at the ends of the ranges, so that
  // each range takes whole codes; names the characters a range tells apart
  // from those sharing their code. False when there are more than MaxNamed or
  // the area's codes do not suffice.
  bool Name(std::string_view utf8, const std::vector<Range> &ranges = {});
  const std::vector<char32_t> &Named() const { return named_; }
  // Whether both read text alike.
  bool operator==(const TSjisAlphabet &other) const;

  // Whether c needs a code of an alphabet: CP932 lacks it, or it is a
  // private-use character of the user-defined area.
  static bool Lacks(char32_t c);
  // The characters CP932 writes with the code of another, which a Shift-JIS
  // file's code reads as: ¥ (the backslash's), ‾, ¢, ...
  static const std::vector<char32_t> &Folded();
  // Those this alphabet tells apart: each is named, with a code of its own.
  bool ToldApart(char32_t c) const {
    return c < 0x10000 && !Lacks(c) && std::binary_search(named_.begin(), named_.end(), c);
  }
  // The character a Shift-JIS file's code is (U+E000 + n for code n of the
  // user-defined area), 0 when it is none.
  static char32_t CharOfFileCode(unsigned code);

  unsigned CodeOf(char32_t c) override;
  char32_t CharOf(unsigned code) const override;
  unsigned MalformedCode() const { return codes_[0]; }

  // The codes of the characters of a range given to Name: those UTF-8 text
  // converted here holds, and those a Shift-JIS file holds for them (a
  // private-use character's own code where it stands for nothing else here).
  // Runs may take in codes no text forms as a character.
  CodeRuns RangeCodes(Range range) const;

  // The code Convert writes for the character c, which is not ASCII.
  unsigned CodeOfChar(char32_t c) const { return c < 0x10000 ? (*bmp_)[c] : codes_[Index(c)]; }

  // UTF-8 to CP932 into out, which has room for 2 * utf8.size() bytes;
  // returns how many were written.
  size_t Convert(std::string_view utf8, char *out) const;
  std::string Convert(std::string_view utf8) const;

  // The UTF-8 bytes text must hold where the converted text holds these
  // CP932 bytes, when holding them is also enough; empty when it is not
  // (a code several characters convert to, or one for a stretch).
  std::string ExactUtf8(std::string_view sjis) const;

private:
  // The slot of c in codes_: 1 + the stretch it falls in.
  unsigned Index(char32_t c) const;
  bool Lay(std::vector<char32_t> named, const std::vector<Range> &ranges);
  std::vector<char32_t> named_;  // sorted, distinct
  std::vector<char32_t> bounds_; // sorted, distinct: where each stretch after the first begins
  std::vector<uint16_t> codes_;  // by slot: malformed, then each stretch
  std::vector<uint16_t> index_;  // by user-area index: into codes_, or none
  // The code of each character below U+10000.
  std::shared_ptr<const std::vector<uint16_t>> bmp_;
};

} // namespace zy::search
