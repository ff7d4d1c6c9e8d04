#pragma once

// Where the members of an extraction land, judged by what is on disk below
// the target folder: member paths that stay inside it, and links that lead
// only inside it, through whatever links earlier members left there.

#include <optional>
#include <string>
#include <vector>

namespace zyarc {

// A path cut at every "/", empty parts dropped.
std::vector<std::string> SplitPath(const std::string &p);

// The member path relative to the target folder, "." parts and doubled
// separators dropped; false for absolute paths, drive letters and paths with
// "..", which could reach outside it.
bool SafeRelativePath(const std::string &name, std::string &out);

// Whether every folder on the way to rel below root that already exists is a
// real folder, not a link, so that writing rel stays below root.
bool ParentsAreReal(const std::string &root, const std::string &rel);

// Where a link text leads when read in the folder fromDir (relative to root,
// "" for root itself): the place relative to root ("" for root) with every
// link met on disk followed. Nothing when it leads outside root, is
// absolute, or runs through too many links.
std::optional<std::string> ResolveLinkBelow(const std::string &root, const std::string &fromDir,
                                            const std::string &target);

// The link text that leads from the folder fromDir to the place resolved
// (both relative to root): ".." up the link's own folders, then names, so
// that no link extracted later can redirect it.
std::string RelativeLinkText(const std::string &fromDir, const std::string &resolved);

// The folder part of a relative path: "a/b" for "a/b/c", "" for "c".
std::string ParentOf(const std::string &rel);

} // namespace zyarc
