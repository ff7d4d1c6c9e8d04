#pragma once

// The backend over libarchive: lists and extracts the formats of one library
// of the archiver family, reading that library's command language. It cannot
// pack: every command other than extraction answers kArcErrNotSupported.

#include "ArcBackend.h"
#include "ArcCommandLine.h"

#include <map>
#include <memory>

namespace zyarc {

class TLibArchiveReader;

class TLibArchiveBackend : public IArchiverBackend {
public:
  explicit TLibArchiveBackend(TArcDialect dialect);
  ~TLibArchiveBackend() override;

  bool HasExport(TArcExport e) const override;
  int Command(TWindowHandle owner, const std::string &cmdLine, char *output,
              std::size_t outputSize) override;
  THArc OpenArchive(TWindowHandle owner, const std::string &arcName,
                    std::uint32_t mode) override;
  int CloseArchive(THArc h) override;
  int FindFirst(THArc h, const std::string &wildcard, TArchiveEntryInfo &e) override;
  int FindNext(THArc h, TArchiveEntryInfo &e) override;
  int CheckArchive(const std::string &arcName, int mode) override;
  bool SetOwnerWindowEx(TWindowHandle owner, TArcProgressProc proc) override;
  bool KillOwnerWindowEx(TWindowHandle owner) override;
  bool GetWriteTimeEx(THArc h, TFileTime &t) override;
  bool GetCreateTimeEx(THArc h, TFileTime &t) override;
  bool GetAccessTimeEx(THArc h, TFileTime &t) override;
  bool GetOriginalSizeEx(THArc h, std::uint64_t &size) override;
  // Codes: 1 tar, cpio or ar; 2 gzip-compressed archive, 3 lone gzip file,
  // 4 and 5 the same with compress (.Z), 6 and 7 with bzip2; 0 otherwise.
  int GetArchiveType(const std::string &arcName) override;
  bool SetEnumMembersProc64(TArcEnumMembersProc proc, std::uint32_t) override;
  bool ClearEnumMembersProc64() override;

private:
  struct TOpenArchive;
  int Extract(const TArcCommandRequest &req, std::string &message);
  int ReadMember(TOpenArchive &oa, TArchiveEntryInfo &e);
  TOpenArchive *Find(THArc h);

  TArcDialect dialect_;
  std::map<THArc, std::unique_ptr<TOpenArchive>> open_;
  THArc nextHandle_ = 1;
  TArcProgressProc progress_;
  TArcEnumMembersProc enumMembers_;
};

} // namespace zyarc
