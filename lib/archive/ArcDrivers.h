/*
 * Turns requests to extract, pack, delete, update or make a self-extracting archive into command
 * strings, with a driver class for each library or compression variant. A caller takes a driver
 * from CreateArchiver, its library already loaded, and works through the virtual methods of
 * TArchiver. The Get...Command overrides return text, while Pack and MakeSfx overrides replace a
 * whole operation and hand back a command line and output as well. What a driver does not override
 * stays as TArchiver defines it. Drivers of one library share its slot, so loading or freeing
 * through one object concerns the others.
 */
#pragma once

// The format drivers: each knows its library, its command letters and how
// the switches of TArchiverOptions become its library's command language.

#include "Archiver.h"
#include "ArchiverTypes.h"

#include <memory>

namespace zyarc {

// A driver whose library lives in one process-wide slot.
class TSlotArchiver : public TArchiver {
public:
  // Only records which slot the object speaks for. Nothing is loaded here, so a driver built
  // directly, and not through CreateArchiver, needs LoadDLL before its library is used.
  explicit TSlotArchiver(TArcLibrary lib) : lib_(lib) {}
  void LoadDLL() override;
  void FreeDLL() override;
  // Returns a reference, which has no null to say that nothing is loaded. Callers therefore settle
  // the loading first and do not use this as a test for it.
  TCustomArchiverDll &GetDll() override;

protected:
  // The key to the slot that LoadDLL, FreeDLL and GetDll act on. It is set at construction and
  // must stay the same for the object's life: changed between a load and a free, it would make the
  // free reach a different library.
  TArcLibrary lib_;
};

// Several operations share the builder LhaCommand, and the class is also the base of TArj32. A
// change to the letters or switches here therefore reaches both libraries.
class TLha32 : public TSlotArchiver {
public:
  TLha32() : TSlotArchiver(TArcLibrary::Lha) {}
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  std::string GetDeleteCommand(const std::string &arcName, const TArchiverOptions &options,
                               const std::string &baseDir, const TArcFileList &files,
                               bool useResponseFile) override;
  std::string GetUpdateCommand(const std::string &arcName, const TArchiverOptions &options,
                               const std::string &baseDir, const TArcFileList &files,
                               bool useResponseFile) override;
  std::string GetSfxCommand(const std::string &arcName, const TArchiverOptions &options,
                            const std::string &destDir) override;
  std::string GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &options,
                                   const std::string &member) override;

protected:
  // Lets a derived driver keep all these commands while using another library's slot. It is
  // protected so that outside code can only make a TLha32 bound to Lha.
  explicit TLha32(TArcLibrary lib) : TSlotArchiver(lib) {}
  // The file list is a pointer because operations such as GetSfxCommand have no list to give; test
  // it for null before reading it. There is one directory parameter, so an operation that works
  // from a baseDir has only destDir to pass it in.
  std::string LhaCommand(const std::string &letters, const std::string &arcName,
                         const TArchiverOptions &options, const std::string &destDir,
                         const TArcFileList *files, bool useResponseFile);
};

// Differs from TLha32 only in the slot. Since no method is overridden, code in the base that must
// tell the two apart can do so only by lib_.
class TArj32 : public TLha32 {
public:
  TArj32() : TLha32(TArcLibrary::Arj) {}
};

