// The switches that keep a page from reading pixels go in after the user's
// own, which stay as written and keep their effect.

#include "lib/viewers/WebEngineSwitches.h"

#include <gtest/gtest.h>

TEST(WebEngineSwitches, AddedAfterTheUsersOwn) {
  const QByteArray ours = "--disable-reading-from-canvas --disable-gpu --disable-blink-features=";
  struct Case {
    const char *user;
    QByteArray expected;
  };
  const Case cases[] = {
      {"", ours + "WebCodecs"},
      {"  --no-sandbox ", "--no-sandbox " + ours + "WebCodecs"},
      {"--user-agent=\"a  b\" --lang=ja", "--user-agent=\"a  b\" --lang=ja " + ours + "WebCodecs"},
      // The engine takes the last list: the user's features stay off.
      {"--disable-blink-features=Foo,Bar",
       "--disable-blink-features=Foo,Bar " + ours + "Foo,Bar,WebCodecs"},
      {"--disable-blink-features=A --disable-blink-features=\"B,,WebCodecs\"",
       "--disable-blink-features=A --disable-blink-features=\"B,,WebCodecs\" " + ours +
           "B,WebCodecs"},
      {"--disable-blink-features=", "--disable-blink-features= " + ours + "WebCodecs"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zy::WithPixelReadingOff(c.user).toStdString(), c.expected.toStdString()) << c.user;
}
