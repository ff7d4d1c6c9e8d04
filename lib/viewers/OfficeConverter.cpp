#include "OfficeConverter.h"

#include "lib/platform/InstalledViewers.h"
#include "lib/platform/UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {
namespace {

// The last bytes of the converter's output kept for an error text.
constexpr qsizetype kOutputTail = 4096;

QString Hex(const QByteArray &data, int chars) {
  return QString::fromLatin1(
      QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(chars));
}

// "<path key>-<stamp key>.pdf": the path key finds every copy of one file, the
// stamp key (modification time to the nanosecond, and size) the current one.
struct CacheName {
  QString pathKey;
  QString fileName;
};

bool MakeCacheName(const QString &fileName, CacheName *out) {
  const QString abs = QFileInfo(fileName).absoluteFilePath();
  struct stat st {};
  if (::stat(QFile::encodeName(abs).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const QByteArray stamp = QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
                           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec)) + '/' +
                           QByteArray::number(static_cast<qlonglong>(st.st_size));
  out->pathKey = Hex(abs.toUtf8(), 24);
  out->fileName = out->pathKey + QLatin1Char('-') + Hex(abs.toUtf8() + '\0' + stamp, 16) +
                  QStringLiteral(".pdf");
  return true;
}

// The cache folder as a private folder of this user, or an error text.
QString PrepareCacheFolder() {
  QString why;
  if (!EnsurePrivateFolder(RunTempFolder(), &why) ||
      !EnsurePrivateFolder(OfficeConverter::CacheFolder(), &why))
    return QStringLiteral("一時フォルダを使えません: %1").arg(why);
  return {};
}

QString LastLine(const QByteArray &output) {
  const QList<QByteArray> lines = output.trimmed().split('\n');
  return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

} // namespace

struct OfficeConverter::Job {
  QString source;
  CacheName cache;
  std::shared_ptr<QTemporaryDir> work;
  QProcess *process = nullptr;
  QTimer *timer = nullptr;
  QByteArray output;
};

OfficeConverter::OfficeConverter(QObject *parent) : QObject(parent) {}

OfficeConverter::~OfficeConverter() {
  stopJob();
}

QString OfficeConverter::CacheFolder() {
  const QString temp = RunTempFolder();
  return temp.isEmpty() ? QString() : temp + QStringLiteral("/office");
}

QString OfficeConverter::CachedPdf(const QString &fileName) const {
  CacheName name;
  if (!MakeCacheName(fileName, &name))
    return {};
  const QString folder = CacheFolder();
  if (folder.isEmpty())
    return {};
  const QString pdf = folder + QLatin1Char('/') + name.fileName;
  return QFileInfo(pdf).isFile() ? pdf : QString();
}

void OfficeConverter::Convert(const QString &fileName) {
  CacheName name;
  const bool found = MakeCacheName(fileName, &name);
  // The same file, unchanged, already being converted: that answer serves.
  if (found && m_job && m_job->cache.fileName == name.fileName)
    return;
  Cancel();
  m_busy = true;
  if (!found) {
    answerLater(fileName, {}, QStringLiteral("ファイル オープン エラー。"));
    return;
  }
  if (const QString pdf = CachedPdf(fileName); !pdf.isEmpty()) {
    answerLater(fileName, pdf, {});
    return;
  }
  const QString program = OfficeConverterPath();
  if (program.isEmpty()) {
    answerLater(fileName, {},
                QStringLiteral("Office 文書を表示するには LibreOffice (soffice) が必要です。"));
    return;
  }
  if (const QString why = PrepareCacheFolder(); !why.isEmpty()) {
    answerLater(fileName, {}, why);
    return;
  }
  auto work = std::make_shared<QTemporaryDir>(CacheFolder() + QStringLiteral("/work-XXXXXX"));
  if (!work->isValid()) {
    answerLater(fileName, {},
                QStringLiteral("一時フォルダを使えません: %1").arg(work->errorString()));
    return;
  }

  m_job = std::make_unique<Job>();
  Job &job = *m_job;
  job.source = fileName;
  job.cache = name;
  job.work = std::move(work);
  job.process = new QProcess(this);
  QProcess *p = job.process;
  p->setProcessChannelMode(QProcess::MergedChannels);
  p->setStandardInputFile(QProcess::nullDevice());
  // A session of its own, so that stopping it reaches the office suite's
  // worker processes too, not only the launcher.
  p->setChildProcessModifier([] { ::setsid(); });
  // A profile of its own keeps a running office suite of the user's out of
  // the way (it would take the request over and answer nothing).
  const QString profile = CacheFolder() + QStringLiteral("/profile");
  p->setProgram(program);
  p->setArguments({QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), job.work->path(),
                   QFileInfo(fileName).absoluteFilePath()});
  connect(p, &QProcess::readyRead, this, [this, p] {
    if (!m_job || m_job->process != p)
      return;
    m_job->output += p->readAll();
    if (m_job->output.size() > kOutputTail)
      m_job->output = m_job->output.right(kOutputTail);
  });
  connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
    if (m_job && m_job->process == p)
      onProcessFinished(code, status == QProcess::CrashExit);
  });
  connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart && m_job && m_job->process == p)
      onStartFailed();
  });
  job.timer = new QTimer(this);
  job.timer->setSingleShot(true);
  connect(job.timer, &QTimer::timeout, this, &OfficeConverter::onTimeout);
  job.timer->start(m_timeoutMs);
  p->start();
}

