/*
 * Routes each archive call to a backend chosen by Bind, which loads what is needed on first use
 * and checks that the entry exists. A missing required entry throws; a missing optional one gives
 * null, which the calling method turns into false or 0. One class serves a single library, the ZIP
 * class picks among three for each entry, and the Yz1 class adds password prompts. The objects
 * live in process-wide slots, filled by LoadArchiverDll and emptied by FreeArchiverDll.
 */
#include "ArchiverDll.h"

#include "ArcErrors.h"
#include "ArcFileUtils.h"

#include <array>

namespace zyarc {

namespace {

// The rows must stand in the order of the TArcLibrary values, which index them directly, and their
// number must match the slots below. The second text is the name to load, except in the two rows
// that list several libraries: there the loading code names its files itself.
const std::array<TArcLibraryInfo, 9> kLibraries = {{
    {"LHA 形式書庫", "UNLHA32.DLL", "Unlha"},
    {"ARJ 形式書庫", "UNARJ32J.DLL", "Unarj"},
    {"CAB 形式書庫", "CAB32.DLL", "Cab"},
    {"tar/tgz/taz/bz2 形式書庫", "TAR32.DLL", "Tar"},
    {"RAR 形式書庫", "UNRAR32.DLL", "Unrar"},
    {"BGA 形式書庫", "BGA32.DLL", "Bga"},
    {"YZ1 形式書庫", "YYZ32.DLL, YZ1.DLL", "Yz1"},
    {"7z 形式書庫", "7-zip32.dll", "SevenZip"},
    {"", "UNZIP32.DLL, LMZIP32.DLL, ZIP32J.DLL", "UnZip"},
}};

// Built at the first call, so it can be used before main starts. Objects still in their slots are
// destroyed at exit.
std::array<std::unique_ptr<TCustomArchiverDll>, 9> &Slots() {
  static std::array<std::unique_ptr<TCustomArchiverDll>, 9> slots;
  return slots;
}

} // namespace

const TArcLibraryInfo &ArcLibraryInfo(TArcLibrary lib) {
  return kLibraries[static_cast<size_t>(lib)];
}

// The methods below that use the result of Bind without a null test depend on this list, so an
// entry taken out of it needs such a test. The ZIP set departs from it twice: it throws for a
// missing owner-window entry and gives null for GetArchiveType.
bool IsRequiredArcExport(TArcExport e) {
  switch (e) {
  case TArcExport::Command:
  case TArcExport::OpenArchive:
  case TArcExport::CloseArchive:
  case TArcExport::FindFirst:
  case TArcExport::FindNext:
  case TArcExport::ExtractMem:
  case TArcExport::CheckArchive:
  case TArcExport::GetArchiveType:
    return true;
  default:
    return false;
  }
}

// ---- TCustomArchiverDll: every call goes to the backend that Bind names.

int TCustomArchiverDll::Command(TWindowHandle owner, const std::string &cmdLine, char *output,
                                std::size_t outputSize) {
  IArchiverBackend *b = Bind(TArcExport::Command);
  // With no room the pointer is dropped too, so the backend never sees a buffer of size 0.
  return b->Command(owner, cmdLine, outputSize ? output : nullptr, outputSize);
}

int TCustomArchiverDll::PackCommand(TWindowHandle owner, const std::string &cmdLine, char *output,
                                    std::size_t outputSize) {
  // One command serves both uses unless a class overrides this, as TZipDll does.
  return Command(owner, cmdLine, output, outputSize);
}

int TCustomArchiverDll::CheckArchive(const std::string &arcName, int mode) {
  return Bind(TArcExport::CheckArchive)->CheckArchive(arcName, mode);
}

int TCustomArchiverDll::CloseArchive(THArc h) {
  return Bind(TArcExport::CloseArchive)->CloseArchive(h);
}

int TCustomArchiverDll::ExtractMem(TWindowHandle owner, const std::string &cmdLine, void *buffer,
                                   std::size_t size, std::size_t *written) {
  return Bind(TArcExport::ExtractMem)->ExtractMem(owner, cmdLine, buffer, size, written);
}

int TCustomArchiverDll::FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e) {
  const int rc = Bind(TArcExport::FindFirst)->FindFirst(h, wildcard, e);
  // Only a found member is completed; on another result e stays as the backend left it.
  if (rc == 0)
    CompleteEntry(h, e);
  return rc;
}

int TCustomArchiverDll::FindNext(THArc h, TArchiveEntryInfo &e) {
  const int rc = Bind(TArcExport::FindNext)->FindNext(h, e);
  if (rc == 0)
    CompleteEntry(h, e);
  return rc;
}

