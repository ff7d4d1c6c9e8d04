/*
 * Turns the archiver options into the command text each library understands, one class for each
 * kind of archive. The Get...Command methods choose the command letters and pass them to a shared
 * builder, which adds switches, user options, the archive, the folder and the member names in that
 * order or one close to it. The order matters, because the command parser stops accepting switches
 * once the archive is named. Self-extracting files are made either by such a command or by joining
 * a module file and the archive. CreateArchiver picks the class for a type and loads its library
 * before handing it out.
 */
#include "ArcDrivers.h"

#include "ArcCommandLine.h"
#include "ArcErrors.h"
#include "ArcFileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zyarc {

namespace {

// Options are small signed numbers in which a negative value means "not set"; 0 is a real setting.
bool Given(std::int8_t v) {
  return v >= 0;
}

std::string SfxMessage(const std::string &arcKind, const std::string &moduleKind,
                       const std::string &file) {
  return arcKind + " 書庫からの" + moduleKind + "自己解凍書庫の作成には '" + file +
         "' ファイルが必要です。";
}

} // namespace

// ---- library slots

void TSlotArchiver::LoadDLL() {
  LoadArchiverDll(lib_);
}
void TSlotArchiver::FreeDLL() {
  FreeArchiverDll(lib_);
}
// Goes through the loading function on every call, so a caller needs no LoadDLL first to get the
// library of this slot.
TCustomArchiverDll &TSlotArchiver::GetDll() {
  return LoadArchiverDll(lib_);
}

// ---- LHA and ARJ

std::string TLha32::LhaCommand(const std::string &letters, const std::string &arcName,
                               const TArchiverOptions &o, const std::string &destDir,
                               const TArcFileList *files, bool useResponseFile) {
  // Common to all the LHA commands; only the letters, the folder and the file list differ. The
  // checks throw before any text leaves the method, so a half-built command is never returned.
  TCmdOpt cmd;
  cmd.Text = letters;
  cmd.AddText("-+");
  // jse is demanded for extraction alone, jso for every command built here.
  if (letters == "x" && !Given(o.jse))
    throw EArchiver("jse オプションが設定されていません。");
  if (!Given(o.jso))
    throw EArchiver("jso オプションが設定されていません。");
  // The switches come from a table. An entry points to a number field, to a text field or to
  // neither, and the last kind stands for the list jx.
  for (const TArcSwitchDef &d : ArcSwitchDefs()) {
    if (d.intField) {
      int v = o.*d.intField;
      // With an owner window the n switch is forced to 1 whatever the option says; without one the
      // option is used as it is.
      if (std::string(d.name) == "n" && OwnerWindow() != 0)
        v = 1;
      cmd.AddIntSwitch(d.name, v);
    } else if (d.textField) {
      // w holds a folder, so it goes through the writer for folders rather than the one for plain
      // text.
      if (std::string(d.name) == "w")
        cmd.AddDirSwitch("w", o.w);
      else
        cmd.AddStringSwitch(d.name, o.*d.textField);
    } else {
      // One jx switch for each line of the list; an empty list writes none.
      for (const std::string &line : o.jx)
        cmd.AddStringSwitch("jx", line);
    }
  }
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  // A null list means that the command takes no names at all, as when a self-extracting file is
  // made.
  if (files)
    AddFileNames(cmd, *files, o, useResponseFile);
  return cmd.Text;
}

std::string TLha32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                      const std::string &destDir, const TArcFileList &files,
                                      bool useResponseFile) {
  // Extraction follows the caller's choice about a response file. Packing, deleting and updating
  // below ignore that argument and test their own bit of ResFileUsage instead.
  return LhaCommand("x", arcName, o, destDir, &files, useResponseFile);
}

std::string TLha32::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                   const std::string &baseDir, const TArcFileList &files, bool) {
  return LhaCommand("u", arcName, o, baseDir, &files, o.ResFileUsage & ruOnPack);
}

std::string TLha32::GetDeleteCommand(const std::string &arcName, const TArchiverOptions &o,
                                     const std::string &, const TArcFileList &files, bool) {
  // The base folder is left out: deleting only needs the names inside the archive.
  return LhaCommand("d", arcName, o, "", &files, o.ResFileUsage & ruOnRemoveItem);
}

