// The scrap list, the focus rule and the status texts, the keyword pane, the
// tag cloud pane, the scrap-number box, the item clipboard and drops from
// other programs, on the real main window over a real database.

#include "MainFixture.h"

#include "QVDBUnit.h"
#include "QVDropConfirm.h"
#include "QVNodeList.h"
#include "QVPageProp.h"
#include "TextFitFixture.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyDropTarget.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVPageItem.h"
#include "src/db/QVScheme.h"
#include "src/db/QVScrapItem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <functional>

namespace {

// Steps: the drop confirmation answered with a mode (-1 cancel), the page
// dialog's OK or Cancel with its scrap rows noted.
DialogAnswerer::Step DropMode(int mode) {
  // Gives a step that answers one dialog: 1 picks the existing page, 2 a new page, any other mode
  // but -1 a new book. A dialog of another type is rejected, so that its modal loop ends and the
  // test can fail on its checks.
  return [mode](QDialog *dlg) {
    auto *confirm = qobject_cast<TFormDropConfirm *>(dlg);
    if (!confirm || mode == -1) {
      dlg->reject();
      return;
    }
    QRadioButton *radio = mode == 1   ? confirm->RadioButtonSelectPage
                          : mode == 2 ? confirm->RadioButtonNewPage
                                      : confirm->RadioButtonNewBook;
    radio->setChecked(true);
    QTest::mouseClick(confirm->ButtonOk, Qt::LeftButton);
  };
}

// The rows are appended in display order, column 0 only, and before the click that ends the
// dialog. `rows` is kept as a pointer, so the list must outlive the step; null means that nothing
// is noted.
DialogAnswerer::Step PageDialog(bool ok, QStringList *rows = nullptr) {
  return [ok, rows](QDialog *dlg) {
    auto *page = qobject_cast<TFormPageProperty *>(dlg);
    if (!page) {
      dlg->reject();
      return;
    }
    if (rows)
      for (int i = 0; i < page->ListViewScrapFiles->topLevelItemCount(); ++i)
        *rows << page->ListViewScrapFiles->topLevelItem(i)->text(0);
    QTest::mouseClick(ok ? page->ButtonOK : page->ButtonCancel, Qt::LeftButton);
  };
}

zy::TImageListView *List() {
  return FormMain->ListView;
}

QStringList Captions() {
  QStringList c;
  for (int i = 0; i < List()->Items()->Count(); ++i)
    c << List()->Items()->Item(i)->Caption();
  return c;
}

QStringList ColumnCaptions(zy::TImageListView *list) {
  QStringList c;
  for (int i = 0; i < list->ColumnCount(); ++i)
    c << list->ColumnCaption(i);
  return c;
}

// Selects one row of the list and makes it the focused one.
zy::TImageListItem *SelectRow(int row) {
  // Cleared first, so that exactly this row is selected whatever the test had selected before.
  List()->ClearSelection();
  zy::TImageListItem *item = List()->Items()->Item(row);
  item->SetSelected(true);
  item->SetFocused(true);
  return item;
}

// The list widget shows its items through an inner view, and it is that view which takes keys and
// focus.
void FocusList() {
  List()->ActiveView()->setFocus();
}

// The main window on a small library:
//   A ─ B (book), p1 (keywords "k1", tag t; scraps b.txt [t], a.txt [t],
//       c.jpg), p2 (empty)
//   D (tag u) ─ q1 (d.txt)
class MainPane : public MainFixture {
protected:
  // Builds the library first and opens the window afterwards, so the tree starts with all of it.
  // The ids come from the add calls; the tests use them instead of fixed numbers.
  void SetUp() override {
    MainFixture::SetUp();
    files_ = dbFolder_ + "/files/";
    QDir().mkpath(files_);
    // e.txt and f.txt are written but registered nowhere: they are the files that the drop tests
    // bring in.
    for (const char *name : {"a.txt", "b.txt", "c.jpg", "d.txt", "e.txt", "f.txt"})
      WriteBytes(files_ + name, "x");
    DM->CreateDatabase(dbFolder_, true);
    a_ = AddBook("A");
    b_ = AddBook("B", a_);
    p1_ = AddPage(a_, "p1");
    p2_ = AddPage(a_, "p2");
    d_ = AddBook("D");
    q1_ = AddPage(d_, "q1");
    DM->pgSetKeyword(a_, p1_, "k1");
    AddScrapAt(a_, p1_, "b.txt", 45000.25); // 2023/03/15 06:00:00
    AddScrapAt(a_, p1_, "a.txt", 45000.5);
    AddScrapAt(a_, p1_, "c.jpg", 45000.0); // midnight: the date alone
    AddScrapAt(d_, q1_, "d.txt", 45002.0);
    // The arguments are book, page and scrap, where -1 leaves a level out. So this tags the page
    // itself, the next two lines its scraps 1 (b.txt) and 2 (a.txt), and the last one book D.
    DM->AddTag(a_, p1_, -1, "t");
    DM->AddTag(a_, p1_, 1, "t");
    DM->AddTag(a_, p1_, 2, "t");
    DM->AddTag(d_, -1, -1, "u");
    ASSERT_TRUE(StartShown());
    // An item left on the clipboard by another test would make CanPaste true here.
    QGuiApplication::clipboard()->clear();
  }

  // Inserts through the data layer without any dialog. Scraps are numbered from 1 in the order of
  // these calls, and each one gets the text type, c.jpg included.
  void AddScrapAt(int book, int page, const char *name, double time, const QString &arc = {}) {
    TScrapItem item;
    // The stored name is the whole path; the list shows only its last part.
    item.Dto.FileName = files_ + name;
    item.Dto.ArcFileName = arc;
    item.Dto.FileType = cFTYPE_ID_TXT;
    item.Dto.DateTime = time;
    DM->ScrapDao->InsertItem(item, book, page);
  }

  // With page -1 this finds the node of the book itself.
  QTreeWidgetItem *Node(int book, int page = -1) { return FormMain->FindNode(book, page); }
  // A missing node fails the test but leaves only this helper, so the caller continues with the
  // old selection.
  void Select(QTreeWidgetItem *node) {
    ASSERT_TRUE(node);
    FormMain->TreeView->setCurrentItem(node);
  }
  // The centre of the node in window coordinates, which is what DropItems is given. The node must
  // be visible in the tree, since a node under a collapsed parent has no rectangle.
  QPoint OnNode(QTreeWidgetItem *node) {
    TQVTreeView *tree = FormMain->TreeView;
    return tree->viewport()->mapTo(FormMain, tree->visualItemRect(node).center());
  }

