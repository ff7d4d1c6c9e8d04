#pragma once

// The user's external tools: a program (or document) and a parameter template
// in which the first "$FILE" (any letter case) stands for the scrap's file.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;

namespace zy {

// What a successful start answers; failures answer 32 or less.
inline constexpr int kToolStartOk = 33;
inline constexpr int kToolFileNotFound = 2;
inline constexpr int kToolStartFailed = 0;

class TZyToolItem {
public:
  QString Title;        // menu caption
  QString Command;      // program or document to open
  QString CommandParam; // parameter template
  QString DefaultDir;   // working folder; empty keeps the program's own
  int ShowCmd = 1;      // kept for the stored layout; windows show normally here

  // Copies Title, Command and CommandParam only.
  void Assign(const TZyToolItem &source);

  // The argument list the tool gets: CommandParam split like a command line
  // (double quotes group, no shell), then the first "$FILE" inside those
  // arguments replaced by fileText. The file text is inserted verbatim into
  // one argument: pass the plain file name, unquoted; quotes or blanks in it
  // never make further arguments.
  QStringList Arguments(const QString &fileText) const;

  // Starts the tool detached (no shell). A Command that is no executable is
  // opened as a document with the desktop's handler, without parameters.
  // Answers kToolStartOk (> 32) on success, 32 or less on failure.
  int Execute(QWidget *owner, const QString &fileText) const;
};

class TZyToolItems {
public:
  TZyToolItems() = default;
  TZyToolItems(const TZyToolItems &) = delete;
  TZyToolItems &operator=(const TZyToolItems &) = delete;

  // Appends a new item and answers it; references stay valid until the item
  // is deleted.
  TZyToolItem &Add();
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws std::out_of_range for an index outside 0..Count-1.
  TZyToolItem &Items(int index);
  const TZyToolItem &Items(int index) const;
  void Delete(int index);
  void Clear() { items_.clear(); }

  // Swaps Title, Command and CommandParam of two entries when both indexes are
  // inside the list; DefaultDir and ShowCmd stay with their positions.
  void Exchange(int i, int j);

private:
  std::vector<std::unique_ptr<TZyToolItem>> items_;
};

} // namespace zy