// Unlike the drivers with a single builder, this one has two, so a switch added to one does not
// appear in the commands of the other. Self-extracting archives are made by overriding MakeSfx as
// a whole, not by supplying a GetSfxCommand text.
class TZip32 : public TSlotArchiver {
public:
  TZip32() : TSlotArchiver(TArcLibrary::Zip) {}
  // A packing starts a new archive: the file named as the archive goes
  // first. Deletion, update and self-extracting archives keep it.
  int Pack(TWindowHandle window, const std::string &arcName, const TArchiverOptions &options,
           const std::string &baseDir, const TArcFileList &files, bool useResponseFile,
           std::string &commandLine, std::string &output) override;
  // A driver for adding to an existing archive must go through the update command: Pack discards
  // the old file before the new one is made, so its earlier members are gone even if the packing
  // then fails.
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  std::string GetDeleteCommand(const std::string &arcName, const TArchiverOptions &options,
                               const std::string &baseDir, const TArcFileList &files,
                               bool useResponseFile) override;
  std::string GetUpdateCommand(const std::string &arcName, const TArchiverOptions &options,
                               const std::string &baseDir, const TArcFileList &files,
                               bool useResponseFile) override;
  std::string GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &options,
                                   const std::string &member) override;
  int MakeSfx(TWindowHandle window, const std::string &arcName, const TArchiverOptions &options,
              const std::string &destDir, std::string &commandLine, std::string &output) override;

  // "-" at the start becomes "[-]", "\" becomes "/", "[" becomes "[[]".
  static std::string FilterName(const std::string &name);

private:
  // Gives the library under its own type TZipDll, where GetDll gives it only as the general
  // TCustomArchiverDll.
  TZipDll &Zip();
  // Takes the file list by reference, so a caller without a list passes an empty one and not null.
  std::string UnzipCommand(const std::string &letters, const std::string &arcName,
                           const TArchiverOptions &options, const std::string &destDir,
                           const TArcFileList &files, bool useResponseFile);
  std::string Zip32jCommand(const std::string &letters, const std::string &arcName,
                            const TArchiverOptions &options, const std::string &destDir,
                            const TArcFileList &files, bool useResponseFile);
};

// Has no delete or update command of its own; those requests get the behaviour of TArchiver.
class TCab32 : public TSlotArchiver {
public:
  TCab32() : TSlotArchiver(TArcLibrary::Cab) {}
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  std::string GetSfxCommand(const std::string &arcName, const TArchiverOptions &options,
                            const std::string &destDir) override;
  std::string GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &options,
                                   const std::string &member) override;

private:
  // As with LhaCommand, a null list is possible here and differs from an empty one: null says the
  // operation has no list at all.
  std::string CabCommand(const std::string &letters, const std::string &arcName,
                         const TArchiverOptions &options, const std::string &destDir,
                         const TArcFileList *files, bool useResponseFile);
};

// Serves plain tar and is the base for the compressed variants, which share the Tar slot because
// they construct through this class. The commands are inherited, and a variant states its
// compression through CompressSwitch.
class TTar32 : public TSlotArchiver {
public:
  TTar32() : TSlotArchiver(TArcLibrary::Tar) {}
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  std::string GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &options,
                                   const std::string &member) override;
  // Overridden as a whole operation, so there is no self-extracting command text to ask this
  // driver for. TTgz32 inherits this version, while TBZ232 replaces it.
  int MakeSfx(TWindowHandle window, const std::string &arcName, const TArchiverOptions &options,
              const std::string &destDir, std::string &commandLine, std::string &output) override;

protected:
  // "-z" for tgz, "-B" for bz2, none for tar.
  virtual const char *CompressSwitch() const { return nullptr; }

private:
  // Not virtual: a variant changes the command through CompressSwitch and not by replacing the
  // builder.
  std::string TarCommand(const std::string &letters, const std::string &arcName,
                         const TArchiverOptions &options, const std::string &destDir,
                         const TArcFileList &files, bool useResponseFile);
};

// Changes nothing but the compression letter; packing, extraction and MakeSfx are those of TTar32.
class TTgz32 : public TTar32 {
protected:
  // The bare letter, without a dash. Users of CompressSwitch must test for null before making a
  // std::string of the result, since TTar32 returns null and a string cannot be built from that.
  const char *CompressSwitch() const override { return "z"; }
};

class TBZ232 : public TTar32 {
public:
  // Replaces the version of TTar32, so a change made there does not carry over to bz2 archives.
  int MakeSfx(TWindowHandle window, const std::string &arcName, const TArchiverOptions &options,
              const std::string &destDir, std::string &commandLine, std::string &output) override;

protected:
  const char *CompressSwitch() const override { return "B"; }
};

