#pragma once

// The command language of the archiver backends: the format drivers write
// it (CmdOpt.h) and the backends read it into what an extraction needs.
//
// - Items are separated by blanks, tabs and line breaks outside double
//   quotes. A double quote opens or closes a quoted run; inside a run every
//   byte stands for itself and two double quotes stand for one.
// - An item beginning with "-" is a switch, one beginning with "@" names a
//   response file (whose items are all names). Switches come before the
//   archive: once the archive is named, only the destination folder and
//   names follow (the folder is the first item after the archive that ends
//   in "/" or "\"; in the tar language "-o" right after "-f archive").
// - An unquoted "--" makes the item after it a literal name: never a
//   switch, a response file or the folder, and matched as it stands, "*",
//   "?" and "[" included. The writers put it before every name that could be
//   read as something else; the data module names its member this way.
// - A path (archive, folder) beginning with "-" or "@" is written with "./"
//   in front of it.
// - A command that names its folder twice is refused.

#include <string>
#include <vector>

namespace zyarc {

enum class TArcDialect { Lha, Zip, Cab, Tar, Rar, SevenZip };

struct TArcCmdToken {
  std::string text;
  bool quoted = false;  // held a double quote
  bool literal = false; // came after "--"
};

std::vector<TArcCmdToken> TokenizeArcCommand(const std::string &cmdLine);

// Items as the writers put them into a command text.
// Text in double quotes, every double quote in it doubled.
std::string QuoteArcItem(const std::string &text);
// A path item: "./" before a path that would read as a switch or response file.
std::string ArcPathItem(const std::string &path);
// A name item, a pattern; literal when it could be read as anything else.
std::string ArcNameItem(const std::string &name);
// A literal name item: the member of exactly this name.
std::string ArcLiteralNameItem(const std::string &name);

struct TArcMemberPattern {
  std::string text;
  bool literal = false;
};

struct TArcCommandRequest {
  bool extract = false; // false: a command the backend does not run
  std::string archive;
  std::string destDir;
  std::vector<TArcMemberPattern> members; // none means every member
  bool junkPaths = false;                 // extract without the members' folders
  bool bracketPatterns = false;           // "[...]" is a character class
  std::string error;                      // set when the text cannot be read
};

// Names listed in a response file ("@file") are read from it.
TArcCommandRequest ParseArcCommand(TArcDialect dialect, const std::string &cmdLine);

// Member name against one pattern of a command ("*" and "?" wildcards, "*.*"
// meaning every name; with brackets, "[...]" classes). "\" counts as "/".
bool MatchArcMember(const std::string &pattern, const std::string &name, bool brackets);
bool MatchArcMember(const TArcMemberPattern &pattern, const std::string &name, bool brackets);

} // namespace zyarc
