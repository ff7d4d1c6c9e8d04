// The real program on a real window: the main block runs twice in this
// process on the default database folder of a temporary data folder. The
// first run asks to create the database, shows the tree and closes; the
// second starts from the tree cache and ends on SIGTERM as on a close.

#include "MainFixture.h"

#include "QVDBUnit.h"
#include "QVNodeImages.h"
#include "QVProgram.h"
#include "lib/platform/SettingsStore.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookItem.h"
#include "src/db/QVPageItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

// Runs the main block; once the main window is on the screen, `onShown`
// runs (and must end the run).
int RunProgram(const QStringList &arguments, const std::function<void()> &onShown) {
  QTimer poll;
  bool done = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done || !FormMain || !FormMain->isVisible() || !FormMain->TreeView->currentItem())
      return;
    done = true;
    onShown();
  });
  poll.start(20);
  // A run that hangs is ended after a minute.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "the program did not end";
    QCoreApplication::quit();
  });
  watchdog.start(60000);
  const int rc = QVMainBlock(*qApp, arguments);
  EXPECT_TRUE(done) << "the main window was never shown";
  return rc;
}

TEST(MainGui, FirstStartCreatesTheDatabaseAndTheNextReadsTheTreeCache) {
  QFile::remove(zy::SettingsStore::DefaultPath());
  QString dbFolder;

  DialogAnswerer yes({zy::mrYes});
  int rc = RunProgram({}, [&] {
    dbFolder = AppInf->DBPath;
    EXPECT_EQ(FormMain->windowTitle(), "Zy's PANDREL");
    EXPECT_TRUE(FormMain->TreeView->isVisible());
    EXPECT_TRUE(FormMain->ListView->isVisible());
    QTreeWidgetItem *root = FormMain->TreeView->topLevelItem(0);
    EXPECT_EQ(FormMain->TreeView->currentItem(), root);
    EXPECT_EQ(DumpNode(root), "パンドレル:42+");
    EXPECT_EQ(FormMain->StatusPanel1->text(), " B：0 ");

    // A book with a page, as the add commands leave it, expanded.
    TBookItem book;
    book.Dto.BookName = "本";
    DM->bkAddBook(book, -1);
    QTreeWidgetItem *node = FormMain->AddBookNode(root, book);
    TPageItem page;
    page.Dto.PageName = "頁";
    DM->pgAddPage(page, book.Dto.BookId);
    FormMain->AddPageNode(node, page);
    FormMain->TreeView->expandItem(node);
    FormMain->close();
  });
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(yes.Texts.size(), 1);
  EXPECT_TRUE(yes.Texts[0].contains("新たなデータベースを作成しますか？"));
  ASSERT_FALSE(dbFolder.isEmpty());
  const QDir db(dbFolder);
  EXPECT_TRUE(db.exists("QV.FDB"));
  EXPECT_TRUE(db.exists("QV.~FDB"));
  EXPECT_EQ(ReadBytes(db.filePath("QVTREE.DAT")), QByteArray("パンドレル\r\n\t本\r\n\t\t頁\r\n"));
  EXPECT_EQ(FormMain, nullptr);
  EXPECT_EQ(AppInf, nullptr);

  DialogAnswerer none;
  rc = RunProgram({}, [&] {
    // The expanded book comes from the cache: a rebuilt tree has it closed.
    EXPECT_EQ(DumpNode(FormMain->TreeView->topLevelItem(0)), "パンドレル:42+[本:1+[頁:0]]");
    EXPECT_FALSE(db.exists("QVTREE.DAT"));
    EXPECT_FALSE(db.exists("QVNODE.DAT"));
    EXPECT_EQ(FormMain->StatusPanel1->text(), " B：1 ");
    std::raise(SIGTERM);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(none.Texts.isEmpty()) << none.Texts.join('|').toStdString();
  // The signal closed the window the orderly way: the cache is written again.
  EXPECT_TRUE(db.exists("QVTREE.DAT"));
  EXPECT_TRUE(db.exists("QVNODE.DAT"));
}

} // namespace
