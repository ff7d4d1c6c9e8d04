#pragma once

// The main window waiting for work done in the background for it: an
// archive member being extracted, a large text being read. The work's
// progress shows in status panel 0, Escape stops it, and the window goes on
// answering meanwhile. One piece of work is followed at a time: a new one
// replaces the last (whose continuation is told it came to nothing).

#include "QVMemberJobs.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QShortcut;
class TFormMain;

// Work that the waiter follows.
class TQVWaitJob {
public:
  virtual ~TQVWaitJob();
  virtual bool Done() const = 0;
  // After Done: what the continuation gets (the member's copy, the text's
  // file); empty when the work failed, and Error then says why.
  virtual QString Result() const = 0;
  virtual QString Error() const = 0;
  // Per mille of the work done, -1 while unknown.
  virtual int Progress() const = 0;
  virtual void Stop() = 0;
  // The status while it runs (the per cent and the hint at Escape follow)
  // and after the user stopped it.
  virtual QString Running() const = 0;
  virtual QString Stopped() const = 0;
};

class TQVMemberWait : public QObject {
  Q_OBJECT
public:
  // Gets the job's result, or an empty text when the job failed (the reason
  // is then in status panel 0, with a beep), the user stopped it, or it was
  // no longer wanted.
  using TDone = std::function<void(const QString &path)>;

  // The window's one waiter, made on first use.
  static TQVMemberWait *Of(TFormMain *window);
  explicit TQVMemberWait(TFormMain *window);
  ~TQVMemberWait() override;

  // Follows the job; stillWanted is asked at every look at it, and once it
  // answers false the job is given up without a word. The job goes when it
  // is done with, after its continuation ran.
  void Follow(std::unique_ptr<TQVWaitJob> job, std::function<bool()> stillWanted, TDone done);
  // Follows a member's extraction.
  void Follow(TQVMemberJobs::TTicket ticket, std::function<bool()> stillWanted, TDone done);
  bool IsActive() const { return bool(done_); }
  // Stops following, as Escape does: the status says so.
  void Stop();
  // Gives up without a word (the window moved on to something else).
  void Drop() { Finish(QString()); }

  // For commands that need the file itself: the member's copy, extracted
  // while a local event loop runs; empty when it could not be had (said in
  // status panel 0) or the user stopped it. Formats without a reader of
  // their own are extracted by the data module, as before.
  static QString WaitFor(TFormMain *window, const QString &archive, const QString &member,
                         bool again = false);

  // How often the job is looked at.
  static constexpr int kPollMs = 50;

private:
  void Poll();
  void Finish(const QString &path);

  TFormMain *window_;
  QTimer timer_;
  QShortcut *escape_;
  std::unique_ptr<TQVWaitJob> job_;
  std::function<bool()> wanted_;
  TDone done_;
  QString shown_;
};
