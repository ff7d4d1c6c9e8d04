/*
 * Runs the options dialog against live widgets that stand for a main window's controls, and checks
 * what it reads on opening, what OK writes back and what Cancel leaves alone. The fixture applies
 * stored settings to the widgets and hands both to the link. A test then adjusts AppInf, the
 * stored settings or a widget, opens a form, works its controls and looks for the results in those
 * same places and in what the link recorded. Such adjustments come before the form opens, because
 * it fills its controls from them at that point.
 */
#include "QVOption.h"
#include "DlgFixture.h"
#include "lib/platform/FontSubstitutes.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyColorComboBox.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyFontNameCombo.h"
#include "lib/zy/ZyFontSizeCombo.h"
#include "lib/zy/ZyFontStyleCombo.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyTagCloud.h"
#include "support/ModalRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The controls of a main window that hold the options, with settings given
// to them as the main window does at start-up.
class OptionTest : public DlgTest {
protected:
  // The control pointers are filled in before ApplyControlSettings uses them, and the link gets
  // them only once the settings are applied, so a form opened by a test meets widgets already in
  // their start-up state.
  void SetUp() override {
    DlgTest::SetUp();
    Tree.setHeaderHidden(true);
    // The dialog takes the root name from this row's text and OK writes it back here, so the row
    // has to exist before a form opens.
    Tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8("パンドレル")}));
    View.SetWordWrap(false);
    c.MemoKeywordWin = &Memo;
    c.TreeView = &Tree;
    c.ListView = &List;
    c.TagCloud = &Cloud;
    c.BigViewText = &View;
    c.RichEditViewRtf = &Rich;
    c.PanelHelpViewTitle = &Title;
    c.HelpCntView = &HelpCnt;
    // Name, size and style number; the first test sees style 1 come back as bold.
    Stored.TreeViewFont = {"Noto Sans", 11, 1};
    Stored.TextFont = {"Noto Sans Mono", 10, 0};
    Stored.TextTabStop = 4;
    Stored.TagCloudColor = 3;
    AppInf->ViewOption.TextFontSize = 10;
    ApplyControlSettings(*AppInf, Stored, c);
    link_->Controls = c;
    // Handed over by address, so what OK stores can be read from Stored afterwards.
    link_->Settings = &Stored;
    link_->Tree = &Tree;
    Dirs = {Folder("a"), Folder("b")};
    AppInf->ScrapSearchDirs.Assign(Dirs);
    AppInf->JoinScrapSearchPath();
  }
  // Makes a real folder, so adding it raises no question about a missing one. The final separator
  // matches the form the list keeps; tests chop it off to imitate a typed path.
  static QString Folder(const char *hint) {
    return QString::fromStdString(zytest::makeTempDir(hint)) + "/";
  }
  // show() returns at once, unlike a modal run, so the test can work the controls itself and read
  // result() later. The caller owns the form; the widgets it works on belong to the fixture and
  // outlive it.
  std::unique_ptr<TFormOption> Open() {
    auto form = std::make_unique<TFormOption>(link_->MainWindow());
    form->show();
    return form;
  }
  QStringList Rows(const TFormOption &form) const {
    QStringList out;
    for (int i = 0; i < form.ListBoxScrapPath->count(); ++i)
      out << form.ListBoxScrapPath->item(i)->text();
    return out;
  }
  // Item rectangles are in viewport coordinates and the viewport receives the mouse, so the click
  // goes there and not to the list box. The row must exist.
  void ClickRow(TFormOption &form, int row) {
    const QRect r = form.ListBoxScrapPath->visualItemRect(form.ListBoxScrapPath->item(row));
    QTest::mouseClick(form.ListBoxScrapPath->viewport(), Qt::LeftButton, {}, r.center());
  }

  QPlainTextEdit Memo;
  QTreeWidget Tree;
  zy::TImageListView List;
  zy::TZyTagCloud Cloud;
  zy::TBigView View;
  QTextEdit Rich;
  QLabel Title;
  QWidget HelpCnt;
  // Points at the widgets above, which the fixture owns.
  TQVMainControls c;
  TQVControlSettings Stored;
  // The folders in their starting order, each with its final separator.
  QStringList Dirs;
};

} // namespace

