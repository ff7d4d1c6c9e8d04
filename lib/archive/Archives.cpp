/*
 * Detects the format of an archive file and runs listings and extractions through the driver for
 * that format. Setting the file name picks the driver by extension; for ".exe" the choice waits
 * until OpenArchive, which probes the content. A listing keeps its handle in handle_ from
 * OpenArchive to CloseArchive. During Extract, library callbacks come back through EnumMemberProc
 * and ProgressProc, and members that hold extra streams are gathered in streams_ and attached to
 * their files at the end.
 */
#include "Archives.h"

#include "ArcErrors.h"
#include "ArcFileUtils.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace zyarc {

namespace {

constexpr std::uint32_t kProbeOpenMode = 0x800002;
constexpr std::uint32_t kEnumMembersNumber = 1094;

bool FileExists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// A probe that raises (missing library or entry point) answers no.
template <class F> bool Probe(TArcLibrary lib, F test) {
  try {
    return test(LoadArchiverDll(lib));
  } catch (...) {
    return false;
  }
}

// The handle is closed before the answer is given, so a probe leaves no archive open. Zero means
// that the library refused the file.
bool OpensAndCloses(TCustomArchiverDll &dll, const std::string &name) {
  const THArc h = dll.OpenArchive(0, name, kProbeOpenMode);
  dll.CloseArchive(h);
  return h != 0;
}

// Each successful probe overwrites the result of those before it, so the order is a ranking: a
// file that both the Rar and the Lha library open is reported as atLha. Moving a probe can change
// the answer.
TArchiverType DetectByContent(const std::string &fileName) {
  const std::string name = ExpandArcFileName(fileName);
  TArchiverType result = atNone;
  Probe(TArcLibrary::Tar, [&](TCustomArchiverDll &dll) {
    const int code = dll.GetArchiveType(name);
    // For example, code 1 gives atTar, 3 gives atTgz, 7 gives atBZ2, and 0 or 8 gives atNone. This
    // is only a first guess that the probes below may replace.
    result = code == 1 ? atTar : code >= 2 && code <= 5 ? atTgz : code == 6 || code == 7 ? atBZ2 : atNone;
    return true;
  });
  auto opens = [&](TCustomArchiverDll &dll) { return OpensAndCloses(dll, name); };
  auto existsAndOpens = [&](TCustomArchiverDll &dll) {
    return FileExists(name) && OpensAndCloses(dll, name);
  };
  if (Probe(TArcLibrary::Rar, opens))
    result = atRar;
  if (Probe(TArcLibrary::Arj, opens))
    result = atArj;
  if (Probe(TArcLibrary::Zip, [&](TCustomArchiverDll &dll) {
        return dll.CheckArchive(name, 24) != 0 && existsAndOpens(dll);
      }))
    result = atZip;
  if (Probe(TArcLibrary::Bga, existsAndOpens))
    result = atBga;
  if (Probe(TArcLibrary::Yz1, existsAndOpens))
    result = atYz1;
  if (Probe(TArcLibrary::Cab, opens))
    result = atCab;
  if (Probe(TArcLibrary::Lha, [&](TCustomArchiverDll &dll) {
        return dll.CheckArchive(name, 16) != 0 && opens(dll);
      }))
    result = atLha;
  return result;
}

} // namespace

TArchiverType DetectArchiverType(const std::string &fileName, bool byExtension) {
  if (byExtension) {
    const TArchiverType t = ArchiverTypeOfExtension(fileName);
    // Only atAutoDetect goes on to the content. An unknown extension returns atNone at once,
    // without loading a library.
    if (t != atAutoDetect)
      return t;
  }
  return DetectByContent(fileName);
}

TArchiveFile::TArchiveFile() = default;

TArchiveFile::~TArchiveFile() {
  // A listing left open would keep its reader and file for the whole run.
  if (handle_ && archiver_) {
    // An exception leaving a destructor would end the program, so a failing close is dropped.
    try {
      archiver_->CloseArchive(handle_);
    } catch (...) {
    }
  }
}

void TArchiveFile::SetFileName(const std::string &name) {
  SetArchiverType(DetectArchiverType(name, true));
  fileName_ = name;
}

// atNone leaves the present type and driver as they are. atAutoDetect records only the type, and
// OpenArchive replaces it once the content is known.
void TArchiveFile::SetArchiverType(TArchiverType type) {
  switch (type) {
  case atNone:
    return;
  case atAutoDetect:
    type_ = type;
    return;
  default: {
    // The new driver is made before any member changes, so when CreateArchiver raises, the old
    // driver and type still belong together.
    std::unique_ptr<TArchiver> a = CreateArchiver(type); // raises for atGCA and atBel
    archiver_ = std::move(a);
    type_ = type;
  }
  }
}

void TArchiveFile::SetOutputSize(int size) {
  output_.assign(static_cast<size_t>(std::max(size, 0)), '\0');
}

int TArchiveFile::OpenArchive(TWindowHandle owner, int mode) {
  // After a successful detection type_ holds the real format, so opening again does not repeat the
  // probes.
  if (type_ == atAutoDetect)
    SetArchiverType(DetectArchiverType(fileName_, false));
  if (!archiver_)
    throw EArchiver("書庫の形式を判別できません。");
  handle_ = archiver_->OpenArchive(owner, fileName_, static_cast<std::uint32_t>(mode));
  return handle_ ? 0 : 1;
}

