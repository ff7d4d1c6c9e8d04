#pragma once

// File routines of the archive layer.

#include "ArcRecords.h"

#include <cstdint>
#include <string>

namespace zyarc {

// Whether the volume of a path keeps named (alternate) data streams. No
// Linux file system has them: always false.
bool SupportsNamedStreams(const std::string &path);

// Copies Size bytes of Source into a new file Target (never replacing one)
// and gives it the times. Nothing happens when Source cannot be opened or
// Target exists; a failed read, write or time setting throws std::system_error.
void CopyFileToStream(const std::string &source, const std::string &target,
                      std::uint32_t attributes, TFileTime writeTime, TFileTime accessTime,
                      TFileTime createTime, std::uint32_t size);

// Every character equal to the separator's first becomes ":", and the
// separator's second directly after it becomes the character of code 5.
std::string MakeStreamName(const std::string &name, const std::string &separator);

// DOS date and time read as local time, as a UTC file time; 0 and 0 give 0.
bool DosDateTimeToUtcFileTime(std::uint16_t date, std::uint16_t time, TFileTime &fileTime);

// Unix time (seconds, nanoseconds) and file time, both ways.
TFileTime UnixToFileTime(std::int64_t sec, long nsec);
std::int64_t FileTimeToUnix(TFileTime t, long *nsec = nullptr);

// Folder and name joined by one "/".
std::string JoinPath(const std::string &folder, const std::string &name);

} // namespace zyarc
