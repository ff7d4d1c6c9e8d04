/*
 * Drives the archive picker through the page property dialog, from listing an archive's members to
 * what choosing them leaves in the dialog and, after OK, in the database. The fixture writes two
 * zip archives and opens the dialog; its Pick helper opens the picker, waits for the list, runs a
 * test's actions and checks that the dialog is idle again. The picker's placement and last archive
 * are globals that outlive each picker, so they are reset before each test, while tests that open
 * it several times in a row rely on them being kept.
 */
#include "QVSelectArcFile.h"
#include "DialogFixture.h"
#include "QVPageProp.h"

#include "lib/archive/ZyArcFileListView.h"
#include "lib/zy/ZyComboBox.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

QString U(const char *utf8) {
  return QString::fromUtf8(utf8);
}

// Owns the dialog under test. The helpers read the picker's list by row and the dialog's scrap
// list by column, so a change to either column order has to be followed here.
class SelectArcFileTest : public DialogFixture {
protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // These globals would otherwise carry a size, position or selection from one test into the
    // next.
    PickerPlacement = TPickerPlacement();
    PickerLastArchive = TPickerLastArchive();
    MakeCurrentPage("Book", U("新しいページ"));
    const std::string text(400, 'a'); // long enough to be compressed
    zip_ = TempDir("arc") + "/pack.zip";
    // Tests address the members by row in this order: 0 is docs/readme.txt, 1 is
    // docs/sub/page.html, 2 is top.txt and 3 is img/pic.png.
    WriteArchive(zip_, {{"docs/readme.txt", "Readme title\r\n" + text},
                        {"docs/sub/page.html", "<title>Sub page</title>" + text},
                        {"top.txt", text},
                        {"img/pic.png", text}});
    other_ = TempDir("arc2") + "/other.zip";
    WriteArchive(other_, {{"one.txt", text}, {"two.txt", text}, {"three.txt", text}});
    form_ = std::make_unique<TFormPageProperty>(&main_->form);
    // The global is a plain pointer; form_ keeps the ownership.
    FormPageProperty = form_.get();
    form_->StartPage = 2;
    form_->FormShow();
    form_->show();
  }
  void TearDown() override {
    // The dialog was built on the form inside main_, so it goes before the base fixture is torn
    // down.
    form_.reset();
    DialogFixture::TearDown();
  }
  // Opens the picker on the archive and runs act on it; returns whether act ran.
  [[nodiscard]] bool Pick(const QString &archive,
                          const std::function<void(TFormSelectArcFile *)> &act) {
    // SelectArcFile returns once the picker has closed, so the actions are handed to WithModal,
    // which runs them while the picker is open. The last function tells it when the picker is
    // ready.
    const bool ran = WithModal([&] { form_->SelectArcFile(archive); },
                               [&](QWidget *w) {
                                 auto *picker = qobject_cast<TFormSelectArcFile *>(w);
                                 ASSERT_NE(picker, nullptr);
                                 // Busy has to be set for as long as the picker is open and
                                 // cleared once it has closed, which is checked again below.
                                 EXPECT_TRUE(form_->Busy);
                                 act(picker);
                                 // Closes a picker that the actions left open; otherwise
                                 // SelectArcFile would not return.
                                 if (picker->isVisible())
                                   picker->reject();
                               },
                               [](QWidget *w) {
                                 auto *picker = qobject_cast<TFormSelectArcFile *>(w);
                                 // Waits for the finished listing, so that the actions do not meet
                                 // a half-filled list.
                                 return picker && picker->Listed();
                               });
    EXPECT_FALSE(form_->Busy);
    EXPECT_EQ(form_->findChild<TFormSelectArcFile *>(), nullptr); // released after use
    return ran;
  }
  static void SelectRows(TFormSelectArcFile *p, const QList<int> &rows) {
    p->ZyArcFileListView->clearSelection();
    // Each row is added to the selection, in the order given, because Select does not clear what
    // was selected before; hence the clearing above. The Rows flag extends the single index to the
    // whole row.
    for (int r : rows)
      p->ZyArcFileListView->selectionModel()->select(p->ZyArcFileListView->model()->index(r, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
  }
  static QStringList Names(TFormSelectArcFile *p) {
    QStringList names;
    // Column 5 holds the folder with its closing slash and column 0 the bare name: "docs/" and
    // "readme.txt" give "docs/readme.txt". A member at the top has an empty folder.
    for (int r = 0; r < p->ZyArcFileListView->RowCount(); ++r)
      names << p->ZyArcFileListView->CellText(r, 5) + p->ZyArcFileListView->CellText(r, 0);
    return names;
  }
  // Reads one column of the dialog's scrap list: 0 is the file, 1 its type, 3 the archive and 4
  // the tag.
  QStringList Column(int column) const {
    QStringList out;
    for (int i = 0; i < form_->ListViewScrapFiles->topLevelItemCount(); ++i)
      out << form_->ListViewScrapFiles->topLevelItem(i)->text(column);
    return out;
  }

  QString zip_;
  QString other_;
  std::unique_ptr<TFormPageProperty> form_;
};

// Select fills the fields for a single entry, so it needs exactly one row; registering takes one
// or more. The menu items have to follow the same rule as the buttons.
TEST_F(SelectArcFileTest, ListsTheArchiveAndFollowsTheSelectionWithItsButtons) {
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    EXPECT_EQ(p->windowTitle(), U("アーカイブファイルからの選択"));
    EXPECT_EQ(p->GetArcFileName(), zip_);
    EXPECT_EQ(Names(p),
              QStringList({"docs/readme.txt", "docs/sub/page.html", "top.txt", "img/pic.png"}));
    struct Case {
      QList<int> rows;
      bool select, regist;
    };
    for (const Case &c :
         {Case{{}, false, false}, Case{{1}, true, true}, Case{{0, 2}, false, true}}) {
      SelectRows(p, c.rows);
      EXPECT_EQ(p->ButtonSelect->isEnabled(), c.select) << c.rows.size();
      EXPECT_EQ(p->ButtonRegist->isEnabled(), c.regist) << c.rows.size();
      EXPECT_EQ(p->menuSelect->isEnabled(), c.select);
      EXPECT_EQ(p->menuRegist->isEnabled(), c.regist);
    }
    p->menuSelectAllClick();
    EXPECT_EQ(p->SelectedRows().size(), 4);
    p->menuDeselectAllClick();
    EXPECT_TRUE(p->SelectedRows().isEmpty());
    EXPECT_FALSE(p->ButtonRegist->isEnabled());
  }));
}

