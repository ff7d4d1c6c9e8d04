/*
 * Drives the page property dialog through its widgets and handlers, then compares database rows,
 * the calls noted by the main window and the messages caught. A test seeds the page with scraps,
 * bookmarks and tags first, opens the dialog so that it loads them, edits, and ends with OK or a
 * rejection. Stored results are read back as short joined strings, so a single comparison covers
 * ids, order and content. Since scrap ids follow the row order when OK stores, many expected
 * values turn on which row ended up where.
 */
#include "QVPageProp.h"
#include "DialogFixture.h"

#include "lib/platform/SjisCodec.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Makes the UTF-8 decoding explicit for literals that are compared with Japanese dialog text.
QString U(const char *utf8) {
  return QString::fromUtf8(utf8);
}

// Gives each test one current page and a dialog of its own. The fixture owns the dialog; the
// global FormPageProperty only borrows the pointer.
class PagePropTest : public DialogFixture {
protected:
  void SetUp() override {
    // The base set-up has to run first, because the page helper and main_->form used below come
    // from it.
    DialogFixture::SetUp();
    MakeCurrentPage("Book", "Page");
    form_ = std::make_unique<TFormPageProperty>(&main_->form);
    FormPageProperty = form_.get();
  }
  void TearDown() override {
    // The dialog was built on main_->form, so it is destroyed before the base takes its own
    // objects down.
    form_.reset();
    DialogFixture::TearDown();
  }
  // Shows the dialog (not modally) on the current page.
  void Open(int startPage = 1) {
    // The start sheet is set before FormShow so that it is in place when the dialog opens: 1 is
    // the page sheet, 2 the scrap sheet.
    form_->StartPage = startPage;
    form_->FormShow();
    form_->show();
  }
  QTreeWidget *List() const { return form_->ListViewScrapFiles; }
  // Texts of one column from top to bottom. Column 0 holds the file name, 1 the type name, 2 the
  // time, 3 the archive and 4 the tags.
  QStringList Column(int column) const {
    QStringList out;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      out << List()->topLevelItem(i)->text(column);
    return out;
  }
  // Selects the row without a mouse event, so a test that needs the click handler must call it as
  // well.
  void Click(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }
  // Overwrites all three fields, so nothing is left over from a selected row. A refused entry adds
  // no row, which callers detect by the row count.
  void AddRow(const QString &file, const QString &arc = {}, const QString &tags = {}) {
    form_->EditScrapFile->setText(file);
    form_->EditArcFileName->setText(arc);
    form_->EditScrapTag->setText(tags);
    form_->ButtonAddScrapFile->click();
  }
  // One entry per scrap as id:file:type:archive:bookmark title, joined by a bar. COALESCE is
  // needed because a NULL in a concatenation would make the whole entry NULL; the left join keeps
  // scraps that have no bookmark.
  std::string Scraps() {
    return Rows("SELECT s.scrap_id || ':' || s.file_name || ':' || s.file_type || ':' || "
                "COALESCE(s.arc_file_name, '') || ':' || COALESCE(b.title, '') FROM qv_scrap s "
                "LEFT JOIN qv_bkmk b ON b.bookmark_id = s.bookmark_id ORDER BY s.scrap_id");
  }
  // Tags of the page itself carry scrap id -1, so the ordering puts them before the tags of
  // scraps.
  std::string Tags() {
    return Rows("SELECT title || '@' || page_id || '/' || scrap_id FROM qv_tag_item "
                "ORDER BY page_id, scrap_id, title");
  }
  // Has no condition on the page and so counts on the fixture's single page. The cast limits the
  // keywords to 200 characters, which is why tests use short ones.
  std::string PageRow() {
    return Rows("SELECT page_name || '|' || CAST(keywords AS VARCHAR(200)) FROM qv_page");
  }
  // A snapshot for comparing before and after. Scrap times are not part of it.
  std::string State() { return PageRow() + "#" + Scraps() + "#" + Tags(); }
  // Scraps numbered 1..n named s1.txt ...
  void AddScraps(int n) {
    for (int i = 1; i <= n; ++i)
      AddScrap(book_, page_, QString("/d/s%1.txt").arg(i));
  }

  std::unique_ptr<TFormPageProperty> form_;
};

