/*
 * Settles how the web engine will start by writing and reading environment variables of this
 * process, which the engine picks up later. DisableWebSandboxForRoot and UseOwnWebProcess put
 * their choices there, leaving variables the user has set untouched. CheckWebRendererConfinement
 * judges the result by reading the same variables back, so it has to come last.
 */
#include "QVWebSandbox.h"

#include "lib/platform/RendererConfinement.h"
#include "lib/viewers/WebEngineSwitches.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

constexpr char kDisableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char kProcessPath[] = "QTWEBENGINEPROCESS_PATH";
constexpr char kOwnProcess[] = "zypandrel_webprocess";

// Stays false when the variable came from the user, so it does not tell whether the sandbox is
// off.
bool disabledHere = false;

// The helper beside the program, or an empty name when it is not there. The
// application object, which knows the program's folder, is not made yet.
QFileInfo ownWebProcess() {
  const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  const QFileInfo helper(self.absolutePath() + u'/' + QLatin1String(kOwnProcess));
  // When the link cannot be read, self is empty and not absolute, and no helper is taken from an
  // unrelated folder.
  if (!self.isAbsolute() || !helper.isFile() || !helper.isExecutable())
    return {};
  return helper;
}

} // namespace

bool WebSandboxToBeDisabled(unsigned effectiveUid,
                            const std::function<bool(const char *, QByteArray &)> &env) {
  if (effectiveUid != 0)
    return false;
  QByteArray value;
  // Being set is what counts: with the variable at "0", root still gets false here.
  if (env(kDisableSandbox, value))
    return false; // the user's choice, whatever it is
  if (env(kChromiumFlags, value) && zy::FlagsHaveEngineSwitch(value, "no-sandbox"))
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
  // A second call finds the variable set and computes false, yet still answers true from the flag.
  return disabledHere;
}

bool WebSandboxDisabledForRoot() {
  return disabledHere;
}

QByteArray UseOwnWebProcess() {
  if (qEnvironmentVariableIsSet(kProcessPath))
    return {};
  const QFileInfo helper = ownWebProcess();
  if (helper.filePath().isEmpty())
    return {};
  const QByteArray path = QFile::encodeName(helper.absoluteFilePath());
  return qputenv(kProcessPath, path) ? path : QByteArray();
}

QString WebSandboxLogLine() {
  return QString::fromUtf8("INF : root で実行中のため、Web 表示エンジンをサンドボックスなしで"
                           "起動します (%1=1)。")
      .arg(QString::fromLatin1(kDisableSandbox));
}

QString CheckWebRendererConfinement() {
  const QString own = ownWebProcess().canonicalFilePath();
  // Canonical names let a symbolic link to the helper match; a missing file gives an empty name,
  // hence the test of own below.
  const QString used = QFileInfo(QFile::decodeName(qgetenv(kProcessPath))).canonicalFilePath();
  const QString why =
      zy::WebPagesRefusalFor(qEnvironmentVariableIsSet(kDisableSandbox), qgetenv(kChromiumFlags),
                             !own.isEmpty() && own == used,
                             [] { return zy::ProbeRendererConfinement(zy::WebRendererPaths()); });
  zy::RefuseWebPages(why);
  return why;
}

QString WebRefusalLogLine(const QString &why) {
  return QStringLiteral("WAR : ") + why;
}
