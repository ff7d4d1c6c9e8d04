#include "DesktopProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zy {

namespace {

constexpr qint64 kLargestEntry = 1 << 20;

// The first line xdg-mime prints for its arguments, which go as an argument
// list: no name becomes command text.
QString xdgMime(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral("xdg-mime"), arguments, QIODevice::ReadOnly);
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

QStringList applicationFolders() {
  QStringList dataFolders;
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  dataFolders << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
  const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
  dataFolders << (system.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : system)
                     .split(u':', Qt::SkipEmptyParts);
  QStringList folders;
  for (const QString &folder : dataFolders)
    folders << folder + QStringLiteral("/applications");
  return folders;
}

// Wine and the programs that run Windows programs through it, by any name
// that holds one of theirs: wine64, wine-stable, winepath, bottles-cli,
// com.usebottles.bottles, net.lutris.Lutris ...
bool namesWine(const QString &name) {
  static const char *const fronts[] = {"wine",    "bottles", "lutris",   "playonlinux", "crossover",
                                       "cxstart", "cxrun",   "cxoffice", "proton",      "umu-run"};
  const QString lower = name.toLower();
  for (const char *front : fronts)
    if (lower.contains(QLatin1String(front)))
      return true;
  return false;
}

// An environment setting (NAME=value) as the shell and env take it.
bool isAssignment(const QString &word) {
  static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
  return assignment.match(word).hasMatch();
}

// Programs that hand the file on to another desktop entry.
bool isOpener(const QString &name) {
  static const QStringList openers = {
      "xdg-open", "gio",        "gtk-launch", "kioclient",   "kioclient5", "kde-open", "kde-open5",
      "exo-open", "gnome-open", "mimeopen",   "run-mailcap", "dex",        "see",      "xdg-mime"};
  return openers.contains(name);
}

bool isShell(const QString &name) {
  static const QStringList shells = {"sh",   "bash", "dash", "zsh",  "ksh",
                                     "mksh", "ash",  "posh", "yash", "rbash"};
  return shells.contains(name);
}

constexpr int kDeepest = 8;    // shells inside shells
constexpr int kMostLinks = 40; // as the kernel follows

// The names a program goes by: as given, and of each link it leads through
// to the file itself. False when it leads to no file.
bool programNames(const QString &program, QStringList &names) {
  QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
  names << QFileInfo(program).fileName();
  if (path.isEmpty())
    return false;
  for (int links = 0; links < kMostLinks; ++links) {
    const QFileInfo info(path);
    names << info.fileName();
    if (!info.isSymLink())
      break;
    path = info.symLinkTarget();
  }
  const QString file = QFileInfo(program.contains(u'/') ? program : path).canonicalFilePath();
  if (file.isEmpty())
    return false;
  names << QFileInfo(file).fileName();
  return true;
}

TWineJudgement judgeWords(const QStringList &words, bool inShell, int depth);

// sh [options] -c script [name [arguments]]: the script judged. A script
// file, or standard input, is not known.
TWineJudgement judgeShell(const QStringList &args, int depth) {
  static const QStringList longOptions = {"--login", "--norc",       "--noprofile",
                                          "--posix", "--restricted", "--noediting"};
  bool command = false;
  qsizetype i = 0;
  for (; i < args.size(); ++i) {
    const QString &a = args[i];
    if (a == QLatin1String("--") || a == QLatin1String("-")) {
      ++i;
      break;
    }
    if (a.startsWith(QLatin1String("--"))) {
      if (!longOptions.contains(a))
        return TWineJudgement::Unknown;
      continue;
    }
    if (a.size() < 2 || !(a.startsWith(u'-') || a.startsWith(u'+')))
      break;
    if (a.contains(u'o') || a.contains(u's') || a.contains(u'O'))
      return TWineJudgement::Unknown; // an option's value, or standard input
    command = command || a.contains(u'c');
  }
  QStringList script;
  if (!command || i >= args.size() || !SplitSimpleCommand(args[i], script))
    return TWineJudgement::Unknown;
  return judgeWords(script, true, depth + 1);
}

// What a command's words run. Any word that names wine, a WINE... setting,
// a shell or another opener counts wherever it stands, as nice, nohup,
// setsid, flatpak and their like run what follows them.
TWineJudgement judgeWords(const QStringList &words, bool inShell, int depth) {
  if (depth > kDeepest)
    return TWineJudgement::Unknown;
  qsizetype first = 0;
  while (first < words.size() && isAssignment(words[first]))
    ++first;
  // The shell's own commands that run the next word.
  while (inShell && first < words.size() &&
         (words[first] == QLatin1String("exec") || words[first] == QLatin1String("command"))) {
    ++first;
    while (first < words.size() && words[first].startsWith(u'-')) {
      if (words[first] == QLatin1String("-a"))
        ++first; // exec -a name
      else if (words[first] != QLatin1String("-p") && words[first] != QLatin1String("-c") &&
               words[first] != QLatin1String("-l"))
        return TWineJudgement::Unknown;
      ++first;
    }
  }
  if (first >= words.size() || words[first].isEmpty() || words[first].contains(u'%'))
    return TWineJudgement::Unknown;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString &word = words[i];
    if (word.startsWith(QLatin1String("WINE"), Qt::CaseInsensitive) && isAssignment(word))
      return TWineJudgement::Wine;
    // Later words are then found on a path other than the one judged by.
    if (word.startsWith(QLatin1String("PATH=")))
      return TWineJudgement::Unknown;
    if (i < first)
      continue;
    QStringList names;
    // A program not found is not known, once its name is not wine's.
    bool found = true;
    if (i == first) {
      found = programNames(word, names);
    } else {
      // An argument, and what an option gives after its "=" (flatpak's
      // --command=...), as a program: found on the path as the first word
      // is, through the links it leads through. An option or a field code
      // alone names none.
      QStringList parts = {word};
      if (const QString value = word.section(u'=', -1); value != word)
        parts << value;
      for (const QString &part : parts)
        if (part.contains(u'/') || !(part.startsWith(u'-') || part.contains(u'%')))
          programNames(part, names);
        else
          names << part;
    }
    for (const QString &name : names) {
      const QString lower = name.toLower();
      if (namesWine(lower))
        return TWineJudgement::Wine;
      if (isOpener(lower))
        return TWineJudgement::Unknown;
      if (isShell(lower))
        return judgeShell(words.mid(i + 1), depth);
      // env -S splits a text of its own.
      if (lower == QLatin1String("env"))
        for (qsizetype j = i + 1; j < words.size(); ++j)
          if (words[j].startsWith(QLatin1String("--split-string")) ||
              (words[j].startsWith(u'-') && !words[j].startsWith(QLatin1String("--")) &&
               words[j].contains(u'S')))
            return TWineJudgement::Unknown;
    }
    if (!found)
      return TWineJudgement::Unknown;
  }
  return TWineJudgement::NotWine;
}

