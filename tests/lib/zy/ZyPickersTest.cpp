/*
 * Drives the font and colour pickers from code and with simulated keys. The font combos share one
 * idea that the tests probe: the stored value need not be a row of the list, so a missing font
 * name or an unlisted size is kept apart from the current index. The colour combo sends colours it
 * does not list to its last row, which asks the user through an overridable dialog method; a
 * scripted subclass answers in its place.
 */
#include "ZyColorComboBox.h"
#include "ZyFontNameCombo.h"
#include "ZyFontSizeCombo.h"
#include "ZyFontStyleCombo.h"
#include "lib/platform/FontSubstitutes.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zy;

TEST(ZyFontNameCombo, KeepsANameThatIsNotInstalled) {
  TZyFontNameCombo combo;
  ASSERT_GT(combo.count(), 0);
  EXPECT_EQ(combo.currentIndex(), 0);
  const QString missing = "ＭＳ Ｐゴシック";
  // The test is about an absent font, so it stops if this name is installed. The match ignores
  // letter case.
  ASSERT_LT(combo.findText(missing, Qt::MatchFixedString), 0);
  combo.SetFontName(missing);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.FontName(), missing);

  const QString installed = combo.itemText(combo.count() - 1);
  // The upper-cased name must find the last row, and FontName then returns the spelling of the
  // list, not the one passed in.
  combo.SetFontName(installed.toUpper());
  EXPECT_EQ(combo.currentIndex(), combo.count() - 1);
  EXPECT_EQ(combo.FontName(), installed);
  // A row the user picks wins over the kept name.
  combo.SetFontName(missing);
  combo.setCurrentIndex(0);
  EXPECT_EQ(combo.FontName(), combo.itemText(0));
}

// A substituted name selects the row of the family that really draws it, while FontName still
// returns the stored name. Only a choice made by changing the row replaces it.
TEST(ZyFontNameCombo, ShowsTheFamilyThatDrawsAStoredJapaneseNameAndKeepsTheName) {
  ASSERT_TRUE(InstallFontSubstitutes());
  TZyFontNameCombo combo;
  for (const char *stored : {kPGothicName, kGothicName}) {
    const QString name = QString::fromUtf8(stored);
    combo.SetFontName(name);
    ASSERT_GE(combo.currentIndex(), 0) << stored; // a row, not the grey placeholder
    EXPECT_EQ(combo.currentText(), QFontInfo(QFont(name)).family()) << stored;
    EXPECT_NE(combo.currentText(), name);
    EXPECT_EQ(combo.FontName(), name); // saved untouched, the stored name stays
  }
  // Another row picked, then the drawing family's row again: that family.
  combo.SetFontName(QString::fromUtf8(kPGothicName));
  const int drawing = combo.currentIndex();
  // Moving to another row first matters: selecting the row that is already current would be no
  // change and would not count as a pick.
  combo.setCurrentIndex(drawing == 0 ? 1 : 0);
  combo.setCurrentIndex(drawing);
  EXPECT_EQ(combo.FontName(), combo.itemText(drawing));
  for (const char *stored : {kPGothicName, kGothicName}) {
    // Substitutions belong to the whole process, so they are removed to keep them from affecting
    // other tests.
    QFont::removeSubstitutions(QString::fromUtf8(stored));
    EXPECT_TRUE(DrawingFamily(QString::fromUtf8(stored)).isEmpty());
  }
}

