#pragma once

// The archive member list of 50,000 members against `bsdtar -tf`, each
// figure from a fresh process.

#include <string>

// The flag that starts this program as one measured child.
inline constexpr const char *kMemberListChildFlag = "--member-list-child";

// A child's figures: "<CPU ms> <wall ms> <longest event-loop wait ms>".
int MemberListChild(int argc, char **argv);
// The archives are made once in dataDir; self is this program's path.
int MemberListBench(const char *self, const std::string &dataDir, int runs);
// The main list of 20,000 scraps filled with its columns fitted and not.
int MainListBench(const char *self, int runs);
