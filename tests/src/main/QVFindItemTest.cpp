/*
 * Drives the search window over a database filled by each test: it sets criteria on the book, page
 * or scrap sheet, runs the search and reads the result list. A search runs inside
 * ButtonExecFindClick, which returns only when it has ended; AppInf->FindStatus tells idle (0),
 * stopping (1) and searching (2) apart. What the window asks of the main window is recorded in
 * link_, where the tests look it up. Options reach AppInf when a search runs or the window closes.
 */
#include "QVFindItem.h"
#include "DlgFixture.h"
#include "QVProgram.h"
#include "lib/zy/ZyComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class FindTest : public DlgDmTest {
protected:
  // The window is built on the link's main window, so it is released before the base class cleans
  // up.
  void TearDown() override {
    form_.reset();
    DlgDmTest::TearDown();
  }
  // Creates the window on the first call and keeps it for later ones, but shows it anew each time.
  TFormFind &Open() {
    if (!form_)
      form_ = std::make_unique<TFormFind>(link_->MainWindow());
    form_->ShowFindWindow();
    return *form_;
  }
  // Returns the texts from top to bottom as displayed. Tests that don't care about the order sort
  // the copy first.
  static QStringList Column(const QTreeWidget *list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out << list->topLevelItem(i)->text(column);
    return out;
  }
  void Sheet(TFormFind &form, QWidget *sheet) { form.PageControlFind->setCurrentWidget(sheet); }
  // Where the key goes when the box has the focus.
  static void Enter(zy::TZyComboBox *combo) { QTest::keyClick(combo, Qt::Key_Return); }
  std::unique_ptr<TFormFind> form_;
};

} // namespace

