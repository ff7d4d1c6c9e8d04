/*
 * Finds the title in text or bytes through one shared template, and feeds it from a string, a file
 * or a web page. For a page, THtmlTitleReader gathers bytes in page_ until the reply ends, the cap
 * is reached or the timer fires; all three lead to Finish, which searches what came. A non-null
 * reply_ means a download is running, and Abort is the one place that ends it. GetHtmlTitleFromURL
 * wraps the reader in a local event loop.
 */
#include "ZyHtmlUtils.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace zy {

namespace {

constexpr qsizetype kOpenTagSize = 7; // "<TITLE>"

qsizetype FindTag(const QString &text, const char *tag, qsizetype from) {
  return text.indexOf(QLatin1String(tag), from, Qt::CaseInsensitive);
}

QString Strip(const QString &text, const char *chars) {
  QString out = text;
  for (const char *c = chars; *c; ++c)
    out.remove(QLatin1Char(*c));
  return out;
}

QByteArray Strip(const QByteArray &text, const char *chars) {
  QByteArray out = text;
  for (const char *c = chars; *c; ++c)
    out.replace(*c, QByteArray());
  return out;
}

// One search for the title; false when there is no opening tag.
template <class S, class Find> bool TitleOnce(const S &text, Find find, S &title) {
  const qsizetype open = find(text, "<TITLE>", 0);
  if (open < 0)
    return false;
  const qsizetype start = open + kOpenTagSize;
  const qsizetype close = find(text, "</TITLE>", start);
  // An opening tag without a closing one leaves the title empty but still counts as found, so no
  // second search follows.
  if (close >= 0)
    title = Strip(text.mid(start, close - start), "\r\n");
  return true;
}

template <class S, class Find> S Title(const S &html, Find find) {
  S title;
  // The second search catches a tag broken by a line end, such as "<TI", CR LF, "TLE>".
  if (!TitleOnce(html, find, title))
    TitleOnce(Strip(html, "\r\n\t"), find, title);
  return title;
}

} // namespace

QString HtmlDecode(const QString &text) {
  QString out = text;
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  // After the other references, so that "&amp;lt;" ends as "&lt;" and is not decoded twice into
  // "<".
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  out.replace(QLatin1String("%20"), QLatin1String(" "));
  return out;
}

bool IsURL(const QString &text) {
  return text.contains(QLatin1String("://"));
}

QString GetHtmlTitle(const QString &html) {
  return Title(html, FindTag);
}

// Bytes are searched in an upper-cased copy: ASCII-only case folding keeps
// every byte in place, and "<" never is the second byte of a Shift-JIS
// character.
QByteArray GetHtmlTitle(const QByteArray &html) {
  // Only the text is upper-cased here, so the tags passed in must already be in upper case.
  return Title(html, [](const QByteArray &text, const char *tag, qsizetype from) {
    return text.toUpper().indexOf(tag, from);
  });
}

QByteArray GetHtmlTitleFromFile(const QString &fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return GetHtmlTitle(f.read(kHtmlTitleReadCap));
}

THtmlTitleReader::THtmlTitleReader(QObject *parent)
    : QObject(parent), nam_(new QNetworkAccessManager(this)), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &THtmlTitleReader::Finish);
}

THtmlTitleReader::~THtmlTitleReader() {
  Abort();
}

void THtmlTitleReader::Start(const QString &url, int timeoutMs) {
  Abort();
  const QUrl address(url);
  if (!address.isValid() || address.isRelative()) {
    // Answered from the event loop, as a reachable page would be.
    pendingEmpty_ = true;
    // A shot left over from an aborted Start still fires. The flag lets the first shot answer and
    // turns later ones into no-ops, so two quick Starts with bad addresses give one Finished.
    QTimer::singleShot(0, this, [this] {
      if (pendingEmpty_) {
        pendingEmpty_ = false;
        emit Finished(QByteArray());
      }
    });
    return;
  }
  QNetworkRequest request(address);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZyHTMLUtils"));
  reply_ = nam_->get(request);
  // Whatever arrives is kept, an error page's body as well: the title is
  // taken from as much of the page as came within the cap and the time.
  connect(reply_, &QNetworkReply::readyRead, this, &THtmlTitleReader::OnReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &THtmlTitleReader::Finish);
  timer_->start(timeoutMs);
}

void THtmlTitleReader::Read() {
  // Asks only for the room left, so page_ never grows beyond the cap.
  if (reply_ && reply_->isOpen())
    page_ += reply_->read(kHtmlTitleReadCap - page_.size());
}

void THtmlTitleReader::OnReadyRead() {
  Read();
  if (page_.size() >= kHtmlTitleReadCap)
    Finish();
}

void THtmlTitleReader::Abort() {
  pendingEmpty_ = false;
  timer_->stop();
  if (QNetworkReply *reply = std::exchange(reply_, nullptr)) {
    // Disconnected first, because abort() emits finished at once and would re-enter Finish. The
    // reply may be the sender of the signal being handled, hence deleteLater instead of delete.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  page_.clear();
}

void THtmlTitleReader::Finish() {
  if (!reply_)
    return;
  Read();
  const QByteArray page = std::move(page_);
  // The reader is reset before the signal goes out, so a handler may call Start again; aborting
  // afterwards would kill that new read.
  Abort();
  emit Finished(GetHtmlTitle(page));
}

QByteArray GetHtmlTitleFromURL(const QString &url, int timeoutMs) {
  THtmlTitleReader reader;
  QByteArray title;
  QEventLoop loop;
  QObject::connect(&reader, &THtmlTitleReader::Finished, &loop, [&](const QByteArray &t) {
    title = t;
    loop.quit();
  });
  reader.Start(url, timeoutMs);
  // A quit() before exec() has no effect, so the loop is entered only while an answer is still to
  // come.
  if (reader.IsRunning())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return title;
}

} // namespace zy
