#pragma once

#include "FbError.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Firebird {
class IMaster;
class IAttachment;
class IStatement;
class ITransaction;
} // namespace Firebird

namespace fbdb {

class FbTransaction;

struct FbCreateOptions {
  std::string user = "SYSDBA";
  std::string password;
  unsigned pageSize = 8192;
  std::string charset = "UTF8"; // the database's default character set
  std::string lcCtype = "UTF8"; // the connection's character set
};

struct FbAttachOptions {
  std::string user = "SYSDBA";
  std::string password;
  std::string lcCtype = "UTF8";
};

// The process-wide entry of the client library. Points FIREBIRD_LOCK at a
// private folder of the user first (the default /tmp/firebird is root's);
// raises FbError when that folder is refused.
Firebird::IMaster *FbMaster();

// One attachment to a database file, embedded in this process. Transactions
// and queries are made on it; it keeps prepared statements for reuse.
class FbDatabase {
public:
  FbDatabase();
  ~FbDatabase();
  FbDatabase(const FbDatabase &) = delete;
  FbDatabase &operator=(const FbDatabase &) = delete;

  // Creates the file and stays attached to it. Detaches first when attached.
  void create(const std::string &file, const FbCreateOptions &options = {});
  // Attaches to the file. Detaches first when attached.
  void attach(const std::string &file, const FbAttachOptions &options = {});
  // Attaches with the file and options last given, when not attached.
  void connect();
  // Rolls back this attachment's active transactions, then detaches.
  void detach();

  bool connected() const { return attachment_ != nullptr; }
  // The file last given to create() or attach(), also after detach().
  const std::string &fileName() const { return file_; }
  Firebird::IAttachment *attachment() const { return attachment_; }

  // Whether some FbDatabase of this process is attached to the file: the same
  // canonical path, or the same file through a hard link.
  static bool isAttachedInProcess(const std::string &file);
  // Whether the file is attached in this process or held by another: the
  // embedded engine keeps an exclusive lock on every file it has open.
  static bool isInUse(const std::string &file);

private:
  friend class FbTransaction;
  friend class FbQuery;

  void requireConnected() const;
  void markAttached(const std::string &file);
  Firebird::IStatement *acquireStatement(const std::string &sql, Firebird::ITransaction *tra);
  void releaseStatement(const std::string &sql, Firebird::IStatement *stmt, uint64_t generation);
  void freeStatements();

  Firebird::IAttachment *attachment_ = nullptr;
  std::string file_;
  std::string canonical_;
  FbAttachOptions options_;
  std::set<FbTransaction *> transactions_;
  std::unordered_multimap<std::string, Firebird::IStatement *> idle_;
  uint64_t generation_ = 0; // bumped at every detach: statements of an old attachment are dead
};

} // namespace fbdb