std::string TLha32::GetUpdateCommand(const std::string &arcName, const TArchiverOptions &o,
                                     const std::string &baseDir, const TArcFileList &files, bool) {
  return LhaCommand("f", arcName, o, baseDir, &files, o.ResFileUsage & ruOnUpdate);
}

std::string TLha32::GetSfxCommand(const std::string &arcName, const TArchiverOptions &o,
                                  const std::string &destDir) {
  return LhaCommand("s", arcName, o, destDir, nullptr, false);
}

std::string TLha32::GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &o,
                                         const std::string &member) {
  // A command for one member begins with no command letter. The name is wrapped in a list so that
  // the same builder serves, and a response file is ruled out.
  const TArcFileList files{member};
  return LhaCommand("", arcName, o, "", &files, false);
}

// ---- ZIP

std::string TZip32::FilterName(const std::string &name) {
  // Rewrites a name so that the zip pattern matching reads it as plain text. "-a[1]\b" becomes
  // "[-]a[[]1]/b": the leading "-" no longer looks like a switch, and the "[" becomes a class that
  // holds only itself. A "-" further on stays as it is, and so do "*" and "?", which keep working
  // as wildcards.
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 0 && c == '-')
      out += "[-]";
    else if (c == '\\')
      out += '/';
    else if (c == '[')
      out += "[[]";
    else
      out += c;
  }
  return out;
}

TZipDll &TZip32::Zip() {
  // The cast is unchecked and relies on the slot of this class being the zip library.
  return static_cast<TZipDll &>(GetDll());
}

std::string TZip32::UnzipCommand(const std::string &letters, const std::string &arcName,
                                 const TArchiverOptions &o, const std::string &destDir,
                                 const TArcFileList &files, bool useResponseFile) {
  // Checked before anything is built, so the user is told which library is needed instead of
  // getting a failed command.
  if (!Zip().HasUnzip())
    throw EArchiver("ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。");
  TCmdOpt cmd;
  // Set before AddFileNames runs, since the filter concerns the names written there.
  cmd.NameFilter = FilterName;
  cmd.Text = letters;
  cmd.AddBoolSwitch("o", o.c == 1);
  // An owner window has the same effect as asking for quiet work through n.
  cmd.AddBoolSwitch("-i", o.n > 0 || OwnerWindow() != 0);
  // Compares with 0 exactly, so an x that is not set does not drop the folders.
  cmd.AddBoolSwitch("j", o.x == 0);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

std::string TZip32::Zip32jCommand(const std::string &letters, const std::string &arcName,
                                  const TArchiverOptions &o, const std::string &destDir,
                                  const TArcFileList &files, bool useResponseFile) {
  TCmdOpt cmd;
  cmd.NameFilter = FilterName;
  cmd.Text = letters;
  // The two conditions on a overlap. At 0 or below only D holds, at 1 both do, and at 2 only S
  // does.
  cmd.AddBoolSwitch("S", o.a > 0);
  cmd.AddBoolSwitch("D", o.a < 2);
  cmd.AddBoolSwitch("v", o.l > 0);
  cmd.AddBoolSwitch("q", o.n > 0);
  cmd.AddBoolSwitch("r", o.r > 0);
  cmd.AddBoolSwitch("o", o.n > 0);
  cmd.AddBoolSwitch("u", o.u > 0);
  cmd.AddBoolSwitch("j", o.x == 0);
  cmd.AddBoolSwitch("FF", o.jc > 0);
  cmd.AddBoolSwitch("k", o.ji > 0);
  cmd.AddIntSwitch("", o.jm);
  cmd.AddBoolSwitch("J", o.gd > 0);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

std::string TZip32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                      const std::string &destDir, const TArcFileList &files,
                                      bool useResponseFile) {
  return UnzipCommand("-x", arcName, o, destDir, files, useResponseFile);
}

std::string TZip32::GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &o,
                                         const std::string &member) {
  return UnzipCommand("", arcName, o, "", TArcFileList{member}, false);
}

std::string TZip32::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                   const std::string &baseDir, const TArcFileList &files,
                                   bool useResponseFile) {
  // ZIP32J is preferred, LMZIP32 is the fallback with a command of its own, and with neither the
  // method throws. Pack relies on that to keep the old archive.
  if (Zip().HasZip32j())
    return Zip32jCommand("", arcName, o, baseDir, files, useResponseFile);
  if (!Zip().HasLmzip())
    throw EArchiver("ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。");
  TCmdOpt cmd;
  cmd.Text = "-ru";
  cmd.AddBoolSwitch("o", o.c == 1);
  cmd.AddBoolSwitch("j", o.x == 0);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, "");
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

