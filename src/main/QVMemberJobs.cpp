/*
 * Extracts archive members on a thread pool and lets callers that want the same target share one
 * job. Start answers with a ticket, either on a job that is done from the outset (a kept copy or a
 * refusal) or on a running one found through running_. The pool thread stores the result under the
 * job's mutex, wakes the waiters and then takes the job out of running_. Where both locks are
 * held, mutex_ is taken before the job's mutex.
 */
#include "QVMemberJobs.h"

#include "QVMemberCache.h"
#include "lib/archive/ArcBackend.h"
#include "lib/archive/ArcMemberExtract.h"
#include "lib/platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <sys/stat.h>

// The strings are fixed before the job is shared and are read without a lock. After that, claims,
// done, ok and error belong to mutex, while cancel and permille are atomic because the extraction
// callback and Progress use them without it.
struct TQVMemberJobs::TJob {
  QString archive, member, target, folder;
  std::mutex mutex;
  std::condition_variable changed;
  int claims = 0;
  bool done = false, ok = false;
  QString error;
  std::atomic<bool> cancel{false};
  std::atomic<int> permille{-1};
};

namespace {

std::string LocalName(const QString &path) {
  return QFile::encodeName(path).toStdString();
}

QString ErrorText(int code, const TQVMemberJobs::TJob &job, const std::string &detail) {
  const QString why = QString::fromUtf8(detail.c_str());
  switch (code) {
  case zyarc::kArcErrNoFile:
    return QString::fromUtf8("アーカイブ ファイル（%1）が見つかりません。").arg(job.archive);
  case zyarc::kArcErrNotArchive:
    return QString::fromUtf8("アーカイブ ファイル（%1）を書庫として読めません。").arg(job.archive);
  case zyarc::kArcErrNoMatch:
    // Both names go into one arg call; chained calls would also replace a %2 that stands in the
    // archive's own name.
    return QString::fromUtf8("アーカイブ ファイル（%1）に %2 がありません。")
        .arg(job.archive, job.member);
  case zyarc::kArcErrPassword:
    return QString::fromUtf8("%1 はパスワードで保護されているため展開できません。").arg(job.member);
  case zyarc::kArcErrUnsafePath:
    return QString::fromUtf8("%1 は一時展開先の外を指すため展開できません。").arg(job.member);
  case zyarc::kArcErrAborted:
    return QString::fromUtf8("%1 の展開を中止しました。").arg(job.member);
  case zyarc::kArcErrWrite:
    return QString::fromUtf8("%1 を一時展開先に書き込めません（%2）。").arg(job.member, why);
  default:
    return QString::fromUtf8("アーカイブ ファイル（%1）から %2 を展開できません（%3）。")
        .arg(job.archive, job.member, why);
  }
}

// The folder the member's copy goes into, made when missing; a link in its
// place is refused.
bool MakeRootFolder(const QString &tempDir, const QString &folder) {
  if (!zy::EnsurePrivateFolder(tempDir))
    return false;
  const std::string local = LocalName(folder);
  // The result is not checked, since mkdir also fails when the folder is already there. lstat
  // decides for both cases and does not follow a link.
  mkdir(local.c_str(), 0700);
  struct stat st;
  return lstat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// ---- tickets

TQVMemberJobs::TTicket::TTicket(std::shared_ptr<TJob> job) : job_(std::move(job)) {}

TQVMemberJobs::TTicket::~TTicket() {
  Stop();
}

// The claim moves along uncounted: other is left empty, so its destructor gives nothing up.
TQVMemberJobs::TTicket::TTicket(TTicket &&other) noexcept : job_(std::move(other.job_)) {}

TQVMemberJobs::TTicket &TQVMemberJobs::TTicket::operator=(TTicket &&other) noexcept {
  if (this != &other) {
    Stop();
    job_ = std::move(other.job_);
  }
  return *this;
}

void TQVMemberJobs::TTicket::Stop() {
  if (!job_)
    return;
  {
    std::lock_guard lock(job_->mutex);
    // Counted under the lock that joining takes, so a newcomer either raises claims first or sees
    // cancel set and does not join. With two tickets the first Stop leaves 1 and the job runs on;
    // the second reaches 0 and cancels it.
    if (--job_->claims <= 0 && !job_->done)
      job_->cancel = true;
  }
  job_.reset();
}

bool TQVMemberJobs::TTicket::Done() const {
  if (!job_)
    return true;
  std::lock_guard lock(job_->mutex);
  return job_->done;
}

QString TQVMemberJobs::TTicket::Path() const {
  if (!job_)
    return {};
  std::lock_guard lock(job_->mutex);
  return job_->done && job_->ok ? job_->target : QString();
}

QString TQVMemberJobs::TTicket::Error() const {
  if (!job_)
    return {};
  std::lock_guard lock(job_->mutex);
  return job_->error;
}

int TQVMemberJobs::TTicket::Progress() const {
  return job_ ? job_->permille.load() : -1;
}

// The reference points into the job and holds only as long as this ticket keeps it.
const QString &TQVMemberJobs::TTicket::Member() const {
  static const QString none;
  return job_ ? job_->member : none;
}

const QString &TQVMemberJobs::TTicket::Archive() const {
  static const QString none;
  return job_ ? job_->archive : none;
}

bool TQVMemberJobs::TTicket::Wait(const std::function<bool()> &stopped) {
  if (!job_)
    return false;
  std::unique_lock lock(job_->mutex);
  for (;;) {
    // The timeout exists only to ask stopped again. It is asked with the mutex released, so it may
    // query this ticket and does not hold up the worker's result. Giving up here keeps the claim:
    // the job runs on until the ticket is stopped or dropped.
    if (job_->changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return job_->done; }))
      return job_->ok;
    lock.unlock();
    if (stopped && stopped())
      return false;
    lock.lock();
  }
}

