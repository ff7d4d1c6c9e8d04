/*
 * Runs an external converter when the version has changed to a 2.x other than 2.0.0, and throws
 * EQVError if its exit code maps to a message. The folder is chosen, created and stored in inf
 * before the converter starts, so those changes remain after a throw.
 */
#include "QVConvFBInterface.h"

#include "src/common/QVAppInf.h"
#include "src/common/QVCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

QString WithSlash(const QString &dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

bool NeedsConversion(const TQVAppInf &inf) {
  return inf.VersionChanged && inf.Version.startsWith(QLatin1Char('2')) &&
         inf.Version != QLatin1String("2.0.0");
}

QString GetConvertDBPath(const QString &storedFolder, const QString &dataFolder,
                         const QString &programFilesFolder) {
  const QString inData = WithSlash(dataFolder) + QStringLiteral("DB");
  if (storedFolder.isEmpty())
    return inData;
  // The added slash keeps "C:/Apps2/DB" from counting as inside "C:/Apps".
  if (!programFilesFolder.isEmpty() && storedFolder.startsWith(WithSlash(programFilesFolder)))
    return inData;
  return storedFolder;
}

int ExecAndWait(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start(program, arguments, QIODevice::NotOpen);
  if (!process.waitForStarted(-1))
    return -1;
  // Waiting in 100 ms slices lets the program handle events meanwhile. The state check ends the
  // loop because waitForFinished also returns false for a process that has already ended.
  while (!process.waitForFinished(100))
    if (process.state() == QProcess::NotRunning)
      break;
    else
      QCoreApplication::processEvents();
  // A crash carries no exit code of the converter's own.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 999;
}

QString ConverterExitMessage(int exitCode) {
  // An empty text for 1 and 3 means no error to ConvertOldDatabase; -1 and 999 are the codes
  // ExecAndWait gives for a failed start and a crash.
  switch (exitCode) {
  case 1:
  case 3:
    return {};
  case -1:
    return QStringLiteral("コンバータの起動失敗");
  case 0:
    return QStringLiteral("コンバータのパラメータ不正");
  case 2:
    return QStringLiteral("コンバータの中断");
  case 4:
    return QStringLiteral("BDE エラー");
  case 999:
    return QStringLiteral("コンバータの不明なエラー");
  default:
    return QStringLiteral("終了コードが不明");
  }
}

void ConvertOldDatabase(TQVAppInf &inf, const QString &programFolder) {
  if (!NeedsConversion(inf))
    return;
  const QString folder = GetConvertDBPath(inf.DBPath, inf.DataDir);
  QDir().mkpath(folder);
  inf.SetDBPath(folder);
  inf.DBFile = WithSlash(folder) + QStringLiteral("QV.FDB");
  inf.DBPathChange = 1;
  const QString program = WithSlash(programFolder) + QLatin1String(kConverterName);
  const QString message =
      ConverterExitMessage(ExecAndWait(program, {QStringLiteral("/CONV"), folder}));
  if (!message.isEmpty())
    throw EQVError(message);
}

void ConvertOldDatabase() {
  // Without an AppInf nothing is converted and nothing is thrown.
  if (AppInf)
    ConvertOldDatabase(*AppInf, QCoreApplication::applicationDirPath());
}
