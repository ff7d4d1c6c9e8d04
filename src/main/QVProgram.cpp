#include "QVProgram.h"

#include "QVCommandLine.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "lib/platform/FontSubstitutes.h"
#include "lib/platform/SingleInstance.h"
#include "lib/platform/UserFolders.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM closes the main window as the user would (the close steps store
// the settings and the tree cache). The handler only writes a byte; the
// event loop does the rest.
class TTermSignal {
public:
  TTermSignal() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0)
      return;
    writeFd_ = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
      char byte = 0;
      if (::read(fds_[1], &byte, 1) < 0)
        return;
      requested_ = true;
      if (FormMain && FormMain->isVisible())
        FormMain->close();
      else
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = &TTermSignal::handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGTERM, &action, &previous_) == 0;
  }
  ~TTermSignal() {
    if (installed_)
      ::sigaction(SIGTERM, &previous_, nullptr);
    writeFd_ = -1;
    delete notifier_;
    if (fds_[0] >= 0) {
      ::close(fds_[0]);
      ::close(fds_[1]);
    }
  }
  // Whether the signal came (start-up then ends before the window shows).
  bool Requested() const { return requested_; }
  TTermSignal(const TTermSignal &) = delete;
  TTermSignal &operator=(const TTermSignal &) = delete;

private:
  static void handler(int) {
    const char byte = 1;
    if (writeFd_ >= 0) [[maybe_unused]]
      ssize_t n = ::write(writeFd_, &byte, 1);
  }

  static inline volatile int writeFd_ = -1;
  int fds_[2] = {-1, -1};
  QSocketNotifier *notifier_ = nullptr;
  struct sigaction previous_ = {};
  bool installed_ = false;
  bool requested_ = false;
};

} // namespace

bool AcquireSingleInstance(zy::SingleInstance &lock) {
  if (lock.tryAcquire())
    return true;
  // The plain message box: no window of the program exists to own it.
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8("Zy's PANDREL - 警告"),
                  QString::fromUtf8("既に起動されています。"), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("SingleInstanceWarning"));
  box.exec();
  return false;
}

int QVMainBlock(QApplication &app, const QStringList &arguments) {
  zy::InitLocale();
  // Nothing of the running instance is touched (not even its node on the
  // clipboard) before this process knows it is the only one.
  zy::SingleInstance lock(QString::fromLatin1(kInstanceLockName));
  if (!AcquireSingleInstance(lock))
    return 1;

  QVMainInitialization();
  QApplication::setApplicationDisplayName(QStringLiteral("Zy's PANDREL"));
  zy::InstallFontSubstitutes();
  const TQVCommandLine commandLine = ParseCommandLine(arguments);
  TTermSignal term;
  int rc = 0;
  {
    DM = new TDM(&app);
    FormMain = new TFormMain;
    if (FormMain->FormCreate(commandLine) && !term.Requested()) {
      FormMain->show();
      rc = app.exec();
    }
    delete FormMain;
    FormMain = nullptr;
    delete DM;
    DM = nullptr;
  }
  QVMainFinalization();
  lock.release();
  return rc;
}
