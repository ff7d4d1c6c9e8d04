#include "QVWebBrowser.h"

#include "WebEngineSwitches.h"
#include "XmlStyleSheetScan.h"

#include "lib/platform/PrivateCopy.h"
#include "lib/platform/ShellOpen.h"
#include "lib/platform/UniqueFd.h"
#include "lib/platform/UserFolders.h"
#include "lib/zy/ZyDropTarget.h"
#include "lib/zy/ZyTaskDialog.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace zy {

uint32_t DownloadControlFlag(TDownloadControlOption option) {
  using O = TDownloadControlOption;
  switch (option) {
  case O::dclImages:
    return 0x00000010; // DLCTL_DLIMAGES
  case O::dclVideos:
    return 0x00000020; // DLCTL_VIDEOS
  case O::dclBgSounds:
    return 0x00000040; // DLCTL_BGSOUNDS
  case O::dclNoScripts:
    return 0x00000080; // DLCTL_NO_SCRIPTS
  case O::dclNoJava:
    return 0x00000100; // DLCTL_NO_JAVA
  case O::dclNoRunActiveX:
    return 0x00000200; // DLCTL_NO_RUNACTIVEXCTLS
  case O::dclNoDownloadActiveX:
    return 0x00000400; // DLCTL_NO_DLACTIVEXCTLS
  case O::dclDownloadOnly:
    return 0x00000800; // DLCTL_DOWNLOADONLY
  case O::dclNoFrameDownload:
    return 0x00001000; // DLCTL_NO_FRAMEDOWNLOAD
  case O::dclResynchronize:
    return 0x00002000; // DLCTL_RESYNCHRONIZE
  case O::dclPragmaNoCache:
    return 0x00004000; // DLCTL_PRAGMA_NO_CACHE
  case O::dclNoBehaviors:
    return 0x00008000; // DLCTL_NO_BEHAVIORS
  case O::dclNoMetaCharset:
    return 0x00010000; // DLCTL_NO_METACHARSET
  case O::dclUrlEncodingDisableUTF8:
    return 0x00020000; // DLCTL_URL_ENCODING_DISABLE_UTF8
  case O::dclUrlEncodingEnableUTF8:
    return 0x00040000; // DLCTL_URL_ENCODING_ENABLE_UTF8
  case O::dclOfflineIfNotConnected:
    return 0x80000000; // DLCTL_OFFLINEIFNOTCONNECTED
  }
  return 0;
}

uint32_t DownloadControlMask(const TDownloadControlOptions &options) {
  uint32_t mask = 0;
  for (TDownloadControlOption o : options)
    mask |= DownloadControlFlag(o);
  return mask;
}

TBrowserEngineSettings EngineSettingsFor(const TDownloadControlOptions &options) {
  TBrowserEngineSettings s;
  if (options.isEmpty())
    return s;
  using O = TDownloadControlOption;
  auto has = [&](O o) { return options.contains(o); };
  s.images = has(O::dclImages);
  s.media = has(O::dclVideos) || has(O::dclBgSounds);
  s.scripts = !has(O::dclNoScripts) && !has(O::dclDownloadOnly);
  s.plugins = !has(O::dclNoJava) && !has(O::dclNoRunActiveX) && !has(O::dclNoDownloadActiveX) &&
              !has(O::dclDownloadOnly);
  s.frames = !has(O::dclNoFrameDownload);
  s.noCache = has(O::dclResynchronize) || has(O::dclPragmaNoCache);
  return s;
}

double ZoomFactorForLevel(int level) {
  static const double factors[] = {0.75, 0.875, 1.0, 1.25, 1.5};
  return factors[std::clamp(level, 0, 4)];
}