  QString files_;
  int a_ = -1, b_ = -1, p1_ = -1, p2_ = -1, d_ = -1, q1_ = -1;
};

// ---- the scrap list

TEST_F(MainPane, ListsFollowTheSelectionWithTheirLayoutsAndCounts) {
  QTreeWidgetItem *root = FormMain->TreeView->topLevelItem(0);
  Select(root);
  EXPECT_EQ(Captions(), QStringList({"A", "D"}));
  EXPECT_EQ(ColumnCaptions(List()), QStringList({"名  称", "種  類", "キーワード", "タ  グ"}));
  // Only the books directly below the root are counted: A and D make 2, while B inside A is left
  // out.
  EXPECT_EQ(FormMain->StatusPanel1->text(), " B：2 ");

  Select(Node(a_));
  // Child books are listed before the pages.
  EXPECT_EQ(Captions(), QStringList({"B", "p1", "p2"}));
  EXPECT_EQ(FormMain->StatusPanel1->text(), " B：1 P：2");
  EXPECT_EQ(FormMain->LabelTreeTop->text(), "A");
  EXPECT_EQ(FormMain->LabelTreeTop->toolTip(), "ブック： A");

  Select(Node(a_, p1_));
  EXPECT_EQ(ColumnCaptions(List()), QStringList({"スクラップファイル", "タイプ", "登録日付",
                                                 "アーカイブファイル", "タ  グ"}));
  EXPECT_EQ(Captions(), QStringList({"b.txt", "a.txt", "c.jpg"}));
  // Column 0 is the caption and the sub-items start at column 1, so sub-item 3 is column 4, the
  // tags.
  EXPECT_EQ(List()->Items()->Item(0)->SubItems().value(3), "t");
  EXPECT_EQ(FormMain->StatusPanel1->text(), " S：3");
  EXPECT_EQ(FormMain->LabelViewTop->text(), "p1 ");
  EXPECT_EQ(FormMain->LabelViewTop->toolTip(), "ページ： p1 ");
  // The same layout again keeps the columns and the items.
  FormMain->SetListColumns(List(), 1);
  EXPECT_EQ(List()->Items()->Count(), 3);

  Select(Node(a_, p2_));
  EXPECT_EQ(FormMain->StatusPanel1->text(), " S：0");
  EXPECT_EQ(FormMain->LabelViewTop->text(), " p2 ");

  // The sort dialog's layouts take the widths of the table; the date is
  // shown whole.
  zy::TImageListView other;
  // The stored width counts only if a full date fits into it; otherwise the width needed at the
  // table's font takes its place.
  const int date =
      std::max<int>(AppInf->PageColumnWidths[2], DateColumnWidth(other.ReportWidget()));
  // The widths are looked up by what a column holds, not by its position: layout 3 drops the type
  // column, so its second column, the keywords, takes BookColumnWidths[2].
  const struct {
    int mode;
    QStringList captions;
    QList<int> widths;
  } sortLayouts[] = {
      {2, {"名  称"}, {AppInf->BookColumnWidths[0]}},
      {3, {"名  称", "キーワード"}, {AppInf->BookColumnWidths[0], AppInf->BookColumnWidths[2]}},
      {4,
       {"スクラップファイル", "タイプ", "登録日付", "アーカイブファイル"},
       {AppInf->PageColumnWidths[0], AppInf->PageColumnWidths[1], date,
        AppInf->PageColumnWidths[3]}},
  };
  for (const auto &c : sortLayouts) {
    // The same list goes through all three layouts, so each call also has to replace the columns
    // of the one before.
    FormMain->SetListColumns(&other, c.mode);
    EXPECT_EQ(ColumnCaptions(&other), c.captions) << c.mode;
    for (int i = 0; i < c.widths.size(); ++i)
      EXPECT_EQ(other.ColumnWidth(i), c.widths[i]) << c.mode << " " << i;
  }
}

// The report shows every registration date and every column caption whole
// at the platform's font; a width the user gave a column stays, also after
// the list took another layout.
TEST_F(MainPane, ReportShowsWholeDatesAndKeepsTheWidthsTheUserChose) {
  Select(Node(a_, p1_));
  zy::TImageListView *list = List();
  list->SetViewStyle(zy::ivsReport);
  const QTreeView *report = list->ReportWidget();
  const QFontMetrics fm(report->font());
  // The space kept free on either side of a cell's text, which is why the width checks below
  // subtract it twice.
  const int margin =
      report->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, report) + 1;
  // Found by its caption, because the position depends on the layout. The caption's index less one
  // is the matching sub-item.
  const auto dateColumn = [&] { return int(ColumnCaptions(list).indexOf("登録日付")); };
  for (int mode : {1, 5}) {
    SCOPED_TRACE(mode);
    FormMain->SetListColumns(list, mode);
    const int c = dateColumn();
    // indexOf() gives -1 for a caption that is absent, and column 0 is the name; both are ruled
    // out before the index is used.
    ASSERT_GT(c, 0);
    EXPECT_GE(report->columnWidth(c) - 2 * margin, fm.horizontalAdvance("2026/12/13 20:41:12"));
    for (int i = 0; i < list->ColumnCount(); ++i)
      EXPECT_GE(report->columnWidth(i), report->header()->sectionSizeHint(i))
          << list->ColumnCaption(i).toStdString();
  }
  // The loop ended in another layout. Leaving the page and returning sets up the page's own
  // columns again.
  Select(Node(a_, p2_));
  Select(Node(a_, p1_));
  ASSERT_GT(list->Items()->Count(), 0);
  const QString shown = list->Items()->Item(0)->SubItems().value(dateColumn() - 1);
  // A date with its time, as "2023/03/15 06:00:00", has 19 characters; a midnight date would have
  // 10 and would prove nothing about the width.
  ASSERT_EQ(shown.size(), 19) << shown.toStdString();
  EXPECT_GE(report->columnWidth(dateColumn()) - 2 * margin, fm.horizontalAdvance(shown));

  // 60 pixels is the width chosen here in place of the user; the visit to the book's layout that
  // follows must not widen it again.
  list->SetColumnWidth(dateColumn(), 60);
  Select(Node(a_));
  Select(Node(a_, p1_));
  EXPECT_EQ(report->columnWidth(dateColumn()), 60);
}

// A long name in the report shows whole in a name column that takes the
// width the other columns leave; an archive path keeps its file name. A
// width the user gives the name column stays, with names cut in the middle
// so that their extensions show, and is the one kept for the next start.
TEST_F(MainPane, ReportNamesShowWholeAndTheNameColumnTakesTheFreeWidth) {
  const char *longName = "Quarterly report of the north region sales for the year 2026.xlsx";
  WriteBytes(files_ + longName, "x");
  AddScrapAt(a_, p1_, longName, 45001.0,
             "/home/user/archives/2026/quarterly/north-region-reports.zip");
  zy::TImageListView *list = List();
  list->SetViewStyle(zy::ivsReport);
  FormMain->resize(1400, FormMain->height());
  Select(Node(a_, p1_));
  QTreeView *report = list->ReportWidget();
  ASSERT_EQ(report->model()->rowCount(), 4);
  // Pending events run first, so that the columns have their final widths when they are measured.
  // The names (column 0) and the archive paths (column 3) are checked together, and an empty
  // result means that both are fine.
  const auto problems = [&] {
    QApplication::processEvents();
    return FileNameProblems(report, 0) + FileNameProblems(report, 3);
  };
  EXPECT_TRUE(problems().isEmpty()) << problems().join('\n').toStdString();
  // The columns together are exactly as wide as the viewport: no empty strip at the right and
  // nothing to scroll to.
  EXPECT_EQ(report->header()->length(), report->viewport()->width());
  // The name and the archive's path take what the window grows by.
  const int filled = report->columnWidth(0) + report->columnWidth(3);
  FormMain->resize(FormMain->width() + 300, FormMain->height());
  QApplication::processEvents();
  // All 300 pixels go to these two columns, so the type, date and tag columns keep their widths.
  EXPECT_EQ(report->columnWidth(0) + report->columnWidth(3), filled + 300);
  EXPECT_TRUE(problems().isEmpty()) << problems().join('\n').toStdString();
  FormMain->StoreListColumnWidths(list);
  // A width that the layout worked out is not stored: the setting still holds the default,
  // although the column on the screen is wider.
  EXPECT_EQ(AppInf->PageColumnWidths[0], TQVAppInf::kPageColumnWidths[0]);

  // The user's width, across the window's resizing and another layout.
  report->header()->resizeSection(0, 120);
  // The window becomes narrower and the layout changes twice; a column that still followed the
  // free width would not be at 120 afterwards.
  FormMain->resize(FormMain->width() - 200, FormMain->height());
  Select(Node(a_));
  Select(Node(a_, p1_));
  EXPECT_EQ(report->columnWidth(0), 120);
  EXPECT_TRUE(problems().isEmpty()) << problems().join('\n').toStdString();
  FormMain->StoreListColumnWidths(list);
  // From here on the width is the user's own, so now it is stored.
  EXPECT_EQ(AppInf->PageColumnWidths[0], 120);
}

