/*
 * Types folders into the database folder dialog, works its OK and New buttons, and checks the
 * messages, the files on disk and the path kept in AppInf. Answers to message boxes are queued
 * before the press that raises them, in the order the boxes come up, and the boxes are then read
 * back from Seen. SetUp points AppInf at the connected folder before Open builds the form, because
 * the form starts from that path. OK stores a folder only once it holds QV.FDB, while New makes
 * that file and leaves the dialog open.
 */
#include "QVDBSetting.h"
#include "DlgFixture.h"
#include "lib/zy/ZyEdit.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kNoFile =
    QString::fromUtf8("データファイルが存在しません。\n新たなデータベースを作成する"
                      "場合は、“データファイルの新規作成”を行って下さい。");
const QString kNextStart =
    QString::fromUtf8("データベースの変更は、次回起動時より有効となります。");

class DBSettingTest : public DlgDmTest {
protected:
  void SetUp() override {
    DlgDmTest::SetUp();
    AppInf->DBPath = folder_;
    // Cleared so that a 1 found later can only come from OK in the dialog.
    AppInf->DBPathChange = 0;
  }
  // The caller owns the form; as a local of the test it is destroyed before TearDown takes the
  // fixture apart.
  std::unique_ptr<TFormDBSetting> Open() {
    auto form = std::make_unique<TFormDBSetting>(link_->MainWindow());
    form->show();
    return form;
  }
};

} // namespace

TEST_F(DBSettingTest, NewDatabaseThenOkStoresTheFolderForTheNextStart) {
  TMessageAnswerer answers;
  auto form = Open();
  EXPECT_EQ(form->EditCurrentDB->text(), folder_);
  EXPECT_EQ(form->ZyEditDBPath->text(), folder_);
  EXPECT_FALSE(form->ButtonOK->isEnabled());
  EXPECT_FALSE(form->ButtonNewTables->isEnabled());
  form->ZyEditDBPath->setText(folder_ + "/");
  EXPECT_FALSE(form->ButtonOK->isEnabled()); // the same folder
  form->ZyEditDBPath->setText("");
  EXPECT_FALSE(form->ButtonOK->isEnabled());

  const QString other = TempDir("other");
  form->ZyEditDBPath->setText(other);
  EXPECT_TRUE(form->ButtonOK->isEnabled());
  EXPECT_TRUE(form->ButtonNewTables->isEnabled());
  // The folder exists but holds no QV.FDB, so OK is enabled and yet ends in an error box with
  // nothing stored.
  answers.Queue(zy::mrOk);
  QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
  ASSERT_EQ(answers.Seen.size(), 1);
  EXPECT_EQ(answers.Seen[0].Text, kNoFile);
  EXPECT_EQ(answers.Seen[0].Type, zy::mtError);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(AppInf->DBPath, folder_);

  // New makes the file without a word; the program stays on its database.
  form->ButtonNewTablesClick();
  EXPECT_EQ(answers.Seen.size(), 1);
  EXPECT_TRUE(QFileInfo(other + "/QV.FDB").isFile());
  EXPECT_EQ(dm_->GetDBPath(true), folder_ + "/QV.FDB");
  EXPECT_TRUE(form->isVisible());

  answers.Queue(zy::mrOk);
  form->ButtonOKClick();
  ASSERT_EQ(answers.Seen.size(), 2);
  EXPECT_EQ(answers.Seen[1].Text, kNextStart);
  EXPECT_EQ(answers.Seen[1].Type, zy::mtInformation);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(AppInf->DBPath, other);
  EXPECT_EQ(AppInf->DBPathChange, 1);
  EXPECT_EQ(link_->LastStatus(), "");

  // Shown again: the folder in use stays under "現在のフォルダ： ".
  form->show();
  // DBPath already names the other folder, but the data module is still connected to the first
  // one, and the two edits show the two separately.
  EXPECT_EQ(form->EditCurrentDB->text(), folder_);
  EXPECT_EQ(form->ZyEditDBPath->text(), other);
  EXPECT_FALSE(form->ButtonOK->isEnabled());
  EXPECT_EQ(answers.Unexpected, 0);
}