TEST_F(FindTest, StartButtonFollowsTheCriteria) {
  TFormFind &form = Open();
  EXPECT_EQ(form.SheetCode, 10);
  EXPECT_EQ(form.height(), TFormFind::kTopHeight); // criteria only
  EXPECT_EQ(form.maximumHeight(), TFormFind::kTopHeight);
  EXPECT_EQ(form.ListViewFindResult->headerItem()->text(0), QString::fromUtf8("ブック名称"));
  EXPECT_FALSE(form.ButtonExecFind->isEnabled());
  Enter(form.ZyComboBoxFindBook); // nothing to search
  EXPECT_EQ(AppInf->FindStatus, 0);
  EXPECT_TRUE(link_->Statuses.isEmpty());
  form.ZyComboBoxFindBook->setEditText("x");
  EXPECT_TRUE(form.ButtonExecFind->isEnabled());

  Sheet(form, form.TabSheetFindPage);
  EXPECT_EQ(form.SheetCode, 20);
  EXPECT_EQ(form.ListViewFindResult->columnCount(), 3);
  EXPECT_FALSE(form.ButtonExecFind->isEnabled());
  form.ZyComboBoxFindPage->setEditText("y");
  EXPECT_TRUE(form.ButtonExecFind->isEnabled());
  // Keywords force the fuzzy method; no target at all disables everything.
  form.ZyComboBoxpOpt->setCurrentIndex(1);
  form.CheckBoxTargetKeyword->setChecked(false);
  // setChecked() doesn't emit clicked(), so the handler is called by hand. The click() calls
  // further down run it themselves.
  form.CheckBoxTargetClick();
  EXPECT_TRUE(form.ZyComboBoxpOpt->isEnabled());
  form.CheckBoxTargetKeyword->click();
  EXPECT_FALSE(form.ZyComboBoxpOpt->isEnabled());
  // The method had been set to 1 above, so 0 shows that ticking the keywords resets it and doesn't
  // just lock the box.
  EXPECT_EQ(form.ZyComboBoxpOpt->currentIndex(), 0);
  // Unticks the keywords again. The next click takes the title away too, and the button goes off
  // although "y" is still in the field: text without a target is not a criterion.
  form.CheckBoxTargetKeyword->click();
  form.CheckBoxTargetTitle->click();
  EXPECT_FALSE(form.ButtonExecFind->isEnabled());
  EXPECT_FALSE(form.ZyComboBoxpOpt->isEnabled());

  Sheet(form, form.TabSheetFindScrap);
  EXPECT_TRUE(form.ButtonExecFind->isEnabled()); // every scrap
  EXPECT_EQ(form.ListViewFindResult->columnCount(), 6);
  EXPECT_EQ(form.ZyComboBoxScrapType->count(), 28);

  // A picture type clears and disables the contained text.
  form.ZyComboBoxGrep->setEditText("needle");
  // Entry 0 stands for no particular type, so each type sits at its number plus one. In the loop
  // below, -1 therefore picks entry 0.
  form.ZyComboBoxScrapType->setCurrentIndex(cFTYPE_ID_JPG + 1);
  EXPECT_FALSE(form.ZyComboBoxGrep->isEnabled());
  EXPECT_FALSE(form.ZyComboBoxGrepOpt->isEnabled());
  EXPECT_EQ(form.ZyComboBoxGrep->currentText(), "");
  for (int type :
       {-1, int(cFTYPE_ID_TXT), int(cFTYPE_ID_RTF), int(cFTYPE_ID_HTM), int(cFTYPE_ID_HLP)}) {
    // Back to the picture type in each round, so that the box is disabled before the next type has
    // to enable it.
    form.ZyComboBoxScrapType->setCurrentIndex(cFTYPE_ID_JPG + 1);
    form.ZyComboBoxScrapType->setCurrentIndex(type + 1);
    EXPECT_TRUE(form.ZyComboBoxGrep->isEnabled()) << type;
  }

  // Dates in reverse order come earlier first; unticked, none.
  form.CheckBoxScrapDate->setChecked(true);
  EXPECT_TRUE(form.DateTimePickerFrom->isEnabled());
  form.DateTimePickerFrom->setDate(QDate(2024, 5, 10));
  form.DateTimePickerTo->setDate(QDate(2024, 5, 1));
  QDate from, to;
  // From holds 10 May and To holds 1 May; the call swaps them, and from comes out as 1 May.
  form.GetDateRange(from, to);
  EXPECT_EQ(from, QDate(2024, 5, 1));
  EXPECT_EQ(to, QDate(2024, 5, 10));
  form.CheckBoxScrapDate->setChecked(false);
  // Both variables still hold the dates of the first call, so null shows that they are overwritten
  // and not left alone.
  form.GetDateRange(from, to);
  EXPECT_TRUE(from.isNull() && to.isNull());
}

