#pragma once

// Runs a sequence of independent steps where one failing step must not stop
// the others (closing the main window: the tree cache, the icon cache, the
// temporary folder and the settings each get their chance). A failure is
// logged as "ERR : <error text> : (<where>)" and the next step runs.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The text of the exception being handled: the message of the program's own
// errors, what() of other standard exceptions, a fixed text otherwise. Call it
// inside a catch block only.
QString CurrentErrorText();

// WriteLog that never throws: a log that cannot be written is not worth
// another failure on the way out.
void WriteLogQuietly(const QString &message);

class TQVStepRunner {
public:
  explicit TQVStepRunner(QString where) : where_(std::move(where)) {}

  void Add(QString name, std::function<void()> step);
  // Runs every step in order; answers the names of those that failed.
  QStringList Run();
  // The error text of the first step that failed in the last run.
  const QString &FirstError() const { return firstError_; }

private:
  struct Step {
    QString name;
    std::function<void()> run;
  };
  QString where_;
  QString firstError_;
  std::vector<Step> steps_;
};