// The selected scrap keeps its frame while another control has the focus.
TEST_F(MainPane, TheListShowsItsSelectionWithoutTheFocus) {
  Select(Node(a_, p1_));
  zy::TImageListView *list = List();
  list->SetViewStyle(zy::ivsThumbnail);
  list->Items()->Item(1)->SetSelected(true);
  FormMain->TreeView->setFocus();
  QAbstractItemView *view = list->ActiveView();
  // The colour tested below belongs to an unfocused list, so the check means something only if the
  // focus has really gone.
  ASSERT_FALSE(view->hasFocus());
  // Row 1 is the selected item. The offset (2, 2) from its corner is the innermost pixel of a
  // frame 3 pixels wide, which covers offsets 0 to 2.
  const QRect bounds = view->visualRect(view->model()->index(1, 0));
  const QImage drawn = view->viewport()->grab().toImage();
  // The 3-pixel frame of a selected item of an unfocused list.
  EXPECT_EQ(drawn.pixelColor(bounds.topLeft() + QPoint(2, 2)), QColor(0xC0, 0xC0, 0xC0));
}

// A header click sorts by that column, and a second click on it turns the order round. Changing
// the column or the selected node starts with ascending order again.
TEST_F(MainPane, HeaderClicksSortAscendingThenDescendingAndANewSelectionStartsAgain) {
  Select(Node(a_, p1_));
  FormMain->ListViewColumnClick(0);
  EXPECT_EQ(Captions(), QStringList({"a.txt", "b.txt", "c.jpg"}));
  FormMain->ListViewColumnClick(0);
  EXPECT_EQ(Captions(), QStringList({"c.jpg", "b.txt", "a.txt"}));
  // Registration dates in time order; the midnight one shows its date only.
  FormMain->ListViewColumnClick(2);
  // In time order these are 00:00, 06:00 and 12:00 of the same day, which is c.jpg, b.txt, a.txt.
  EXPECT_EQ(Captions(), QStringList({"c.jpg", "b.txt", "a.txt"}));
  EXPECT_EQ(List()->Items()->Item(0)->SubItems().value(1), "2023/03/15");
  FormMain->ListViewColumnClick(2);
  EXPECT_EQ(Captions(), QStringList({"a.txt", "b.txt", "c.jpg"}));

  // Another selection resets every direction: the first click sorts up.
  Select(Node(a_, p2_));
  Select(Node(a_, p1_));
  FormMain->ListViewColumnClick(0);
  EXPECT_EQ(Captions(), QStringList({"a.txt", "b.txt", "c.jpg"}));

  // The tag column of a book's list sorts by the tag texts.
  Select(Node(a_));
  FormMain->ListViewColumnClick(3);
  FormMain->ListViewColumnClick(3);
  // Of B, p1 and p2 only p1 has a tag. Two clicks sort descending, which puts its "t" before the
  // empty texts.
  EXPECT_EQ(Captions().value(0), "p1");
}

// Calls the comparison directly on items of a list that is in no window. The sign of the code
// gives the direction, and code 2 or -2 goes with the date column.
TEST_F(MainPane, CompareTakesDatesAsDatesAndTheSignOfTheCode) {
  zy::TImageListView list;
  list.AddColumn("c", 10);
  list.AddColumn("d", 10);
  auto item = [&](const QString &caption, const QString &sub) {
    zy::TImageListItem *it = list.Items()->Add(QString());
    it->SetCaption(caption);
    it->SetSubItems({sub});
    return it;
  };
  const zy::TImageListItem *x = item("a", "2024/01/02");
  const zy::TImageListItem *y = item("b", "2024/01/01 10:00:00");
  const zy::TImageListItem *z = item("b", "2024/01/02");
  // Read a row as: the two items, the column, the code, the expected result. In {x, y, 1, 2, 1}
  // the date 2024/01/02 is later than 2024/01/01 10:00:00, which gives 1; swapping the items gives
  // -1.
  const struct {
    const zy::TImageListItem *i1, *i2;
    int column, code, result;
  } cases[] = {
      {x, y, 0, 1, -1}, {x, y, 0, -1, 1}, {y, z, 0, 1, 0},
      {x, y, 1, 2, 1},  {y, x, 1, 2, -1}, {x, z, 1, -2, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TFormMain::ListViewCompare(c.i1, c.i2, c.column, c.code), c.result)
        << c.i1->Caption().toStdString() << c.i2->Caption().toStdString() << " " << c.column << " "
        << c.code;
}

// Return and Backspace move between levels from the list, but while a caption is edited they
// belong to the edit. Each part therefore checks where the tree stands, not only that the key was
// handled.
TEST_F(MainPane, EnterOpensBackspaceGoesUpButNotWhileACaptionIsEdited) {
  Select(Node(a_));
  SelectRow(1); // p1
  FocusList();
  QTest::keyClick(List()->ActiveView(), Qt::Key_Return);
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_, p1_));
  EXPECT_EQ(List()->Items()->Count(), 3);

  SelectRow(0)->EditCaption();
  ASSERT_TRUE(FormMain->ListViewEditor());
  // False means that the key was not taken, so it is left to the caption edit, where it deletes a
  // character.
  EXPECT_FALSE(FormMain->ListViewKeyPress(Qt::Key_Backspace));
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_, p1_));
  QTest::keyClick(FormMain->ListViewEditor(), Qt::Key_Escape);
  EXPECT_FALSE(FormMain->ListViewEditor());
  QTest::keyClick(List()->ActiveView(), Qt::Key_Backspace);
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_));

  // Enter in a caption edit ends the edit and stores the name; it opens
  // nothing.
  Select(Node(a_, p1_));
  FocusList();
  SelectRow(0)->EditCaption();
  QLineEdit *editor = FormMain->ListViewEditor();
  ASSERT_TRUE(editor);
  editor->setText("renamed.txt");
  QTest::keyClick(editor, Qt::Key_Return);
  // Lets the closing of the editor finish, so that the checks below see the settled state.
  QCoreApplication::processEvents();
  EXPECT_FALSE(List()->isHidden());
  // -1 means that no scrap is shown: the Return that ended the edit did not also open the row.
  EXPECT_EQ(AppInf->ScrapIndex, -1);
  EXPECT_FALSE(FormMain->ListViewEditor());
  QString file, archive;
  // Scrap numbers start at 1, so list row 0 is scrap 1. The name comes back with its folder.
  ASSERT_TRUE(DM->spGetFileName(a_, p1_, 1, file, archive));
  EXPECT_EQ(file, files_ + "renamed.txt");

  // Opening a scrap shows it in place of the list, and its viewer takes the
  // focus (not the keyword pane, where typing would go into the keywords).
  Select(Node(a_, p1_));
  SelectRow(1);
  FocusList();
  FormMain->ListViewDblClick(List());
  EXPECT_TRUE(List()->isHidden());
  // Row 1 is scrap 2, hence "2/3" in the status text.
  EXPECT_EQ(AppInf->ScrapIndex, 2);
  EXPECT_EQ(FormMain->StatusPanel1->text(), " S：2/3");
  EXPECT_EQ(FormMain->LabelViewTop->text(), " p1 ( a.txt ) ");
  EXPECT_EQ(FormMain->focusWidget(), static_cast<QWidget *>(FormMain->BigViewText));
}