int TZip32::Pack(TWindowHandle window, const std::string &arcName, const TArchiverOptions &o,
                 const std::string &baseDir, const TArcFileList &files, bool useResponseFile,
                 std::string &commandLine, std::string &output) {
  // Built first: a command that cannot be made leaves the old archive alone.
  const std::string text = GetPackCommand(arcName, o, baseDir, files, useResponseFile);
  // The result is not looked at, so a missing old archive is no error.
  std::remove(arcName.c_str());
  return RunCommand(window, text, true, commandLine, output);
}

std::string TZip32::GetDeleteCommand(const std::string &arcName, const TArchiverOptions &o,
                                     const std::string &, const TArcFileList &files,
                                     bool useResponseFile) {
  return Zip32jCommand("-d", arcName, o, "", files, useResponseFile);
}

std::string TZip32::GetUpdateCommand(const std::string &arcName, const TArchiverOptions &o,
                                     const std::string &baseDir, const TArcFileList &files,
                                     bool useResponseFile) {
  return Zip32jCommand("-f", arcName, o, baseDir, files, useResponseFile);
}

int TZip32::MakeSfx(TWindowHandle window, const std::string &arcName, const TArchiverOptions &o,
                    const std::string &destDir, std::string &commandLine, std::string &output) {
  // ZIP32J is needed even though the module and the archive are joined here, because the last step
  // runs a command of that library on the joined file.
  if (!Zip().HasZip32j())
    throw ESfxNoRequiredFile(SfxMessage("zip", "", "ZIP32J.DLL"));
  // A gw above 0 asks for the Win32 module; 0 or not set gives the DOS one.
  const bool win32 = o.gw > 0;
  const std::string moduleName = win32 ? "sfx32gui.dat" : "sfx16.dat";
  const std::string module = FindSfxModule(moduleName);
  if (module.empty())
    throw ESfxNoRequiredFile(SfxMessage("zip", win32 ? "Win32" : "DOS", moduleName));
  const std::string exe = WriteSfxExecutable(module, arcName, destDir, ".EXE", false);
  // The joined file has the module in front of the zip data, so the offsets stored in the archive
  // no longer fit. "-A" is zip's switch for adjusting them in a self-extracting file, and it
  // therefore has to run after the file is written.
  return RunCommand(window, "-A " + ArcPathItem(exe), true, commandLine, output);
}

// ---- CAB

std::string TCab32::CabCommand(const std::string &letters, const std::string &arcName,
                               const TArchiverOptions &o, const std::string &destDir,
                               const TArcFileList *files, bool useResponseFile) {
  // Shared by extracting, packing, making a self-extracting file and reading one member. As in the
  // LHA builder, a null file list leaves the names out.
  TCmdOpt cmd;
  cmd.Text = letters;
  cmd.AddBoolSwitch("o", o.c == 1);
  cmd.AddBoolSwitch("i", o.n > 0 || OwnerWindow() != 0);
  cmd.AddBoolSwitch("r", o.r > 0);
  cmd.AddDirSwitch("h", o.w);
  cmd.AddBoolSwitch("j", o.x == 0);
  cmd.AddBoolSwitch("q", o.ji > 0);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  if (files)
    AddFileNames(cmd, *files, o, useResponseFile);
  return cmd.Text;
}

std::string TCab32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                      const std::string &destDir, const TArcFileList &files,
                                      bool useResponseFile) {
  return CabCommand("-x", arcName, o, destDir, &files, useResponseFile);
}

std::string TCab32::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                   const std::string &baseDir, const TArcFileList &files, bool) {
  // The response file bit for packing comes from the options; the unnamed last argument plays no
  // part.
  return CabCommand("-a", arcName, o, baseDir, &files, o.ResFileUsage & ruOnPack);
}

std::string TCab32::GetSfxCommand(const std::string &arcName, const TArchiverOptions &o,
                                  const std::string &destDir) {
  return CabCommand("-f", arcName, o, destDir, nullptr, false);
}

std::string TCab32::GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &o,
                                         const std::string &member) {
  const TArcFileList files{member};
  return CabCommand("", arcName, o, "", &files, false);
}