TEST_F(FindTest, BookSearchSharesItsHistoryAndStoresTheOptions) {
  AddBook("Alpha");
  AddBook("Beta");
  AddBook("alphabet soup");
  TFormFind &form = Open();
  form.ZyComboBoxBOpr->setCurrentIndex(1);
  form.ZyComboBoxFindBook->setEditText("alpha");
  Enter(form.ZyComboBoxFindBook);
  EXPECT_EQ(AppInf->FindStatus, 0);
  // The chosen operator is written to AppInf by the search itself, without the window being
  // closed.
  EXPECT_EQ(AppInf->FindBookOperator, 1);
  QStringList found = Column(form.ListViewFindResult, 0);
  found.sort();
  EXPECT_EQ(found, (QStringList{"Alpha", "alphabet soup"}));
  EXPECT_EQ(form.LabelFindResultNum->text(), QString::fromUtf8(" 結果 ： 2 件"));
  EXPECT_TRUE(form.LabelFindResultNum->isVisibleTo(&form));
  EXPECT_EQ(form.ButtonExecFind->text(), QString::fromUtf8("検索開始(&F)"));
  EXPECT_TRUE(form.ButtonClose->isEnabled());
  EXPECT_EQ(form.Expanded, 1);
  EXPECT_GE(form.frameGeometry().height(), TFormFind::kExpandedHeight);

  // One history for the four text boxes, in order of first use.
  form.ZyComboBoxFindBook->setEditText("ALPHA");
  // "ALPHA" equals the stored "alpha" without letter case, so it is not added and the first
  // spelling stays. Only "beta" makes the count 2.
  form.ButtonExecFindClick();
  form.ZyComboBoxFindBook->setEditText("beta");
  form.ButtonExecFindClick();
  for (zy::TZyComboBox *c : {form.ZyComboBoxFindBook, form.ZyComboBoxFindPage,
                             form.ZyComboBoxFindScrap, form.ZyComboBoxGrep}) {
    ASSERT_EQ(c->count(), 2) << c->objectName().toStdString();
    EXPECT_EQ(c->itemText(0), "alpha");
    EXPECT_EQ(c->itemText(1), "beta");
  }
  EXPECT_EQ(form.ZyComboBoxFindPage->currentText(), ""); // typed texts stay

  // Sorting by name: ascending, then descending.
  form.ListViewFindResultColumnClick(0);
  form.ZyComboBoxFindBook->setEditText("a");
  form.ButtonExecFindClick();
  // A search ran since the first click on this column. The order still turns round, so the sort
  // column and direction outlast a new search; otherwise "Alpha" would come first.
  form.ListViewFindResultColumnClick(0);
  EXPECT_EQ(Column(form.ListViewFindResult, 0).first(), "alphabet soup");

  // Enter or a double click in the list opens the row in the main window.
  form.ListViewFindResult->setCurrentItem(form.ListViewFindResult->topLevelItem(0));
  QTest::keyClick(form.ListViewFindResult, Qt::Key_Return);
  // Called directly as the double click. With the key press before it, the link has to record the
  // list twice.
  form.ListViewFindResultPageDblClick();
  EXPECT_EQ(link_->Opened, (QList<QWidget *>{form.ListViewFindResult, form.ListViewFindResult}));

  // A sheet change empties the results.
  Sheet(form, form.TabSheetFindPage);
  EXPECT_EQ(form.ListViewFindResult->topLevelItemCount(), 0);
  EXPECT_FALSE(form.LabelFindResultNum->isVisibleTo(&form));
}

