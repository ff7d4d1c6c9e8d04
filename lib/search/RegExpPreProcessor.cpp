/*
 * Expands a search pattern through dictionaries of interchangeable words and hands back another
 * pattern. Run feeds the text to the scanner, and Process turns it into tokens, looks up runs of
 * literal characters and writes a parenthesised union for a match, copying the rest as spelled.
 * With both switches on, the fuzzy pass reads the synonym pass's output, so synonyms get expanded
 * too. The passes share scanner_, tokens_ and replacement_, so the scanner must hold the right
 * text before Process starts.
 */
#include "RegExpPreProcessor.h"

#include "lib/platform/SjisCodec.h"

namespace zy::search {

namespace {

// The dictionary lines as comma texts, in their order (written here in UTF-8,
// held as CP932 once built). Lines 1-26, the Latin letters, are generated.
const char *const kFuzzyLines[] = {
    // digits
    "0,０,零", "1,１,一,①,Ⅰ,壱", "2,２,二,②,Ⅱ,弐", "3,３,三,③,Ⅲ,参", "4,４,四,④,Ⅳ",
    "5,５,五,⑤,Ⅴ,伍", "6,６,六,⑥,Ⅵ", "7,７,七,⑦,Ⅶ", "8,８,八,⑧,Ⅷ", "9,９,九,⑨,Ⅸ",
    // blanks and punctuation
    "\"　\",\" \"", "!,！", "\"\"\"\",”", "#,＃", "$,＄", "%,％", "&,＆", "',’", "(,（", "),）",
    "*,＊", "+,＋", "ー,～,ｰ,", "-,ー,－,～,ｰ", "･,・", "/,／", ":,：", ";,；", "<,＜", "=,＝",
    ">,＞", "?,？", "@,＠", "[,［,〔", "\\,￥", "],］,〕", "^,＾", "_,＿", "{,｛", "|,｜", "},｝",
    "~,￣", "\",\",､,、,，", "｡,.,。,．", "「,『,｢", "」,』,｣",
    // n
    "ん,ン,ﾝ",
    // voiced and semi-voiced kana
    "が,ガ,ｶﾞ,か゛,カ゛", "ぎ,ギ,ｷﾞ,き゛,キ゛", "ぐ,グ,ｸﾞ,く゛,ク゛", "げ,ゲ,ｹﾞ,け゛,ケ゛",
    "ご,ゴ,ｺﾞ,こ゛,コ゛", "ざ,ザ,ｻﾞ,さ゛,サ゛", "じ,ジ,ｼﾞ,し゛,シ゛,ぢ,ヂ,ﾁﾞ,ち゛,チ゛",
    "ず,ズ,ｽﾞ,す゛,ス゛,づ,ヅ,ﾂﾞ,つ゛,ツ゛", "ぜ,ゼ,ｾﾞ,せ゛,セ゛", "ぞ,ゾ,ｿﾞ,そ゛,ソ゛",
    "だ,ダ,ﾀﾞ,た゛,タ゛", "で,デ,ﾃﾞ,て゛,テ゛", "ど,ド,ﾄﾞ,と゛,ト゛",
    "ば,バ,ﾊﾞ,は゛,ハ゛,ヴァ,う゛ぁ,ウ゛ァ,ｳﾞｧ", "び,ビ,ﾋﾞ,ひ゛,ヒ゛,ヴィ,う゛ぃ,ウ゛ィ,ｳﾞｨ",
    "ぶ,ブ,ﾌﾞ,ふ゛,フ゛,ヴ,ウ゛,う゛,ｳﾞ", "べ,ベ,ﾍﾞ,へ゛,ヘ゛,ヴェ,う゛ぇ,ウ゛ェ,ｳﾞｪ",
    "ぼ,ボ,ﾎﾞ,ほ゛,ホ゛,ヴォ,う゛ぉ,ウ゛ォ,ｳﾞｫ", "ぱ,パ,ﾊﾟ,は゜,ハ゜", "ぴ,ピ,ﾋﾟ,ひ゜,ヒ゜",
    "ぷ,プ,ﾌﾟ,ふ゜,フ゜", "ぺ,ペ,ﾍﾟ,へ゜,ヘ゜", "ぽ,ポ,ﾎﾟ,ほ゜,ホ゜",
    // plain kana
    "あ,ア,ｱ,ぁ,ァ,ｧ", "い,イ,ｲ,ぃ,ィ,ｨ", "う,ウ,ｳ,ぅ,ゥ,ｩ", "え,エ,ｴ,ぇ,ェ,ｪ", "お,オ,ｵ,ぉ,ォ,ｫ",
    "か,カ,ｶ", "き,キ,ｷ", "く,ク,ｸ", "け,ケ,ｹ", "こ,コ,ｺ", "さ,サ,ｻ", "し,シ,ｼ", "す,ス,ｽ",
    "せ,セ,ｾ", "そ,ソ,ｿ", "た,タ,ﾀ", "ち,チ,ﾁ", "つ,ツ,ﾂ,っ,ッ,ｯ", "て,テ,ﾃ", "と,ト,ﾄ",
    "な,ナ,ﾅ", "に,ニ,ﾆ", "ぬ,ヌ,ﾇ", "ね,ネ,ﾈ", "の,ノ,ﾉ", "は,ハ,ﾊ", "ひ,ヒ,ﾋ", "ふ,フ,ﾌ",
    "へ,ヘ,ﾍ", "ほ,ホ,ﾎ", "ま,マ,ﾏ", "み,ミ,ﾐ", "む,ム,ﾑ", "め,メ,ﾒ", "も,モ,ﾓ",
    "や,ヤ,ﾔ,ゃ,ャ,ｬ", "ゆ,ユ,ﾕ,ゅ,ュ,ｭ", "よ,ヨ,ﾖ,ょ,ョ,ｮ", "ら,ラ,ﾗ", "り,リ,ﾘ", "る,ル,ﾙ",
    "れ,レ,ﾚ", "ろ,ロ,ﾛ",
    // variant kana and the voiced marks
    "わ,ワ,ﾜ,うぁ,ウァ,ｳｧ", "ヰ,ゐ,うぃ,ウィ,ｳｨ", "ヱ,ゑ,うぇ,ウェ,ｳｪ", "を,ヲ,ｦ,うぉ,ウォ,ｳｫ",
    "ﾞ,゛", "ﾟ,゜"};

// GetREChar advances the 1-based index past the character it reads, so a two-byte character yields
// one code and the last byte is at index size().
std::vector<RECode> WordCodes(std::string_view word) {
  std::vector<RECode> codes;
  int i = 1;
  while (i <= static_cast<int>(word.size()))
    codes.push_back(GetREChar(word, i));
  return codes;
}

TREDictionary BuildFuzzyCharDic() {
  TREDictionary dic;
  // For 'C', k is 2 and the line is 0x8262, 0x8283, "C", "c".
  for (char upper = 'A'; upper <= 'Z'; ++upper) {
    int k = upper - 'A';
    // Full-width letters: capital 0x8260 + k, small 0x8281 + k.
    std::string fullUpper{'\x82', static_cast<char>(0x60 + k)};
    std::string fullLower{'\x82', static_cast<char>(0x81 + k)};
    dic.AddLine({fullUpper, fullLower, std::string(1, upper),
                  std::string(1, static_cast<char>(upper - 'A' + 'a'))});
  }
  zy::TSjisUserTable unused; // the lines are all CP932's
  // Converting before splitting works because a Shift-JIS trail byte is 0x40 or more, so it can't
  // pass for a comma, a quote or a blank.
  for (const char *line : kFuzzyLines)
    dic.AddLine(SplitCommaText(zy::Utf8ToSjis(line, unused)));
  return dic;
}

// The parameter is unsigned because a plain char may be signed, and lead bytes and half-width kana
// would then be negative and count as blanks.
bool IsBlankOrControl(unsigned char c) { return c <= ' '; }

} // namespace

// Lines and Codes stay parallel: a match found in Codes[n] is written out from Lines[n]. The codes
// are taken before the words are moved away.
void TREDictionary::AddLine(std::vector<std::string> words) {
  std::vector<std::vector<RECode>> codes;
  for (const auto &w : words)
    codes.push_back(WordCodes(w));
  Lines.push_back(std::move(words));
  Codes.push_back(std::move(codes));
}

const TREDictionary &FuzzyCharDic() {
  static const TREDictionary dic = BuildFuzzyCharDic();
  return dic;
}

// A blank ends an unquoted word just as a comma does: "a,b" c, gives three words, a,b then c then
// an empty one. Two commas in a row also enclose an empty word, and an unclosed quote runs to the
// end of the text.
std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0, n = text.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlankOrControl(static_cast<unsigned char>(text[i])))
      ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string word;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // A doubled quote inside quotes stands for one: four quotes in a row give a word of a
          // single quote.
          if (i + 1 < n && text[i + 1] == '"') {
            word += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        word += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && !IsBlankOrControl(static_cast<unsigned char>(text[i])))
        word += text[i++];
    }
    words.push_back(std::move(word));
    skipBlanks();
    if (i < n && text[i] == ',') {
      ++i;
      // Tested before blanks are skipped, so a comma followed by a blank at the end adds no word.
      if (i == n)
        words.emplace_back(); // a trailing comma adds one empty word
      skipBlanks();
    }
  }
  return words;
}

