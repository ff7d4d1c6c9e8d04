#pragma once

// Archive formats, the extension table, and what the rest of the program
// may ask about them (which types exist, their extensions, whether a
// backend serves them).

#include <string>
#include <vector>

namespace zyarc {

enum TArchiverType {
  atLha,
  atZip,
  atCab,
  atArj,
  atTar,
  atTgz,
  atBZ2,
  atRar,
  atBga,
  atYz1,
  atGCA,
  atBel,
  at7z,
  atNone,
  atAutoDetect
};

// The type of a file name's extension (from its last dot, ASCII case
// ignored); atNone when the table lacks it, atAutoDetect for ".exe" (found by
// content).
TArchiverType ArchiverTypeOfExtension(const std::string &fileName);

struct TArchiverTypeInfo {
  TArchiverType type;
  std::string name;                    // "LHA", "ZIP", ...
  std::string displayName;             // as used in messages; empty for ZIP
  std::vector<std::string> extensions; // with their dots, lower case
  std::vector<std::string> libraries;  // library file names, first choice first
  bool available;                      // a backend serves the format
};

// Every format of the table, ".exe" aside, in type order.
std::vector<TArchiverTypeInfo> ArchiverTypeTable();

// True when the name's extension is one of the table's and a backend serves
// its format.
bool IsSupportedArchiveName(const std::string &fileName);

} // namespace zyarc
