/*
 * Follows one background job at a time by polling it from a timer. Follow takes the job with its
 * wanted test and its continuation, Poll shows the progress until the job ends, and Finish tidies
 * up and hands the result over. A set done_ is what marks a job as being followed, and it is
 * emptied before it is called, so a continuation runs once. WaitFor turns the same path into a
 * blocking call by running a local event loop until its continuation fires.
 */
#include "QVMemberWait.h"

#include "QVDBUnit.h"
#include "QVMain.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QShortcut>

TQVWaitJob::~TQVWaitJob() = default;

namespace {

// A member's extraction, as the waiter follows it.
class TMemberJob : public TQVWaitJob {
public:
  explicit TMemberJob(TQVMemberJobs::TTicket ticket) : ticket_(std::move(ticket)) {}
  bool Done() const override { return ticket_.Done(); }
  QString Result() const override { return ticket_.Path(); }
  QString Error() const override { return ticket_.Error(); }
  int Progress() const override { return ticket_.Progress(); }
  void Stop() override { ticket_.Stop(); }
  QString Running() const override {
    return QString::fromUtf8("%1 を展開しています...").arg(ticket_.Member());
  }
  QString Stopped() const override {
    return QString::fromUtf8("%1 の展開を中止しました。").arg(ticket_.Member());
  }

private:
  TQVMemberJobs::TTicket ticket_;
};

} // namespace

TQVMemberWait *TQVMemberWait::Of(TFormMain *window) {
  if (auto *w = window->findChild<TQVMemberWait *>(QString(), Qt::FindDirectChildrenOnly))
    return w;
  // The window is the parent, so the next call finds this waiter among its direct children, and
  // the waiter goes with the window.
  return new TQVMemberWait(window);
}

TQVMemberWait::TQVMemberWait(TFormMain *window)
    : QObject(window), window_(window),
      escape_(new QShortcut(QKeySequence(Qt::Key_Escape), window)) {
  escape_->setContext(Qt::WindowShortcut);
  // Enabled only while a job is followed; at other times the window's Escape key is left alone.
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, &TQVMemberWait::Stop);
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &TQVMemberWait::Poll);
}

TQVMemberWait::~TQVMemberWait() {
  // A command waiting in WaitFor gets its answer.
  timer_.stop();
  if (TDone done = std::exchange(done_, nullptr))
    done(QString());
}

void TQVMemberWait::Follow(std::unique_ptr<TQVWaitJob> job, std::function<bool()> stillWanted,
                           TDone done) {
  // The one followed before comes to nothing; it goes only after the new
  // job is held, so that a member wanted by both goes on being extracted.
  std::unique_ptr<TQVWaitJob> old = std::move(job_);
  if (TDone previous = std::exchange(done_, nullptr))
    previous(QString());
  job_ = std::move(job);
  wanted_ = std::move(stillWanted);
  done_ = std::move(done);
  shown_.clear();
  escape_->setEnabled(true);
  timer_.start();
  old.reset();
  // Looked at once instead of after the first interval: a job that is already done runs its
  // continuation before Follow returns.
  Poll();
}

void TQVMemberWait::Follow(TQVMemberJobs::TTicket ticket, std::function<bool()> stillWanted,
                           TDone done) {
  Follow(std::make_unique<TMemberJob>(std::move(ticket)), std::move(stillWanted), std::move(done));
}

void TQVMemberWait::Stop() {
  if (!done_)
    return;
  const QString stopped = job_->Stopped(); // a stopped job may forget its name
  job_->Stop();
  window_->SetStatusText(stopped);
  // Finish clears only a text that still equals shown_, so the message just set stays.
  Finish(QString());
}

void TQVMemberWait::Poll() {
  if (!done_)
    return;
  // An empty wanted_ means the job is always wanted. This is asked before Done, so a finished job
  // nobody wants gives an empty result.
  if (wanted_ && !wanted_()) {
    Finish(QString());
    return;
  }
  if (job_->Done()) {
    const QString result = job_->Result();
    if (result.isEmpty())
      window_->SetStatusText(job_->Error(), true);
    Finish(result);
    return;
  }
  const int permille = job_->Progress();
  QString text = job_->Running();
  // An unknown progress shows no per cent at all; 437 per mille shows as 43%.
  if (permille >= 0)
    text += QStringLiteral(" %1%").arg(permille / 10);
  text += QString::fromUtf8("（Esc キーで中止）");
  // The panel is compared too, so a text put there by something else gives way to the progress at
  // the next look.
  if (text != shown_ || window_->StatusPanel0->text() != text) {
    shown_ = text;
    window_->SetStatusText(text);
  }
}

void TQVMemberWait::Finish(const QString &result) {
  timer_.stop();
  escape_->setEnabled(false);
  // The progress goes with the work; what was said since stays.
  if (!shown_.isEmpty() && window_->StatusPanel0->text() == shown_)
    window_->SetStatusText(QString());
  shown_.clear();
  // The job outlives its continuation, which may still ask it for more.
  const std::unique_ptr<TQVWaitJob> job = std::move(job_);
  wanted_ = nullptr;
  // The members are already reset here, so the continuation may itself call Follow with a new job.
  if (TDone done = std::exchange(done_, nullptr))
    done(result);
}

QString TQVMemberWait::WaitFor(TFormMain *window, const QString &archive, const QString &member,
                               bool again) {
  if (!TQVMemberJobs::CanExtract(archive)) {
    const QString path = DM->ExtractArchive(archive, member, again);
    if (path.isEmpty())
      window->SetStatusText(QVMessage(65103, {member}), true);
    return path;
  }
  TQVMemberJobs::TTicket ticket =
      TQVMemberJobs::Instance().Start(archive, member, DM->MemberPath(archive, member), again);
  if (ticket.Done()) {
    if (ticket.Path().isEmpty())
      window->SetStatusText(ticket.Error(), true);
    return ticket.Path();
  }
  QEventLoop loop;
  QString result;
  bool finished = false;
  // Captured by value, it turns null once the loop is gone, and the continuation then leaves the
  // locals it holds by reference untouched.
  QPointer<QEventLoop> alive(&loop);
  Of(window)->Follow(std::move(ticket), {}, [&, alive](const QString &path) {
    if (!alive)
      return;
    result = path;
    finished = true;
    loop.quit();
  });
  // Follow may have run the continuation already, and a quit() sent before exec() does not end it:
  // the loop would wait on with no job left.
  if (!finished)
    loop.exec();
  return result;
}