// A hyphen needs no backslash here, since Process puts these words outside brackets.
std::string QuoteRegExpMetaChars(std::string_view word) {
  std::string out;
  int i = 1;
  while (i <= static_cast<int>(word.size())) {
    RECode c = GetREChar(word, i);
    switch (c) {
    case '^':
    case '(':
    case '|':
    case ')':
    case '+':
    case '*':
    case '?':
    case '.':
    case '[':
    case ']':
    case '$':
    case '\\':
      out += '\\';
      break;
    default:
      break;
    }
    out += RECharToStr(c);
  }
  return out;
}

void TREPreProcessor::SetPattern(std::string_view pattern) {
  pattern_.assign(pattern);
  scanner_.SetPattern(pattern);
}

// With both switches off the pattern passes through unchanged. A switch by itself supplies no
// dictionary: the caller fills the matching list.
void TREPreProcessor::Run() {
  ProcessedPattern = pattern_;
  if (!UseSynonymDic && !UseFuzzyCharDic)
    return;
  scanner_.SetPattern(pattern_);
  if (UseSynonymDic) {
    ProcessedPattern = Process(SynonymDicList);
    // The second pass must scan the rewritten text; the scanner has already run to the end of the
    // old one.
    scanner_.SetPattern(ProcessedPattern);
  }
  if (UseFuzzyCharDic)
    ProcessedPattern = Process(FuzzyCharDicList);
}