// ---- tar family

std::string TTar32::TarCommand(const std::string &letters, const std::string &arcName,
                               const TArchiverOptions &o, const std::string &destDir,
                               const TArcFileList &files, bool useResponseFile) {
  TCmdOpt cmd;
  // The tar language puts the value of a switch into an item of its own: "-f" and then the
  // archive. The parser of the backends reads the next item as the value.
  cmd.SeparateValue = true;
  cmd.Text = letters;
  // Three cases: above 0 writes "-AH", exactly 0 writes "-I", and a value that is not set writes
  // neither.
  if (o.a > 0)
    cmd.AddText("-AH");
  else if (o.a == 0)
    cmd.AddText("-I");
  // Here a window works the other way round than in the other drivers: the dialog is turned off
  // only if n asks for it and there is no owner window.
  cmd.AddBoolSwitch("-display-dialog=0", OwnerWindow() == 0 && o.n > 0);
  cmd.AddBoolSwitch("g", o.o > 0);
  cmd.AddIntSwitch("-check-all-path=", o.p);
  // The name brings its own second dash, so x at 0 gives "--use-directory=0", the text by which
  // the tar parser recognises extraction without folders.
  cmd.AddIntSwitch("-use-directory=", o.x);
  // A null switch means that this class adds no compression. Otherwise the switch stands alone
  // while jm is below 1, and carries the level from 1 upwards.
  if (const char *sw = CompressSwitch()) {
    if (o.jm < 1)
      cmd.AddBoolSwitch(sw, true);
    else
      cmd.AddIntSwitch(sw, o.jm);
  }
  // User options have to come before "-f": once the archive is named, the parser would read them
  // as member names.
  cmd.AddText(o.UserOptions);
  if (!arcName.empty())
    cmd.AddStringSwitch("f", arcName);
  // This has to follow "-f" directly. The tar parser accepts "-o" only right after the archive;
  // with anything in between it would be taken for a member name.
  cmd.AddDirSwitch("o", destDir);
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

std::string TTar32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                      const std::string &destDir, const TArcFileList &files,
                                      bool useResponseFile) {
  return TarCommand("x", arcName, o, destDir, files, useResponseFile);
}

std::string TTar32::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                   const std::string &baseDir, const TArcFileList &files, bool) {
  return TarCommand("c", arcName, o, baseDir, files, o.ResFileUsage & ruOnPack);
}

std::string TTar32::GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &o,
                                         const std::string &member) {
  return TarCommand("", arcName, o, "", TArcFileList{member}, false);
}

int TTar32::MakeSfx(TWindowHandle, const std::string &arcName, const TArchiverOptions &,
                    const std::string &destDir, std::string &commandLine, std::string &) {
  // No library command is run here. The file is made by joining the module and the archive, so
  // commandLine is emptied and 0 reports success, while errors arrive as exceptions.
  const std::string module = FindSfxModule("kmtarsef.exe");
  if (module.empty())
    throw ESfxNoRequiredFile(SfxMessage("tar/tgz", "", "kmtarsef.exe"));
  commandLine.clear();
  WriteSfxExecutable(module, arcName, destDir, ".EXE", false);
  return 0;
}

int TBZ232::MakeSfx(TWindowHandle, const std::string &, const TArchiverOptions &,
                    const std::string &, std::string &, std::string &) {
  // Refuses before any file is looked for or written.
  throw EArchiver("BZ2 形式書庫は自己解凍形式にできません。");
}

// ---- RAR

std::string TRar32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                      const std::string &destDir, const TArcFileList &files,
                                      bool useResponseFile) {
  TCmdOpt cmd;
  // Only an x of exactly 0 chooses "-e", which drops the folders. An x that is not set extracts
  // with them.
  cmd.Text = std::string(o.x == 0 ? "-e" : "-x");
  // A c that is not set is negative and therefore counts as 0 here.
  cmd.AddBoolSwitch("u", o.c < 1);
  cmd.AddBoolSwitch("y", o.m > 0);
  cmd.AddBoolSwitch("s", o.p > 0);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

std::string TRar32::GetExtractMemCommand(const std::string &arcName, const TArchiverOptions &o,
                                         const std::string &member) {
  // The same switches as for extraction, but no command letter and no folder, and the single name
  // is written without a response file.
  TCmdOpt cmd;
  cmd.AddBoolSwitch("u", o.c < 1);
  cmd.AddBoolSwitch("y", o.m > 0);
  cmd.AddBoolSwitch("s", o.p > 0);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, "");
  AddFileNames(cmd, TArcFileList{member}, o, false);
  return cmd.Text;
}