bool TCustomArchiverDll::KillOwnerWindowEx(TWindowHandle owner) {
  IArchiverBackend *b = Bind(TArcExport::KillOwnerWindowEx);
  // A library without this entry answers false instead of throwing. The optional calls below
  // follow the same pattern.
  return b && b->KillOwnerWindowEx(owner);
}

THArc TCustomArchiverDll::OpenArchive(TWindowHandle owner, const std::string &arcName,
                                      std::uint32_t mode) {
  return Bind(TArcExport::OpenArchive)->OpenArchive(owner, arcName, mode);
}

bool TCustomArchiverDll::SetOwnerWindowEx(TWindowHandle owner, TArcProgressProc proc) {
  IArchiverBackend *b = Bind(TArcExport::SetOwnerWindowEx);
  return b && b->SetOwnerWindowEx(owner, std::move(proc));
}

bool TCustomArchiverDll::GetWriteTimeEx(THArc h, TFileTime &t) {
  IArchiverBackend *b = Bind(TArcExport::GetWriteTimeEx);
  return b && b->GetWriteTimeEx(h, t);
}

bool TCustomArchiverDll::GetCreateTimeEx(THArc h, TFileTime &t) {
  IArchiverBackend *b = Bind(TArcExport::GetCreateTimeEx);
  return b && b->GetCreateTimeEx(h, t);
}

bool TCustomArchiverDll::GetAccessTimeEx(THArc h, TFileTime &t) {
  IArchiverBackend *b = Bind(TArcExport::GetAccessTimeEx);
  return b && b->GetAccessTimeEx(h, t);
}

bool TCustomArchiverDll::GetOriginalSizeEx(THArc h, std::uint64_t &size) {
  IArchiverBackend *b = Bind(TArcExport::GetOriginalSizeEx);
  return b && b->GetOriginalSizeEx(h, size);
}

bool TCustomArchiverDll::GetCompressedSizeEx(THArc h, std::uint64_t &size) {
  IArchiverBackend *b = Bind(TArcExport::GetCompressedSizeEx);
  return b && b->GetCompressedSizeEx(h, size);
}

int TCustomArchiverDll::GetArchiveType(const std::string &arcName) {
  // The ZIP set binds no type entry: it answers 0, as for an unknown file.
  IArchiverBackend *b = Bind(TArcExport::GetArchiveType);
  return b ? b->GetArchiveType(arcName) : 0;
}

bool TCustomArchiverDll::SetEnumMembersProc64(TArcEnumMembersProc proc, std::uint32_t number) {
  IArchiverBackend *b = Bind(TArcExport::SetEnumMembersProc64);
  return b && b->SetEnumMembersProc64(std::move(proc), number);
}

bool TCustomArchiverDll::ClearEnumMembersProc64() {
  IArchiverBackend *b = Bind(TArcExport::ClearEnumMembersProc64);
  return b && b->ClearEnumMembersProc64();
}

// The calls used here take only the archive handle and no member name, so this must run straight
// after the find, before the handle moves on to another member.
void TCustomArchiverDll::CompleteEntry(THArc h, TArchiveEntryInfo &e) {
  // The record is packed: its 64-bit fields are filled through locals, never
  // through references bound to them.
  bool haveDos = false;
  TFileTime dos = 0;
  // Converts the DOS stamp at most once, and not at all when the three exact times are there. A
  // stamp that cannot be converted gives 0, and the flag is set even then, so it is not tried
  // again.
  auto fromDos = [&] {
    if (!haveDos && !DosDateTimeToUtcFileTime(e.Date, e.Time, dos))
      dos = 0;
    haveDos = true;
    return dos;
  };
  TFileTime t = 0;
  // Each time falls back by itself: when only the write time is known exactly, the other two get
  // the DOS stamp, which counts in steps of two seconds.
  e.WriteTime = GetWriteTimeEx(h, t) ? t : fromDos();
  e.AccessTime = GetAccessTimeEx(h, t) ? t : fromDos();
  e.CreateTime = GetCreateTimeEx(h, t) ? t : fromDos();
  std::uint64_t size = 0;
  // The 32-bit fields end at 4294967295, so a member of 5000000000 bytes shows its real size only
  // when the call answers.
  e.OriginalSize64 = GetOriginalSizeEx(h, size) ? size : e.OriginalSize;
  e.CompressedSize64 = GetCompressedSizeEx(h, size) ? size : e.CompressedSize;
}

// ---- TArchiverDll