void TREPreProcessor::MakeTokenList() {
  tokens_.clear();
  for (;;) {
    int start = scanner_.Index();
    REToken_t kind = scanner_.GetToken();
    // The index before and after GetToken brackets the token's own spelling, which Process copies
    // when nothing matches.
    tokens_.push_back({kind, scanner_.Code(), scanner_.UpperCode(), start, scanner_.Index()});
    if (kind == retk_End)
      break;
  }
}

// The first match wins in dictionary, line and word order, not the longest. The voiced kana lines
// therefore precede the plain ones: か゛ matches two tokens in the が line before か alone is tried.
// On a match replacement_ is set; on -1 it keeps its old content.
int TREPreProcessor::FindInDictionaries(const DicList &dics, int k, int j) {
  for (const TREDictionary *dic : dics) {
    for (size_t line = 0; line < dic->Codes.size(); ++line) {
      for (const auto &word : dic->Codes[line]) {
        // An empty word would match everywhere and hide later lines. The second test keeps the
        // comparison within the run of literals.
        if (word.empty() || k + static_cast<int>(word.size()) > j)
          continue;
        bool same = true;
        for (size_t w = 0; w < word.size() && same; ++w)
          same = tokens_[k + w].code == word[w];
        if (!same)
          continue;
        // The parentheses confine the union and let a following operator apply to the whole of it:
        // A+ becomes (Ａ|ａ|A|a)+.
        replacement_.assign(1, '(');
        const auto &words = dic->Lines[line];
        for (size_t w = 0; w < words.size(); ++w) {
          if (w)
            replacement_ += '|';
          replacement_ += QuoteRegExpMetaChars(words[w]);
        }
        replacement_ += ')';
        return k + static_cast<int>(word.size());
      }
    }
  }
  return -1;
}

std::string TREPreProcessor::Process(const DicList &dics) {
  MakeTokenList();
  const std::string &text = scanner_.Pattern();
  auto source = [&](const RE_PreProcessToken_t &t) {
    return text.substr(static_cast<size_t>(t.start - 1), static_cast<size_t>(t.end - t.start));
  };
  std::string out;
  bool inBracket = false;
  int n = static_cast<int>(tokens_.size());
  int i = 0;
  while (i < n) {
    const auto &t = tokens_[i];
    // Bracket contents are copied untouched, because a group written inside a character class
    // would be read as its members.
    if (t.kind != retk_Char || inBracket) {
      if (t.kind == retk_LBra || t.kind == retk_LBraNegative)
        inBracket = true;
      else if (t.kind == retk_RBra)
        inBracket = false;
      out += source(t);
      ++i;
      continue;
    }
    // The run holds at least the token at i, so the outer loop advances.
    int j = i;
    while (j < n && tokens_[j].kind == retk_Char)
      ++j;
    for (int k = i; k < j;) {
      // Matching resumes after the matched tokens, and the words just written aren't looked up
      // again in this pass.
      int r = FindInDictionaries(dics, k, j);
      if (r > k) {
        out += replacement_;
        k = r;
      } else {
        out += source(tokens_[k]);
        ++k;
      }
    }
    i = j;
  }
  return out;
}

} // namespace zy::search