// ---- jobs

TQVMemberJobs &TQVMemberJobs::Instance() {
  static TQVMemberJobs jobs;
  return jobs;
}

TQVMemberJobs::TQVMemberJobs() {
  // The thumbnail workers hold two jobs at most; the viewer and the commands
  // that need a member must never queue behind them.
  pool_.setMaxThreadCount(8);
}

TQVMemberJobs::~TQVMemberJobs() {
  StopAll();
}

QString TQVMemberJobs::MemberPath(const QString &tempDir, const QString &archive,
                                  const QString &member) {
  if (tempDir.isEmpty() || archive.isEmpty() || !IsSafeMemberName(member))
    return {};
  return MemberCacheFolder(tempDir, archive) + QLatin1Char('/') + member;
}

namespace {
// The member's folder of a target made by MemberPath; empty when it is none.
QString FolderOf(const QString &target, const QString &member) {
  // For target /t/a.zip-1f/x/y.txt and member x/y.txt, cut is 19 - 7 - 1 = 11, which leaves
  // /t/a.zip-1f.
  const qsizetype cut = target.size() - member.size() - 1;
  return cut > 0 && target.endsWith(QLatin1Char('/') + member) ? target.left(cut) : QString();
}
} // namespace

QString TQVMemberJobs::KeptCopy(const QString &target, const QString &member) {
  const QString folder = FolderOf(target, member);
  return !folder.isEmpty() && IsFileInsideFolder(target, folder) ? target : QString();
}

bool TQVMemberJobs::CanExtract(const QString &archive) {
  zyarc::TArcDialect dialect;
  return zyarc::MemberReaderDialect(LocalName(archive), dialect);
}

