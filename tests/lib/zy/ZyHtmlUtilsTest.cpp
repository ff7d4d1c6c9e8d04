/*
 * Checks the decoding of HTML text and the extraction of page titles from strings, files and HTTP
 * addresses. Pages are served by LocalServer on a loopback port, in the same thread as the test,
 * so a reply is sent only while the event loop runs. GetHtmlTitleFromURL keeps that loop going
 * while it waits. THtmlTitleReader returns from Start at once and answers through its Finished
 * signal, so its tests run the loop themselves with QSignalSpy::wait or QTest::qWait.
 */
#include "ZyHtmlUtils.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace zy;

namespace {

// A loopback HTTP server: each connection gets `respond` called once the
// request has arrived.
class LocalServer {
public:
  explicit LocalServer(std::function<void(QTcpSocket *)> respond) : respond_(std::move(respond)) {
    // Without a port argument the system picks a free one, so url() has to ask the server for the
    // number.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = server_.nextPendingConnection()) {
        // With the socket as context object, the connection ends when the socket is destroyed, so
        // the captured pointer is not used after that.
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // readyRead can fire more than once for a request that arrives in pieces; the property
          // on the socket keeps the reply to one.
          if (s->property("answered").toBool())
            return;
          s->setProperty("answered", true);
          s->readAll();
          respond_(s);
        });
      }
    });
  }
  QString url(const char *path = "/") const {
    return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }

private:
  QTcpServer server_;
  std::function<void(QTcpSocket *)> respond_;
};

QByteArray Page(const QByteArray &body, const char *status = "200 OK") {
  return QByteArray("HTTP/1.0 ") + status +
         "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n\r\n" + body;
}

} // namespace

// Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not turned into "<". Named entities
// are matched in lower case, and &nbsp; and numeric ones stay as text.
TEST(ZyHtmlUtils, HtmlDecodeAndIsURL) {
  const struct {
    const char *in, *out;
  } cases[] = {{"a &lt;b&gt; &quot;c&quot;", "a <b> \"c\""},
               {"&amp;lt;", "&lt;"},
               {"x%20y", "x y"},
               {"&nbsp;&GT;&#39;", "&nbsp;&GT;&#39;"},
               {"&amp;amp;", "&amp;"}};
  for (const auto &c : cases)
    EXPECT_EQ(HtmlDecode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

  EXPECT_TRUE(IsURL("file:///C:/a.txt"));
  EXPECT_TRUE(IsURL("https://example.com/"));
  EXPECT_FALSE(IsURL("C:\\docs\\a.txt"));
  EXPECT_FALSE(IsURL("/home/u/a.html"));
}

// Tags match in any letter case and even when a line break or tab splits them, but an opening tag
// with attributes gives no title. Line breaks are dropped from the title. A tab stays in the case
// with whole tags, " blanks\tand tab ", but goes in the case with split ones, where "broken\ttag"
// becomes "brokentag". Entities are left undecoded.
TEST(ZyHtmlUtils, GetHtmlTitle) {
  const struct {
    const char *html, *title;
  } cases[] = {
      {"<html><head><title>Hello</title></head>", "Hello"},
      {"<TITLE>Upper</TITLE>", "Upper"},
      {"<Title> blanks\tand tab </tItLe>", " blanks\tand tab "},
      {"<title>line one\r\nline two</title>", "line oneline two"},
      {"<ti\r\ntle>broken\ttag</TI\tTLE>", "brokentag"},
      {"<title>&amp;lt;</title>", "&amp;lt;"},
      {"<html><body>no title</body></html>", ""},
      {"<title>never closed", ""},
      {"<title lang=ja>attributes</title>", ""},
      {"ß<title>日本語の題</title>", "日本語の題"},
  };
  // Both overloads must agree, the second on the UTF-8 bytes. The row starting with "ß" guards
  // against offsets taken from an upper-cased copy: there the letter becomes "SS", and every later
  // position moves by one.
  for (const auto &c : cases) {
    EXPECT_EQ(GetHtmlTitle(QString::fromUtf8(c.html)), QString::fromUtf8(c.title)) << c.html;
    EXPECT_EQ(GetHtmlTitle(QByteArray(c.html)), QByteArray(c.title)) << c.html;
  }
  // Shift-JIS bytes come back as they stand.
  const QByteArray sjis("<TITLE>\x83\x5C\x83\x74\x83\x67</TITLE>");
  // The second byte, 0x5C, has the value of an ASCII backslash, and the byte overload must pass it
  // through like any other.
  EXPECT_EQ(GetHtmlTitle(sjis), QByteArray("\x83\x5C\x83\x74\x83\x67"));
}

TEST(ZyHtmlUtils, TitleFromFileReadsAtMostTheCap) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("html"));
  // The file is closed when f is destroyed on return, so it is complete before the caller opens it
  // by the returned name.
  auto write = [&](const char *name, const QByteArray &bytes) {
    QFile f(dir + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  EXPECT_EQ(GetHtmlTitleFromFile(write("a.html", "<html><title>File</title>")), "File");
  EXPECT_EQ(GetHtmlTitleFromFile(write("empty.html", "")), "");
  EXPECT_EQ(GetHtmlTitleFromFile(dir + "/missing.html"), "");
  // The filler is exactly as long as the cap, so in late.html the title begins at the first byte
  // that is no longer read.
  const QByteArray filler(kHtmlTitleReadCap, ' ');
  EXPECT_EQ(GetHtmlTitleFromFile(write("late.html", filler + "<title>Late</title>")), "");
  EXPECT_EQ(GetHtmlTitleFromFile(write("early.html", "<title>Early</title>" + filler + filler)),
            "Early");
}

TEST(ZyHtmlUtils, TitleFromLocalServer) {
  LocalServer server([](QTcpSocket *s) {
    s->write(Page("<html><head><title>Local\r\nPage</title></head><body>x</body></html>"));
    // disconnectFromHost lets pending data go out before it closes, so the page arrives whole.
    s->disconnectFromHost();
  });
  EXPECT_EQ(GetHtmlTitleFromURL(server.url()), "LocalPage");

  // An error page is a page too.
  LocalServer missing([](QTcpSocket *s) {
    s->write(Page("<title>404 Not Found</title>", "404 Not Found"));
    s->disconnectFromHost();
  });
  EXPECT_EQ(GetHtmlTitleFromURL(missing.url("/none")), "404 Not Found");
}

// The slow page has neither a length nor a closed connection, so nothing marks its end. What
// arrived before the time-out still counts, hence "Slow" and not an empty title.
TEST(ZyHtmlUtils, SlowPageEndsAtTheTimeOutWithoutBlockingEvents) {
  // Sends its head with the title, then stalls with the connection open.
  LocalServer slow([](QTcpSocket *s) {
    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><title>Slow</title>");
    s->flush();
  });
  // Sends nothing at all.
  LocalServer silent([](QTcpSocket *) {});

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  // The silent server alone takes up the full 400 ms, room for about 20 ticks of 20 ms. Asking for
  // more than 5 leaves slack for a busy machine, while a blocking wait would give next to none.
  ticker.start(20);

  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(GetHtmlTitleFromURL(slow.url(), 400), "Slow");
  EXPECT_EQ(GetHtmlTitleFromURL(silent.url(), 400), "");
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_GT(ticks, 5); // timers kept running while waiting
}

TEST(ZyHtmlUtils, PageIsCutAtTheCap) {
  LocalServer big([](QTcpSocket *s) {
    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    // The blanks run 4096 bytes past the cap, so the title lies wholly in the part that is cut
    // off.
    s->write(QByteArray(kHtmlTitleReadCap + 4096, ' '));
    s->write("<title>Beyond</title>");
    s->disconnectFromHost();
  });
  EXPECT_EQ(GetHtmlTitleFromURL(big.url()), "");
}

TEST(ZyHtmlUtils, RefusedConnectionGivesEmptyTitle) {
  quint16 port;
  {
    // Listening briefly yields a port number that was free a moment ago. The inner scope destroys
    // the probe, so a connection to it is refused at once instead of timing out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
  } // closed: nobody listens there now
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(GetHtmlTitleFromURL(QString("http://127.0.0.1:%1/").arg(port)), "");
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(GetHtmlTitleFromURL("not a url at all"), "");
}

TEST(ZyHtmlUtils, ReaderAnswersInTheBackgroundWhileInputRuns) {
  LocalServer slow([](QTcpSocket *s) {
    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Later</title>");
    s->flush();
  });
  QLineEdit edit;
  edit.show();
  QString typedBeforeAnswer;
  THtmlTitleReader reader;
  QObject::connect(&reader, &THtmlTitleReader::Finished, [&] { typedBeforeAnswer = edit.text(); });
  QSignalSpy spy(&reader, &THtmlTitleReader::Finished);
  reader.Start(slow.url(), 300);
  EXPECT_TRUE(reader.IsRunning());
  // A posted event is delivered only by the event loop. The lambda copies the text at the moment
  // Finished fires, so finding the letter there proves that the key was handled before the answer.
  QCoreApplication::postEvent(&edit,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].toByteArray(), "Later");
  EXPECT_EQ(typedBeforeAnswer, "a"); // the key was handled while the page was read
  EXPECT_FALSE(reader.IsRunning());
}

