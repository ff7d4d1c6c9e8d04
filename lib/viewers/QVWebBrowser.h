#pragma once

// The program's web browser (HTML, URL and SVG scraps; the hidden browser of
// HTML thumbnails) over QWebEngineView, with what its owner decides: the
// download and execution options (images, scripts, plug-ins, frames, media,
// cache), the ready state, script errors, status text, zoom levels, copy and
// select-all and the end of each navigation.

#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <cstdint>
#include <functional>

class QLabel;

namespace zy {

enum class TDownloadControlOption {
  dclImages,
  dclVideos,
  dclBgSounds,
  dclNoScripts,
  dclNoJava,
  dclNoRunActiveX,
  dclNoDownloadActiveX,
  dclDownloadOnly,
  dclNoFrameDownload,
  dclResynchronize,
  dclPragmaNoCache,
  dclNoBehaviors,
  dclNoMetaCharset,
  dclUrlEncodingDisableUTF8,
  dclUrlEncodingEnableUTF8,
  dclOfflineIfNotConnected,
};
using TDownloadControlOptions = QList<TDownloadControlOption>;

// The browser control's download-control flag of each option, by the
// numbers the platform published for it (DLCTL_DLIMAGES 0x10 ...).
uint32_t DownloadControlFlag(TDownloadControlOption option);
// The sum of the options' flags; 0 for none.
uint32_t DownloadControlMask(const TDownloadControlOptions &options);

// What the options ask of the engine. No option at all leaves the engine's
// own defaults (pictures, media and scripts on), so that pages show their
// pictures; any option set is taken as the whole answer (pictures only with
// dclImages). Options without an engine counterpart (behaviours, meta
// charset, URL encoding, offline) only count in the mask.
struct TBrowserEngineSettings {
  bool images = true;   // dclImages
  bool media = true;    // dclVideos or dclBgSounds
  bool scripts = true;  // neither dclNoScripts nor dclDownloadOnly
  bool plugins = false; // none of the Java, ActiveX and download-only options
  bool frames = true;   // not dclNoFrameDownload
  bool noCache = false; // dclResynchronize or dclPragmaNoCache
  bool operator==(const TBrowserEngineSettings &) const = default;
};
TBrowserEngineSettings EngineSettingsFor(const TDownloadControlOptions &options);

// The text size levels of the browser's zoom command (0 smallest .. 4
// largest, 2 normal) as zoom factors; levels outside are clamped.
double ZoomFactorForLevel(int level);

// Whether the browser runs a page's scripts at this address: web pages only.
// A page from the disk, and whatever it opens (about:, data:, blob:, its
// frames), shows with scripts off, so that it reads no other file and sends
// nothing, by any channel the engine has.
bool IsWebAddress(const QUrl &url);
// The path a file address names for the browser: its path when it has no
// host or "localhost"; empty for any other host and any other scheme.
QString ShownFilePath(const QUrl &url);
// Whether Navigate shows this address: a web page, or a local file the
// desktop would show rather than run (as OpenWithDesktop judges it).
bool IsNavigableAddress(const QUrl &url);

class TQVWebPage;
class TDownloadInterceptor;

class TQVWebBrowser : public QWebEngineView {
  Q_OBJECT
public:
  // Sender, var ContinueScript, var ShowDialog (both true on entry).
  using TScriptErrorEvent = std::function<void(TQVWebBrowser *, bool &, bool &)>;
  using TNotifyEvent = std::function<void(TQVWebBrowser *)>;

  enum TReadyState {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
  };
  // The browser commands the program sends by number.
  static constexpr int OLECMDID_COPY = 12;
  static constexpr int OLECMDID_SELECTALL = 17;
  static constexpr int OLECMDID_ZOOM = 19;

  struct TScriptError {
    QString message;
    int line = 0;
    QString source;
  };

  // The first one made sets the engine's switches (WebEngineSwitches.h),
  // unless the program did before.
  explicit TQVWebBrowser(QWidget *parent = nullptr);
  ~TQVWebBrowser() override;

  // Empty when made. Setting them applies them at once to what loads next.
  const TDownloadControlOptions &DownloadOptions() const { return m_options; }
  void SetDownloadOptions(const TDownloadControlOptions &options);
  // The download flags the page is answered with.
  uint32_t DownloadControlMask() const { return m_mask; }

