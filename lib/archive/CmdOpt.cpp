/*
 * Turns switches, file names and response files into the text of one archiver command. The Add
 * methods put their items through AddText, which appends to Text, so the order of calls is the
 * order in the command. File names are first flattened by ArcFileNames and then passed through
 * NameFilter, if one is set.
 */
#include "CmdOpt.h"

#include "ArcCommandLine.h"

#include <fstream>
#include <stdexcept>

namespace zyarc {

std::vector<std::string> ArcFileNames(const TArcFileList &files) {
  std::vector<std::string> names;
  auto add = [&](const std::string &s) {
    if (!s.empty())
      names.push_back(s);
  };
  for (const TArcFileItem &item : files) {
    if (const auto *s = std::get_if<std::string>(&item)) {
      add(*s);
    } else if (const auto *v = std::get_if<std::vector<std::string>>(&item)) {
      for (const std::string &s : *v)
        add(s);
    } else if (const auto *p = std::get_if<const char *const *>(&item)) {
      // Stops at the terminating null entry; a null array pointer gives no names. A nullptr item
      // matches none of the branches and is skipped.
      for (const char *const *q = *p; q && *q; ++q)
        add(*q);
    }
  }
  return names;
}

std::string TCmdOpt::Filtered(const std::string &name) const {
  return NameFilter ? NameFilter(name) : name;
}

void TCmdOpt::AddText(const std::string &s) {
  // The blank goes before each item, so a Text that was empty starts with one.
  Text += ' ';
  Text += s;
}

void TCmdOpt::AddIntSwitch(const std::string &name, int value) {
  if (value >= 0)
    AddText("-" + name + std::to_string(value));
}

void TCmdOpt::AddBoolSwitch(const std::string &name, bool flag) {
  if (flag)
    AddText("-" + name);
}

void TCmdOpt::AddStringSwitch(const std::string &name, const std::optional<std::string> &value) {
  if (!value)
    return;
  if (name.empty()) {
    AddText(ArcPathItem(*value));
    return;
  }
  // Name "w" with value "a b" makes the single item -wa b, quoted as a whole, or -w followed by
  // the quoted value when SeparateValue is set. Name " w" gives w without the hyphen.
  const std::string sw = name[0] == ' ' ? name.substr(1) : "-" + name;
  if (SeparateValue)
    AddText(sw + " " + QuoteArcItem(*value));
  else
    AddText(QuoteArcItem(sw + *value));
}

void TCmdOpt::AddDirSwitch(const std::string &name, const std::optional<std::string> &dir) {
  if (!dir || dir->empty())
    return;
  std::string d = *dir;
  if (d.back() != '/')
    d += '/';
  AddStringSwitch(name, d);
}

int TCmdOpt::AddFileSwitches(const std::string &name, const TArcFileList &files) {
  const std::vector<std::string> names = ArcFileNames(files);
  for (const std::string &n : names) {
    if (name.empty())
      AddText(ArcNameItem(Filtered(n)));
    else
      AddStringSwitch(name, Filtered(n));
  }
  return static_cast<int>(names.size());
}

int TCmdOpt::WriteResponseFile(const TArcFileList &files, const std::string &resFileName) {
  const std::vector<std::string> names = ArcFileNames(files);
  std::string body;
  for (const std::string &n : names)
    body += QuoteArcItem(Filtered(n)) + "\r\n";
  std::ofstream out(resFileName, std::ios::binary | std::ios::trunc);
  // The flush brings out write errors still held in the buffer. Since the throw comes before
  // AddText, the command never names a response file that failed to be written.
  if (!out || !out.write(body.data(), static_cast<std::streamsize>(body.size())) || !out.flush())
    throw std::runtime_error("cannot write the response file " + resFileName);
  AddText(QuoteArcItem("@" + resFileName));
  return static_cast<int>(names.size());
}

} // namespace zyarc
