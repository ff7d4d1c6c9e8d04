#pragma once

// TArchiveFile: the one object through which the program uses archive
// files. It finds an archive's format (by extension, or by asking each
// format's library), keeps the format driver, lists members and extracts
// them with switch options. User-interface thread only.

#include "ArcDrivers.h"
#include "ArchiverTypes.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace zyarc {

// By extension (".exe" is found by content), or by content: each format's
// library is asked in a fixed order and the last that accepts the file wins.
TArchiverType DetectArchiverType(const std::string &fileName, bool byExtension);

class TArchiveFile {
public:
  using TProgressEvent =
      std::function<void(TArchiveFile &, int state, const TExtractingInfo &, bool &abort)>;
  using TEnumMemberEvent =
      std::function<void(TArchiveFile &, const TEnumMemberInfo64 &, bool &abort)>;

  TArchiveFile();
  ~TArchiveFile();
  TArchiveFile(const TArchiveFile &) = delete;
  TArchiveFile &operator=(const TArchiveFile &) = delete;

  const std::string &FileName() const { return fileName_; }
  // Sets the type from the extension first; when that raises, the name is
  // not stored.
  void SetFileName(const std::string &name);
  TArchiverType ArchiverType() const { return type_; }
  void SetArchiverType(TArchiverType type);
  TArchiverOptions &Options() { return options_; }
  int OutputSize() const { return static_cast<int>(output_.size()); }
  void SetOutputSize(int size);
  const char *Output() const { return output_.c_str(); }
  // The command text of the last extraction.
  const std::string &CommandLine() const { return commandLine_; }
  TArchiver *Archiver() const { return archiver_.get(); }

  TProgressEvent OnProgress;
  TEnumMemberEvent OnEnumMember;

  // Extracts FileName into destDir: 0 on success, else the library's code.
  // With no options the component's own are used.
  int Extract(TWindowHandle owner, const TArchiverOptions *options, const std::string &destDir,
              const TArcFileList &files);
  // 0 when the library gave a handle, 1 when it refused the file.
  int OpenArchive(TWindowHandle owner, int mode);
  int FindFirst(const std::string &wildcard, TArchiveEntryInfo &e);
  int FindNext(TArchiveEntryInfo &e);
  void CloseArchive();

private:
  bool EnumMemberProc(const TEnumMemberInfo64 &info);
  bool ProgressProc(int state, const TExtractingInfo &info);
  void RestoreExtraStreams(const std::string &destDir);

  TArchiverType type_ = atAutoDetect;
  std::unique_ptr<TArchiver> archiver_;
  TArchiverOptions options_;
  std::string fileName_;
  std::string commandLine_;
  std::string output_;
  THArc handle_ = 0;
  // Set during an extraction that collects extra-stream members.
  std::function<void(int, const TExtractingInfo &, bool &)> hook_;
  const TArchiverOptions *extractOptions_ = nullptr;
  std::unique_ptr<std::set<std::string>> streams_;
};

} // namespace zyarc
