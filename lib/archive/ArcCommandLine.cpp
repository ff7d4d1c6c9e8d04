/*
 * Writes and reads the text commands that pass between the format drivers and the archiver
 * backends. The quoting functions build single items, and the tokenizer undoes their quoting.
 * ParseArcCommand tokenizes a command, checks its first item and lets TArcCommandParser walk over
 * the rest to fill a request. The member patterns of that request are later compared with archive
 * names by MatchArcMember. Writers and parser depend on the same item order, so a change on one
 * side needs the other.
 */
#include "ArcCommandLine.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <fstream>

namespace zyarc {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsAsSwitchOrFile(const std::string &s) {
  return !s.empty() && (s[0] == '-' || s[0] == '@');
}

bool EndsWithSlash(const std::string &s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

std::string Slashed(std::string s) {
  for (char &c : s)
    if (c == '\\')
      c = '/';
  return s;
}

} // namespace

std::vector<TArcCmdToken> TokenizeArcCommand(const std::string &cmdLine) {
  std::vector<TArcCmdToken> out;
  bool literalNext = false;
  size_t i = 0;
  const size_t n = cmdLine.size();
  while (i < n) {
    while (i < n && IsBlank(cmdLine[i]))
      ++i;
    if (i >= n)
      break;
    TArcCmdToken tok;
    bool inQuote = false;
    // A quoted run may begin in the middle of an item: -o"my dir" becomes the one token -omy dir,
    // marked as quoted. A run that is never closed reaches to the end of the text.
    while (i < n && (inQuote || !IsBlank(cmdLine[i]))) {
      const char c = cmdLine[i++];
      if (c != '"') {
        tok.text += c;
      } else if (inQuote && i < n && cmdLine[i] == '"') {
        tok.text += '"'; // a doubled quote inside a run
        ++i;
      } else {
        inQuote = !inQuote;
        tok.quoted = true;
      }
    }
    // Only a bare "--" is a marker. After one marker a second "--" is itself the literal name, and
    // a marker at the very end yields no token.
    if (!tok.quoted && tok.text == "--" && !literalNext) {
      literalNext = true;
      continue;
    }
    tok.literal = literalNext;
    literalNext = false;
    out.push_back(std::move(tok));
  }
  return out;
}

std::string QuoteArcItem(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"')
      out += '"';
  }
  return out + '"';
}

// A file called -a.zip is written as "./-a.zip", which names the same file but no longer starts
// like a switch.
std::string ArcPathItem(const std::string &path) {
  return QuoteArcItem(StartsAsSwitchOrFile(path) ? "./" + path : path);
}

std::string ArcNameItem(const std::string &name) {
  // A name ending in a separator could be taken for the destination folder.
  return StartsAsSwitchOrFile(name) || EndsWithSlash(name) ? ArcLiteralNameItem(name)
                                                           : QuoteArcItem(name);
}

std::string ArcLiteralNameItem(const std::string &name) {
  return "-- " + QuoteArcItem(name);
}

namespace {

// A response file is ours and small; anything larger is refused unread.
constexpr std::streamoff kMaxResponseFile = 16 << 20;

// The items of a response file are names, whatever they begin with.
bool ReadResponseFile(const std::string &path, std::vector<TArcMemberPattern> &names) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false; // no device or pipe that would block or never end
  // Opened at the end so that tellg() gives the size, which is checked before the buffer is
  // allocated.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxResponseFile)
    return false;
  std::string text(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size))
    return false;
  // The names are added without looking at a leading "@", so a response file cannot pull in
  // another one. Names that are not literal still work as patterns.
  for (const TArcCmdToken &t : TokenizeArcCommand(text))
    if (!t.text.empty())
      names.push_back({t.text, t.literal});
  return true;
}

// Sets junk for the commands that drop the members' folders. Zip and Cab have no such command and
// leave it alone; there the "-j" switch does it.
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

class TArcCommandParser {
public:
  // Keeps references to the tokens and the request, so both must outlive the parser.
  TArcCommandParser(TArcDialect d, const std::vector<TArcCmdToken> &toks, TArcCommandRequest &req)
      : d_(d), toks_(toks), req_(req) {}