TEST_F(SelectArcFileTest, RegisterAddsTheSelectedMembersInListOrderAndAdoptsATitle) {
  form_->CheckBoxAutoScrapType->setChecked(false); // members take their type from the name anyway
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    // Chosen out of order on purpose: rows 3, 0, 1 have to be registered as 0, 1, 3.
    SelectRows(p, {3, 0, 1});
    p->ButtonRegist->click();
    EXPECT_FALSE(p->isVisible());
  }));
  EXPECT_EQ(Column(0), QStringList({"docs/readme.txt", "docs/sub/page.html", "img/pic.png"}));
  EXPECT_EQ(Column(1), QStringList({ScrapTypeName(cFTYPE_ID_TXT), ScrapTypeName(cFTYPE_ID_HTM),
                                    ScrapTypeName(cFTYPE_ID_PNG)}));
  EXPECT_EQ(Column(3), QStringList({zip_, zip_, zip_}));
  // The page had the default title: it takes the first suggestion.
  EXPECT_EQ(form_->ZyComboBoxPageTitle->currentText(), "readme");
  // "readme" comes from the file name of the first member, not from the line "Readme title" inside
  // it. The shown title and the changed flag have to follow the combo box.
  EXPECT_EQ(form_->EditPageTitleShow->text(), "readme");
  EXPECT_TRUE(form_->TitleChanged);
  EXPECT_FALSE(form_->CheckBoxAutoScrapType->isChecked()); // put back as it was

  // Registering changes just the dialog's list; the rows reach the database with OK. Rows() joins
  // the records with "|", so the expected text also proves their order.
  form_->ButtonOKClick();
  EXPECT_EQ(Rows("SELECT file_name || '@' || arc_file_name FROM qv_scrap ORDER BY scrap_id"),
            ("docs/readme.txt@" + zip_ + "|docs/sub/page.html@" + zip_ + "|img/pic.png@" + zip_)
                .toStdString());
  EXPECT_EQ(Rows("SELECT page_name FROM qv_page"), "readme");
}

