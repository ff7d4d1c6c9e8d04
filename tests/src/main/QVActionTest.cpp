// The main window's commands on a real database: the update rules over the
// states of the focus and the selection, the switching of rules and
// shortcuts, the page-change handlers, and the commands with their questions
// and results.

#include "DmFixture.h"
#include "MainFixture.h"

#include "QVAction.h"
#include "QVAddScrapFromClipboard.h"
#include "QVBookMarkForm.h"
#include "QVDBUnit.h"
#include "QVEditTag.h"
#include "QVFindItem.h"
#include "QVFindText.h"
#include "QVInputText.h"
#include "QVPageProp.h"
#include "QVProgram.h"
#include "QVSortItem.h"
#include "QVToolSet.h"
#include "QVView.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyEdit.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVPageItem.h"
#include "support/ModalRun.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <functional>

namespace {

// Runs one step on each modal dialog that opens while it lives, in order;
// a dialog without a step left is rejected and counted. Records the texts of
// every dialog. A step whose dialog never came, or a dialog a step left open,
// fails the test.
class ModalScript : public QObject {
public:
  using Step = std::function<void(QDialog *)>;
  // The timer also fires inside the nested event loop of a modal dialog. That is how a step gets
  // to run while the command that opened the dialog is still waiting for it to close.
  explicit ModalScript(QList<Step> steps = {}) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
    timer_.start(10);
  }
  ~ModalScript() override {
    EXPECT_TRUE(steps_.isEmpty()) << steps_.size() << " scripted dialog(s) never came";
  }
  QStringList Texts; // every non-empty label of a dialog, joined with "\n"
  int Unexpected = 0;

  // A step that presses a message dialog's button.
  static Step Press(int id) {
    // The button is found by its object name, so id 6 would be looked up as "TaskButton6". The id
    // is captured by value because the step runs long after Press has returned.
    return [id](QDialog *dlg) {
      auto *b = dlg->findChild<QPushButton *>(QStringLiteral("TaskButton%1").arg(id));
      ASSERT_NE(b, nullptr) << "no button " << id;
      b->click();
    };
  }

private:
  // Acts once on a dialog: it waits until the active modal widget is a visible dialog other than
  // the last one handled, records its labels, and then runs the next step or rejects it.
  void Poll() {
    auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || dlg == last_)
      return;
    // Set before the step runs, because a step may let events through, and another tick of the
    // timer must not handle the same dialog twice.
    last_ = dlg;
    QStringList texts;
    for (QLabel *label : dlg->findChildren<QLabel *>())
      if (!label->text().isEmpty())
        texts << label->text();
    // Recorded for unexpected dialogs too, so the size of Texts is the number of dialogs that were
    // seen. Tests use it to prove that a question came exactly once.
    Texts << texts.join(QLatin1Char('\n'));
    if (steps_.isEmpty()) {
      ++Unexpected;
      // Rejecting lets the waiting command return; otherwise the test would hang in a dialog
      // nobody answers.
      dlg->reject();
      return;
    }
    // The step leaves the list before it is called, so a dialog that opens while it runs is given
    // the following step.
    steps_.takeFirst()(dlg);
  }
  QList<Step> steps_;
  QTimer timer_;
  // A guarded pointer turns null when its dialog is destroyed. A later dialog created at the same
  // address is therefore not mistaken for the one already handled.
  QPointer<QObject> last_;
  zytest::ModalWatchdog watchdog_{5000};
};

// Catches what the open-with command hands to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  // While the object lives, file and http addresses opened through QDesktopServices arrive in Urls
  // instead of starting a program. Qt calls the handler by the name of the slot, which is why the
  // class needs Q_OBJECT and why "Open" must match the slot's name exactly.
  UrlCatcher() {
    QDesktopServices::setUrlHandler("file", this, "Open");
    QDesktopServices::setUrlHandler("http", this, "Open");
  }
  // The handlers are registered for the whole process, so they have to be taken out before this
  // object is gone.
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("http");
  }
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl &url) { Urls << url; }
};

// A database with book A (child book B, pages p1 with three text scraps and
// p2 without any) and book Z, and the main window on it.
class ActionTest : public MainFixture {
public:
  // Fills the database first and opens the window on it afterwards, so the books and pages are
  // there when the window starts. Scraps that a test adds later go straight to the database, and
  // it selects their page after adding them.
  void SetUp() override {
    MainFixture::SetUp();
    DM->CreateDatabase(dbFolder_, true);
    files_ = QString::fromStdString(zytest::makeTempDir("files"));
    a_ = AddBook("本A");
    b_ = AddBook("子B", a_);
    p1_ = AddPage(a_, "p1");
    p2_ = AddPage(a_, "p2");
    z_ = AddBook("本Z");
    // Page p1 gets scraps 1, 2 and 3 in this order. Tests rely on these numbers, for instance when
    // the scrap before 1 has to be 3.
    for (const char *name : {"one.txt", "two.txt", "three.txt"})
      AddFileScrap(a_, p1_, name);
    ASSERT_TRUE(StartShown());
    CreateLongLivedDialogs(); // as the program's main block does
    // Widgets take the keyboard focus only in the active window, and the update rules depend on
    // the focused pane, so the window is made active before a test begins.
    QApplication::setActiveWindow(FormMain);
    FormMain->activateWindow();
  }

  // Runs even when SetUp stopped at a failed assertion, hence the checks for a null FormMain. The
  // long-lived dialogs are freed while the main window still exists; the base class takes down the
  // rest.
  void TearDown() override {
    // Closing would ask about typed keywords.
    if (FormMain)
      FormMain->MemoKeywordWin->document()->setModified(false);
    if (FormMain)
      FreeLongLivedDialogs();
    MainFixture::TearDown();
  }

  void AddFileScrap(int book, int page, const QString &name, QVScrapType type = cFTYPE_ID_TXT,
                    const QString &archive = {}) {
    // Without an archive the file is written to disk with its own name as its content, so
    // "one.txt" holds the seven characters one.txt. With an archive the name is that of a member,
    // and nothing is written here.
    QString file = name;
    if (archive.isEmpty()) {
      file = QDir(files_).filePath(name);
      WriteBytes(file, name.toUtf8());
    }
    AddScrapOf(book, page, file, type, archive);
  }
  // A scrap of a file as it stands.
  void AddScrapOf(int book, int page, const QString &file, QVScrapType type,
                  const QString &archive = {}) {
    // Goes through the data module alone and does not touch the window: a page that is already
    // shown has to be selected again before the new scrap appears.
    TRecScrap scrap;
    scrap.BookId = book;
    scrap.PageId = page;
    scrap.FileName = file;
    scrap.FileType = type;
    scrap.ArcFileName = archive;
    DM->spAddScrap(scrap);
  }

  QTreeWidgetItem *Root() const { return FormMain->TreeView->topLevelItem(0); }
  // Page -1 asks for the node of the book itself. The result is null when there is no such node,
  // which the delete tests use as their proof.
  QTreeWidgetItem *Node(int book, int page = -1) const { return FormMain->FindNode(book, page); }

  // Changing the current item runs the page-change handlers, and the focus then makes the tree the
  // pane that the commands act on. A failed assertion leaves this helper only, not the test that
  // called it.
  void SelectNode(QTreeWidgetItem *node) {
    ASSERT_NE(node, nullptr);
    FormMain->TreeView->setCurrentItem(node);
    FormMain->TreeView->setFocus();
  }
  // The list item with that caption, selected and focused.
  void SelectListItem(const QString &caption) {
    // Selection, the item's own focus mark and the keyboard focus are three separate things, and
    // the commands are tested with all of them set. The keyboard focus goes to the view of the
    // current list style. The first item with the caption is taken.
    zy::TImageListView *list = FormMain->ListView;
    for (int i = 0; i < list->Items()->Count(); ++i) {
      zy::TImageListItem *item = list->Items()->Item(i);
      if (item->Caption() == caption) {
        list->ClearSelection();
        item->SetSelected(true);
        item->SetFocused(true);
        list->ActiveView()->setFocus();
        return;
      }
    }
    FAIL() << "no list item " << caption.toStdString();
  }
  // A right click as the user makes it on a tree node or a list item: the
  // popup opens over it and is closed again.
  void RightClickAt(QWidget *viewport, const QPoint &pos) {
    // The simulated click only presses and releases the button, so the context menu event has to
    // be sent separately, with the same point in widget and in screen coordinates.
    QTest::mouseClick(viewport, Qt::RightButton, {}, pos);
    // The window system follows the click with its context menu event.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &menu);
    // The popup need not be open as soon as the event has been delivered, so this waits for it.
    // Tree and list share the one popup.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QApplication::activePopupWidget() == FormMain->PopupActionBarTreeView; }));
    FormMain->PopupActionBarTreeView->close();
    MainWindowActiveAgain();
  }
  // The offscreen platform leaves a closed popup as the active window.
  static void MainWindowActiveAgain() { QApplication::setActiveWindow(FormMain); }
  void RightClickNode(QTreeWidgetItem *node) {
    ASSERT_NE(node, nullptr);
    QTreeWidget *tree = FormMain->TreeView;
    // The rectangle of a node is usable only when the node is laid out and in view; without
    // scrolling there first, the click could land outside the viewport.
    tree->scrollToItem(node);
    RightClickAt(tree->viewport(), tree->visualItemRect(node).center());
    ASSERT_EQ(tree->currentItem(), node);
  }
  void RightClickListItem(const QString &caption) {
    SelectListItem(caption);
    QAbstractItemView *view = FormMain->ListView->ActiveView();
    // The item's index serves as its row in the view's model, which gives the place to click.
    const QModelIndex index = view->model()->index(FormMain->ListView->Selected()->Index(), 0);
    RightClickAt(view->viewport(), view->visualRect(index).center());
  }
  QStringList ListCaptions() const {
    QStringList captions;
    for (int i = 0; i < FormMain->ListView->Items()->Count(); ++i)
      captions << FormMain->ListView->Items()->Item(i)->Caption();
    return captions;
  }
  // Two passes: a rule that copies another action's state sees its result.
  void Update() {
    FormMain->ActionManager->UpdateActions();
    FormMain->ActionManager->UpdateActions();
  }
  void Run(TActionItem *action) {
    // Execute tells whether the command was carried out, so a command that did not run fails here
    // and not in some later check.
    ASSERT_TRUE(action->Execute()) << action->objectName().toStdString();
  }

