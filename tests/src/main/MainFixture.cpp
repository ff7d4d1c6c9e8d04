/*
 * Runs the real main form in tests, each with its own database folder and cleared settings. SetUp
 * creates the global state, then DM, then FormMain, but opens nothing; a test calls Start or
 * StartShown for that. DialogAnswerer deals with the modal dialogs on the way, from a timer that
 * keeps firing while they block the caller. The remaining helpers prepare stored settings, restart
 * the program state and turn trees and files into comparable values.
 */
#include "MainFixture.h"

#include "QVAction.h"
#include "QVCommandLine.h"
#include "QVDBUnit.h"
#include "QVNodeImages.h"
#include "lib/platform/SettingsStore.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookItem.h"
#include "src/db/QVPageItem.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

DialogAnswerer::DialogAnswerer(QList<int> answers) {
  for (int id : answers)
    steps_ << Answer(id);
  connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::Poll);
  timer_.start(20);
}

DialogAnswerer::DialogAnswerer(std::initializer_list<Step> steps) : steps_(steps) {
  connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::Poll);
  timer_.start(20);
}

DialogAnswerer::Step DialogAnswerer::Answer(int id) {
  return [id](QDialog *dlg) {
    if (auto *task = qobject_cast<zy::TTaskDialog *>(dlg))
      if (auto *b = task->findChild<QPushButton *>(QStringLiteral("TaskButton%1").arg(id))) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    // Reached by dialogs of other kinds and by task dialogs that have no button for this id.
    dlg->accept();
  };
}

void DialogAnswerer::Poll() {
  auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
  // last_ keeps a dialog from using up a second step when it is still open at the next tick.
  if (!dlg || dlg == last_ || !dlg->isVisible())
    return;
  // Set before the step runs: a step may open another dialog, whose event loop lets Poll run again
  // inside this call. The step has left the queue by then, so the inner dialog gets the next one.
  last_ = dlg;
  Titles << dlg->windowTitle();
  QStringList texts;
  for (QLabel *label : dlg->findChildren<QLabel *>())
    if (!label->text().isEmpty())
      texts << label->text();
  Texts << texts.join(QLatin1Char('\n'));
  (steps_.isEmpty() ? Answer(-1) : steps_.takeFirst())(dlg);
}

void MainFixture::SetUp() {
  // The settings file outlives a test, so values stored by an earlier one would affect this start.
  QFile::remove(zy::SettingsStore::DefaultPath());
  dbFolder_ = QString::fromStdString(zytest::makeTempDir("db"));
  QVMainInitialization();
  // Must follow the initialization, which provides AppInf and with it the folder of the log.
  QFile::remove(QDir(AppInf->DataDir).filePath("QV.LOG"));
  DM = new TDM;
  FormMain = new TFormMain;
}

void MainFixture::TearDown() {
  // Closing first lets the form go through its normal shutdown while DM still exists.
  if (FormMain && FormMain->isVisible())
    FormMain->close();
  delete FormMain;
  FormMain = nullptr;
  delete DM;
  DM = nullptr;
  QVMainFinalization();
}

bool MainFixture::Start(const QStringList &arguments) {
  return FormMain->FormCreate(ParseCommandLine(arguments));
}

bool MainFixture::StartShown(const QStringList &more) {
  // Says Yes to the first dialog of the start and accepts any further one; it stops answering when
  // this function returns.
  DialogAnswerer yes({zy::mrYes});
  if (!Start(QStringList{"/DB", dbFolder_} + more))
    return false;
  FormMain->show();
  return true;
}

void MainFixture::StoreFolderInSettings(const QString &version) {
  zy::SettingsStore store;
  store.Load();
  store.WriteString("MISC", "DBPath", dbFolder_);
  store.WriteBool("MISC", "DBPathChange", false);
  // An empty version leaves the entry unwritten, so a test can also start without one.
  if (!version.isEmpty())
    store.WriteString("Pandrel", "Version", version);
  ASSERT_TRUE(store.Save());
}

// Unlike SetUp, this keeps the settings file, the log and dbFolder_, so the second run meets what
// the first left behind. The new form still needs Start.
void MainFixture::Restart() {
  TearDown();
  QVMainInitialization();
  DM = new TDM;
  FormMain = new TFormMain;
}

QString MainFixture::LogText() const {
  if (!AppInf)
    return QString();
  return QString::fromUtf8(ReadBytes(QDir(AppInf->DataDir).filePath("QV.LOG")));
}

QString MainFixture::DbFile(const char *name) const {
  return QDir(dbFolder_).filePath(name);
}

int MainFixture::AddBook(const QString &name, int parent) {
  TBookItem item;
  item.Dto.BookName = name;
  DM->bkAddBook(item, parent);
  return item.Dto.BookId;
}

int MainFixture::AddPage(int book, const QString &name) {
  TPageItem item;
  item.Dto.PageName = name;
  DM->pgAddPage(item, book);
  return item.Dto.PageId;
}

// Writes text:image, "+" if expanded, then the children in brackets. An expanded R with image 0
// and leaves a (1) and b (2) gives "R:0+[a:1 b:2]". Children of collapsed nodes are listed too;
// only the "+" is missing.
std::string DumpNode(const QTreeWidgetItem *node) {
  std::string s = node->text(0).toStdString() + ":" + std::to_string(NodeImage(node));
  if (node->isExpanded())
    s += "+";
  if (node->childCount()) {
    s += "[";
    for (int i = 0; i < node->childCount(); ++i) {
      if (i)
        s += " ";
      s += DumpNode(node->child(i));
    }
    s += "]";
  }
  return s;
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// A missing file and an empty one both give an empty array, so LogText is empty when no log was
// written.
QByteArray ReadBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
