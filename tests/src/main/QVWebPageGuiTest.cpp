// The real program shows a received page whose script would send by peer
// connections, then the next page of the book, a web page with the same
// script: only the web page's reaches the listeners.

#include "ProgramFixture.h"

#include "src/common/QVCommon.h"
#include "support/LoopbackListener.h"

#include <QTest>

namespace {

class ProgramWebPage : public ProgramFixture {};

TEST_F(ProgramWebPage, AReceivedPageSendsNothingByPeerConnections) {
  if (!Missing().isEmpty())
    GTEST_SKIP() << Missing().toStdString();

  zytest::UdpListener udp, webUdp;
  zytest::LoopbackListener tcp, web;
  ASSERT_TRUE(udp.Port() && webUdp.Port() && tcp.Listening() && web.Listening());
  const QString files = TempDir("files");
  WriteFile(files + "/page.html",
            ("<html><body><h1>received</h1><script>" +
             zytest::PeerConnectionLeak(udp.Port(), QUrl(tcp.Address()).port()) +
             "leak('received');</script></body></html>")
                .toUtf8());
  web.SetPage(("<html><body><h1>web</h1><script>" +
               zytest::PeerConnectionLeak(webUdp.Port(), QUrl(web.Address()).port()) +
               "leak('web');</script></body></html>")
                  .toUtf8());
  WriteFile(files + "/site.url",
            "[InternetShortcut]\r\nURL=" + web.Address().toUtf8() + "/site.html\r\n");
  const int book = AddBook("Book");
  AddScrap(book, AddPage(book, "Received"), files + "/page.html", cFTYPE_ID_HTM);
  AddScrap(book, AddPage(book, "Site"), files + "/site.url", cFTYPE_ID_URL);

  // Settings that show a page's first scrap.
  QProcessEnvironment env =
      PrepareHome("[Pandrel]\r\nVersion=3.0.0\r\n[MISC]\r\nPageViewType=0\r\n");
  StartProgram(ZY_PROGRAM_PATH, env);
  // The root is selected: down to the book, open it, down to its first page,
  // then to the next, whose web page sends.
  // A busy machine may drop keys sent before the window is ready for them:
  // they are sent again, which only moves as far as the last page.
  const QString window = SettledMainWindow();
  ASSERT_FALSE(window.isEmpty()) << program_.readAllStandardError().toStdString();
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    Xdo({"windowfocus", "--sync", window});
    Xdo({"key", "--delay", "200", "Down", "Right", "Down"});
    shown = QTest::qWaitFor([&] { return WebEngineRunsBelow(program_.processId()); }, 20000);
  }
  ASSERT_TRUE(shown);
  // Nothing outside tells that the page is drawn: it gets the time its
  // script would take many times over, before the web page comes after it.
  QTest::qWait(3000);
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    Xdo({"windowfocus", "--sync", window});
    Xdo({"key", "Down"});
    asked = QTest::qWaitFor([&] { return web.Received().contains("GET /site.html"); }, 10000);
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return webUdp.Datagrams().size() >= 2 && web.Connections() >= 2; }, 20000));
  EXPECT_TRUE(udp.Datagrams().isEmpty());
  EXPECT_EQ(tcp.Connections(), 0);
  EXPECT_TRUE(EndProgram());
}

} // namespace
