#include "TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

namespace {

// Folders held open at once; deeper walks close the shallowest and open them
// again, checked to be the same folder, on the way back.
constexpr size_t kMaxOpenFolders = 48;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Frame {
  std::string name; // in the folder above
  int fd = -1;      // -1 while closed to stay within the bound
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> folders, others;
  size_t next = 0;      // the next of folders to descend into
  bool complete = true; // nothing below was kept or left
};

// Opens a sub-folder without following a link; it must be this user's. On
// failure, -1 with errno (ELOOP/ENOTDIR: not a folder, EPERM: another
// user's).
int openOwnFolder(int parent, const char *name, struct stat *st) {
  const int fd = ::openat(parent, name, kFolderFlags);
  if (fd < 0)
    return -1;
  if (::fstat(fd, st) != 0 || st->st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

class Walk {
public:
  explicit Walk(const RemoveTreeOptions &options) : options_(options) {}
  ~Walk() {
    for (Frame &f : stack_)
      if (f.fd >= 0)
        ::close(f.fd);
  }

  // Empties the folder open as fd (closed here); true when nothing stays in
  // it.
  bool Run(int fd, const struct stat &st) {
    push(Frame{{}, fd, st.st_dev, st.st_ino, {}, {}, 0, true});
    for (;;) {
      if (stack_.back().fd < 0 && !reopen())
        return false;
      Frame &top = stack_.back();
      if (top.next < top.folders.size()) {
        const std::string name = top.folders[top.next++]; // the stack may grow
        descend(top, name);
        continue;
      }
      removeOthers(top);
      if (stack_.size() == 1)
        return top.complete;
      if (!pop())
        return false;
    }
  }

private:
  void push(Frame frame) {
    if (open_ >= kMaxOpenFolders)
      for (size_t i = 1; i < stack_.size(); ++i)
        if (stack_[i].fd >= 0) {
          ::close(std::exchange(stack_[i].fd, -1));
          --open_;
          break;
        }
    list(frame);
    stack_.push_back(std::move(frame));
    ++open_;
  }

  void list(Frame &f) {
    const int copy = ::dup(f.fd);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
      if (copy >= 0)
        ::close(copy);
      f.complete = false;
      return;
    }
    while (const dirent *e = ::readdir(dir)) {
      const char *name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        continue;
      if (options_.keepHidden && name[0] == '.') {
        f.complete = false;
        continue;
      }
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        folder = ::fstatat(f.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      (folder ? f.folders : f.others).emplace_back(name);
    }
    ::closedir(dir);
  }

  void descend(Frame &parent, const std::string &name) {
    if (options_.beforeDescend)
      options_.beforeDescend(parent.fd, name);
    struct stat st {};
    const int fd = openOwnFolder(parent.fd, name.c_str(), &st);
    if (fd >= 0) {
      push(Frame{name, fd, st.st_dev, st.st_ino, {}, {}, 0, true});
      return;
    }
    // Swapped for a link or a file since it was listed: removed as what it
    // is now, never entered.
    if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent.fd, name.c_str(), 0) == 0)
      return;
    if (errno != ENOENT)
      parent.complete = false;
  }

  // The folder's entries other than sub-folders, in the order listed.
  static void removeOthers(Frame &f) {
    for (const std::string &name : f.others)
      if (::unlinkat(f.fd, name.c_str(), 0) != 0 && errno != ENOENT) {
        f.complete = false;
        return;
      }
  }

  // Closes the emptied top folder and removes it from the one above. False
  // when the walk cannot go on.
  bool pop() {
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    ::close(done.fd);
    --open_;
    if (stack_.back().fd < 0 && !reopen())
      return false;
    Frame &parent = stack_.back();
    if (!done.complete || ::unlinkat(parent.fd, done.name.c_str(), AT_REMOVEDIR) != 0)
      parent.complete = false;
    return true;
  }

  // Opens the closed folders down to the top again, each from the one above,
  // keeping only the deepest open. Each must be the folder it was: one put in
  // its place since is not entered, and the walk ends.
  bool reopen() {
    const size_t top = stack_.size() - 1;
    const size_t keepFrom = top >= kMaxOpenFolders - 1 ? top - (kMaxOpenFolders - 2) : 1;
    for (size_t i = 1; i <= top; ++i) {
      Frame &f = stack_[i];
      if (f.fd < 0) {
        struct stat st {};
        f.fd = openOwnFolder(stack_[i - 1].fd, f.name.c_str(), &st);
        if (f.fd < 0)
          return false;
        ++open_;
        if (st.st_dev != f.dev || st.st_ino != f.ino)
          return false;
      }
      if (i - 1 >= 1 && i - 1 < keepFrom && stack_[i - 1].fd >= 0) {
        ::close(std::exchange(stack_[i - 1].fd, -1));
        --open_;
      }
    }
    return true;
  }

  const RemoveTreeOptions &options_;
  std::vector<Frame> stack_;
  size_t open_ = 0;
};

} // namespace

TreeRemoval RemoveFolderTree(const std::string &given, const RemoveTreeOptions &options) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string parentPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : path.substr(0, slash);
  if (base.empty() || base == "." || base == "..")
    return TreeRemoval::Refused;

  const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    return errno == ENOENT ? TreeRemoval::Missing : TreeRemoval::Refused;
  struct stat st {};
  const int fd = openOwnFolder(parent, base.c_str(), &st);
  if (fd < 0) {
    const int why = errno;
    ::close(parent);
    return why == ENOENT ? TreeRemoval::Missing : TreeRemoval::Refused;
  }
  bool removed = Walk(options).Run(fd, st); // closes fd
  if (removed) {
    // Still the folder that was emptied, not one put in its place.
    struct stat now {};
    removed = ::fstatat(parent, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
              now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
              ::unlinkat(parent, base.c_str(), AT_REMOVEDIR) == 0;
  }
  ::close(parent);
  return removed ? TreeRemoval::Removed : TreeRemoval::Partial;
}

TreeRemoval RemoveFolderTree(const QString &path, const RemoveTreeOptions &options) {
  if (path.isEmpty())
    return TreeRemoval::Refused;
  return RemoveFolderTree(QFile::encodeName(QDir::cleanPath(path)).toStdString(), options);
}

bool RemoveTree(const QString &path) {
  const TreeRemoval r = RemoveFolderTree(path);
  return r == TreeRemoval::Removed || r == TreeRemoval::Missing;
}

} // namespace zy
