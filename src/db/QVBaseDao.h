#pragma once

// The base of the data-access classes and the transaction rule they share.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fbdb {
class FbDatabase;
class FbQuery;
class FbTransaction;
struct FbDateTime;
} // namespace fbdb

// The transaction rule as a scope. Whoever finds the transaction inactive
// starts it and alone commits it (Commit); leaving the scope without Commit
// rolls back what it started, so an exception anywhere below undoes the whole
// outermost operation. Scopes nested inside a running transaction do nothing.
// A reader simply never calls Commit.
class TQVTransGuard {
public:
  explicit TQVTransGuard(fbdb::FbTransaction &transaction);
  ~TQVTransGuard();
  TQVTransGuard(const TQVTransGuard &) = delete;
  TQVTransGuard &operator=(const TQVTransGuard &) = delete;

  void Commit();
  bool Started() const { return started_; }

private:
  fbdb::FbTransaction &transaction_;
  bool started_;
};

class TQVBaseDao {
public:
  TQVBaseDao(fbdb::FbDatabase &database, fbdb::FbTransaction &transaction);

  // A statement on the connection and the write transaction; connects first.
  std::unique_ptr<fbdb::FbQuery> CreateQuery() const;
  // True when this call started the transaction.
  bool BeginTrans() const;
  void CommitTrans(bool started) const;
  void RollbackTrans(bool started) const;
  void EndReadTrans(bool started) const { RollbackTrans(started); }

  fbdb::FbDatabase &Database() const { return database_; }
  fbdb::FbTransaction &Transaction() const { return transaction_; }

  // Stored date-times are days since 1899-12-30 with the time as fraction.
  static double FromFbDateTime(const fbdb::FbDateTime &value);
  static fbdb::FbDateTime ToFbDateTime(double value);
  static double NowDateTime(); // the local time

protected:
  using Binder = std::function<void(fbdb::FbQuery &)>;
  // One statement under the write rule; answers the affected rows.
  int64_t ExecWrite(const char *sql, const Binder &bind) const;
  // Sets the bookmark of one row: raises EQVError 65104 when the statement
  // changes no row (or more than one), so nothing of the operation stays.
  void SetBookmarkOfRow(const char *sql, const Binder &bind) const;
  // One query under the reader rule; row runs for every row.
  void ReadRows(const char *sql, const Binder &bind, const Binder &row) const;
  // The first column of the first row under the reader rule, 0 without a row.
  int64_t ReadInt(const char *sql, const Binder &bind) const;

  static std::string U8(const QString &text) { return text.toStdString(); }
  static QString Str(const std::string &utf8) { return QString::fromStdString(utf8); }
  // Executes and answers the first column of the first row, 0 without a row.
  static int64_t ScalarInt(fbdb::FbQuery &query);

private:
  fbdb::FbDatabase &database_;
  fbdb::FbTransaction &transaction_;
};
