#pragma once

// Exceptions of the archive layer. Messages are UTF-8 and shown to the user
// as they stand.

#include <stdexcept>
#include <string>

namespace zyarc {

class EArchiver : public std::runtime_error {
public:
  explicit EArchiver(const std::string &msg) : std::runtime_error(msg) {}
};

// The library of a format is not there.
class ENoArchiverDLL : public EArchiver {
public:
  using EArchiver::EArchiver;
};

// A library lacks a required entry point.
class EEntryNotFound : public EArchiver {
public:
  using EArchiver::EArchiver;
};

// A self-extracting archive needs a module file that is missing.
class ESfxNoRequiredFile : public EArchiver {
public:
  using EArchiver::EArchiver;
};

// Replaces %0:s, %1:s, ... in a message pattern by the arguments.
std::string FormatArcMessage(const std::string &pattern,
                             std::initializer_list<std::string> args);

} // namespace zyarc