bool IsWebAddress(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString ShownFilePath(const QUrl &url) {
  if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
    return {};
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
    return {};
  return url.path(QUrl::FullyDecoded);
}

bool IsNavigableAddress(const QUrl &url) {
  if (IsWebAddress(url))
    return true;
  const QString path = ShownFilePath(url);
  return !path.isEmpty() && !RunsWhenOpened(path);
}

namespace {

// An empty page of an address of its own each time, so that the engine loads
// it even over another empty page.
QUrl NewEmptyPage() {
  static int count = 0;
  return QUrl(QStringLiteral("about:blank?%1").arg(++count));
}

bool IsEmptyPage(const QUrl &url) {
  return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

// Schemes the engine shows itself; any other goes to another program.
bool IsShownScheme(const QUrl &url) {
  static const QStringList shown = {"http", "https", "file", "about", "data", "blob", "chrome"};
  return shown.contains(url.scheme(), Qt::CaseInsensitive);
}

bool HasLocalScheme(const QUrl &url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("file") || scheme == QLatin1String("data") ||
         scheme == QLatin1String("blob");
}

// A file in the folder of the top page or below it, links resolved.
bool IsInPageFolder(const QUrl &url, const QUrl &top) {
  const QString topPath = ShownFilePath(top), urlPath = ShownFilePath(url);
  if (topPath.isEmpty() || urlPath.isEmpty())
    return false;
  QString folder = QFileInfo(topPath).canonicalPath();
  const QString path = QFileInfo(urlPath).canonicalFilePath();
  if (folder.isEmpty() || path.isEmpty())
    return false;
  if (!folder.endsWith(u'/'))
    folder += u'/';
  return path.startsWith(folder);
}

// A page file in the folder of the top page or below it.
bool IsPageBeside(const QUrl &url, const QUrl &top) {
  static const QStringList suffixes = {"htm", "html", "shtml", "xht", "xhtml"};
  return suffixes.contains(QFileInfo(ShownFilePath(url)).suffix(), Qt::CaseInsensitive) &&
         IsInPageFolder(url, top);
}

// Whether the engine could parse the file it loads as this resource as XML,
// and so apply an XSL style sheet it names: a document of any name but an
// HTML one (the engine guesses the type of a name it does not know from the
// bytes), a picture named as a drawing.
bool MayBeXmlDocument(const QString &path) {
  static const QStringList html = {"htm", "html", "shtml"};
  return !html.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

bool MayBeXml(const QString &path, QWebEngineUrlRequestInfo::ResourceType type) {
  static const QStringList drawings = {"svg", "svgz"};
  const QString suffix = QFileInfo(path).suffix();
  switch (type) {
  case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
  case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    return MayBeXmlDocument(path);
  case QWebEngineUrlRequestInfo::ResourceTypeImage:
  case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
    return drawings.contains(suffix, Qt::CaseInsensitive);
  default:
    return false;
  }
}

// Whether another user could put another file where the engine reads this
// path: at the path as given, or where its links lead.
bool OthersCouldSwap(const QString &path) {
  const QString target = QFileInfo(path).canonicalFilePath();
  return OthersCanChange(path) || (!target.isEmpty() && OthersCanChange(target));
}

// The address the engine reads a local document at, so that what the scan
// judged is what it reads: the file itself at its path without links when
// no other user could swap it, else a private copy of the file as opened
// once, made in the program's own temporary folder (copy says where). A
// page not read as XML keeps its address, and its pictures beside it. Empty
// when no copy could be made.
QUrl StableDocument(const QUrl &url, QString &copy) {
  const QString path = ShownFilePath(url);
  if (path.isEmpty() || !MayBeXmlDocument(path))
    return url;
  const QString target = QFileInfo(path).canonicalFilePath();
  if (target.isEmpty())
    return url; // nothing there: the engine says so
  if (!OthersCouldSwap(path))
    return QUrl::fromLocalFile(target);
  const UniqueFd fd(::open(QFile::encodeName(target).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !EnsurePrivateFolder(RunTempFolder()))
    return {};
  const TPrivateCopy made =
      MakePrivateCopy(fd.get(), QFileInfo(target).fileName(), RunTempFolder(), kMostScannedFile);
  if (made.outcome != TCopyOutcome::Copied)
    return {};
  copy = made.path;
  return QUrl::fromLocalFile(copy);
}

// What a page may load from the disk. Local pages need the engine's access to
// files to show their own pictures, and with it the engine puts every local
// file in one origin: whatever else a page loaded from the disk (by XHR,
// fetch, workers, objects, frames) its script could read. So a page gets
// what it shows, as a browser gives it to a file opened from disk, and as
// frames only pages of its own set. Sound and video come only from the
// page's own folder: a script reads the samples of what it plays (Web Audio,
// captureStream), which no switch of the engine stops.
bool FileRequestAllowed(const QWebEngineUrlRequestInfo &info,
                        const std::function<void(const QString &)> &scanned) {
  const QString path = ShownFilePath(info.requestUrl());
  if (path.isEmpty())
    return false; // a host the engine would drop or take for another file
  if (MayBeXml(path, info.resourceType())) {
    // Another user could swap what was scanned before the engine reads it:
    // such a document is shown from a private copy (StableDocument), and
    // such a frame or drawing not at all.
    if (OthersCouldSwap(path) || FileMayNameXmlStyleSheet(path))
      return false;
    if (scanned)
      scanned(path);
  }
  switch (info.resourceType()) {
  case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
  case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
  case QWebEngineUrlRequestInfo::ResourceTypeScript:
  case QWebEngineUrlRequestInfo::ResourceTypeImage:
  case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
  case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
    return true;
  case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    return IsInPageFolder(info.requestUrl(), info.firstPartyUrl());
  case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    return IsPageBeside(info.requestUrl(), info.firstPartyUrl());
  default:
    return false;
  }
}

// The engine's switches go in before the view can start the engine.
QWidget *WithEngineSwitches(QWidget *parent) {
  TurnPixelReadingOff();
  return parent;
}

} // namespace

// Blocks what the options leave out and asks for fresh copies when they say
// so; keeps local pages to their own files and off the network.
class TDownloadInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  TBrowserEngineSettings settings;
  bool localOnly = false;
  // Told each local document that passed the scan, before the engine reads it.
  std::function<void(const QString &)> scanned;

  void interceptRequest(QWebEngineUrlRequestInfo &info) override {
    const QUrl url = info.requestUrl();
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 &&
        !FileRequestAllowed(info, scanned)) {
      info.block(true);
      return;
    }
    const bool fromLocalPage =
        info.initiator().scheme() == QLatin1String("file") || info.firstPartyUrl().isLocalFile();
    const bool followed = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    // A document held in its own address is none of a local page's set; one
    // that may name an XML style sheet shows nowhere.
    const bool document =
        followed || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
    if ((url.scheme() == QLatin1String("data") && DataMayNameXmlStyleSheet(url.toEncoded())) ||
        (fromLocalPage && document && !url.isLocalFile() && HasLocalScheme(url))) {
      info.block(true);
      return;
    }
    // The engine keeps local pages off the network, but for their web
    // sockets; the user still follows their links.
    if (!HasLocalScheme(url) && (localOnly || (fromLocalPage && !followed))) {
      info.block(true);
      return;
    }
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
      if (!settings.frames)
        info.block(true);
      break;
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
      if (!settings.images)
        info.block(true);
      break;
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
      if (!settings.media)
        info.block(true);
      break;
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
      if (!settings.plugins)
        info.block(true);
      break;
    default:
      break;
    }
    if (settings.noCache) {
      info.setHttpHeader("Cache-Control", "no-cache");
      info.setHttpHeader("Pragma", "no-cache");
    }
  }
};

// Hands uncaught script errors and navigations to the browser.
class TQVWebPage : public QWebEnginePage {
public:
  TQVWebPage(TQVWebBrowser *browser)
      : QWebEnginePage(QWebEngineProfile::defaultProfile(), browser), m_browser(browser) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    return m_browser->acceptNavigation(url, type, isMainFrame);
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                int line, const QString &source) override {
    // A page's own console.error() is no script error.
    if (level == ErrorMessageLevel && message.startsWith(QLatin1String("Uncaught")))
      m_browser->scriptError(message, line, source);
  }

private:
  TQVWebBrowser *m_browser;
};