  void Run() {
    const bool tar = d_ == TArcDialect::Tar;
    // Whether the item after the archive may be the folder.
    const bool positionalFolder = !tar && d_ != TArcDialect::SevenZip;
    bool folderNext = false;
    // Starts at 1 because item 0 is the command. The first error ends the loop.
    for (i_ = 1; i_ < toks_.size() && req_.error.empty(); ++i_) {
      const TArcCmdToken &t = toks_[i_];
      // A literal item is a member wherever it stands, and after the archive it also uses up the
      // chance to name the folder.
      if (t.literal) {
        req_.members.push_back({t.text, true});
        folderNext = false;
        continue;
      }
      if (t.text.empty())
        continue;
      // Once the archive is named, an item with a leading "-" falls through and is read as a name.
      if (!archiveNamed_ && t.text[0] == '-') {
        Switch(t.text);
        continue;
      }
      // The quoted test lets a member named "-o" be written in quotes.
      if (tar && justAfterArchive_ && !t.quoted && t.text == "-o") {
        justAfterArchive_ = false;
        NameFolder(Value());
        continue;
      }
      justAfterArchive_ = false;
      if (t.text[0] == '@' && t.text.size() > 1) {
        folderNext = false;
        if (!ReadResponseFile(t.text.substr(1), req_.members))
          req_.error = "cannot read " + t.text.substr(1);
        continue;
      }
      // In the tar language the archive comes with "-f", so a plain item there is a member.
      if (!archiveNamed_ && !tar) {
        NameArchive(t.text);
        folderNext = positionalFolder;
        continue;
      }
      // Only the first item after the archive can be the folder. If it lacks the closing slash it
      // is a member, and a later "dir/" is a member too.
      if (folderNext) {
        folderNext = false;
        if (EndsWithSlash(t.text)) {
          NameFolder(t.text);
          continue;
        }
      }
      req_.members.push_back({t.text, false});
    }
    if (req_.error.empty() && req_.archive.empty())
      req_.error = "no archive named";
  }

private:
  // The item after a switch that takes one.
  std::string Value() {
    // Takes the next item whatever it looks like and moves i_ past it, so Run does not read it
    // again.
    if (i_ + 1 >= toks_.size()) {
      req_.error = "a value is missing after " + toks_[i_].text;
      return {};
    }
    return toks_[++i_].text;
  }

  // Once the archive is named no switch follows: it cannot be named again.
  void NameArchive(const std::string &name) {
    archiveNamed_ = justAfterArchive_ = true;
    req_.archive = name;
  }

  void NameFolder(const std::string &dir) {
    if (folderNamed_)
      req_.error = "the destination is named twice";
    folderNamed_ = true;
    req_.destDir = dir;
  }

  // Switches that do not affect the extraction are passed over without an error.
  void Switch(const std::string &sw) {
    switch (d_) {
    case TArcDialect::Lha:
      if (sw == "-x0")
        req_.junkPaths = true;
      return;
    case TArcDialect::Zip:
    case TArcDialect::Cab:
      if (sw == "-j")
        req_.junkPaths = true;
      return;
    case TArcDialect::Rar:
      return;
    case TArcDialect::Tar:
      if (sw == "--use-directory=0")
        req_.junkPaths = true;
      if (sw == "-f")
        NameArchive(Value());
      else if (sw == "-o")
        NameFolder(Value());
      return;
    case TArcDialect::SevenZip:
      if (sw.rfind("-o", 0) == 0)
        NameFolder(sw.substr(2));
      return;
    }
  }

  TArcDialect d_;
  const std::vector<TArcCmdToken> &toks_;
  TArcCommandRequest &req_;
  size_t i_ = 0;
  bool archiveNamed_ = false, folderNamed_ = false, justAfterArchive_ = false;
};

} // namespace

TArcCommandRequest ParseArcCommand(TArcDialect dialect, const std::string &cmdLine) {
  TArcCommandRequest req;
  const std::vector<TArcCmdToken> toks = TokenizeArcCommand(cmdLine);
  if (toks.empty()) {
    req.error = "empty command";
    return req;
  }
  req.extract = !toks[0].literal && IsExtractCommand(dialect, toks[0].text, req.junkPaths);
  if (!req.extract)
    return req;
  // Matches TZip32::FilterName, which writes a "[" in a name as "[[]".
  req.bracketPatterns = dialect == TArcDialect::Zip;
  TArcCommandParser(dialect, toks, req).Run();
  return req;
}

namespace {

// On a mismatch after a star, the star takes one more character and matching resumes. "*ab" on
// "aab" first tries "a", fails on the second "a", then matches from there. A "*" also runs across
// "/".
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

bool MatchArcMember(const TArcMemberPattern &pattern, const std::string &name, bool brackets) {
  return pattern.literal ? Slashed(pattern.text) == Slashed(name)
                         : MatchArcMember(pattern.text, name, brackets);
}

bool MatchArcMember(const std::string &pattern, const std::string &name, bool brackets) {
  if (pattern == "*.*" || pattern == "*" || pattern.empty())
    return true;
  const std::string p = Slashed(pattern), s = Slashed(name);
  // Equal text matches before brackets are interpreted, so "a[1].txt" finds the member of that
  // name, which the character class alone would not.
  if (p == s)
    return true;
  if (brackets)
    return fnmatch(p.c_str(), s.c_str(), FNM_NOESCAPE) == 0;
  return WildMatch(p.c_str(), s.c_str());
}

} // namespace zyarc
