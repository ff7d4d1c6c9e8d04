#include "lib/platform/HelpWindow.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zy;

namespace {

// Counts the keys that reach a window.
class KeyCounter : public QObject {
public:
  int Keys = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::KeyPress)
      ++Keys;
    return false;
  }
};

QString writePage(const QString &dir, const char *name) {
  const QString path = dir + '/' + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("<html><head><title>page</title></head><body>text</body></html>");
  return path;
}

// Whether a key typed by the user (through the window system, where a modal
// dialog's blocking applies) reaches the help window.
bool helpTakesKeys() {
  QTextBrowser *help = CurrentHelpWindow();
  if (!help || !help->windowHandle())
    return false;
  KeyCounter counter;
  help->installEventFilter(&counter);
  QTest::keyClick(help->windowHandle(), Qt::Key_Down);
  help->removeEventFilter(&counter);
  return counter.Keys > 0;
}

} // namespace

TEST(HelpWindow, HelpShownFromAModalDialogTakesInputWhileTheDialogIsOpen) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("helpwindow"));
  const QString page = writePage(dir, "page.html");
  // Each row: whether the help window is already up before the dialog opens.
  for (const bool upBefore : {false, true}) {
    SCOPED_TRACE(upBefore ? "help up before" : "help made in the dialog");
    if (upBefore) {
      ASSERT_TRUE(ShowHelpPage(page));
    }
    QDialog dialog;
    bool inDialog = false;
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_TRUE(ShowHelpPage(page));
      inDialog = helpTakesKeys();
      dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(inDialog);
    // Without a dialog, help shown from the main window is its own window again.
    ASSERT_TRUE(ShowHelpPage(page));
    EXPECT_EQ(CurrentHelpWindow()->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(helpTakesKeys());
    CloseHelpWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