TEST_F(PagePropTest, OkStoresTheRowTagsAndScrapsInOneStep) {
  const int one = AddScrap(book_, page_, "/d/one.txt", cFTYPE_ID_TXT);
  AddScrap(book_, page_, "/d/two.htm", cFTYPE_ID_HTM);
  dm_->bmAddBookMark(book_, page_, one, "mark");
  dm_->AddTag(book_, page_, one, "t1");
  // Scrap id -1 makes this a tag of the page, which is why it shows in EditPageTag and not in a
  // row.
  dm_->AddTag(book_, page_, -1, "old");

  Open();
  EXPECT_EQ(form_->windowTitle(), U("’Page’のプロパティ"));
  EXPECT_EQ(form_->EditBookName->text(), "Book");
  EXPECT_EQ(form_->EditPageTag->text(), "old");
  EXPECT_EQ(Column(0), QStringList({"/d/one.txt", "/d/two.htm"}));
  EXPECT_EQ(Column(4), QStringList({"t1", ""}));
  // Filling the fields while opening must not count as editing, or an untouched dialog would cause
  // refreshes on OK.
  EXPECT_FALSE(form_->TitleChanged || form_->KeywordsChanged || form_->ScrapListChanged);

  form_->ZyComboBoxPageTitle->lineEdit()->setText("New title");
  // Mixes the Japanese, full-width and plain comma with stray blanks and a repeated a. After
  // splitting, trimming and merging duplicates, the stored tags are a, b and c.
  form_->EditPageTag->setText(U("b、a， a ,c"));
  form_->MemoKeyword->setPlainText("kw");
  // Deleting row 1 leaves one.txt alone, and three.pdf is then appended as row 1. The added row is
  // left selected, so it is the one the next move lifts to row 0.
  Click(1);
  form_->ButtonDelScrap->click();
  AddRow("/d/three.pdf", {}, " x, y ");
  // The argument is the direction: 1 moves the selected row up, 2 moves it down.
  form_->ZyRepeatBtnUpDownMouseDown(1);
  EXPECT_EQ(Column(0), QStringList({"/d/three.pdf", "/d/one.txt"}));
  form_->ButtonOKClick();

  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(PageRow(), "New title|kw");
  // Ids are dealt out anew in row order. one.txt goes from id 1 to 2, and its bookmark and its tag
  // t1 have to move with it.
  EXPECT_EQ(Scraps(), "1:/d/three.pdf:8::|2:/d/one.txt:1::mark");
  EXPECT_EQ(Tags(), "a@1/-1|b@1/-1|c@1/-1|x@1/1|y@1/1|t1@1/2");
  EXPECT_EQ(main_->tree.currentItem()->text(0), "New title");
  // The whole list is compared, so the order of the calls matters and an extra call fails too.
  EXPECT_EQ(main_->calls, QStringList({"UpdateStatusInfo 1 Book New title", "LoadKeyword 0",
                                       "ShowKeywordWin 0", "RefreshSelection"}));
  EXPECT_EQ(List()->topLevelItemCount(), 0); // rows emptied on closing
}

TEST_F(PagePropTest, UnsavedKeywordTypingIsCarriedOverAndStored) {
  // The main window holds keyword text that is not stored yet. The memo must start from that text,
  // and OK must store it although no field was touched.
  main_->keywordModified = true;
  main_->keywordText = "typed in the pane";
  Open();
  EXPECT_EQ(form_->MemoKeyword->toPlainText(), "typed in the pane");
  form_->ButtonOKClick();
  EXPECT_EQ(PageRow(), "Page|typed in the pane");
  EXPECT_TRUE(main_->calls.isEmpty()); // nothing changed in the dialog itself
}

TEST_F(PagePropTest, EmptyTitleKeepsTheDialogOpenAndBlanksAreATitle) {
  AddScraps(1);
  // Starts on the scrap sheet so that the jump to the sheet with the empty title can be seen.
  Open(2);
  form_->ZyComboBoxPageTitle->lineEdit()->clear();
  const QStringList messages = CatchMessages([&] { form_->ButtonOKClick(); });
  EXPECT_EQ(messages, QStringList({U("ページタイトルが設定されていません。")}));
  EXPECT_TRUE(main_->calls.contains(U("SetStatusText ページタイトルが設定されていません。 beep")));
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->PageControl->currentWidget(), form_->TabSheetPageSetup);
  EXPECT_EQ(PageRow(), "Page|");

  // The title is checked for being empty without trimming, so three blanks pass and are stored as
  // they are. The same open dialog is used again after the refusal.
  form_->ZyComboBoxPageTitle->lineEdit()->setText("   ");
  form_->ButtonOKClick();
  EXPECT_EQ(PageRow(), "   |");
}

TEST_F(PagePropTest, CurrentScrapStaysValid) {
  struct Case {
    int keep;
    int index;
    int expected;
  };
  // With two rows left, the current index 4 becomes 1, the last row counted from zero; with no
  // rows left it becomes -1.
  for (const Case c : {Case{2, 4, 1}, Case{0, 4, -1}, Case{5, 4, 4}, Case{4, 4, 4}}) {
    SCOPED_TRACE(c.keep);
    // The OK of the previous case has shortened the stored list, so each case starts over with
    // five scraps.
    Exec("DELETE FROM qv_scrap");
    AddScraps(5);
    inf_->SetCurrent(book_, page_, c.index);
    Open();
    // Deletes from the top, where a row exists as long as more than the wanted number remain, down
    // to an empty list for zero.
    while (List()->topLevelItemCount() > c.keep) {
      Click(0);
      form_->ButtonDelScrap->click();
    }
    form_->ButtonOKClick();
    EXPECT_EQ(inf_->ScrapIndex, c.expected);
  }
}

TEST_F(PagePropTest, TagsAloneRefreshNothing) {
  AddScraps(2);
  Open();
  // Page tags are stored but count as none of title, keyword or scrap list, so the main window is
  // asked for no refresh.
  form_->EditPageTag->setText("only tags");
  form_->ButtonOKClick();
  EXPECT_EQ(Tags(), "only tags@1/-1");
  EXPECT_TRUE(main_->calls.isEmpty());
  EXPECT_EQ(main_->tree.currentItem()->text(0), "Page");
}

TEST_F(PagePropTest, CancelAfterEditingLeavesTheDatabase) {
  AddScraps(3);
  dm_->AddTag(book_, page_, 2, "t");
  const std::string before = State();
  Open();
  form_->ZyComboBoxPageTitle->lineEdit()->setText("Other");
  // Touches title, deletion, move and addition in turn, so that any of them writing ahead of OK
  // would show in the final comparison.
  Click(0);
  form_->ButtonDelScrap->click();
  form_->ZyRepeatBtnUpDownMouseDown(2);
  AddRow("/d/new.txt");
  // Goes through the button itself, so its connection to the rejection is covered too.
  form_->ButtonCancel->click();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->result(), QDialog::Rejected);
  EXPECT_EQ(State(), before);
}

