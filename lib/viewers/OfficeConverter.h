#pragma once

// Turns Word, Excel and PowerPoint files into PDF for the PDF view, with
// LibreOffice ("soffice --headless --convert-to pdf") run in the background.
// Converted copies are kept in a private "office" folder in the program's
// temporary folder, keyed by the file's absolute path, modification time and
// size, so showing an unchanged file again costs no conversion.
//
// One conversion runs at a time; a new request or Cancel stops the running
// one, together with every process it started. The window never waits: each
// request is answered by Finished, also one the cache or an error answers at
// once.

#include <QObject>
#include <QString>

#include <memory>

namespace zy {

class OfficeConverter : public QObject {
  Q_OBJECT
public:
  static constexpr int kDefaultTimeoutMs = 120'000;

  explicit OfficeConverter(QObject *parent = nullptr);
  ~OfficeConverter() override;

  // How long one conversion may take before it is stopped.
  void SetTimeout(int ms) { m_timeoutMs = ms; }
  int Timeout() const { return m_timeoutMs; }

  // The folder that keeps the converted copies, in the run's temporary
  // folder; empty when the run has none.
  static QString CacheFolder();

  // The converted copy of the file as it is now, when one is kept; else empty.
  QString CachedPdf(const QString &fileName) const;

  // Starts converting the file, stopping a conversion of another file still
  // running (which then reports nothing); one of the same unchanged file goes
  // on. Answers at once; Finished follows.
  void Convert(const QString &fileName);
  // Stops the running conversion; no Finished follows for it.
  void Cancel();
  // A request is running or its answer is still to come.
  bool IsBusy() const { return m_busy; }

signals:
  // pdfFile is the converted copy; on failure it is empty and error says why.
  void Finished(const QString &fileName, const QString &pdfFile, const QString &error);

private:
  struct Job;
  void answerLater(const QString &fileName, const QString &pdfFile, const QString &error);
  void onProcessFinished(int exitCode, bool crashed);
  void onStartFailed();
  void onTimeout();
  void finish(const QString &pdfFile, const QString &error);
  void stopJob();

  int m_timeoutMs = kDefaultTimeoutMs;
  bool m_busy = false;
  quint64 m_serial = 0; // which request a queued answer belongs to
  std::unique_ptr<Job> m_job;
};

} // namespace zy
