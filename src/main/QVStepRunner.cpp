/*
 * Runs queued steps in order, turning each exception into a log line and a name in the returned
 * list.
 */
#include "QVStepRunner.h"

#include "src/common/QVCommon.h"
#include "src/common/QVUtils.h"

#include <QStringList>

#include <exception>

QString CurrentErrorText() {
  try {
    throw;
  } catch (const EQVError &e) {
    return e.message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void WriteLogQuietly(const QString &message) {
  try {
    WriteLog(message);
  } catch (...) {
    // Nothing left to report it to.
  }
}

void TQVStepRunner::Add(QString name, std::function<void()> step) {
  steps_.push_back({std::move(name), std::move(step)});
}

QStringList TQVStepRunner::Run() {
  QStringList failed;
  firstError_.clear();
  for (const Step &step : steps_) {
    try {
      step.run();
    } catch (...) {
      const QString text = CurrentErrorText();
      // The two-argument arg replaces both markers in one pass, so a "%2" inside the error text is
      // left as it is.
      WriteLogQuietly(QStringLiteral("ERR : %1 : (%2)").arg(text, where_));
      // Must be tested before the name is added, or no error would count as the first.
      if (failed.isEmpty())
        firstError_ = text;
      failed << step.name;
    }
  }
  return failed;
}
