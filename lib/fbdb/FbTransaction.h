#pragma once

#include <set>

namespace Firebird {
class ITransaction;
}

namespace fbdb {

class FbDatabase;
class FbQuery;

// One transaction of an attachment; several may run on one attachment.
class FbTransaction {
public:
  enum class Kind {
    Write, // concurrency, nowait: the shared write transaction
    Read,  // read only, read committed: for queries that only read
  };

  FbTransaction(FbDatabase &db, Kind kind);
  ~FbTransaction(); // rolls back when still active
  FbTransaction(const FbTransaction &) = delete;
  FbTransaction &operator=(const FbTransaction &) = delete;

  void start(); // connects the database first when needed
  void commit();
  void rollback();
  bool active() const { return handle_ != nullptr; }

  FbDatabase &database() const { return db_; }
  Kind kind() const { return kind_; }
  Firebird::ITransaction *handle() const { return handle_; }

private:
  friend class FbDatabase;
  friend class FbQuery;
  void closeCursors(); // the engine closes them with the transaction
  void forget();       // the attachment went away

  std::set<FbQuery *> cursors_;

  FbDatabase &db_;
  Kind kind_;
  Firebird::ITransaction *handle_ = nullptr;
};

} // namespace fbdb
