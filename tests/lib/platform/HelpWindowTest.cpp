#include "lib/platform/HelpWindow.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QDesktopServices>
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

// Records what reaches the desktop instead of letting it open anything.
class DesktopRecorder : public QObject {
  Q_OBJECT
public:
  DesktopRecorder() {
    for (const char *scheme : {"file", "http", ""})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
  ~DesktopRecorder() override {
    for (const char *scheme : {"file", "http", ""})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QList<QUrl> Opened;
public slots:
  void Open(const QUrl &url) { Opened << url; }
};

} // namespace

// A link to a program in a help page is never handed to the desktop, in any
// spelling; a web address is.
TEST(HelpWindow, LinksToProgramsAreNeverHandedToTheDesktop) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("helplinks"));
  QFile script(dir + "/run.sh");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\necho ran\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile entry(dir + "/run.desktop");
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nExec=xterm\n");
  entry.close();
  const QStringList links = {"run.sh", "FILE://" + dir + "/run.deskto%70",
                             "file://localhost" + dir + "/run.sh#x",
                             "//localhost" + dir + "/run.sh", "http://example.invalid/help"};
  for (const QString &link : links) {
    SCOPED_TRACE(link.toStdString());
    const QString page = dir + "/page.html";
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("<html><body><a href=\"" + link + "\">go</a></body></html>").toUtf8());
    f.close();
    DesktopRecorder desktop;
    ASSERT_TRUE(ShowHelpPage(page));
    QTextBrowser *help = CurrentHelpWindow();
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Tab);
    ASSERT_TRUE(help->textCursor().hasSelection()) << "the link has the focus";
    QTest::keyClick(help, Qt::Key_Return);
    if (link.startsWith("http"))
      EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl(link)});
    else
      EXPECT_TRUE(desktop.Opened.isEmpty()) << desktop.Opened.value(0).toString().toStdString();
    CloseHelpWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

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

#include "HelpWindowTest.moc"
