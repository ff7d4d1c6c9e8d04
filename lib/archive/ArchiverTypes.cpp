/*
 * Answers questions about archive formats from one fixed table of extensions and libraries. A file
 * name is reduced to its lower-case extension, which is looked up row by row to give a type.
 * Availability is not stored: it is worked out from the registered backends at each request, so
 * the answer can change while the program runs.
 */
#include "ArchiverTypes.h"

#include "ArcBackend.h"

#include <algorithm>
#include <cctype>

namespace zyarc {

namespace {

struct TExtRow {
  TArchiverType type;
  const char *name;
  const char *display;
  // Must be lower case and start with the dot, because lookups compare them exactly with the
  // result of LowerExtension.
  std::vector<std::string> exts;
  std::vector<std::string> libs;
};

const std::vector<TExtRow> &Rows() {
  static const std::vector<TExtRow> rows = {
      {atLha, "LHA", "LHA 形式書庫", {".lzh"}, {"UNLHA32.DLL"}},
      {atZip, "ZIP", "", {".jar", ".ear", ".war", ".zip"}, {"UNZIP32.DLL", "LMZIP32.DLL", "ZIP32J.DLL"}},
      {atCab, "CAB", "CAB 形式書庫", {".cab"}, {"CAB32.DLL"}},
      {atArj, "ARJ", "ARJ 形式書庫", {".arj"}, {"UNARJ32J.DLL"}},
      {atTar, "TAR", "tar/tgz/taz/bz2 形式書庫", {".a", ".lib", ".tar", ".deb", ".rpm", ".cpio"}, {"TAR32.DLL"}},
      {atTgz, "TGZ", "tar/tgz/taz/bz2 形式書庫", {".z", ".gz", ".tgz", ".taz"}, {"TAR32.DLL"}},
      {atBZ2, "BZ2", "tar/tgz/taz/bz2 形式書庫", {".bz2"}, {"TAR32.DLL"}},
      {atRar, "RAR", "RAR 形式書庫", {".rar"}, {"UNRAR32.DLL"}},
      {atBga, "BGA", "BGA 形式書庫", {".gza", ".bza"}, {"BGA32.DLL"}},
      {atYz1, "YZ1", "YZ1 形式書庫", {".yz1"}, {"YYZ32.DLL", "YZ1.DLL"}},
      {atGCA, "GCA", "", {".gca"}, {}},
      {at7z, "7Z", "7z 形式書庫", {".7z"}, {"7-zip32.dll"}},
  };
  return rows;
}

std::string LowerExtension(const std::string &fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of('/');
  // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension, while
  // "a/b.tar.GZ" gives ".gz" and so the type atTgz.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  std::string ext = fileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool RowAvailable(const TExtRow &row) {
  // The ZIP set needs an unpacking library.
  if (row.type == atZip)
    return HasArchiverBackend("UNZIP32.DLL") || HasArchiverBackend("LMZIP32.DLL");
  // One registered library is enough. A row without libraries, such as GCA, is never available,
  // because any_of over an empty range is false.
  return std::any_of(row.libs.begin(), row.libs.end(),
                     [](const std::string &l) { return HasArchiverBackend(l); });
}

} // namespace

TArchiverType ArchiverTypeOfExtension(const std::string &fileName) {
  const std::string ext = LowerExtension(fileName);
  if (ext.empty())
    return atNone;
  if (ext == ".exe")
    return atAutoDetect;
  for (const TExtRow &row : Rows())
    if (std::find(row.exts.begin(), row.exts.end(), ext) != row.exts.end())
      return row.type;
  return atNone;
}

std::vector<TArchiverTypeInfo> ArchiverTypeTable() {
  std::vector<TArchiverTypeInfo> out;
  for (const TExtRow &row : Rows())
    out.push_back({row.type, row.name, row.display, row.exts, row.libs, RowAvailable(row)});
  return out;
}

bool IsSupportedArchiveName(const std::string &fileName) {
  const TArchiverType t = ArchiverTypeOfExtension(fileName);
  // atNone and atAutoDetect have no row, so an unknown extension and ".exe" both end in false; the
  // content of an ".exe" is not looked at here.
  for (const TExtRow &row : Rows())
    if (row.type == t)
      return RowAvailable(row);
  return false;
}

} // namespace zyarc
