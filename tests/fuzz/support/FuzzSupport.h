#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers shared by the fuzz targets. The same target source is built twice:
// with libFuzzer for `make fuzz`, and with ReplayMain.cpp as an ordinary test
// that runs every input of the target's corpus once.
namespace zyfuzz {

// A private folder for this process, made on first use. XDG_* and TMPDIR
// point below it, so a target never touches the user's own files.
const std::string &tempDir();

// Writes the input to a fresh file of tempDir() ending in `suffix` and
// returns its path. The previous file written by this call is removed.
std::string writeTempFile(const uint8_t *data, size_t size, const std::string &suffix = "");

// Removes everything below `dir` (never following symlinks) and makes it anew.
void resetDir(const std::string &dir);

// Makes the one QApplication of the process on the offscreen platform
// (only in targets registered with QT).
void initQt();

} // namespace zyfuzz
