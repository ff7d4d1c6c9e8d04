#pragma once

// The main window waiting for an archive member: the extraction runs in the
// background with its progress in status panel 0, Escape stops it, and the
// window goes on answering meanwhile. One member is followed at a time: a
// new one replaces the last (whose continuation is told it came to nothing).

#include "QVMemberJobs.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QShortcut;
class TFormMain;

class TQVMemberWait : public QObject {
  Q_OBJECT
public:
  // Gets the copy, or an empty path when the member could not be had (the
  // reason is then in status panel 0, with a beep), the user stopped it, or
  // it was no longer wanted.
  using TDone = std::function<void(const QString &path)>;

  // The window's one waiter, made on first use.
  static TQVMemberWait *Of(TFormMain *window);
  explicit TQVMemberWait(TFormMain *window);
  ~TQVMemberWait() override;

  // Follows the job; stillWanted is asked at every look at it, and once it
  // answers false the job is given up without a word.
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
  TQVMemberJobs::TTicket ticket_;
  std::function<bool()> wanted_;
  TDone done_;
  QString shown_;
};