TEST(ZyFontStyleCombo, RowsFollowBoldAndItalic) {
  TZyFontStyleCombo combo;
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.itemText(1), "ﾎﾞｰﾙﾄﾞ");
  struct Case {
    TFontStyles set;
    int row;
  };
  // The order of the cases matters, since the combo is reused. Underline alone changes no row and
  // so keeps the 3 of the case before it; the empty set then goes back to 0.
  const Case cases[] = {
      {TFontStyle::Bold | TFontStyle::Underline, 1},
      {TFontStyle::Italic | TFontStyle::StrikeOut, 2},
      {TFontStyle::Bold | TFontStyle::Italic, 3},
      {TFontStyle::Underline, 3}, // neither: the row stays
      {{}, 0},
      {TFontStyle::StrikeOut, 0},
  };
  for (const Case &c : cases) {
    combo.SetFontStyles(c.set);
    EXPECT_EQ(combo.currentIndex(), c.row) << c.set.toInt();
  }
  combo.setCurrentIndex(3);
  EXPECT_EQ(combo.FontStyles(), TFontStyle::Bold | TFontStyle::Italic);
  // With no row selected the answer is the empty set, not the last style shown.
  combo.setCurrentIndex(-1);
  EXPECT_EQ(combo.FontStyles(), TFontStyles());
}

TEST(ZyFontSizeCombo, SizesRowsAndTheLastValidSize) {
  TZyFontSizeCombo combo;
  ASSERT_EQ(combo.count(), 17);
  EXPECT_EQ(combo.itemText(16), "72");
  EXPECT_EQ(combo.FontSize(), 6);
  combo.SetFontSize(22);
  EXPECT_EQ(combo.currentText(), "22");
  EXPECT_EQ(combo.currentIndex(), combo.findText("22"));
  combo.SetFontSize(13);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.currentText(), "13");
  EXPECT_EQ(combo.FontSize(), 13);
  // Text that is no whole number from 1 to 999 keeps the last size.
  for (const char *text : {"10.5", "", "0", "-4", "1000", "99999999999"}) {
    combo.setEditText(text);
    EXPECT_EQ(combo.FontSize(), 13) << text;
  }
  combo.setEditText("9");
  EXPECT_EQ(combo.FontSize(), 9);
  // A size outside 1 to 999 set from code is displayed as well, but FontSize keeps answering 9.
  combo.SetFontSize(0); // shown, not kept
  EXPECT_EQ(combo.currentText(), "0");
  EXPECT_EQ(combo.FontSize(), 9);
  combo.SetFontSize(1000);
  EXPECT_EQ(combo.FontSize(), 9);
  combo.setEditText("999");
  EXPECT_EQ(combo.FontSize(), 999);
}

TEST(ZyFontSizeCombo, TypingTakesDigitsPointAndBackspaceOnly) {
  TZyFontSizeCombo combo;
  combo.show();
  QLineEdit *edit = combo.lineEdit();
  edit->clear();
  edit->setFocus();
  // The letters are swallowed, leaving "12."; the trailing point does not disturb the size of 12.
  QTest::keyClicks(edit, "a1b2.x");
  EXPECT_EQ(edit->text(), "12.");
  EXPECT_EQ(combo.FontSize(), 12);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); // a control character
  EXPECT_EQ(edit->text(), "12");
  // Home and Delete must still work, so the filter may stop only keys that produce unwanted text.
  // Deleting at the start turns "12" into "2".
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "2");
}

namespace {

// Stands in for the user at the colour dialog.
class TScriptedColorCombo : public TZyColorComboBox {
public:
  bool confirm = false;
  TColor answer = 0;
  int shown = 0;
  TColor startedAt = 0;

protected:
  // Replaces the real dialog, which would block the test. It counts the calls, records the colour
  // the dialog would open with, and changes that colour only when confirm is set, as a cancelled
  // dialog leaves it alone.
  bool ExecuteColorDialog(TColor &color) override {
    ++shown;
    startedAt = color;
    if (confirm)
      color = answer;
    return confirm;
  }
};

// setCurrentIndex does not emit activated, which Qt reserves for user actions, so it is emitted by
// hand. The row is set first, so a handler finds it current.
void UserPicks(TZyColorComboBox &combo, int row) {
  combo.setCurrentIndex(row);
  emit combo.activated(row);
}

} // namespace

