/*
 * Manages one Firebird attachment together with its idle prepared statements and the process-wide
 * count of attached files. create() and attach() first drop the current attachment; the file and
 * options are remembered, so connect() can attach again after a detach(). Statements go out
 * through acquireStatement and come back through releaseStatement with the generation they were
 * taken under, which tells whether their attachment is still the current one. detach() ends
 * transactions and idle statements before it lets go of the attachment.
 */
#include "FbDatabase.h"

#include "FbStatus.h"
#include "FbTransaction.h"
#include "lib/platform/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fbdb {
namespace {

constexpr size_t kMaxIdleStatements = 128;

// The key of the attached-files table. Links are resolved as far as the path exists, so a file not
// created yet gets a key too; if resolving fails, the name is used as given.
std::string Canonical(const std::string &file) {
  std::error_code ec;
  auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
  return ec ? file : path.string();
}

std::map<std::string, int> &AttachedFiles() {
  static std::map<std::string, int> files;
  return files;
}

// Builds a parameter block and hands its bytes to f.
template <typename Fill, typename Use> auto WithDpb(Fill &&fill, Use &&use) {
  FbStatus st;
  Firebird::IXpbBuilder *dpb =
      FbMaster()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
  try {
    fill(dpb, st);
    // The buffer belongs to the builder, so use() must be done with it before dispose().
    auto result = use(dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    return result;
  } catch (...) {
    dpb->dispose();
    throw;
  }
}

} // namespace

Firebird::IMaster *FbMaster() {
  // The lock folder has to be set up before the client library is first entered. If this throws,
  // the static stays uninitialised and the next call tries again.
  static Firebird::IMaster *master = [] {
    std::string why;
    if (!zy::InitFirebirdLockFolder(&why))
      throw FbError("no private folder for the database lock files: " + why);
    return Firebird::fb_get_master_interface();
  }();
  return master;
}

FbDatabase::FbDatabase() = default;

// No exception may leave a destructor, so a failed detach is swallowed. The loop walks a copy,
// which stays valid whatever forget() does to the set.
FbDatabase::~FbDatabase() {
  try {
    detach();
  } catch (...) {
  }
  for (FbTransaction *t : std::set<FbTransaction *>(transactions_))
    t->forget();
}

void FbDatabase::create(const std::string &file, const FbCreateOptions &o) {
  detach();
  FbCall([&] {
    FbStatus st;
    attachment_ = WithDpb(
        [&](Firebird::IXpbBuilder *dpb, FbStatus &s) {
          dpb->insertInt(&s, isc_dpb_page_size, int(o.pageSize));
          dpb->insertString(&s, isc_dpb_user_name, o.user.c_str());
          if (!o.password.empty())
            dpb->insertString(&s, isc_dpb_password, o.password.c_str());
          dpb->insertInt(&s, isc_dpb_sql_dialect, SQL_DIALECT_V6);
          dpb->insertString(&s, isc_dpb_set_db_charset, o.charset.c_str());
          dpb->insertString(&s, isc_dpb_lc_ctype, o.lcCtype.c_str());
        },
        [&](unsigned len, const unsigned char *buf) {
          return FbMaster()->getDispatcher()->createDatabase(&st, file.c_str(), len, buf);
        });
  });
  // Set only after success: a failed create leaves the earlier file and options for connect().
  // Page size and database charset matter only at creation and are not kept.
  file_ = file;
  options_ = FbAttachOptions{o.user, o.password, o.lcCtype};
  markAttached(file);
}

void FbDatabase::attach(const std::string &file, const FbAttachOptions &o) {
  detach();
  file_ = file;
  options_ = o;
  connect();
}

// Does nothing when already attached, so it can be called freely before work.
void FbDatabase::connect() {
  if (attachment_)
    return;
  if (file_.empty())
    throw FbError("no database file given");
  FbCall([&] {
    FbStatus st;
    attachment_ = WithDpb(
        [&](Firebird::IXpbBuilder *dpb, FbStatus &s) {
          dpb->insertString(&s, isc_dpb_user_name, options_.user.c_str());
          if (!options_.password.empty())
            dpb->insertString(&s, isc_dpb_password, options_.password.c_str());
          dpb->insertString(&s, isc_dpb_lc_ctype, options_.lcCtype.c_str());
        },
        [&](unsigned len, const unsigned char *buf) {
          return FbMaster()->getDispatcher()->attachDatabase(&st, file_.c_str(), len, buf);
        });
  });
  markAttached(file_);
}

void FbDatabase::detach() {
  if (!attachment_)
    return;
  for (FbTransaction *t : transactions_) {
    if (t->active()) {
      try {
        t->rollback();
      } catch (const FbError &) {
        t->forget();
      }
    }
  }
  // Idle statements are freed while their attachment still exists. Those in use elsewhere are
  // caught by the new generation when they come back.
  freeStatements();
  ++generation_;
  Firebird::IAttachment *att = attachment_;
  // Cleared before the call that can fail, so this object counts as detached even when detach()
  // throws.
  attachment_ = nullptr;
  // Uses the key stored at attach time, as the path might resolve differently by now. With two
  // objects on one file the count goes from 2 to 1 and the entry stays until the second detaches.
  if (auto it = AttachedFiles().find(canonical_); it != AttachedFiles().end() && --it->second <= 0)
    AttachedFiles().erase(it);
  canonical_.clear();
  try {
    FbCall([&] {
      FbStatus st;
      att->detach(&st); // releases the interface on success
    });
  } catch (...) {
    att->release();
    throw;
  }
}

bool FbDatabase::isAttachedInProcess(const std::string &file) {
  if (AttachedFiles().count(Canonical(file)) > 0)
    return true;
  // A hard link or another mount of the same file.
  struct stat target {};
  if (stat(file.c_str(), &target) != 0)
    return false;
  for (const auto &[path, count] : AttachedFiles()) {
    struct stat st {};
    // Device and inode together identify a file whatever its path.
    if (stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return true;
  }
  return false;
}

bool FbDatabase::isInUse(const std::string &file) {
  if (isAttachedInProcess(file))
    return true;
  // A file that cannot be opened for reading, such as a missing one, is reported as not in use.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // An exclusive request conflicts with shared locks as well, so a holder of either kind is
  // noticed; LOCK_NB makes it fail at once instead of waiting. Other errors do not count as in
  // use.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd); // also drops the probe's own lock
  return held;
}

void FbDatabase::requireConnected() const {
  if (!attachment_)
    throw FbError("database not connected");
}

void FbDatabase::markAttached(const std::string &file) {
  canonical_ = Canonical(file);
  ++AttachedFiles()[canonical_];
}

Firebird::IStatement *FbDatabase::acquireStatement(const std::string &sql,
                                                   Firebird::ITransaction *tra) {
  requireConnected();
  // A statement leaves the pool while in use, so two users of the same SQL never share one. tra
  // serves only a fresh prepare; a pooled statement is returned without it.
  if (auto it = idle_.find(sql); it != idle_.end()) {
    Firebird::IStatement *stmt = it->second;
    idle_.erase(it);
    return stmt;
  }
  return FbCall([&] {
    FbStatus st;
    return attachment_->prepare(&st, tra, 0, sql.c_str(), SQL_DIALECT_V6,
                                Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  });
}

void FbDatabase::releaseStatement(const std::string &sql, Firebird::IStatement *stmt,
                                  uint64_t generation) {
  // Taken under generation 3 and returned after a detach made it 4, a statement belongs to a
  // closed attachment: only its interface is released, and it must not enter the pool.
  if (generation != generation_ || !attachment_) {
    stmt->release();
    return;
  }
  if (idle_.size() >= kMaxIdleStatements) {
    // Drop an arbitrary idle one; the pool only saves preparing again.
    auto it = idle_.begin();
    Firebird::IStatement *old = it->second;
    idle_.erase(it);
    // This wrapper records errors instead of throwing, so a failed cleanup does not disturb the
    // caller. free() releases the interface only on success, hence the release() below.
    Firebird::CheckStatusWrapper st(FbMaster()->getStatus());
    old->free(&st);
    if (st.getState() & Firebird::IStatus::STATE_ERRORS)
      old->release();
    st.dispose();
  }
  idle_.emplace(sql, stmt);
}

void FbDatabase::freeStatements() {
  for (auto &[sql, stmt] : idle_) {
    Firebird::CheckStatusWrapper st(FbMaster()->getStatus());
    stmt->free(&st);
    if (st.getState() & Firebird::IStatus::STATE_ERRORS)
      stmt->release();
    st.dispose();
  }
  idle_.clear();
}

} // namespace fbdb