// Calls the edit handler itself. The text is passed by reference, and the handler writes the old
// name back into it when it refuses the new one; what it accepts goes to the database and the tree
// but never to the disk.
TEST_F(MainPane, RenamingInTheListStoresTheNameOnlyAndKeepsTheFile) {
  Select(Node(a_));
  QString s = "B2";
  FormMain->ListViewEdited(List()->Items()->Item(0), s);
  EXPECT_EQ(Node(b_)->text(0), "B2");
  EXPECT_EQ(DM->bkGetBookName(b_), "B2");

  Select(Node(a_, p1_));
  zy::TImageListItem *item = SelectRow(0); // b.txt
  const QString oldDate = item->SubItems().value(1);
  const int oldIcon = item->ImageIndex();
  s = QString();
  FormMain->ListViewEdited(item, s);
  // An empty name is refused: the old one comes back and nothing is stored.
  EXPECT_EQ(s, "b.txt");

  // A colon is no file-name character: the old name, and the edit again.
  s = "x:y.txt";
  FormMain->ListViewEdited(item, s);
  EXPECT_EQ(s, "b.txt");
  EXPECT_EQ(FormMain->StatusPanel0->text(), "ファイル名として無効な文字が含まれています。");
  // The edit opens again by way of the event loop, so events have to run before it is looked for.
  QCoreApplication::processEvents();
  ASSERT_TRUE(FormMain->ListViewEditor());
  QTest::keyClick(FormMain->ListViewEditor(), Qt::Key_Escape);

  s = "new.TXT"; // the same extension in other letters keeps the icon
  FormMain->ListViewEdited(item, s);
  QString file, archive;
  ASSERT_TRUE(DM->spGetFileName(a_, p1_, 1, file, archive));
  EXPECT_EQ(file, files_ + "new.TXT");
  // The file keeps its old name on the disk, and no file of the new name appears; only the record
  // has changed.
  EXPECT_TRUE(QFile::exists(files_ + "b.txt"));
  EXPECT_FALSE(QFile::exists(files_ + "new.TXT"));
  // A rename also sets the registration date anew. The old one was in 2023, so the texts must
  // differ.
  EXPECT_NE(item->SubItems().value(1), oldDate);
  double stamp = 0;
  EXPECT_TRUE(ParseDateTimeText(item->SubItems().value(1), stamp));
  EXPECT_EQ(item->ImageIndex(), oldIcon);
  s = "new.jpg";
  FormMain->ListViewEdited(item, s);
  // A different extension, unlike a change of letter case, does change the icon.
  EXPECT_EQ(item->ImageIndex(), DM->AssocIcon->IconIndexOf(".jpg"));

  // The tag list shows the new time in its own date column.
  FormMain->TabSetLeft->setCurrentIndex(1);
  zy::TZyTagItem *tag = FormMain->ZyTagCloud->TagItems()->FindTagItem("t");
  ASSERT_TRUE(tag);
  FormMain->ZyTagCloudTagItemClick(tag);
  // Tag "t" lists the page p1 and then its two tagged scraps, so row 2 is a.txt.
  ASSERT_EQ(List()->Items()->Count(), 3);
  item = List()->Items()->Item(2); // a.txt
  // In the tag list the date is sub-item 3, while in a page's list it is sub-item 1.
  const QString before = item->SubItems().value(3);
  s = "a2.txt";
  FormMain->ListViewEdited(item, s);
  EXPECT_NE(item->SubItems().value(3), before);
  EXPECT_TRUE(ParseDateTimeText(item->SubItems().value(3), stamp));
}

// A name longer than its column: the caption edit takes no more than the
// stored name holds (a scrap's folder counted), and a name the store refuses
// anyway leaves the node, the item and the database as they were, with the
// refusal shown.
TEST_F(MainPane, ListRenamesStopAtTheColumnLength) {
  // A scrap is stored with its whole path in one column, so the folder uses up part of the length.
  // With a limit of 255 and a folder of 40 characters, the edit would take 215.
  const int folderChars = zy::CharCount(files_);
  struct Case {
    QTreeWidgetItem *shown;
    int row;
    QTreeWidgetItem *node; // the renamed book's or page's tree node
    int maxChars;
    // Reads the name from the database at every call, so it can be compared before and after the
    // refused rename.
    std::function<QString()> stored;
  };
  const Case cases[] = {
      {Node(a_), 0, Node(b_), kNameColumnChars, [&] { return DM->bkGetBookName(b_); }},
      {Node(a_), 1, Node(a_, p1_), kNameColumnChars, [&] { return DM->pgGetPageName(a_, p1_); }},
      {Node(a_, p1_), 0, nullptr, kNameColumnChars - folderChars, [&] {
         QString file, archive;
         DM->spGetFileName(a_, p1_, 1, file, archive);
         // Cuts off the folder to leave what the caption shows.
         return file.mid(files_.size());
       }}};
  for (const Case &c : cases) {
    Select(c.shown);
    FocusList();
    zy::TImageListItem *item = SelectRow(c.row);
    const QString stored = c.stored();
    ASSERT_EQ(item->Caption(), stored);

    item->EditCaption();
    QLineEdit *editor = FormMain->ListViewEditor();
    ASSERT_TRUE(editor);
    editor->selectAll();
    // More characters than any limit here. The sign takes several bytes in UTF-8, so the size
    // check also shows that the limit counts characters, not bytes.
    editor->insert(QString(300, QChar(u'名')));
    EXPECT_EQ(editor->text().size(), c.maxChars) << stored.toStdString();
    // Dropping the edit keeps the stored name, so the second half starts from unchanged data.
    QTest::keyClick(editor, Qt::Key_Escape);

    const QString tooLong(c.maxChars + 1, QChar(u'x'));
    // Must exist before the name is set, because the refusal opens a modal message that waits for
    // an answer.
    DialogAnswerer answers({zy::mrOk});
    // Sets the name through the model, past the limit of the edit, so that the store itself has to
    // refuse it. The text is just one character too long.
    List()->ActiveView()->model()->setData(List()->ActiveView()->model()->index(c.row, 0), tooLong);
    ASSERT_EQ(answers.Texts.size(), 1) << stored.toStdString();
    EXPECT_TRUE(answers.Texts[0].contains("255 文字を超える名前は登録できません。"));
    EXPECT_EQ(item->Caption(), stored);
    EXPECT_EQ(c.stored(), stored);
    // Scraps have no node in the tree, so there is none to compare.
    if (c.node) {
      EXPECT_EQ(c.node->text(0), stored);
    }
  }
}

// ---- focus

