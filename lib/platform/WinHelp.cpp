/*
 * Carries out WinHelp calls by running an outside viewer, and reads help folders from a wine
 * prefix. WinHelp hands each call to the custom launcher if one is set, otherwise to
 * outsideViewer, which turns it into a command line and a QProcess. Processes are remembered by
 * help file, so that a later call or HELP_QUIT for the same file can end them. RegisteredHelpPaths
 * stands apart: it scans the registry text line by line and maps drive letters to local folders.
 */
#include "WinHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zy {

namespace {

// A function-local static exists from its first use, so setting a launcher does not depend on the
// start-up order of other files.
TWinHelpLauncher &customLauncher() {
  static TWinHelpLauncher launcher;
  return launcher;
}

QString &commandLine() {
  static QString line;
  return line;
}

// Blank-separated words; double quotes group and are removed.
QStringList splitWords(const QString &text) {
  QStringList words;
  QString word;
  // inWord is kept apart from the word's text so that "" yields an empty word. For example, a"b
  // c"d gives the one word ab cd; an unclosed quote runs to the end of the line.
  bool quoted = false, inWord = false;
  for (QChar c : text) {
    if (c == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if (c.isSpace() && !quoted) {
      if (inWord)
        words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord)
    words << word;
  return words;
}

// The viewer started for each help file, so that HELP_QUIT can end it.
QHash<QString, QPointer<QProcess>> &viewers() {
  // The QPointer turns null when a finished process deletes itself, so a stale entry does no harm.
  static QHash<QString, QPointer<QProcess>> map;
  return map;
}

void endViewer(const QString &helpFile) {
  // take drops the entry at once; terminate only asks the process to end, and its finished signal
  // deletes the object later.
  if (QPointer<QProcess> p = viewers().take(helpFile); p && p->state() != QProcess::NotRunning)
    p->terminate();
}

// A help file named in a contents file or a scrap reaches the viewer as a
// file, never as one of its switches.
QString fileArgument(const QString &file) {
  // "-x.hlp" becomes "./-x.hlp".
  return file.startsWith(u'-') ? QStringLiteral("./") + file : file;
}

bool outsideViewer(const TWinHelpCall &call) {
  // Quitting counts as carried out even when no viewer runs for the file.
  if (call.command == HELP_QUIT) {
    endViewer(call.helpFile);
    return true;
  }
  if (call.command != HELP_COMMAND)
    return false;
  // Looked up before the running viewer is ended, so that one stays when there is no command to
  // replace it.
  const QStringList command = WinHelpCommand();
  if (command.isEmpty())
    return false;
  QStringList args = command.mid(1);
  QString file, window, topic;
  // The macro may name another file than call.helpFile; the process is still filed under
  // call.helpFile, the name HELP_QUIT comes with.
  if (ParseJumpID(call.data, &file, &window, &topic))
    args << QStringLiteral("-i") << topic << fileArgument(file);
  else
    args << fileArgument(call.helpFile);
  // One viewer per help file, as the platform reuses its help window.
  endViewer(call.helpFile);
  // Owned by the application object: a viewer still running when that goes is killed by the
  // QProcess destructor.
  auto *process = new QProcess(QCoreApplication::instance());
  process->setProgram(command.first());
  process->setArguments(args);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  if (!call.workingDir.isEmpty())
    process->setWorkingDirectory(call.workingDir);
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start();
  // A process that fails to start emits no finished signal, so deleteLater would not run and the
  // object is deleted here. This wait blocks the caller for up to five seconds.
  if (!process->waitForStarted(5000)) {
    delete process;
    return false;
  }
  viewers().insert(call.helpFile, process);
  return true;
}

QString winePrefix() {
  const QString prefix = qEnvironmentVariable("WINEPREFIX");
  return prefix.isEmpty() ? QDir::homePath() + QStringLiteral("/.wine") : prefix;
}

// A quoted string of a registry file from pos (at its opening quote); pos
// ends past the closing quote. Escapes: \\ \" \n \r \t \0 \xHHHH.
QString regString(const QString &line, qsizetype &pos) {
  // For "a\\b"= with pos 0 this returns a\b and leaves pos at 6, on the equals sign. Without a
  // closing quote pos ends beyond the line, where the callers' mid() yields nothing.
  QString out;
  for (++pos; pos < line.size() && line[pos] != u'"'; ++pos) {
    if (line[pos] != u'\\' || pos + 1 >= line.size()) {
      out += line[pos];
      continue;
    }
    const QChar e = line[++pos];
    if (e == u'x') {
      // Takes at most four hex digits. pos is left on the last one because the loop steps on by
      // itself.
      qsizetype end = pos + 1;
      while (end < line.size() && end < pos + 5 && isxdigit(line[end].toLatin1()))
        ++end;
      out += QChar(char16_t(line.mid(pos + 1, end - pos - 1).toUShort(nullptr, 16)));
      pos = end - 1;
    } else {
      out += e == u'n' ? u'\n' : e == u'r' ? u'\r' : e == u't' ? u'\t' : e == u'0' ? u'\0' : e;
    }
  }
  ++pos;
  return out;
}

// "C:\windows\help" as a path of this system through the prefix's drive links.
QString localPath(const QString &prefix, const QString &windowsPath) {
  // Paths without a drive letter, such as network names or those starting with %SystemRoot%, give
  // an empty string, and the caller leaves them out.
  if (windowsPath.size() < 2 || windowsPath[1] != u':')
    return QString();
  const QString drive = windowsPath.left(1).toLower();
  // canonicalPath is empty when the drive link is missing or dangling; only drive C has a usual
  // folder to fall back on.
  QString root = QDir(prefix + QStringLiteral("/dosdevices/") + drive + u':').canonicalPath();
  if (root.isEmpty() && drive == u"c")
    root = prefix + QStringLiteral("/drive_c");
  if (root.isEmpty())
    return QString();
  QString rest = windowsPath.mid(2);
  rest.replace(u'\\', u'/');
  return QDir::cleanPath(root + u'/' + rest);
}

} // namespace

void SetWinHelpLauncher(TWinHelpLauncher launcher) {
  customLauncher() = std::move(launcher);
}

void SetWinHelpCommand(const QString &line) {
  commandLine() = line;
}

QStringList WinHelpCommand() {
  // A line of nothing but blanks counts as empty and leads to the search on PATH.
  if (!commandLine().trimmed().isEmpty())
    return splitWords(commandLine());
  if (const QString p = QStandardPaths::findExecutable(QStringLiteral("winhlp32")); !p.isEmpty())
    return {p};
  if (const QString p = QStandardPaths::findExecutable(QStringLiteral("wine")); !p.isEmpty())
    return {p, QStringLiteral("winhlp32.exe")};
  return {};
}

bool WinHelp(const QString &helpFile, unsigned command, const QString &data,
             const QString &workingDir) {
  const TWinHelpCall call{helpFile, command, data, workingDir};
  return customLauncher() ? customLauncher()(call) : outsideViewer(call);
}

bool ParseJumpID(const QString &macro, QString *file, QString *window, QString *topic) {
  // Inside the quotes a backslash takes the next character with it, so an escaped quote does not
  // end the string.
  static const QRegularExpression re(
      QString::fromLatin1(
          R"re(^\s*JumpID\s*\(\s*"((?:[^"\\]|\\.)*)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\)\s*$)re"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(macro);
  // The three results are left untouched when the macro does not match.
  if (!m.hasMatch())
    return false;
  auto unescape = [](QString s) { return s.replace(QStringLiteral("\\\\"), QStringLiteral("\\")); };
  QString target = unescape(m.captured(1));
  // JumpID("a\\b.hlp>main", "intro") gives file a\b.hlp, window main and topic intro.
  const qsizetype gt = target.indexOf(u'>');
  *window = gt < 0 ? QString() : target.mid(gt + 1);
  *file = gt < 0 ? target : target.left(gt);
  *topic = unescape(m.captured(2));
  return true;
}

QStringList RegisteredHelpPaths() {
  const QString prefix = winePrefix();
  QFile reg(prefix + QStringLiteral("/system.reg"));
  if (!reg.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  static const QString key = QStringLiteral("Software\\Microsoft\\Windows\\Help");
  QStringList paths;
  bool inKey = false;
  while (!reg.atEnd()) {
    const QString line = QString::fromUtf8(reg.readLine()).trimmed();
    if (line.startsWith(u'[')) {
      // Cut at the bracket, since more text may follow it on the line. Key names are stored with
      // doubled backslashes, which are made single before comparing.
      const qsizetype close = line.indexOf(u']');
      QString name = line.mid(1, close - 1);
      name.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
      inKey = name.compare(key, Qt::CaseInsensitive) == 0;
      continue;
    }
    // Value lines begin with the quoted name; the unnamed default value and other lines are passed
    // over.
    if (!inKey || !line.startsWith(u'"'))
      continue;
    qsizetype pos = 0;
    const QString name = regString(line, pos);
    if (line.mid(pos, 1) != u"=")
      continue;
    ++pos;
    // An expandable string carries this prefix of seven characters before its quote. Values of
    // other types, such as dword, have no quote here and are skipped.
    if (line.mid(pos, 7) == u"str(2):")
      pos += 7;
    if (line.mid(pos, 1) != u"\"")
      continue;
    const QString value = localPath(prefix, regString(line, pos));
    if (!value.isEmpty())
      paths << name + u'=' + value;
  }
  return paths;
}

} // namespace zy
