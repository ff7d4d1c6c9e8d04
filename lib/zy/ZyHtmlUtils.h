#pragma once

// Title suggestions from HTML: the text of the <TITLE> element of a local
// file or a web page, the few references such titles carry, and the test
// whether a text is a URL.
//
// The title of a file or page comes back as the bytes that stand there: the
// caller detects and converts their character code before HtmlDecode.

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace zy {

// At most this much of a file or page is read for its title.
inline constexpr qint64 kHtmlTitleReadCap = 1 << 20;
// A page that has not arrived by then is taken as far as it came.
inline constexpr int kHtmlTitleTimeoutMs = 10000;

// "&gt;", "&lt;", "&quot;", "&amp;" and "%20" replaced, in that order, each
// case-sensitive, each over the result of the one before.
QString HtmlDecode(const QString &text);

// True when the text contains "://".
bool IsURL(const QString &text);

// The text between "<TITLE>" and "</TITLE>" (any case) with CR and LF
// removed; when there is no "<TITLE>", the same search once more over the
// text without CR, LF and TAB. Empty when there is no title.
QString GetHtmlTitle(const QString &html);
QByteArray GetHtmlTitle(const QByteArray &html);

// The title of the first kHtmlTitleReadCap bytes of a local file; empty for a
// missing or empty file.
QByteArray GetHtmlTitleFromFile(const QString &fileName);

// Reads the title of a web page in the background: at most
// kHtmlTitleReadCap bytes, for at most the time-out; whatever arrived by then
// is searched. Each Start ends in exactly one Finished (an empty title when
// the page cannot be reached), unless Abort, another Start or the reader's
// end comes first.
class THtmlTitleReader : public QObject {
  Q_OBJECT
public:
  explicit THtmlTitleReader(QObject *parent = nullptr);
  ~THtmlTitleReader() override;

  void Start(const QString &url, int timeoutMs = kHtmlTitleTimeoutMs);
  // Stops a read in progress; no Finished follows.
  void Abort();
  bool IsRunning() const { return reply_ != nullptr || pendingEmpty_; }

signals:
  void Finished(const QByteArray &title);

private:
  void Read();
  void OnReadyRead();
  void Finish();

  QNetworkAccessManager *nam_;
  QNetworkReply *reply_ = nullptr;
  QTimer *timer_;
  QByteArray page_;
  bool pendingEmpty_ = false; // an unreadable URL answers on the next turn
};

// The title of a web page through THtmlTitleReader, waiting for it in a
// local event loop that keeps windows painting but holds back user input
// (at most timeoutMs). Empty when the page cannot be reached.
QByteArray GetHtmlTitleFromURL(const QString &url, int timeoutMs = kHtmlTitleTimeoutMs);

} // namespace zy