TEST_F(PagePropTest, FailedStoreKeepsEverythingForAnotherOk) {
  const int one = AddScrap(book_, page_, "/d/one.txt");
  dm_->bmAddBookMark(book_, page_, one, "mark");
  const std::string before = State();
  Open();
  AddRow("/d/two.txt");
  // The tag fails in the store while the title and the new row are fine, which shows whether the
  // other changes are undone with it.
  form_->EditPageTag->setText(QString(513, QLatin1Char('t'))); // longer than a tag holds
  form_->ZyComboBoxPageTitle->lineEdit()->setText("Renamed");
  const QStringList messages = CatchMessages([&] { form_->ButtonOKClick(); });
  ASSERT_EQ(messages.size(), 1);
  // The message is a heading, a blank line and the error text. Only its start is compared, as what
  // follows is not fixed here.
  EXPECT_TRUE(messages[0].startsWith(U("ページ設定の更新に失敗しました。\n\n512 文字を超える")))
      << messages[0].toStdString();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(State(), before);
  // The row that was not stored is still in the list, so the user need not enter it again.
  EXPECT_EQ(List()->topLevelItemCount(), 2);

  // Removing the offending tag is enough: the second OK stores the title and row left over from
  // the failed attempt.
  form_->EditPageTag->clear();
  form_->ButtonOKClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(PageRow(), "Renamed|");
  EXPECT_EQ(Scraps(), "1:/d/one.txt:1::mark|2:/d/two.txt:1::"); // the bookmark survived
}

