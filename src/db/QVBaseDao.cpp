/*
 * Gives the data-access classes one way to run SQL under one transaction rule, and converts
 * date-times between calendar fields and a day count. ExecWrite, ReadRows and ReadInt each open a
 * TQVTransGuard on the shared transaction. The outermost guard starts it and owns its end, and
 * guards opened below it stay idle. That lets derived classes combine these calls under a guard of
 * their own and have them succeed or fail together.
 */
#include "QVBaseDao.h"

#include <FbDatabase.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include "src/common/QVCommon.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr int64_t kMsPerDay = 86400000;

} // namespace

TQVTransGuard::TQVTransGuard(fbdb::FbTransaction &transaction)
    : transaction_(transaction), started_(!transaction.active()) {
  // A transaction that is already running belongs to an outer scope, so started_ stays false and
  // neither Commit nor the destructor touches it.
  if (started_)
    transaction_.start();
}

TQVTransGuard::~TQVTransGuard() {
  // After a successful Commit the transaction is inactive, so nothing is rolled back here. An
  // exception leaving a destructor during unwinding would end the program, hence the catch.
  if (started_ && transaction_.active()) {
    try {
      transaction_.rollback();
    } catch (...) {
      // The error that brought us here is the one to report.
    }
  }
}

void TQVTransGuard::Commit() {
  if (started_ && transaction_.active())
    transaction_.commit(); // on failure the destructor rolls back
}

TQVBaseDao::TQVBaseDao(fbdb::FbDatabase &database, fbdb::FbTransaction &transaction)
    : database_(database), transaction_(transaction) {}

std::unique_ptr<fbdb::FbQuery> TQVBaseDao::CreateQuery() const {
  database_.connect();
  return std::make_unique<fbdb::FbQuery>(database_, transaction_);
}

bool TQVBaseDao::BeginTrans() const {
  if (transaction_.active())
    return false;
  transaction_.start();
  return true;
}

void TQVBaseDao::CommitTrans(bool started) const {
  if (started && transaction_.active())
    transaction_.commit();
}

void TQVBaseDao::RollbackTrans(bool started) const {
  if (started && transaction_.active())
    transaction_.rollback();
}

// 1900-01-01 06:00 is 2 days after the epoch and 21600000 ms into the day, which gives 2.25.
double TQVBaseDao::FromFbDateTime(const fbdb::FbDateTime &v) {
  const int64_t days = kEpoch.daysTo(QDate(v.year, v.month, v.day));
  // The fraction counts tenths of a millisecond, so dividing by 10 drops anything finer than 1 ms.
  const int64_t ms = ((int64_t(v.hour) * 60 + v.minute) * 60 + v.second) * 1000 + v.fraction / 10;
  return double(days) + double(ms) / kMsPerDay;
}

fbdb::FbDateTime TQVBaseDao::ToFbDateTime(double value) {
  // Rounded to whole milliseconds so that a stored value reads back equal.
  int64_t total = std::llround(value * kMsPerDay);
  int64_t days = total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  // Division truncates toward zero, so values before the epoch leave a negative remainder. For
  // -0.25, days is 0 and ms is -21600000; the correction gives day -1 and 64800000 ms, that is
  // 1899-12-29 18:00.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  const QDate d = kEpoch.addDays(days);
  fbdb::FbDateTime t;
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  t.hour = int(ms / 3600000);
  t.minute = int(ms / 60000 % 60);
  t.second = int(ms / 1000 % 60);
  t.fraction = int(ms % 1000) * 10;
  return t;
}

double TQVBaseDao::NowDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  const QTime t = now.time();
  fbdb::FbDateTime v{now.date().year(), now.date().month(), now.date().day(), t.hour(),
                     t.minute(),        t.second(),         t.msec() * 10};
  return FromFbDateTime(v);
}

int64_t TQVBaseDao::ScalarInt(fbdb::FbQuery &query) {
  query.execute();
  int64_t v = query.next() ? query.getInt(0) : 0;
  query.close();
  return v;
}

int64_t TQVBaseDao::ExecWrite(const char *sql, const Binder &bind) const {
  auto q = CreateQuery();
  TQVTransGuard guard(transaction_);
  q->setSql(sql);
  if (bind)
    bind(*q);
  q->execute();
  int64_t rows = q->rowsAffected();
  guard.Commit();
  return rows;
}

void TQVBaseDao::ReadRows(const char *sql, const Binder &bind, const Binder &row) const {
  TQVTransGuard guard(transaction_);
  // Declared after the guard, so the query is destroyed before the guard rolls back.
  auto q = CreateQuery();
  q->setSql(sql);
  if (bind)
    bind(*q);
  q->execute();
  while (q->next())
    row(*q);
}

int64_t TQVBaseDao::ReadInt(const char *sql, const Binder &bind) const {
  TQVTransGuard guard(transaction_);
  auto q = CreateQuery();
  q->setSql(sql);
  if (bind)
    bind(*q);
  return ScalarInt(*q);
}

void TQVBaseDao::SetBookmarkOfRow(const char *sql, const Binder &bind) const {
  // This guard makes the one inside ExecWrite idle. The update is therefore still uncommitted when
  // the row count is checked, and the throw undoes it.
  TQVTransGuard guard(transaction_);
  if (ExecWrite(sql, bind) != 1)
    throw EQVError(QVMessage(65104));
  guard.Commit();
}
