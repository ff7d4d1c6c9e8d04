// Every dialog at the size it first shows with: each control lies inside its
// parent, no two controls of one parent overlap, and every caption and text
// field fits its control at the installed Japanese font (which is taller and
// wider than the 12-pixel font the dialogs were laid out for).

#include "DialogFixture.h"
#include "QVAbout.h"
#include "QVAddScrapFromClipboard.h"
#include "QVBookMarkForm.h"
#include "QVDBSetting.h"
#include "QVDropConfirm.h"
#include "QVEditTag.h"
#include "QVFindItem.h"
#include "QVFindText.h"
#include "QVInputText.h"
#include "QVOption.h"
#include "QVPageProp.h"
#include "QVSelectArcFile.h"
#include "QVSortItem.h"
#include "QVToolSet.h"
#include "TextFitFixture.h"
#include "lib/platform/FontSubstitutes.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyTaskDialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>

#include <functional>

namespace {

QString Describe(const QWidget *w) {
  return QStringLiteral("%1 %2,%3 %4x%5")
      .arg(w->objectName())
      .arg(w->x())
      .arg(w->y())
      .arg(w->width())
      .arg(w->height());
}

QString WithoutMnemonic(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Whether a caption or an edit's text fits its control.
QString TextProblem(const QWidget *w) {
  const QFontMetrics fm(w->font());
  if (auto *label = qobject_cast<const QLabel *>(w)) {
    if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
        !label->pixmap().isNull())
      return {};
    // Blanks at the end may be cut: nobody sees them.
    const QString text =
        (label->buddy() || label->text().contains(QLatin1Char('&')) ? WithoutMnemonic(label->text())
                                                                    : label->text())
            .remove(QRegularExpression(QStringLiteral("\\s+$")));
    const QRect r = label->contentsRect();
    // Only the first line counts for the width of a label of several lines.
    const QSize need = fm.size(0, text);
    if (need.width() > r.width() || need.height() > r.height())
      return QStringLiteral("text needs %1x%2").arg(need.width()).arg(need.height());
    return {};
  }
  if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
    const QSize need = w->sizeHint();
    if (need.width() > w->width() || fm.height() > w->height())
      return QStringLiteral("caption needs %1x%2").arg(need.width()).arg(fm.height());
    return {};
  }
  if (auto *button = qobject_cast<const QPushButton *>(w)) {
    if (button->text().isEmpty())
      return {};
    const int width = fm.horizontalAdvance(WithoutMnemonic(button->text())) + 8 +
                      (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    if (width > w->width() || fm.height() + 4 > w->height())
      return QStringLiteral("caption needs %1x%2").arg(width).arg(fm.height() + 4);
    return {};
  }
  if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
      qobject_cast<const QAbstractSpinBox *>(w)) {
    // A frameless read-only field needs the text's height; a framed one two
    // pixels of frame on each side as well.
    auto *edit = qobject_cast<const QLineEdit *>(w);
    const int need = fm.height() + (edit && !edit->hasFrame() ? 0 : 4);
    if (need > w->height())
      return QStringLiteral("text needs %1 high").arg(need);
  }
  return {};
}

// Children that are controls of the dialog (not the inner parts of a Qt
// widget) and take room.
QList<QWidget *> Controls(const QWidget *parent) {
  QList<QWidget *> out;
  for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!w->isWindow() && !w->isHidden() && !w->geometry().isEmpty() &&
        !w->objectName().startsWith(QLatin1String("qt_")))
      out << w;
  return out;
}

bool IsContainer(const QWidget *w) {
  return !qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QComboBox *>(w) &&
         !qobject_cast<const QAbstractSpinBox *>(w) && !qobject_cast<const QTabWidget *>(w) &&
         !qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QLineEdit *>(w);
}

