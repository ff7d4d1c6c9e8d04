#pragma once

// Records exchanged with the archiver backends. The member record keeps its
// packed 598-byte layout; text fields hold UTF-8. Most of its wider fields
// are misaligned: copy them, never bind a reference to one (the packed
// attribute makes the compiler refuse a non-const one).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zyarc {

// An opaque owner-window value; 0 is none. The archive core never looks
// inside it.
using TWindowHandle = std::uintptr_t;
// Archive handle of a backend, 0 when the backend refused the file.
using THArc = std::uintptr_t;
// 100 ns intervals since 1601-01-01 UTC.
using TFileTime = std::uint64_t;

inline constexpr std::size_t kArcPathMax = 513;

#pragma pack(push, 1)
struct __attribute__((packed)) TArchiveEntryInfo {
  std::uint32_t OriginalSize = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t Crc = 0;
  std::uint32_t Flag = 0;
  std::uint32_t OsType = 0;
  std::uint16_t Ratio = 0; // thousandths, 0 when unknown
  std::uint16_t Date = 0;  // DOS date, local time
  std::uint16_t Time = 0;  // DOS time, local time
  char FileName[kArcPathMax] = {};
  char Padding[3] = {};
  // First byte: 'd' folder, 'l' symbolic link, '-' anything else.
  char Attribute[8] = {};
  char Mode[8] = {}; // method text, e.g. "-lh5-" or "Stored"
  // Completed by the library layer after each find call.
  TFileTime WriteTime = 0;
  TFileTime AccessTime = 0;
  TFileTime CreateTime = 0;
  std::uint64_t OriginalSize64 = 0;
  std::uint64_t CompressedSize64 = 0;
};

// Progress record handed to the progress callback of an extraction.
struct __attribute__((packed)) TExtractingInfo {
  std::uint32_t FileSize = 0;
  std::uint32_t WriteSize = 0;
  char SourceFileName[kArcPathMax] = {};
  char Padding[3] = {};
  char DestFileName[kArcPathMax] = {};
};
#pragma pack(pop)

static_assert(sizeof(TArchiveEntryInfo) == 598);
static_assert(offsetof(TArchiveEntryInfo, FileName) == 26);
static_assert(offsetof(TArchiveEntryInfo, Mode) == 550);
static_assert(offsetof(TArchiveEntryInfo, OriginalSize64) == 582);
static_assert(offsetof(TExtractingInfo, DestFileName) == 524);

// Member record of the enumeration callback.
struct TEnumMemberInfo64 {
  std::string FileName;
  std::uint64_t OriginalSize = 0;
  TFileTime WriteTime = 0;
  bool IsDirectory = false;
};

// Progress states passed to the progress callback.
enum : int {
  kArcProgressBegin = 0,  // a member is about to be written
  kArcProgressMember = 1, // a member was written; both names are set
  kArcProgressEnd = 2     // the extraction is over
};

// Answers true to stop the extraction.
using TArcProgressProc = std::function<bool(int state, const TExtractingInfo &)>;
// Answers false to stop the extraction.
using TArcEnumMembersProc = std::function<bool(const TEnumMemberInfo64 &)>;

// Copies UTF-8 text into a fixed field, cut at a character boundary and
// NUL-terminated.
void CopyToField(const std::string &text, char *field, std::size_t size);

} // namespace zyarc
