#pragma once

// Builds the command-line text of an archiver command: switches, names and
// response files, in the command language of ArcCommandLine.h. Every name
// and path is quoted so that it stays one item, whatever it holds.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zyarc {

// One item of a command's file list: a name; a list of names; a
// null-terminated array of C strings; or nullptr, which names nothing.
using TArcFileItem =
    std::variant<std::nullptr_t, std::string, std::vector<std::string>, const char *const *>;
using TArcFileList = std::vector<TArcFileItem>;

// The names of a file list in order, empty names left out.
std::vector<std::string> ArcFileNames(const TArcFileList &files);

class TCmdOpt {
public:
  // Text switches: false writes "-nameValue" in one pair of quotes, true
  // writes -name "Value".
  bool SeparateValue = false;
  // Maps each file name to the text written for it.
  std::function<std::string(const std::string &)> NameFilter;
  std::string Text;

  void AddText(const std::string &s);
  void AddIntSwitch(const std::string &name, int value);
  void AddBoolSwitch(const std::string &name, bool flag);
  // nullopt writes nothing; an empty name writes the value alone as a path
  // item; a name starting with a blank is written without the hyphen.
  void AddStringSwitch(const std::string &name, const std::optional<std::string> &value);
  // As a text switch, ending in "/"; nothing for nullopt or "".
  void AddDirSwitch(const std::string &name, const std::optional<std::string> &dir);
  // With an empty switch name, each file is a name item.
  int AddFileSwitches(const std::string &name, const TArcFileList &files);
  // Writes the names, one quoted name per CR LF line, to a new file and adds
  // "@file" to the command. Throws std::runtime_error when the file cannot be
  // written.
  int WriteResponseFile(const TArcFileList &files, const std::string &resFileName);

private:
  std::string Filtered(const std::string &name) const;
};

} // namespace zyarc
