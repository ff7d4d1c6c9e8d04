// Every report list on a 1024x768 screen and in a window 640 pixels wide,
// with English and Japanese names (run in both languages): types, dates and
// sizes show whole and in sight, names and paths give up width first and
// keep their ends, and dialogs open sized for their rows within the screen.
// With ZY_SHOT_DIR set, each list's window is saved there as a picture.

#include "DialogFixture.h"
#include "MainFixture.h"
#include "QVColumnFit.h"
#include "QVFindItem.h"
#include "QVMain.h"
#include "QVPageProp.h"
#include "QVSelectArcFile.h"
#include "QVSortItem.h"
#include "QVView.h"
#include "TextFitFixture.h"
#include "lib/archive/ZyArcFileListView.h"
#include "lib/platform/FontSubstitutes.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVCommon.h"
#include "src/db/QVScrapDao.h"
#include "src/db/QVScrapItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

QString U(const char *utf8) {
  return QString::fromUtf8(utf8);
}

// Scraps of long English and Japanese names, in archives of one name.
struct TScrapRow {
  const char *file;
  int type;
  const char *archive;
};
const TScrapRow kScraps[] = {
    {"/home/user/files/reports/2026/Quarterly report of the north region sales for the year "
     "2026.xlsx",
     cFTYPE_ID_PNG, "/home/user/archives/2026/quarterly/north-region-reports.zip"},
    {"/home/user/files/資料/二〇二六年度 プロジェクト・アルファ 第十二回 定例会議 議事録.txt",
     cFTYPE_ID_TXT, "/home/user/archives/2026/quarterly/north-region-reports.tar.gz"},
    {"/home/user/files/a.txt", cFTYPE_ID_TXT, ""},
};
const char kBook[] = "資料 Research collection of the north region";
const char kPage[] = "二〇二六年度 第十二回 定例会議 meeting minutes";
const char kTag[] = "スクラップ";

void SaveShot(QWidget *window, const char *name) {
  const QByteArray dir = qgetenv("ZY_SHOT_DIR");
  if (dir.isEmpty())
    return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  window->grab().save(QString::fromLocal8Bit(dir) + '/' + name + ".png");
}

// The window inside the screen's work area.
QStringList ScreenProblems(const QWidget *window) {
  const QRect work = window->screen()->availableGeometry();
  if (window->frameGeometry().width() > work.width())
    return {QStringLiteral("window %1 wide on a %2 screen")
                .arg(window->frameGeometry().width())
                .arg(work.width())};
  return {};
}

// The report's problems: its whole columns (types, dates, sizes) and what
// lies before them show in sight; names and paths are cut only keeping
// their ends; with room (roomy) every name shows whole.
QStringList ListProblems(const QTreeView *view, const QList<int> &whole, const QList<int> &names,
                         bool roomy) {
  QStringList problems;
  int last = 0;
  for (int c : whole) {
    problems += WholeCellProblems(view, c);
    last = std::max(last, c);
  }
  QList<int> inSight;
  for (int c = 0; c <= last; ++c)
    inSight << c;
  problems += InSightProblems(view, inSight);
  for (int c : names)
    problems +=
        roomy ? FileNameProblems(view, c) + InSightProblems(view, {c}) : NameCutProblems(view, c);
  return problems + HeaderProblems(view);
}

// An empty column holds no more width than its caption (with a sort mark)
// takes while a cell of the names column is cut.
QStringList EmptyColumnProblems(QTreeView *view, int empty, int names) {
  const QAbstractItemModel *model = view->model();
  bool cut = false;
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
    if (!model->index(row, empty, view->rootIndex()).data().toString().isEmpty())
      return {QStringLiteral("column %1 is not empty").arg(empty)};
    cut = cut || IsCellCut(view, model->index(row, names, view->rootIndex()));
  }
  QHeaderView *header = view->header();
  const bool shown = header->isSortIndicatorShown();
  header->setSortIndicatorShown(true);
  const int caption = header->sectionSizeHint(empty);
  header->setSortIndicatorShown(shown);
  if (cut && view->columnWidth(empty) > caption)
    return {QStringLiteral("empty column %1 keeps %2 pixels beside cut names; its caption takes %3")
                .arg(empty)
                .arg(view->columnWidth(empty))
                .arg(caption)};
  return {};
}