// ---- BGA

std::string TBGA32::BgaCommand(const std::string &letters, const std::string &arcName,
                               const TArchiverOptions &o, const std::string &destDir,
                               const TArcFileList *files, bool useResponseFile) {
  // Shared by extracting, packing, deleting and making a self-extracting file; the last passes a
  // null list and gets no names.
  TCmdOpt cmd;
  cmd.Text = letters;
  cmd.AddBoolSwitch("a", o.a > 0);
  // One of the two is always written, so the library is never left to its own default. A c that is
  // not set gives "-n".
  cmd.AddText(o.c > 0 ? "-o" : "-n");
  cmd.AddBoolSwitch("i", o.n > 0 || OwnerWindow() != 0);
  cmd.AddBoolSwitch("r", o.r > 0);
  // Unlike the zip and CAB drivers, this also holds for an x that is not set, so leaving out the
  // folders is the default here.
  cmd.AddBoolSwitch("j", o.x < 1);
  cmd.AddIntSwitch("l", o.jm);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  if (files)
    AddFileNames(cmd, *files, o, useResponseFile);
  return cmd.Text;
}

std::string TBGA32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                      const std::string &destDir, const TArcFileList &files,
                                      bool useResponseFile) {
  return BgaCommand("x", arcName, o, destDir, &files, useResponseFile);
}

std::string TBGA32::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                   const std::string &baseDir, const TArcFileList &files,
                                   bool useResponseFile) {
  // Packing follows the caller's choice about a response file, whereas deleting below reads its
  // bit from the options.
  return BgaCommand("a", arcName, o, baseDir, &files, useResponseFile);
}

std::string TBGA32::GetDeleteCommand(const std::string &arcName, const TArchiverOptions &o,
                                     const std::string &, const TArcFileList &files, bool) {
  return BgaCommand("d", arcName, o, "", &files, o.ResFileUsage & ruOnRemoveItem);
}

std::string TBGA32::GetSfxCommand(const std::string &arcName, const TArchiverOptions &o,
                                  const std::string &destDir) {
  return BgaCommand("s", arcName, o, destDir, nullptr, false);
}

// ---- YZ1

void TYZ1::LoadDLL() {
  // YZ1 has a loading function of its own instead of the one that takes a slot.
  LoadYz1Dll();
}

std::string TYZ1::Yz1Command(const std::string &letters, const std::string &arcName,
                             const TArchiverOptions &o, const std::string &destDir,
                             const TArcFileList &files, bool useResponseFile) {
  // The m option is translated into the level written with "y": 0 and 2 give 2, 1 gives 1, 9 gives
  // 0. Any other value leaves -1, the mark for "not set".
  int level = -1;
  switch (o.m) {
  case 0:
  case 2:
    level = 2;
    break;
  case 1:
    level = 1;
    break;
  case 9:
    level = 0;
    break;
  default:
    break;
  }
  // Level 2 forces c to 2 as well. With m = 0 and c = 1 both switches get 2; with m = 9 and c = 1
  // the level is 0 and c stays 1.
  const int c = level == 2 ? 2 : o.c;
  TCmdOpt cmd;
  cmd.Text = letters;
  cmd.AddText("-+");
  cmd.AddIntSwitch("c", c);
  cmd.AddIntSwitch("y", level);
  cmd.AddBoolSwitch("i", o.n > 0 || OwnerWindow() != 0);
  cmd.AddIntSwitch("z", o.p);
  cmd.AddIntSwitch("x", o.x);
  cmd.AddText(o.UserOptions);
  AddArchiveAndFolder(cmd, arcName, destDir);
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

std::string TYZ1::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                    const std::string &destDir, const TArcFileList &files,
                                    bool useResponseFile) {
  return Yz1Command("x", arcName, o, destDir, files, useResponseFile);
}

std::string TYZ1::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                 const std::string &baseDir, const TArcFileList &files,
                                 bool useResponseFile) {
  return Yz1Command("c", arcName, o, baseDir, files, useResponseFile);
}