  QString files_;
  int a_ = 0, b_ = 0, p1_ = 0, p2_ = 0, z_ = 0;
};

// ---- update rules

struct TRuleCase {
  // One row of the table: a name for the failure message, the action that brings the window into
  // the state, and the expected pattern.
  const char *state;
  std::function<void(ActionTest *)> enter;
  // One letter per action of kRuleActions: 1 enabled, 0 disabled.
  const char *enabled;
};

// The order is that of the letters in the patterns, so a new action needs a letter at the same
// place in each row. Pointers to members are used because every test has a FormMain of its own.
// Example: "100000100000001000" enables positions 1, 7 and 15, which are adding a book, sorting
// and the bookmarks.
TActionItem *TFormMain::*const kRuleActions[] = {
    &TFormMain::ActionAddBook,      &TFormMain::ActionAddPage,    &TFormMain::ActionAddScrap,
    &TFormMain::ActionPropertyPage, &TFormMain::ActionDelete,     &TFormMain::ActionRename,
    &TFormMain::ActionSort,         &TFormMain::ActionShellExec,  &TFormMain::ActionFindText,
    &TFormMain::ActionZoomIn,       &TFormMain::ActionSelectAll,  &TFormMain::ActionEditTag,
    &TFormMain::ActionKeywordWin,   &TFormMain::ActionRefresh,    &TFormMain::ActionBookmark,
    &TFormMain::ActionSelectUp,     &TFormMain::ActionPriorScrap, &TFormMain::ActionNextScrap,
};

// Adding scraps follows the property command's rule in the same update pass,
// not the state that command had before it: one pass after the root is
// selected, neither offers a page.
TEST_F(ActionTest, AddScrapFollowsThePropertyRuleWithoutLag) {
  // Start from a page, where both commands are on, so that a stale state would show up as
  // "enabled" after the root is selected.
  SelectNode(Node(a_, p1_));
  Update();
  ASSERT_TRUE(FormMain->ActionAddScrap->isEnabled());
  SelectNode(Root());
  // One pass on purpose: Update() makes two, and the second would hide a rule that lags behind by
  // one pass.
  FormMain->ActionManager->UpdateActions();
  EXPECT_FALSE(FormMain->ActionPropertyPage->isEnabled());
  EXPECT_FALSE(FormMain->ActionAddScrap->isEnabled());
}

TEST_F(ActionTest, UpdateRulesFollowTheFocusedPaneAndTheSelection) {
  const TRuleCase cases[] = {
      // AddBook AddPage AddScrap Property Delete Rename Sort ShellExec FindText Zoom
      // SelectAll EditTag KeywordWin Refresh Bookmark SelectUp Prior Next
      {"tree, root", [](ActionTest *t) { t->SelectNode(t->Root()); }, "100000100000001000"},
      {"tree, book", [](ActionTest *t) { t->SelectNode(t->Node(t->a_)); }, "110011100001001100"},
      {"tree, page listed", [](ActionTest *t) { t->SelectNode(t->Node(t->a_, t->p1_)); },
       "011111100001101100"},
      {"list, scrap item",
       [](ActionTest *t) {
         t->SelectNode(t->Node(t->a_, t->p1_));
         t->SelectListItem("two.txt");
       },
       "011111110001101100"},
      // Alt or a menu key gives the menu bar the focus while a menu is open.
      {"list, scrap item, menu opened by key",
       [](ActionTest *t) {
         // The expected pattern equals the one of the row before: while the menu bar has the
         // focus, the rules still work for the pane that had it last.
         t->SelectNode(t->Node(t->a_, t->p1_));
         t->SelectListItem("two.txt");
         FormMain->ActionMainMenuBar->setFocus(Qt::MenuBarFocusReason);
       },
       "011111110001101100"},
      {"tree, page listed, menu opened by key",
       [](ActionTest *t) {
         t->SelectNode(t->Node(t->a_, t->p1_));
         FormMain->ActionMainMenuBar->setFocus(Qt::MenuBarFocusReason);
       },
       "011111100001101100"},
      {"list, book item",
       [](ActionTest *t) {
         t->SelectNode(t->Node(t->a_));
         t->SelectListItem("子B");
       },
       "010011100001001100"},
      {"viewer, first scrap shown",
       [](ActionTest *t) {
         // The view type has to be set before the page is selected, because the selection decides
         // whether the list or the first scrap is shown.
         AppInf->PageViewType = 0;
         t->SelectNode(t->Node(t->a_, t->p1_));
         // With no widget focused while a scrap is shown, the viewer counts as the focused pane.
         // Many tests below reach the viewer this way.
         FormMain->TreeView->clearFocus();
       },
       "011100111111111111"},
      {"keyword memo",
       [](ActionTest *t) {
         t->SelectNode(t->Node(t->a_, t->p1_));
         // The setting and the pane are changed together, since the check mark of the command
         // follows the setting while the focus needs a visible memo.
         AppInf->KeywordWinVisible = true;
         FormMain->ShowKeywordWin(true);
         FormMain->MemoKeywordWin->setFocus();
       },
       "011110100011101100"},
      {"tag cloud, no tag",
       [](ActionTest *t) {
         // The page is still selected in the hidden tree, yet no command is offered: the cloud is
         // the pane that counts, and it has no tag to act on.
         t->SelectNode(t->Node(t->a_, t->p1_));
         FormMain->TabSetLeft->setCurrentIndex(1);
       },
       "000000000000000000"},
      {"tag cloud, tag selected",
       [](ActionTest *t) {
         t->SelectNode(t->Node(t->a_, t->p1_));
         FormMain->TabSetLeft->setCurrentIndex(1);
         // The cloud item is put in by hand; the rules need only a selected item, so the tag does
         // not have to exist in the database.
         FormMain->ZyTagCloud->TagItems()->AddTag("tag");
         FormMain->ZyTagCloud->SetItemIndex(0);
         FormMain->ScrollBoxTagCloudBase->show();
         FormMain->ScrollBoxTagCloudBase->setFocus();
       },
       "000011000000001000"},
  };
  for (const TRuleCase &c : cases) {
    SCOPED_TRACE(c.state);
    // A selection that does not change runs no handlers. Going to the root first makes sure the
    // state's own selection is a change.
    SelectNode(Root()); // so that every state's page is selected afresh
    // These lines bring back the common starting point, list view, tree tab, empty cloud and
    // hidden memo, so a row does not depend on what the row before it left behind.
    AppInf->PageViewType = 1;
    FormMain->TabSetLeft->setCurrentIndex(0);
    FormMain->ScrollBoxTagCloudBase->hide();
    FormMain->ZyTagCloud->TagItems()->Clear();
    FormMain->ShowKeywordWin(false);
    c.enter(this);
    Update();
    // Joining the states into one string shows all the differences of a row in a single failure
    // message, next to the focused pane.
    std::string got;
    for (TActionItem *TFormMain::*member : kRuleActions)
      got += (FormMain->*member)->isEnabled() ? '1' : '0';
    EXPECT_EQ(got, c.enabled) << "pane " << FormMain->GetFocusedPane();
  }
}

TEST_F(ActionTest, ChecksFollowTheSettings) {
  // The settings are written directly and no command runs, so the check marks can only come from
  // the update rules. Style 4 is the thumbnail list, and view size 3 is fitting to the width.
  AppInf->PageViewType = 1;
  AppInf->ViewStyle = 4;
  AppInf->ViewOption.ViewSize = 3;
  AppInf->ToolBarVisible = false;
  AppInf->KeywordWinVisible = false;
  Update();
  EXPECT_TRUE(FormMain->ActionViewStyleThumbnail->isChecked());
  EXPECT_FALSE(FormMain->ActionViewStyleDetail->isChecked());
  EXPECT_FALSE(FormMain->ActionViewTypeScrapView->isChecked());
  EXPECT_TRUE(FormMain->ActionZoomFidWidth->isChecked());
  EXPECT_FALSE(FormMain->ActionZoomFitWindow->isChecked());
  EXPECT_FALSE(FormMain->ActionVisibleToolbar->isChecked());
  EXPECT_TRUE(FormMain->ActionVisibleStatusBar->isChecked());
  EXPECT_FALSE(FormMain->ActionKeywordWin->isChecked());
  // The view style is still 4, but a list style is checked only while pages are shown as lists.
  // With type 0 the scrap view has the mark instead.
  AppInf->PageViewType = 0;
  Update();
  EXPECT_TRUE(FormMain->ActionViewTypeScrapView->isChecked());
  EXPECT_FALSE(FormMain->ActionViewStyleThumbnail->isChecked());
}

TEST_F(ActionTest, CopyAndZoomFollowTheShownScrapType) {
  // Copy takes rich text but zoom does not; the PDF, help, office, drawing
  // and icon types have neither.
  AppInf->PageViewType = 0;
  SelectNode(Node(a_, p1_));
  FormMain->TreeView->clearFocus();
  ASSERT_EQ(FormMain->GetFocusedPane(), fpViewer);
  const struct {
    QVScrapType type;
    bool copy, zoom;
  } types[] = {{cFTYPE_ID_TXT, true, true},   {cFTYPE_ID_RTF, true, false},
               {cFTYPE_ID_PNG, true, true},   {cFTYPE_ID_PDF, false, false},
               {cFTYPE_ID_ICO, false, false}, {cFTYPE_ID_HLP, false, false},
               {cFTYPE_ID_SVG, false, false}, {cFTYPE_ID_DOC, false, false}};
  for (const auto &t : types) {
    // Only the remembered type changes; the page goes on showing its text file. That tests the
    // rule for types without needing a real file of each.
    AppInf->ScrapType = t.type;
    Update();
    EXPECT_EQ(FormMain->ActionCopy->isEnabled(), t.copy) << int(t.type);
    // Cutting is off for all these types, since a shown scrap cannot be edited.
    EXPECT_FALSE(FormMain->ActionCut->isEnabled());
    EXPECT_EQ(FormMain->ActionZoomIn->isEnabled(), t.zoom) << int(t.type);
  }
}

TEST_F(ActionTest, ClipboardCaptureNeedsAPageAndClipboardContent) {
  SelectNode(Node(a_, p1_));
  // The clipboard belongs to the whole process, so content from an earlier test has to go first.
  QApplication::clipboard()->clear();
  Update();
  EXPECT_FALSE(FormMain->ActionAddScrapFromClipboard->isEnabled());
  QApplication::clipboard()->setText("some text");
  Update();
  EXPECT_TRUE(FormMain->ActionAddScrapFromClipboard->isEnabled());
  // The clipboard still holds the text, so it must be the missing page that switches the command
  // off.
  SelectNode(Node(a_));
  Update();
  EXPECT_FALSE(FormMain->ActionAddScrapFromClipboard->isEnabled());
}