TEST_F(SelectArcFileTest, ATypedTitleIsKeptAndSelectAllWithEnterRegistersAll) {
  // Typed before the picker opens, so the page no longer has its default title and the suggestion
  // must not replace it.
  form_->ZyComboBoxPageTitle->lineEdit()->setText("Mine");
  EXPECT_TRUE(Pick(other_, [&](TFormSelectArcFile *p) {
    // Qt matches window shortcuts in the active window, so the picker is made active before the
    // keys are sent.
    QApplication::setActiveWindow(p);
    QTest::keyClick(p->ZyArcFileListView, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(p->ZyArcFileListView, Qt::Key_Return);
  }));
  EXPECT_EQ(Column(0), QStringList({"one.txt", "two.txt", "three.txt"}));
  EXPECT_EQ(form_->ZyComboBoxPageTitle->currentText(), "Mine");
}

TEST_F(SelectArcFileTest, SelectFillsTheEntryFieldsForTheUserToComplete) {
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    SelectRows(p, {1});
    // Goes through the menu item instead of the button; both are meant to end in the same action.
    p->menuSelect->trigger();
    EXPECT_FALSE(p->isVisible());
  }));
  EXPECT_EQ(form_->EditScrapFile->text(), "docs/sub/page.html");
  EXPECT_EQ(form_->EditArcFileName->text(), zip_);
  EXPECT_TRUE(form_->EditScrapTag->text().isEmpty());
  // The fields are filled but no row exists yet, so the entry can be added, while there is nothing
  // to modify.
  EXPECT_FALSE(form_->ButtonModScrapFile->isEnabled());
  EXPECT_TRUE(form_->ButtonAddScrapFile->isEnabled());
  EXPECT_EQ(form_->ListViewScrapFiles->topLevelItemCount(), 0);
  // The tag is typed after the picker has closed and has to arrive in the list together with the
  // chosen member.
  form_->EditScrapTag->setText("tag");
  form_->ButtonAddScrapFile->click();
  EXPECT_EQ(Column(0), QStringList({"docs/sub/page.html"}));
  EXPECT_EQ(Column(4), QStringList({"tag"}));
}

TEST_F(SelectArcFileTest, TheLastMemberTakenIsSelectedAgainOnlyInTheSameArchive) {
  EXPECT_TRUE(Pick(other_, [&](TFormSelectArcFile *p) {
    SelectRows(p, {0, 1, 2});
    // Closing without registering still records the selection: with rows 0, 1 and 2 selected, the
    // last index is 2.
    p->ButtonClose->click();
  }));
  EXPECT_EQ(PickerLastArchive.Index, 2);
  // The same archive named in other letter case: only the last row comes back.
  QString upper = other_;
  // The copy gives the changed name a real file where letter case matters to the file system. The
  // remembered path then takes on the new spelling.
  upper.replace("other.zip", "OTHER.ZIP");
  QFile::copy(other_, upper);
  EXPECT_TRUE(
      Pick(upper, [&](TFormSelectArcFile *p) { EXPECT_EQ(p->SelectedRows(), QList<int>({2})); }));
  EXPECT_EQ(PickerLastArchive.Archive, upper);
  // Another archive starts with nothing selected. Leaving it that way stores index -1 and an empty
  // path, so even the earlier archive comes back without a selection afterwards.
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    EXPECT_TRUE(p->SelectedRows().isEmpty());
    QTest::keyClick(p, Qt::Key_Escape);
  }));
  EXPECT_EQ(PickerLastArchive.Index, -1);
  EXPECT_TRUE(PickerLastArchive.Archive.isEmpty());
  EXPECT_TRUE(
      Pick(other_, [&](TFormSelectArcFile *p) { EXPECT_TRUE(p->SelectedRows().isEmpty()); }));
}