#define EXPECT_NO_PROBLEMS(problems)                                                               \
  do {                                                                                             \
    const QStringList found = (problems);                                                          \
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();                                \
  } while (false)

// ---- the main window's lists

class MainListOnASmallScreen : public MainFixture {
protected:
  void SetUp() override {
    MainFixture::SetUp();
    ASSERT_EQ(QApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
    DM->CreateDatabase(dbFolder_, true);
    book_ = AddBook(U(kBook));
    page_ = AddPage(book_, U(kPage));
    int id = 0;
    for (const TScrapRow &s : kScraps) {
      TScrapItem item;
      item.Dto.FileName = U(s.file);
      item.Dto.ArcFileName = U(s.archive);
      item.Dto.FileType = s.type;
      item.Dto.DateTime = 46369.86; // 2026/12/13 20:38:24
      DM->ScrapDao->InsertItem(item, book_, page_);
      DM->AddTag(book_, page_, ++id, U(kTag));
    }
    DM->AddTag(book_, page_, -1, U(kTag));
    DM->AddTag(book_, -1, -1, U(kTag));
    ASSERT_TRUE(StartShown());
    List()->SetViewStyle(zy::ivsReport);
  }

  zy::TImageListView *List() { return FormMain->ListView; }
  QTreeView *Report() { return List()->ReportWidget(); }
  void Select(int book, int page = -1) {
    QTreeWidgetItem *node =
        book < 0 ? FormMain->TreeView->topLevelItem(0) : FormMain->FindNode(book, page);
    ASSERT_TRUE(node);
    FormMain->TreeView->setCurrentItem(node);
  }
  void ResizeTo(int width) {
    const QRect work = FormMain->screen()->availableGeometry();
    const int frame = FormMain->frameGeometry().width() - FormMain->width();
    FormMain->resize(std::min(width, work.width() - frame), work.height() - 60);
    QApplication::processEvents();
  }

  int book_ = -1, page_ = -1;
};

TEST_F(MainListOnASmallScreen, PageBookAndTagListsKeepTypesAndDatesInSight) {
  ASSERT_TRUE(zy::InstallFontSubstitutes());
  for (int width : {1024, 640}) {
    SCOPED_TRACE(width);
    const bool roomy = width == 1024;
    ResizeTo(width);
    // A page's scraps: file, type, date, archive, tags.
    Select(book_, page_);
    ASSERT_EQ(Report()->model()->rowCount(), 3);
    QApplication::processEvents();
    EXPECT_NO_PROBLEMS(ListProblems(Report(), {1, 2}, {0, 3}, roomy));
    if (roomy)
      SaveShot(FormMain, "main-page-list");
    // The root's books: name, kind, keywords, tags.
    Select(-1);
    QApplication::processEvents();
    EXPECT_NO_PROBLEMS(ListProblems(Report(), {1}, {0}, roomy));
    // A tag's items: name, kind, keywords, type, date, archive.
    FormMain->TabSetLeft->setCurrentIndex(1);
    zy::TZyTagItem *tag = FormMain->ZyTagCloud->TagItems()->FindTagItem(U(kTag));
    ASSERT_TRUE(tag);
    FormMain->ZyTagCloudTagItemClick(tag);
    ASSERT_EQ(List()->ColumnCount(), 6);
    QApplication::processEvents();
    EXPECT_NO_PROBLEMS(ListProblems(Report(), {1, 3, 4}, {0, 5}, false));
    // The keywords are empty: while names are cut, their column is no
    // wider than its caption.
    EXPECT_NO_PROBLEMS(EmptyColumnProblems(Report(), 2, 0));
    if (roomy)
      SaveShot(FormMain, "main-tag-list");
    FormMain->TabSetLeft->setCurrentIndex(0);
  }
}

// A name longer than the tree pane is wide ends in an ellipsis at the pane's
// edge.
TEST_F(MainListOnASmallScreen, TheTreeCutsLongNamesWithAnEllipsis) {
  ResizeTo(640);
  Select(book_, page_);
  QApplication::processEvents();
  TQVTreeView *tree = FormMain->TreeView;
  ASSERT_LT(tree->viewport()->width(), 200);
  QTreeWidgetItem *node = FormMain->FindNode(book_, -1);
  const QRect cell = tree->visualItemRect(node);
  EXPECT_LE(cell.right(), tree->viewport()->width());
  EXPECT_NE(tree->textElideMode(), Qt::ElideNone);
  SaveShot(FormMain, "main-tree-640");
}

// A question over the main window: Escape answers its safe choice.
TEST_F(MainListOnASmallScreen, AQuestionAnswersNoToEscape) {
  ResizeTo(1024);
  int answer = -1;
  EXPECT_TRUE(WithModal(
      [&] {
        answer = zy::FormMessageDlg(FormMain, QVMessage(65124, {U(kScraps[1].file)}),
                                    zy::mtConfirmation, 0, zy::mbYes | zy::mbNo);
      },
      [&](QWidget *box) {
        EXPECT_NO_PROBLEMS(ScreenProblems(box));
        SaveShot(box, "question-box");
        QTest::keyClick(box, Qt::Key_Escape);
      }));
  EXPECT_EQ(answer, zy::mrNo);
}

// A damaged PDF: the status bar names the file and the cause.
TEST_F(MainListOnASmallScreen, ADamagedPdfSaysSoInTheStatusBar) {
  ResizeTo(1024);
  const QString pdf = dbFolder_ + U("/2026年度 議事録.pdf");
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.4 damaged");
  file.close();
  const int page = AddPage(book_, "PDF");
  TScrapItem item;
  item.Dto.FileName = pdf;
  item.Dto.FileType = cFTYPE_ID_PDF;
  item.Dto.DateTime = 46369.86;
  DM->ScrapDao->InsertItem(item, book_, page);
  AppInf->PdfInstalled = true;
  AppInf->AcrobatVersion = 5;
  Select(book_, page_);
  FormMain->ListView->hide();
  AppInf->SetCurrent(book_, page, 1);
  EXPECT_FALSE(ShowPage(book_, page, 1, false));
  QApplication::processEvents();
  EXPECT_EQ(FormMain->StatusPanel0->text(), QVMessage(65138, {pdf, QVMessage(65141)}));
  SaveShot(FormMain, "damaged-pdf");
}

// The file dialog's sizes, types and dates show whole, its names whole while
// there is room.
TEST_F(MainListOnASmallScreen, FileDialogDetails) {
  const QString folder = dbFolder_ + "/picked";
  QDir().mkpath(folder);
  const struct {
    const char *name;
    qint64 size;
  } files[] = {{"Quarterly report of the north region sales for the year 2026.xlsx", 11776},
               {"二〇二六年度 プロジェクト・アルファ 議事録.txt", 2621440},
               {"a.txt", 123},
               // A type of many words in every language.
               {"Minutes.potx", 4096}};
  for (const auto &f : files) {
    QFile file(folder + '/' + U(f.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(f.size));
  }
  QFileDialog *dialog = FormMain->OpenDialog();
  dialog->setViewMode(QFileDialog::Detail);
  dialog->setNameFilter("*");
  dialog->setDirectory(folder);
  dialog->resize(1000, 500);
  dialog->show();
  QTreeView *view = dialog->findChild<QTreeView *>("treeView");
  ASSERT_TRUE(view);
  const auto sized = [view] {
    const QAbstractItemModel *model = view->model();
    if (model->rowCount(view->rootIndex()) != 4)
      return false;
    for (int row = 0; row < 4; ++row)
      if (model->index(row, 1, view->rootIndex()).data().toString().isEmpty())
        return false;
    return true;
  };
  ASSERT_TRUE(QTest::qWaitFor(sized, 30000));
  QApplication::processEvents();
  EXPECT_NO_PROBLEMS(ListProblems(view, {1, 2, 3}, {0}, true));
  SaveShot(dialog, "file-dialog");
  // Narrow, the type gives up width before the names: they keep twelve
  // characters or so, with their ends.
  dialog->resize(640, 500);
  QApplication::processEvents();
  EXPECT_NO_PROBLEMS(ListProblems(view, {1, 3}, {0, 2}, false));
  const int name = view->columnWidth(0);
  EXPECT_GE(name, view->columnWidth(2));
  // The short names show whole beside the long type, which is cut.
  const QAbstractItemModel *model = view->model();
  int shortNames = 0;
  for (int row = 0; row < 4; ++row) {
    const QModelIndex cell = model->index(row, 0, view->rootIndex());
    const QString file = cell.data().toString();
    if (file != "a.txt" && file != "Minutes.potx")
      continue;
    ++shortNames;
    EXPECT_FALSE(IsCellCut(view, cell)) << file.toStdString();
    if (file == "Minutes.potx") {
      EXPECT_TRUE(IsCellCut(view, model->index(row, 2, view->rootIndex())))
          << model->index(row, 2, view->rootIndex()).data().toString().toStdString() << " in "
          << view->columnWidth(2) << " px";
    }
  }
  EXPECT_EQ(shortNames, 2);
  dialog->hide();
}

// ---- the dialogs

class DialogsOnASmallScreen : public DialogFixture {
protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_EQ(QApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
    ASSERT_TRUE(zy::InstallFontSubstitutes());
    MakeCurrentPage(U(kBook), U(kPage));
    for (const TScrapRow &s : kScraps)
      AddScrap(book_, page_, U(s.file), s.type, U(s.archive), 46369.86);
    // The dialogs' owner is on screen, as the main window is.
    main_->form.show();
  }

  // The dialog made 640 pixels wide, and as narrow as it may be (where its
  // least width has room for the columns at all).
  static void ExpectNarrowed(QWidget *dialog, const QTreeView *list, const QList<int> &whole,
                             const QList<int> &names, bool least = true) {
    for (int width : least ? QList<int>{640, dialog->minimumWidth()} : QList<int>{640}) {
      SCOPED_TRACE(width);
      dialog->resize(width, dialog->height());
      QApplication::processEvents();
      EXPECT_NO_PROBLEMS(ListProblems(list, whole, names, false));
    }
  }
};

TEST_F(DialogsOnASmallScreen, SearchResults) {
  TFormFind find(&main_->form);
  find.show();
  find.PageControlFind->setCurrentWidget(find.TabSheetFindScrap);
  find.ZyComboBoxFindScrap->setEditText("/");
  find.ButtonExecFindClick();
  QTreeView *list = find.ListViewFindResult;
  ASSERT_EQ(list->model()->rowCount(), 3);
  QApplication::processEvents();
  // Its rows are wider than the screen: the window takes the screen's width.
  EXPECT_NO_PROBLEMS(ScreenProblems(&find));
  EXPECT_GT(find.frameGeometry().width(), 1000);
  EXPECT_NO_PROBLEMS(ListProblems(list, {1, 2}, {0, 3, 4, 5}, false));
  SaveShot(&find, "search-results");
  ExpectNarrowed(&find, list, {1, 2}, {0, 3, 4, 5});
}

TEST_F(DialogsOnASmallScreen, PageDialog) {
  TFormPageProperty form(&main_->form);
  FormPageProperty = &form;
  form.StartPage = 2;
  form.FormShow();
  form.show();
  QApplication::processEvents();
  QTreeView *list = form.ListViewScrapFiles;
  ASSERT_EQ(list->model()->rowCount(), 3);
  // Opened as wide as its rows need: every name whole.
  EXPECT_NO_PROBLEMS(ScreenProblems(&form));
  EXPECT_NO_PROBLEMS(ListProblems(list, {1, 2}, {0, 3}, true));
  SaveShot(&form, "page-dialog");
  ExpectNarrowed(&form, list, {1, 2}, {0, 3});
  form.reject();
  // Opened again by a command, confirmed, and opened once more: as wide as
  // at first.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    form.StartPage = 1 + opening;
    EXPECT_TRUE(WithModal([&] { form.exec(); },
                          [&](QWidget *) {
                            form.PageControl->setCurrentWidget(form.TabSheetScrapSetup);
                            QApplication::processEvents();
                            EXPECT_NO_PROBLEMS(ScreenProblems(&form));
                            EXPECT_NO_PROBLEMS(ListProblems(list, {1, 2}, {0, 3}, true));
                            if (opening == 1)
                              SaveShot(&form, "page-dialog-second");
                            if (opening == 0)
                              form.ButtonOKClick();
                            else
                              form.reject();
                          }));
  }
  FormPageProperty = nullptr;
}

TEST_F(DialogsOnASmallScreen, SortDialog) {
  TFormSort sort(&main_->form);
  sort.PageSelected = 1;
  sort.show();
  QApplication::processEvents();
  QTreeView *list = sort.ListViewScrap;
  ASSERT_EQ(list->model()->rowCount(), 3);
  EXPECT_NO_PROBLEMS(ScreenProblems(&sort));
  EXPECT_NO_PROBLEMS(ListProblems(list, {1, 2}, {0, 3}, true));
  SaveShot(&sort, "sort-dialog");
  ExpectNarrowed(&sort, list, {1, 2}, {0, 3});
}

// A file that is no archive: the picker says so above its empty list.
TEST_F(DialogsOnASmallScreen, NotAnArchive) {
  PickerPlacement = TPickerPlacement();
  const QString fake = TempDir("fake") + U("/2026年度 資料.zip");
  WriteFile(fake, "plain text\n");
  TFormPageProperty form(&main_->form);
  FormPageProperty = &form;
  form.StartPage = 2;
  form.FormShow();
  form.show();
  EXPECT_TRUE(WithModal([&] { form.SelectArcFile(fake); },
                        [&](QWidget *w) {
                          auto *picker = qobject_cast<TFormSelectArcFile *>(w);
                          ASSERT_NE(picker, nullptr);
                          QApplication::processEvents();
                          EXPECT_TRUE(picker->LabelListMessage->isVisible());
                          EXPECT_NO_PROBLEMS(ScreenProblems(picker));
                          SaveShot(picker, "not-an-archive");
                          picker->reject();
                        },
                        [](QWidget *w) {
                          auto *picker = qobject_cast<TFormSelectArcFile *>(w);
                          return picker && picker->Listed();
                        }));
  FormPageProperty = nullptr;
}

TEST_F(DialogsOnASmallScreen, MemberPicker) {
  PickerPlacement = TPickerPlacement();
  const std::string text(400, 'a');
  const QString archive = TempDir("arc") + "/north-region-reports.zip";
  WriteArchive(
      archive,
      {{"reports/2026/Quarterly report of the north region sales for the year 2026.xlsx", text},
       {"資料/二〇二六年度 プロジェクト・アルファ 第十二回 定例会議 議事録.txt", text},
       {"a.txt", text}});
  TFormPageProperty form(&main_->form);
  FormPageProperty = &form;
  form.StartPage = 2;
  form.FormShow();
  form.show();
  const bool ran = WithModal([&] { form.SelectArcFile(archive); },
                             [&](QWidget *w) {
                               auto *picker = qobject_cast<TFormSelectArcFile *>(w);
                               ASSERT_NE(picker, nullptr);
                               QTreeView *list = picker->ZyArcFileListView;
                               ASSERT_EQ(list->model()->rowCount(), 3);
                               QApplication::processEvents();
                               // Sizes, date and ratio whole; the names whole too.
                               EXPECT_NO_PROBLEMS(ScreenProblems(picker));
                               EXPECT_NO_PROBLEMS(ListProblems(list, {1, 2, 3, 4}, {0}, true));
                               SaveShot(picker, "member-picker");
                               ExpectNarrowed(picker, list, {1, 2, 3, 4}, {0}, false);
                               picker->reject();
                             },
                             [](QWidget *w) {
                               auto *picker = qobject_cast<TFormSelectArcFile *>(w);
                               return picker && picker->Listed();
                             });
  EXPECT_TRUE(ran);
  FormPageProperty = nullptr;
}

} // namespace