TQVMemberJobs::TTicket TQVMemberJobs::Start(const QString &archive, const QString &member,
                                            const QString &target, bool again) {
  auto job = std::make_shared<TJob>();
  job->archive = archive;
  job->member = member;
  job->target = target;
  job->claims = 1;
  job->folder = FolderOf(target, member);
  // Answers without the pool: the job never enters running_, so no other thread knows it and no
  // lock is needed.
  auto finish = [&](bool ok, const QString &error) {
    job->done = true;
    job->ok = ok;
    job->error = error;
    return TTicket(job);
  };
  if (job->folder.isEmpty() || !IsSafeMemberName(member))
    return finish(false, ErrorText(zyarc::kArcErrUnsafePath, *job, {}));
  // A live job for the target, claimed; called with mutex_ held.
  auto joinRunning = [&]() -> std::shared_ptr<TJob> {
    if (std::shared_ptr<TJob> running = running_.value(target).lock()) {
      std::lock_guard jobLock(running->mutex);
      if (!running->done && !running->cancel) {
        ++running->claims;
        return running;
      }
    }
    return {};
  };
  {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<TJob> running = joinRunning())
      return TTicket(running);
  }
  // Asked only after looking for a running job, because the check sees the kind and place of a
  // file, not whether it is complete.
  if (!again && IsFileInsideFolder(target, job->folder))
    return finish(true, {});
  zyarc::TArcDialect dialect;
  if (!zyarc::MemberReaderDialect(LocalName(archive), dialect))
    return finish(false, ErrorText(zyarc::kArcErrNotArchive, *job, {}));
  if (!MakeRootFolder(QFileInfo(job->folder).path(), job->folder))
    return finish(false, ErrorText(zyarc::kArcErrWrite, *job, "no folder"));
  {
    // The viewer and a thumbnail worker ask for one member at once: whoever
    // comes second while the checks above ran joins the first one's job.
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<TJob> running = joinRunning())
      return TTicket(running);
    running_.insert(target, job);
  }
  // The lambda holds a share of the job, so it outlives its tickets; running_ has only a weak
  // pointer.
  pool_.start([this, job, dialect] {
    std::string detail;
    const int rc = zyarc::ExtractMemberFile(
        dialect, LocalName(job->archive), job->member.toStdString(), LocalName(job->folder),
        [&job](const zyarc::TMemberProgress &p) {
          // 512 of 2048 bytes give 250. A member of unknown or zero size stays at -1, and writing
          // more than the stated size stays at 1000.
          if (p.memberSize > 0)
            job->permille = int(std::min<std::uint64_t>(1000, p.written * 1000 / p.memberSize));
          return job->cancel.load();
        },
        detail);
    // The copy must be a plain file inside the folder, whatever the archive held.
    const bool ok = rc == 0 && IsFileInsideFolder(job->target, job->folder);
    {
      std::lock_guard lock(job->mutex);
      job->done = true;
      job->ok = ok;
      if (!ok)
        job->error = ErrorText(rc == 0 ? zyarc::kArcErrUnsafePath : rc, *job, detail);
    }
    job->changed.notify_all();
    // Comes after the job's mutex is released, to keep the lock order. A Start in between finds
    // the job done and goes on to the kept copy.
    Finished(job.get());
  });
  TTicket ticket(job);
  return ticket;
}

void TQVMemberJobs::Finished(TJob *job) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(job->target);
  // The entry may already belong to a newer job for this target, started after this one was
  // cancelled; that entry stays.
  if (it != running_.end() && it->lock().get() == job)
    running_.erase(it);
}

void TQVMemberJobs::Announce(const QString &target, const QString &archive, const QString &member) {
  if (target.isEmpty())
    return;
  std::lock_guard lock(mutex_);
  announced_.insert(target, {archive, member});
}

bool TQVMemberJobs::IsAnnounced(const QString &target) const {
  std::lock_guard lock(mutex_);
  return announced_.contains(target);
}

bool TQVMemberJobs::Extract(const QString &target, const std::function<bool()> &stopped) {
  TMember m;
  {
    std::lock_guard lock(mutex_);
    auto it = announced_.constFind(target);
    if (it == announced_.constEnd())
      return false;
    // Copied out so that mutex_ is free again before Start, which locks it itself.
    m = *it;
  }
  TTicket ticket = Start(m.archive, m.member, target, false);
  return ticket.Wait(stopped);
}

void TQVMemberJobs::StopAll() {
  {
    std::lock_guard lock(mutex_);
    for (const std::weak_ptr<TJob> &weak : std::as_const(running_))
      if (std::shared_ptr<TJob> job = weak.lock())
        job->cancel = true;
  }
  // Waits without mutex_, which each ending job needs in Finished; holding it here would deadlock.
  pool_.waitForDone();
}
