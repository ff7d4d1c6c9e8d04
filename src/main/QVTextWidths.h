#pragma once

// Widths of many texts in one font, as QFontMetrics::horizontalAdvance gives
// them, without laying out each text: a text's characters' advances and the
// kerning of each pair of neighbours bound its width from above, so that only
// a text that may be the widest needs laying out.

#include <QFont>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class TTextWidths {
public:
  explicit TTextWidths(const QFont &font);

  const QFont &Font() const { return font_; }

  // The width as laid out.
  int Exact(const QString &text) const;

  // A width the text does not exceed as laid out, or -1 when no bound is
  // known: its characters shape in ways their neighbours alone do not settle
  // (marks, controls, scripts that join or reorder, characters of a fallback
  // font that the context may choose differently).
  int Bound(QStringView text);

  // The text's width when it may be wider than widest; else a width between
  // its own and widest.
  int WidthBeyond(const QString &text, int widest);

private:
  // In 64ths of a pixel, as the layout adds advances up.
  int Advance64(char16_t c);
  int Kern64(char16_t a, char16_t b);
  int Triple64(char16_t a, char16_t b, char16_t c);
  bool Safe(char16_t c) const;
  // Whether c is as wide beside letters of the script as alone; whether
  // every ASCII sign is.
  bool KeepsForm(char16_t c, int script);
  bool SignsKeepForm(int script);
  int Measure64(const QString &text) const;

  QFont font_;
  bool usable_;
  // By character in pages of 256, as a text's characters come from few.
  using TPage = std::array<int, 256>;
  std::vector<std::unique_ptr<TPage>> advances_; // kUnknown, kUnsafe
  std::vector<int> asciiKerns_;                  // by pair of ASCII characters
  QHash<quint32, int> otherKerns_;               // by pair of other characters
  QHash<quint32, bool> forms_;                   // by character and script
  QHash<int, bool> signsKeep_;                   // by script
  QHash<quint64, int> triples_;                  // by three characters, an "f" first or second
};