TEST(ZyHtmlUtils, ReaderAbortRestartAndBadUrl) {
  int served = 0;
  LocalServer server([&](QTcpSocket *s) {
    ++served;
    s->write(Page(QByteArray("<title>Page ") + QByteArray::number(served) + "</title>"));
    s->disconnectFromHost();
  });
  LocalServer stalled([](QTcpSocket *) {});

  THtmlTitleReader reader;
  QSignalSpy spy(&reader, &THtmlTitleReader::Finished);

  // Aborted: no answer at all.
  reader.Start(stalled.url(), 200);
  reader.Abort();
  EXPECT_FALSE(reader.IsRunning());
  // Waits past the 200 ms time-out of the aborted read, when a request still alive would have
  // answered.
  QTest::qWait(400);
  EXPECT_EQ(spy.size(), 0);

  // A second start replaces the first: one answer, the second's.
  reader.Start(stalled.url(), 5000);
  reader.Start(server.url(), 5000);
  ASSERT_TRUE(spy.wait(5000));
  // Gives a stray answer from the replaced request time to show up before the signals are counted.
  QTest::qWait(50);
  ASSERT_EQ(spy.size(), 1);
  EXPECT_TRUE(spy[0][0].toByteArray().startsWith("Page "));

  // An unreadable address answers empty, from the event loop, not inside Start.
  reader.Start("no url");
  // The count is still 1 right after Start, so a caller never gets Finished while it is still
  // inside that call.
  EXPECT_EQ(spy.size(), 1);
  ASSERT_TRUE(spy.wait(10000));
  EXPECT_EQ(spy[1][0].toByteArray(), "");

  // A reader that goes away mid-read takes its request with it.
  auto *gone = new THtmlTitleReader;
  gone->Start(stalled.url(), 5000);
  delete gone;
  // Runs the loop once more, so that a late callback into the deleted reader would surface here.
  QTest::qWait(50);
}
