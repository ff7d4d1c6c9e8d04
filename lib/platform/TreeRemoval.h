#pragma once

// Removing a folder tree where other users may be at work: the walk goes by
// descriptors (openat without following, unlinkat), so a link met at any
// depth, or swapped in while the walk runs, is removed as a link and never
// entered, and a folder of another user is left alone. The walk keeps its own
// stack, however deep the tree, and a bounded number of folders open.

#include <functional>
#include <string>

class QString;

namespace zy {

struct RemoveTreeOptions {
  // Entries whose names begin with "." stay, and so do the folders holding
  // them.
  bool keepHidden = false;
  // Called after an entry was listed as a folder and before it is opened,
  // with the descriptor of the folder it is in and its name.
  std::function<void(int parentFd, const std::string &name)> beforeDescend;
};

enum class TreeRemoval {
  Removed, // the folder and everything below it are gone
  Missing, // there was nothing of that name
  Partial, // some of it stays (kept, refused below, or could not be deleted)
  Refused, // not a folder of this user's own (a link, a file, another owner's)
};

// Deletes the folder and everything below it. Within a folder the sub-folders
// go first, then the other entries in the order listed, up to the first one
// that cannot be deleted.
TreeRemoval RemoveFolderTree(const std::string &path, const RemoveTreeOptions &options = {});
TreeRemoval RemoveFolderTree(const QString &path, const RemoveTreeOptions &options = {});

// RemoveFolderTree; true when nothing of that name is left.
bool RemoveTree(const QString &path);

} // namespace zy