int TYZ1::MakeSfx(TWindowHandle, const std::string &arcName, const TArchiverOptions &o,
                  const std::string &destDir, std::string &commandLine, std::string &) {
  std::string module;
  // The Win32 kind accepts either of two modules, tried in this order. The DOS kind has one, and
  // nothing is written until a module is found.
  if (o.gw > 0) {
    module = FindSfxModule("yzw32cui.sfx");
    if (module.empty())
      module = FindSfxModule("yzdec.exe");
    if (module.empty())
      throw EArchiver(
          "yz1 書庫からのWin32自己解凍書庫の作成には yzw32cui.sfx か yzdec.exe が必要です。");
  } else {
    module = FindSfxModule("yzdos16.sfx");
    if (module.empty())
      throw EArchiver("yz1 書庫からのDOS自己解凍書庫の作成には yzdos16.sfx が必要です。");
  }
  commandLine.clear();
  // The final true appends the size of the archive to the file, which only this format asks for.
  WriteSfxExecutable(module, arcName, destDir, ".exe", true);
  return 0;
}

// ---- 7z

std::string TSevenZip32::SevenZipCommand(const std::string &letters, const std::string &arcName,
                                         const TArchiverOptions &o, const std::string &destDir,
                                         const TArcFileList &files, bool useResponseFile) {
  TCmdOpt cmd;
  // "e" extracts without folders and "x" with them. Only an extraction is changed: packing with x
  // at 0 keeps its letter "u".
  cmd.Text = letters == "x" && o.x == 0 ? "e" : letters;
  if (letters == "x") {
    // At most one overwrite mode is written, and the first match wins. With m = 2 and jn = 1 only
    // "-aou" appears, which renames the new file; "-aos" skips existing files and "-aoa"
    // overwrites them.
    if (o.m == 2)
      cmd.AddText("-aou");
    else if (o.jn > 0)
      cmd.AddText("-aos");
    else if (o.c > 0)
      cmd.AddText("-aoa");
  }
  cmd.AddText("-ms=off");
  cmd.AddBoolSwitch("hide", o.n > 0);
  // 0 turns recursion off and values above 1 turn it on. For 1, or when r is not set, nothing is
  // written and 7-Zip's own default applies.
  if (o.r == 0)
    cmd.AddText("-r-");
  else if (o.r > 1)
    cmd.AddText("-r");
  cmd.AddDirSwitch("w", o.w);
  cmd.AddBoolSwitch("y", o.y > 0);
  // Each line of jx becomes one exclusion switch.
  for (const std::string &line : o.jx)
    cmd.AddStringSwitch("x!", line);
  // In this language the folder is a switch glued to its value, as in "-o/tmp/out/", and it must
  // stand before the archive. The parser reads an "-o" after the archive as a member name.
  cmd.AddDirSwitch("o", destDir);
  cmd.AddText(o.UserOptions);
  // The archive ends the switches, which is why the user options are added just above it.
  cmd.AddStringSwitch("", arcName);
  AddFileNames(cmd, files, o, useResponseFile);
  return cmd.Text;
}

std::string TSevenZip32::GetExtractCommand(const std::string &arcName, const TArchiverOptions &o,
                                           const std::string &destDir, const TArcFileList &files,
                                           bool useResponseFile) {
  return SevenZipCommand("x", arcName, o, destDir, files, useResponseFile);
}

std::string TSevenZip32::GetPackCommand(const std::string &arcName, const TArchiverOptions &o,
                                        const std::string &baseDir, const TArcFileList &files,
                                        bool) {
  // The argument for the response file is ignored here as well; the packing bit of ResFileUsage
  // decides.
  return SevenZipCommand("u", arcName, o, baseDir, files, o.ResFileUsage & ruOnPack);
}

std::string TSevenZip32::GetDeleteCommand(const std::string &arcName, const TArchiverOptions &o,
                                          const std::string &, const TArcFileList &files, bool) {
  return SevenZipCommand("d", arcName, o, "", files, o.ResFileUsage & ruOnRemoveItem);
}

int TSevenZip32::MakeSfx(TWindowHandle, const std::string &arcName, const TArchiverOptions &o,
                         const std::string &destDir, std::string &commandLine, std::string &) {
  // Only the Win32 kind exists for 7z, so a gw that is 0 or not set is refused.
  if (o.gw <= 0)
    throw EArchiver("16bit SFX を作成することはできません。");
  const std::string module = FindSfxModule("7z.sfx");
  if (module.empty())
    throw ESfxNoRequiredFile(SfxMessage("7z", "", "7z.sfx"));
  commandLine.clear();
  WriteSfxExecutable(module, arcName, destDir, ".exe", false);
  return 0;
}

