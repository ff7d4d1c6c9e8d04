#pragma once

#include "FbDateTime.h"
#include "FbError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
class IResultSet;
} // namespace Firebird

namespace fbdb {

class FbDatabase;
class FbTransaction;

// One SQL statement on a database and transaction. Parameters are written
// ":name" in the text and bound by name (case-insensitive); a parameter left
// unbound is NULL. Setting the same text again keeps the prepared statement,
// so a loop of executions prepares once; the database keeps released
// statements for later queries with the same text. Text is UTF-8.
class FbQuery {
public:
  FbQuery(FbDatabase &db, FbTransaction &tra);
  explicit FbQuery(FbTransaction &tra);
  ~FbQuery();
  FbQuery(const FbQuery &) = delete;
  FbQuery &operator=(const FbQuery &) = delete;

  // Closes open rows; a new text also drops the bound values.
  void setSql(std::string_view sql);
  const std::string &sql() const { return text_; }
  FbDatabase &database() const { return db_; }
  FbTransaction &transaction() const { return tra_; }

  void setNull(std::string_view name);
  void setInt(std::string_view name, int64_t value);
  void setDouble(std::string_view name, double value);
  // Text; a parameter standing for a BLOB gets a blob holding the text.
  void setString(std::string_view name, std::string_view utf8);
  // Bytes for a binary (OCTETS) parameter such as RDB$DB_KEY.
  void setBytes(std::string_view name, std::string_view bytes);
  void setDateTime(std::string_view name, const FbDateTime &value);
  void clearParams();

  // Runs the statement in the transaction, which must be active. A statement
  // with rows leaves them open; next() steps to the first.
  void execute();
  bool next();
  void close();
  // Rows inserted, updated or deleted by the last execution.
  int64_t rowsAffected() const;

  int columnCount() const;
  int columnIndex(std::string_view name) const; // -1 when there is none
  bool isNull(int column) const;
  bool isNull(std::string_view column) const { return isNull(need(column)); }
  // Getters answer 0, "" or the default date for NULL.
  int64_t getInt(int column) const;
  int64_t getInt(std::string_view column) const { return getInt(need(column)); }
  double getDouble(int column) const;
  double getDouble(std::string_view column) const { return getDouble(need(column)); }
  // Text of a text, number or text-blob column (CHAR loses its padding, but
  // for binary OCTETS columns such as RDB$DB_KEY).
  std::string getString(int column) const;
  std::string getString(std::string_view column) const { return getString(need(column)); }
  FbDateTime getDateTime(int column) const;
  FbDateTime getDateTime(std::string_view column) const { return getDateTime(need(column)); }

private:
  struct Value {
    enum Kind { Null, Int, Double, Text, DateTime } kind = Null;
    bool octets = false; // Text as binary bytes
    int64_t i = 0;
    double d = 0;
    std::string s;
    FbDateTime t;
  };

  void setValue(std::string_view name, Value v);
  void releaseStatement();
  void prepare();
  void prepareInput(std::vector<unsigned char> &buffer);
  int need(std::string_view column) const;
  void checkColumn(int column) const;
  const unsigned char *field(int column) const;

  FbDatabase &db_;
  FbTransaction &tra_;
  std::string text_;
  std::string prepared_; // text_ with parameters as "?"
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, Value>> values_;

  struct Field {
    unsigned type = 0; // the SQL_* type without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    std::string alias; // upper case as the engine gives it
  };

  Firebird::IStatement *stmt_ = nullptr;
  uint64_t generation_ = 0;
  std::vector<Field> described_; // input parameters as prepared
  Firebird::IMessageMetadata *inMeta_ = nullptr;
  std::vector<Field> inFields_;
  unsigned inLength_ = 0;
  std::vector<unsigned> inSignature_;
  Firebird::IMessageMetadata *outMeta_ = nullptr;
  std::vector<Field> columns_;
  Firebird::IResultSet *cursor_ = nullptr;
  std::vector<unsigned char> row_;
  bool singleton_ = false; // an executed statement that returned one row
  bool rowReady_ = false;
};

} // namespace fbdb
