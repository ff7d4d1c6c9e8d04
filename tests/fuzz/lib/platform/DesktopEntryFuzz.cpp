// A desktop entry's command read back from its file: one line of the entry's
// own group, without its line end; then judged, and split as the shell does:
// the words, each quoted again, split back into the same words.
//
// Input: the desktop entry file.
#include "FuzzSupport.h"
#include "lib/platform/DesktopProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString apps = QString::fromStdString(zyfuzz::tempDir()) + "/data/applications";
  qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(apps).path()));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(apps + "/none"));
  QDir().mkpath(apps);
  QFile file(apps + "/entry.desktop");
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    __builtin_trap();
  file.write(reinterpret_cast<const char *>(data), qint64(size));
  file.close();
  const QString command = zy::DesktopEntryCommand(QStringLiteral("entry.desktop"));
  if (command.contains(u'\n'))
    __builtin_trap();
  if (!command.isEmpty() && !QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))
                                 .contains("[Desktop Entry]"))
    __builtin_trap();
  zy::JudgeDesktopCommand(command);
  QStringList words;
  if (zy::SplitSimpleCommand(command, words)) {
    QStringList quoted;
    for (const QString &word : words)
      quoted << "'" + QString(word).replace("'", "'\\''") + "'";
    QStringList again;
    if (!zy::SplitSimpleCommand(quoted.join(u' '), again) || again != words)
      __builtin_trap();
  }
  return 0;
}