void OfficeConverter::Cancel() {
  ++m_serial; // drops an answer still queued
  m_busy = false;
  stopJob();
}

void OfficeConverter::stopJob() {
  if (!m_job)
    return;
  std::unique_ptr<Job> job = std::move(m_job);
  // Both may be the sender of the signal that brought us here.
  job->timer->stop();
  job->timer->deleteLater();
  QProcess *p = job->process;
  if (p->state() == QProcess::NotRunning) {
    p->deleteLater();
    return;
  }
  // The launcher leads its own session; while it runs (it is not reaped yet)
  // its id names that group and no other.
  const qint64 pid = p->processId();
  if (pid > 0)
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
  p->kill();
  // Let it be reaped in the background; the work folder goes with it.
  p->disconnect(this);
  connect(p, &QProcess::finished, p, [p, work = job->work] { p->deleteLater(); });
}

void OfficeConverter::answerLater(const QString &fileName, const QString &pdfFile,
                                  const QString &error) {
  const quint64 serial = m_serial;
  QTimer::singleShot(0, this, [this, serial, fileName, pdfFile, error] {
    if (serial != m_serial)
      return;
    m_busy = false;
    emit Finished(fileName, pdfFile, error);
  });
}

void OfficeConverter::onStartFailed() {
  const QString why = m_job->process->errorString();
  finish({}, QStringLiteral("LibreOffice (soffice) を起動できませんでした: %1").arg(why));
}

void OfficeConverter::onTimeout() {
  finish({}, QStringLiteral("Office 文書の PDF 変換が %1 秒以内に終わりませんでした。")
                 .arg((m_timeoutMs + 999) / 1000));
}

void OfficeConverter::onProcessFinished(int exitCode, bool crashed) {
  Job &job = *m_job;
  job.output += job.process->readAll();
  const QString said = LastLine(job.output);
  if (crashed || exitCode != 0) {
    const QString why = !said.isEmpty() ? said
                        : crashed       ? QStringLiteral("異常終了")
                                        : QStringLiteral("終了コード %1").arg(exitCode);
    finish({}, QStringLiteral("Office 文書を PDF に変換できませんでした（%1）。").arg(why));
    return;
  }
  // The converter names its output after the input; take whatever PDF it made.
  const QDir work(job.work->path());
  const QStringList made = work.entryList({QStringLiteral("*.pdf")}, QDir::Files);
  if (made.isEmpty()) {
    const QString why = said.isEmpty() ? QStringLiteral("PDF が作られませんでした") : said;
    finish({}, QStringLiteral("Office 文書を PDF に変換できませんでした（%1）。").arg(why));
    return;
  }
  QDir cache(CacheFolder());
  // Older copies of the same file are of no use any more.
  for (const QString &old :
       cache.entryList({job.cache.pathKey + QStringLiteral("-*.pdf")}, QDir::Files))
    cache.remove(old);
  const QString pdf = cache.filePath(job.cache.fileName);
  if (!QFile::rename(work.filePath(made.first()), pdf)) {
    finish(
        {},
        QStringLiteral("Office 文書を PDF に変換できませんでした（%1 を作れません）。").arg(pdf));
    return;
  }
  finish(pdf, {});
}

void OfficeConverter::finish(const QString &pdfFile, const QString &error) {
  const QString source = m_job->source;
  stopJob();
  m_busy = false;
  emit Finished(source, pdfFile, error);
}

} // namespace zy