TEST(ZyColorComboBox, SelectColorWithoutStandardRow) {
  TZyColorComboBox combo;
  ASSERT_EQ(combo.count(), 17);
  EXPECT_EQ(combo.width(), 80);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.SelectColor(), clNone);
  // The item text is empty, so captions can be read only through RowCaption.
  EXPECT_TRUE(combo.itemText(3).isEmpty());
  EXPECT_EQ(combo.RowCaption(3), "オリーブ");
  EXPECT_EQ(combo.RowCaption(16), "その他...");

  combo.SetSelectColor(clWhite);
  EXPECT_EQ(combo.currentIndex(), 15);
  EXPECT_EQ(combo.RowCaption(15), "白");
  combo.SetSelectColor(RgbColor(128, 0, 0));
  EXPECT_EQ(combo.currentIndex(), 1);
  // This colour matches none of the 16 colour rows, so the last row is selected and the value is
  // kept as the custom colour.
  combo.SetSelectColor(clBtnShadow);
  EXPECT_EQ(combo.currentIndex(), 16);
  EXPECT_EQ(combo.SelectColor(), clBtnShadow);
  EXPECT_EQ(combo.CustomColor(), clBtnShadow);
  combo.SetSelectColor(clNone);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.SelectColor(), clNone);
  EXPECT_FALSE(combo.StandardSelected());
}

TEST(ZyColorComboBox, DropsDownWithItsOwnRowPainter) {
  TZyColorComboBox combo;
  combo.show();
  combo.showPopup();
  EXPECT_EQ(combo.view()->model()->rowCount(), 17);
  EXPECT_GE(combo.view()->sizeHintForRow(0), 15);
  EXPECT_GE(combo.ListItemHeight(), 15);
  combo.hidePopup();
}

// The standard row shifts the others down by one: black moves from 0 to 1 and white from 15 to 16.
// While it exists, clNone selects it and SelectColor returns its colour; clearing its name removes
// the row.
TEST(ZyColorComboBox, StandardRowComesFirst) {
  TZyColorComboBox combo;
  combo.SetStandardColorName("既定");
  combo.SetStandardColor(RgbColor(0, 0, 0));
  ASSERT_EQ(combo.count(), 18);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.RowCaption(0), "既定");
  EXPECT_EQ(combo.RowCaption(1), "黒");
  combo.SetSelectColor(clNone);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_TRUE(combo.StandardSelected());
  EXPECT_EQ(combo.SelectColor(), RgbColor(0, 0, 0));
  // The search runs upwards from the second-to-last row: black is row 1.
  combo.SetSelectColor(RgbColor(0, 0, 0));
  EXPECT_EQ(combo.currentIndex(), 1);
  combo.setCurrentIndex(16);
  EXPECT_EQ(combo.SelectColor(), clWhite);
  combo.SetStandardColorName("");
  EXPECT_EQ(combo.count(), 17);
}

// OnChange follows user picks, not calls from code: three picks give three signals, the cancelled
// one included. The dialog opens only for the last row, so shown stays at 2 after row 4 is picked.
TEST(ZyColorComboBox, LastRowAsksForAColourAndAlwaysReportsTheChange) {
  TScriptedColorCombo combo;
  QSignalSpy changes(&combo, &TZyColorComboBox::OnChange);
  combo.SetSelectColor(RgbColor(1, 2, 3)); // no dialog from code
  EXPECT_EQ(combo.shown, 0);
  UserPicks(combo, 16); // cancelled
  EXPECT_EQ(combo.shown, 1);
  EXPECT_EQ(combo.startedAt, RgbColor(1, 2, 3));
  EXPECT_EQ(combo.CustomColor(), RgbColor(1, 2, 3));
  EXPECT_EQ(changes.count(), 1);
  combo.confirm = true;
  combo.answer = RgbColor(9, 8, 7);
  UserPicks(combo, 16);
  EXPECT_EQ(combo.SelectColor(), RgbColor(9, 8, 7));
  UserPicks(combo, 4);
  EXPECT_EQ(combo.shown, 2);
  EXPECT_EQ(combo.SelectColor(), RgbColor(0, 0, 128));
  EXPECT_EQ(changes.count(), 3);
}
