/*
 * Exercises the dialog that saves clipboard contents to a file: the formats it lists, the
 * extension each one gives the name, the overwrite question and browsing for another folder. Each
 * test calls Offer before Open, so the dialog is built with the clipboard already filled. The
 * tests then act on the form's widgets or call its click handlers, and read back the name, the
 * result and the file type. The folder in dir_ is made anew for each test and shared with the
 * application through AppInf.
 */
#include "QVAddScrapFromClipboard.h"
#include "DlgFixture.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

class ClipboardDialogTest : public DlgTest {
protected:
  void SetUp() override {
    // The base set-up runs first. dir_ has no trailing slash, while UserSelectDir carries one.
    DlgTest::SetUp();
    dir_ = QString::fromStdString(zytest::makeTempDir("capture"));
    AppInf->UserSelectDir = dir_ + "/";
  }
  static void Offer(bool image, bool text, bool html) {
    // The clipboard takes ownership of the data, so it is not deleted here, and each call replaces
    // what was there before.
    auto *data = new QMimeData;
    if (image) {
      QImage picture(8, 8, QImage::Format_RGB32);
      picture.fill(Qt::red);
      data->setImageData(picture);
    }
    if (text)
      data->setText("text");
    if (html)
      data->setHtml("<b>html</b>");
    QGuiApplication::clipboard()->setMimeData(data);
  }
  std::unique_ptr<TFormAddScrapFromClipboard> Open(const QString &name) {
    auto form = std::make_unique<TFormAddScrapFromClipboard>(link_->MainWindow());
    form->SetFileName(name);
    form->show();
    return form;
  }
  // Gives each format as caption=id, such as "JPEG=6", so that one comparison covers captions, ids
  // and order.
  static QStringList Rows(const TFormAddScrapFromClipboard &form) {
    QStringList out;
    for (int i = 0; i < form.ZyComboBoxFileType->count(); ++i)
      out << form.ZyComboBoxFileType->itemText(i) + "=" +
                 form.ZyComboBoxFileType->itemData(i).toString();
    return out;
  }
  QString dir_;
};

} // namespace

TEST_F(ClipboardDialogTest, PictureFormatsComeFirstAndSetTheExtension) {
  Offer(true, false, false);
  auto form = Open(dir_ + "/20240101-001");
  EXPECT_EQ(Rows(*form), (QStringList{"JPEG=6", QString::fromUtf8("ﾋﾞｯﾄﾏｯﾌﾟ=3"),
                                      QString::fromUtf8("PNG ｲﾒｰｼﾞ=23")}));
  // The name was given without an extension; the first row, JPEG, adds .jpg.
  EXPECT_EQ(form->FileName(), dir_ + "/20240101-001.jpg");
  EXPECT_EQ(form->ZyEditFileName->text(), form->FileName());
  // One filter more than the three formats, as the all-files filter leads the list.
  EXPECT_EQ(form->SaveDialog->nameFilters().size(), 4);
  EXPECT_TRUE(form->SaveDialog->nameFilters()[0].startsWith(QString::fromUtf8("すべてのﾌｧｲﾙ")));
  form->ZyComboBoxFileType->setCurrentIndex(2);
  EXPECT_EQ(form->ZyEditFileName->text(), dir_ + "/20240101-001.png");
  EXPECT_TRUE(form->ButtonOK->isEnabled());
  form->ButtonOKClick();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->FileType(), cFTYPE_ID_PNG);
}

TEST_F(ClipboardDialogTest, TextBeforeHtmlAndTheExtensionRules) {
  Offer(false, true, true);
  auto form = Open({});
  EXPECT_EQ(Rows(*form), (QStringList{QString::fromUtf8("ﾃｷｽﾄ=1"), "HTML=7"}));
  EXPECT_FALSE(form->ButtonOK->isEnabled()); // no name yet
  // A name of blanks alone counts as no name.
  form->ZyEditFileName->setText(" \t ");
  EXPECT_FALSE(form->ButtonOK->isEnabled());
  struct Case {
    int row;
    const char *name, *fixed;
  };
  // An extension that fits the format stays in its own letter case, a foreign one is replaced and
  // a missing one added. The dot that begins ".hidden" does not start an extension, so .txt is
  // appended.
  for (const Case &c : {Case{0, "a.TxT", "a.TxT"}, Case{0, "a.log", "a.txt"},
                        Case{0, "notes", "notes.txt"}, Case{0, "x/.hidden", "x/.hidden.txt"},
                        Case{1, "page.HTML", "page.HTML"}, Case{1, "page.txt", "page.htm"}}) {
    form->ZyComboBoxFileType->setCurrentIndex(c.row);
    EXPECT_EQ(form->FixExtension(c.name), QString::fromUtf8(c.fixed)) << c.name;
  }
  // Changing the format rewrites a typed name's extension.
  form->ZyComboBoxFileType->setCurrentIndex(0);
  form->ZyEditFileName->setText(dir_ + "/clip.TXT");
  form->ZyComboBoxFileType->setCurrentIndex(1);
  EXPECT_EQ(form->ZyEditFileName->text(), dir_ + "/clip.htm");
}

TEST_F(ClipboardDialogTest, ExistingFileIsAskedAbout) {
  Offer(false, true, false);
  QFile existing(dir_ + "/old.txt");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  // Named without an extension, "old" meets the existing file only once .txt has been added.
  auto form = Open(dir_ + "/old");
  TMessageAnswerer answers;
  // The answer must be queued before the click, because the question comes up during it.
  answers.Queue(zy::mrNo);
  QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
  ASSERT_EQ(answers.Seen.size(), 1);
  EXPECT_EQ(answers.Seen[0].Text, QString::fromUtf8("指定されたファイルは、既に存在します。\n\n"
                                                    "上書きしてよろしいですか？"));
  EXPECT_EQ(answers.Seen[0].Buttons, (QStringList{"はい(&Y)", "いいえ(&N)"}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->ZyEditFileName->text(), dir_ + "/old.txt");
  answers.Queue(zy::mrYes);
  form->ButtonOKClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->FileType(), cFTYPE_ID_TXT);
}

TEST_F(ClipboardDialogTest, BrowsingMovesTheCaptureFolder) {
  Offer(true, false, false);
  const QString other = QString::fromStdString(zytest::makeTempDir("other"));
  auto form = Open(dir_ + "/20240101-001");
  // ButtonBrowseClick returns only after the file dialog closes, so the steps inside it are
  // scheduled beforehand and run from the dialog's event loop.
  QTimer::singleShot(0, [&] {
    QFileDialog *dlg = form->SaveDialog;
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(QDir(dlg->directory()).absolutePath(), QDir(dir_).absolutePath());
    dlg->setDirectory(other);
    dlg->selectFile(other + "/shot");
    // accept is protected in QFileDialog, hence the call by name.
    QMetaObject::invokeMethod(dlg, "accept");
  });
  form->ButtonBrowseClick();
  // The option holds only while browsing.
  EXPECT_FALSE(form->SaveDialog->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(form->ZyEditFileName->text(), other + "/shot.jpg");
  EXPECT_EQ(AppInf->UserSelectDir, other + "/");
}
