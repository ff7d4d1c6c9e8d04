#include "QVThumbMakers.h"

#include "QVPictureFile.h"
#include "lib/platform/FontSubstitutes.h"
#include "lib/platform/SjisCodec.h"
#include "lib/viewers/BitmapUtils.h"
#include "lib/viewers/QVWebBrowser.h"
#include "lib/viewers/ThumbMaker.h"
#include "lib/viewers/WebEngineSwitches.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <functional>

namespace {

constexpr int kTextPageSize = 150;
constexpr int kTextPixelSize = 12;
// What of a text file can reach the page: about a dozen lines fit on it, and
// even one line of this length runs far past its right edge.
constexpr qint64 kTextHeadBytes = 64 * 1024;
// The width a hidden page is laid out at. A page narrower than a window
// would be laid out a word per line.
constexpr int kHtmlLayoutWidth = 800;
// The largest side drawn of a page; pages are reduced to 100 pixels anyway.
constexpr int kHtmlMaxSide = 4096;

// Lets other events run until done() holds or the deadline passes; answers
// done().
bool RunEventsUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline) {
  if (done())
    return true;
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(20);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired())
      loop.quit();
  });
  tick.start();
  loop.exec();
  return done();
}

// The text of a file's head by the platform's text rule.
QString ReadTextHead(QFile &file) {
  const QByteArray head = file.read(kTextHeadBytes);
  const std::string_view bytes(head.constData(), size_t(head.size()));
  if (zy::LooksLikeUtf8Text(bytes))
    return QString::fromUtf8(head);
  return QString::fromStdString(zy::SjisToUtf8Plain(bytes));
}

} // namespace

bool PictureToThumbnail(QImage &image1, QImage &image2, const QString &fileName) {
  if (!fileName.isEmpty())
    image1 = LoadPictureFile(fileName);
  const int w = image1.width(), h = image1.height();
  if (image1.isNull() || w <= 0 || h <= 0)
    return false;
  const double scale = double(kThumbnailSize) / std::max(w, h);
  // A very long picture keeps at least one pixel across.
  const int nw = std::max(1, int(w * scale));
  const int nh = std::max(1, int(h * scale));
  image2 = zy::ResampleBitmap(zy::FlattenToRgb888(image1), nw, nh);
  return true;
}

bool MakeTextThumbnail(QImage &image1, QImage *image2, const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QString text = ReadTextHead(file);
  image1 = QImage(kTextPageSize, kTextPageSize, QImage::Format_RGB888);
  image1.fill(Qt::white);
  {
    QPainter painter(&image1);
    QFont font(QString::fromUtf8(zy::kGothicName));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(kTextPixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height() + 2;
    int y = 0;
    qsizetype at = 0;
    while (at <= text.size()) {
      qsizetype end = at;
      while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
      if (end == text.size() && at == end)
        break; // no line after the last line end
      painter.drawText(QPoint(0, y + metrics.ascent()), text.mid(at, end - at));
      y += lineHeight;
      if (y > kTextPageSize)
        break;
      at = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    }
  }
  return image2 ? PictureToThumbnail(image1, *image2) : true;
}

bool MakeIconThumbnail(QImage &image1, QImage &image2, const QString &fileName) {
  const QImage icon = ExtractFileIcon(fileName);
  if (icon.isNull())
    return false;
  image1 = zy::FlattenToRgb888(icon);
  return PictureToThumbnail(image1, image2);
}

std::unique_ptr<zy::TQVWebBrowser> CreateHiddenBrowser() {
  auto browser = std::make_unique<zy::TQVWebBrowser>();
  browser->setAttribute(Qt::WA_DontShowOnScreen);
  // Pages are drawn as soon as they are listed, received ones too.
  browser->SetLocalOnly(true);
  browser->OnScriptError = [](zy::TQVWebBrowser *, bool &continueScript, bool &showDialog) {
    continueScript = false;
    showDialog = false;
  };
  browser->resize(kHtmlLayoutWidth, 1);
  // Shown, though never on screen: a browser that is not shown draws nothing.
  browser->show();
  return browser;
}

// The page's picture. The frame it drew reaches this process some time after
// the page says it drew it, longer on a busy machine: the picture is taken
// once two grabs a moment apart agree. A page that never stands still (an
// animation) gives its latest picture after a second.
QImage SettledGrab(QWidget &browser) {
  constexpr int kPauseMs = 60, kSettleMs = 1000;
  const QDeadlineTimer settle(kSettleMs);
  QImage last = browser.grab().toImage();
  while (!settle.hasExpired()) {
    const QDeadlineTimer pause(kPauseMs);
    RunEventsUntil([&] { return pause.hasExpired(); }, pause);
    QImage next = browser.grab().toImage();
    if (next == last)
      break;
    last = std::move(next);
  }
  return last;
}

bool MakeHtmlThumbnail(QImage &image1, QImage &image2, const QString &fileName, int timeoutMs) {
  if (!zy::WebPagesRefusal().isEmpty())
    return false; // no renderer may run to draw it
  // Callbacks of the page may come while other events run inside the waits;
  // they write into this state, which they keep alive.
  struct State {
    bool loaded = false;
    bool answered = false;
    QVariant answer;
  };
  const auto state = std::make_shared<State>();
  const QDeadlineTimer deadline(timeoutMs);
  std::unique_ptr<zy::TQVWebBrowser> browser = CreateHiddenBrowser();
  QObject::connect(browser->page(), &QWebEnginePage::loadFinished, browser.get(),
                   [state](bool) { state->loaded = true; });
  browser->Navigate(fileName);
  if (!RunEventsUntil([&] { return state->loaded; }, deadline))
    return false;

  auto script = [&](const QString &code) {
    state->answered = false;
    browser->page()->runJavaScript(code, QWebEngineScript::ApplicationWorld,
                                   [state](const QVariant &v) {
                                     state->answer = v;
                                     state->answered = true;
                                   });
    return RunEventsUntil([&] { return state->answered; }, deadline);
  };
  // No scroll bars in the picture; the size of the whole page.
  if (!script(QStringLiteral(
          "(function() { var d = document.documentElement, b = document.body || d;"
          "  d.style.overflow = 'hidden'; b.style.overflow = 'hidden'; b.scroll = 'no';"
          "  return [Math.max(b.scrollWidth, d.scrollWidth),"
          "          Math.max(b.scrollHeight, d.scrollHeight)]; })()")))
    return false;
  const QVariantList size = state->answer.toList();
  if (size.size() != 2)
    return false;
  const int w = std::clamp(size[0].toInt(), 1, kHtmlMaxSide);
  const int h = std::clamp(size[1].toInt(), 1, kHtmlMaxSide);
  // A tall page gives its top square.
  const int bh = w < h ? w : h;
  browser->resize(w, bh);
  // Two animation frames later the page has been drawn at its new size.
  if (!script(QStringLiteral("window.__zyFrames = 0; requestAnimationFrame(function() {"
                             "  requestAnimationFrame(function() { window.__zyFrames = 2; }); });"
                             "0")))
    return false;
  do {
    if (!script(QStringLiteral("window.__zyFrames")))
      return false;
  } while (state->answer.toInt() != 2);
  image1 = SettledGrab(*browser);
  // On a high-density screen the picture has more pixels, in proportion.
  image1.setDevicePixelRatio(1);
  return PictureToThumbnail(image1, image2);
}
