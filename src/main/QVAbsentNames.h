#pragma once

// Tells, for one search, which plain absolute scrap names name nothing. A
// library brought from another machine holds thousands of names under
// folders that are not here: each missing folder costs one lstat, the names
// below it none. A folder made during the search may be missed; a name
// whose folder exists is always looked at itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TQVAbsentNames {
public:
  // Whether name is a plain absolute name (no variable, no shortcut, no
  // NUL) of nothing. Any other name is answered false: only its full
  // resolution can tell.
  bool NamesNothing(std::string_view name);
  // The topmost missing folder of an absolute folder name (itself or one
  // above it); empty when the folder is there.
  std::string_view MissingTop(std::string_view folder);

private:
  bool FolderMissing(std::string_view folder);
  // Records folder as missing with the missing folders above it; the
  // topmost one answers for the names below it.
  void RecordMissing(std::string_view folder);

  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using TFolders = std::unordered_set<std::string, THash, std::equal_to<>>;
  TFolders missing_, present_;
  std::string lastTop_;    // the topmost missing folder last answered from
  std::string lastFolder_; // the folder of the last name answered, when it exists
};

// The first stored name at or after a text, in the database's order; none
// when there is no more (or the search was stopped).
using TQVNextName = std::function<std::optional<std::string>(const std::string &from)>;

// The topmost missing folders that the stored absolute names lie under, in
// order, found by stepping through the names: a missing folder's names, or
// an existing folder's with its subfolders' (a missing one there is left to
// each name's own check), are passed in one step. At most maxSteps names
// are looked at and maxFolders folders answered.
std::vector<std::string> MissingNameFolders(TQVAbsentNames &absent, const TQVNextName &next,
                                            int maxSteps, size_t maxFolders);