TQVWebBrowser::TQVWebBrowser(QWidget *parent) : QWebEngineView(WithEngineSwitches(parent)) {
  m_page = new TQVWebPage(this);
  m_interceptor = new TDownloadInterceptor(this);
  m_interceptor->scanned = [this](const QString &path) { DocumentScanned(path); };
  m_page->setUrlRequestInterceptor(m_interceptor);
  setPage(m_page);
  // This covers the widget inside that takes the engine's drags, which the
  // engine makes with the first page and anew after a renderer restart.
  zy::SetPassDropsToParent(this);
  applySettings(true);
  connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
    m_emptyShown = false;
    applySettings(true); // scripts stopped on the last page run again on this one
    setReadyState(READYSTATE_LOADING);
  });
  connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    // The engine reports the address asked for before it shows it, so the
    // empty page counts only once loaded.
    m_emptyShown = ok && IsEmptyPage(m_page->url());
    m_emptyLoading = false;
    if (!m_pendingWebPage.isEmpty() && !ok && !IsEmptyPage(m_page->url()) && m_emptyRetries++ < 3) {
      // The engine dropped the empty page while it ended the navigation
      // refused before it.
      loadEmpty();
      return;
    }
    if (!m_pendingWebPage.isEmpty() && IsEmptyPage(m_page->url())) {
      // The local page is gone: scripts may go on for the web page.
      const QUrl url = std::exchange(m_pendingWebPage, QUrl());
      m_webDocument = true;
      applySettings(true);
      m_page->load(url);
      return;
    }
    if (m_zoomLevel != 2)
      m_page->setZoomFactor(ZoomFactorForLevel(m_zoomLevel));
    setReadyState(READYSTATE_COMPLETE);
    if (ok)
      emit NavigateComplete(m_page->url());
  });
  connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString &link) {
    m_hoveredLink = QUrl(link);
    emit StatusTextChange(m_hoveredLink.scheme() == QLatin1String("chrome-error") ? QString()
                                                                                  : link);
  });
}

