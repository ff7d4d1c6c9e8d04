#include "Utf8RegExp.h"

#include "RegExpParser.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

namespace zy::search {

static_assert(TSjisAlphabet::MaxNamedAndRanges == 930, "kTooManyCharsMessage names the limit");

bool IsPatternSyntax(char c) {
  switch (c) {
  case '\\':
  case '|':
  case '(':
  case ')':
  case '*':
  case '+':
  case '-':
  case '?':
  case '[':
  case ']':
  case '^':
  case '.':
  case '$':
    return true;
  default:
    return false;
  }
}

namespace {

// A byte that starts no character: a member as typed, no range's end.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// One end of a bracket member: a character as typed, or a Shift-JIS code an
// escape gives.
struct End {
  bool isCode = false;
  char32_t value = 0;
};

struct Member {
  size_t begin, end; // its bytes in the pattern
  End low, high;
  bool range;
};

// The pattern's characters, read as the scanner reads the converted text.
class TReader {
public:
  explicit TReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Byte() const { return text_[pos_]; }
  void Skip() { Next(); }
  // The next character, -1 for a byte that starts none.
  int32_t Next() {
    size_t len;
    const int32_t c = zy::ReadUtf8Char(reinterpret_cast<const unsigned char *>(text_.data()) + pos_,
                                       text_.size() - pos_, len);
    pos_ += len;
    return c;
  }
  // After a backslash, as the scanner's escapes read.
  std::optional<End> Escape() {
    if (AtEnd())
      return std::nullopt;
    const int32_t c = Next();
    switch (c) {
    case 'b':
      return End{false, 8};
    case 'r':
      return End{false, 13};
    case 'n':
      return End{false, 10};
    case 't':
      return End{false, 9};
    case 'x': {
      unsigned value = 0, digits = 0;
      for (; digits < 4 && !AtEnd() && std::isxdigit(static_cast<unsigned char>(Byte()));
           ++digits, ++pos_) {
        const char d = Byte();
        value = value * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
      }
      if (digits == 0)
        return std::nullopt;
      return End{true, value};
    }
    default:
      break;
    }
    if (c >= '0' && c <= '7') {
      --pos_;
      unsigned value = 0;
      for (int digits = 0; digits < 6 && !AtEnd() && Byte() >= '0' && Byte() <= '7';
           ++digits, ++pos_) {
        value = value * 8 + static_cast<unsigned>(Byte() - '0');
        if (value > 0xFFFF)
          return std::nullopt;
      }
      return End{true, value};
    }
    return End{false, c < 0 ? kMalformed : static_cast<char32_t>(c)};
  }
  // A member's end; none at "]" or at a fault.
  std::optional<End> MemberEnd() {
    if (AtEnd() || Byte() == ']')
      return std::nullopt;
    const int32_t c = Next();
    if (c == '\\')
      return Escape();
    return End{false, c < 0 ? kMalformed : static_cast<char32_t>(c)};
  }

