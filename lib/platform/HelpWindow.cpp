#include "HelpWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace zy {

namespace {

QPointer<QTextBrowser> g_window;

} // namespace

bool ShowHelpPage(const QString &path) {
  QFileInfo page(path);
  if (!page.isFile())
    return false;
  if (!g_window) {
    g_window = new QTextBrowser;
    g_window->setObjectName(QStringLiteral("HelpWindow"));
    g_window->setAttribute(Qt::WA_DeleteOnClose);
    g_window->setOpenExternalLinks(true);
    g_window->resize(720, 560);
    g_window->setMinimumSize(320, 240);
    // The title follows the page, also when a link inside the help is taken.
    QObject::connect(g_window, &QTextBrowser::sourceChanged, g_window, [] {
      g_window->setWindowTitle(g_window->documentTitle().isEmpty()
                                   ? QGuiApplication::applicationDisplayName()
                                   : g_window->documentTitle());
    });
  }
  g_window->setSearchPaths({page.absolutePath()});
  g_window->setSource(QUrl::fromLocalFile(page.absoluteFilePath()));
  g_window->show();
  g_window->raise();
  g_window->activateWindow();
  return true;
}

void CloseHelpWindow() {
  if (g_window)
    g_window->close();
}

QTextBrowser *CurrentHelpWindow() {
  return g_window.data();
}

} // namespace zy