TEST_F(PagePropTest, EnterConfirmsOnlyOutsideTheTextFields) {
  AddScraps(2);
  struct Case {
    const char *name;
    std::function<QWidget *(TFormPageProperty *)> target;
    bool confirms;
  };
  const Case cases[] = {
      {"list", [](TFormPageProperty *f) { return f->ListViewScrapFiles; }, true},
      {"type combo", [](TFormPageProperty *f) { return f->ZyComboBoxScrapType; }, true},
      {"title", [](TFormPageProperty *f) { return f->ZyComboBoxPageTitle->lineEdit(); }, false},
      {"page tags", [](TFormPageProperty *f) { return f->EditPageTag; }, false},
      {"scrap file", [](TFormPageProperty *f) { return f->EditScrapFile; }, false},
      {"archive", [](TFormPageProperty *f) { return f->EditArcFileName; }, false},
      {"scrap tags", [](TFormPageProperty *f) { return f->EditScrapTag; }, false},
      {"memo", [](TFormPageProperty *f) { return f->MemoKeyword; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Open(2);
    // Clears the result of the previous case, so Accepted can only come from this key press.
    form_->setResult(0);
    // The key is sent straight to the target widget, so the case does not depend on which widget
    // has the focus.
    QTest::keyClick(c.target(form_.get()), Qt::Key_Return);
    EXPECT_EQ(!form_->isVisible(), c.confirms);
    EXPECT_EQ(form_->result() == QDialog::Accepted, c.confirms);
    // The memo must still take Return as a line break, beyond merely not confirming.
    if (std::string(c.name) == "memo") {
      EXPECT_EQ(form_->MemoKeyword->toPlainText(), "\n");
    }
    // Leaves the dialog closed for the next case, whichever way this one ended.
    form_->reject();
  }
}

TEST_F(PagePropTest, BusyRefusesClosingAndConfirming) {
  AddScraps(1);
  Open();
  form_->ZyComboBoxPageTitle->lineEdit()->setText("x");
  // While Busy is set, neither way out may work: the window stays and the typed title is not
  // stored.
  form_->Busy = true;
  form_->reject();
  form_->ButtonOKClick();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(PageRow(), "Page|");
  form_->Busy = false;
  form_->reject();
  EXPECT_FALSE(form_->isVisible());
}

// ---- the scrap sheet

TEST_F(PagePropTest, AddChecksTheFileNamePartOfPlainFilesOnly) {
  Open(2);
  struct Case {
    const char *file;
    const char *arc;
    bool added;
  };
  // The part after the last slash is checked, also for a name inside an archive, where a bar is
  // refused. A path ending in a slash has an empty name and is refused as well. A web address may
  // hold question marks and bars.
  const Case cases[] = {
      {"/d/a*b.txt", "", false},
      {"/d/sub/", "", false},
      {"/d/what?.txt", "", false},
      {"docs/sub/file.txt", "/x/a.zip", true},
      {"docs/bad|name.txt", "/x/a.zip", false},
      {"http://example.org/a?b=1|2", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // The dialog stays open over all cases and rows pile up, so each case compares with the count
    // taken just before.
    const int rows = List()->topLevelItemCount();
    const QStringList messages = CatchMessages([&] { AddRow(c.file, c.arc); });
    EXPECT_EQ(List()->topLevelItemCount(), rows + (c.added ? 1 : 0));
    EXPECT_EQ(messages.isEmpty(), c.added);
    if (!c.added)
      EXPECT_EQ(messages.value(0), U("ファイル名として無効な文字が含まれています。"));
    else
      EXPECT_EQ(Column(0).last(), QString::fromUtf8(c.file));
  }
  form_->ButtonOKClick();
  // The two accepted entries get ids 1 and 2, so the refused ones left no gap and no row.
  EXPECT_EQ(Scraps(), "1:docs/sub/file.txt:1:/x/a.zip:|2:http://example.org/a?b=1|2:24::");
}

TEST_F(PagePropTest, AnExistingFileIsAddedWhateverCharactersItsNameHolds) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("names"));
  // The colon, quotes and angle brackets are not allowed in Windows file names, so this test needs
  // a file system that takes them.
  const QString real = dir + QString::fromUtf8("/会議: \"案\" <1>.txt");
  {
    // The inner scope closes the file before the dialog looks for it. Its being on disk is what
    // lets the name through.
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  Open(2);
  const QStringList messages = CatchMessages([&] { AddRow(real); });
  EXPECT_TRUE(messages.isEmpty()) << messages.value(0).toStdString();
  EXPECT_EQ(Column(0), QStringList({real}));
  // The same name typed for a file that is not there is still refused.
  const QStringList refused =
      CatchMessages([&] { AddRow(dir + QString::fromUtf8("/無い: 1.txt")); });
  EXPECT_EQ(refused.value(0), U("ファイル名として無効な文字が含まれています。"));
  EXPECT_EQ(List()->topLevelItemCount(), 1);
  form_->reject();
}

TEST_F(PagePropTest, SearchFoldersAreStrippedWhileTheSettingIsOn) {
  // The search folder ends in a slash and the whole prefix is cut: /srv/scraps/a.txt becomes
  // a.txt. For an archive entry the path of the archive is cut, not the name inside it.
  inf_->ScrapSearchDirs.Add("/srv/scraps/");
  for (bool on : {true, false}) {
    inf_->ScrapPathAutoEdit = on;
    Open(2);
    AddRow("/srv/scraps/a.txt");
    AddRow("m.txt", "/srv/scraps/b.zip");
    EXPECT_EQ(Column(0), QStringList({on ? "a.txt" : "/srv/scraps/a.txt", "m.txt"}));
    EXPECT_EQ(Column(3), QStringList({"", on ? "b.zip" : "/srv/scraps/b.zip"}));
    // Rejecting empties the rows, so the second pass again expects exactly two.
    form_->reject();
  }
}

TEST_F(PagePropTest, TypeOfANewRow) {
  Open(2);
  form_->CheckBoxAutoScrapType->setChecked(false);
  EXPECT_TRUE(form_->ZyComboBoxScrapType->isEnabled());
  // The combo box shows the derived type even with the automatic choice off. Its index equals the
  // type id, so the entries must stay in the order of the ids.
  form_->EditScrapFile->setText("/d/pic.png");
  EXPECT_EQ(form_->ZyComboBoxScrapType->currentIndex(), int(cFTYPE_ID_PNG)); // shown from the name
  // A type chosen by hand goes back to the derived one when a field changes.
  form_->ZyComboBoxScrapType->setCurrentIndex(cFTYPE_ID_PDF);
  form_->EditScrapTag->setText("t");
  EXPECT_EQ(form_->ZyComboBoxScrapType->currentIndex(), int(cFTYPE_ID_PNG));
  // Comes after the last field change, since a later one would derive the type again. Index -1
  // means no type, and the row is added with cFTYPE_ID_NONE.
  form_->ZyComboBoxScrapType->setCurrentIndex(-1);
  form_->ButtonAddScrapFile->click();
  form_->CheckBoxAutoScrapType->setChecked(true);
  EXPECT_FALSE(form_->ZyComboBoxScrapType->isEnabled());
  AddRow("/d/page.html");
  EXPECT_EQ(Column(1), QStringList({ScrapTypeName(cFTYPE_ID_NONE), ScrapTypeName(cFTYPE_ID_HTM)}));
  form_->reject();
  // The check box setting is expected in inf_ although the dialog was cancelled.
  EXPECT_TRUE(inf_->AutoScrapType);
}

TEST_F(PagePropTest, ModifyKeepsTheStoredItemAndStampsTheTime) {
  // Times are day numbers counted from 30 December 1899, the fraction being the time of day:
  // 40000.5 is noon on 6 July 2009.
  const int one = AddScrap(book_, page_, "/d/one.txt", cFTYPE_ID_TXT, {}, 40000.5);
  dm_->bmAddBookMark(book_, page_, one, "mark");
  dm_->AddTag(book_, page_, one, "t");
  Open(2);
  const QString stored = List()->topLevelItem(0)->text(2);
  EXPECT_EQ(stored, "2009/07/06 12:00:00");
  Click(0);
  EXPECT_EQ(form_->EditScrapFile->text(), "/d/one.txt");
  EXPECT_EQ(form_->EditScrapTag->text(), "t");
  EXPECT_TRUE(form_->ButtonDelScrap->isEnabled());
  // Modifying is offered only once a field differs from the selected row; right after selecting
  // there is nothing to apply.
  EXPECT_FALSE(form_->ButtonModScrapFile->isEnabled());
  form_->EditScrapFile->setText("/d/renamed.htm");
  EXPECT_TRUE(form_->ButtonModScrapFile->isEnabled());
  form_->ButtonModScrapFile->click();
  EXPECT_EQ(Column(0), QStringList({"/d/renamed.htm"}));
  EXPECT_EQ(Column(4), QStringList({"t"}));
  EXPECT_NE(List()->topLevelItem(0)->text(2), stored);
  EXPECT_TRUE(form_->EditScrapFile->text().isEmpty());
  form_->ButtonOKClick();
  // The row was changed in place, so it keeps its bookmark and tag while the file name and the
  // type derived from it change.
  EXPECT_EQ(Scraps(), "1:/d/renamed.htm:7::mark");
  EXPECT_EQ(Tags(), "t@1/1");
  // The old time lies in 2009, so a row after 2020 proves that the new stamp reached the database.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap WHERE date_time > '2020-01-01'"), 1);
}

TEST_F(PagePropTest, StoredTimesKeepTheirFractionOfASecond) {
  // The fraction 0.123456 of a day is 10666.5984 seconds, or 02:57:46.598. The list shows whole
  // seconds only, so storing from the shown text would lose the 598 milliseconds.
  AddScrap(book_, page_, "/d/one.txt", cFTYPE_ID_TXT, {}, 40000.123456);
  Open(2);
  form_->ButtonOKClick();
  EXPECT_EQ(Rows("SELECT EXTRACT(MILLISECOND FROM date_time) FROM qv_scrap"), "598");
}

TEST_F(PagePropTest, DeleteSelectsTheNextRowOrNothing) {
  AddScraps(3);
  Open(2);
  // There is no row after the last one, so the selection falls back to the new last row, index 1.
  Click(2);
  form_->ButtonDelScrap->click();
  EXPECT_EQ(List()->indexOfTopLevelItem(List()->selectedItems().value(0)), 1);
  // Deleting the first row by key moves s2.txt up to row 0, where it must be selected.
  Click(0);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(Column(0), QStringList({"/d/s2.txt"}));
  EXPECT_EQ(List()->selectedItems().value(0), List()->topLevelItem(0));
  EXPECT_FALSE(form_->ZyRepeatBtnUp->isEnabled());
  EXPECT_FALSE(form_->ZyRepeatBtnDown->isEnabled());
  // With the last row gone nothing is selected, so both the button and the menu item for deleting
  // must go off.
  form_->ButtonDelScrap->click();
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  EXPECT_FALSE(form_->ButtonDelScrap->isEnabled());
  EXPECT_FALSE(form_->menuScrapDelete->isEnabled());
  form_->ButtonOKClick();
  // Confirming an empty list has to remove the stored scraps, not skip the store.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap"), 0);
}

TEST_F(PagePropTest, MovesStopAtTheEndsAndFollowTheRepeatButtons) {
  AddScraps(3);
  Open(2);
  Click(0);
  EXPECT_FALSE(form_->ZyRepeatBtnUp->isEnabled());
  EXPECT_TRUE(form_->ZyRepeatBtnDown->isEnabled());
  // Two rows lie below the first of three, and that is how many steps the button may repeat.
  EXPECT_EQ(form_->ZyRepeatBtnDown->MaxCount(), 2);
  // A move up from the top row does nothing and must not mark the list as changed.
  form_->ZyRepeatBtnUpDownMouseDown(1);
  EXPECT_FALSE(form_->ScrapListChanged);
  // A real press and release covers the button's own wiring; a short press gives one step.
  QTest::mousePress(form_->ZyRepeatBtnDown, Qt::LeftButton);
  QTest::mouseRelease(form_->ZyRepeatBtnDown, Qt::LeftButton);
  EXPECT_EQ(Column(0), QStringList({"/d/s2.txt", "/d/s1.txt", "/d/s3.txt"}));
  form_->ListViewScrapFilesClick(); // the counters follow the selected row
  EXPECT_EQ(form_->ZyRepeatBtnDown->Count(), 1);
  form_->menuScrapDown->trigger();
  EXPECT_EQ(Column(0), QStringList({"/d/s2.txt", "/d/s3.txt", "/d/s1.txt"}));
  EXPECT_FALSE(form_->ZyRepeatBtnDown->isEnabled());
  // The row is already at the bottom, so this must neither move it nor wrap it to the top.
  form_->ZyRepeatBtnUpDownMouseDown(2);
  EXPECT_EQ(Column(0), QStringList({"/d/s2.txt", "/d/s3.txt", "/d/s1.txt"}));
  form_->ButtonOKClick();
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap ORDER BY scrap_id"),
            "/d/s2.txt|/d/s3.txt|/d/s1.txt");
}

TEST_F(PagePropTest, SortingByDateTwiceStoresNewestFirst) {
  // Ids, names and times are each in a different order, so a sort by the wrong key shows at once.
  AddScrap(book_, page_, "/d/b.txt", cFTYPE_ID_TXT, {}, 40001);
  AddScrap(book_, page_, "/d/c.txt", cFTYPE_ID_TXT, {}, 40003);
  AddScrap(book_, page_, "/d/a.txt", cFTYPE_ID_TXT, {}, 40002);
  Open(2);
  form_->ListViewScrapFilesColumnClick(0);
  EXPECT_EQ(Column(0), QStringList({"/d/a.txt", "/d/b.txt", "/d/c.txt"}));
  form_->ListViewScrapFilesColumnClick(2);
  EXPECT_EQ(Column(0), QStringList({"/d/b.txt", "/d/a.txt", "/d/c.txt"}));
  form_->ListViewScrapFilesColumnClick(4); // no sort code: nothing moves
  // This second click on the time column reverses the order. The click on column 4 in between must
  // not make the list forget which column was sorted last.
  form_->ListViewScrapFilesColumnClick(2);
  EXPECT_EQ(Column(0), QStringList({"/d/c.txt", "/d/a.txt", "/d/b.txt"}));
  form_->ButtonOKClick();
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap ORDER BY scrap_id"), "/d/c.txt|/d/a.txt|/d/b.txt");
}

TEST_F(PagePropTest, TitleSuggestionsFromNamesAndContents) {
  const QString dir = TempDir("titles");
  // The leading number and the trailing .2010 are dropped from the name, giving Notes. The empty
  // first line is skipped, so the contents give Second line.
  WriteFile(dir + "/001-Notes.2010.txt", "\r\nSecond line\r\nThird\r\n");
  // A name of nothing but numbers is kept whole as 2010-001.
  WriteFile(dir + "/2010-001.txt", "Only line\n"); // one line ending in a line feed
  WriteFile(dir + "/page.html", "<html><head><title>A &amp; B</title></head></html>");
  WriteFile(dir + "/guide.hlp", "x");
  zy::TSjisUserTable codes;
  // The title for guide.hlp comes from the contents file beside it, found although its extension
  // is in capitals.
  WriteFile(dir + "/guide.CNT", QByteArray(":Base guide.hlp\r\n:Title ") +
                                    QByteArray::fromStdString(zy::Utf8ToSjis("ガイド", codes)) +
                                    "\r\n");
  // These bytes are Shift JIS, so the reader has to recognise the encoding; the rules test below
  // covers UTF-8.
  WriteFile(dir + "/sjis.txt", QByteArray::fromStdString(zy::Utf8ToSjis("日本語の題\r\n", codes)));
  WriteFile(dir + "/noend.txt", "No line end");
  // Each file offers its name first and then the title read from it. missing.txt is not on disk
  // and offers only its name; Notes.txt repeats an earlier suggestion and adds nothing.
  inf_->SetPendingFiles({dir + "/001-Notes.2010.txt", dir + "/2010-001.txt", dir + "/page.html",
                         dir + "/guide.hlp", dir + "/sjis.txt", dir + "/missing.txt",
                         dir + "/noend.txt", dir + "/Notes.txt"});
  Open(1);
  // The suggestions are collected for the popup, after which they no longer count as stale.
  form_->ZyComboBoxPageTitle->showPopup();
  QStringList offered;
  for (int i = 0; i < form_->ZyComboBoxPageTitle->count(); ++i)
    offered << form_->ZyComboBoxPageTitle->itemText(i);
  form_->ZyComboBoxPageTitle->hidePopup();
  EXPECT_EQ(offered,
            QStringList({"Notes", "Second line", "2010-001", "Only line", "page", "A & B", "guide",
                         U("ガイド"), "sjis", U("日本語の題"), "missing", "noend", "No line end"}));
  // Filling the list must neither replace the title in the edit nor count as a change by the user.
  EXPECT_EQ(form_->ZyComboBoxPageTitle->currentText(), "Page");
  EXPECT_FALSE(form_->TitleChanged);
  EXPECT_FALSE(form_->SuggestionsStale);
}

TEST_F(PagePropTest, TitleFromTextFileRules) {
  const QString dir = TempDir("lines");
  struct Case {
    const char *name;
    QByteArray bytes;
    const char *title;
  };
  // A line of blanks counts as the first line and gives no title, unlike an empty one. A text
  // without a line end is taken when short, but 1100 bytes without one give nothing.
  const Case cases[] = {
      {"empty", "", ""},
      {"one byte", "A", "A"},
      {"crlf", "Line\r\n", "Line"},
      {"blank first", "  \nnext\n", ""},
      {"long line", QByteArray(300, 'x') + "\n", nullptr},
      {"beyond the cap", QByteArray(1100, 'y'), ""},
      {"utf8", "\xe9\xa1\x8c\xe5\x90\x8d\n", "題名"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir + "/" + c.name + ".txt";
    WriteFile(file, c.bytes);
    // A null title marks the long line: 300 characters are cut to 254.
    const QString expected = c.title ? U(c.title) : QString(254, QLatin1Char('x'));
    EXPECT_EQ(TFormPageProperty::TitleFromTextFile(file), expected);
  }
  // A folder cannot be read as a text file and gives an empty title.
  EXPECT_EQ(TFormPageProperty::TitleFromTextFile(dir), QString());
  EXPECT_EQ(TFormPageProperty::TitleFromHtmlFile(dir + "/x.MhT"), QString());
}

TEST_F(PagePropTest, DroppedTextFilesAndFolders) {
  const QString dir = TempDir("drop");
  WriteFile(dir + "/a.txt", "a");
  WriteFile(dir + "/b.png", "b");
  Open(1);
  // Drop points are given in the dialog's coordinates, so the centre of a widget is mapped to the
  // form.
  auto center = [&](QWidget *w) { return w->mapTo(form_.get(), w->rect().center()); };

  QMimeData text;
  text.setText("dropped words");
  form_->DropTargetDrop(&text, center(form_->MemoKeyword));
  EXPECT_EQ(form_->MemoKeyword->toPlainText(), "dropped words");
  // Text dropped over the tag edit is not taken: it reaches neither the memo nor the list.
  form_->DropTargetDrop(&text, center(form_->EditPageTag));
  EXPECT_EQ(form_->MemoKeyword->toPlainText(), "dropped words");
  EXPECT_EQ(List()->topLevelItemCount(), 0);

  QMimeData folder;
  // A single folder refuses the whole drop, so the ordinary file beside it is not added either.
  folder.setUrls({QUrl::fromLocalFile(dir + "/a.txt"), QUrl::fromLocalFile(dir)});
  const QStringList messages =
      CatchMessages([&] { form_->DropTargetDrop(&folder, center(form_->MemoKeyword)); });
  EXPECT_EQ(messages, QStringList({U("ディレクトリはドロップできません。")}));
  EXPECT_EQ(List()->topLevelItemCount(), 0);

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(dir + "/a.txt"), QUrl::fromLocalFile(dir + "/b.png")});
  // File managers may send text along with the files. The files win, even over the memo, which
  // would otherwise take the text.
  files.setText("file manager text");
  form_->DropTargetDrop(&files, center(form_->MemoKeyword));
  EXPECT_EQ(form_->PageControl->currentWidget(), form_->TabSheetScrapSetup);
  EXPECT_EQ(Column(0), QStringList({dir + "/a.txt", dir + "/b.png"}));
  EXPECT_EQ(Column(1), QStringList({ScrapTypeName(cFTYPE_ID_TXT), ScrapTypeName(cFTYPE_ID_PNG)}));

  QMimeData url;
  // Plain text that is a web address becomes a row of the URL type when dropped on the list.
  url.setText("https://example.org/page");
  form_->DropTargetDrop(&url, center(List()));
  EXPECT_EQ(Column(0).last(), "https://example.org/page");
  EXPECT_EQ(Column(1).last(), ScrapTypeName(cFTYPE_ID_URL));
  EXPECT_TRUE(form_->ScrapListChanged);
  EXPECT_EQ(inf_->PendingFiles.Count(), 0);
}