  // The members of the bracket expression whose first member is next, up to
  // and past its "]"; false when it is not well-formed.
  bool Members(std::vector<Member> &out) {
    if (!AtEnd() && Byte() == ']')
      return false;
    while (!AtEnd() && Byte() != ']') {
      const size_t begin = pos_;
      const std::optional<End> low = MemberEnd();
      if (!low || AtEnd())
        return false;
      const bool hyphen = Byte() == '-';
      if (hyphen && pos_ + 1 >= text_.size())
        return false;
      if (!hyphen || text_[pos_ + 1] == ']') {
        // A hyphen before the closing bracket is a member of its own.
        out.push_back({begin, pos_, *low, *low, false});
        continue;
      }
      ++pos_;
      const std::optional<End> high = MemberEnd();
      if (!high)
        return false;
      out.push_back({begin, pos_, *low, *high, true});
    }
    if (AtEnd())
      return false;
    ++pos_;
    return true;
  }

private:
  std::string_view text_;
  size_t pos_ = 0;
};

// How a range is written out.
struct Plan {
  size_t member;
  std::vector<std::pair<unsigned, unsigned>> codes; // taken as they are
  std::optional<TSjisAlphabet::Range> chars;        // taken by what they are
  // In CP932's order: its codes, which the characters told apart had.
  std::optional<std::pair<unsigned, unsigned>> cp932;
  bool asTyped = false; // unless it takes in a character told apart
};

constexpr unsigned kUserFirst = 0xF040, kUserLast = 0xF9FC;

// The range's plan when it may not be written as typed; throws when it is
// reversed in Unicode's order.
std::optional<Plan> PlanRange(const Member &m, size_t index, size_t at) {
  if (m.low.value == kMalformed || m.high.value == kMalformed)
    throw ERegExpParser(msg::kBadRange, static_cast<int>(at));
  const bool lowLacks = !m.low.isCode && TSjisAlphabet::Lacks(m.low.value);
  const bool highLacks = !m.high.isCode && TSjisAlphabet::Lacks(m.high.value);
  Plan plan{index, {}, std::nullopt, std::nullopt, false};
  if (!lowLacks && !highLacks) {
    // CP932's order: what it holds of the user-defined area are private-use
    // characters, whose codes here are the alphabet's.
    const uint16_t *table = zy::Cp932Table();
    const unsigned low = m.low.isCode ? m.low.value : table[m.low.value];
    const unsigned high = m.high.isCode ? m.high.value : table[m.high.value];
    if (low > high)
      return std::nullopt; // as typed: the parser refuses it
    plan.cp932 = std::make_pair(low, high);
    if (high < kUserFirst || low > kUserLast) {
      plan.asTyped = true;
      plan.codes.emplace_back(low, high);
      return plan;
    }
    int first = -1, last = -1;
    for (unsigned n = 0; n < zy::kSjisUserCodes; ++n)
      if (const unsigned code = zy::SjisUserCode(n); code >= low && code <= high) {
        first = first < 0 ? static_cast<int>(n) : first;
        last = static_cast<int>(n);
      }
    if (low < kUserFirst)
      plan.codes.emplace_back(low, kUserFirst - 1);
    if (high > kUserLast)
      plan.codes.emplace_back(kUserLast + 1, high);
    if (first >= 0)
      plan.chars = TSjisAlphabet::Range{0xE000 + static_cast<char32_t>(first),
                                        0xE000 + static_cast<char32_t>(last)};
    return plan;
  }
  auto charOf = [at](const End &e) {
    const char32_t c = e.isCode ? TSjisAlphabet::CharOfFileCode(e.value) : e.value;
    if (c == 0 && e.isCode)
      throw ERegExpParser(msg::kBadRange, static_cast<int>(at));
    return c;
  };
  const char32_t low = charOf(m.low), high = charOf(m.high);
  if (low > high)
    throw ERegExpParser(msg::kBadUnicodeRange, static_cast<int>(at));
  plan.chars = TSjisAlphabet::Range{low, high};
  return plan;
}

void AppendCode(std::string &out, unsigned code) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%04X", code);
  out += hex;
}

} // namespace

std::string PatternTextToSjis(std::string_view utf8, const TSjisAlphabet &alphabet) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t j = i + 1;
    while (j < utf8.size() && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80)
      ++j;
    std::string_view ch = utf8.substr(i, j - i);
    std::string sjis = alphabet.Convert(ch);
    if (ch.size() > 1 && sjis.size() == 1 && IsPatternSyntax(sjis[0]))
      out += '\\';
    out += sjis;
    i = j;
  }
  return out;
}

std::string RegExpToSjis(std::string_view utf8, TSjisAlphabet &alphabet) {
  // The bracket members, read as the scanner will read them; a fault stops
  // the reading, and the parser tells it.
  std::vector<Member> members;
  TReader reader(utf8);
  while (!reader.AtEnd()) {
    const int32_t c = reader.Next();
    if (c == '\\') {
      if (!reader.AtEnd())
        reader.Skip();
    } else if (c == '[') {
      if (!reader.AtEnd() && reader.Byte() == '^')
        reader.Skip();
      if (!reader.Members(members))
        break;
    }
  }
  std::vector<Plan> plans;
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i].range)
      if (auto plan = PlanRange(members[i], i, members[i].end + 1))
        plans.push_back(std::move(*plan));
  std::vector<TSjisAlphabet::Range> ranges;
  for (const Plan &p : plans)
    if (p.chars)
      ranges.push_back(*p.chars);
  if (!alphabet.Name(utf8, ranges))
    throw ERegExpParser(kTooManyCharsMessage, 1);
  // A character told apart from those sharing its code is still where that
  // code is in CP932's order.
  const uint16_t *table = zy::Cp932Table();
  for (Plan &p : plans)
    if (p.cp932)
      for (char32_t c : alphabet.Named())
        if (alphabet.ToldApart(c) && table[c] >= p.cp932->first && table[c] <= p.cp932->second) {
          p.codes.emplace_back(alphabet.CodeOfChar(c), alphabet.CodeOfChar(c));
          p.asTyped = false;
        }
  std::erase_if(plans, [](const Plan &p) { return p.asTyped; });
  std::string out;
  size_t copied = 0;
  for (const Plan &p : plans) {
    const Member &m = members[p.member];
    out += PatternTextToSjis(utf8.substr(copied, m.begin - copied), alphabet);
    auto runs = p.codes;
    if (p.chars)
      for (const auto &[low, high] : alphabet.RangeCodes(*p.chars))
        runs.emplace_back(low, high);
    for (const auto &[low, high] : runs) {
      AppendCode(out, low);
      if (high != low) {
        out += '-';
        AppendCode(out, high);
      }
    }
    copied = m.end;
  }
  out += PatternTextToSjis(utf8.substr(copied), alphabet);
  return out;
}

} // namespace zy::search
