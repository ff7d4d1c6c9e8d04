#include "QVWebSandbox.h"

#include <QByteArray>
#include <QByteArrayList>

#include <unistd.h>

namespace {

constexpr char kDisableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

bool disabledHere = false;

} // namespace

bool WebSandboxToBeDisabled(unsigned effectiveUid,
                            const std::function<bool(const char *, QByteArray &)> &env) {
  if (effectiveUid != 0)
    return false;
  QByteArray value;
  if (env(kDisableSandbox, value))
    return false; // the user's choice, whatever it is
  if (env(kChromiumFlags, value) && value.simplified().split(' ').contains("--no-sandbox"))
    return false;
  return true;
}

bool DisableWebSandboxForRoot() {
  const bool disable = WebSandboxToBeDisabled(::geteuid(), [](const char *name, QByteArray &value) {
    if (!qEnvironmentVariableIsSet(name))
      return false;
    value = qgetenv(name);
    return true;
  });
  // The engine's own switch: the user's flags, if any, stay as they are.
  if (disable && qputenv(kDisableSandbox, "1"))
    disabledHere = true;
  return disabledHere;
}

bool WebSandboxDisabledForRoot() {
  return disabledHere;
}

QString WebSandboxLogLine() {
  return QString::fromUtf8("INF : root で実行中のため、Web 表示エンジンをサンドボックスなしで"
                           "起動します (%1=1)。")
      .arg(QString::fromLatin1(kDisableSandbox));
}
