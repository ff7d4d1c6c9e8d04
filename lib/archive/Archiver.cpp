/*
 * Carries the operations of a format driver to the library object that GetDll() returns. Listing
 * calls pass straight through. Extraction, packing, deletion, update and self-extractor calls
 * first have a virtual Get...Command method build a command text, which RunCommand then sends;
 * extraction into memory builds its text the same way but sends it itself. A builder that a format
 * does not override throws EArchiver, and as it runs before RunCommand, the library has not been
 * called by then. The one piece of state is the owner window.
 */
#include "Archiver.h"

#include "ArcErrors.h"

#include <filesystem>

namespace zyarc {

// An absolute name comes back as it is, without tidying. In the folder "/w", "x/../a.zip" becomes
// "/w/a.zip": the ".." is folded by text alone, without looking at the disk. If the working folder
// cannot be read, the name is returned unchanged.
std::string ExpandArcFileName(const std::string &name) {
  if (name.empty() || name[0] == '/')
    return name;
  std::error_code ec;
  const auto p = std::filesystem::absolute(name, ec);
  return ec ? name : p.lexically_normal().string();
}

// These two and InitDLL compile without an override but throw when run, so a driver whose InitDLL
// is called must override LoadDLL or InitDLL.
void TArchiver::LoadDLL() { throw EArchiver("Abstract method 'TArchiver.LoadDLL' was called"); }
void TArchiver::FreeDLL() { throw EArchiver("Abstract method 'TArchiver.FreeDLL' was called"); }
void TArchiver::InitDLL() { LoadDLL(); }

// The name is made absolute here, so a later change of working folder does not alter which file
// the call meant.
THArc TArchiver::OpenArchive(TWindowHandle window, const std::string &arcName,
                             std::uint32_t mode) {
  return GetDll().OpenArchive(window, ExpandArcFileName(arcName), mode);
}

int TArchiver::FindFirst(THArc h, TArchiveEntryInfo &e, const std::string &wildcard) {
  return GetDll().FindFirst(h, wildcard, e);
}

int TArchiver::FindNext(THArc h, TArchiveEntryInfo &e) { return GetDll().FindNext(h, e); }

void TArchiver::CloseArchive(THArc h) { GetDll().CloseArchive(h); }

// Leaves the abort flag as the caller set it, so a driver that does not override this never stops
// an enumeration through it.
void TArchiver::EnumMember(const TEnumMemberInfo64 &, const TArchiverOptions &, bool &) {}

// The size of output on entry is the room offered to the library, so the caller must size it
// beforehand; an empty string means that no text is wanted and goes on as null and 0. The string
// is not shortened afterwards. commandLine is set before the call, so the caller can show the text
// even when the call throws.
int TArchiver::RunCommand(TWindowHandle window, const std::string &text, bool packing,
                          std::string &commandLine, std::string &output) {
  commandLine = text;
  char *buf = output.empty() ? nullptr : output.data();
  // For most libraries both calls end in the same command. The ZIP set overrides PackCommand and
  // may send the text to a different library, so a wrong flag can hand a packing text to the
  // extracting one.
  return packing ? GetDll().PackCommand(window, text, buf, output.size())
                 : GetDll().Command(window, text, buf, output.size());
}

int TArchiver::Extract(TWindowHandle window, const std::string &arcName,
                       const TArchiverOptions &options, const std::string &destDir,
                       const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                       std::string &output) {
  return RunCommand(window, GetExtractCommand(arcName, options, destDir, files, useResponseFile),
                    false, commandLine, output);
}

int TArchiver::Pack(TWindowHandle window, const std::string &arcName,
                    const TArchiverOptions &options, const std::string &baseDir,
                    const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                    std::string &output) {
  return RunCommand(window, GetPackCommand(arcName, options, baseDir, files, useResponseFile),
                    true, commandLine, output);
}

// Deleting rewrites the archive, so it goes through the packing command like Pack and Update.
int TArchiver::Delete(TWindowHandle window, const std::string &arcName,
                      const TArchiverOptions &options, const std::string &baseDir,
                      const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                      std::string &output) {
  return RunCommand(window, GetDeleteCommand(arcName, options, baseDir, files, useResponseFile),
                    true, commandLine, output);
}

int TArchiver::Update(TWindowHandle window, const std::string &arcName,
                      const TArchiverOptions &options, const std::string &baseDir,
                      const TArcFileList &files, bool useResponseFile, std::string &commandLine,
                      std::string &output) {
  return RunCommand(window, GetUpdateCommand(arcName, options, baseDir, files, useResponseFile),
                    true, commandLine, output);
}

int TArchiver::MakeSfx(TWindowHandle window, const std::string &arcName,
                       const TArchiverOptions &options, const std::string &destDir,
                       std::string &commandLine, std::string &output) {
  return RunCommand(window, GetSfxCommand(arcName, options, destDir), true, commandLine, output);
}

// Does not use RunCommand, because the result is bytes in the caller's buffer and not message
// text. When the builder throws, commandLine keeps its old value.
int TArchiver::ExtractMem(TWindowHandle window, const std::string &arcName,
                          const TArchiverOptions &options, const std::string &member,
                          void *buffer, std::size_t bufferSize, std::size_t *writtenSize,
                          std::string &commandLine) {
  commandLine = GetExtractMemCommand(arcName, options, member);
  return GetDll().ExtractMem(window, commandLine, buffer, bufferSize, writtenSize);
}

int TArchiver::CheckArchive(const std::string &arcName, int mode) {
  return GetDll().CheckArchive(arcName, mode);
}

// The default builders refuse by throwing, so a driver gains an operation by overriding its
// builder. The exception leaves the caller's commandLine and output untouched.
std::string TArchiver::GetPackCommand(const std::string &, const TArchiverOptions &,
                                      const std::string &, const TArcFileList &, bool) {
  throw EArchiver("この形式では書庫ファイルの作成をサポートしておりません。");
}

std::string TArchiver::GetDeleteCommand(const std::string &, const TArchiverOptions &,
                                        const std::string &, const TArcFileList &, bool) {
  throw EArchiver("この形式の書庫ではファイルの削除をサポートしておりません。");
}

std::string TArchiver::GetUpdateCommand(const std::string &, const TArchiverOptions &,
                                        const std::string &, const TArcFileList &, bool) {
  throw EArchiver("この形式の書庫では書庫の更新をサポートしておりません。");
}

std::string TArchiver::GetSfxCommand(const std::string &, const TArchiverOptions &,
                                     const std::string &) {
  throw EArchiver("この形式では自己解凍書庫の作成をサポートしておりません。");
}

std::string TArchiver::GetExtractMemCommand(const std::string &, const TArchiverOptions &,
                                            const std::string &) {
  throw EArchiver("この形式ではメモリ展開をサポートしておりません。");
}

// The window is recorded before the library is asked and stays recorded when the answer is false;
// only the result tells whether the callback was taken.
bool TArchiver::SetOwnerWindowEx(TWindowHandle window, TArcProgressProc proc) {
  ownerWindow_ = window;
  return GetDll().SetOwnerWindowEx(window, std::move(proc));
}

bool TArchiver::KillOwnerWindowEx(TWindowHandle window) {
  // The answer is held so that the window can be forgotten either way. If the call throws, the
  // window stays recorded.
  const bool ok = GetDll().KillOwnerWindowEx(window);
  ownerWindow_ = 0;
  return ok;
}

void TArchiver::SetEnumMembersProc(TArcEnumMembersProc proc, std::uint32_t number) {
  GetDll().SetEnumMembersProc64(std::move(proc), number);
}

void TArchiver::ClearEnumMembersProc() { GetDll().ClearEnumMembersProc64(); }

void TArchiver::AddArchiveAndFolder(TCmdOpt &cmd, const std::string &arcName,
                                    const std::string &destDir) {
  cmd.AddStringSwitch("", arcName);
  cmd.AddDirSwitch("", destDir);
}

void TArchiver::AddFileNames(TCmdOpt &cmd, const TArcFileList &files,
                             const TArchiverOptions &options, bool useResponseFile) {
  // The flag alone is not enough: without a file name in the options the names go on the command
  // line.
  if (useResponseFile && !options.ResFileName.empty())
    cmd.WriteResponseFile(files, options.ResFileName);
  else
    cmd.AddFileSwitches("", files);
  // Added on both paths, so this text is part of the command even when the names went to a
  // response file.
  cmd.AddText(options.UserFileList);
}

} // namespace zyarc