// A desktop entry's string value with its escapes undone; false for one the
// desktop does not know.
bool unescapeValue(const QString &value, QString &text) {
  text.clear();
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\') {
      text += value[i];
      continue;
    }
    if (++i >= value.size())
      return false;
    switch (value[i].unicode()) {
    case 's':
      text += u' ';
      break;
    case 'n':
      text += u'\n';
      break;
    case 't':
      text += u'\t';
      break;
    case 'r':
      text += u'\r';
      break;
    case '\\':
      text += u'\\';
      break;
    default:
      return false;
    }
  }
  return true;
}

} // namespace

QString DesktopEntryFor(const QString &path) {
  // A name that begins with "-" would read as an option.
  const QString file = QFileInfo(path).absoluteFilePath();
  QString type = xdgMime({QStringLiteral("query"), QStringLiteral("filetype"), file});
  if (type.isEmpty())
    type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  return xdgMime({QStringLiteral("query"), QStringLiteral("default"), type});
}

QString DesktopEntryCommand(const QString &entryId) {
  if (entryId.isEmpty() || entryId.contains(u'/') || !entryId.endsWith(QLatin1String(".desktop")))
    return {};
  for (const QString &folder : applicationFolders()) {
    QFile file(folder + u'/' + entryId);
    if (!file.open(QIODevice::ReadOnly))
      continue;
    // Whole lines, as the desktop reads them; an entry too large to be one is
    // taken as unknown.
    if (file.size() > kLargestEntry)
      return {};
    // Only the entry's own group: its actions run commands of their own. A
    // key said twice, or in a group said twice, takes its last value there:
    // such an entry is not known, nor one started by D-Bus.
    bool inEntry = false;
    QStringList commands;
    for (const QByteArray &raw : file.read(kLargestEntry).split('\n')) {
      const QString line = QString::fromUtf8(raw).trimmed();
      if (line.startsWith(u'[')) {
        inEntry = line == QLatin1String("[Desktop Entry]");
        continue;
      }
      const qsizetype equals = line.indexOf(u'=');
      if (!inEntry || equals < 0)
        continue;
      const QString key = line.left(equals).trimmed();
      if (key == QLatin1String("Exec"))
        commands << line.mid(equals + 1).trimmed();
      else if (key == QLatin1String("DBusActivatable"))
        return {};
    }
    return commands.size() == 1 ? commands[0] : QString();
  }
  return {};
}

bool SplitSimpleCommand(const QString &text, QStringList &words) {
  // Unquoted, these expand, redirect, end or join commands, or start a
  // comment; "{" and "}" expand in some shells.
  static const QString special = QStringLiteral("|&;<>()$`*?[]{}~#!\n\r");
  words.clear();
  QString word;
  bool inWord = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u' ' || c == u'\t') {
      if (inWord)
        words << word;
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == u'\'') {
      const qsizetype end = text.indexOf(u'\'', i + 1);
      if (end < 0)
        return false;
      word += text.mid(i + 1, end - i - 1);
      i = end;
    } else if (c == u'"') {
      for (++i;; ++i) {
        if (i >= text.size())
          return false;
        const QChar d = text[i];
        if (d == u'"')
          break;
        if (d == u'$' || d == u'`')
          return false;
        if (d == u'\\' && i + 1 < text.size() && QStringLiteral("$`\"\\\n").contains(text[i + 1])) {
          if (text[++i] != u'\n')
            word += text[i];
          continue;
        }
        word += d;
      }
    } else if (c == u'\\') {
      if (++i >= text.size() || text[i] == u'\n' || text[i] == u'\r')
        return false;
      word += text[i];
    } else if (special.contains(c)) {
      return false;
    } else {
      word += c;
    }
  }
  if (inWord)
    words << word;
  return true;
}

TWineJudgement JudgeDesktopCommand(const QString &exec) {
  QString text;
  QStringList words;
  if (!unescapeValue(exec, text) || !SplitSimpleCommand(text, words))
    return TWineJudgement::Unknown;
  return judgeWords(words, false, 0);
}

bool DesktopProgramKnownNotWine(const QString &path) {
  const QString entry = DesktopEntryFor(path);
  if (entry.isEmpty() || namesWine(entry))
    return false;
  const QString command = DesktopEntryCommand(entry);
  return !command.isEmpty() && JudgeDesktopCommand(command) == TWineJudgement::NotWine;
}

} // namespace zy