// The values are planted in different places, AppInf, the stored settings and the widgets
// themselves, so that a dialog reading the wrong one shows a wrong value.
TEST_F(OptionTest, ShowReadsEveryPlaceAndCancelChangesNothing) {
  AppInf->AutoBackup = false;
  AppInf->TreeNoCache = true;
  View.SetViewTabStop(6); // the control holds the value, not the stored settings
  // OK resets the zoom to 0, so a step other than 0 is needed to see that Cancel does not.
  AppInf->ViewOption.TextZoom = 2;
  auto form = Open();
  EXPECT_EQ(form->PageControlOpt->currentWidget(), form->TabSheetGeneral);
  EXPECT_FALSE(form->CheckBoxAutoBackup->isChecked());
  EXPECT_TRUE(form->CheckBoxTreeNoCache->isChecked());
  // SetUp applied 4 from Stored, so a 6 here can only come from the view.
  EXPECT_EQ(form->SpinEditTextTabStop->value(), 6);
  EXPECT_EQ(form->ZyFontNameComboTreeView->FontName(), "Noto Sans");
  EXPECT_EQ(form->ZyFontSizeComboTreeView->FontSize(), 11);
  EXPECT_EQ(form->ZyFontStyleComboTreeView->FontStyles(), zy::TFontStyles(zy::TFontStyle::Bold));
  EXPECT_EQ(form->ZyFontSizeComboText->FontSize(), 10);
  EXPECT_EQ(form->ComboBoxTagColor->currentIndex(), 3);
  EXPECT_EQ(form->ComboBoxTagColor->count(), 7);
  EXPECT_EQ(form->ZyColorComboBoxHlpCntBackColor->SelectColor(), zy::clBtnShadow);
  EXPECT_EQ(form->EditRootNodeName->text(), QString::fromUtf8("パンドレル"));
  EXPECT_EQ(Rows(*form), Dirs);
  EXPECT_TRUE(form->CheckBoxScrapPathAutoEdit->isEnabled());
  // Filling the controls on opening must not count as a change by the user, or OK would show the
  // scrap again for nothing.
  EXPECT_EQ(form->ShowSettingChanged, 0);

  form->CheckBoxAutoBackup->setChecked(true);
  form->SpinEditTextTabStop->setValue(12);
  form->ZyColorComboBoxTextBackColor->SetSelectColor(0x0000FFFF);
  form->EditRootNodeName->setText("root");
  form->ListBoxScrapPath->clear();
  QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_FALSE(AppInf->AutoBackup);
  EXPECT_EQ(View.ViewTabStop(), 6);
  EXPECT_EQ(AppInf->ViewOption.TextZoom, 2);
  EXPECT_EQ(Tree.topLevelItem(0)->text(0), QString::fromUtf8("パンドレル"));
  // Clearing the list box emptied only the dialog's rows; the two folders from SetUp remain.
  EXPECT_EQ(AppInf->ScrapSearchDirs.Count(), 2);
  EXPECT_EQ(link_->LastStatus(), ""); // closing clears the status bar
}