TEST_F(PagePropTest, AddScrapFilesShowsTheFilesOnTheScrapSheet) {
  const QString dir = TempDir("add");
  AddScraps(1);
  QStringList rows;
  // Not a value the dialog returns here, so a call that never finished would show.
  int result = -5;
  // The first function blocks in the modal dialog; the second runs while it is open and must close
  // it.
  EXPECT_TRUE(WithModal(
      [&] {
        result = form_->AddScrapFiles({dir + "/x.txt", dir + "/y.pdf"});
      },
      [&](QWidget *w) {
        ASSERT_EQ(w, form_.get());
        EXPECT_EQ(form_->PageControl->currentWidget(), form_->TabSheetScrapSetup);
        EXPECT_EQ(form_->focusWidget(), form_->EditScrapFile);
        // Read while the dialog is open, because closing empties the rows.
        rows = Column(0);
        form_->ButtonOK->click();
      }));
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(rows, QStringList({"/d/s1.txt", dir + "/x.txt", dir + "/y.pdf"}));
  EXPECT_EQ(Rows("SELECT file_type FROM qv_scrap ORDER BY scrap_id"), "1|1|8");
  EXPECT_TRUE(main_->calls.contains("RefreshSelection"));
}

TEST_F(PagePropTest, HelpKeyAndDesignNames) {
  Open(1);
  // The dialog is made the active window before the key is sent, so that F1 is handled as in use.
  QApplication::setActiveWindow(form_.get());
  QTest::keyClick(form_.get(), Qt::Key_F1);
  EXPECT_TRUE(main_->calls.contains("ShowHelpTopic 0 17"));
  // Children are found by object name, not by member, so a widget renamed or left unnamed fails
  // here.
  for (const char *name : {"PageControl",         "TabSheetPageSetup",
                           "TabSheetScrapSetup",  "EditBookName",
                           "ZyComboBoxPageTitle", "EditPageTag",
                           "MemoKeyword",         "ButtonOK",
                           "ButtonCancel",        "EditPageTitleShow",
                           "EditScrapFile",       "ButtonBrowse",
                           "ZyComboBoxScrapType", "CheckBoxAutoScrapType",
                           "EditArcFileName",     "LabelArcFileName",
                           "EditScrapTag",        "ButtonAddScrapFile",
                           "ButtonModScrapFile",  "ZyRepeatBtnUp",
                           "ZyRepeatBtnDown",     "ButtonDelScrap",
                           "ListViewScrapFiles",  "PopupMenuScrapFiles"})
    EXPECT_NE(form_->findChild<QObject *>(name), nullptr) << name;
  EXPECT_EQ(form_->ZyComboBoxScrapType->count(), kScrapTypeCount);
  EXPECT_EQ(form_->ZyComboBoxScrapType->maxVisibleItems(), 14);
  // At most 255 characters, counted as the database counts them.
  const auto *limit =
      dynamic_cast<const zy::TZyLengthValidator *>(form_->EditScrapFile->validator());
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->MaxChars(), 255);
}

