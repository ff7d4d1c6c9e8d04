#include "ArcCommandLine.h"

#include <fnmatch.h>

#include <fstream>

namespace zyarc {

std::vector<TArcCmdToken> TokenizeArcCommand(const std::string &cmdLine) {
  std::vector<TArcCmdToken> out;
  size_t i = 0;
  const size_t n = cmdLine.size();
  while (i < n) {
    while (i < n && (cmdLine[i] == ' ' || cmdLine[i] == '\t'))
      ++i;
    if (i >= n)
      break;
    TArcCmdToken tok;
    bool inQuote = false;
    while (i < n && (inQuote || (cmdLine[i] != ' ' && cmdLine[i] != '\t'))) {
      if (cmdLine[i] == '"') {
        inQuote = !inQuote;
        tok.quoted = true;
      } else {
        tok.text += cmdLine[i];
      }
      ++i;
    }
    out.push_back(std::move(tok));
  }
  return out;
}

namespace {

std::string Slashed(std::string s) {
  for (char &c : s)
    if (c == '\\')
      c = '/';
  return s;
}

bool EndsWithSlash(const std::string &s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Each line of a response file is one name, in double quotes or bare.
bool ReadResponseFile(const std::string &path, std::vector<std::string> &names) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    for (const TArcCmdToken &t : TokenizeArcCommand(line))
      if (!t.text.empty())
        names.push_back(t.text);
  }
  return true;
}

bool IsExtractCommand(TArcDialect d, const std::string &cmd, bool &junk) {
  switch (d) {
  case TArcDialect::Lha:
  case TArcDialect::Tar:
  case TArcDialect::SevenZip:
    junk = cmd == "e" && d != TArcDialect::Tar;
    return cmd == "x" || junk;
  case TArcDialect::Rar:
    junk = cmd == "-e";
    return cmd == "-x" || junk;
  case TArcDialect::Zip:
  case TArcDialect::Cab:
    return cmd == "-x";
  }
  return false;
}

// Reads a switch (without its value item); true when it consumed the next
// token as its value.
bool ReadSwitch(TArcDialect d, const std::string &sw, const TArcCmdToken *next,
                TArcCommandRequest &req) {
  switch (d) {
  case TArcDialect::Lha:
    if (sw == "-x0")
      req.junkPaths = true;
    return false;
  case TArcDialect::Zip:
  case TArcDialect::Cab:
    if (sw == "-j")
      req.junkPaths = true;
    return false;
  case TArcDialect::Rar:
    return false;
  case TArcDialect::Tar:
    if (sw == "--use-directory=0")
      req.junkPaths = true;
    if ((sw == "-f" || sw == "-o") && next) {
      (sw == "-f" ? req.archive : req.destDir) = next->text;
      return true;
    }
    return false;
  case TArcDialect::SevenZip:
    if (sw.rfind("-o", 0) == 0)
      req.destDir = sw.substr(2);
    return false;
  }
  return false;
}

} // namespace

TArcCommandRequest ParseArcCommand(TArcDialect dialect, const std::string &cmdLine) {
  TArcCommandRequest req;
  const std::vector<TArcCmdToken> toks = TokenizeArcCommand(cmdLine);
  if (toks.empty()) {
    req.error = "empty command";
    return req;
  }
  req.extract = IsExtractCommand(dialect, toks[0].text, req.junkPaths);
  if (!req.extract)
    return req;
  req.bracketPatterns = dialect == TArcDialect::Zip;
  // Names come after the archive in every language; the tar language names
  // the archive and the folder by switches.
  const bool positionalArchive = dialect != TArcDialect::Tar;
  const bool positionalFolder = positionalArchive && dialect != TArcDialect::SevenZip;
  bool archiveSeen = !positionalArchive;
  bool folderChecked = !positionalFolder;
  for (size_t i = 1; i < toks.size(); ++i) {
    const TArcCmdToken &t = toks[i];
    if (t.text.empty())
      continue;
    const bool isSwitch = t.text[0] == '-' && !(archiveSeen && t.quoted && positionalArchive);
    if (isSwitch) {
      if (ReadSwitch(dialect, t.text, i + 1 < toks.size() ? &toks[i + 1] : nullptr, req))
        ++i;
      continue;
    }
    if (t.text[0] == '@' && t.text.size() > 1) {
      if (!ReadResponseFile(t.text.substr(1), req.members)) {
        req.error = "cannot read " + t.text.substr(1);
        return req;
      }
      continue;
    }
    if (!archiveSeen) {
      req.archive = t.text;
      archiveSeen = true;
      continue;
    }
    if (!folderChecked) {
      folderChecked = true;
      if (EndsWithSlash(t.text)) {
        req.destDir = t.text;
        continue;
      }
    }
    req.members.push_back(t.text);
  }
  if (req.archive.empty())
    req.error = "no archive named";
  return req;
}

namespace {

bool WildMatch(const char *p, const char *s) {
  // Iterative "*" and "?" matching with one backtrack point.
  const char *star = nullptr, *resume = nullptr;
  while (*s) {
    if (*p == '?' || (*p && *p == *s)) {
      ++p;
      ++s;
    } else if (*p == '*') {
      star = p++;
      resume = s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*')
    ++p;
  return *p == 0;
}

} // namespace

bool MatchArcMember(const std::string &pattern, const std::string &name, bool brackets) {
  if (pattern == "*.*" || pattern == "*" || pattern.empty())
    return true;
  const std::string p = Slashed(pattern), s = Slashed(name);
  if (p == s)
    return true;
  if (brackets)
    return fnmatch(p.c_str(), s.c_str(), FNM_NOESCAPE) == 0;
  return WildMatch(p.c_str(), s.c_str());
}

} // namespace zyarc