TEST_F(ActionTest, KeywordStoreNeedsAModifiedMemoOnAPage) {
  SelectNode(Node(a_, p1_));
  // Selecting the page has loaded its keywords into the memo, which must not count as an edit.
  Update();
  EXPECT_FALSE(FormMain->ActionSaveKeyword->isEnabled());
  EXPECT_FALSE(FormMain->ActionUndo->isEnabled());
  FormMain->MemoKeywordWin->setFocus();
  // Typed as keys on purpose: setPlainText would leave the document marked as unmodified and
  // without an undo step.
  QTest::keyClicks(FormMain->MemoKeywordWin, "kw");
  Update();
  EXPECT_TRUE(FormMain->ActionSaveKeyword->isEnabled());
  EXPECT_TRUE(FormMain->ActionUndo->isEnabled());
}

TEST_F(ActionTest, CutCopyAndPasteGoToThePaneThatHasTheFocus) {
  // Tree: a page copied onto another book.
  SelectNode(Node(a_, p1_));
  Update();
  ASSERT_TRUE(FormMain->ActionCopy->isEnabled());
  Run(FormMain->ActionCopy);
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kNodeClipboardFormat));
  SelectNode(Node(z_));
  Update();
  ASSERT_TRUE(FormMain->ActionPaste->isEnabled());
  Run(FormMain->ActionPaste);
  // Book Z was empty, so the pasted page gets number 1 there and is counted with that number in
  // the next line.
  EXPECT_EQ(DM->pgGetPageCount(z_), 1);
  EXPECT_EQ(DM->spGetScrapCount(z_, 1), 3);
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 3); // a copy: the source stays

  // Keyword memo: its own text clipboard; cut there takes the selection.
  SelectNode(Node(a_, p1_));
  AppInf->KeywordWinVisible = true;
  FormMain->ShowKeywordWin(true);
  QPlainTextEdit *memo = FormMain->MemoKeywordWin;
  // With the focus in the memo, the same cut command works on the memo's text, although a page is
  // selected in the tree.
  memo->setFocus();
  memo->setPlainText("alpha beta");
  memo->selectAll();
  Run(FormMain->ActionCut);
  EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta");
  EXPECT_EQ(memo->toPlainText(), "");
}

// The tree and list popup shows and hides entries of its own: the commands
// stay in the menu bar, the tool bar and their keys for the rest of the run.
TEST_F(ActionTest, PopupRulesLeaveTheCommandsInTheMenusAndKeys) {
  // An empty clipboard is the condition under which the popup hides its paste entry.
  QApplication::clipboard()->clear();
  Update();
  // The tree with nothing to paste, then the list with a focused scrap.
  RightClickNode(Node(z_));
  EXPECT_FALSE(FormMain->menuPopPaste->isVisible());
  EXPECT_TRUE(FormMain->menuPopCopy->isVisible());
  SelectNode(Node(a_, p1_));
  RightClickListItem("two.txt");
  EXPECT_FALSE(FormMain->menuPopAddBook->isVisible());
  EXPECT_FALSE(FormMain->menuPopFind->isVisible());
  EXPECT_TRUE(FormMain->menuPopCopy->isVisible());
  // Hiding a popup entry must not hide the action behind it: an invisible action would disappear
  // from the menu bar and lose its shortcut as well.
  for (TActionItem *a : {FormMain->ActionAddBook, FormMain->ActionAddPage, FormMain->ActionAddScrap,
                         FormMain->ActionFind, FormMain->ActionCut, FormMain->ActionCopy,
                         FormMain->ActionPaste, FormMain->ActionDelete, FormMain->ActionRename})
    EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();

  // Each kind is right-clicked, copied through the Edit menu and pasted with
  // Ctrl+V onto a node right-clicked before.
  struct {
    // The source is a function because it has to click just before the copy, while the target node
    // is looked up once when the table is built and has to outlive the pastes of earlier rows. The
    // counter is read before and after the paste.
    const char *kind;
    std::function<void()> source;
    QTreeWidgetItem *target;
    std::function<int()> count;
  } const cases[] = {
      {"scrap",
       [this] {
         SelectNode(Node(a_, p1_));
         RightClickListItem("two.txt");
       },
       Node(a_, p2_), [this] { return DM->spGetScrapCount(a_, p2_); }},
      {"page", [this] { RightClickNode(Node(a_, p1_)); }, Node(z_),
       [this] { return DM->pgGetPageCount(z_); }},
      {"book", [this] { RightClickNode(Node(b_)); }, Node(z_),
       [this] { return DM->bkGetChildCount(z_); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    c.source();
    // Alt+E opens the Edit menu as a user would, so the copy command has to be visible and enabled
    // there after the popup has been used.
    QTest::keyClick(FormMain->focusWidget(), Qt::Key_E, Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->objectName(), "MenuEdit");
    QTest::keyClick(menu, Qt::Key_C); // コピー(&C)
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    // Without this the main window would not be the active one, and the keys sent below would not
    // reach its shortcuts.
    MainWindowActiveAgain();
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kNodeClipboardFormat));
    RightClickNode(c.target);
    EXPECT_TRUE(FormMain->menuPopPaste->isVisible());
    // Compared with the count before, so a paste that does nothing and one that inserts twice both
    // fail. In these three rows the count goes from 0 to 1.
    const int before = c.count();
    QTest::keyClick(FormMain->TreeView, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c.count(), before + 1);
  }

  // The find entry was hidden in the popup for the list; its key must still open the search
  // window.
  QTest::keyClick(FormMain->TreeView, Qt::Key_F3);
  EXPECT_TRUE(FormFind->isVisible());
  FormFind->close();
}

// ---- switching while another window has the focus