void Check(const QWidget *parent, QStringList &problems) {
  const QList<QWidget *> controls = Controls(parent);
  for (int i = 0; i < controls.size(); ++i) {
    const QWidget *w = controls[i];
    if (!parent->rect().contains(w->geometry()))
      problems << Describe(w) + QStringLiteral(" outside ") + Describe(parent);
    for (int j = i + 1; j < controls.size(); ++j)
      if (w->geometry().intersects(controls[j]->geometry()))
        problems << Describe(w) + QStringLiteral(" overlaps ") + Describe(controls[j]);
    const QString text = TextProblem(w);
    if (!text.isEmpty())
      problems << Describe(w) + QStringLiteral(": ") + text;
    if (IsContainer(w))
      Check(w, problems);
  }
}

// Problems of a shown window, sheet by sheet.
QStringList LayoutProblems(QWidget *form) {
  QStringList problems;
  QApplication::processEvents();
  Check(form, problems);
  for (QTabWidget *tabs : form->findChildren<QTabWidget *>()) {
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabEnabled(i))
        continue;
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      QStringList sheet;
      Check(tabs->widget(i), sheet);
      for (const QString &p : sheet)
        problems << tabs->tabText(i) + QStringLiteral(": ") + p;
    }
    tabs->setCurrentIndex(current);
  }
  problems << TitleProblems(form);
  for (const QTabWidget *tabs : form->findChildren<QTabWidget *>())
    if (tabs->isVisible())
      problems << TabProblems(tabs);
  for (const QTreeView *view : form->findChildren<QTreeView *>())
    if (view->isVisible())
      problems << HeaderProblems(view);
  problems.removeDuplicates();
  return problems;
}

class DialogLayoutTest : public DialogFixture {
protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_TRUE(zy::InstallFontSubstitutes());
    MakeCurrentPage();
  }
  void Expect(QWidget *form) {
    form->show();
    const QStringList problems = LayoutProblems(form);
    EXPECT_TRUE(problems.isEmpty()) << form->objectName().toStdString() << "\n  "
                                    << problems.join(QStringLiteral("\n  ")).toStdString();
    form->hide();
  }
};

TEST_F(DialogLayoutTest, LongLivedDialogs) {
  {
    TFormPageProperty form(&main_->form);
    FormPageProperty = &form;
    form.StartPage = 1;
    form.FormShow();
    Expect(&form);
    TFormSelectArcFile picker(&form);
    Expect(&picker);
    FormPageProperty = nullptr;
  }
  TFormOption option(&main_->form);
  Expect(&option);
  TFormFind find(&main_->form);
  Expect(&find);
  // After a search the result list shows; made as low as it may be, the
  // window squeezes the list, never the criteria.
  find.show();
  find.ZyComboBoxFindBook->setEditText("Book");
  find.ButtonExecFindClick();
  ASSERT_EQ(find.Expanded, 1);
  find.resize(find.minimumSize());
  Expect(&find);
  // A count of five digits shows whole.
  find.ShowResultCount(16671);
  Expect(&find);
  TFormBookMark bookmarks(&main_->form);
  Expect(&bookmarks);
  TFormSort sort(&main_->form);
  Expect(&sort);
  TFormEditTag tags(&main_->form);
  Expect(&tags);
  TFormDBSetting folder(&main_->form);
  Expect(&folder);
}

TEST_F(DialogLayoutTest, OnDemandDialogs) {
  TFormFindText findText(&main_->form);
  Expect(&findText);
  TFormToolSetting tools(&main_->form);
  Expect(&tools);
  TFormAbout about(&main_->form);
  about.ButtonOk->show();
  Expect(&about);
  TFormDropConfirm drop(&main_->form);
  Expect(&drop);
  TFormInput input(&main_->form);
  Expect(&input);
  TFormAddScrapFromClipboard capture(&main_->form);
  Expect(&capture);
  zy::TTaskDialog box(&main_->form, QString::fromUtf8("Zy's PANDREL - 確認"), "OK?", zy::mbOK,
                      zy::mtInformation, {});
  Expect(&box);
}