TEST_F(OptionTest, OkWritesBackAndAppliesAtOnce) {
  AppInf->ViewOption.TextZoom = 2;
  AppInf->ViewOption.ImageZoom = -1;
  // Scrap 3 of book 1 and page 2 is current; these numbers return in the expected ShownPages
  // entry, 1, 2, 3, 0.
  AppInf->ScrapIndex = 3;
  AppInf->BookID = 1;
  AppInf->PageID = 2;
  auto form = Open();
  form->CheckBoxAutoBackup->setChecked(false);
  form->CheckBoxTreeViewFullExpand->setChecked(true);
  form->ZyFontSizeComboText->SetFontSize(14);
  form->SpinEditTextTabStop->setValue(2);
  form->CheckBoxWordWarp->setChecked(true);
  form->ZyFontSizeComboTreeView->SetFontSize(13);
  form->CheckBoxTreeViewShowLines->setChecked(false);
  form->EditRootNodeName->setText(QString::fromUtf8("すべて"));
  form->ComboBoxTagColor->setCurrentIndex(6);
  form->CheckBoxTagVisibleCount->setChecked(false);
  form->CheckBoxKwdWinWordWrap->setChecked(true);
  form->CheckBoxHlpCntTitleVisible->setChecked(false);
  form->ZyComboBoxMsHtmlFontSize->setCurrentIndex(4);
  // A flag and not a count: the tab stop and the help title each set it, yet it stays at 1.
  EXPECT_EQ(form->ShowSettingChanged, 1);
  QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_FALSE(form->isVisible());

  EXPECT_FALSE(AppInf->AutoBackup);
  EXPECT_TRUE(AppInf->TreeViewFullExpand);
  EXPECT_EQ(AppInf->ViewOption.TextFontSize, 14);
  EXPECT_EQ(View.font().pointSize(), 14);
  EXPECT_EQ(View.ViewTabStop(), 2);
  // One word wrap box serves both the plain text view and the rich text view.
  EXPECT_TRUE(View.WordWrap());
  EXPECT_EQ(Rich.lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(AppInf->ViewOption.TextZoom, 0); // zoom steps reset
  EXPECT_EQ(AppInf->ViewOption.ImageZoom, 0);
  EXPECT_EQ(AppInf->ViewOption.MsHTMLFontSize, 4);
  EXPECT_EQ(Tree.font().pointSize(), 13);
  EXPECT_EQ(List.font().pointSize(), 13); // the scrap list copies the tree font
  EXPECT_FALSE(Tree.property("showLines").toBool());
  EXPECT_EQ(Tree.topLevelItem(0)->text(0), QString::fromUtf8("すべて"));
  EXPECT_EQ(AppInf->TreeViewRootNodeName, QString::fromUtf8("すべて"));
  EXPECT_EQ(Cloud.TagColorIndex(), 6);
  EXPECT_FALSE(Cloud.VisibleCount());
  // Wrapping in the keyword window also turns its horizontal scroll bar off.
  EXPECT_EQ(Memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(Memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(Title.isHidden());
  EXPECT_EQ(Stored.TextTabStop, 2); // the main window's stored settings follow
  // A change of the shown scrap's look shows it again.
  EXPECT_EQ(link_->ShownPages, (QList<QList<int>>{{1, 2, 3, 0}}));
  EXPECT_TRUE(link_->StatusInfoKinds.isEmpty()); // a book is current, not the root
}

TEST_F(OptionTest, AStoredFontNameShowsAsTheFontDrawnAndIsKeptByOk) {
  // The substitutes have to be in place before the name is looked up and the form opens, since
  // both depend on how Qt resolves it.
  ASSERT_TRUE(zy::InstallFontSubstitutes());
  const QString stored = QString::fromUtf8(zy::kPGothicName);
  Stored.KeywordWinFont = {stored, 9, 0};
  Stored.TagCloudFontName = stored;
  // Asks Qt which family it really picks, so the expected name follows the fonts of the machine.
  const QString drawn = QFontInfo(QFont(stored)).family();
  // With equal names the checks below could not tell the shown name from the stored one.
  ASSERT_NE(drawn, stored);
  auto form = Open();
  EXPECT_EQ(form->ZyFontNameComboKwdWin->currentText(), drawn);
  EXPECT_EQ(form->ZyFontNameComboTag->currentText(), drawn);
  // The font boxes are left untouched, so OK must not write the drawn family over the stored name.
  QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
  ASSERT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(Stored.KeywordWinFont.Name, stored);
  EXPECT_EQ(Stored.TagCloudFontName, stored);
}

TEST_F(OptionTest, ANewRootNameReachesTheCaptionOverTheTreeWhenTheRootIsCurrent) {
  // With -1 for both, no book or page is current and the root is. The new name then brings one
  // status request of kind -1, where the OK test above, with a book current, expects none.
  AppInf->BookID = AppInf->PageID = -1;
  Tree.setCurrentItem(Tree.topLevelItem(0));
  auto form = Open();
  form->EditRootNodeName->setText(QString::fromUtf8("すべて"));
  QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
  EXPECT_EQ(Tree.topLevelItem(0)->text(0), QString::fromUtf8("すべて"));
  EXPECT_EQ(link_->StatusInfoKinds, QList<int>{-1});
}

TEST_F(OptionTest, OnlyLookChangesShowTheScrapAgain) {
  AppInf->ScrapIndex = 1;
  struct Case {
    const char *what;
    std::function<void(TFormOption &)> change;
    bool shows;
  };
  // Accepted values carry over from case to case, so each change must differ from what is already
  // set; click() ensures that by flipping a box whatever its state. The font case expects no new
  // showing: OK gives the view its font directly, as the test of OK checks with size 14.
  const QList<Case> cases = {
      {"font", [](TFormOption &f) { f.ZyFontSizeComboText->SetFontSize(20); }, false},
      {"backup", [](TFormOption &f) { f.CheckBoxAutoBackup->click(); }, false},
      {"tab stop", [](TFormOption &f) { f.SpinEditTextTabStop->setValue(1); }, true},
      {"colour",
       [](TFormOption &f) {
         const int row = f.ZyColorComboBoxTextForeColor->findText(
             f.ZyColorComboBoxTextForeColor->RowCaption(2));
         f.ZyColorComboBoxTextForeColor->setCurrentIndex(row);
         // Raised by hand in place of the signal that a user's pick would bring.
         emit f.ZyColorComboBoxTextForeColor->OnChange();
       },
       true},
      {"folder edit", [](TFormOption &f) { f.EditScrapPath->setText("/x"); }, true},
      {"help title", [](TFormOption &f) { f.CheckBoxHlpCntTitleVisible->click(); }, true},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so the size below counts this case's requests alone.
    link_->ShownPages.clear();
    auto form = Open();
    c.change(*form);
    form->ButtonOkClick();
    EXPECT_EQ(link_->ShownPages.size(), c.shows ? 1 : 0) << c.what;
  }
  // No scrap current: nothing is shown again.
  AppInf->ScrapIndex = -1;
  link_->ShownPages.clear();
  auto form = Open();
  // The tab stop case above shows that this change brings a new showing while a scrap is current,
  // so only the ScrapIndex of -1 accounts for the empty list.
  form->SpinEditTextTabStop->setValue(9);
  form->ButtonOkClick();
  EXPECT_TRUE(link_->ShownPages.isEmpty());
}

TEST_F(OptionTest, PluginBoxFollowsAvailability) {
  AppInf->ViewOption.SPIAvailable = false;
  // The wish is on but plug-ins are unavailable: the box shows unchecked, and OK writes what the
  // box shows, so the option turns false.
  AppInf->ViewOption.UseSPI = true;
  auto form = Open();
  EXPECT_FALSE(form->CheckBoxUseSPI->isEnabled());
  EXPECT_FALSE(form->CheckBoxUseSPI->isChecked());
  form->ButtonOkClick();
  EXPECT_FALSE(AppInf->ViewOption.UseSPI);

  AppInf->ViewOption.SPIAvailable = true;
  // Availability is taken up as a form opens, hence a second form.
  auto again = Open();
  EXPECT_TRUE(again->CheckBoxUseSPI->isEnabled());
  again->CheckBoxUseSPI->setChecked(true);
  again->ButtonOkClick();
  EXPECT_TRUE(AppInf->ViewOption.UseSPI);
}

TEST_F(OptionTest, FolderListAddsChecksMovesAndDeletes) {
  // Replies are queued before the click that raises the message. Seen keeps the messages in order,
  // so its size tells whether a step asked anything: it goes 1, 2, 3 and, after the second Modify,
  // 4.
  TMessageAnswerer answers;
  auto form = Open();
  EXPECT_FALSE(form->ButtonAddScrapPath->isEnabled());

  // A listed folder typed without its final separator is a duplicate.
  form->EditScrapPath->setText("  " + Dirs[0].chopped(1) + " ");
  EXPECT_TRUE(form->ButtonAddScrapPath->isEnabled());
  // Modify needs a selected row, and none is selected yet.
  EXPECT_FALSE(form->ButtonModScrapPath->isEnabled());
  answers.Queue(zy::mrOk);
  // The text is trimmed and given its separator before it is compared, so " /x " would match a
  // listed "/x/".
  form->ButtonAddScrapPathClick();
  EXPECT_EQ(Rows(*form), Dirs);
  EXPECT_EQ(link_->LastStatus(), QString::fromUtf8("既に同じフォルダが登録済みです。"));
  EXPECT_TRUE(link_->LastBeep());
  ASSERT_EQ(answers.Seen.size(), 1);
  EXPECT_EQ(answers.Seen[0].Type, zy::mtWarning);

  // A missing folder is asked about: Cancel adds nothing, Yes adds it.
  const QString missing = Dirs[0] + "gone";
  form->EditScrapPath->setText(missing);
  answers.Queue(zy::mrCancel);
  form->ButtonAddScrapPathClick();
  EXPECT_EQ(Rows(*form), Dirs);
  ASSERT_EQ(answers.Seen.size(), 2);
  EXPECT_EQ(answers.Seen[1].Text,
            QString::fromUtf8("指定されたフォルダ %1 は存在しません。\n\n登録しますか？")
                .arg(missing + "/"));
  EXPECT_EQ(answers.Seen[1].Buttons, (QStringList{"はい(&Y)", "キャンセル"}));
  // Cancel left the typed text in the edit, so the same click can simply be repeated.
  answers.Queue(zy::mrYes);
  form->ButtonAddScrapPathClick();
  EXPECT_EQ(Rows(*form), (QStringList{Dirs[0], Dirs[1], missing + "/"}));
  // A successful add empties the edit and leaves no row selected.
  EXPECT_EQ(form->EditScrapPath->text(), "");
  EXPECT_EQ(form->ListBoxScrapPath->selectedItems().size(), 0);

  // The first row cannot go up; down swaps and the selection follows.
  ClickRow(*form, 0);
  // Clicking a row loads its text into the edit.
  EXPECT_EQ(form->EditScrapPath->text(), Dirs[0]);
  EXPECT_FALSE(form->ButtonAddScrapPath->isEnabled());
  EXPECT_TRUE(form->ButtonDelScrapPath->isEnabled());
  EXPECT_FALSE(form->ZyRepeatBtnScrapPathUp->isEnabled());
  EXPECT_TRUE(form->ZyRepeatBtnScrapPathDown->isEnabled());
  // A disabled button ignores a real click, so the handler is called directly to check that it
  // stops at the first row by itself.
  form->ZyRepeatBtnScrapPathUpMouseDown(form->ZyRepeatBtnScrapPathUp);
  EXPECT_EQ(Rows(*form)[0], Dirs[0]);
  // Calling the rows a, b, gone: the first click gives b, a, gone and the second b, gone, a. The
  // second moves the same folder only because the selection went along with it.
  QTest::mouseClick(form->ZyRepeatBtnScrapPathDown, Qt::LeftButton);
  QTest::mouseClick(form->ZyRepeatBtnScrapPathDown, Qt::LeftButton);
  EXPECT_EQ(Rows(*form), (QStringList{Dirs[1], missing + "/", Dirs[0]}));
  EXPECT_EQ(form->ListBoxScrapPath->currentRow(), 2);
  EXPECT_FALSE(form->ZyRepeatBtnScrapPathDown->isEnabled());
  EXPECT_TRUE(form->ZyRepeatBtnScrapPathUp->isEnabled());

  // Modify: the selected row's own text is no duplicate; another row's is.
  form->EditScrapPath->setText(Dirs[0] + " ");
  EXPECT_TRUE(form->ButtonModScrapPath->isEnabled());
  form->ButtonModScrapPathClick();
  // Still 3: no message came up.
  EXPECT_EQ(answers.Seen.size(), 3);
  form->EditScrapPath->setText(Dirs[1]);
  answers.Queue(zy::mrOk);
  form->ButtonModScrapPathClick();
  EXPECT_EQ(answers.Seen.size(), 4);
  // The refused change leaves the row as it was.
  EXPECT_EQ(Rows(*form)[2], Dirs[0]);
  const QString other = Folder("c");
  // An existing folder that is not in the list goes in without a question and gets its separator
  // back.
  form->EditScrapPath->setText(other.chopped(1));
  form->ButtonModScrapPathClick();
  EXPECT_EQ(Rows(*form)[2], other);
  EXPECT_EQ(form->ListBoxScrapPath->currentRow(), 2);

  // Delete key removes without a question; an empty list disables auto-edit.
  for (int i = 0; i < 3; ++i) {
    // Row 0 each time, because the remaining rows move up after a deletion; three rounds empty the
    // three rows.
    ClickRow(*form, 0);
    QTest::keyClick(form->ListBoxScrapPath, Qt::Key_Delete);
  }
  EXPECT_TRUE(Rows(*form).isEmpty());
  EXPECT_FALSE(form->CheckBoxScrapPathAutoEdit->isEnabled());
  EXPECT_EQ(answers.Unexpected, 0);
  // OK with no folders must empty both the list and the joined path.
  form->ButtonOkClick();
  EXPECT_EQ(AppInf->ScrapSearchDirs.Count(), 0);
  EXPECT_EQ(AppInf->ScrapSearchPath, "");
}

TEST_F(OptionTest, BrowsedFolderGoesIntoTheEdit) {
  const QString dir = Folder("browse").chopped(1);
  auto form = Open();
  // The first function blocks while the folder dialog is open, so the second one works and closes
  // it from within that modal run.
  EXPECT_TRUE(zytest::WithModal(
      [&] { form->ButtonBrowseClick(); },
      [&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("登録するフォルダを選択して下さい。"));
        dlg->setDirectory(dir);
        dlg->selectFile(dir);
        // accept() is protected in QFileDialog, so it is invoked by name as a slot.
        QMetaObject::invokeMethod(dlg, "accept");
      }));
  // cleanPath drops a final separator, so the comparison holds with or without one in the edit.
  EXPECT_EQ(QDir::cleanPath(form->EditScrapPath->text()), dir);
  EXPECT_TRUE(form->ButtonAddScrapPath->isEnabled());
}

TEST_F(OptionTest, EnterActsAsOkExceptInTheTypingBoxes) {
  auto form = Open();
  // A widget on a hidden sheet cannot take the focus, so its sheet is brought to the front first.
  form->PageControlOpt->setCurrentWidget(form->TabSheetScrapPath);
  form->EditScrapPath->setFocus();
  QTest::keyClick(form->EditScrapPath, Qt::Key_Return);
  EXPECT_TRUE(form->isVisible());
  form->PageControlOpt->setCurrentWidget(form->TabSheetText);
  // The spin box's inner line edit is where typing goes, so the key is sent there.
  QWidget *spinEdit = form->SpinEditTextTabStop->findChild<QLineEdit *>();
  spinEdit->setFocus();
  // The keypad's Enter is a key code of its own, apart from Return, and must be held back as well.
  QTest::keyClick(spinEdit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(form->isVisible());
  QWidget *sizeEdit = form->ZyFontSizeComboText->lineEdit();
  sizeEdit->setFocus();
  QTest::keyClick(sizeEdit, Qt::Key_Return);
  EXPECT_TRUE(form->isVisible());

  // Not one of the typing boxes, so Return here closes the dialog as OK.
  form->ZyFontNameComboText->setFocus();
  QTest::keyClick(form->ZyFontNameComboText, Qt::Key_Return);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(OptionTest, IconRebuildAndSheetHelp) {
  auto form = Open();
  form->ButtonInitAssocIconClick();
  // At least two entries: the message while the icons are being made and the empty text that
  // clears it.
  ASSERT_GE(link_->Statuses.size(), 2);
  EXPECT_EQ(link_->Statuses[0].first,
            QString::fromUtf8("関連付けアイコンイメージを作成中です．．．"));
  EXPECT_EQ(link_->LastStatus(), "");
  EXPECT_EQ(link_->ItemIconAdds, 1);

  const QList<QPair<QWidget *, int>> sheets = {
      {form->TabSheetGeneral, 35},   {form->TabSheetTreeView, 36}, {form->TabSheetTagCloud, 70},
      {form->TabSheetScrapPath, 37}, {form->TabSheetText, 38},     {form->TabSheetHTML, 40},
      {form->TabSheetHlpCnt, 41}};
  for (const auto &s : sheets) {
    // Switching the sheet is all it takes to change the help number; no control on it needs the
    // focus.
    form->PageControlOpt->setCurrentWidget(s.first);
    EXPECT_EQ(form->HelpContext(), s.second);
  }
  // The sheet the user left stays active at the next show.
  form->reject();
  // The same form is shown again, unlike a new one, which starts on the general sheet.
  form->show();
  EXPECT_EQ(form->PageControlOpt->currentWidget(), form->TabSheetHlpCnt);
}
