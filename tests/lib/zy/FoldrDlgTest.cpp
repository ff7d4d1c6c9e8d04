/*
 * Runs the folder dialog with its browser really open, once accepted and once cancelled. Execute
 * doesn't return until the browser closes, so a timer set beforehand acts on it from inside that
 * call. What the browser showed is copied into locals and checked after Execute returns.
 */
#include "FoldrDlg.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zy;

namespace {

// Runs Execute and, once the browser is up, `act` on it.
bool RunBrowser(TSelectFolderDialog &sel, const std::function<void(QFileDialog *)> &act) {
  // The assertion leaves only this callback, not the test.
  QTimer::singleShot(50, [&sel, act] {
    QFileDialog *dlg = sel.Browser();
    ASSERT_NE(dlg, nullptr);
    act(dlg);
  });
  return sel.Execute();
}

} // namespace

TEST(FoldrDlg, ChoosesFolderOrCancels) {
  const QString chosen = QString::fromStdString(zytest::makeTempDir("pick"));
  QWidget owner;
  owner.setGeometry(120, 90, 500, 400);
  owner.show();

  TSelectFolderDialog sel(&owner);
  EXPECT_EQ(sel.RootFolder, sfDesktop);
  EXPECT_EQ(sel.InitialFolder, sfDrives);
  EXPECT_EQ(sel.Options, bifReturnOnlyFSDIRs);
  sel.Title = "登録するフォルダを選択して下さい。";
  sel.Options |= bifStatusText;
  // Set before a browser exists, then changed while it is open, where the label must follow.
  sel.SetStatusText("status");

  int initialized = 0;
  QStringList selections;
  sel.OnInitialized = [&](QObject *sender) {
    EXPECT_EQ(sender, &sel);
    ++initialized;
  };
  sel.OnSelChanged = [&](QObject *, const QString &path) { selections << path; };

  QPoint at;
  QString startDir, status, title;
  bool dirsOnly = false;
  EXPECT_TRUE(RunBrowser(sel, [&](QFileDialog *dlg) {
    at = dlg->pos();
    startDir = dlg->directory().absolutePath();
    title = dlg->windowTitle();
    dirsOnly = dlg->testOption(QFileDialog::ShowDirsOnly);
    sel.SetStatusText("changed");
    status = dlg->findChild<QLabel *>("StatusText")->text();
    // Raised by hand to stand for a click; exactly one selection is expected, so the folder change
    // after it must report none.
    QMetaObject::invokeMethod(dlg, "currentChanged", Q_ARG(QString, chosen));
    dlg->setDirectory(chosen);
    QMetaObject::invokeMethod(dlg, "accept");
  }));
  // Canonical paths make links in the temporary folder's path irrelevant.
  EXPECT_EQ(QDir(sel.GetFolder()).canonicalPath(), QDir(chosen).canonicalPath());
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(selections, QStringList({chosen}));
  EXPECT_EQ(at, owner.mapToGlobal(QPoint(5, 5)));
  EXPECT_EQ(startDir, "/"); // the drive list
  EXPECT_EQ(title, sel.Title);
  EXPECT_TRUE(dirsOnly);
  EXPECT_EQ(status, "changed");
  EXPECT_EQ(sel.Browser(), nullptr);

  // The same object must run again after a completed choice.
  EXPECT_FALSE(RunBrowser(sel, [](QFileDialog *dlg) { dlg->reject(); }));
}
