#include "QVProgram.h"

#include "QVBookMarkForm.h"
#include "QVCommandLine.h"
#include "QVDBSetting.h"
#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVEditTag.h"
#include "QVFindItem.h"
#include "QVMain.h"
#include "QVOption.h"
#include "QVPageProp.h"
#include "QVSortItem.h"
#include "QVStepRunner.h"
#include "QVWebSandbox.h"
#include "lib/platform/AltKeyFilter.h"
#include "lib/platform/FontSubstitutes.h"
#include "lib/platform/SingleInstance.h"
#include "lib/platform/UserFolders.h"
#include "lib/platform/WindowActivation.h"
#include "lib/viewers/WebEngineSwitches.h"
#include "lib/zy/ZyTitleRoom.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTranslator>

#include <utility>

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
      // A question on the screen is answered with none of its buttons, so
      // that start-up or the command asking it ends; then the window closes.
      if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        dialog->done(0);
      QMetaObject::invokeMethod(
          qApp,
          [] {
            if (FormMain && FormMain->isVisible())
              FormMain->close();
          },
          Qt::QueuedConnection);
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
  zy::KeepTitleWhole(&box);
  box.exec();
  return false;
}

bool TQVApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportEventError();
    return false;
  }
}

void ReportEventError() {
  // Over the window whose control failed: an open dialog, or the active
  // window, the modeless search and bookmark windows included.
  ShowErrorReport(nullptr, CurrentErrorText());
}

namespace {

// The file-type texts of the file dialog that the toolkit's translation
// lacks (their context was renamed after it was made).
class TQVFileTypeTexts : public QTranslator {
public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
      return {};
    for (const auto &[source, text] : {std::pair{"Folder", "フォルダー"},
                                       {"Drive", "ドライブ"},
                                       {"Alias", "エイリアス"},
                                       {"Shortcut", "ショートカット"},
                                       {"Unknown", "不明"}})
      if (qstrcmp(sourceText, source) == 0)
        return QString::fromUtf8(text);
    return {};
  }
};

} // namespace

bool InstallQtTranslation(QApplication &app) {
  if (app.findChild<QTranslator *>(QStringLiteral("qtbase"), Qt::FindDirectChildrenOnly))
    return true;
  if (!app.findChild<QTranslator *>(QStringLiteral("fileTypes"), Qt::FindDirectChildrenOnly)) {
    auto *fileTypes = new TQVFileTypeTexts(&app);
    fileTypes->setObjectName(QStringLiteral("fileTypes"));
    QApplication::installTranslator(fileTypes);
  }
  auto *translator = new QTranslator(&app);
  translator->setObjectName(QStringLiteral("qtbase"));
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QApplication::installTranslator(translator);
}

void CreateLongLivedDialogs() {
  FormPageProperty = new TFormPageProperty(FormMain);
  FormOption = new TFormOption(FormMain);
  FormFind = new TFormFind(FormMain);
  FormBookMark = new TFormBookMark(FormMain);
  FormSort = new TFormSort(FormMain);
  FormEditTag = new TFormEditTag(FormMain);
  FormDBSetting = new TFormDBSetting(FormMain);
}

namespace {
template <class T> void freeDialog(T *&form) {
  delete form;
  form = nullptr;
}
} // namespace

void FreeLongLivedDialogs() {
  freeDialog(FormDBSetting);
  freeDialog(FormEditTag);
  freeDialog(FormSort);
  freeDialog(FormBookMark);
  freeDialog(FormFind);
  freeDialog(FormOption);
  freeDialog(FormPageProperty);
}

int QVMainBlock(QApplication &app, const QStringList &arguments) {
  zy::InitLocale();
  InstallQtTranslation(app);
  zy::InstallAltKeyFilter();
  zy::InstallWindowActivation();
  // Nothing of the running instance is touched (not even its node on the
  // clipboard) before this process knows it is the only one.
  zy::SingleInstance lock(QString::fromLatin1(kInstanceLockName));
  if (!AcquireSingleInstance(lock))
    return 1;

  QVMainInitialization();
  if (WebSandboxDisabledForRoot())
    WriteLogQuietly(WebSandboxLogLine());
  if (const QString why = zy::WebPagesRefusal(); !why.isEmpty())
    WriteLogQuietly(WebRefusalLogLine(why));
  // Each window shows its own caption alone, as the main window does.
  zy::SetApplicationTitle(QStringLiteral("Zy's PANDREL"));
  zy::InstallFontSubstitutes();
  const TQVCommandLine commandLine = ParseCommandLine(arguments);
  TTermSignal term;
  int rc = 0;
  {
    DM = new TDM(&app);
    FormMain = new TFormMain;
    if (FormMain->FormCreate(commandLine) && !term.Requested()) {
      CreateLongLivedDialogs();
      FormMain->show();
      rc = app.exec();
    }
    FreeLongLivedDialogs();
    delete FormMain;
    FormMain = nullptr;
    delete DM;
    DM = nullptr;
  }
  QVMainFinalization();
  lock.release();
  return rc;
}
