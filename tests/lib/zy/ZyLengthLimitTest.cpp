// Lengths in characters and the edit limit that counts them.

#include "ZyLengthLimit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

const QString kPair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units

QString Pairs(int n) {
  return kPair.repeated(n);
}

// No surrogate half without its partner.
bool WholePairs(const QString &s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i].isHighSurrogate() && (i + 1 == s.size() || !s[i + 1].isLowSurrogate()))
      return false;
    if (s[i].isLowSurrogate() && (i == 0 || !s[i - 1].isHighSurrogate()))
      return false;
  }
  return true;
}

TEST(ZyLengthLimit, CharactersAreCodePoints) {
  EXPECT_EQ(zy::CharCount(u""), 0);
  EXPECT_EQ(zy::CharCount(QString::fromUtf8("café表")), 5);
  EXPECT_EQ(zy::CharCount(Pairs(3)), 3);
  EXPECT_EQ(zy::CharCount(Pairs(1).left(1) + "x"), 2); // a lone half counts once
  // The result is a number of UTF-16 units: "a" and one pair are two characters but 1 + 2 = 3
  // units. Asking for more characters than there are gives the full length.
  EXPECT_EQ(zy::CharsFromStart(QString("a") + Pairs(2) + "b", 2), 3);
  EXPECT_EQ(zy::CharsFromStart(Pairs(2), 5), 4);
  EXPECT_EQ(zy::CharsFromStart(Pairs(1).left(1) + "xy", 2), 2);
}

// The excess is removed just before the cursor, where the newest text ends. "a123bc" with the
// cursor at 4 is two over the limit of 4, so "23" goes and the cursor moves to 2. With the cursor
// at the start there is nothing before it, and the end is cut instead.
TEST(ZyLengthLimit, TheValidatorCutsWhatWentInLastAndNeverHalfAPair) {
  struct Case {
    const char *what;
    QString input;
    int pos;
    QString expected;
    int expectedPos;
  };
  const QString four = "abcd";
  const Case cases[] = {
      {"at the limit", Pairs(4), 8, Pairs(4), 8},
      {"typed at the end", four + "e", 5, four, 4},
      {"typed in the middle", "abXcd", 3, four, 2},
      {"pasted, cut to what fits", "ab123", 5, "ab12", 4},
      {"pasted in the middle", "a123bc", 4, "a1bc", 2},
      {"a pair typed past the limit", four + kPair, 6, four, 4},
      {"pairs pasted", "a" + Pairs(5), 11, "a" + Pairs(3), 7},
      {"cursor at the start", "abcdef", 0, four, 0},
  };
  zy::TZyLengthValidator v(4, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // validate changes both arguments in place, so it gets copies of the table's values.
    QString input = c.input;
    int pos = c.pos;
    EXPECT_EQ(v.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, c.expected);
    EXPECT_EQ(pos, c.expectedPos);
    EXPECT_TRUE(WholePairs(input));
  }
}

TEST(ZyLengthLimit, AnEditTakesTheLimitInCharactersNotUnits) {
  QLineEdit edit;
  zy::LimitLength(&edit, 255);
  edit.setText(Pairs(255)); // 510 units
  EXPECT_EQ(edit.text(), Pairs(255));
  edit.end(false);
  QTest::keyClicks(&edit, "z");
  EXPECT_EQ(edit.text(), Pairs(255));
  edit.clear();
  // The 10 plain characters leave room for 245 of the 300 pairs, 255 characters in all.
  edit.insert(QString(10, 'x') + Pairs(300)); // a paste
  EXPECT_EQ(edit.text(), QString(10, 'x') + Pairs(245));

  QComboBox combo;
  combo.setEditable(true);
  zy::LimitLength(&combo, 3);
  combo.lineEdit()->insert("abcdef");
  EXPECT_EQ(combo.currentText(), "abc");
  // If the old limit of 3 still applied beside the new one, the text could not grow past "abc".
  zy::LimitLength(&combo, 5); // replaces the limit
  combo.lineEdit()->insert("defgh");
  EXPECT_EQ(combo.currentText(), "abcde");
}

} // namespace