TEST_F(SelectArcFileTest, PlacementIsKeptForTheRunAndClampedIntoTheWorkArea) {
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    // Sets three values that are saved when the picker closes: the minimum width, a height of 300
    // and a path column of 321. The next opening has to treat the width differently from the other
    // two.
    p->resize(TFormSelectArcFile::kMinWidth, 300);
    p->ZyArcFileListView->setColumnWidth(5, 321);
  }));
  EXPECT_EQ(PickerPlacement.Width, TFormSelectArcFile::kMinWidth);
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    // A saved width of exactly the minimum is not applied: the picker is
    // sized for its rows again (the path column the user sized aside).
    EXPECT_GT(p->width(), TFormSelectArcFile::kMinWidth);
    EXPECT_EQ(p->height(), 300);
    EXPECT_EQ(p->ZyArcFileListView->columnWidth(5), 321);
    // A width above the minimum, so this time the saved size is applied in full. The position is
    // far off any screen, so the next opening has to pull it back.
    p->resize(500, 260);
    p->move(100000, 100000);
  }));
  EXPECT_TRUE(Pick(zip_, [&](TFormSelectArcFile *p) {
    EXPECT_EQ(p->size(), QSize(500, 260));
    // The frame is compared and not just the content, so the title bar has to lie inside the work
    // area too.
    EXPECT_TRUE(p->screen()->availableGeometry().contains(p->frameGeometry()));
  }));
  // The third picker saved its corrected position on closing, so the far-off value is not kept.
  EXPECT_LT(PickerPlacement.Left, 100000);
}

TEST_F(SelectArcFileTest, AnArchiveWithoutALibraryIsReportedAndTheDialogStaysUsable) {
  const QString arj = TempDir("arj") + "/old.arj";
  WriteFile(arj, "not listed");
  // The message comes instead of the picker: exactly one is shown and no picker is left behind.
  // Busy has to be cleared on this path too, and the dialog must still close.
  const QStringList messages = CatchMessages([&] { form_->SelectArcFile(arj); });
  ASSERT_EQ(messages.size(), 1);
  EXPECT_FALSE(messages[0].isEmpty());
  EXPECT_FALSE(form_->Busy);
  EXPECT_EQ(form_->findChild<TFormSelectArcFile *>(), nullptr);
  form_->reject();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(SelectArcFileTest, ASingleArchiveHandedToTheDialogOpensThePickerOnceOnScreen) {
  // AddScrapFiles shows the dialog itself, so the one opened by the fixture is closed first.
  form_->reject();
  bool pickerSeen = false;
  QStringList rows;
  QTimer poll;
  // Two modal windows follow one another inside AddScrapFiles, and the timer serves both. It
  // registers one member in the picker, then waits until the dialog is the active modal window
  // again, reads its list and cancels.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *w = QApplication::activeModalWidget();
    // pickerSeen keeps the picker from being served twice and makes the second branch wait its
    // turn.
    if (auto *p = qobject_cast<TFormSelectArcFile *>(w); p && p->Listed() && !pickerSeen) {
      pickerSeen = true;
      // The dialog has to be on screen before the picker opens over it.
      EXPECT_TRUE(form_->isVisible());
      EXPECT_EQ(p->GetArcFileName(), other_);
      SelectRows(p, {1});
      p->ButtonRegist->click();
    } else if (w == form_.get() && pickerSeen && rows.isEmpty()) {
      rows = Column(0);
      form_->ButtonCancel->click();
    }
  });
  poll.start(5);
  WithWatchdog([&] { EXPECT_EQ(form_->AddScrapFiles({other_}), QDialog::Rejected); });
  EXPECT_TRUE(pickerSeen);
  EXPECT_EQ(rows, QStringList({"two.txt"}));
  // The waiting archive has been used up, so showing the dialog again would not open the picker
  // for it. Cancel also leaves the database without a scrap.
  EXPECT_FALSE(form_->ArchivePending);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM qv_scrap"), 0);
}

