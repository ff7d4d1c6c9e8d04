#include "QVAbsentNames.h"

#include <algorithm>
#include <cstdint>

#include <sys/stat.h>

namespace {

bool Exists(std::string_view path) {
  struct stat st;
  return ::lstat(std::string(path).c_str(), &st) == 0;
}

// A path under folder fails to resolve whenever folder does: the walk to it
// passes through folder.
bool Below(std::string_view name, std::string_view folder) {
  return !folder.empty() && name.size() > folder.size() && name[folder.size()] == '/' &&
         name.starts_with(folder);
}

bool IsLnk(std::string_view tail) {
  static constexpr std::string_view kLnk = ".lnk";
  return std::equal(tail.begin(), tail.end(), kLnk.begin(), kLnk.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
  });
}

// An absolute name read as it stands: no variable to expand, no shortcut to
// follow (a tail with other than ASCII is left to the full resolution too).
bool IsPlain(std::string_view name) {
  if (name.empty() || name[0] != '/' || name.find('%') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  if (name.size() >= 4) {
    const std::string_view tail = name.substr(name.size() - 4);
    if (std::any_of(tail.begin(), tail.end(), [](char c) { return c & 0x80; }) || IsLnk(tail))
      return false;
  }
  return true;
}

} // namespace

bool TQVAbsentNames::NamesNothing(std::string_view name) {
  if (!IsPlain(name))
    return false;
  if (Below(name, lastTop_))
    return true;
  const std::string_view folder = name.substr(0, name.rfind('/'));
  if (!folder.empty() && folder != lastFolder_) {
    if (FolderMissing(folder))
      return true;
    lastFolder_ = folder;
  }
  return !Exists(name);
}

std::string_view TQVAbsentNames::MissingTop(std::string_view folder) {
  return FolderMissing(folder) ? std::string_view(lastTop_) : std::string_view();
}

bool TQVAbsentNames::FolderMissing(std::string_view folder) {
  // Only the topmost missing folders are recorded: look from the top down.
  for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
    const std::string_view part = folder.substr(0, cut);
    if (missing_.find(part) != missing_.end()) {
      lastTop_ = part;
      return true;
    }
    if (cut == std::string_view::npos)
      break;
  }
  if (present_.find(folder) != present_.end())
    return false;
  if (Exists(folder)) {
    present_.emplace(folder);
    return false;
  }
  RecordMissing(folder);
  return true;
}

void TQVAbsentNames::RecordMissing(std::string_view folder) {
  std::string_view top = folder;
  for (;;) {
    const size_t cut = top.rfind('/');
    if (cut == 0 || cut == std::string_view::npos)
      break;
    const std::string_view parent = top.substr(0, cut);
    if (present_.find(parent) != present_.end() || Exists(parent)) {
      present_.emplace(parent);
      break;
    }
    top = parent;
  }
  missing_.emplace(top);
  lastTop_ = top;
}

std::vector<std::string> MissingNameFolders(TQVAbsentNames &absent, const TQVNextName &next,
                                            int maxSteps, size_t maxFolders) {
  std::vector<std::string> tops;
  // Names in order: every absolute one sorts after "/", and "0" follows
  // "/", so folder + "0" is the first text past everything below folder.
  std::string from = "/";
  for (int step = 0; step < maxSteps && tops.size() < maxFolders; ++step) {
    const std::optional<std::string> name = next(from);
    if (!name || name->empty() || (*name)[0] != '/')
      break;
    const std::string_view folder = std::string_view(*name).substr(0, name->rfind('/'));
    // A variable may stand for anything; a character below the blank sorts
    // before the blank that pads a shorter text: past this name only.
    if (folder.empty() || folder.find('%') != std::string_view::npos ||
        std::any_of(folder.begin(), folder.end(), [](char c) { return uint8_t(c) < 0x20; })) {
      from = *name + '0';
      continue;
    }
    const std::string_view top = absent.MissingTop(folder);
    if (!top.empty())
      tops.emplace_back(top);
    from = std::string(top.empty() ? folder : top) + '0';
  }
  return tops;
}
