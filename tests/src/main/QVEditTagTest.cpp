/*
 * Tests the tag editor against a real item: SetUp stores a scrap with two tags and a tag on its
 * book, then shows the form for that scrap. Tests type, click and press keys through the small
 * helpers, then compare what the list shows (Rows) with what the data module holds (Stored), as
 * the two could drift apart. The form reads TargetItem when it is shown, so another target or tags
 * added from outside need hide() and show() again.
 */
#include "QVEditTag.h"
#include "DialogFixture.h"

#include "lib/zy/ZyListBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class EditTagTest : public DialogFixture {
protected:
  // The tags go in before the form is shown, as that is when they are read. "beta" is stored ahead
  // of "Alpha" so the tests can see that the order comes from sorting without letter case, not
  // from the order of adding.
  void SetUp() override {
    DialogFixture::SetUp();
    MakeCurrentPage(QString::fromUtf8("本棚"), "Page");
    scrap_ = AddScrap(book_, page_, "/data/docs/file.txt", cFTYPE_ID_TXT, "/arc/pack.zip");
    dm_->AddTag(book_, page_, scrap_, "beta");
    dm_->AddTag(book_, page_, scrap_, "Alpha");
    dm_->AddTag(book_, -1, -1, "bookTag");
    form_ = std::make_unique<TFormEditTag>(&main_->form);
    form_->TargetItem = NewNodeInfo(cNODE_SCRAP, book_, page_, scrap_);
    form_->show();
  }
  // The form is built on main_->form, so it must go before the base class takes the fixture down.
  void TearDown() override {
    form_.reset();
    DialogFixture::TearDown();
  }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < form_->ListBoxTags->count(); ++i)
      rows << form_->ListBoxTags->item(i)->text();
    return rows;
  }
  // Asks the data module rather than the form, so a change that reached only the list is noticed.
  QStringList Stored() {
    QStringList titles;
    dm_->GetTags(book_, page_, scrap_, titles);
    return titles;
  }
  // Clears the field first, because a clicked row puts its title there: after Click(1) the field
  // holds "beta", and typing alone would not replace it.
  void Type(const QString &text) {
    form_->ComboBoxEditTag->lineEdit()->clear();
    QTest::keyClicks(form_->ComboBoxEditTag->lineEdit(), text);
  }
  // Enter as the user presses it: the combo box holds the focus and hands
  // the key to its edit field itself.
  void Enter() { QTest::keyClick(form_->ComboBoxEditTag, Qt::Key_Return); }
  // visualItemRect() answers in viewport coordinates, so the click has to be sent to the viewport
  // and not to the list itself.
  void Click(int row) {
    QListWidget *list = form_->ListBoxTags;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }

  int scrap_ = -1;
  std::unique_ptr<TFormEditTag> form_;
};

TEST_F(EditTagTest, ItemLineSuggestionsAndOwnTags) {
  EXPECT_EQ(form_->LabelSelectedItem->toolTip(),
            QString::fromUtf8("本棚 > Page > file.txt ( pack.zip )"));
  EXPECT_EQ(form_->ItemNames,
            QStringList({QString::fromUtf8("本棚"), "Page", "file.txt", "pack.zip"}));
  QStringList offered;
  for (int i = 0; i < form_->ComboBoxEditTag->count(); ++i)
    offered << form_->ComboBoxEditTag->itemText(i);
  // The suggestions join the tags in use with the item's own names, sorted without letter case.
  // "bookTag" belongs to the book, so it is offered here but missing from the scrap's own rows.
  EXPECT_EQ(offered, QStringList({"Alpha", "beta", "bookTag", "file.txt", "pack.zip", "Page",
                                  QString::fromUtf8("本棚")}));
  EXPECT_EQ(Rows(), QStringList({"Alpha", "beta"}));
  EXPECT_EQ(form_->Modified, 0);
  EXPECT_FALSE(form_->ButtonAdd->isEnabled());
  EXPECT_FALSE(form_->ButtonModify->isEnabled());
  EXPECT_FALSE(form_->ButtonDelete->isEnabled());
}

TEST_F(EditTagTest, AddTrimsAndTakesACaseVariantAsTheListedTag) {
  Type("  gamma \t");
  EXPECT_TRUE(form_->ButtonAdd->isEnabled());
  form_->ButtonAdd->click();
  EXPECT_EQ(Rows(), QStringList({"Alpha", "beta", "gamma"}));
  EXPECT_EQ(Stored(), QStringList({"Alpha", "beta", "gamma"}));
  EXPECT_EQ(form_->Modified, 1);
  EXPECT_TRUE(form_->ComboBoxEditTag->currentText().isEmpty());
  EXPECT_TRUE(form_->ListBoxTags->selectedItems().isEmpty());

  // Reset by hand: the 0 expected at the end then proves that the second add changed nothing.
  form_->Modified = 0;
  Type("ALPHA");
  form_->ButtonAdd->click();
  EXPECT_EQ(Stored(), QStringList({"Alpha", "beta", "gamma"}));
  // Instead of adding "ALPHA", the form makes the listed "Alpha" the current row.
  EXPECT_EQ(form_->ListBoxTags->currentRow(), 0);
  EXPECT_EQ(form_->Modified, 0);
}