TEST_F(MainPane, FocusedPaneFollowsTheActiveControl) {
  // GetFocusedPane decides from the focused widget together with what the window shows. The same
  // widget therefore gives different panes in the course of this test.
  Select(Node(a_, p1_));
  AppInf->KeywordWinVisible = true;
  FormMain->ShowKeywordWin(true);
  FormMain->MaskEditScrapNo->setEnabled(true);
  auto focus = [](QWidget *w) {
    w->setFocus();
    return FormMain->GetFocusedPane();
  };
  EXPECT_EQ(focus(FormMain->TreeView), fpTree);
  List()->ClearSelection();
  // With no row selected a command has nothing in the list to work on, and the tree counts as the
  // focused pane; once a row is selected it is the list.
  EXPECT_EQ(focus(List()->ActiveView()), fpTree);
  SelectRow(0);
  EXPECT_EQ(focus(List()->ActiveView()), fpList);
  EXPECT_EQ(focus(FormMain->MemoKeywordWin), fpKeyword);
  EXPECT_EQ(focus(FormMain->MaskEditScrapNo), fpNone);
  FormMain->ShowKeywordWin(false);
  EXPECT_EQ(focus(FormMain->MemoKeywordWin), fpTree);

  // A scrap shown: the view area, or an embedded viewer while the tree has
  // the focus.
  FormMain->SelectShow(a_, p1_, 1);
  ASSERT_TRUE(List()->isHidden());
  // The box gave fpNone while the list was shown; with a scrap in place of the list it gives the
  // viewer.
  EXPECT_EQ(focus(FormMain->MaskEditScrapNo), fpViewer);
  // Only the recorded type is changed, the scrap shown stays the same. The type alone decides
  // whether the focus on the tree counts as an embedded viewer.
  AppInf->ScrapType = cFTYPE_ID_HTM;
  EXPECT_EQ(focus(FormMain->TreeView), fpEmbedded);
  AppInf->ScrapType = cFTYPE_ID_TXT;
  EXPECT_EQ(focus(FormMain->TreeView), fpTree);

  // The tag cloud with a selected tag.
  FormMain->TabSetLeft->setCurrentIndex(1);
  QCoreApplication::processEvents();
  zy::TZyTagItem *tag = FormMain->ZyTagCloud->TagItems()->FindTagItem("u");
  ASSERT_TRUE(tag);
  QTest::mouseClick(tag->Label(), Qt::LeftButton);
  EXPECT_EQ(FormMain->GetFocusedPane(), fpTagCloud);
  FormMain->ZyTagCloud->ClearSelection();
  // The tag pane counts only while a tag is selected.
  EXPECT_EQ(FormMain->GetFocusedPane(), fpNone);
}

TEST_F(MainPane, AMenuOpenedFromTheKeyboardAimsAtThePaneLeft) {
  Select(Node(a_, p1_));
  FormMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain));
  // Alt or F10 gives the menu bar the focus while its menus are open.
  auto throughMenuBar = [](QWidget *w) {
    // The pane is focused first and the menu bar after it, so the answer can only come from what
    // the window remembers of the focus before the menu.
    w->setFocus();
    FormMain->ActionMainMenuBar->setFocus(Qt::MenuBarFocusReason);
    // Without this check the test would also pass if the menu bar never took the focus.
    EXPECT_EQ(FormMain->focusWidget(), FormMain->ActionMainMenuBar);
    return FormMain->GetFocusedPane();
  };
  EXPECT_EQ(throughMenuBar(FormMain->TreeView), fpTree);
  SelectRow(0);
  EXPECT_EQ(throughMenuBar(List()->ActiveView()), fpList);
}

// ---- the keyword pane

TEST_F(MainPane, KeywordsFollowThePageAndChangesAreOfferedForStoring) {
  // Set before the page is selected, so that selecting it brings the pane up with the page's
  // keywords.
  AppInf->KeywordWinVisible = true;
  Select(Node(a_, p1_));
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "k1");
  EXPECT_FALSE(FormMain->IsKeywordModified());
  // The second part of this splitter is the keyword pane; a size of 0 means that it is closed.
  const int shown = FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1);
  EXPECT_GT(shown, 0);

  FormMain->MemoKeywordWin->moveCursor(QTextCursor::End);
  FormMain->MemoKeywordWin->insertPlainText(" k2");
  EXPECT_TRUE(FormMain->IsKeywordModified());
  {
    // Leaving a page with changed keywords opens a question, so the answer must be ready before
    // the other node is selected.
    DialogAnswerer yes({DialogAnswerer::Answer(zy::mrYes)});
    Select(Node(a_, p2_));
    ASSERT_EQ(yes.Texts.size(), 1);
    EXPECT_TRUE(yes.Texts[0].contains("キーワードは、変更されています。"));
  }
  // The text goes to the page that was left, p1, although p2 is already the selected one.
  EXPECT_EQ(DM->pgGetKeyword(a_, p1_), "k1 k2");
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "");
  FormMain->MemoKeywordWin->insertPlainText("lost");
  {
    DialogAnswerer no({DialogAnswerer::Answer(zy::mrNo)});
    Select(Node(a_, p1_));
    EXPECT_EQ(no.Texts.size(), 1);
  }
  // After No, the text is dropped: p2 stays without keywords, and p1 shows what was stored before.
  EXPECT_EQ(DM->pgGetKeyword(a_, p2_), "");
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "k1 k2");

  // Its height is kept at every resize for the next showing; no page, no
  // pane.
  FormMain->resize(FormMain->width() + 20, FormMain->height() + 20);
  const int kept = FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1);
  EXPECT_EQ(AppInf->KeywordWinHeight, kept);
  FormMain->ShowKeywordWin(false);
  EXPECT_EQ(FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1), 0);
  FormMain->ShowKeywordWin(true);
  // Opening the pane again restores the kept height; having been closed at 0 does not overwrite
  // it.
  EXPECT_EQ(FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1), kept);
  Select(FormMain->TreeView->topLevelItem(0));
  FormMain->ShowKeywordWin(true);
  // The root has no keywords, so the pane stays closed even when it is asked for.
  EXPECT_EQ(FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1), 0);
}

// ---- the tag cloud pane

TEST_F(MainPane, TagTabListsTheItemsOfAClickedTagAndOpensThem) {
  // Starts with a scrap on the screen, so that switching to the tag tab has to put it away and
  // bring back an empty list.
  AppInf->KeywordWinVisible = true;
  FormMain->SelectShow(a_, p1_, 3); // a scrap is shown
  ASSERT_TRUE(List()->isHidden());

  FormMain->TabSetLeft->setCurrentIndex(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(FormMain->TreeView->isHidden());
  EXPECT_FALSE(FormMain->ScrollBoxTagCloudBase->isHidden());
  EXPECT_FALSE(List()->isHidden());
  EXPECT_EQ(AppInf->ScrapIndex, -1);
  EXPECT_EQ(List()->ColumnCount(), 6);
  EXPECT_EQ(List()->Items()->Count(), 0);
  EXPECT_EQ(FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1), 0);
  zy::TZyTagItems *tags = FormMain->ZyTagCloud->TagItems();
  ASSERT_EQ(tags->Count(), 2);
  // "t" counts the page and its two scraps, which makes 3; "u" is on book D alone.
  EXPECT_EQ(tags->FindTagItem("t")->Count, 3);
  EXPECT_EQ(tags->FindTagItem("u")->Count, 1);
  // The cloud is as high as its tags need at this width, so the scroll box around it can reach all
  // of them.
  EXPECT_EQ(FormMain->ZyTagCloud->height(),
            FormMain->ZyTagCloud->heightForWidth(FormMain->ZyTagCloud->width()));

  // The page first, then its two scraps; the status texts stay empty.
  QTest::mouseClick(tags->FindTagItem("t")->Label(), Qt::LeftButton);
  EXPECT_EQ(Captions(), QStringList({"p1", "b.txt", "a.txt"}));
  EXPECT_EQ(List()->Items()->Item(0)->SubItems().value(0), "ページ");
  EXPECT_EQ(List()->Items()->Item(1)->SubItems().value(0), "スクラップ");
  EXPECT_EQ(FormMain->StatusPanel1->text(), "");
  EXPECT_EQ(FormMain->LabelTreeTop->text(), "");

  // Opening a scrap of the list clears the tag and shows the scrap.
  SelectRow(2);
  FormMain->ListViewDblClick(List());
  EXPECT_EQ(FormMain->ZyTagCloud->ItemIndex(), -1);
  EXPECT_TRUE(List()->isHidden());
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_, p1_));
  // Row 2 of the tag list is a.txt, the second scrap of p1. The number shown is the scrap's place
  // in its page, not its row in this list.
  EXPECT_EQ(AppInf->ScrapIndex, 2);
  EXPECT_EQ(FormMain->StatusPanel1->text(), " S：2/3");

  // Back on the tree: its selection again, and the keyword pane.
  FormMain->TabSetLeft->setCurrentIndex(0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(FormMain->TreeView->isHidden());
  EXPECT_TRUE(FormMain->ScrollBoxTagCloudBase->isHidden());
  EXPECT_GT(FormMain->JvOutlookSplitterViewAndKeyword->sizes().value(1), 0);
  // The whole page is shown again with its count of 3, not the scrap "2/3" opened from the tag
  // list.
  EXPECT_EQ(FormMain->StatusPanel1->text(), " S：3");
}