// The page, made first, goes before the interceptor it uses.
TQVWebBrowser::~TQVWebBrowser() {
  dropCopies({});
}

void TQVWebBrowser::dropCopies(const QString &kept) {
  for (const QString &copy : std::exchange(m_copies, {}))
    if (copy == kept)
      m_copies << copy;
    else
      RemovePrivateCopy(copy);
}

void TQVWebBrowser::SetDownloadOptions(const TDownloadControlOptions &options) {
  m_options = options;
  m_mask = zy::DownloadControlMask(options);
  applySettings(true);
}

void TQVWebBrowser::SetLocalOnly(bool on) {
  m_localOnly = on;
  applySettings(true);
}

bool TQVWebBrowser::PassesDropsToParent() const {
  return zy::PassesDropsToParent(this);
}

void TQVWebBrowser::SetPassDropsToParent(bool on) {
  zy::SetPassDropsToParent(this, on);
}

void TQVWebBrowser::applySettings(bool scriptsAllowed) {
  const TBrowserEngineSettings s = EngineSettingsFor(m_options);
  QWebEngineSettings *settings = m_page->settings();
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, s.images);
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled,
                         s.scripts && scriptsAllowed && !m_localOnly && m_webDocument);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, s.plugins);
  // Without the first a local page loads not even its own pictures; what it
  // may load of the disk and of the network is the interceptor's to decide.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // The engine hands another program's address to the desktop only after
  // asking acceptNavigation, which always refuses (and asks the user itself
  // about a link clicked); without a click it does not even ask.
  settings->setUnknownUrlSchemePolicy(
      QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
  m_interceptor->settings = s;
  m_interceptor->localOnly = m_localOnly;
}

void TQVWebBrowser::setReadyState(int state) {
  if (state == m_readyState)
    return;
  m_readyState = state;
  if (OnChangeReadyState)
    OnChangeReadyState(this);
}

void TQVWebBrowser::Navigate(const QString &address) {
  QUrl url = QFileInfo(address).isAbsolute() || QFileInfo::exists(address)
                 ? QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath())
                 : QUrl::fromUserInput(address);
  if (!IsNavigableAddress(url)) {
    refuse(address);
    return;
  }
  // "file://localhost/..." names the path, for every check and the engine.
  if (!IsWebAddress(url))
    url.setHost(QString());
  loadDocument(url);
}

void TQVWebBrowser::refuse(const QString &address) {
  Clear();
  emit StatusTextChange(QStringLiteral("このアドレスは表示できません: %1").arg(address.left(200)));
}

void TQVWebBrowser::Clear() {
  dropCopies({});
  m_pendingWebPage.clear();
  m_webDocument = false;
  applySettings(true);
  loadEmpty();
}

// One empty page on its way at a time: the engine reports only one of
// several asked for in a row, and a load asked for between them may be lost.
void TQVWebBrowser::loadEmpty() {
  // Clearing the view where no page may show says nothing: no address was
  // asked for.
  if (m_emptyLoading || showRefusal())
    return;
  m_emptyLoading = true;
  m_page->load(NewEmptyPage());
}