TEST_F(DBSettingTest, NewOnAnExistingDatabaseAsksFirst) {
  const QString other = TempDir("full");
  dm_->CreateDatabase(other, false);
  const QString file = other + "/QV.FDB";
  QFile marker(file);
  ASSERT_TRUE(marker.open(QIODevice::Append));
  marker.write("x"); // tells a replaced file from the kept one
  marker.close();
  // Counts the extra byte, so No must leave exactly this size and a file made anew after Yes must
  // differ from it.
  const qint64 size = QFileInfo(file).size();

  TMessageAnswerer answers;
  auto form = Open();
  form->ZyEditDBPath->setText(other);
  answers.Queue(zy::mrNo);
  form->ButtonNewTablesClick();
  ASSERT_EQ(answers.Seen.size(), 1);
  EXPECT_EQ(answers.Seen[0].Buttons, (QStringList{"はい(&Y)", "いいえ(&N)"}));
  EXPECT_TRUE(answers.Seen[0].Text.startsWith(
      QString::fromUtf8("指定されたフォルダには、既にデータベース ファイルが存在します。")));
  EXPECT_EQ(QFileInfo(file).size(), size);

  answers.Queue(zy::mrYes);
  form->ButtonNewTablesClick();
  EXPECT_NE(QFileInfo(file).size(), size);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DBSettingTest, MissingFoldersAreOfferedAndRefused) {
  TMessageAnswerer answers;
  auto form = Open();
  const QString base = TempDir("base");

  // No: nothing is made.
  form->ZyEditDBPath->setText(base + "/new");
  answers.Queue(zy::mrNo);
  form->ButtonOKClick();
  ASSERT_EQ(answers.Seen.size(), 1);
  EXPECT_EQ(answers.Seen[0].Text,
            QString::fromUtf8("指定されたデータベースフォルダ %1 は、存在しません。\n\nフォルダを"
                              "作成しますか？")
                .arg(base + "/new"));
  EXPECT_FALSE(QDir(base + "/new").exists());

  // Yes makes one level; the folder then lacks QV.FDB.
  answers.Queue(zy::mrYes);
  // One press raises two boxes: the offer takes the Yes and the error takes this answer, so Seen
  // grows from 1 to 3.
  answers.Queue(zy::mrOk);
  form->ButtonOKClick();
  EXPECT_TRUE(QDir(base + "/new").exists());
  ASSERT_EQ(answers.Seen.size(), 3);
  EXPECT_EQ(answers.Seen[2].Text, kNoFile);

  // A folder whose parent is missing cannot be made.
  form->ZyEditDBPath->setText(base + "/no/such");
  answers.Queue(zy::mrYes);
  answers.Queue(zy::mrOk);
  form->ButtonNewTablesClick();
  ASSERT_EQ(answers.Seen.size(), 5);
  EXPECT_EQ(
      answers.Seen[4].Text,
      QString::fromUtf8("データベースフォルダ %1 の作成に失敗しました。").arg(base + "/no/such"));
  EXPECT_EQ(answers.Seen[4].Type, zy::mtError);
  // Of the two missing levels not even the first is left behind.
  EXPECT_FALSE(QDir(base + "/no").exists());
  EXPECT_EQ(AppInf->DBPath, folder_);
  EXPECT_EQ(AppInf->DBPathChange, 0);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DBSettingTest, RelativeFolderIsStoredAbsolute) {
  const QString other = TempDir("rel");
  dm_->CreateDatabase(other, false);
  const QString before = QDir::currentPath();
  QDir::setCurrent(QFileInfo(other).path());
  TMessageAnswerer answers;
  auto form = Open();
  form->ZyEditDBPath->setText(QFileInfo(other).fileName());
  answers.Queue(zy::mrOk);
  form->ButtonOKClick();
  // The working directory belongs to the whole process, so it is put back before anything else
  // runs.
  QDir::setCurrent(before);
  EXPECT_EQ(AppInf->DBPath, QDir::cleanPath(other));
}