// The field holds as many characters as a tag title, a surrogate pair
// counted once, and a tag of that length is stored whole.
TEST_F(EditTagTest, TheTagFieldHoldsWhatATagTitleHolds) {
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
  // Each pair takes two UTF-16 units. Of the 600 inserted (1200 units) 512 remain (1024 units), so
  // the limit neither counts units nor cuts a pair in half.
  form_->ComboBoxEditTag->lineEdit()->insert(pair.repeated(600));
  const QString full = pair.repeated(512);
  EXPECT_EQ(form_->ComboBoxEditTag->currentText(), full);
  form_->ButtonAdd->click();
  EXPECT_EQ(Stored(), QStringList({"Alpha", "beta", full}));
}

TEST_F(EditTagTest, RenameAndTheRenamesThatWouldLoseOrDoubleATag) {
  Click(1);
  EXPECT_EQ(form_->ComboBoxEditTag->currentText(), "beta");
  EXPECT_TRUE(form_->ButtonModify->isEnabled());
  Type("delta");
  form_->ButtonModify->click();
  EXPECT_EQ(Rows(), QStringList({"Alpha", "delta"}));
  EXPECT_EQ(Stored(), QStringList({"Alpha", "delta"}));
  EXPECT_EQ(form_->Modified, 1);

  // A blank name, and the name another of the item's tags has, store nothing.
  for (const char *name : {"   ", "alpha"}) {
    // Row 1 is "delta" by now and row 0 is "Alpha", so "alpha" collides with the other row
    // although the case differs.
    Click(1);
    Type(name);
    form_->ButtonModify->click();
    EXPECT_EQ(Stored(), QStringList({"Alpha", "delta"})) << name;
  }
  // Only the letter case of the tag itself changes.
  Click(0);
  // The only tag that matches "ALPHA" is the one being renamed, and a tag doesn't collide with
  // itself.
  Type("ALPHA");
  form_->ButtonModify->click();
  EXPECT_EQ(Stored(), QStringList({"ALPHA", "delta"}));
}

TEST_F(EditTagTest, DeleteMovesTheSelectionOnAndTheDeleteKeyDeletes) {
  dm_->AddTag(book_, page_, scrap_, "gamma");
  // "gamma" was stored behind the form's back; showing the form again brings it into the list as
  // row 2.
  form_->hide();
  form_->show();
  Click(1);
  form_->ButtonDelete->click();
  EXPECT_EQ(Rows(), QStringList({"Alpha", "gamma"}));
  // "gamma" moved up from row 2 into the gap, so the row number stays 1 while the tag behind it
  // changes.
  EXPECT_EQ(form_->ListBoxTags->currentRow(), 1);
  EXPECT_TRUE(form_->ComboBoxEditTag->currentText().isEmpty());
  QTest::keyClick(form_->ListBoxTags, Qt::Key_Delete); // the last row: the new last one follows
  EXPECT_EQ(Rows(), QStringList({"Alpha"}));
  EXPECT_EQ(form_->ListBoxTags->currentRow(), 0);
  form_->ButtonDelete->click();
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_FALSE(form_->ButtonDelete->isEnabled());
  EXPECT_TRUE(Stored().isEmpty());
  // Three deletions leave 1: Modified is a flag, not a count.
  EXPECT_EQ(form_->Modified, 1);
}

TEST_F(EditTagTest, EnterAddsRenamesOrRefusesAHeldText) {
  Type("new");
  Enter();
  EXPECT_EQ(Stored(), QStringList({"Alpha", "beta", "new"}));
  EXPECT_TRUE(form_->isVisible()); // Enter never closes the editor

  // With a row selected Enter renames instead of adding: "Alpha" is gone afterwards, and "first"
  // is sorted in after "beta".
  Click(0);
  Type("first");
  Enter();
  EXPECT_EQ(Stored(), QStringList({"beta", "first", "new"}));

  // Matches the stored "beta" but for the case. Nothing is stored, and the text stays in the field
  // so that the user can correct it.
  Type("BETA");
  Enter();
  EXPECT_EQ(Stored(), QStringList({"beta", "first", "new"}));
  EXPECT_EQ(form_->ComboBoxEditTag->currentText(), "BETA");
}

TEST_F(EditTagTest, BookAndPageTargets) {
  form_->hide();
  // -1 fills the levels below the target: a book has no page or scrap, a page no scrap.
  form_->TargetItem = NewNodeInfo(cNODE_BOOK, book_, -1, -1);
  form_->show();
  EXPECT_EQ(form_->LabelSelectedItem->toolTip(), QString::fromUtf8("本棚"));
  EXPECT_EQ(Rows(), QStringList({"bookTag"}));
  form_->hide();
  form_->TargetItem = NewNodeInfo(cNODE_PAGE, book_, page_, -1);
  form_->show();
  EXPECT_EQ(form_->LabelSelectedItem->toolTip(), QString::fromUtf8("本棚 > Page"));
  EXPECT_TRUE(Rows().isEmpty());
}

} // namespace
