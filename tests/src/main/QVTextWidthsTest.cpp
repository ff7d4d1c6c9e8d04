#include "QVTextWidths.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The fonts the lists may draw with: the default at two sizes and, where
// installed, Japanese ones, whose Latin letters kern differently and whose
// digits beside letters take other forms than alone, and one whose "fi"
// ligature kerns unlike its letters.
QList<QFont> Fonts() {
  QFont small = QApplication::font();
  small.setPointSize(9);
  QFont large = small;
  large.setPointSize(13);
  QList<QFont> fonts{small, large};
  for (const char *family :
       {"Noto Sans CJK JP", "Noto Serif CJK JP", "IPAGothic", "Nimbus Sans [URW ]"})
    if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
      fonts << QFont(QString::fromLatin1(family), 10);
  return fonts;
}

QStringList Texts() {
  QStringList texts = {
      "",
      "AV",
      "To",
      "AAAA", // kerned apart in some fonts
      "-J",
      "office ffi fl",
      "/fi1lfC (fi) /fl", // ligatures kern as glyphs of their own
      "WAVE Typography",
      "2026/12/13 20:41:12",
      "  1,234,567,890",
      " 42.0 %",
      "member12345.txt",
      QString::fromUtf8("資料 Research collection 二〇二六年度.txt"),
      QString::fromUtf8("PNGｲﾒｰｼﾞ"),
      QString::fromUtf8("テキスト…スクラップ"),
      QString::fromUtf8("한국어 파일"),
      QString::fromUtf8("Ελληνικά Кириллица"),
      QString::fromUtf8("e\u0301te\u0301 combining"),
      QString::fromUtf8("tab\there"),
      QString::fromUtf8("عربي نص"),
      QString::fromUtf8("emoji 😀 text"),
  };
  // Every pair of printable ASCII characters: kerning widens some.
  for (char16_t a = 0x20; a < 0x7F; ++a)
    for (char16_t b = 0x20; b < 0x7F; ++b)
      texts << QString(QChar(a)) + QChar(b);
  // Names of letters, digits and signs of several scripts mixed.
  const QString mix =
      QString::fromUtf8("abcfijlrtyAFTVWY0179 .,-_/:()[]'\"資料テキストｲﾒｰｼﾞ…ー한국Αβб");
  QRandomGenerator random(7);
  for (int i = 0; i < 3000; ++i) {
    QString text;
    for (int n = 1 + int(random.bounded(20)); n > 0; --n)
      text += mix[random.bounded(int(mix.size()))];
    texts << text;
  }
  return texts;
}

// A bound is never below the width as laid out, and a text that may be the
// widest is laid out.
TEST(TextWidths, BoundsNeverFallBelowTheLaidOutWidth) {
  const QStringList texts = Texts();
  for (const QFont &font : Fonts()) {
    SCOPED_TRACE(font.toString().toStdString());
    TTextWidths widths(font);
    const QFontMetrics fm(font);
    for (const QString &text : texts) {
      const int exact = fm.horizontalAdvance(text);
      const int bound = widths.Bound(text);
      if (bound >= 0) {
        EXPECT_GE(bound, exact) << text.toStdString();
      }
      EXPECT_EQ(widths.Exact(text), exact);
      EXPECT_EQ(widths.WidthBeyond(text, exact - 1), exact) << text.toStdString();
      const int beyond = widths.WidthBeyond(text, exact + 2);
      EXPECT_GE(beyond, exact) << text.toStdString();
      EXPECT_LE(beyond, exact + 2) << text.toStdString();
    }
  }
  // The bound serves the lists' usual texts.
  TTextWidths widths(QApplication::font());
  for (const char *text : {"2026/12/13 20:41:12", "  1,234,567", "member12345.txt", "AV"})
    EXPECT_GE(widths.Bound(QString::fromLatin1(text)), 0) << text;
}

// Texts that shape beyond their neighbours have no bound: they are laid out.
TEST(TextWidths, TextsThatShapeAsAWholeHaveNoBound) {
  TTextWidths widths(QApplication::font());
  for (const char *text : {"e\u0301", "tab\there", "عربي", "😀", "a\u200db"})
    EXPECT_EQ(widths.Bound(QString::fromUtf8(text)), -1) << text;
  QFont spaced = QApplication::font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  EXPECT_EQ(TTextWidths(spaced).Bound(QStringLiteral("AV")), -1);
}

} // namespace