// ---- the scrap-number box and the repeat buttons

TEST_F(MainPane, ScrapNumberBoxAndRepeatButtonsStepThroughThePage) {
  // With this view type, selecting a page shows its first scrap at once, as the assertion on
  // ScrapIndex confirms.
  AppInf->PageViewType = 0;
  Select(Node(a_, p1_));
  ASSERT_EQ(AppInf->ScrapIndex, 1);
  QLineEdit *box = FormMain->MaskEditScrapNo;
  EXPECT_EQ(box->text(), "1");
  // Puts a number into the box and presses Return; the result tells whether the key was taken.
  auto type = [box](const QString &text) {
    box->setText(text);
    return FormMain->MaskEditScrapNoKeyPress(Qt::Key_Return);
  };
  EXPECT_TRUE(type("7"));
  // The page has three scraps, so 7 is out of range: the key is taken, but the box goes back to
  // the number shown.
  EXPECT_EQ(box->text(), "1");
  EXPECT_TRUE(type("1"));
  EXPECT_EQ(AppInf->ScrapIndex, 1);
  // Spaces around the number do not matter.
  EXPECT_TRUE(type(" 3 "));
  EXPECT_EQ(AppInf->ScrapIndex, 3);
  // Digits are not taken here and so reach the box as ordinary typing.
  EXPECT_FALSE(FormMain->MaskEditScrapNoKeyPress(Qt::Key_5));

  // A click steps once, wrapping past the last scrap.
  zy::TZyRepeatSpeedBtn *next = FormMain->ZyRepeatSpeedBtnNextScrap;
  zy::TZyRepeatSpeedBtn *prior = FormMain->ZyRepeatSpeedBtnPriorScrap;
  next->setEnabled(true);
  prior->setEnabled(true);
  // From scrap 3 the next one is 1, and from 1 the prior one is 3.
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(AppInf->ScrapIndex, 1);
  QTest::mouseClick(prior, Qt::LeftButton);
  EXPECT_EQ(AppInf->ScrapIndex, 3);
  // Held, the box follows the counter; the scrap changes on release.
  QTest::mousePress(prior, Qt::LeftButton);
  // Long enough for the held button to start repeating, with the event loop running meanwhile.
  QTest::qWait(1000);
  EXPECT_NE(box->text(), "3");
  EXPECT_EQ(AppInf->ScrapIndex, 3);
  // Read before the release, since the release must open exactly the scrap whose number the box
  // showed last.
  const int shown = box->text().toInt();
  QTest::mouseRelease(prior, Qt::LeftButton);
  EXPECT_EQ(AppInf->ScrapIndex, shown);
}

// ---- the item clipboard

TEST(ClipNode, RecordRoundTripsInItsLayoutAndOtherLengthsAreRefused) {
  // Each field has its own value, so two fields written in the wrong order would show in the
  // bytes.
  const TClipNodeInfo record{kClipCut, 0x01020304u, -1, NewNodeInfo(cNODE_SCRAP, 7, 0x102, 300)};
  const QByteArray bytes = EncodeClipNode(record);
  ASSERT_EQ(bytes.size(), 28);
  // Seven numbers of four bytes each, the lowest byte first: 0x01020304 becomes 04030201, -1
  // becomes ffffffff, and 300, which is 0x12c, becomes 2c010000.
  EXPECT_EQ(bytes.toHex(), "01000000"
                           "04030201"
                           "ffffffff"
                           "02000000"
                           "07000000"
                           "02010000"
                           "2c010000");
  TClipNodeInfo back;
  ASSERT_TRUE(DecodeClipNode(bytes, back));
  EXPECT_EQ(back, record);
  // One byte short, one byte too many, and nothing at all. The length must match exactly, and a
  // refused record leaves the caller's variable as it was.
  for (const QByteArray &bad : {bytes.left(27), bytes + '\0', QByteArray()}) {
    TClipNodeInfo untouched;
    EXPECT_FALSE(DecodeClipNode(bad, untouched)) << bad.size();
    EXPECT_EQ(untouched, TClipNodeInfo());
  }
}

// Another program may put any 28 bytes under the format: only a cut or copy
// of an item with ids the database gives out is taken.
TEST(ClipNode, RecordsNamingNoItemAreRefused) {
  // All of these are encoded in full length, so each is refused for its values and not for its
  // size.
  const struct {
    const char *what;
    TClipNodeInfo record;
  } cases[] = {
      {"no operation", {0, 0, -1, NewNodeInfo(cNODE_BOOK, 1, -1, -1)}},
      {"operation 3", {3, 0, -1, NewNodeInfo(cNODE_BOOK, 1, -1, -1)}},
      {"list row -2", {kClipCopy, 0, -2, NewNodeInfo(cNODE_BOOK, 1, -1, -1)}},
      {"the root", {kClipCopy, 1, -1, NewNodeInfo(cNODE_ROOT, -1, -1, -1)}},
      {"kind 3", {kClipCopy, 0, 0, NewNodeInfo(3, 1, 1, 1)}},
      {"book -5", {kClipCut, 0, 0, NewNodeInfo(cNODE_BOOK, -5, -1, -1)}},
      {"book with a page", {kClipCut, 0, 0, NewNodeInfo(cNODE_BOOK, 1, 2, -1)}},
      {"page -1", {kClipCut, 0, 0, NewNodeInfo(cNODE_PAGE, 1, -1, -1)}},
      {"page with a scrap", {kClipCut, 0, 0, NewNodeInfo(cNODE_PAGE, 1, 1, 1)}},
      {"scrap -1: the whole page", {kClipCut, 0, 0, NewNodeInfo(cNODE_SCRAP, 1, 1, -1)}},
      {"scrap 0", {kClipCut, 0, 0, NewNodeInfo(cNODE_SCRAP, 1, 1, 0)}},
      {"scrap of page -3", {kClipCut, 0, 0, NewNodeInfo(cNODE_SCRAP, 1, -3, 1)}},
  };
  for (const auto &c : cases) {
    TClipNodeInfo untouched;
    EXPECT_FALSE(DecodeClipNode(EncodeClipNode(c.record), untouched)) << c.what;
    EXPECT_EQ(untouched, TClipNodeInfo()) << c.what;
  }
  // The lowest ids that are accepted: book 0 and page 0, but scrap 1, since scraps are counted
  // from 1. The row 4 marks a record taken from a list.
  const TClipNodeInfo fromList{kClipCopy, 0, 4, NewNodeInfo(cNODE_SCRAP, 0, 0, 1)};
  TClipNodeInfo back;
  EXPECT_TRUE(DecodeClipNode(EncodeClipNode(fromList), back));
  EXPECT_EQ(back, fromList);
}

