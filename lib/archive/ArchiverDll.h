#pragma once

// One object per archiver library, shared by the whole process: it finds the
// library's backend ("loads the library") and calls its entry points,
// raising for missing libraries and required entry points as the library
// binding always did.

#include "ArcBackend.h"

#include <memory>
#include <string>

namespace zyarc {

class TCustomArchiverDll {
public:
  virtual ~TCustomArchiverDll() = default;

  virtual void LoadDLL() = 0;
  virtual void FreeDLL() = 0;
  virtual int Command(TWindowHandle owner, const std::string &cmdLine, char *output,
                      std::size_t outputSize);
  virtual int PackCommand(TWindowHandle owner, const std::string &cmdLine, char *output,
                          std::size_t outputSize);
  virtual int CheckArchive(const std::string &arcName, int mode);
  virtual int CloseArchive(THArc h);
  virtual int ExtractMem(TWindowHandle owner, const std::string &cmdLine, void *buffer,
                         std::size_t size, std::size_t *written);
  virtual int FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e);
  virtual int FindNext(THArc h, TArchiveEntryInfo &e);
  virtual bool KillOwnerWindowEx(TWindowHandle owner);
  virtual THArc OpenArchive(TWindowHandle owner, const std::string &arcName, std::uint32_t mode);
  virtual bool SetOwnerWindowEx(TWindowHandle owner, TArcProgressProc proc);
  virtual bool GetWriteTimeEx(THArc h, TFileTime &t);
  virtual bool GetCreateTimeEx(THArc h, TFileTime &t);
  virtual bool GetAccessTimeEx(THArc h, TFileTime &t);
  virtual bool GetOriginalSizeEx(THArc h, std::uint64_t &size);
  virtual bool GetCompressedSizeEx(THArc h, std::uint64_t &size);
  virtual int GetArchiveType(const std::string &arcName);
  virtual bool SetEnumMembersProc64(TArcEnumMembersProc proc, std::uint32_t number);
  virtual bool ClearEnumMembersProc64();

protected:
  // The backend that serves an entry point, after loading. A missing required
  // entry point raises EEntryNotFound; a missing optional one gives null.
  virtual IArchiverBackend *Bind(TArcExport e) = 0;
  // Fills the times and 64-bit sizes of a member record just found.
  void CompleteEntry(THArc h, TArchiveEntryInfo &e);
};

bool IsRequiredArcExport(TArcExport e);

class TArchiverDll : public TCustomArchiverDll {
public:
  TArchiverDll(std::string displayName, std::string libraryName, std::string prefix);
  ~TArchiverDll() override;

  void LoadDLL() override;
  void FreeDLL() override;
  bool Loaded() const { return backend_ != nullptr; }
  const std::string &DisplayName() const { return displayName_; }
  const std::string &LibraryName() const { return libraryName_; }
  const std::string &Prefix() const { return prefix_; }

protected:
  IArchiverBackend *Bind(TArcExport e) override;
  IArchiverBackend *Backend() { return backend_.get(); }

private:
  std::unique_ptr<IArchiverBackend> backend_;
  std::string displayName_, libraryName_, prefix_;
};

// The ZIP set: up to three libraries, each entry point taken from the first
// library that has it.
class TZipDll : public TCustomArchiverDll {
public:
  void LoadDLL() override;
  void FreeDLL() override;
  // Runs "Zip" (ZIP32J, else LMZIP32). It removes nothing: only a new
  // packing starts its archive afresh (TZip32::Pack).
  int PackCommand(TWindowHandle owner, const std::string &cmdLine, char *output,
                  std::size_t outputSize) override;
  bool HasUnzip() const { return unzip_ || lmzip_; }
  bool HasZip32j() const { return zip32j_ != nullptr; }
  bool HasLmzip() const { return lmzip_ != nullptr; }

protected:
  IArchiverBackend *Bind(TArcExport e) override;

private:
  IArchiverBackend *BindPack();
  std::unique_ptr<IArchiverBackend> unzip_, lmzip_, zip32j_;
  // The backends' generation when the missing libraries were last looked
  // for (0: not yet): every call loads, and a library that was missing
  // stays missing until a backend is registered or removed.
  unsigned loadedGeneration_ = 0;
};

// Asks for a password and tries again when a listing meets an encrypted
// archive.
class TYZ1Dll : public TArchiverDll {
public:
  using TArchiverDll::TArchiverDll;
  THArc OpenArchive(TWindowHandle owner, const std::string &arcName, std::uint32_t mode) override;
  int FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e) override;

private:
  TWindowHandle window_ = 0;
};

// The libraries of the archiver family, one process-wide slot each.
enum class TArcLibrary { Lha, Arj, Cab, Tar, Rar, Bga, Yz1, SevenZip, Zip };

// The slot's object, made and loaded when the slot is empty; a failed load
// raises and leaves the object in the slot (the first failure shows when the
// object is made, later ones at the first call). YZ1 is made by
// LoadYz1Dll and never kept after a failure.
TCustomArchiverDll &LoadArchiverDll(TArcLibrary lib);
// Destroys the slot's object.
void FreeArchiverDll(TArcLibrary lib);
// The slot's object, or null.
TCustomArchiverDll *ArchiverDllOf(TArcLibrary lib);
// The YZ1 library: "YYZ32.DLL", else "YZ1.DLL".
TCustomArchiverDll &LoadYz1Dll();

struct TArcLibraryInfo {
  const char *displayName;  // "LHA 形式書庫"; empty for ZIP
  const char *libraryNames; // file names, first choice first, ", " between
  const char *prefix;
};
const TArcLibraryInfo &ArcLibraryInfo(TArcLibrary lib);

} // namespace zyarc
