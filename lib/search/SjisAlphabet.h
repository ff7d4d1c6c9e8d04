#pragma once

// The codes one search gives the characters CP932 lacks, relative to its
// pattern: each such character the pattern names has a code of its own, and
// every other one the code of the gap between named characters it falls in,
// the codes rising in Unicode order. A range between named characters thus
// takes exactly the characters between them, a character the pattern does
// not name matches no literal, and however much text is read no code runs
// out or changes its meaning. Malformed UTF-8 has a code of its own, which
// only wildcards and negated classes match, not 〓. A private-use character
// U+E000 + n the pattern names keeps code n, which is what a Shift-JIS file's
// own user-defined character n is; the other codes are a run from the top of
// the area down that none of those own codes break.

#include "lib/platform/SjisCodec.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zy::search {

class TSjisAlphabet final : public zy::TSjisUserCodes {
public:
  // At most this many named characters: each takes two codes of the area.
  static constexpr size_t MaxNamed = (zy::kSjisUserCodes - 2) / 2;

  // No character named: every character CP932 lacks takes one code.
  TSjisAlphabet();
  // The characters CP932 lacks (and the private-use ones of the area) in the
  // UTF-8 text; false when there are more than MaxNamed or their codes do not
  // fit around the private-use characters' own.
  bool Name(std::string_view utf8);
  const std::vector<char32_t> &Named() const { return named_; }

  unsigned CodeOf(char32_t c) override;
  char32_t CharOf(unsigned code) const override;
  unsigned MalformedCode() const { return codes_[0]; }

  // UTF-8 to CP932 into out, which has room for 2 * utf8.size() bytes;
  // returns how many were written.
  size_t Convert(std::string_view utf8, char *out) const;
  std::string Convert(std::string_view utf8) const;

  // The UTF-8 bytes text must hold where the converted text holds these
  // CP932 bytes, when holding them is also enough; empty when it is not
  // (a code several characters convert to, or one for a gap).
  std::string ExactUtf8(std::string_view sjis) const;

private:
  unsigned Index(char32_t c) const;
  bool Lay(const std::vector<char32_t> &named);
  std::vector<char32_t> named_; // sorted, distinct
  std::vector<uint16_t> codes_; // by index: malformed, gap, named, gap, ...
  std::vector<uint16_t> index_; // by user-area index: into codes_, or none
  // The code of each character below U+10000.
  std::shared_ptr<const std::vector<uint16_t>> bmp_;
};

} // namespace zy::search