TEST_F(SelectArcFileTest, JapaneseMemberNamesOfAnLzhArchive) {
  ZY_REQUIRE_SHARED();
  const QString lzh =
      QString::fromStdString(zytest::sharedDir()) + "/fixtures/archives/lha_filename_cp932.lzh";
  QStringList names;
  EXPECT_TRUE(Pick(lzh, [&](TFormSelectArcFile *p) {
    names = Names(p);
    p->menuSelectAllClick();
    p->ButtonRegistClick();
  }));
  ASSERT_FALSE(names.isEmpty());
  // The names in the dialog have to equal those in the picker, folders included, so nothing is
  // lost on the way.
  EXPECT_EQ(Column(0), names);
  bool japanese = false;
  for (const QString &n : names)
    for (QChar c : n)
      japanese = japanese || c.unicode() >= 0x3000;
  EXPECT_TRUE(japanese) << names.join(",").toStdString();
}

} // namespace

namespace {

// A file the archive layer cannot list, or an archive of no files, opens an
// empty picker that says why, there and in the status bar.
TEST_F(SelectArcFileTest, AnEmptyListSaysWhy) {
  const QString fake = TempDir("fake") + "/notes.zip";
  WriteFile(fake, "plain text, not an archive\n");
  const QString cut = TempDir("cut") + "/cut.zip";
  // A zip keeps its central directory at the end, so the first 60 bytes hold the start of a real
  // archive but no directory.
  WriteFile(cut, ReadFile(zip_).left(60));
  const QString empty = TempDir("empty") + "/empty.zip";
  WriteArchive(empty, {});
  const struct {
    QString archive;
    QString message;
  } cases[] = {
      {fake, U("notes.zip は、アーカイブ ファイルとして読めません。形式が違うか、壊れています。")},
      {cut, U("cut.zip は、アーカイブ ファイルとして読めません。形式が違うか、壊れています。")},
      {empty, U("empty.zip には、ファイルが含まれていません。")},
      {zip_, QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.archive.toStdString());
    // Drops the calls of the previous case, so a status text found below belongs to this archive.
    main_->calls.clear();
    QString shown;
    EXPECT_TRUE(Pick(c.archive, [&](TFormSelectArcFile *p) {
      // A hidden label counts as no message, whatever text it may still hold.
      shown = p->LabelListMessage->isVisible() ? p->LabelListMessage->text() : QString();
    }));
    EXPECT_EQ(shown, c.message);
    // Works in both directions: a case with a message needs the status text with its beep, and the
    // good archive, whose message is empty, must not have produced one.
    EXPECT_EQ(main_->calls.contains("SetStatusText " + c.message + " beep"), !c.message.isEmpty())
        << main_->calls.join('\n').toStdString();
  }
}

// A listing that ends in an error shows the members it read and says the
// archive is damaged. The CRC-32 is checked at the end of the data, after
// the blocks that gave the first members.
TEST_F(SelectArcFileTest, AListingEndingInAnErrorSaysTheArchiveIsDamaged) {
  const QString tgz = TempDir("tgz") + "/bad.tar.gz";
  // The middle member is 1 MiB (1 << 20 bytes), so reading the archive takes many blocks and the
  // first names are listed before the end is reached.
  WriteArchive(tgz, {{"a.txt", "alpha"}, {"b.txt", std::string(1 << 20, 'b')}, {"c.txt", "c"}});
  QByteArray bytes = ReadFile(tgz);
  // A gzip stream ends with four bytes of CRC-32 and four of length, so size - 8 is the first
  // checksum byte. Flipping one bit makes it wrong for certain and leaves the data itself intact.
  bytes[bytes.size() - 8] = char(bytes[bytes.size() - 8] ^ 0x20); // the CRC-32
  WriteFile(tgz, bytes);
  const QString message =
      U("bad.tar.gz は、アーカイブ ファイルとして読めません。形式が違うか、壊れています。");
  main_->calls.clear();
  QStringList names;
  QString shown;
  EXPECT_TRUE(Pick(tgz, [&](TFormSelectArcFile *p) {
    names = Names(p);
    shown = p->LabelListMessage->isVisible() ? p->LabelListMessage->text() : QString();
  }));
  // Just the first two names are required; whether c.txt is still listed before the error is left
  // open.
  EXPECT_EQ(names.mid(0, 2), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(shown, message);
  EXPECT_TRUE(main_->calls.contains("SetStatusText " + message + " beep"))
      << main_->calls.join('\n').toStdString();
}

} // namespace
