#include "QVTextWidths.h"

#include <QFontMetrics>
#include <QRawFont>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kUnknown = INT_MIN;
constexpr int kUnsafe = INT_MIN + 1;

// As the layout rounds its sum of advances to whole pixels.
int Pixels(qint64 units64) {
  return int((units64 + 32) >> 6);
}

} // namespace

TTextWidths::TTextWidths(const QFont &font)
    : font_(font),
      // Spacing and case changes alter a text as a whole.
      usable_(font.letterSpacing() == 0 && font.wordSpacing() == 0 &&
              font.capitalization() == QFont::MixedCase),
      advances_(256), asciiKerns_(128 * 128, kUnknown) {}

namespace {

// The scripts whose letters shape one by one, with two letters of each, so
// that one's kerning with a sign does not hide the sign's form.
struct TScriptLetters {
  QChar::Script script;
  const char *letters[2];
};
const TScriptLetters kScripts[] = {
    {QChar::Script_Latin, {"l", "H"}},      {QChar::Script_Greek, {"α", "Ω"}},
    {QChar::Script_Cyrillic, {"д", "Ж"}},   {QChar::Script_Han, {"資", "一"}},
    {QChar::Script_Hiragana, {"あ", "の"}}, {QChar::Script_Katakana, {"ア", "ト"}},
    {QChar::Script_Hangul, {"가", "한"}},   {QChar::Script_Bopomofo, {"ㄅ", "ㄆ"}},
};

const TScriptLetters *LettersOf(int script) {
  for (const TScriptLetters &s : kScripts)
    if (s.script == script)
      return &s;
  return nullptr;
}

} // namespace

bool TTextWidths::KeepsForm(char16_t c, int script) {
  const quint32 key = (quint32(c) << 16) | quint32(script);
  const auto known = forms_.constFind(key);
  if (known != forms_.cend())
    return *known;
  const int alone = Measure64(QString(QChar(c)));
  int least = INT_MAX;
  for (int i = 0; i < 2; ++i) {
    const QString x = QString::fromUtf8(LettersOf(script)->letters[i]);
    least = std::min(least, std::abs(Measure64(x + QChar(c) + x) - Measure64(x + x) - alone));
  }
  const bool keeps = least <= 1;
  forms_.insert(key, keeps);
  return keeps;
}

bool TTextWidths::SignsKeepForm(int script) {
  const auto known = signsKeep_.constFind(script);
  if (known != signsKeep_.cend())
    return *known;
  bool keep = true;
  for (char16_t c = 0x20; c < 0x7F && keep; ++c)
    keep = QChar::isLetter(c) || KeepsForm(c, script);
  signsKeep_.insert(script, keep);
  return keep;
}

int TTextWidths::Exact(const QString &text) const {
  return QFontMetrics(font_).horizontalAdvance(text);
}

int TTextWidths::Measure64(const QString &text) const {
  return qRound(QFontMetricsF(font_).horizontalAdvance(text) * 64);
}

bool TTextWidths::Safe(char16_t c) const {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || QChar::isSurrogate(c))
    return false;
  switch (QChar::category(c)) {
  case QChar::Mark_NonSpacing:
  case QChar::Mark_SpacingCombining:
  case QChar::Mark_Enclosing:
  case QChar::Other_Control:
  case QChar::Other_Format:
  case QChar::Other_Surrogate:
  case QChar::Other_PrivateUse:
  case QChar::Other_NotAssigned:
  case QChar::Separator_Line:
  case QChar::Separator_Paragraph:
    return false;
  default:
    break;
  }
  if (QChar::script(c) == QChar::Script_Common)
    // Laid out with its neighbours' script, whose fallback fonts may differ
    // from its own: only signs of the font itself.
    return QRawFont::fromFont(font_).supportsCharacter(QChar(c));
  return LettersOf(QChar::script(c)) != nullptr;
}

