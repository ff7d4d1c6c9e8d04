/*
 * Takes paths apart at "/" and judges them, some by their text alone and some by asking the disk
 * which parts are links. A member name goes through SafeRelativePath first; its result is what
 * ParentsAreReal can test against the disk. ResolveLinkBelow turns a link text into a place below
 * root, and RelativeLinkText turns such a place back into a text. No state is kept between calls,
 * so an answer describes the disk as it was during the call.
 */
#include "ArcSafePath.h"

#include <cctype>
#include <climits>
#include <deque>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zyarc {

namespace {

// As many as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

// lstat and not stat, which would follow the link and describe its target. A path that lstat
// cannot read, such as one not there yet, counts as no link.
bool IsLink(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// readlink adds no NUL, so the length comes from its result. A full buffer may hold a cut text and
// is answered like an error, with "", which ResolveLinkBelow refuses.
std::string ReadLink(const std::string &path) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n <= 0 || static_cast<size_t>(n) >= sizeof buf ? std::string()
                                                        : std::string(buf, static_cast<size_t>(n));
}

} // namespace

std::vector<std::string> SplitPath(const std::string &p) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos)
      end = p.size();
    if (end > start)
      parts.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Use out only after true: "a/../b" fails with "a" already in it. "./a//b/" gives "a/b", while
// "./" fails because nothing is left. out must not be the same string as name, since it is cleared
// first.
bool SafeRelativePath(const std::string &name, std::string &out) {
  out.clear();
  if (name.empty() || name[0] == '/')
    return false;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return false;
  // Part by part without a list of them: every member of a listing comes here.
  for (size_t start = 0; start < name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos)
      end = name.size();
    const std::string_view part(name.data() + start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..")
      return false;
    if (!out.empty())
      out += '/';
    out += part;
  }
  return !out.empty();
}

std::string ParentOf(const std::string &rel) {
  const size_t slash = rel.find_last_of('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

bool ParentsAreReal(const std::string &root, const std::string &rel) {
  std::string path = root;
  const std::vector<std::string> parts = SplitPath(rel);
  // The last part is left out: for "a/b/c" the links tested are root/a and root/a/b. Whether c
  // itself is a link is for the caller to ask.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += '/';
    path += parts[i];
    if (IsLink(path))
      return false;
  }
  return true;
}

// Walks the target with a queue of parts still to go. With root "/r", fromDir "a", target "../b/c"
// and /r/b a link to "d": ".." empties place, "b" is found to be a link and replaced by "d", then
// "c" follows, giving "d/c". The parts of fromDir are taken as they stand, without a test for
// links.
std::optional<std::string> ResolveLinkBelow(const std::string &root, const std::string &fromDir,
                                            const std::string &target) {
  if (target.empty() || target[0] == '/')
    return std::nullopt;
  // The place reached so far, as the parts below root and as one path.
  std::vector<std::string> place = SplitPath(fromDir);
  std::string path = root;
  for (const std::string &part : place)
    path += '/' + part;
  const std::vector<std::string> first = SplitPath(target);
  std::deque<std::string> todo(first.begin(), first.end());
  int hops = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".")
      continue;
    if (part == "..") {
      if (place.empty())
        return std::nullopt; // above root
      // path and place must shrink together; the 1 is the slash, so "/r/a" becomes "/r".
      path.resize(path.size() - place.back().size() - 1);
      place.pop_back();
      continue;
    }
    place.push_back(part);
    path += '/' + part;
    if (path.size() >= PATH_MAX)
      return std::nullopt; // no link can lead there
    if (!IsLink(path))
      continue; // a real file or folder, or nothing yet
    const std::string text = ReadLink(path);
    // The count ends loops such as a link to itself: the 41st link is refused.
    if (++hops > kMaxLinkHops || text.empty() || text[0] == '/')
      return std::nullopt;
    // A link text is read from the folder that holds the link, so the link's own name goes before
    // its parts are queued ahead of the rest.
    path.resize(path.size() - part.size() - 1);
    place.pop_back();
    const std::vector<std::string> more = SplitPath(text);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  std::string out;
  for (const std::string &part : place)
    out += (out.empty() ? "" : "/") + part;
  return out;
}

// From "a/b" to "a/c/d" one part is shared, so one "../" and then "c/d" give "../c/d". From "a/b"
// to "" the result is "../../", whose last slash is cut below.
std::string RelativeLinkText(const std::string &fromDir, const std::string &resolved) {
  const std::vector<std::string> from = SplitPath(fromDir), to = SplitPath(resolved);
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common])
    ++common;
  std::string out;
  for (size_t i = common; i < from.size(); ++i)
    out += "../";
  for (size_t i = common; i < to.size(); ++i)
    out += to[i] + (i + 1 < to.size() ? "/" : "");
  if (out.empty())
    return ".";
  if (out.back() == '/')
    out.pop_back();
  return out;
}

} // namespace zyarc