TEST_F(ActionTest, SwitchingOffAndOnAnyNumberOfTimesRestoresRulesAndShortcuts) {
  // Switching off repeatedly must not replace the remembered rules with the empty ones already in
  // place, or switching on again would have nothing to give back.
  for (int round = 0; round < 2; ++round) {
    Action->SetEditShortCuts(false);
    Action->SetUpdateHandlers(false);
    Action->SetUpdateHandlers(false);
  }
  for (TActionItem *a : {FormMain->ActionCut, FormMain->ActionCopy, FormMain->ActionPaste,
                         FormMain->ActionSelectAll}) {
    EXPECT_TRUE(a->shortcut().isEmpty());
    EXPECT_FALSE(bool(a->OnUpdate));
  }
  // Rules outside the thirteen stay attached.
  EXPECT_TRUE(bool(FormMain->ActionSort->OnUpdate));
  EXPECT_TRUE(bool(FormMain->ActionEditTag->OnUpdate));
  // A detached action keeps the state it had.
  FormMain->ActionAddPage->setEnabled(true);
  // The rule would disable adding a page at the root. With the rule detached the action keeps the
  // state set by hand, even after an update.
  SelectNode(Root());
  Update();
  EXPECT_TRUE(FormMain->ActionAddPage->isEnabled());
  for (int round = 0; round < 2; ++round) {
    Action->SetUpdateHandlers(true);
    Action->SetEditShortCuts(true);
  }
  EXPECT_EQ(FormMain->ActionCut->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(FormMain->ActionSelectAll->shortcut(), QKeySequence("Ctrl+A"));
  // These are the thirteen actions whose rules are switched. They must all have a rule again after
  // two rounds of switching on.
  for (TActionItem *a :
       {FormMain->ActionCut, FormMain->ActionCopy, FormMain->ActionPaste, FormMain->ActionSelectAll,
        FormMain->ActionPriorScrap, FormMain->ActionNextScrap, FormMain->ActionSaveKeyword,
        FormMain->ActionAddBook, FormMain->ActionAddPage, FormMain->ActionPropertyPage,
        FormMain->ActionDelete, FormMain->ActionRename, FormMain->ActionShellExec})
    EXPECT_TRUE(bool(a->OnUpdate)) << a->objectName().toStdString();
  Update();
  EXPECT_FALSE(FormMain->ActionAddPage->isEnabled()); // its rule again: the root is selected
}

TEST_F(ActionTest, TheTreeCaptionEditTakesAsManyCharactersAsABookNameHolds) {
  // One such character takes two UTF-16 units, so 255 of them give a text of length 510. This
  // shows that the limit counts characters and not units.
  const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(255); // 510 UTF-16 units
  SelectNode(Node(a_));
  FormMain->TreeView->editItem(Node(a_), 0);
  QLineEdit *editor = TQVAction::CaptionEditor(fpTree);
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  // The limit must cut off only the "x" behind the 255 characters, without splitting a pair.
  editor->insert(pairs + "x"); // a paste one past the limit
  EXPECT_EQ(editor->text(), pairs);
  // Stored as the edit ends.
  FormMain->TreeView->itemDelegate()->setModelData(editor, FormMain->TreeView->model(),
                                                   FormMain->TreeView->currentIndex());
  // The full text has to come back from the database too, so the limit of the edit box and that of
  // the stored name agree.
  EXPECT_EQ(DM->bkGetBookName(a_), pairs);
}

TEST_F(ActionTest, CaptionEditTakesTheEditShortcutsAndSelectAllSelectsItsText) {
  SelectNode(Node(a_));
  FormMain->TreeView->editItem(Node(a_), 0);
  ASSERT_TRUE(FormMain->TreeView->IsEditing());
  // While a caption is edited, Ctrl+X, C, V and A have to reach the edit box as keys. An action
  // that still owned them would take them away and work on the tree node.
  Update();
  for (TActionItem *a : {FormMain->ActionCut, FormMain->ActionCopy, FormMain->ActionPaste,
                         FormMain->ActionSelectAll})
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
  EXPECT_TRUE(FormMain->ActionSelectAll->isEnabled());
  QLineEdit *editor = TQVAction::CaptionEditor(fpTree);
  ASSERT_NE(editor, nullptr);
  // An edit starts with its text selected, so the selection is dropped first; otherwise the
  // command could do nothing and the check would still pass.
  editor->deselect();
  Run(FormMain->ActionSelectAll);
  EXPECT_EQ(editor->selectedText(), "本A");
  // The delete command acts as the Delete key inside the edit box.
  editor->setCursorPosition(0);
  Run(FormMain->ActionDelete);
  // The caret stood before "本", so that character went. The book keeps its stored name because the
  // edit has not been finished.
  EXPECT_EQ(editor->text(), "A");
  EXPECT_EQ(DM->bkGetBookName(a_), "本A");

  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_FALSE(FormMain->TreeView->IsEditing());
  FormMain->TreeView->setFocus();
  // The shortcuts are back after the edit has ended and the rules have run once more.
  Update();
  EXPECT_EQ(FormMain->ActionCut->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(FormMain->ActionPaste->shortcut(), QKeySequence("Ctrl+V"));
}

// ---- Tools menu

TEST_F(ActionTest, ToolMenuWithoutToolsHoldsTheFixedItemsAndASeparator) {
  // The menu is built once with a tool in it, so the second build has to take an old entry out and
  // cannot pass merely by starting empty.
  AppInf->ToolItems.Add().Title = "old";
  Action->MakeToolMenu();
  while (AppInf->ToolItems.Count())
    AppInf->ToolItems.Delete(0);
  Action->MakeToolMenu();
  QStringList texts;
  for (QAction *a : FormMain->MenuTools->actions())
    texts << (a->isSeparator() ? "-" : a->text());
  // The fixed entries and the separator behind them stay even when no tool follows.
  EXPECT_EQ(texts, QStringList({"オプション(&O)...", "データベースの設定(&D)...",
                                "ツールの設定(&S)...", "-"}));
  EXPECT_TRUE(FormMain->menuPopTool->actions().isEmpty());
  EXPECT_TRUE(FormMain->menuPVATool->actions().isEmpty());
}

TEST_F(ActionTest, AToolGetsTheShownScrapFileAsOneArgument) {
  // The file name has a blank: it must arrive as one argument, unquoted.
  AddFileScrap(a_, p2_, "with blank.txt");
  // The shell writes the argument it was given into this file, which is how the test gets to see
  // it.
  const QString out = QDir(files_).filePath("argument.out");
  zy::TZyToolItem &tool = AppInf->ToolItems.Add();
  tool.Title = "print";
  tool.Command = "/bin/sh";
  // Arguments are split as QProcess does: a literal quote is written """.
  tool.CommandParam = QString(R"(-c "printf %s """$1""" > '%1'" sh $FILE)").arg(out);
  Action->MakeToolMenu();
  AppInf->PageViewType = 0;
  SelectNode(Node(a_, p2_));
  FormMain->TreeView->clearFocus();
  ASSERT_EQ(FormMain->GetFocusedPane(), fpViewer);
  QList<QAction *> tools = FormMain->menuPVATool->actions();
  ASSERT_EQ(tools.size(), 1);
  // The single tool of this menu is started for the scrap in the viewer.
  tools[0]->trigger();
  // The shell runs beside the test, so the file is polled up to 250 times at 20 ms, about five
  // seconds, until it has content.
  for (int i = 0; i < 250 && ReadBytes(out).isEmpty(); ++i)
    QTest::qWait(20);
  EXPECT_EQ(QString::fromUtf8(ReadBytes(out)), QDir(files_).filePath("with blank.txt"));
}

TEST_F(ActionTest, AToolThatCannotStartSaysSoInTheStatusBar) {
  // Each row: a program that does not exist, and a file that is no program.
  for (const QString &command :
       {QStringLiteral("/nonexistent/tool"), QDir(files_).filePath("plain.desktop")}) {
    // The file is created without the permission to execute it, so starting it fails although it
    // exists.
    WriteBytes(QDir(files_).filePath("plain.desktop"), "[Desktop Entry]");
    AppInf->ToolItems.Add();
    zy::TZyToolItem &tool = AppInf->ToolItems.Items(AppInf->ToolItems.Count() - 1);
    tool.Title = "壊れた";
    tool.Command = command;
    Action->MakeToolMenu();
    FormMain->StatusPanel0->clear();
    // The tool of the first row is still in the list when the second row runs, so the last entry
    // of the menu is the one just added.
    FormMain->menuPVATool->actions().last()->trigger();
    EXPECT_EQ(FormMain->StatusPanel0->text(),
              QString("ツール “壊れた” のプログラム %1 を起動できませんでした。").arg(command));
  }
}

// ---- page changes and keywords

TEST_F(ActionTest, ChangingPageWithModifiedKeywordsAsksOnceAndNoKeepsTheStore) {
  DM->pgSetKeyword(a_, p2_, "p2 words");
  SelectNode(Node(a_, p1_));
  // Setting the text by program leaves the document unmodified, so the flag is set by hand in the
  // next line to stand for typing.
  FormMain->MemoKeywordWin->setPlainText("typed");
  FormMain->MemoKeywordWin->document()->setModified(true);
  {
    // The block ends the script's life before the checks that follow, so a question that was not
    // asked is reported at this place.
    ModalScript script({ModalScript::Press(zy::mrNo)});
    SelectNode(Node(a_, p2_));
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_EQ(script.Texts[0], "キーワードは、変更されています。\n\n登録しますか？");
  }
  // Answering no discards the edit but does not hold up the change of page: p2 is current, p1 has
  // no stored keywords, and the memo shows those of p2.
  EXPECT_EQ(AppInf->PageID, p2_);
  EXPECT_EQ(DM->pgGetKeyword(a_, p1_), "");
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "p2 words");
  EXPECT_FALSE(FormMain->IsKeywordModified());

  // Yes stores the edits on the page being left.
  FormMain->MemoKeywordWin->setPlainText("more");
  FormMain->MemoKeywordWin->document()->setModified(true);
  {
    ModalScript script({ModalScript::Press(zy::mrYes)});
    SelectNode(Node(a_, p1_));
    EXPECT_EQ(script.Texts.size(), 1);
  }
  // The edit belongs to p2, the page that was left, although p1 is current by the time this is
  // read.
  EXPECT_EQ(DM->pgGetKeyword(a_, p2_), "more");
  // Leaving a page for a book clears the memo.
  SelectNode(Node(a_));
  EXPECT_EQ(FormMain->MemoKeywordWin->toPlainText(), "");
}

TEST_F(ActionTest, KeywordStoreUndoAndDeleteInTheMemo) {
  SelectNode(Node(a_, p1_));
  AppInf->KeywordWinVisible = true;
  FormMain->ShowKeywordWin(true);
  QPlainTextEdit *memo = FormMain->MemoKeywordWin;
  memo->setFocus();
  // Typed keys leave an edit that can be undone, which the last part of this test needs.
  QTest::keyClicks(memo, "abc");
  Run(FormMain->ActionSaveKeyword);
  EXPECT_EQ(DM->pgGetKeyword(a_, p1_), "abc");
  EXPECT_EQ(FormMain->StatusPanel0->text(), "ページのキーワードを登録しました。");
  EXPECT_FALSE(FormMain->IsKeywordModified());

  // Delete acts like the Delete key: the character after the caret goes.
  memo->moveCursor(QTextCursor::Start);
  // With the focus in the memo the delete command asks nothing and leaves the selected page alone.
  Run(FormMain->ActionDelete);
  EXPECT_EQ(memo->toPlainText(), "bc");
  // One level of undo: the first brings "abc" back, the second does nothing.
  Update();
  Run(FormMain->ActionUndo);
  EXPECT_EQ(memo->toPlainText(), "abc");
  // The rule sees that the one undo step has been used up.
  Update();
  EXPECT_FALSE(FormMain->ActionUndo->isEnabled());
  // The command is disabled now, so its handler is called directly to show that it does nothing by
  // itself either.
  Action->ActionUndoExecute(FormMain->ActionUndo);
  EXPECT_EQ(memo->toPlainText(), "abc");
}

// ---- adding a book

TEST_F(ActionTest, AddBookUnderTheRootStartsItsCaptionEdit) {
  SelectNode(Root());
  Run(FormMain->ActionAddBook);
  QTreeWidgetItem *node = FormMain->TreeView->currentItem();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->parent(), Root());
  EXPECT_EQ(node->text(0), "新しいブック");
  // The new book's id is known only through its node, so it is read from there before the name and
  // the parent are checked in the database.
  const TNodeInfo info = TFormMain::NodeInfoOf(node);
  EXPECT_EQ(info.Kind, cNODE_BOOK);
  TBookItem book;
  ASSERT_TRUE(DM->bkGetBook(info.BookId, book));
  // A book directly under the root has no parent book, which is stored as -1.
  EXPECT_EQ(book.Dto.ParentId, -1);
  EXPECT_TRUE(FormMain->TreeView->IsEditing());
  EXPECT_EQ(FormMain->StatusPanel0->text(), "ブック名を入力してください。");
  // Replaces the proposed name in the open edit box; the Return key then finishes the edit.
  TQVAction::CaptionEditor(fpTree)->setText("名前");
  QTest::keyClick(TQVAction::CaptionEditor(fpTree), Qt::Key_Return);
  QCoreApplication::processEvents(); // the edit ends on a queued call
  EXPECT_EQ(DM->bkGetBookName(info.BookId), "名前");
}

TEST_F(ActionTest, AddBookUnderABookAndNothingOnAPage) {
  SelectNode(Node(a_));
  Run(FormMain->ActionAddBook);
  const TNodeInfo info = TFormMain::NodeInfoOf(FormMain->TreeView->currentItem());
  TBookItem book;
  ASSERT_TRUE(DM->bkGetBook(info.BookId, book));
  EXPECT_EQ(book.Dto.ParentId, a_);
  // Escape ends the caption edit, which would otherwise still be open when the next node is
  // selected. The book itself stays.
  QTest::keyClick(TQVAction::CaptionEditor(fpTree), Qt::Key_Escape);

  const int books = DM->bkGetChildCount(a_);
  SelectNode(Node(a_, p1_));
  // On a page the rule has the command disabled, so the handler is called directly to prove that
  // it adds no book and leaves the selection where it was.
  Action->ActionAddBookExecute(FormMain->ActionAddBook);
  EXPECT_EQ(DM->bkGetChildCount(a_), books);
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_, p1_));
}

// ---- delete