TEST(PagePropFilters, EveryEntryCarriesBothLetterCases) {
  // In the last parentheses each extension stands in capitals and in small letters, because
  // matching can depend on case: *.WMF gives *.WMF *.wmf. An entry with two extensions lists four
  // patterns.
  const QStringList filters = ScrapFileFilters();
  ASSERT_EQ(filters.size(), 27);
  EXPECT_EQ(filters[0], U("すべてのファイル (*.*) (*)"));
  EXPECT_EQ(filters[5], U("テキスト (*.TXT) (*.TXT *.txt)"));
  EXPECT_EQ(filters[9], U("メタファイル (*.WMF, *.EMF) (*.WMF *.wmf *.EMF *.emf)"));
  EXPECT_EQ(filters[26], U("SVG (*.svg, *.svgz) (*.SVG *.svg *.SVGZ *.svgz)"));
}

} // namespace

namespace {

TEST_F(PagePropTest, BrowsedFileGoesIntoTheFields) {
  Open(2);
  // Calls the handler with a chosen name directly, so no file dialog has to open.
  form_->BrowseChosen("/d/chosen.pdf");
  EXPECT_EQ(form_->EditScrapFile->text(), "/d/chosen.pdf");
  // The name is left selected, so typing replaces it.
  EXPECT_EQ(form_->EditScrapFile->selectedText(), "/d/chosen.pdf");
  EXPECT_EQ(form_->ZyComboBoxScrapType->currentIndex(), int(cFTYPE_ID_PDF));
  EXPECT_TRUE(form_->ButtonAddScrapFile->isEnabled());
}

TEST_F(PagePropTest, WebPageTitlesArriveWithoutHoldingTheWindow) {
  const QString dir = TempDir("web");
  WriteFile(dir + "/remote.html", "<html><title>Far &amp; away</title></html>");
  // A file address stands for a web page, so the test needs no network.
  const QString url = QUrl::fromLocalFile(dir + "/remote.html").toString();
  inf_->SetPendingFiles({url, dir + "/after.txt"});
  Open(1);
  // The row must have the URL type, or the page would be read at once like a local file and the
  // wait below would prove nothing.
  ASSERT_EQ(Column(1).first(), ScrapTypeName(cFTYPE_ID_URL));
  form_->BuildTitleSuggestions();
  auto offered = [&] {
    QStringList out;
    for (int i = 0; i < form_->ZyComboBoxPageTitle->count(); ++i)
      out << form_->ZyComboBoxPageTitle->itemText(i);
    return out;
  };
  EXPECT_EQ(offered(), QStringList({"after"})); // the page is read in the background
  // Runs the event loop for up to five seconds, since the title can only arrive while events are
  // handled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return offered().size() == 2; }, 5000));
  EXPECT_EQ(offered(), QStringList({"Far & away", "after"})); // in the order of the rows
  EXPECT_EQ(form_->ZyComboBoxPageTitle->currentText(), "Page");
}

TEST_F(PagePropTest, DroppedNamesTooLongToStoreAreLeftOutAndNamed) {
  // One character beyond the basic plane, which takes two UTF-16 units. It tells a limit in
  // characters from one in units.
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString dir = TempDir("longdrop");
  WriteFile(dir + "/a.txt", "a");
  // The 7 taken off are the three characters of the prefix and the four of the extension.
  auto padded = [&](const QString &unit, int chars) { // "/x/" then units up to chars
    return "/x/" + unit.repeated(chars - 7) + ".txt";
  };
  const QString atLimit = padded("n", 255);
  const QString pairsAtLimit = padded(pair, 255); // 255 characters, 503 UTF-16 units
  const QString onePast = padded("m", 256);
  const QString deep = "/deep" + QString("/folder").repeated(580) + "/last.txt"; // 4069
  Open(2);
  QMimeData files;
  // Names at the limit follow names beyond it, so stopping at the first refusal would leave rows
  // out.
  files.setUrls({QUrl::fromLocalFile(dir + "/a.txt"), QUrl::fromLocalFile(onePast),
                 QUrl::fromLocalFile(atLimit), QUrl::fromLocalFile(deep),
                 QUrl::fromLocalFile(pairsAtLimit)});
  const QStringList messages = CatchMessages([&] { form_->DropTargetDrop(&files, {}); });
  EXPECT_EQ(Column(0), QStringList({dir + "/a.txt", atLimit, pairsAtLimit}));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(U("255 文字を超える名前は登録できません。")))
      << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("mmm.txt"));
  EXPECT_TRUE(messages[0].contains("/folder/last.txt"));
  EXPECT_LT(messages[0].size(), 400); // the deep path is shown shortened

  form_->ButtonOKClick();
  EXPECT_FALSE(form_->isVisible());
  // Both names of 255 characters have to fit the column, including the one of 503 units.
  EXPECT_EQ(Rows("SELECT file_name FROM qv_scrap ORDER BY scrap_id"),
            (dir + "/a.txt|" + atLimit + "|" + pairsAtLimit).toStdString());
}