int TTextWidths::Advance64(char16_t c) {
  std::unique_ptr<TPage> &page = advances_[c >> 8];
  if (!page) {
    page = std::make_unique<TPage>();
    page->fill(kUnknown);
  }
  int &advance = (*page)[c & 0xFF];
  if (advance == kUnknown)
    advance = Safe(c) ? Measure64(QString(QChar(c))) : kUnsafe;
  return advance;
}

int TTextWidths::Kern64(char16_t a, char16_t b) {
  auto measure = [&] {
    // What a pair adds beyond its two advances (kerning, a ligature): only
    // a widening counts.
    const QChar pair[] = {QChar(a), QChar(b)};
    return std::max(0, Measure64(QString(pair, 2)) - Advance64(a) - Advance64(b));
  };
  if (a < 128 && b < 128) {
    int &kern = asciiKerns_[a * 128 + b];
    if (kern == kUnknown)
      kern = measure();
    return kern;
  }
  const quint32 key = (quint32(a) << 16) | b;
  const auto known = otherKerns_.constFind(key);
  if (known != otherKerns_.cend())
    return *known;
  const int kern = measure();
  otherKerns_.insert(key, kern);
  return kern;
}

int TTextWidths::Triple64(char16_t a, char16_t b, char16_t c) {
  const quint64 key = (quint64(a) << 32) | (quint64(b) << 16) | c;
  const auto known = triples_.constFind(key);
  if (known != triples_.cend())
    return *known;
  // What c adds after a and b beyond its advance and its kerning with b.
  const QString ab = QString(QChar(a)) + QChar(b);
  const int added = Measure64(ab + QChar(c)) - Measure64(ab) - Advance64(c) - Kern64(b, c);
  const int extra = std::max(0, added);
  triples_.insert(key, extra);
  return extra;
}

int TTextWidths::Bound(QStringView text) {
  if (!usable_)
    return -1;
  // Texts of one script besides the signs common to all: a text of several
  // is laid out in runs, each by its own rules and rounding. The signs are
  // laid out in their neighbours' script, where some fonts give them other
  // forms (proportional digits, a wide ellipsis).
  int script = QChar::Script_Common;
  bool asciiSigns = false, otherSigns = false;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    const int own = c >= 0x80                                  ? QChar::script(c)
                    : (c | 0x20) >= u'a' && (c | 0x20) <= u'z' ? QChar::Script_Latin
                                                               : QChar::Script_Common;
    if (own == QChar::Script_Common) {
      (c < 0x80 ? asciiSigns : otherSigns) = true;
    } else if (own != script) {
      if (script != QChar::Script_Common || !LettersOf(own))
        return -1;
      script = own;
    }
  }
  if (script != QChar::Script_Common) {
    if (asciiSigns && !SignsKeepForm(script))
      return -1;
    if (otherSigns)
      for (const QChar ch : text)
        if (ch.unicode() >= 0x80 && ch.script() == QChar::Script_Common &&
            !KeepsForm(ch.unicode(), script))
          return -1;
  }
  qint64 sum = 0;
  char16_t last = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const TPage *page = advances_[c >> 8].get();
    int advance = page ? (*page)[c & 0xFF] : kUnknown;
    if (advance < 0 && (advance = Advance64(c)) == kUnsafe)
      return -1;
    sum += advance;
    if (i > 0) {
      const int kern = last < 128 && c < 128 ? asciiKerns_[last * 128 + c] : kUnknown;
      sum += kern >= 0 ? kern : Kern64(last, c);
      // An "f" and what follows it may join in a ligature, which kerns with
      // its neighbours as a glyph of its own.
      if (i > 1 && (last == u'f' || text[i - 2] == u'f'))
        sum += Triple64(text[i - 2].unicode(), last, c);
    }
    last = c;
  }
  return Pixels(sum);
}

int TTextWidths::WidthBeyond(const QString &text, int widest) {
  const int bound = Bound(text);
  return bound >= 0 && bound <= widest ? bound : Exact(text);
}
