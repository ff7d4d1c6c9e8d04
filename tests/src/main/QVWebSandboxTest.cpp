// When the program turns the web engine's sandbox off: only as root, and
// never against a choice the user made already.

#include "QVWebSandbox.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>

TEST(WebSandbox, OffOnlyForRootWithoutTheUsersOwnChoice) {
  struct Case {
    const char *what;
    unsigned uid;
    QMap<QByteArray, QByteArray> env;
    bool disable;
  };
  const Case cases[] = {
      {"root, nothing set", 0, {}, true},
      {"a user", 1000, {}, false},
      {"root, switch set", 0, {{"QTWEBENGINE_DISABLE_SANDBOX", "1"}}, false},
      {"root, switch set empty", 0, {{"QTWEBENGINE_DISABLE_SANDBOX", ""}}, false},
      {"root, flag given", 0, {{"QTWEBENGINE_CHROMIUM_FLAGS", " --a   --no-sandbox"}}, false},
      // Other flags of the user's stay as they are, and the engine still
      // could not start with its sandbox.
      {"root, other flags", 0, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}}, true},
      {"root, a longer flag", 0, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox-x"}}, true},
      {"root, flag with a value", 0, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox=1"}}, false},
      {"root, flag quoted, one dash", 0, {{"QTWEBENGINE_CHROMIUM_FLAGS", "'-no-sandbox'"}}, false},
  };
  for (const Case &c : cases) {
    const bool got = WebSandboxToBeDisabled(c.uid, [&c](const char *name, QByteArray &value) {
      if (!c.env.contains(name))
        return false;
      value = c.env.value(name);
      return true;
    });
    EXPECT_EQ(got, c.disable) << c.what;
  }
}
