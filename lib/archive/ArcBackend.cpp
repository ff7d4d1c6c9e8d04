/*
 * Maps library file names to factories that build the backend standing in for that library. Names
 * pass through Key before they reach the table, so registering, creating and asking agree whatever
 * the case. Each change of the table also moves a generation number, by which a caller can tell
 * that an earlier look-up may be out of date.
 */
#include "ArcBackend.h"

#include "LibArchiveBackend.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace zyarc {

const char *ArcExportName(TArcExport e) {
  // Indexed by the enum value without a check, so the order must stay that of TArcExport:
  // OpenArchive is 1, PasswordDialog 18.
  static const char *const kNames[] = {"",
                                       "OpenArchive",
                                       "CloseArchive",
                                       "FindFirst",
                                       "FindNext",
                                       "ExtractMem",
                                       "CheckArchive",
                                       "SetOwnerWindowEx",
                                       "KillOwnerWindowEx",
                                       "GetWriteTimeEx",
                                       "GetCreateTimeEx",
                                       "GetAccessTimeEx",
                                       "GetOriginalSizeEx",
                                       "GetCompressedSizeEx",
                                       "GetArchiveType",
                                       "SetEnumMembersProc64",
                                       "ClearEnumMembersProc64",
                                       "SetDefaultPassword",
                                       "PasswordDialog"};
  return kNames[static_cast<int>(e)];
}

namespace {

std::string Key(std::string name) {
  // The unsigned char parameter matters: toupper is undefined for negative values other than EOF,
  // which bytes above 127 could become.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

TArcBackendFactory LibArchive(TArcDialect d) {
  return [d] { return std::make_unique<TLibArchiveBackend>(d); };
}

// The backends and the library names they stand in for. The archive layer
// runs on the user-interface thread only.
std::map<std::string, TArcBackendFactory> &Registry() {
  // Built on the first call, so the built-in entries exist before any registration can replace or
  // remove one.
  static std::map<std::string, TArcBackendFactory> reg = {
      {Key("UNLHA32.DLL"), LibArchive(TArcDialect::Lha)},
      {Key("CAB32.DLL"), LibArchive(TArcDialect::Cab)},
      {Key("TAR32.DLL"), LibArchive(TArcDialect::Tar)},
      {Key("UNRAR32.DLL"), LibArchive(TArcDialect::Rar)},
      {Key("7-zip32.dll"), LibArchive(TArcDialect::SevenZip)},
      {Key("UNZIP32.DLL"), LibArchive(TArcDialect::Zip)},
  };
  return reg;
}

unsigned generation = 1;

} // namespace

void RegisterArchiverBackend(const std::string &libraryName, TArcBackendFactory factory) {
  // Counts even when an erase finds nothing. On wrapping round, 0 is skipped, which leaves it free
  // to mean "not looked up yet".
  if (++generation == 0)
    generation = 1;
  if (factory)
    Registry()[Key(libraryName)] = std::move(factory);
  else
    Registry().erase(Key(libraryName));
}

std::unique_ptr<IArchiverBackend> CreateArchiverBackend(const std::string &libraryName) {
  auto it = Registry().find(Key(libraryName));
  return it == Registry().end() ? nullptr : it->second();
}

unsigned ArchiverBackendGeneration() {
  return generation;
}

bool HasArchiverBackend(const std::string &libraryName) {
  return Registry().count(Key(libraryName)) != 0;
}

} // namespace zyarc