TArchiverDll::TArchiverDll(std::string displayName, std::string libraryName, std::string prefix)
    : displayName_(std::move(displayName)), libraryName_(std::move(libraryName)),
      prefix_(std::move(prefix)) {}

TArchiverDll::~TArchiverDll() {
  // In a destructor this runs the FreeDLL of this class, even when a derived object is being
  // destroyed.
  FreeDLL();
}

// Cheap to repeat, and Bind does so before each use: after FreeDLL the next call loads the library
// again, and after a failure the next call tries again.
void TArchiverDll::LoadDLL() {
  if (backend_)
    return;
  backend_ = CreateArchiverBackend(libraryName_);
  if (!backend_)
    throw ENoArchiverDLL(
        FormatArcMessage("%0:s を扱うには %1:s が 必要です。", {displayName_, libraryName_}));
}

void TArchiverDll::FreeDLL() {
  backend_.reset();
}

// The pointer belongs to this object and ends with FreeDLL, so use it at once and do not store it.
IArchiverBackend *TArchiverDll::Bind(TArcExport e) {
  LoadDLL();
  if (backend_->HasExport(e))
    return backend_.get();
  if (IsRequiredArcExport(e))
    throw EEntryNotFound(FormatArcMessage("%0:s に %1:s のエントリが見つかりません。",
                                          {libraryName_, prefix_ + ArcExportName(e)}));
  return nullptr;
}

// ---- TZipDll

void TZipDll::LoadDLL() {
  // A library that is not there is simply missing.
  const unsigned generation = ArchiverBackendGeneration();
  // An unchanged generation means that the three libraries were already tried, so one that is
  // missing is not looked for on every call. A new generation fills just the gaps and leaves
  // loaded libraries, and pointers to them, in place.
  if (generation == loadedGeneration_)
    return;
  loadedGeneration_ = generation;
  if (!unzip_)
    unzip_ = CreateArchiverBackend("UNZIP32.DLL");
  if (!zip32j_)
    zip32j_ = CreateArchiverBackend("ZIP32J.DLL");
  if (!lmzip_)
    lmzip_ = CreateArchiverBackend("LMZIP32.DLL");
}

void TZipDll::FreeDLL() {
  // 0 marks the set as not loaded, so that the next LoadDLL sees a difference and tries again.
  // This relies on ArchiverBackendGeneration() not answering 0.
  loadedGeneration_ = 0;
  unzip_.reset();
  lmzip_.reset();
  zip32j_.reset();
}

// Chooses anew for each entry: the first library in the order that is present and has the entry
// wins. With LMZIP32.DLL missing, OpenArchive goes to ZIP32J.DLL if that has it, and otherwise to
// UNZIP32.DLL.
IArchiverBackend *TZipDll::Bind(TArcExport e) {
  LoadDLL();
  IArchiverBackend *unzip = unzip_.get(), *lmzip = lmzip_.get(), *zip32j = zip32j_.get();
  std::array<IArchiverBackend *, 3> order{};
  const auto name = [e] { return std::string("UnZip") + ArcExportName(e); };
  switch (e) {
  case TArcExport::Command:
    // ZIP32J.DLL is left out because its command is the packing one, which BindPack reaches.
    order = {unzip, lmzip, nullptr};
    break;
  case TArcExport::OpenArchive:
  case TArcExport::CloseArchive:
  case TArcExport::FindFirst:
  case TArcExport::FindNext:
  case TArcExport::GetWriteTimeEx:
  case TArcExport::GetCreateTimeEx:
  case TArcExport::GetAccessTimeEx:
    // Opening, finding, times and closing share one order because they pass the same handle
    // around; a different order for one of them could give the handle to a library that did not
    // open it.
    order = {lmzip, zip32j, unzip};
    break;
  case TArcExport::CheckArchive:
  case TArcExport::ExtractMem:
    order = {unzip, lmzip, zip32j};
    break;
  case TArcExport::SetOwnerWindowEx:
  case TArcExport::KillOwnerWindowEx:
    // The owner window is tied to UNZIP32.DLL, the first choice for extraction, with no other
    // library to fall back on.
    if (!unzip || !unzip->HasExport(e))
      throw EEntryNotFound(
          FormatArcMessage("%0:s に %1:s のエントリが見つかりません。", {"UNZIP32.DLL", name()}));
    return unzip;
  default:
    return nullptr; // sizes, type and enumeration are never asked of the ZIP set
  }
  for (IArchiverBackend *b : order)
    if (b && b->HasExport(e))
      return b;
  // The three time entries can get past this test; their null makes CompleteEntry use the DOS
  // stamp.
  if (IsRequiredArcExport(e))
    throw EEntryNotFound(
        FormatArcMessage("%0:s のエントリが DLL に見つかりませんでした。", {name()}));
  return nullptr;
}

