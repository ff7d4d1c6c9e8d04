#pragma once

// Reads the command texts the format drivers build, the way each library's
// command language has them, into what an extraction needs.

#include <string>
#include <vector>

namespace zyarc {

enum class TArcDialect { Lha, Zip, Cab, Tar, Rar, SevenZip };

struct TArcCmdToken {
  std::string text;
  bool quoted = false;
};

// Splits at blanks outside double quotes; the quotes are removed.
std::vector<TArcCmdToken> TokenizeArcCommand(const std::string &cmdLine);

struct TArcCommandRequest {
  bool extract = false; // false: a command the backend does not run
  std::string archive;
  std::string destDir;
  std::vector<std::string> members; // patterns; none means every member
  bool junkPaths = false;           // extract without the members' folders
  bool bracketPatterns = false;     // "[...]" is a character class
  std::string error;                // set when the text cannot be read
};

// Names listed in a response file ("@file") are read from it.
TArcCommandRequest ParseArcCommand(TArcDialect dialect, const std::string &cmdLine);

// Member name against one pattern of a command ("*" and "?" wildcards, "*.*"
// meaning every name; with brackets, "[...]" classes). "\" counts as "/".
bool MatchArcMember(const std::string &pattern, const std::string &name, bool brackets);

} // namespace zyarc
