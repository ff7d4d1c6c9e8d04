#include "ZyHtmlUtils.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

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
  if (close >= 0)
    title = Strip(text.mid(start, close - start), "\r\n");
  return true;
}

template <class S, class Find> S Title(const S &html, Find find) {
  S title;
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

QByteArray GetHtmlTitleFromURL(const QString &url, int timeoutMs) {
  const QUrl address(url);
  if (!address.isValid() || address.isRelative())
    return {};
  QNetworkAccessManager nam;
  QNetworkRequest request(address);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZyHTMLUtils"));
  QNetworkReply *reply = nam.get(request);

  // Whatever arrives is kept, an error page's body as well: the title is
  // taken from as much of the page as came within the cap and the time.
  QByteArray page;
  QEventLoop loop;
  auto take = [&] {
    if (!reply->isOpen())
      return;
    page += reply->read(kHtmlTitleReadCap - page.size());
    if (page.size() >= kHtmlTitleReadCap)
      reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
  timer.start(timeoutMs);
  if (!reply->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  take();
  delete reply;
  return GetHtmlTitle(page);
}

} // namespace zy