// The record is a cut of scrap -1, which would stand for the whole page. If it were accepted, the
// paste on p2 would take all the scraps away from p1.
TEST_F(MainPane, AScrapRecordOfNoScrapMovesNothing) {
  const int before = DM->spGetScrapCount(a_, p1_);
  ASSERT_GT(before, 0);
  auto *data = new QMimeData;
  data->setData(AppInf->ClipboardFormat,
                EncodeClipNode({kClipCut, 0, 0, NewNodeInfo(cNODE_SCRAP, a_, p1_, -1)}));
  // The clipboard takes ownership of the data object, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  FormMain->TreeView->setFocus();
  Select(Node(a_, p2_));
  EXPECT_FALSE(FormMain->CanPaste());
  // Called although CanPaste is false, because pasting has to refuse the record by itself as well.
  FormMain->PasteItems();
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), before);
}

TEST_F(MainPane, AShortRecordOnTheClipboardIsNoItem) {
  Select(Node(a_));
  FormMain->TreeView->setFocus();
  FormMain->CutCopyTreeItem(kClipCopy);
  TClipNodeInfo record;
  ASSERT_TRUE(FormMain->GetClipNode(record));
  EXPECT_EQ(record.NodeInfo, NewNodeInfo(cNODE_BOOK, a_, -1, -1));
  Select(FormMain->TreeView->topLevelItem(0));
  // The complete record can be pasted onto the root, so the refusal below comes from the missing
  // byte alone.
  EXPECT_TRUE(FormMain->CanPaste());

  auto *data = new QMimeData;
  data->setData(AppInf->ClipboardFormat, EncodeClipNode(record).left(27));
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_FALSE(FormMain->GetClipNode(record));
  EXPECT_FALSE(FormMain->CanPaste());
  FormMain->PasteItems(); // nothing happens
  // The root still has its two books, A and D.
  EXPECT_EQ(FormMain->TreeView->topLevelItem(0)->childCount(), 2);
}

// A copy can be pasted repeatedly: the clipboard keeps the record and the source page stays whole.
// Each copy brings the scraps and the keywords along.
TEST_F(MainPane, CopiedPagePastesIntoTwoBooksAndStaysOnTheClipboard) {
  FormMain->TreeView->setFocus();
  Select(Node(a_, p1_));
  EXPECT_TRUE(FormMain->CanCutCopy());
  FormMain->CutCopyTreeItem(kClipCopy);
  Select(FormMain->TreeView->topLevelItem(0));
  EXPECT_FALSE(FormMain->CanPaste()); // the root takes books only
  for (int book : {d_, b_}) {
    Select(Node(book));
    ASSERT_TRUE(FormMain->CanPaste());
    FormMain->PasteItems();
    // D already has q1, so the copy becomes its page 2; B was empty, so there it is page 1.
    const int copy = DM->pgGetPageCount(book) == 2 ? 2 : 1;
    EXPECT_EQ(DM->pgGetPageName(book, copy), "p1");
    EXPECT_EQ(DM->spGetScrapCount(book, copy), 3);
    EXPECT_EQ(DM->pgGetKeyword(book, copy), "k1");
    EXPECT_TRUE(Node(book, copy)) << book;
  }
  TClipNodeInfo record;
  EXPECT_TRUE(FormMain->GetClipNode(record));
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 3);
}

// Cutting only marks the node; the book moves when it is pasted. The moved book gets a new id in
// the database, while the tree keeps the same node, so b_ no longer names it afterwards.
TEST_F(MainPane, CutBookMovesWithItsPagesAndEmptiesTheClipboard) {
  FormMain->TreeView->setFocus();
  TPageItem page;
  page.Dto.PageName = "pb";
  DM->pgAddPage(page, b_);
  QTreeWidgetItem *pageNode = FormMain->AddPageNode(Node(b_), page);
  Select(Node(b_));
  FormMain->CutCopyTreeItem(kClipCut);
  EXPECT_TRUE(Node(b_)->data(0, kCutMarkRole).toBool());
  // A second cut takes the mark from the first.
  Select(Node(d_));
  FormMain->CutCopyTreeItem(kClipCut);
  EXPECT_FALSE(Node(b_)->data(0, kCutMarkRole).toBool());
  Select(Node(b_));
  FormMain->CutCopyTreeItem(kClipCut);
  // Held as a pointer, because after the paste the node can no longer be found by its old id.
  QTreeWidgetItem *moved = Node(b_);

  Select(Node(d_));
  FormMain->PasteItems();
  EXPECT_EQ(moved->parent(), Node(d_));
  const int newId = TFormMain::NodeInfoOf(moved).BookId;
  EXPECT_NE(newId, b_);
  EXPECT_EQ(DM->bkGetChildCount(d_), 1);
  EXPECT_EQ(DM->bkGetChildCount(a_), 0);
  EXPECT_EQ(DM->pgGetPageName(newId, 1), "pb");
  // The page nodes below carry the book's id too, and they must follow it; otherwise they would
  // look up a book that is no longer there.
  EXPECT_EQ(TFormMain::NodeInfoOf(pageNode).BookId, newId);
  EXPECT_FALSE(moved->data(0, kCutMarkRole).toBool());
  TClipNodeInfo record;
  EXPECT_FALSE(FormMain->GetClipNode(record));
  EXPECT_FALSE(FormMain->CanPaste());

  // A book never goes below itself; onto the root it goes last.
  Select(Node(d_));
  FormMain->CutCopyTreeItem(kClipCut);
  // `moved` now lies inside D, so pasting D here would put the book below itself.
  Select(moved);
  {
    DialogAnswerer ok({DialogAnswerer::Answer(zy::mrOk)});
    FormMain->PasteItems();
    ASSERT_EQ(ok.Texts.size(), 1);
    EXPECT_TRUE(ok.Texts[0].contains("自ブックの子、孫ブックへの貼り付けはできません。"));
  }
  Select(Node(a_));
  FormMain->CutCopyTreeItem(kClipCut);
  QTreeWidgetItem *root = FormMain->TreeView->topLevelItem(0);
  Select(root);
  FormMain->PasteItems();
  EXPECT_EQ(root->child(root->childCount() - 1)->text(0), "A");
}

// With the list focused, the paste goes to the page selected in the list, not to the book selected
// in the tree.
TEST_F(MainPane, ScrapCutInAListMovesToAPageOfAnotherBooksList) {
  Select(Node(a_, p1_));
  FocusList();
  zy::TImageListItem *item = SelectRow(0);
  EXPECT_TRUE(FormMain->CanCutCopy());
  FormMain->CutCopyListItem(kClipCut);
  // Like a node in the tree, a cut item in the list is only marked until it is pasted.
  EXPECT_TRUE(item->Cut());

  Select(Node(d_));
  FocusList();
  SelectRow(0); // q1
  ASSERT_TRUE(FormMain->CanPaste());
  FormMain->PasteItems();
  // b.txt has left p1, 3 down to 2, and joined d.txt on q1, 1 up to 2.
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 2);
  EXPECT_EQ(DM->spGetScrapCount(d_, q1_), 2);
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(d_));
  // Four columns are the layout of a book's list: the view stays on D and does not jump to the
  // page pasted into.
  EXPECT_EQ(List()->ColumnCount(), 4);

  // Onto its own page: refused.
  Select(Node(d_, q1_));
  FocusList();
  SelectRow(1);
  FormMain->CutCopyListItem(kClipCopy);
  FormMain->PasteItems();
  // A paste that has nowhere new to go is reported in the status bar, with no message to answer.
  EXPECT_EQ(FormMain->StatusPanel0->text(), "貼り付け先が同一です。");
  EXPECT_EQ(DM->spGetScrapCount(d_, q1_), 2);
}

