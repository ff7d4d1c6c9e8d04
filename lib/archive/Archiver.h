/*
 * Splits a driver into operations, which have working defaults, and command builders, which those
 * defaults call to get their text. A concrete driver must supply GetDll and GetExtractCommand; the
 * other builders refuse until overridden. A new ability therefore usually needs just its builder,
 * while an operation is overridden when one command text is not enough. The protected helpers are
 * there for builders to assemble their texts.
 */
#pragma once

// The base of every format driver: listing calls, the command-driven
// operations (extraction, packing, deletion, update, self-extracting
// archives, extraction into memory) and the owner-window and member
// enumeration hooks.

#include "ArchiverDll.h"
#include "ArchiverOptions.h"
#include "CmdOpt.h"

#include <string>

namespace zyarc {

// The base stores no library object and asks GetDll() again for each call, so a driver may answer
// with a new object after a reload.
class TArchiver {
public:
  virtual ~TArchiver() = default;

  virtual void LoadDLL();
  virtual void FreeDLL();
  // Returns a reference, so an override must have an object to give or throw; there is no null
  // answer to test for.
  virtual TCustomArchiverDll &GetDll() = 0;

  // A listing runs OpenArchive, FindFirst, then FindNext for as long as the result is 0, then
  // CloseArchive with the same handle. A handle of 0 means refused and must not go further.
  virtual THArc OpenArchive(TWindowHandle window, const std::string &arcName, std::uint32_t mode);
  // A result of 0 means that e describes a member; with other results its 64-bit sizes and times
  // have not been completed.
  virtual int FindFirst(THArc h, TArchiveEntryInfo &e, const std::string &wildcard);
  virtual int FindNext(THArc h, TArchiveEntryInfo &e);
  virtual void CloseArchive(THArc h);
  virtual void EnumMember(const TEnumMemberInfo64 &info, const TArchiverOptions &options,
                          bool &abort);

  // In this group commandLine is purely a result, the text that was sent, while output is read
  // too: its length on entry is the room for the library's messages. The int is the library's own
  // answer. A missing ability or library shows as an exception instead.
  virtual int Extract(TWindowHandle window, const std::string &arcName,
                      const TArchiverOptions &options, const std::string &destDir,
                      const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                      std::string &output);
  virtual int Pack(TWindowHandle window, const std::string &arcName,
                   const TArchiverOptions &options, const std::string &baseDir,
                   const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                   std::string &output);
  virtual int Delete(TWindowHandle window, const std::string &arcName,
                     const TArchiverOptions &options, const std::string &baseDir,
                     const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                     std::string &output);
  virtual int Update(TWindowHandle window, const std::string &arcName,
                     const TArchiverOptions &options, const std::string &baseDir,
                     const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                     std::string &output);
  virtual int MakeSfx(TWindowHandle window, const std::string &arcName,
                      const TArchiverOptions &options, const std::string &destDir,
                      std::string &commandLine, std::string &output);
  // The buffer stays the caller's, and bufferSize is the room the library is told of. There is no
  // message text here, unlike in the operations above.
  virtual int ExtractMem(TWindowHandle window, const std::string &arcName,
                         const TArchiverOptions &options, const std::string &member, void *buffer,
                         std::size_t bufferSize, std::size_t *writtenSize,
                         std::string &commandLine);
  // The name goes on as given, whereas OpenArchive expands it first.
  virtual int CheckArchive(const std::string &arcName, int mode);

  // Pure, so a format that cannot extract has to say so itself, by throwing as the other default
  // builders do.
  virtual std::string GetExtractCommand(const std::string &arcName,
                                        const TArchiverOptions &options,
                                        const std::string &destDir, const TArcFileList &files,
                                        bool useResponseFile) = 0;
  // A builder may do more than make text: with useResponseFile set, AddFileNames hands the names
  // to the response file writer. Call one when the command is about to run, not just to look at
  // the text.
  virtual std::string GetPackCommand(const std::string &arcName, const TArchiverOptions &options,
                                     const std::string &baseDir, const TArcFileList &files,
                                     bool useResponseFile);
  virtual std::string GetDeleteCommand(const std::string &arcName,
                                       const TArchiverOptions &options,
                                       const std::string &baseDir, const TArcFileList &files,
                                       bool useResponseFile);
  virtual std::string GetUpdateCommand(const std::string &arcName,
                                       const TArchiverOptions &options,
                                       const std::string &baseDir, const TArcFileList &files,
                                       bool useResponseFile);
  virtual std::string GetSfxCommand(const std::string &arcName, const TArchiverOptions &options,
                                    const std::string &destDir);
  virtual std::string GetExtractMemCommand(const std::string &arcName,
                                           const TArchiverOptions &options,
                                           const std::string &member);

  // Set and Kill go in pairs around an operation. The callback must stay callable until Kill, so
  // whatever it refers to has to live that long.
  virtual bool SetOwnerWindowEx(TWindowHandle window, TArcProgressProc proc);
  virtual bool KillOwnerWindowEx(TWindowHandle window);
  virtual void SetEnumMembersProc(TArcEnumMembersProc proc, std::uint32_t number);
  virtual void ClearEnumMembersProc();
  // Runs LoadDLL unless overridden, so a driver can put its own setup around the loading.
  virtual void InitDLL();

  TWindowHandle OwnerWindow() const { return ownerWindow_; }

protected:
  // The quoted archive name, then the destination folder when one is given.
  static void AddArchiveAndFolder(TCmdOpt &cmd, const std::string &arcName,
                                  const std::string &destDir);
  // The names inline or through the response file, then UserFileList.
  static void AddFileNames(TCmdOpt &cmd, const TArcFileList &files,
                           const TArchiverOptions &options, bool useResponseFile);
  // Runs a command text through the main command or the packing command.
  int RunCommand(TWindowHandle window, const std::string &text, bool packing,
                 std::string &commandLine, std::string &output);

private:
  // 0 before SetOwnerWindowEx and again once KillOwnerWindowEx has returned.
  TWindowHandle ownerWindow_ = 0;
};

// The full path of a name (relative names against the working folder).
std::string ExpandArcFileName(const std::string &name);

} // namespace zyarc
