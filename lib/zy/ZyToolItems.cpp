/*
 * Turns a stored command and its parameter template into a detached process or an opened document,
 * and keeps the list of such entries. Execute looks for an executable first; only when it finds
 * none does it hand the command to the desktop as a file. The list holds its entries by pointer,
 * so growing the vector does not move them.
 */
#include "ZyToolItems.h"

#include "ShellOpen.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace zy {

namespace {

const QString kFileMarker = QStringLiteral("$FILE");

// The program to run for a command, or empty when the command names no
// executable (a document, or nothing that exists).
QString ExecutableFor(const QString &command) {
  // A bare name is searched for in PATH; with a slash it is taken as a path.
  if (!command.contains(QLatin1Char('/')))
    return QStandardPaths::findExecutable(command);
  QFileInfo fi(command);
  // A .desktop file is left to the desktop's handler even when its executable bit is set.
  if (fi.isFile() && fi.isExecutable() &&
      fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0)
    return fi.absoluteFilePath();
  return {};
}

} // namespace

void TZyToolItem::Assign(const TZyToolItem &source) {
  Title = source.Title;
  Command = source.Command;
  CommandParam = source.CommandParam;
}

QStringList TZyToolItem::Arguments(const QString &fileText) const {
  QStringList args = QProcess::splitCommand(CommandParam);
  for (qsizetype i = 0; i < args.size(); ++i) {
    QString &arg = args[i];
    const qsizetype p = arg.indexOf(kFileMarker, 0, Qt::CaseInsensitive);
    if (p < 0)
      continue;
    // With "-o $FILE" the text "a b.png" gives two arguments, and an empty text leaves just "-o".
    // "--in=$FILE" with an empty text stays as "--in=".
    arg.replace(p, kFileMarker.size(), fileText);
    // A marker standing alone with no file leaves no empty argument behind.
    if (arg.isEmpty())
      args.removeAt(i);
    break;
  }
  return args;
}

int TZyToolItem::Execute(QWidget * /*owner*/, const QString &fileText) const {
  if (Command.trimmed().isEmpty())
    return kToolFileNotFound;
  const QString program = ExecutableFor(Command);
  if (!program.isEmpty()) {
    const bool ok = QProcess::startDetached(program, Arguments(fileText), DefaultDir);
    return ok ? kToolStartOk : kToolStartFailed;
  }
  QFileInfo doc(Command);
  if (!doc.exists())
    return kToolFileNotFound;
  return OpenWithDesktop(QUrl::fromLocalFile(doc.absoluteFilePath())) == TDesktopOpen::Opened
             ? kToolStartOk
             : kToolStartFailed;
}

TZyToolItem &TZyToolItems::Add() {
  items_.push_back(std::make_unique<TZyToolItem>());
  return *items_.back();
}

TZyToolItem &TZyToolItems::Items(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<size_t>(index)];
}

const TZyToolItem &TZyToolItems::Items(int index) const {
  return const_cast<TZyToolItems *>(this)->Items(index);
}

void TZyToolItems::Delete(int index) {
  // Throws before erase() could get an iterator outside the vector.
  Items(index); // range check
  items_.erase(items_.begin() + index);
}

void TZyToolItems::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count())
    return;
  TZyToolItem &a = *items_[static_cast<size_t>(i)];
  TZyToolItem &b = *items_[static_cast<size_t>(j)];
  // Texts are swapped, not pointers, so a held reference keeps its position and shows the other
  // entry's texts.
  std::swap(a.Title, b.Title);
  std::swap(a.Command, b.Command);
  std::swap(a.CommandParam, b.CommandParam);
}

} // namespace zy