TEST_F(PagePropTest, TheNameEditsHoldTheColumnInCharacters) {
  const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(255);
  Open(2);
  for (QLineEdit *edit :
       {form_->EditScrapFile, form_->EditArcFileName, form_->ZyComboBoxPageTitle->lineEdit()}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    edit->clear();
    // The text has 256 characters in 511 units. Only the z is cut; a limit of 255 units would have
    // stopped at 127 pairs.
    edit->insert(pairs + "z");
    EXPECT_EQ(edit->text(), pairs);
  }
  // A browsed name too long for the edit is refused, not cut short.
  const QString longName = "/b/" + QString(300, 'c') + ".pdf";
  const QStringList messages = CatchMessages([&] { form_->BrowseChosen(longName); });
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(form_->EditScrapFile->text(), pairs);
}

} // namespace

namespace {

// At every opening the dialog is as wide as its rows need (within the
// screen), not only at the first; a width the user gave it stays while it is
// the wider.
TEST_F(PagePropTest, OpensSizedForItsRowsAtEveryOpening) {
  // The names are long enough to make the rows need more than the width checked below.
  for (int i = 1; i <= 4; ++i)
    AddScrap(book_, page_, U("/home/user/文書/2026年度 第%1回 議事録.pdf").arg(i));
  const int work = form_->screen()->availableGeometry().width();
  // Opens the dialog modally on a sheet, as the commands do, and closes it
  // (OK or Cancel) after the user made it `resize` pixels wide (0: as it was).
  const auto opening = [&](int sheet, bool ok, int resize = 0) {
    int width = 0;
    form_->StartPage = sheet;
    EXPECT_TRUE(WithModal([&] { form_->exec(); },
                          [&](QWidget *) {
                            // Lets pending layout and resize events finish, so that the width
                            // measured is the final one.
                            QApplication::processEvents();
                            width = form_->width();
                            // Measured with the window frame, since the frame has to fit on the
                            // screen too.
                            EXPECT_LE(form_->frameGeometry().width(), work);
                            if (resize)
                              form_->resize(resize, form_->height());
                            if (ok)
                              form_->ButtonOKClick();
                            else
                              form_->reject();
                          }));
    return width;
  };
  const int first = opening(1, true);
  EXPECT_GT(first, 423);
  EXPECT_EQ(opening(2, false), first);
  // The width is taken before the resize, so this still returns first; the 40 pixels more show at
  // the next opening.
  EXPECT_EQ(opening(1, false, first + 40), first);
  // Made wider by the user: so it opens again.
  EXPECT_EQ(opening(2, true, 430), first + 40);
  // Narrower than its rows need: it opens sized for them.
  EXPECT_EQ(opening(1, false), first);
}

} // namespace