// Extraction only: to files or of a single member. Packing, deletion, update and self-extracting
// archives are left to TArchiver, and there is no shared builder, so a switch common to both
// commands has to be added to each.
class TRar32 : public TSlotArchiver {
public:
  TRar32() : TSlotArchiver(TArcLibrary::Rar) {}
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &options,
                                   const std::string &member) override;
};

// Supplies no update command and no command for extracting a single member, so both fall back to
// TArchiver.
class TBGA32 : public TSlotArchiver {
public:
  TBGA32() : TSlotArchiver(TArcLibrary::Bga) {}
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  std::string GetDeleteCommand(const std::string &arcName, const TArchiverOptions &options,
                               const std::string &baseDir, const TArcFileList &files,
                               bool useResponseFile) override;
  std::string GetSfxCommand(const std::string &arcName, const TArchiverOptions &options,
                            const std::string &destDir) override;

private:
  // The list may be null, as for GetSfxCommand, which receives none.
  std::string BgaCommand(const std::string &letters, const std::string &arcName,
                         const TArchiverOptions &options, const std::string &destDir,
                         const TArcFileList *files, bool useResponseFile);
};

class TYZ1 : public TSlotArchiver {
public:
  TYZ1() : TSlotArchiver(TArcLibrary::Yz1) {}
  // Only the loading is special to this driver. FreeDLL and GetDll remain those of TSlotArchiver,
  // so this override must leave the Yz1 slot in a state that they can work with.
  void LoadDLL() override;
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  int MakeSfx(TWindowHandle window, const std::string &arcName, const TArchiverOptions &options,
              const std::string &destDir, std::string &commandLine, std::string &output) override;

private:
  // The list is a reference, so "no files" is expressed by an empty list.
  std::string Yz1Command(const std::string &letters, const std::string &arcName,
                         const TArchiverOptions &options, const std::string &destDir,
                         const TArcFileList &files, bool useResponseFile);
};

// Supplies no update command and no command for extracting a single member. Its MakeSfx replaces
// the whole operation, and no GetSfxCommand is given.
class TSevenZip32 : public TSlotArchiver {
public:
  TSevenZip32() : TSlotArchiver(TArcLibrary::SevenZip) {}
  std::string GetExtractCommand(const std::string &arcName, const TArchiverOptions &options,
                                const std::string &destDir, const TArcFileList &files,
                                bool useResponseFile) override;
  std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                             const std::string &baseDir, const TArcFileList &files,
                             bool useResponseFile) override;
  std::string GetDeleteCommand(const std::string &arcName, const TArchiverOptions &options,
                               const std::string &baseDir, const TArcFileList &files,
                               bool useResponseFile) override;
  int MakeSfx(TWindowHandle window, const std::string &arcName, const TArchiverOptions &options,
              const std::string &destDir, std::string &commandLine, std::string &output) override;

private:
  // The one place where extraction, packing and deletion can share their switches; they differ by
  // the letters passed in. With a single directory parameter, a baseDir too has to arrive as
  // destDir.
  std::string SevenZipCommand(const std::string &letters, const std::string &arcName,
                              const TArchiverOptions &options, const std::string &destDir,
                              const TArcFileList &files, bool useResponseFile);
};

// A new driver of the type with its library loaded (the loading's exception
// passes); null for atNone and atAutoDetect; EArchiver for atGCA and atBel.
std::unique_ptr<TArchiver> CreateArchiver(TArchiverType type);

// Self-extracting archives made by concatenation: the module, the archive,
// and with appendSize the archive's size as 4 bytes, most significant first.
// The executable is the archive's name with the extension replaced, in
// destDir when one is given. Returns its path.
std::string WriteSfxExecutable(const std::string &module, const std::string &arcName,
                               const std::string &destDir, const std::string &exeExtension,
                               bool appendSize);
// A module file beside the program, else on PATH; "" when none.
std::string FindSfxModule(const std::string &fileName);

} // namespace zyarc