IArchiverBackend *TZipDll::BindPack() {
  LoadDLL();
  // Packing prefers ZIP32J.DLL. LMZIP32.DLL is the second choice here as well as for extraction.
  for (IArchiverBackend *b : {zip32j_.get(), lmzip_.get()})
    if (b && b->HasExport(TArcExport::Command))
      return b;
  throw EEntryNotFound(FormatArcMessage("%0:s のエントリが DLL に見つかりませんでした。", {"Zip"}));
}

int TZipDll::PackCommand(TWindowHandle owner, const std::string &cmdLine, char *output,
                         std::size_t outputSize) {
  return BindPack()->Command(owner, cmdLine, outputSize ? output : nullptr, outputSize);
}

// ---- TYZ1Dll

THArc TYZ1Dll::OpenArchive(TWindowHandle owner, const std::string &arcName, std::uint32_t mode) {
  // Kept for FindFirst, which is given no window but needs one for the password dialog.
  window_ = owner;
  return TArchiverDll::OpenArchive(owner, arcName, mode);
}

// Asks for a password when the first find fails for want of one. Four finds leave room for three
// prompts; the result of the fourth is returned whatever it is. Other errors, and success, return
// at once.
int TYZ1Dll::FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e) {
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    const int rc = TArchiverDll::FindFirst(h, wildcard, e);
    if (rc != kArcErrPassword || attempt == kAttempts)
      return rc;
    char password[256] = {};
    IArchiverBackend *dlg = Bind(TArcExport::PasswordDialog);
    // A library without a dialog counts as a negative answer, and both end the attempts with the
    // password error.
    if ((dlg ? dlg->PasswordDialog(window_, password, sizeof password) : -1) < 0)
      return kArcErrPassword;
    // Set on the handle, so that the next find on the same archive can use it.
    if (IArchiverBackend *set = Bind(TArcExport::SetDefaultPassword))
      set->SetDefaultPassword(h, password);
  }
}

// ---- process-wide slots

TCustomArchiverDll *ArchiverDllOf(TArcLibrary lib) {
  // Does not load anything: null means that the slot is empty. An object here may still lack its
  // library, as a failed load in LoadArchiverDll leaves it in place.
  return Slots()[static_cast<size_t>(lib)].get();
}

TCustomArchiverDll &LoadArchiverDll(TArcLibrary lib) {
  // Yz1 has two possible files to try, which the single load below cannot do.
  if (lib == TArcLibrary::Yz1)
    return LoadYz1Dll();
  auto &slot = Slots()[static_cast<size_t>(lib)];
  // A filled slot is returned without loading. After an earlier failure this call therefore
  // succeeds, and the exception comes from the first use of the object, when Bind tries to load
  // again.
  if (slot)
    return *slot;
  const TArcLibraryInfo &info = ArcLibraryInfo(lib);
  if (lib == TArcLibrary::Zip)
    slot = std::make_unique<TZipDll>();
  else
    slot = std::make_unique<TArchiverDll>(info.displayName, info.libraryNames, info.prefix);
  slot->LoadDLL(); // a failure leaves the object in its slot
  return *slot;
}

// The object enters the slot only once its library has loaded, so after a failure the slot stays
// empty and the next call tries both files again. Just ENoArchiverDLL leads on to the second file;
// other exceptions reach the caller.
TCustomArchiverDll &LoadYz1Dll() {
  auto &slot = Slots()[static_cast<size_t>(TArcLibrary::Yz1)];
  if (slot)
    return *slot;
  const TArcLibraryInfo &info = ArcLibraryInfo(TArcLibrary::Yz1);
  for (const char *file : {"YYZ32.DLL", "YZ1.DLL"}) {
    auto dll = std::make_unique<TYZ1Dll>(info.displayName, file, info.prefix);
    try {
      dll->LoadDLL();
    } catch (const ENoArchiverDLL &) {
      continue;
    }
    slot = std::move(dll);
    return *slot;
  }
  throw EArchiver("Yz1 形式書庫を扱うには YYZ32.DLL か YZ1.DLL が必要です。");
}

// Destroys the object, so references from LoadArchiverDll and pointers from ArchiverDllOf must no
// longer be used. The next load builds a new one.
void FreeArchiverDll(TArcLibrary lib) {
  Slots()[static_cast<size_t>(lib)].reset();
}

} // namespace zyarc