TEST_F(FindTest, PagesByKeywordAndScrapsByContainedTextTypeAndDate) {
  const int book = AddBook("Book");
  const int p1 = AddPage(book, "Recipes", "soup bread");
  const int p2 = AddPage(book, "Travel", "maps");
  const QString dir = TempDir("files");
  WriteFile(dir + "/one.txt", "a needle in here\r\n");
  WriteFile(dir + "/two.txt", "only hay\r\n");
  WriteFile(dir + "/three.txt", "another NEEDLE\r\n");
  WriteFile(dir + "/pic.jpg", "needle");
  AddScrap(book, p1, dir + "/one.txt", cFTYPE_ID_TXT, {}, 45000.5); // 2023-03-15
  // The last argument counts days: 45000.5 is 15 March 2023, so 45010.5 is 25 March, 45020.5 is 4
  // April and 45005.5 is 20 March. The date checks below rest on these values.
  AddScrap(book, p1, dir + "/two.txt", cFTYPE_ID_TXT, {}, 45010.5);
  AddScrap(book, p2, dir + "/three.txt", cFTYPE_ID_TXT, {}, 45020.5);
  AddScrap(book, p2, dir + "/pic.jpg", cFTYPE_ID_JPG, {}, 45005.5);

  TFormFind &form = Open();
  Sheet(form, form.TabSheetFindPage);
  form.CheckBoxTargetTitle->setChecked(false);
  // setChecked() alone doesn't run the click handler. With the title off, "bread" can only be
  // found in the keywords, as no title contains it.
  form.CheckBoxTargetClick();
  form.ZyComboBoxFindPage->setEditText("bread");
  form.ButtonExecFindClick();
  EXPECT_EQ(Column(form.ListViewFindResult, 0), QStringList{"Recipes"});
  EXPECT_EQ(Column(form.ListViewFindResult, 2), QStringList{"Book"});
  EXPECT_FALSE(AppInf->TargetTitle);

  Sheet(form, form.TabSheetFindScrap);
  form.ButtonExecFindClick(); // every scrap
  EXPECT_EQ(form.ListViewFindResult->topLevelItemCount(), 4);
  form.ZyComboBoxGrep->setEditText("needle");
  form.ButtonExecFindClick();
  QStringList files = Column(form.ListViewFindResult, 0);
  files.sort();
  // "NEEDLE" in three.txt counts, so letter case is ignored. pic.jpg holds the word too but is
  // left out, because pictures are not searched for text.
  EXPECT_EQ(files, (QStringList{dir + "/one.txt", dir + "/three.txt"}));

  // The registration date sorts as a date.
  form.ZyComboBoxGrep->setEditText("");
  form.ButtonExecFindClick();
  // By day number the order is 45000.5, 45005.5, 45010.5, 45020.5, which puts the picture second
  // although it was added last.
  form.ListViewFindResultColumnClick(2);
  EXPECT_EQ(
      Column(form.ListViewFindResult, 0),
      (QStringList{dir + "/one.txt", dir + "/pic.jpg", dir + "/two.txt", dir + "/three.txt"}));
  form.ListViewFindResultColumnClick(2);
  EXPECT_EQ(Column(form.ListViewFindResult, 0).first(), dir + "/three.txt");

  // Type and date range narrow the scan.
  form.ZyComboBoxScrapType->setCurrentIndex(cFTYPE_ID_TXT + 1);
  form.CheckBoxScrapDate->setChecked(true);
  form.DateTimePickerFrom->setDate(QDate(2023, 3, 25));
  // Another reversed range, 14 to 25 March. two.txt is registered half a day into the 25th and is
  // still found, so the last day counts in full. pic.jpg lies inside the range but has the wrong
  // type, and three.txt is too late.
  form.DateTimePickerTo->setDate(QDate(2023, 3, 14));
  form.ButtonExecFindClick();
  EXPECT_EQ(Column(form.ListViewFindResult, 0), (QStringList{dir + "/one.txt", dir + "/two.txt"}));
}

TEST_F(FindTest, StopKeepsTheRowsFoundAndClosingWaitsForIt) {
  for (int i = 0; i < 6; ++i)
    AddBook(QString("book %1").arg(i));
  TFormFind &form = Open();
  // The timer below must be set before the search starts, since the call that starts it doesn't
  // return until the search is over. The lambda therefore runs in the middle of that call.
  form.ZyComboBoxFindBook->setEditText("book");
  // The stop click arrives while the data module lets events run.
  QTimer::singleShot(0, &form, [&form] {
    EXPECT_EQ(AppInf->FindStatus, 2);
    EXPECT_EQ(form.ButtonExecFind->text(), QString::fromUtf8("検索中止(&F)"));
    EXPECT_FALSE(form.ButtonClose->isEnabled());
    EXPECT_FALSE(form.PageControlFind->isEnabled());
    {
      // Answers the message box that reject() opens; with nobody to press OK, the box would hold
      // up the test. The block ends its life before the stop is tested.
      TMessageAnswerer answers;
      answers.Queue(zy::mrOk);
      form.reject(); // refused while searching
      EXPECT_TRUE(form.isVisible());
      ASSERT_EQ(answers.Seen.size(), 1);
      EXPECT_EQ(answers.Seen[0].Text, QString::fromUtf8("検索中です。\n検索を中断後、再度クローズ"
                                                        "してください。"));
    }
    form.ButtonExecFindClick();
    EXPECT_EQ(AppInf->FindStatus, 1);
    // The status is 1 here, neither idle nor searching. The click must not start a second search
    // inside the first.
    form.ButtonExecFindClick(); // reads "start" again, but the stop is not through yet
  });
  form.ButtonExecFindClick();
  EXPECT_EQ(AppInf->FindStatus, 0);
  // One of the six books was listed before the stop took effect, and that row is kept.
  EXPECT_EQ(form.ListViewFindResult->topLevelItemCount(), 1);
  EXPECT_EQ(form.LabelFindResultNum->text(), QString::fromUtf8(" 結果 ： 1 件"));
  EXPECT_EQ(link_->LastStatus(), QString::fromUtf8("検索を中断しました。"));
  EXPECT_TRUE(link_->LastBeep());
  EXPECT_TRUE(form.ButtonExecFind->isEnabled());

  // Idle: closing empties the results and stores the options.
  AppInf->TargetKeyword = false;
  form.reject();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ListViewFindResult->topLevelItemCount(), 0);
  // The value was set to false behind the window's back while its box stayed ticked, so true can
  // only have been written by closing.
  EXPECT_TRUE(AppInf->TargetKeyword);

  // Shown again: collapsed at its place, the book sheet first.
  Sheet(form, form.TabSheetFindScrap);
  // The scrap sheet was chosen just before, which makes code 10 proof of a reset to the book
  // sheet.
  form.ShowFindWindow();
  EXPECT_EQ(form.SheetCode, 10);
  EXPECT_EQ(form.Expanded, 0);
  EXPECT_EQ(form.height(), TFormFind::kTopHeight);
}