// ---- drops from other programs

TEST_F(MainPane, DroppedFilesBecomeScrapsOfThePageTheConfirmationNames) {
  // DropItems takes a flag for text, the text, the files and the place in the window. Files go
  // through two dialogs in turn, the confirmation and then the page dialog, and the scripts answer
  // them in that order.
  const QStringList two{files_ + "e.txt", files_ + "f.txt"};
  Select(Node(a_, p2_));
  {
    QStringList rows;
    DialogAnswerer script({DropMode(1), PageDialog(true, &rows)});
    FormMain->DropItems(false, {}, two, OnNode(Node(a_, p2_)));
    EXPECT_EQ(script.Titles.value(0), "スクラップファイル登録確認");
    // p2 had no scraps, so the page dialog lists just the two files, in the order they were
    // dropped.
    EXPECT_EQ(rows, two);
  }
  EXPECT_EQ(DM->spGetScrapCount(a_, p2_), 2);

  // On a book node, a new page; cancelled, it goes again.
  Select(Node(a_, p1_));
  {
    DialogAnswerer script({DropMode(2), PageDialog(false)});
    FormMain->DropItems(false, {}, two, OnNode(Node(d_)));
  }
  // The page made for this drop is removed again from both the database and the tree, and the book
  // stays selected.
  EXPECT_EQ(DM->pgGetPageCount(d_), 1);
  EXPECT_EQ(Node(d_)->childCount(), 1);
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(d_));
  {
    DialogAnswerer script({DropMode(2), PageDialog(true)});
    FormMain->DropItems(false, {}, two, OnNode(Node(d_)));
  }
  ASSERT_EQ(DM->pgGetPageCount(d_), 2);
  // Nothing was typed in the page dialog, so the page keeps the name it was created with.
  EXPECT_EQ(DM->pgGetPageName(d_, 2), "新しいページ");
  EXPECT_EQ(DM->spGetScrapCount(d_, 2), 2);
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(d_, 2));

  // The confirmation cancelled: nothing.
  {
    DialogAnswerer script({DropMode(-1)});
    FormMain->DropItems(false, {}, two, OnNode(Node(a_, p2_)));
    // Only the confirmation appeared; the page dialog was never opened.
    EXPECT_EQ(script.Titles.size(), 1);
  }
  EXPECT_EQ(DM->spGetScrapCount(a_, p2_), 2);
}

// What is dropped and where decides the outcome: a folder stops the whole drop, text goes only
// into the keyword pane, and a web address is treated as a file even over that pane.
TEST_F(MainPane, DroppedFoldersTextAndAddressesAreHandledByKind) {
  Select(Node(a_, p1_));
  {
    DialogAnswerer script({DialogAnswerer::Answer(zy::mrOk)});
    FormMain->DropItems(false, {}, {files_ + "a.txt", dbFolder_}, OnNode(Node(a_, p1_)));
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_TRUE(script.Texts[0].contains("ディレクトリはドロップできません。"));
  }
  // Text goes into the keyword pane at its caret, and nowhere else.
  AppInf->KeywordWinVisible = true;
  FormMain->ShowKeywordWin(true);
  FormMain->MemoKeywordWin->moveCursor(QTextCursor::End);
  const QPoint memo =
      FormMain->MemoKeywordWin->mapTo(FormMain, FormMain->MemoKeywordWin->rect().center());
  FormMain->DropItems(true, " dropped", {}, memo);
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "k1 dropped");
  {
    DialogAnswerer none;
    // Over the tree, plain text has no effect: no dialog opens and the keywords stay as they were.
    FormMain->DropItems(true, "plain", {}, OnNode(Node(a_, p1_)));
    EXPECT_TRUE(none.Titles.isEmpty());
  }
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "k1 dropped");
  // A web address is offered as a scrap, as a file would be.
  {
    QStringList rows;
    DialogAnswerer script({DropMode(1), PageDialog(false, &rows)});
    FormMain->DropItems(true, "http://example.invalid/page\n", {}, memo);
    // p1 already fills rows 0 to 2, so the address is row 3. It is listed without the line end it
    // was dropped with.
    EXPECT_EQ(rows.value(3), "http://example.invalid/page");
  }
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 3);
  EXPECT_TRUE(FormMain->IsKeywordModified());
  FormMain->LoadKeyword(true); // nothing left to offer when closing
}

TEST_F(MainPane, DragsOverTheWindowAreCopiesUnlessTheWindowCannotTakeThem) {
  QMimeData files;
  // The drag carries the file both as an address and as plain text.
  files.setUrls({QUrl::fromLocalFile(files_ + "a.txt")});
  files.setText(files_ + "a.txt");
  QMimeData text;
  text.setText("words");
  QMimeData internal;
  // The data is empty: the presence of the format is enough to mark a drag that began inside the
  // program.
  internal.setData(kNodeDragFormat, {});
  auto effect = [](const QMimeData *data) {
    // Starts as a move, which is none of the expected answers, so each result must have been set
    // by the handler.
    Qt::DropAction e = Qt::MoveAction;
    FormMain->DropTargetDragOver(data, Qt::NoModifier, e, QPoint(1, 1));
    return e;
  };
  EXPECT_EQ(effect(&files), Qt::CopyAction);
  EXPECT_EQ(effect(&text), Qt::CopyAction);
  EXPECT_EQ(effect(&internal), Qt::IgnoreAction);
  // While a dialog is open, and likewise on the tag tab further on, the window takes no files.
  FormMain->InModal = true;
  EXPECT_EQ(effect(&files), Qt::IgnoreAction);
  FormMain->InModal = false;
  FormMain->TabSetLeft->setCurrentIndex(1);
  EXPECT_EQ(effect(&files), Qt::IgnoreAction);
  FormMain->TabSetLeft->setCurrentIndex(0);
  QCoreApplication::processEvents();

  // A real drop on the window: answered first, confirmed afterwards.
  Select(Node(a_, p2_));
  const QPoint at = OnNode(Node(a_, p2_));
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(FormMain, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
  // Set up before the drop is sent, although its dialogs open only later, from the event loop.
  DialogAnswerer script({DropMode(1), PageDialog(true)});
  QCoreApplication::sendEvent(FormMain, &drop);
  // No dialog has opened by the time the event returns, so the program that started the drag is
  // not kept waiting.
  EXPECT_TRUE(script.Titles.isEmpty());
  // Up to 250 waits of 20 ms, about five seconds. The waiting runs the event loop, in which the
  // dialogs open and are answered, and it ends as soon as the scrap is stored.
  for (int i = 0; i < 250 && DM->spGetScrapCount(a_, p2_) != 1; ++i)
    QTest::qWait(20);
  EXPECT_EQ(DM->spGetScrapCount(a_, p2_), 1);
  EXPECT_EQ(script.Titles.value(0), "スクラップファイル登録確認");
}

} // namespace