TEST_F(ActionTest, DeleteABookFromTheTreeAsksFirst) {
  SelectNode(Node(z_));
  {
    // Answering no must leave both the row in the database and the node in the tree.
    ModalScript script({ModalScript::Press(zy::mrNo)});
    Run(FormMain->ActionDelete);
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_EQ(script.Texts[0], "選択されたブック\n\n’本Z’\n\nを削除します。 よろしいですか？");
  }
  EXPECT_EQ(DM->bkGetBookName(z_), "本Z");
  ASSERT_NE(Node(z_), nullptr);
  {
    ModalScript script({ModalScript::Press(zy::mrYes)});
    Run(FormMain->ActionDelete);
  }
  // The name of a book that does not exist reads as empty, so an empty name together with the
  // missing node shows that the book is gone from both places.
  EXPECT_EQ(DM->bkGetBookName(z_), "");
  EXPECT_EQ(Node(z_), nullptr);
  EXPECT_EQ(FormMain->StatusPanel0->text(), "");
  // The tree must be able to repaint after the delete; with updates left off it would go on
  // showing the old content.
  EXPECT_TRUE(FormMain->TreeView->updatesEnabled());
}

TEST_F(ActionTest, DeleteAPageFromTheTreeTakesItsScraps) {
  SelectNode(Node(a_, p1_));
  {
    ModalScript script({ModalScript::Press(zy::mrYes)});
    Run(FormMain->ActionDelete);
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_TRUE(script.Texts[0].startsWith("選択されたページ\n\n’p1’"));
  }
  EXPECT_EQ(Node(a_, p1_), nullptr);
  EXPECT_EQ(DM->pgGetPageName(a_, p1_), "");
  // The scraps are counted under the old page number, which shows that none stay behind without
  // their page. The other page of the book must be untouched.
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 0);
  EXPECT_EQ(DM->pgGetPageName(a_, p2_), "p2");
}

TEST_F(ActionTest, DeleteAScrapFromTheListRenumbersTheRest) {
  SelectNode(Node(a_, p1_));
  SelectListItem("one.txt");
  {
    ModalScript script({ModalScript::Press(zy::mrYes)});
    Run(FormMain->ActionDelete);
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_TRUE(script.Texts[0].startsWith("選択されたスクラップ\n\n’one.txt’"));
  }
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 2);
  // Scraps are numbered from 1 without gaps: after the first is deleted, two.txt moves from number
  // 2 to number 1.
  QString file, archive;
  ASSERT_TRUE(DM->spGetFileName(a_, p1_, 1, file, archive));
  EXPECT_TRUE(file.endsWith("two.txt"));
  EXPECT_EQ(ListCaptions(), QStringList({"two.txt", "three.txt"}));
}

TEST_F(ActionTest, DeleteFromTheListABookWithoutItsNodeReportsAndKeepsIt) {
  SelectNode(Node(a_));
  // The node is gone, the row and the list item are still there.
  FormMain->DeleteNode(Node(b_));
  SelectListItem("子B");
  {
    // Two dialogs are expected: first the question, then the report that the node could not be
    // found.
    ModalScript script({ModalScript::Press(zy::mrYes), ModalScript::Press(zy::mrOk)});
    Run(FormMain->ActionDelete);
    ASSERT_EQ(script.Texts.size(), 2);
    EXPECT_EQ(script.Texts[1], "削除エラー 0001");
  }
  // After the error the row and the list item are both still there, so the list and the database
  // agree.
  EXPECT_EQ(DM->bkGetBookName(b_), "子B");
  EXPECT_EQ(ListCaptions().count("子B"), 1);
}

TEST_F(ActionTest, DeleteFromTheListAPageWithItsNode) {
  SelectNode(Node(a_));
  SelectListItem("p2");
  {
    ModalScript script({ModalScript::Press(zy::mrYes)});
    Run(FormMain->ActionDelete);
  }
  EXPECT_EQ(DM->pgGetPageName(a_, p2_), "");
  // Deleting from the list has to remove the page's node in the tree as well, while the book stays
  // selected.
  EXPECT_EQ(Node(a_, p2_), nullptr);
  EXPECT_FALSE(ListCaptions().contains("p2"));
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_));
}

TEST_F(ActionTest, DeleteAndRenameOfATagInTheCloud) {
  // The same tag is put on a book and on a page, and another one on a scrap; -1 stands for a level
  // that is not used. Deleting the first tag has to clear both of its places and leave the other
  // alone.
  DM->AddTag(a_, -1, -1, "赤");
  DM->AddTag(a_, p1_, -1, "赤");
  DM->AddTag(a_, p1_, 1, "青");
  FormMain->TabSetLeft->setCurrentIndex(1);
  FormMain->ScrollBoxTagCloudBase->show();
  // The tags went straight into the database, so the cloud gets its item by hand.
  FormMain->ZyTagCloud->TagItems()->AddTag("赤");
  FormMain->ZyTagCloud->SetItemIndex(0);
  FormMain->ScrollBoxTagCloudBase->setFocus();
  ASSERT_EQ(FormMain->GetFocusedPane(), fpTagCloud);
  {
    ModalScript script({ModalScript::Press(zy::mrYes)});
    Run(FormMain->ActionDelete);
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_TRUE(script.Texts[0].startsWith("選択されたタグ\n\n’赤’"));
  }
  QStringList tags;
  DM->GetAllTags(tags);
  EXPECT_EQ(tags, QStringList({"青"}));

  // The new name: separators go, blanks ask to delete, separators only do
  // nothing.
  Action->RenameTag("青", "緑、黄");
  // The separator is dropped and the rest joined: "緑、黄" becomes the single tag "緑黄", not two tags.
  DM->GetAllTags(tags);
  EXPECT_EQ(tags, QStringList({"緑黄"}));
  Action->RenameTag("緑黄", " ,、 ");
  // No script is alive here, since a name with separators in it must change nothing and ask
  // nothing.
  DM->GetAllTags(tags);
  EXPECT_EQ(tags, QStringList({"緑黄"}));
  {
    // A name of blanks alone asks whether to delete the tag; the answer no keeps it.
    ModalScript script({ModalScript::Press(zy::mrNo)});
    Action->RenameTag("緑黄", "   ");
    EXPECT_EQ(script.Texts.size(), 1);
  }
  DM->GetAllTags(tags);
  EXPECT_EQ(tags, QStringList({"緑黄"}));
}

// ---- open with the associated program

TEST_F(ActionTest, OpenWithProgramRefusesWhileAPdfIsShownAndReportsAMissingFile) {
  UrlCatcher urls;
  AppInf->PageViewType = 0;
  SelectNode(Node(a_, p1_));
  FormMain->TreeView->clearFocus();
  // The type is set by hand, which is enough for the command to refuse; no real PDF file is
  // needed.
  AppInf->ScrapType = cFTYPE_ID_PDF;
  Run(FormMain->ActionShellExec);
  EXPECT_EQ(FormMain->StatusPanel0->text(), "PDF 文書を表示中には実行できません。");
  EXPECT_TRUE(urls.Urls.isEmpty());

  AppInf->ScrapType = cFTYPE_ID_TXT;
  const QString missing = QDir(files_).filePath("gone.txt");
  // Writes the file and stores the scrap; the file is removed right after, so the row names
  // something that is no longer there.
  AddFileScrap(a_, p2_, "gone.txt");
  QFile::remove(missing);
  SelectNode(Node(a_, p2_));
  FormMain->TreeView->clearFocus();
  Run(FormMain->ActionShellExec);
  EXPECT_EQ(FormMain->StatusPanel0->text(),
            QString("スクラップ ファイル（%1）が見つかりません。").arg(missing));
  EXPECT_TRUE(urls.Urls.isEmpty());

  // Back on an existing file the command works again, and the first scrap of the page is the one
  // handed over.
  SelectNode(Node(a_, p1_));
  FormMain->TreeView->clearFocus();
  Run(FormMain->ActionShellExec);
  ASSERT_EQ(urls.Urls.size(), 1);
  EXPECT_EQ(urls.Urls[0], QUrl::fromLocalFile(QDir(files_).filePath("one.txt")));
}

TEST_F(ActionTest, OpenWithProgramExtractsAnArchivedScrapFirst) {
  UrlCatcher urls;
  const QString zip = QDir(files_).filePath("pack.zip");
  WriteArchive(zip, {{"doc/inner.txt", "inside"}});
  // The scrap names a member inside the archive, so there is no file of that name on disk to open.
  AddFileScrap(a_, p2_, "doc/inner.txt", cFTYPE_ID_TXT, zip);
  SelectNode(Node(a_, p2_));
  // The list shows only the last part of the member's name, without its folder.
  SelectListItem("inner.txt");
  Run(FormMain->ActionShellExec);
  ASSERT_EQ(urls.Urls.size(), 1);
  const QString opened = urls.Urls[0].toLocalFile();
  // What is opened is an extracted copy in the temporary folder, with the content of the member.
  EXPECT_TRUE(opened.startsWith(AppInf->TempDir)) << opened.toStdString();
  EXPECT_EQ(ReadBytes(opened), "inside");
}