int TArchiveFile::FindFirst(const std::string &wildcard, TArchiveEntryInfo &e) {
  if (!archiver_)
    throw EArchiver("書庫の形式を判別できません。");
  return archiver_->FindFirst(handle_, e, wildcard);
}

int TArchiveFile::FindNext(TArchiveEntryInfo &e) {
  if (!archiver_)
    throw EArchiver("書庫の形式を判別できません。");
  return archiver_->FindNext(handle_, e);
}

void TArchiveFile::CloseArchive() {
  if (archiver_)
    archiver_->CloseArchive(handle_);
  handle_ = 0;
}

// The driver sees the member first and can abort, in which case OnEnumMember is not called. The
// result is true to go on, whereas ProgressProc returns the abort flag itself.
bool TArchiveFile::EnumMemberProc(const TEnumMemberInfo64 &info) {
  bool abort = false;
  archiver_->EnumMember(info, options_, abort);
  if (!abort && OnEnumMember)
    OnEnumMember(*this, info, abort);
  return !abort;
}

bool TArchiveFile::ProgressProc(int state, const TExtractingInfo &info) {
  bool abort = false;
  if (hook_)
    hook_(state, info, abort);
  if (OnProgress)
    OnProgress(*this, state, info, abort);
  return abort;
}

int TArchiveFile::Extract(TWindowHandle owner, const TArchiverOptions *options,
                          const std::string &destDir, const TArcFileList &files) {
  commandLine_.clear();
  if (!archiver_)
    throw EArchiver("書庫の形式を判別できません。");
  const TArchiverOptions &opts = options ? *options : options_;
  const bool enumOn = OnEnumMember || opts.IncludeExtraStreams;
  const bool progressOn = static_cast<bool>(OnProgress);
  TArchiver *arc = archiver_.get();

  // Its destructor runs after the return expression below has been evaluated, and also when the
  // extraction raises, so the callbacks and the per-call state are undone on both paths.
  struct TCleanup {
    TArchiveFile &self;
    TArchiver *arc;
    TWindowHandle owner;
    bool enumOn, progressOn;
    const std::string &destDir;
    ~TCleanup() {
      // Has to come first: it reads streams_ and extractOptions_, which the next lines clear.
      self.RestoreExtraStreams(destDir);
      self.streams_.reset();
      self.hook_ = nullptr;
      self.extractOptions_ = nullptr;
      try {
        if (enumOn)
          arc->ClearEnumMembersProc();
      } catch (...) {
      }
      if (progressOn) {
        try {
          arc->KillOwnerWindowEx(owner);
        } catch (...) {
        }
      }
    }
  } cleanup{*this, arc, owner, enumOn, progressOn, destDir};

  if (enumOn)
    arc->SetEnumMembersProc([this](const TEnumMemberInfo64 &i) { return EnumMemberProc(i); },
                            kEnumMembersNumber);
  if (progressOn) {
    try {
      arc->SetOwnerWindowEx(owner, [this](int state, const TExtractingInfo &info) {
        return ProgressProc(state, info);
      });
    } catch (...) {
    }
  }
  // An empty separator must be kept out, because strstr finds an empty string in every name: each
  // extracted member would then be taken for a stream and its file removed.
  if (opts.IncludeExtraStreams && !opts.StreamSeparator.empty()) {
    streams_ = std::make_unique<std::set<std::string>>();
    // Points at the caller's options or at options_, so it is valid only during this call; the
    // cleanup resets it.
    extractOptions_ = &opts;
    hook_ = [this](int state, const TExtractingInfo &info, bool &) {
      // With the separator ";#", a member named "a.txt;#info" matches. The destination name is
      // stored, since that is the file to convert later, and the set keeps a repeated name once.
      if (state == kArcProgressMember &&
          std::strstr(info.SourceFileName, extractOptions_->StreamSeparator.c_str()))
        streams_->insert(info.DestFileName);
    };
  }
  return arc->Extract(owner, fileName_, opts, destDir, files,
                      (opts.ResFileUsage & ruOnUnpack) != 0, commandLine_, output_);
}

void TArchiveFile::RestoreExtraStreams(const std::string &destDir) {
  // Where destDir cannot hold named streams, the collected members stay on disk as ordinary files.
  if (!streams_ || !extractOptions_ || !SupportsNamedStreams(destDir))
    return;
  for (const std::string &file : *streams_) {
    const std::string stream = MakeStreamName(file, extractOptions_->StreamSeparator);
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
      continue;
    try {
      // The times are read from the extracted file before it is removed. The third argument
      // depends on the owner's write bit: mode 0644 gives 0 and 0444 gives 1.
      CopyFileToStream(file, stream, (st.st_mode & 0200) ? 0 : 1,
                       UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                       UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec),
                       UnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec),
                       static_cast<std::uint32_t>(st.st_size));
    } catch (...) {
    }
    std::remove(file.c_str());
  }
}

} // namespace zyarc