// Scripts are switched before the load, which hands the engine the settings
// at once; a local document goes before they come on for a web page, as the
// engine would run its handlers until the web page replaced it.
void TQVWebBrowser::loadDocument(const QUrl &url) {
  m_pendingWebPage.clear();
  if (refused())
    return;
  const bool web = IsWebAddress(url);
  if (web && !m_webDocument && !m_emptyShown) {
    m_pendingWebPage = url;
    m_emptyRetries = 0;
    loadEmpty();
    return;
  }
  QUrl shown = url;
  QString copy;
  if (!web) {
    shown = StableDocument(url, copy);
    if (shown.isEmpty()) {
      refuse(ShownFilePath(url));
      return;
    }
  }
  dropCopies(copy);
  if (!copy.isEmpty())
    m_copies << copy;
  m_stableDocument = shown;
  m_emptyLoading = false;
  m_webDocument = web;
  applySettings(true);
  m_page->load(shown);
}

bool TQVWebBrowser::acceptNavigation(const QUrl &url, int type, bool isMainFrame) {
  if (!IsShownScheme(url)) {
    // Only a link the user clicked, with the address that was under the mouse
    // when the button went down: a script chooses none.
    const QUrl pressed = std::exchange(m_pressedLink, QUrl());
    if (isMainFrame && type == QWebEnginePage::NavigationTypeLinkClicked && url == pressed)
      QMetaObject::invokeMethod(
          this, [this, url] { openOnDesktop(url); }, Qt::QueuedConnection);
    return false;
  }
  // A page from the disk, and each of its frames, goes nowhere by itself: a
  // refresh would tell the sender it was opened, or show another file.
  if (!m_webDocument && type == QWebEnginePage::NavigationTypeRedirect)
    return false;
  // A file address with a host names another path than it seems to.
  if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 &&
      !url.host().isEmpty())
    return false;
  if (!isMainFrame)
    return true; // the page's own settings and the interceptor hold for its frames
  const bool web = IsWebAddress(url);
  // A document another user could swap is shown as a private copy.
  if (url.isLocalFile() && url != m_stableDocument && MayBeXmlDocument(url.toLocalFile()) &&
      OthersCouldSwap(url.toLocalFile())) {
    if (web == m_webDocument || type == QWebEnginePage::NavigationTypeTyped ||
        type == QWebEnginePage::NavigationTypeBackForward ||
        type == QWebEnginePage::NavigationTypeReload)
      QMetaObject::invokeMethod(
          this, [this, url] { loadDocument(url); }, Qt::QueuedConnection);
    return false;
  }
  if (web == m_webDocument)
    return true;
  const bool own = type == QWebEnginePage::NavigationTypeTyped ||
                   type == QWebEnginePage::NavigationTypeBackForward ||
                   type == QWebEnginePage::NavigationTypeReload;
  // A web page opens no local document.
  if (!web && !own)
    return false;
  QMetaObject::invokeMethod(
      this, [this, url] { loadDocument(url); }, Qt::QueuedConnection);
  return false;
}

// Where no renderer may run, the view says why in place of any page; every
// load asks, so that none starts a renderer.
bool TQVWebBrowser::refused() {
  if (!showRefusal())
    return false;
  emit StatusTextChange(WebPagesRefusal());
  return true;
}

bool TQVWebBrowser::showRefusal() {
  const QString why = WebPagesRefusal();
  if (why.isEmpty())
    return false;
  if (!m_refusal) {
    m_refusal = new QLabel(why, this);
    m_refusal->setObjectName(QStringLiteral("WebPagesRefused"));
    m_refusal->setWordWrap(true);
    m_refusal->setAlignment(Qt::AlignCenter);
    m_refusal->setMargin(12);
    m_refusal->setAutoFillBackground(true);
    m_refusal->setGeometry(rect());
  }
  m_refusal->show();
  m_refusal->raise();
  return true;
}

void TQVWebBrowser::openOnDesktop(const QUrl &url) {
  if (!ConfirmDesktopOpen(url))
    return;
  if (OpenWithDesktop(url) != TDesktopOpen::Opened)
    emit StatusTextChange(
        QStringLiteral("このアドレスを開けませんでした: %1").arg(url.toString().left(200)));
}

