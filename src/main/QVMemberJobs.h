#pragma once

// Archive members extracted in the background. Each member copy (one target
// file in the temporary folder) has at most one extraction running; whoever
// asks for the same copy meanwhile (the thumbnail worker and the viewer, say)
// shares it. A job runs while someone holds a ticket for it: when the last
// ticket goes (the page changed, the user stopped it), the job stops and its
// partial file is removed. A copy already extracted in this run is reused.
// Every job reads the archive with a reader of its own, beside the shared
// archiver libraries of the window's thread. Safe on any thread.

#include <QHash>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

class TQVMemberJobs {
public:
  struct TJob;

  // A claim on one job. Dropping it (or Stop) gives up the claim.
  class TTicket {
  public:
    TTicket() = default;
    ~TTicket();
    TTicket(TTicket &&other) noexcept;
    TTicket &operator=(TTicket &&other) noexcept;
    TTicket(const TTicket &) = delete;
    TTicket &operator=(const TTicket &) = delete;

    bool IsValid() const { return bool(job_); }
    bool Done() const;
    // The extracted copy; empty while running or after a failure.
    QString Path() const;
    // Why the member could not be had, in the user's words; empty on success.
    QString Error() const;
    // Per mille of the work done, -1 while unknown.
    int Progress() const;
    const QString &Member() const;
    const QString &Archive() const;
    // Blocks until done, or until stopped() answers true (asked every few
    // milliseconds). True when the copy exists.
    bool Wait(const std::function<bool()> &stopped = {});
    void Stop();

  private:
    friend class TQVMemberJobs;
    explicit TTicket(std::shared_ptr<TJob> job);
    std::shared_ptr<TJob> job_;
  };

  static TQVMemberJobs &Instance();
  TQVMemberJobs();
  ~TQVMemberJobs();
  TQVMemberJobs(const TQVMemberJobs &) = delete;
  TQVMemberJobs &operator=(const TQVMemberJobs &) = delete;

  // Where the copy of a member is kept below the temporary folder; empty when
  // the member name could reach outside it.
  static QString MemberPath(const QString &tempDir, const QString &archive, const QString &member);

  // target when it is a copy already extracted (a plain file inside the
  // member's folder), else empty. Nothing is extracted.
  static QString KeptCopy(const QString &target, const QString &member);

  // Whether members of this archive are extracted here (its format has a
  // reader that may run beside the window's thread).
  static bool CanExtract(const QString &archive);

  // Starts the extraction of member into target (from MemberPath), or joins
  // the one running for target. A copy kept at target is answered at once,
  // unless again asks for a fresh one (a running job counts as fresh).
  TTicket Start(const QString &archive, const QString &member, const QString &target, bool again);

  // Remembers which member a target stands for, so that a list showing the
  // target can have it extracted later (Extract).
  void Announce(const QString &target, const QString &archive, const QString &member);
  bool IsAnnounced(const QString &target) const;
  // Extracts an announced target and waits for it: for worker threads.
  bool Extract(const QString &target, const std::function<bool()> &stopped);

  // Stops every job and waits for them (at exit, and for tests).
  void StopAll();

private:
  void Run(const std::shared_ptr<TJob> &job);
  void Finished(TJob *job);

  mutable std::mutex mutex_;
  QHash<QString, std::weak_ptr<TJob>> running_; // by target
  struct TMember {
    QString archive, member;
  };
  QHash<QString, TMember> announced_;
  QThreadPool pool_;
};