  // For pictures of pages the user has not opened: nothing but local
  // resources (files, data and blob addresses) loads, and none of the page's
  // scripts run, as their peer connections would pass by any request filter;
  // so drawing a received page sends nothing out. Off when made.
  bool LocalOnly() const { return m_localOnly; }
  void SetLocalOnly(bool on);

  // Drags and drops over the page go on to the parent, whose window decides
  // what a dropped file means, instead of the page opening it; on when made.
  bool PassesDropsToParent() const;
  void SetPassDropsToParent(bool on);

  TNotifyEvent OnChangeReadyState;
  TScriptErrorEvent OnScriptError;

  int ReadyState() const { return m_readyState; }
  bool Busy() const { return m_readyState == READYSTATE_LOADING; }
  // The script error being reported (valid inside OnScriptError).
  const TScriptError &LastScriptError() const { return m_lastError; }

  // A local file name or an address that IsNavigableAddress; any other is
  // refused, said by StatusTextChange, and the view cleared. Where no page
  // may show (WebPagesRefusal), nothing loads: the view and StatusTextChange
  // say why.
  void Navigate(const QString &address);
  // Drops the document shown, and its scripts, for an empty page.
  void Clear();

  // A standard browser command: copy, select all, or zoom to the text size
  // level in input. False (not supported) for any other command.
  bool ExecWB(int command, int option = 0, int input = 0);
  // Copies the selection (text and HTML) and selects the whole page, with or
  // without the focus in the page.
  void Copy();
  void SelectAll();
  void SetZoomLevel(int level);
  int ZoomLevel() const { return m_zoomLevel; }

signals:
  // The text the browser would show in a status bar (the link under the
  // mouse; empty when it leaves).
  void StatusTextChange(const QString &text);
  // A navigation ended with its document loaded.
  void NavigateComplete(const QUrl &url);

protected:
  // The browser's own script-error dialog, shown when OnScriptError is not
  // assigned or leaves ShowDialog set. Answers whether scripts go on.
  virtual bool ShowScriptErrorDialog(const TScriptError &error);
  // Asks whether a link the user clicked to an address the browser does not
  // show (mail, another program's scheme) goes to the desktop; the question
  // names the address.
  virtual bool ConfirmDesktopOpen(const QUrl &url);
  // Runs once a local document has passed the scan, before the engine reads
  // it (for tests: what another user might do meanwhile).
  virtual void DocumentScanned(const QString &path);
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TQVWebPage;
  void scriptError(const QString &message, int line, const QString &source);
  void setReadyState(int state);
  void applySettings(bool scriptsAllowed);
  bool pageHasFocus() const;
  bool acceptNavigation(const QUrl &url, int type, bool isMainFrame);
  void loadDocument(const QUrl &url);
  void refuse(const QString &address);
  void dropCopies(const QString &kept);
  void loadEmpty();
  void openOnDesktop(const QUrl &url);
  bool refused();     // says why in the view and the status text
  bool showRefusal(); // in the view only

  TQVWebPage *m_page = nullptr;
  TDownloadInterceptor *m_interceptor = nullptr;
  TDownloadControlOptions m_options;
  uint32_t m_mask = 0;
  bool m_localOnly = false;
  // The document shown or being loaded is a web page (its scripts may run).
  bool m_webDocument = false;
  // The web page to load once the empty page has replaced a local one.
  QUrl m_pendingWebPage;
  // Private copies of the documents shown (StableDocument); the one shown
  // stays until another document loads.
  QStringList m_copies;
  // The address loadDocument gave the engine last, judged already.
  QUrl m_stableDocument;
  bool m_emptyShown = false;
  bool m_emptyLoading = false; // an empty page is the last load asked for
  int m_emptyRetries = 0;
  QUrl m_hoveredLink;
  // The link under the mouse when a button last went down: a page may
  // change the address under it before the button comes up.
  QUrl m_pressedLink;
  int m_readyState = READYSTATE_UNINITIALIZED;
  int m_zoomLevel = 2;
  TScriptError m_lastError;
  QLabel *m_refusal = nullptr; // why no page shows, where none may
};

} // namespace zy