TEST_F(FindTest, ActivationAndHelp) {
  TFormFind &form = Open();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&form, &deactivate);
  // Only the last four entries are compared, so whatever was recorded earlier doesn't matter.
  // Leaving the window undoes the switches in reverse order.
  EXPECT_EQ(link_->Switches.mid(link_->Switches.size() - 4), (QStringList{"S-", "U-", "U+", "S+"}));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  QWidget *main = link_->MainWindow();
  EXPECT_EQ(form.pos(), QPoint(main->x() + 40, main->y() + 20));
}

// An error of a search started in the search window (an invalid pattern) is
// reported over that window and stays above it, as the window stays above
// the others: beneath it, the box would hold the window up unseen.
TEST_F(FindTest, AnErrorIsReportedOverTheSearchWindowAndAboveIt) {
  const int book = AddBook("Book");
  const int page = AddPage(book, "Page", "");
  const QString dir = TempDir("files");
  WriteFile(dir + "/one.txt", "text\r\n");
  AddScrap(book, page, dir + "/one.txt", cFTYPE_ID_TXT, {}, 45000.5);
  link_->MainWindow()->show();
  TFormFind &form = Open();
  QApplication::setActiveWindow(&form);
  // The owner check further down means something only if the search window really is the active
  // one.
  ASSERT_EQ(QApplication::activeWindow(), &form);
  Sheet(form, form.TabSheetFindScrap);
  // An unclosed group, which is an error only as a regular expression; hence the method chosen on
  // the next line.
  form.ZyComboBoxGrep->setEditText("(");
  form.ZyComboBoxGrepOpt->setCurrentIndex(2); // regular expression
  TMessageAnswerer answers;
  answers.Queue(zy::mrOk);
  try {
    form.ButtonExecFindClick();
    ADD_FAILURE() << "the pattern was taken";
  } catch (...) {
    // Takes no argument, so it has to be called while the exception is still being handled.
    ReportEventError(); // as the application object does with what escapes
  }
  ASSERT_EQ(answers.Seen.size(), 1);
  EXPECT_EQ(answers.Seen[0].Owner, &form);
  EXPECT_TRUE(answers.Seen[0].StaysOnTop);
  EXPECT_EQ(answers.Seen[0].Type, zy::mtError);
  // The search also returns to idle when it ends by an exception; otherwise the window could
  // neither search again nor be closed.
  EXPECT_EQ(AppInf->FindStatus, 0);
  EXPECT_TRUE(form.ButtonExecFind->isEnabled());
}
