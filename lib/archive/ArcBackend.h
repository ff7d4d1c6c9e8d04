#pragma once

// The interface that stands in for an archiver library: one backend object
// per library file name, offering the entry points the library would export.
// Backends are registered by library file name; a name without a backend is a
// missing library.

#include "ArcRecords.h"

#include <functional>
#include <memory>
#include <string>

namespace zyarc {

// Result codes of the backends beside 0 (success).
enum : int {
  kArcEndOfList = -1,
  kArcErrWarning = 0x8000,  // some members could not be written
  kArcErrNotSupported = 0x8001,
  kArcErrCommand = 0x8002,
  kArcErrNotArchive = 0x8006,
  kArcErrRead = 0x8007,
  kArcErrWrite = 0x8008,
  kArcErrPassword = 0x800A,
  kArcErrNoMatch = 0x800B,  // nothing matched the names given
  kArcErrUnsafePath = 0x800C,
  kArcErrAborted = 0x800D,
  kArcErrHandle = 0x8012,
  kArcErrNoFile = 0x8016
};

// The entry points of a library, in the order of its entry table.
enum class TArcExport {
  Command,
  OpenArchive,
  CloseArchive,
  FindFirst,
  FindNext,
  ExtractMem,
  CheckArchive,
  SetOwnerWindowEx,
  KillOwnerWindowEx,
  GetWriteTimeEx,
  GetCreateTimeEx,
  GetAccessTimeEx,
  GetOriginalSizeEx,
  GetCompressedSizeEx,
  GetArchiveType,
  SetEnumMembersProc64,
  ClearEnumMembersProc64,
  SetDefaultPassword,
  PasswordDialog
};

// The name after the prefix ("OpenArchive"), empty for the main command.
const char *ArcExportName(TArcExport e);

class IArchiverBackend {
public:
  virtual ~IArchiverBackend() = default;

  // False when the library lacks the entry point (a required one raises in
  // the library layer; an optional one makes the call answer 0).
  virtual bool HasExport(TArcExport) const { return true; }

  // The main command: 0 success, else an error code. Output (when given)
  // receives a NUL-terminated message.
  virtual int Command(TWindowHandle owner, const std::string &cmdLine, char *output,
                      std::size_t outputSize) = 0;
  virtual THArc OpenArchive(TWindowHandle owner, const std::string &arcName,
                            std::uint32_t mode) = 0;
  virtual int CloseArchive(THArc h) = 0;
  // 0 when a member was found, kArcEndOfList at the end, else an error.
  virtual int FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e) = 0;
  virtual int FindNext(THArc h, TArchiveEntryInfo &e) = 0;
  virtual int ExtractMem(TWindowHandle, const std::string &, void *, std::size_t,
                         std::size_t *) {
    return kArcErrNotSupported;
  }
  // Non-zero when the backend accepts the file.
  virtual int CheckArchive(const std::string &arcName, int mode) = 0;
  virtual bool SetOwnerWindowEx(TWindowHandle, TArcProgressProc) { return false; }
  virtual bool KillOwnerWindowEx(TWindowHandle) { return false; }
  virtual bool GetWriteTimeEx(THArc, TFileTime &) { return false; }
  virtual bool GetCreateTimeEx(THArc, TFileTime &) { return false; }
  virtual bool GetAccessTimeEx(THArc, TFileTime &) { return false; }
  virtual bool GetOriginalSizeEx(THArc, std::uint64_t &) { return false; }
  virtual bool GetCompressedSizeEx(THArc, std::uint64_t &) { return false; }
  virtual int GetArchiveType(const std::string &) { return 0; }
  virtual bool SetEnumMembersProc64(TArcEnumMembersProc, std::uint32_t) { return false; }
  virtual bool ClearEnumMembersProc64() { return false; }
  virtual bool SetDefaultPassword(THArc, const std::string &) { return false; }
  // Asks for a password; a negative answer means cancelled.
  virtual int PasswordDialog(TWindowHandle, char *, std::size_t) { return -1; }
};

using TArcBackendFactory = std::function<std::unique_ptr<IArchiverBackend>()>;

// Registers (or, with an empty factory, removes) the backend of a library
// file name; names compare without regard to ASCII case. The libarchive
// backends are registered before the first look-up.
void RegisterArchiverBackend(const std::string &libraryName, TArcBackendFactory factory);
// A new backend for the library, or null when none is registered.
std::unique_ptr<IArchiverBackend> CreateArchiverBackend(const std::string &libraryName);
bool HasArchiverBackend(const std::string &libraryName);
// Grows with every registration or removal; never 0.
unsigned ArchiverBackendGeneration();

} // namespace zyarc
