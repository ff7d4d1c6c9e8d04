#include "QVMemberWait.h"

#include "QVDBUnit.h"
#include "QVMain.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QShortcut>

TQVMemberWait *TQVMemberWait::Of(TFormMain *window) {
  if (auto *w = window->findChild<TQVMemberWait *>(QString(), Qt::FindDirectChildrenOnly))
    return w;
  return new TQVMemberWait(window);
}

TQVMemberWait::TQVMemberWait(TFormMain *window)
    : QObject(window), window_(window),
      escape_(new QShortcut(QKeySequence(Qt::Key_Escape), window)) {
  escape_->setContext(Qt::WindowShortcut);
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

void TQVMemberWait::Follow(TQVMemberJobs::TTicket ticket, std::function<bool()> stillWanted,
                           TDone done) {
  // The one followed before comes to nothing; its claim goes only after the
  // new ticket holds the job, so the same member goes on being extracted.
  if (TDone previous = std::exchange(done_, nullptr)) {
    TQVMemberJobs::TTicket old = std::move(ticket_);
    previous(QString());
  }
  ticket_ = std::move(ticket);
  wanted_ = std::move(stillWanted);
  done_ = std::move(done);
  shown_.clear();
  escape_->setEnabled(true);
  timer_.start();
  Poll();
}

void TQVMemberWait::Stop() {
  if (!done_)
    return;
  const QString member = ticket_.Member();
  ticket_.Stop();
  window_->SetStatusText(QString::fromUtf8("%1 の展開を中止しました。").arg(member));
  Finish(QString());
}

void TQVMemberWait::Poll() {
  if (!done_)
    return;
  if (wanted_ && !wanted_()) {
    Finish(QString());
    return;
  }
  if (ticket_.Done()) {
    const QString path = ticket_.Path();
    if (path.isEmpty())
      window_->SetStatusText(ticket_.Error(), true);
    else if (window_->StatusPanel0->text() == shown_)
      window_->SetStatusText(QString());
    Finish(path);
    return;
  }
  const int permille = ticket_.Progress();
  QString text = QString::fromUtf8("%1 を展開しています...").arg(ticket_.Member());
  if (permille >= 0)
    text += QStringLiteral(" %1%").arg(permille / 10);
  text += QString::fromUtf8("（Esc キーで中止）");
  if (text != shown_ || window_->StatusPanel0->text() != text) {
    shown_ = text;
    window_->SetStatusText(text);
  }
}

void TQVMemberWait::Finish(const QString &path) {
  timer_.stop();
  escape_->setEnabled(false);
  ticket_ = TQVMemberJobs::TTicket();
  wanted_ = nullptr;
  if (TDone done = std::exchange(done_, nullptr))
    done(path);
}

QString TQVMemberWait::WaitFor(TFormMain *window, const QString &archive, const QString &member,
                               bool again) {
  if (!TQVMemberJobs::CanExtract(archive))
    return DM->ExtractArchive(archive, member, again);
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
  QPointer<QEventLoop> alive(&loop);
  Of(window)->Follow(std::move(ticket), {}, [&, alive](const QString &path) {
    if (!alive)
      return;
    result = path;
    finished = true;
    loop.quit();
  });
  if (!finished)
    loop.exec();
  return result;
}