// The engine's widget that takes the mouse is made with the first page and
// anew after a renderer restart.
bool TQVWebBrowser::event(QEvent *event) {
  if (event->type() == QEvent::Resize && m_refusal)
    m_refusal->setGeometry(rect());
  if (event->type() == QEvent::ChildAdded) {
    QObject *child = static_cast<QChildEvent *>(event)->child();
    if (child->isWidgetType())
      child->installEventFilter(this);
  }
  return QWebEngineView::event(event);
}

bool TQVWebBrowser::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
    m_pressedLink = m_hoveredLink;
  return QWebEngineView::eventFilter(watched, event);
}

bool TQVWebBrowser::pageHasFocus() const {
  const QWidget *proxy = focusProxy();
  return proxy ? proxy->hasFocus() : hasFocus();
}

// The engine's own editing commands act only inside a focused page; the
// program also copies while its tree has the focus, so then the page's
// selection is taken by a script of the program's own (which runs even where
// the page's scripts may not).
void TQVWebBrowser::Copy() {
  if (pageHasFocus()) {
    m_page->triggerAction(QWebEnginePage::Copy);
    return;
  }
  static const QString script = QStringLiteral(
      "(function() { var s = window.getSelection(); var d = document.createElement('div');"
      "  for (var i = 0; i < s.rangeCount; ++i) d.appendChild(s.getRangeAt(i).cloneContents());"
      "  return [s.toString(), d.innerHTML]; })()");
  m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [](const QVariant &result) {
    const QStringList parts = result.toStringList();
    if (parts.size() != 2 || parts[0].isEmpty())
      return;
    auto *data = new QMimeData;
    data->setText(parts[0]);
    data->setHtml(parts[1]);
    QGuiApplication::clipboard()->setMimeData(data);
  });
}

void TQVWebBrowser::SelectAll() {
  if (pageHasFocus())
    m_page->triggerAction(QWebEnginePage::SelectAll);
  else
    m_page->runJavaScript(QStringLiteral("window.getSelection().selectAllChildren("
                                         "document.body || document.documentElement)"),
                          QWebEngineScript::ApplicationWorld);
}

bool TQVWebBrowser::ExecWB(int command, int, int input) {
  switch (command) {
  case OLECMDID_COPY:
    Copy();
    return true;
  case OLECMDID_SELECTALL:
    SelectAll();
    return true;
  case OLECMDID_ZOOM:
    SetZoomLevel(input);
    return true;
  default:
    return false;
  }
}

void TQVWebBrowser::SetZoomLevel(int level) {
  m_zoomLevel = std::clamp(level, 0, 4);
  m_page->setZoomFactor(ZoomFactorForLevel(m_zoomLevel));
}

void TQVWebBrowser::scriptError(const QString &message, int line, const QString &source) {
  m_lastError = {message, line, source};
  bool continueScript = true, showDialog = true;
  if (OnScriptError)
    OnScriptError(this, continueScript, showDialog);
  if (showDialog)
    continueScript = ShowScriptErrorDialog(m_lastError);
  if (!continueScript)
    applySettings(false); // no more script on this page
}

void TQVWebBrowser::DocumentScanned(const QString &) {}

bool TQVWebBrowser::ShowScriptErrorDialog(const TScriptError &error) {
  const QString content = QStringLiteral("ライン: %1\r\nエラー: %2\r\nURL: %3")
                              .arg(error.line)
                              .arg(error.message, error.source);
  return TaskDialogMessage(window(), QStringLiteral("スクリプト エラー"),
                           QStringLiteral("このページのスクリプトでエラーが発生しました。"
                                          "このページのスクリプトの実行を続けますか?"),
                           0, mbYes | mbNo, mtWarning, content) == mrYes;
}

bool TQVWebBrowser::ConfirmDesktopOpen(const QUrl &url) {
  return TaskDialogMessage(window(), QStringLiteral("外部プログラムで開く"),
                           QStringLiteral("このリンクを関連付けられたプログラムで開きますか?"), 0,
                           mbYes | mbNo, mtConfirmation, url.toString()) == mrYes;
}

} // namespace zy