// A member of an archive only the archive component reads, whose name it
// refuses: both commands say so and neither opens nor runs anything.
TEST_F(ActionTest, AMemberThatCannotBeHadIsSaidAndNothingStarts) {
  UrlCatcher urls;
  const QString arj = QDir(files_).filePath("old.arj");
  WriteBytes(arj, "not an archive");
  AddFileScrap(a_, p2_, "../m.txt", cFTYPE_ID_TXT, arj);
  const QString out = QDir(files_).filePath("tool.out");
  zy::TZyToolItem &tool = AppInf->ToolItems.Add();
  tool.Title = "touch";
  tool.Command = "/bin/sh";
  // The tool would leave the output file behind if it were started at all, so the missing file at
  // the end is the proof that it was not.
  tool.CommandParam = QString(R"(-c "echo ran > '%1'" sh $FILE)").arg(out);
  Action->MakeToolMenu();
  SelectNode(Node(a_, p2_));
  SelectListItem("m.txt");
  const QString said = QString::fromUtf8("スクラップ ファイル（../m.txt）が見つかりません。");
  // The status text is cleared before both commands; otherwise the message of the first could pass
  // for that of the second.
  FormMain->StatusPanel0->clear();
  Run(FormMain->ActionShellExec);
  EXPECT_TRUE(urls.Urls.isEmpty());
  EXPECT_EQ(FormMain->StatusPanel0->text(), said);
  FormMain->StatusPanel0->clear();
  FormMain->ListView->setFocus();
  ASSERT_EQ(FormMain->GetFocusedPane(), fpList);
  // The list has its own tools menu. Its command has to report the same missing file as the open
  // command does.
  FormMain->menuPopTool->actions().last()->trigger();
  EXPECT_EQ(FormMain->StatusPanel0->text(), said);
  // A started shell would need a moment to write its file, so the check waits before it looks.
  QTest::qWait(300);
  EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(ActionTest, OpenWithProgramNeverRunsAProgram) {
  UrlCatcher urls;
  const QString script = QDir(files_).filePath("run.sh");
  WriteBytes(script, "#!/bin/sh\necho hi\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The two scraps differ in kind: run.desktop is known by its name and has no permission to
  // execute, while run.sh is an ordinary script that has it.
  AddFileScrap(a_, p2_, "run.desktop");
  AddScrapOf(a_, p2_, script, cFTYPE_ID_TXT);
  SelectNode(Node(a_, p2_));
  for (const char *caption : {"run.desktop", "run.sh"}) {
    SelectListItem(caption);
    Run(FormMain->ActionShellExec);
    // The refusal has to be visible in the status bar, not just silent.
    EXPECT_TRUE(FormMain->StatusPanel0->text().contains("開けません")) << caption;
  }
  EXPECT_TRUE(urls.Urls.isEmpty());
}

// A URL scrap whose address is a file: the file is judged, not the address.
TEST_F(ActionTest, OpenWithProgramJudgesTheFileAUrlScrapNames) {
  const QString script = QDir(files_).filePath("run.sh");
  WriteBytes(script, "#!/bin/sh\necho hi\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  WriteBytes(QDir(files_).filePath("run.desktop"), "[Desktop Entry]\nExec=xterm\n");
  WriteBytes(QDir(files_).filePath("notes.txt"), "text");
  // The folder as a file address, so that the rows can add a file name in different spellings.
  const QString folder = QUrl::fromLocalFile(files_).toString();
  // An internet shortcut file holding the address.
  auto shortcut = [&](const char *name, const QString &address) {
    // Writes a small shortcut file whose URL line carries the address, and returns its path to be
    // used as the scrap's name.
    const QString file = QDir(files_).filePath(name);
    WriteBytes(file, ("[InternetShortcut]\r\nURL=" + address + "\r\n").toUtf8());
    return file;
  };
  const struct {
    // "%70" is the encoded letter p, so "run.deskto%70" names run.desktop. Another row spells the
    // scheme in capitals and adds a host and a fragment. All of these have to be resolved to the
    // file before it is judged.
    QString address;
    bool opens;
  } cases[] = {
      {folder + "/run.sh", false},
      {folder + "/run.deskto%70", false},
      {"FILE://localhost" + files_ + "/run.sh#x", false},
      {folder + "/notes.txt", true},
      {shortcut("a.url", folder + "/run.deskto%70"), false},
      {shortcut("b.url", "http://example.invalid/"), true},
  };
  for (const auto &c : cases)
    AddScrapOf(a_, p2_, c.address, cFTYPE_ID_URL);
  SelectNode(Node(a_, p2_));
  zy::TImageListView *list = FormMain->ListView;
  // The scraps were added in the order of the table, so the index of a list item is also the index
  // of its row.
  ASSERT_EQ(list->Items()->Count(), std::size(cases));
  for (int i = 0; i < list->Items()->Count(); ++i) {
    SCOPED_TRACE(cases[i].address.toStdString());
    // A new catcher in each round starts with an empty list, so the counts below belong to this
    // row alone.
    UrlCatcher urls;
    zy::TImageListItem *item = list->Items()->Item(i);
    list->ClearSelection();
    // The items are selected by index and not through SelectListItem, because captions made from
    // addresses are not what is tested here.
    item->SetSelected(true);
    item->SetFocused(true);
    list->ActiveView()->setFocus();
    FormMain->StatusPanel0->clear();
    Run(FormMain->ActionShellExec);
    if (cases[i].opens) {
      ASSERT_EQ(urls.Urls.size(), 1);
      // This holds for b.url too: its address is a web address, but the shortcut file itself is
      // handed to the desktop.
      EXPECT_TRUE(urls.Urls[0].isLocalFile());
    } else {
      EXPECT_TRUE(urls.Urls.isEmpty());
      EXPECT_TRUE(FormMain->StatusPanel0->text().contains("開けません"));
    }
  }
}

// ---- view and navigation

TEST_F(ActionTest, PriorAndNextScrapWrapAroundThePage) {
  AppInf->PageViewType = 0;
  SelectNode(Node(a_, p1_));
  // Showing a page in the scrap view starts at its first scrap.
  ASSERT_EQ(AppInf->ScrapIndex, 1);
  FormMain->TreeView->clearFocus();
  Update();
  // Page p1 has three scraps, so going back from 1 leads to 3 and going on from 3 leads to 1
  // again.
  Run(FormMain->ActionPriorScrap);
  EXPECT_EQ(AppInf->ScrapIndex, 3);
  Run(FormMain->ActionNextScrap);
  EXPECT_EQ(AppInf->ScrapIndex, 1);
  Run(FormMain->ActionNextScrap);
  EXPECT_EQ(AppInf->ScrapIndex, 2);
}

TEST_F(ActionTest, SelectAllCopyAndFindOnAShownTextScrap) {
  AppInf->PageViewType = 0;
  SelectNode(Node(a_, p1_));
  ASSERT_FALSE(FormMain->BigViewText->isHidden());
  FormMain->BigViewText->setFocus();
  ASSERT_EQ(FormMain->GetFocusedPane(), fpViewer);
  Update();
  EXPECT_FALSE(FormMain->ActionCut->isEnabled());
  Run(FormMain->ActionSelectAll);
  // Called with null, the method only tells the length of the selected text, here the seven
  // characters of the file; with nothing selected it gives -1, as the search test below shows.
  EXPECT_EQ(FormMain->BigViewText->GetSelTextBuf(nullptr), 7); // "one.txt"
  QApplication::clipboard()->clear();
  Run(FormMain->ActionCopy);
  EXPECT_EQ(QApplication::clipboard()->text(), "one.txt");
  {
    ModalScript script({[](QDialog *dlg) {
      EXPECT_NE(qobject_cast<TFormFindText *>(dlg), nullptr);
      // The search starts from the top: the selection was cleared.
      EXPECT_EQ(FormMain->BigViewText->GetSelTextBuf(nullptr), -1);
      dlg->reject();
    }});
    Run(FormMain->ActionFindText);
    EXPECT_EQ(script.Texts.size(), 1);
  }
  // The search dialog is a child of the main window made for one use, so a leftover child would
  // mean that each search leaves one behind.
  EXPECT_TRUE(FormMain->findChildren<TFormFindText *>().isEmpty()); // released
}

TEST_F(ActionTest, RefreshExtractsAShownArchiveMemberAgain) {
  const QString zip = QDir(files_).filePath("pack.zip");
  WriteArchive(zip, {{"m.txt", "inside"}});
  AddFileScrap(a_, p2_, "m.txt", cFTYPE_ID_TXT, zip);
  AppInf->PageViewType = 0;
  SelectNode(Node(a_, p2_));
  // The member is extracted in the background, then shown.
  ASSERT_TRUE(QTest::qWaitFor([] { return !ShowPending(); }, 5000));
  const QString copy = DM->MemberPath(zip, "m.txt");
  ASSERT_EQ(ReadBytes(copy), "inside");
  // The extracted copy is changed by hand. Only a new extraction can bring the member's text back,
  // so a refresh that just showed the copy again would fail.
  WriteBytes(copy, "stale");
  FormMain->TreeView->setFocus();
  Update();
  ASSERT_TRUE(FormMain->ActionRefresh->isEnabled());
  Run(FormMain->ActionRefresh);
  ASSERT_TRUE(QTest::qWaitFor([] { return !ShowPending(); }, 5000));
  EXPECT_EQ(ReadBytes(copy), "inside");
}

// Listing a page again finds its thumbnails at once; the refresh command
// makes them anew, also when the file kept its time and size.
TEST_F(ActionTest, RefreshRemakesEveryThumbnailOfTheList) {
  const QString bmp = QDir(files_).filePath("pic.bmp");
  // The pictures have the same dimensions and an uncompressed format, so red and blue give files
  // of the same size.
  auto writePicture = [&bmp](QColor color) {
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(color);
    ASSERT_TRUE(picture.save(bmp, "BMP"));
  };
  writePicture(Qt::red);
  AddScrapOf(a_, p2_, bmp, cFTYPE_ID_BMP);
  zy::TImageListView *list = FormMain->ListView;
  auto thumbnailColor = [list] {
    zy::TImageListItem *item = list->Items()->Count() ? list->Items()->Item(0) : nullptr;
    QImage thumbnail;
    // Waits until the thumbnail is there and the worker threads are idle, so that no picture is
    // read while it is being made. On a timeout or an empty list it gives an invalid colour, which
    // is equal to neither red nor blue.
    if (!QTest::qWaitFor([&] { return item && item->HasThumbnail() && list->ThreadsIdle(); }) ||
        !list->ReadThumbnail(item, thumbnail))
      return QColor();
    // The middle of the thumbnail is picture in any case, while its edges may be margin or blended
    // by scaling.
    return thumbnail.pixelColor(thumbnail.rect().center());
  };
  SelectNode(Node(a_, p2_));
  Run(FormMain->ActionViewStyleThumbnail);
  ASSERT_EQ(thumbnailColor(), QColor(Qt::red));
  SelectNode(Node(a_, p1_));
  SelectNode(Node(a_, p2_));
  ASSERT_EQ(list->Items()->Count(), 1);
  EXPECT_TRUE(list->Items()->Item(0)->HasThumbnail()); // found, not made again

  // The time is kept before the file is written again and set back afterwards. Time and size then
  // say that nothing has changed, and only the command itself can cause the new thumbnail.
  const QDateTime time = QFileInfo(bmp).lastModified();
  writePicture(Qt::blue);
  {
    QFile file(bmp);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  }
  FormMain->TreeView->setFocus();
  Update();
  ASSERT_TRUE(FormMain->ActionRefresh->isEnabled());
  Run(FormMain->ActionRefresh);
  EXPECT_EQ(thumbnailColor(), QColor(Qt::blue));
}

TEST_F(ActionTest, ListStylesAndTheScrapViewSwitchHowAPageIsShown) {
  // Starts in the scrap view with style 3, the detailed list, already set, which is the case the
  // first command has to handle.
  AppInf->PageViewType = 0;
  AppInf->ViewStyle = 3;
  SelectNode(Node(a_, p1_));
  EXPECT_TRUE(FormMain->ListView->isHidden());
  // The style already set still lists the page's scraps.
  Run(FormMain->ActionViewStyleDetail);
  EXPECT_EQ(AppInf->PageViewType, 1);
  EXPECT_FALSE(FormMain->ListView->isHidden());
  EXPECT_EQ(ListCaptions(), QStringList({"one.txt", "two.txt", "three.txt"}));
  Run(FormMain->ActionViewStyleSmallIcon);
  // The number in the settings and the style of the list control have to change together.
  EXPECT_EQ(AppInf->ViewStyle, 1);
  EXPECT_EQ(FormMain->ListView->ViewStyle(), zy::ivsSmallIcon);
  Run(FormMain->ActionViewTypeScrapView);
  EXPECT_EQ(AppInf->PageViewType, 0);
  EXPECT_TRUE(FormMain->ListView->isHidden());
  // Returning to the scrap view shows the page's first scrap again.
  EXPECT_EQ(AppInf->ScrapIndex, 1);
  // In tag-cloud mode the style changes, nothing is shown again.
  FormMain->TabSetLeft->setCurrentIndex(1);
  // What is visible is recorded before the command, because in this mode only the settings may
  // change.
  const bool hidden = FormMain->ListView->isHidden();
  const QStringList shown = ListCaptions();
  const TNodeInfo current = AppInf->GetCurrentNodeInfo();
  Run(FormMain->ActionViewStyleList);
  EXPECT_EQ(AppInf->ViewStyle, 2);
  EXPECT_EQ(AppInf->PageViewType, 1);
  EXPECT_EQ(FormMain->ListView->isHidden(), hidden);
  EXPECT_EQ(ListCaptions(), shown);
  EXPECT_EQ(AppInf->GetCurrentNodeInfo(), current);
}

TEST_F(ActionTest, ZoomStepsAndFitModes) {
  // The handlers are called directly and the type is set by hand, so no picture has to be shown. A
  // zoom step leaves the fit mode: view size 2 becomes 1, and the zoom level becomes 1. Reset
  // takes the level back to 0.
  AppInf->ScrapType = cFTYPE_ID_PNG;
  AppInf->ViewOption.ViewSize = 2;
  Action->ActionZoomExecute(FormMain->ActionZoomIn);
  EXPECT_EQ(AppInf->ViewOption.ViewSize, 1);
  EXPECT_EQ(AppInf->ViewOption.ImageZoom, 1);
  Action->ActionZoomExecute(FormMain->ActionZoomReset);
  EXPECT_EQ(AppInf->ViewOption.ImageZoom, 0);
  // The browser's last text size: nothing changes.
  AppInf->ScrapType = cFTYPE_ID_HTM;
  AppInf->ViewOption.MsHTMLFontSize = 2;
  AppInf->ViewOption.HtmlZoom = 2;
  Action->ActionZoomExecute(FormMain->ActionZoomIn);
  EXPECT_EQ(AppInf->ViewOption.HtmlZoom, 2);
  // The fit commands set the view size directly: 2 fits to the window and 3 to the width.
  Action->ActionZoomFitExecute(FormMain->ActionZoomFitWindow);
  EXPECT_EQ(AppInf->ViewOption.ViewSize, 2);
  Action->ActionZoomFitExecute(FormMain->ActionZoomFidWidth);
  EXPECT_EQ(AppInf->ViewOption.ViewSize, 3);
}

TEST_F(ActionTest, AnActionShortcutWinsOverTheSameMenuMnemonic) {
  // Alt+S adds a scrap and is the mnemonic of "検索(&S)" too.
  ASSERT_EQ(FormMain->ActionAddScrap->shortcut(), QKeySequence("Alt+S"));
  int added = 0;
  // The real handler would open a file dialog, so it is replaced by a counter that shows whether
  // the key reached the action.
  FormMain->ActionAddScrap->OnExecute = [&added](TActionItem *) { ++added; };
  QWidget *tree = FormMain->TreeView;
  SelectNode(Node(a_, p1_));
  QTest::keyClick(tree, Qt::Key_S, Qt::AltModifier);
  // One key press must run the action once and open no menu.
  EXPECT_EQ(added, 1);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  // When its update rule disables it, the key opens the menu.
  FormMain->ActionAddScrap->OnUpdate = [](TActionItem *a) { a->setEnabled(false); };
  // The replaced rule has to run on the key press itself, since no update pass is made here before
  // it.
  QTest::keyClick(tree, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(added, 1);
  auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->objectName(), "MenuSearch");
  popup->close();

  // A mnemonic no action takes opens its menu; a shortcut no menu takes
  // stays the action's.
  QTest::keyClick(tree, Qt::Key_F, Qt::AltModifier);
  popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->objectName(), "MenuFile");
  popup->close();
  // At the root adding a book is enabled, so Alt+B runs it, and the open caption edit is the sign
  // that it did.
  SelectNode(Root());
  Update();
  QTest::keyClick(tree, Qt::Key_B, Qt::AltModifier);
  EXPECT_TRUE(FormMain->TreeView->IsEditing());
  QTest::keyClick(TQVAction::CaptionEditor(fpTree), Qt::Key_Escape);
}

TEST_F(ActionTest, BarsAndTheKeywordPaneToggle) {
  Run(FormMain->ActionVisibleToolbar);
  // The setting and the bar itself are checked, since the setting alone would say nothing about
  // what the user sees.
  EXPECT_FALSE(AppInf->ToolBarVisible);
  EXPECT_TRUE(FormMain->ControlBar->isHidden());
  Run(FormMain->ActionVisibleToolbar);
  EXPECT_FALSE(FormMain->ControlBar->isHidden());
  Run(FormMain->ActionVisibleStatusBar);
  EXPECT_FALSE(AppInf->StatusBarVisible);
  EXPECT_TRUE(FormMain->StatusBar->isHidden());

  SelectNode(Node(a_, p1_));
  AppInf->KeywordWinVisible = false;
  FormMain->ActionKeywordWin->trigger(); // a triggered check mark turns over first
  EXPECT_TRUE(AppInf->KeywordWinVisible);
  EXPECT_TRUE(FormMain->ActionKeywordWin->isChecked());
  // Hiding the pane through its own command has to clear the check mark of the other command too.
  Run(FormMain->ActionHideKeywordWin);
  EXPECT_FALSE(AppInf->KeywordWinVisible);
  EXPECT_FALSE(FormMain->ActionKeywordWin->isChecked());
}

// ---- dialogs

TEST_F(ActionTest, AddPageCancelledLeavesNoPageAndOkKeepsIt) {
  SelectNode(Node(a_, p1_)); // a page selected: the new page goes to its book
  // The count before the command is the measure for both halves: cancelling must lead back to it,
  // and OK must add one.
  const int pages = DM->pgGetPageCount(a_);
  int sheet = 0;
  {
    // The page is already in the database while the dialog is open, so its name can be read there.
    // Cancelling therefore has to take it out again, which the checks after this block confirm.
    ModalScript script({[&](QDialog *dlg) {
      EXPECT_EQ(dlg, FormPageProperty);
      sheet = FormPageProperty->StartPage;
      EXPECT_EQ(AppInf->BookID, a_);
      EXPECT_EQ(DM->pgGetPageName(a_, AppInf->PageID), "新しいページ");
      FormPageProperty->ButtonCancel->click();
    }});
    Run(FormMain->ActionAddPage);
    EXPECT_EQ(script.Texts.size(), 1);
  }
  EXPECT_EQ(sheet, 1);
  EXPECT_EQ(DM->pgGetPageCount(a_), pages);
  // Pages 1 and 2 exist, so the new one had number 3. Neither its node nor its row may be left.
  EXPECT_EQ(Node(a_, 3), nullptr);
  EXPECT_EQ(Node(a_)->childCount(), 3); // 子B, p1, p2
  EXPECT_EQ(FormMain->TreeView->currentItem(), Node(a_));

  {
    ModalScript script({[](QDialog *) { FormPageProperty->ButtonOK->click(); }});
    Run(FormMain->ActionAddPage);
  }
  EXPECT_EQ(DM->pgGetPageCount(a_), pages + 1);
  // After the cancelled attempt the number 3 is free again and goes to the page that is kept.
  ASSERT_NE(Node(a_, 3), nullptr);
  EXPECT_EQ(DM->pgGetPageName(a_, 3), "新しいページ");
}

TEST_F(ActionTest, AddScrapChoosesFilesThenOpensTheScrapSheetWithThem) {
  SelectNode(Node(a_, p1_));
  SelectListItem("two.txt");
  const QString x = QDir(files_).filePath("x.txt"), y = QDir(files_).filePath("y.txt");
  WriteBytes(x, "x");
  WriteBytes(y, "y");
  QStringList rows;
  int sheet = 0;
  {
    // Two dialogs come one after the other: the first step fills in the file dialog and the second
    // reads the property dialog.
    ModalScript script({[&](QDialog *dlg) {
                          auto *files = qobject_cast<QFileDialog *>(dlg);
                          ASSERT_NE(files, nullptr);
                          EXPECT_EQ(files->windowTitle(), "スクラップ ファイルを開く");
                          EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
                          // The names typed below have no folder, so the dialog has to stand in
                          // the right one first.
                          files->setDirectory(files_);
                          auto *name = files->findChild<QLineEdit *>("fileNameEdit");
                          ASSERT_NE(name, nullptr);
                          name->setText("\"x.txt\" \"y.txt\"");
                          // accept() is protected in QFileDialog and public in QDialog, hence the
                          // cast; the call still reaches the file dialog's own version.
                          static_cast<QDialog *>(files)->accept();
                          // The dialog stays open when it does not take the names. It is then
                          // rejected with a report of what it had selected, so the test fails
                          // instead of hanging.
                          if (files->isVisible()) {
                            ADD_FAILURE() << files->selectedFiles().join(",").toStdString();
                            files->reject();
                          }
                        },
                        [&](QDialog *) {
                          sheet = FormPageProperty->StartPage;
                          QTreeWidget *list = FormPageProperty->ListViewScrapFiles;
                          for (int i = 0; i < list->topLevelItemCount(); ++i)
                            rows << list->topLevelItem(i)->text(0);
                          FormPageProperty->ButtonCancel->click();
                        }});
    Run(FormMain->ActionAddScrap);
    EXPECT_EQ(script.Unexpected, 0);
  }
  EXPECT_EQ(sheet, 2);
  // The three scraps of the page and the two chosen files.
  EXPECT_EQ(rows.size(), 5) << rows.join(",").toStdString();
  EXPECT_TRUE(rows.join(",").contains("x.txt"));
  EXPECT_TRUE(rows.join(",").contains("y.txt"));
  EXPECT_EQ(DM->spGetScrapCount(a_, p1_), 3); // cancelled: nothing stored
}

TEST_F(ActionTest, PropertiesOfAListScrapOpenTheScrapSheetOfItsPage) {
  SelectNode(Node(a_));
  {
    // A script without steps would reject and record any dialog, so an empty Texts proves that
    // none opened.
    ModalScript script; // a book has no properties
    Action->ActionPropertyPageExecute(FormMain->ActionPropertyPage);
    EXPECT_EQ(script.Texts.size(), 0);
  }
  SelectNode(Node(a_, p1_));
  SelectListItem("three.txt");
  int sheet = 0;
  {
    ModalScript script({[&](QDialog *) {
      // Sheet 2 is the one with the scraps; adding a page opens sheet 1.
      sheet = FormPageProperty->StartPage;
      FormPageProperty->ButtonCancel->click();
    }});
    Run(FormMain->ActionPropertyPage);
  }
  EXPECT_EQ(sheet, 2);
  EXPECT_EQ(AppInf->PageID, p1_);
}

TEST_F(ActionTest, RenameATagThroughTheInputAndEditTagsOfAListItem) {
  // The tag sits on scrap 2 of the page. The new title has to be found at exactly that place
  // later.
  DM->AddTag(a_, p1_, 2, "古い");
  FormMain->TabSetLeft->setCurrentIndex(1);
  FormMain->ScrollBoxTagCloudBase->show();
  FormMain->ZyTagCloud->TagItems()->AddTag("古い");
  FormMain->ZyTagCloud->SetItemIndex(0);
  FormMain->ScrollBoxTagCloudBase->setFocus();
  {
    ModalScript script({[](QDialog *dlg) {
      auto *input = qobject_cast<TFormInput *>(dlg);
      ASSERT_NE(input, nullptr);
      EXPECT_EQ(input->windowTitle(), "タグの変更");
      EXPECT_EQ(input->EditInput->text(), "古い");
      // A pasted text is cut to what a tag title holds.
      input->EditInput->selectAll();
      input->EditInput->insert(QString(600, QChar(u'x')));
      // Of 600 inserted characters 512 stay. The text is then replaced by one with a separator,
      // which must be gone from the stored tag.
      EXPECT_EQ(input->EditInput->text().size(), 512);
      input->EditInput->setText("新、しい");
      input->ButtonOK->click();
    }});
    Run(FormMain->ActionRename);
    ASSERT_EQ(script.Texts.size(), 1);
    EXPECT_TRUE(script.Texts[0].contains("変更後のタグ名称を入力してください。"));
  }
  QStringList tags;
  DM->GetTags(a_, p1_, 2, tags);
  EXPECT_EQ(tags, QStringList({"新しい"}));

  FormMain->TabSetLeft->setCurrentIndex(0);
  FormMain->ScrollBoxTagCloudBase->hide();
  SelectNode(Node(a_, p1_));
  SelectListItem("two.txt");
  TNodeInfo target;
  {
    ModalScript script({[&](QDialog *dlg) {
      EXPECT_EQ(dlg, FormEditTag);
      // The target is copied while the dialog is open, because the form lives on and its fields
      // may change afterwards.
      target = FormEditTag->TargetItem;
      FormEditTag->reject();
    }});
    Run(FormMain->ActionEditTag);
  }
  // The node info names the scrap by its number: two.txt is scrap 2 of the page.
  EXPECT_EQ(target, NewNodeInfo(cNODE_SCRAP, a_, p1_, 2));
}

TEST_F(ActionTest, ClipboardCaptureStoresANewScrapOnTheCurrentPage) {
  const QString folder = QString::fromStdString(zytest::makeTempDir("capture"));
  // The proposed names begin with the current day, so the files that are to be in the way need
  // today's date.
  const QString day = QDate::currentDate().toString("yyyyMMdd");
  // Numbers 001 and 002 are taken by files, whatever their extension. The folder with 003 does not
  // take its number, so 003 is proposed.
  WriteBytes(folder + "/" + day + "-001.txt", "x");
  WriteBytes(folder + "/" + day + "-002.png", "x");
  QDir(folder).mkdir(day + "-003.d");
  AppInf->UserSelectDir = folder + "/";
  QApplication::clipboard()->setText("captured text");
  SelectNode(Node(a_, p2_));
  QString proposed;
  {
    ModalScript script({[&](QDialog *dlg) {
      auto *form = qobject_cast<TFormAddScrapFromClipboard *>(dlg);
      ASSERT_NE(form, nullptr);
      proposed = form->FileName();
      form->ButtonOK->click();
    }});
    Action->ActionAddScrapFromClipboardExecute(FormMain->ActionAddScrapFromClipboard);
  }
  EXPECT_EQ(proposed, folder + "/" + day + "-003.txt");
  ASSERT_EQ(DM->spGetScrapCount(a_, p2_), 1);
  QString file, archive;
  ASSERT_TRUE(DM->spGetFileName(a_, p2_, 1, file, archive));
  EXPECT_EQ(file, folder + "/" + day + "-003.txt");
  // The text is stored with a line end added, as carriage return and line feed.
  EXPECT_EQ(ReadBytes(file), "captured text\r\n");
  EXPECT_EQ(DM->spGetFileType(a_, p2_, 1), cFTYPE_ID_TXT);
  // The list has to show the new scrap without the page being selected again.
  EXPECT_EQ(ListCaptions(), QStringList({day + "-003.txt"}));
}

TEST_F(ActionTest, CaptureNamesTakeTheFirstNumberNoFileUses) {
  const QString folder = QString::fromStdString(zytest::makeTempDir("names"));
  const QDate day(2024, 3, 9);
  // The method gives folder, date and number only; the extension is not part of its result.
  EXPECT_EQ(TQVAction::NewCaptureFileName(folder, day), folder + "/20240309-001");
  WriteBytes(folder + "/20240309-001", "no extension");
  WriteBytes(folder + "/20240309-002.tar.gz", "x");
  WriteBytes(folder + "/20240309-0003.txt", "four digits");
  WriteBytes(folder + "/20240308-003.txt", "another day");
  QDir(folder).mkdir("20240309-003");
  // The files for 001 and 002 count with any extension or none. Four digits, another day and a
  // folder do not count, so 003 is free.
  EXPECT_EQ(TQVAction::NewCaptureFileName(folder, day), folder + "/20240309-003");
}

TEST_F(ActionTest, SearchAndBookmarkWindowsShowWithoutBlocking) {
  // No script answers dialogs here, so a window that opened modally would keep the command from
  // returning.
  Run(FormMain->ActionFind);
  EXPECT_TRUE(FormFind->isVisible());
  Update();
  Run(FormMain->ActionBookmark);
  EXPECT_TRUE(FormBookMark->isVisible());
  FormFind->close();
  FormBookMark->close();
}

TEST_F(ActionTest, SortAndToolsDialogsOpenModally) {
  SelectNode(Node(a_, p1_));
  {
    ModalScript script({[](QDialog *dlg) {
      EXPECT_EQ(dlg, FormSort);
      dlg->reject();
    }});
    Run(FormMain->ActionSort);
    EXPECT_EQ(script.Texts.size(), 1);
  }
  // The sort form is one of the long-lived dialogs, so it can still be read after it has closed.
  // The value tells that it was opened for a page.
  EXPECT_EQ(FormSort->PageSelected, 1);

  {
    ModalScript script({[](QDialog *dlg) {
      EXPECT_NE(qobject_cast<TFormToolSetting *>(dlg), nullptr);
      dlg->reject();
    }});
    Run(FormMain->ActionConfigTool);
    EXPECT_EQ(script.Unexpected, 0);
  }
  EXPECT_TRUE(FormMain->findChildren<TFormToolSetting *>().isEmpty()); // released
}

TEST_F(ActionTest, ACommandErrorIsReportedAndStoresNothing) {
  // The capture folder is gone: saving raises, the general report shows it.
  AppInf->UserSelectDir = QString::fromStdString(zytest::makeTempDir("gone")) + "/missing/";
  QApplication::clipboard()->setText("text");
  SelectNode(Node(a_, p2_));
  {
    // The first step confirms the capture, and the second closes the error report that follows
    // when the file cannot be written.
    ModalScript script(
        {[](QDialog *dlg) { qobject_cast<TFormAddScrapFromClipboard *>(dlg)->ButtonOK->click(); },
         ModalScript::Press(zy::mrOk)});
    Run(FormMain->ActionAddScrapFromClipboard);
    ASSERT_EQ(script.Texts.size(), 2);
    EXPECT_FALSE(script.Texts[1].isEmpty());
  }
  EXPECT_EQ(DM->spGetScrapCount(a_, p2_), 0);
  // The error leaves the command early, and a busy cursor must not stay behind.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A capture whose path is longer than a scrap's name holds is refused
// before the file is written.
TEST_F(ActionTest, ACaptureNameTooLongToStoreWritesNoFile) {
  QString deep = QString::fromStdString(zytest::makeTempDir("deep"));
  // Five folders of 61 characters, with their slashes, make 305 characters and so exceed the 255
  // of a stored name. The single names are short enough for the file system, so only the limit of
  // the database can refuse the file.
  for (int i = 0; i < 5; ++i)
    deep += "/" + QString(60, QChar(u'd'));
  ASSERT_TRUE(QDir().mkpath(deep));
  const QString file = deep + "/capture.txt";
  QApplication::clipboard()->setText("text");
  SelectNode(Node(a_, p2_));
  {
    ModalScript script({[&](QDialog *dlg) {
                          auto *form = qobject_cast<TFormAddScrapFromClipboard *>(dlg);
                          form->ZyEditFileName->setText(file);
                          form->ButtonOK->click();
                        },
                        ModalScript::Press(zy::mrOk)});
    Run(FormMain->ActionAddScrapFromClipboard);
    ASSERT_EQ(script.Texts.size(), 2);
    EXPECT_TRUE(script.Texts[1].contains("255 文字を超える名前は登録できません。"));
    EXPECT_TRUE(script.Texts[1].contains("capture.txt"));
  }
  // The missing file shows that the length is checked before writing; a later refusal would leave
  // a file that no scrap refers to.
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(DM->spGetScrapCount(a_, p2_), 0);
}

} // namespace

#include "QVActionTest.moc"
