/*
 * Checks that a font asked for by a stored name is drawn with an installed Japanese family while
 * the QFont itself still reports the stored name.
 */
#include "lib/platform/FontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <gtest/gtest.h>

TEST(FontSubstitutes, StoredNamesDrawWithAJapaneseFont) {
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
    GTEST_SKIP() << "no Japanese font installed";
  ASSERT_TRUE(zy::InstallFontSubstitutes());
  ASSERT_TRUE(zy::InstallFontSubstitutes()); // twice adds nothing twice
  const QString stored = QString::fromUtf8(zy::kPGothicName);
  const QStringList subs = QFont::substitutes(stored);
  EXPECT_EQ(subs.filter(zy::InstalledJapaneseFamily(), Qt::CaseInsensitive).size(), 1);

  QFont font(stored, 9);
  EXPECT_EQ(font.family(), stored); // the control keeps the stored name
  // QFontInfo gives the family the system matched, where QFont::family only repeats what was asked
  // for.
  const QString shown = QFontInfo(font).family();
  EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Japanese).contains(shown))
      << shown.toStdString();
}
