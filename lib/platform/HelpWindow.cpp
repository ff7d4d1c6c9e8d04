#include "HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

namespace zy {

namespace {

QPointer<QTextBrowser> g_window;

// A modal dialog blocks every window but its own: help asked from the dialog
// would be shown but could be neither scrolled nor followed while the dialog
// is open. The help window is made the dialog's own for that time; whether a
// window is blocked is settled when it is shown, so a window already up is
// shown anew.
void belongToModalDialog(QWidget *window) {
  window->winId(); // the native window whose owner is set
  QWindow *handle = window->windowHandle();
  QWidget *modal = QApplication::activeModalWidget();
  QWindow *owner = modal && modal != window ? modal->windowHandle() : nullptr;
  if (!handle || handle->transientParent() == owner)
    return;
  const bool shown = window->isVisible();
  if (shown)
    window->hide();
  handle->setTransientParent(owner);
  if (shown)
    window->show();
}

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
  belongToModalDialog(g_window);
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