// ---- creation and self-extracting files

std::unique_ptr<TArchiver> CreateArchiver(TArchiverType type) {
  // Returns an object whose library has been loaded. If LoadDLL throws, the object is freed on the
  // way out. No type and automatic detection give null, which the caller has to test, while the
  // two formats without a driver throw.
  std::unique_ptr<TArchiver> a;
  switch (type) {
  case atLha:
    a = std::make_unique<TLha32>();
    break;
  case atZip:
    a = std::make_unique<TZip32>();
    break;
  case atCab:
    a = std::make_unique<TCab32>();
    break;
  case atArj:
    a = std::make_unique<TArj32>();
    break;
  case atTar:
    a = std::make_unique<TTar32>();
    break;
  case atTgz:
    a = std::make_unique<TTgz32>();
    break;
  case atBZ2:
    a = std::make_unique<TBZ232>();
    break;
  case atRar:
    a = std::make_unique<TRar32>();
    break;
  case atBga:
    a = std::make_unique<TBGA32>();
    break;
  case atYz1:
    a = std::make_unique<TYZ1>();
    break;
  case at7z:
    a = std::make_unique<TSevenZip32>();
    break;
  case atGCA:
  case atBel:
    throw EArchiver("書庫の形式を特定できませんでした。");
  case atNone:
  case atAutoDetect:
    return nullptr;
  }
  a->LoadDLL();
  return a;
}

// Looks beside the running program first and then through PATH in order, so a module installed
// with the program wins. An empty result means that none was found, and the callers turn it into
// their own message.
std::string FindSfxModule(const std::string &fileName) {
  auto exists = [](const std::string &p) {
    struct stat st;
    // Only a regular file counts, or a link to one; a folder of the same name is passed over.
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  char self[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    // Cuts the program's name off: "/opt/app/prog" becomes "/opt/app".
    dir.erase(dir.find_last_of('/'));
    if (exists(JoinPath(dir, fileName)))
      return JoinPath(dir, fileName);
  }
  if (const char *path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string dir;
    // Empty entries, as in "/bin::/usr/bin", are skipped and not taken as the current folder.
    while (std::getline(ss, dir, ':'))
      if (!dir.empty() && exists(JoinPath(dir, fileName)))
        return JoinPath(dir, fileName);
  }
  return {};
}

std::string WriteSfxExecutable(const std::string &module, const std::string &arcName,
                               const std::string &destDir, const std::string &exeExtension,
                               bool appendSize) {
  // Derives the new name from the archive's. The extension goes only if the last dot comes after
  // the last slash: "/d/x.zip" becomes "/d/x.EXE", but "/a.b/c" becomes "/a.b/c.EXE" and its
  // folder stays whole.
  std::string exe = arcName;
  const size_t slash = exe.find_last_of('/');
  const size_t dot = exe.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    exe.erase(dot);
  exe += exeExtension;
  // With a destination folder only the file name is kept: "/d/x.EXE" and "/out" give "/out/x.EXE".
  // Without one the result lies beside the archive.
  if (!destDir.empty())
    exe = JoinPath(destDir, slash == std::string::npos ? exe : exe.substr(slash + 1));

  auto readAll = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Both inputs are read completely before the output is opened and truncated. If one cannot be
  // opened, an existing file of the target name stays as it was.
  const std::string head = readAll(module);
  const std::string body = readAll(arcName);
  std::ofstream out(exe, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  if (appendSize) {
    // The size of the archive alone, without the module, follows as four bytes with the highest
    // first: 258 is written as 0, 0, 1, 2.
    const std::uint32_t size = static_cast<std::uint32_t>(body.size());
    const char be[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                        static_cast<char>(size >> 8), static_cast<char>(size)};
    out.write(be, 4);
  }
  // Flushing first brings out errors that would otherwise sit in the buffer. The test below also
  // catches a file that could not be opened, because the stream stays failed through the writes.
  out.flush();
  if (!out)
    throw std::runtime_error("cannot write " + exe);
  return exe;
}

} // namespace zyarc
