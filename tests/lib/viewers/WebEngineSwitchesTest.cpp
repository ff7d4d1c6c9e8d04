// The switches that keep a page from reading pixels go in after the user's
// own, which stay as written and keep their effect.

#include "lib/viewers/WebEngineSwitches.h"

#include <gtest/gtest.h>

TEST(WebEngineSwitches, AddedAfterTheUsersOwn) {
  // The text ends at the equals sign, so each case appends the feature list it expects.
  const QByteArray ours = "--disable-reading-from-canvas --disable-gpu --disable-blink-features=";
  struct Case {
    const char *user;
    QByteArray expected;
  };
  // The whole result is compared, so order and spacing count: blanks around the user's text are
  // trimmed, while the two blanks inside quotes stay. The user's own switches are kept even when a
  // later list repeats them. With the lists A and then "B,,WebCodecs", the final list starts from
  // the last one alone, drops its empty entry and doesn't repeat WebCodecs, which gives
  // B,WebCodecs.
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

// Without the sandbox pages show only where the program's own helper
// confines the renderers; the probe runs only where its answer decides.
TEST(WebEngineSwitches, WithoutTheSandboxPagesShowOnlyConfined) {
  using zy::Confinement;
  struct Case {
    const char *what;
    bool disableSet;
    QByteArray flags;
    bool ownHelper;
    // Where the probe must not be asked, this holds the answer that would turn the result round,
    // such as Applied for a case that is refused.
    Confinement probe;
    bool probed;
    const char *reason; // nullptr: pages show
  };
  // Either the set switch or the flag counts as running without the sandbox. The flag's name must
  // match whole, so --no-sandbox-x doesn't count, but a value after it changes nothing:
  // --no-sandbox=0 counts too. Another helper or a single process is refused before any probe.
  const Case cases[] = {
      {"sandbox on", false, "--disable-gpu", false, Confinement::Unsupported, false, nullptr},
      {"a longer flag", false, "--no-sandbox-x", false, Confinement::Unsupported, false, nullptr},
      {"switch set, confined", true, "", true, Confinement::Applied, true, nullptr},
      {"flag given, confined", false, " --a  --no-sandbox", true, Confinement::Applied, true,
       nullptr},
      {"no Landlock", true, "", true, Confinement::Unsupported, true,
       "Landlock に対応していません"},
      {"Landlock refused", false, "--no-sandbox", true, Confinement::Failed, true,
       "Landlock による制限を拒否しました"},
      {"seccomp refused", true, "", true, Confinement::FilterRefused, true, "(seccomp) を拒否"},
      {"another helper", true, "", false, Confinement::Applied, false, "zypandrel_webprocess"},
      {"one process", true, "--single-process", true, Confinement::Applied, false,
       "--single-process"},
      // Any form the engine takes the switch in, quoted or not.
      {"flag with a value", false, "--no-sandbox=1", true, Confinement::Unsupported, true,
       "Landlock に対応していません"},
      {"flag with one dash", false, "-no-sandbox", true, Confinement::Failed, true,
       "Landlock による制限を拒否しました"},
      {"flag quoted", false, "--a \"--no-sandbox=0\"", false, Confinement::Applied, false,
       "zypandrel_webprocess"},
      {"flag quoted in part", false, "--no\"-sandbox\"", true, Confinement::FilterRefused, true,
       "(seccomp) を拒否"},
      {"one process quoted", true, "\"--single-process\"", true, Confinement::Applied, false,
       "--single-process"},
      {"one process, one dash, a value", false, "-no-sandbox -single-process=1", true,
       Confinement::Applied, false, "--single-process"},
      {"another flag's value", false, "--x=--no-sandbox", false, Confinement::Unsupported, false,
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bool probed = false;
    // The callback stands in for the real probe: it notes that it was called and hands back the
    // case's answer, so the result doesn't depend on the kernel running the test.
    const QString got = zy::WebPagesRefusalFor(c.disableSet, c.flags, c.ownHelper, [&] {
      probed = true;
      return c.probe;
    });
    EXPECT_EQ(probed, c.probed);
    // An empty string is the permission to show pages, so there is no message left to check.
    if (!c.reason) {
      EXPECT_TRUE(got.isEmpty()) << got.toStdString();
      continue;
    }
    EXPECT_TRUE(got.startsWith(QString::fromUtf8("Web 表示エンジンがサンドボックスなしで")))
        << got.toStdString();
    // Only a fragment is looked for, enough to tell which cause was reported.
    EXPECT_TRUE(got.contains(QString::fromUtf8(c.reason))) << got.toStdString();
  }
}