// Three files of one folder, under a long path.
const char *const kLongPaths[] = {
    "/home/user/files/meetings/2026/project-alpha/notes/meeting-notes-january.txt",
    "/home/user/files/meetings/2026/project-alpha/notes/meeting-notes-february.txt",
    "/home/user/files/meetings/2026/project-alpha/notes/meeting-notes-march.txt",
};

// The list's columns end at its right edge, none of it left empty.
void ExpectFilled(const QTreeView *view) {
  EXPECT_EQ(view->header()->length(), view->viewport()->width());
}

TEST_F(DialogLayoutTest, SearchResultsShowWhichFileMatchedAndGrowWithTheWindow) {
  for (const char *path : kLongPaths)
    AddScrap(book_, page_, QString::fromUtf8(path), cFTYPE_ID_TXT, {}, 46369.86);
  // One more in a book and page of long names.
  const int book = AddBook(QString::fromUtf8("二〇二六年度 プロジェクト・アルファ 議事録"));
  AddScrap(book, AddPage(book, QString::fromUtf8("第十二回 定例会議 （十二月十三日）")),
           "/home/user/files/meeting-notes-december.txt", cFTYPE_ID_TXT, {}, 46369.86);
  TFormFind find(&main_->form);
  find.show();
  find.PageControlFind->setCurrentWidget(find.TabSheetFindScrap);
  find.ZyComboBoxFindScrap->setEditText("meeting-notes");
  find.ButtonExecFindClick();
  QTreeView *list = find.ListViewFindResult;
  ASSERT_EQ(list->model()->rowCount(), 4);
  QApplication::processEvents();
  // At the size the window takes for its rows (within this 800-pixel
  // screen the names give up width, the type and date stay whole in sight),
  // and made wider: the file column takes what the window grows by and
  // every name shows whole.
  EXPECT_LE(find.frameGeometry().width(), find.screen()->availableGeometry().width());
  int before = 0;
  for (int grow : {0, 700}) {
    SCOPED_TRACE(grow);
    find.resize(find.width() + grow, find.height());
    QApplication::processEvents();
    EXPECT_GT(list->columnWidth(0), before);
    before = list->columnWidth(0);
    QStringList problems = WholeCellProblems(list, 1) + WholeCellProblems(list, 2) +
                           InSightProblems(list, {0, 1, 2}) + HeaderProblems(list) +
                           TitleProblems(&find);
    for (int c : {0, 3, 4, 5})
      problems +=
          grow ? FileNameProblems(list, c) + CellProblems(list, c) : NameCutProblems(list, c);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  }
  ExpectFilled(list);
}

TEST_F(DialogLayoutTest, PagePropertyPathsGrowWithTheDialog) {
  for (const char *path : kLongPaths)
    AddScrap(book_, page_, QString::fromUtf8(path), cFTYPE_ID_TXT, "/home/user/archives/a.zip",
             46369.86);
  TFormPageProperty form(&main_->form);
  FormPageProperty = &form;
  form.StartPage = 2;
  form.FormShow();
  form.show();
  EXPECT_GE(form.width(), 423);
  QTreeView *list = form.ListViewScrapFiles;
  ASSERT_EQ(list->model()->rowCount(), 3);
  form.PageControl->setCurrentWidget(form.TabSheetScrapSetup);
  QApplication::processEvents();
  int paths = 0;
  for (int grow : {0, 400}) {
    SCOPED_TRACE(grow);
    form.resize(form.width() + grow, form.height());
    QApplication::processEvents();
    EXPECT_GT(list->columnWidth(0) + list->columnWidth(3), paths);
    paths = list->columnWidth(0) + list->columnWidth(3);
    // At the size it opens with the file, its type and the date are in sight.
    const QStringList problems = FileNameProblems(list, 0) + FileNameProblems(list, 3) +
                                 CellProblems(list, 2) + InSightProblems(list, {0, 1, 2});
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  }
  ExpectFilled(list);
  FormPageProperty = nullptr;
}

} // namespace
