/*
 * Runs one SQL statement with named parameters and reads its rows. setSql() turns the names into
 * positional marks, the setters store values by name, and execute() prepares when needed, packs
 * the values into a message buffer laid out by engine metadata, and either opens a cursor or
 * receives a single row. next() moves to a row in row_, which the getters decode through the
 * offsets in columns_. The database and transaction are held by reference and must outlive the
 * query, whose destructor still closes the cursor and hands the statement back.
 */
#include "FbQuery.h"

#include "FbDatabase.h"
#include "FbSqlParams.h"
#include "FbStatus.h"
#include "FbTransaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fbdb {
namespace {

constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
// Upper bound in bytes, not characters, for a bound text that is not sent as a blob; it also keeps
// the length within the 16-bit prefix written in prepareInput().
constexpr size_t kMaxVarchar = 32765;

// Folds ASCII letters only, whatever the locale, and leaves the bytes of multi-byte UTF-8
// characters as they are. Parameter names and column aliases are both compared in this form.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return out;
}

template <typename T> T Load(const unsigned char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T> void Store(unsigned char *p, T v) {
  std::memcpy(p, &v, sizeof v);
}

int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0)
    r *= 10;
  return r;
}

} // namespace

FbQuery::FbQuery(FbDatabase &db, FbTransaction &tra) : db_(db), tra_(tra) {}

FbQuery::FbQuery(FbTransaction &tra) : FbQuery(tra.database(), tra) {}

FbQuery::~FbQuery() {
  close();
  releaseStatement();
}

void FbQuery::setSql(std::string_view sql) {
  close();
  if (sql == text_ && !text_.empty())
    return;
  // Must run before prepared_ changes, since the statement is handed back under its old text.
  releaseStatement();
  text_ = sql;
  FbParsedSql parsed = ParseNamedParams(sql);
  prepared_ = std::move(parsed.sql);
  names_ = std::move(parsed.names);
  values_.clear();
}

// Keeps one value per name, however many places the name has in the text; prepareInput() spreads
// it over them. The name must occur in the current text, so setSql() comes first.
void FbQuery::setValue(std::string_view name, Value v) {
  std::string key = Upper(name);
  bool known = false;
  for (const std::string &n : names_)
    known = known || n == key;
  if (!known)
    throw FbError("no parameter named " + std::string(name));
  for (auto &[n, value] : values_) {
    if (n == key) {
      value = std::move(v);
      return;
    }
  }
  values_.emplace_back(std::move(key), std::move(v));
}

void FbQuery::setNull(std::string_view name) {
  setValue(name, Value{});
}

void FbQuery::setInt(std::string_view name, int64_t value) {
  Value v;
  v.kind = Value::Int;
  v.i = value;
  setValue(name, std::move(v));
}

void FbQuery::setDouble(std::string_view name, double value) {
  Value v;
  v.kind = Value::Double;
  v.d = value;
  setValue(name, std::move(v));
}

void FbQuery::setString(std::string_view name, std::string_view utf8) {
  Value v;
  v.kind = Value::Text;
  v.s = utf8;
  setValue(name, std::move(v));
}

void FbQuery::setBytes(std::string_view name, std::string_view bytes) {
  Value v;
  v.kind = Value::Text;
  v.octets = true;
  v.s = bytes;
  setValue(name, std::move(v));
}

void FbQuery::setDateTime(std::string_view name, const FbDateTime &value) {
  Value v;
  v.kind = Value::DateTime;
  v.t = value;
  setValue(name, std::move(v));
}

void FbQuery::clearParams() {
  values_.clear();
}

// Drops what is tied to the prepared statement but keeps the text, names and values, so prepare()
// can build it again. An open cursor has to be closed beforehand, as the callers do.
void FbQuery::releaseStatement() {
  if (inMeta_)
    inMeta_->release();
  inMeta_ = nullptr;
  if (outMeta_)
    outMeta_->release();
  outMeta_ = nullptr;
  inSignature_.clear();
  inFields_.clear();
  described_.clear();
  columns_.clear();
  if (stmt_)
    db_.releaseStatement(prepared_, stmt_, generation_);
  stmt_ = nullptr;
}

void FbQuery::prepare() {
  if (stmt_ && generation_ == db_.generation_)
    return;
  // Comes before generation_ is updated: the old statement must be returned with the generation it
  // was prepared under, so the database can tell that its attachment is gone.
  releaseStatement();
  generation_ = db_.generation_;
  stmt_ = db_.acquireStatement(prepared_, tra_.handle());
  FbCall([&] {
    FbStatus st;
    auto describe = [&](Firebird::IMessageMetadata *m) {
      std::vector<Field> fields(m->getCount(&st));
      for (unsigned i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        // The lowest bit marks a nullable field, so 497 becomes 496, which is SQL_LONG.
        f.type = m->getType(&st, i) & ~1u;
        f.subType = m->getSubType(&st, i);
        f.scale = m->getScale(&st, i);
        f.length = m->getLength(&st, i);
        f.charset = m->getCharSet(&st, i);
        f.offset = m->getOffset(&st, i);
        f.nullOffset = m->getNullOffset(&st, i);
        f.alias = Upper(m->getAlias(&st, i));
      }
      return fields;
    };
    Firebird::IMessageMetadata *in = stmt_->getInputMetadata(&st);
    described_ = describe(in);
    in->release();
    outMeta_ = stmt_->getOutputMetadata(&st);
    columns_ = describe(outMeta_);
    row_.assign(outMeta_->getMessageLength(&st), 0);
  });
  // names_ and the engine's parameters are matched by position from here on, so the counts must
  // agree. A name used twice counts twice on both sides.
  if (described_.size() != names_.size())
    throw FbError("parameter count does not match the statement: " + text_);
}

// Packs the values in two steps: it picks a message type for each bound parameter mainly from the
// kind of its value and leaves conversion to the engine; then it fills the buffer by the resulting
// layout. That layout is kept in inMeta_ and rebuilt only when the signature changes.
void FbQuery::prepareInput(std::vector<unsigned char> &buffer) {
  const size_t n = names_.size();
  buffer.clear();
  if (n == 0)
    return;
  std::vector<const Value *> vals(n, nullptr);
  // Per parameter: type, length and character set of the message.
  std::vector<unsigned> sig;
  sig.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    for (const auto &[name, value] : values_)
      if (name == names_[i] && value.kind != Value::Null)
        vals[i] = &value;
    const Field &d = described_[i];
    unsigned type = d.type, length = d.length, charset = 0;
    if (const Value *v = vals[i]) {
      switch (v->kind) {
      case Value::Int:
        type = SQL_INT64, length = 8;
        break;
      case Value::Double:
        type = SQL_DOUBLE, length = 8;
        break;
      case Value::DateTime:
        type = SQL_TIMESTAMP, length = 8;
        break;
      case Value::Text:
        if (d.type == SQL_BLOB) {
          type = SQL_BLOB, length = 8;
        } else {
          if (v->s.size() > kMaxVarchar)
            throw FbError("text parameter too long: " + names_[i]);
          type = SQL_VARYING;
          charset = v->octets ? kCharsetOctets : kCharsetUtf8;
          bool text = d.type == SQL_VARYING || d.type == SQL_TEXT;
          // Taking at least the described length keeps the signature stable across texts of
          // different size: with 40 described, 5 and 30 bytes both give 40, while 50 bytes give 50
          // and a new layout. An empty text still gets a length of at least 1.
          length =
              unsigned(std::max<size_t>({size_t(text ? d.length : 0), v->s.size(), size_t(1)}));
        }
        break;
      case Value::Null:
        break;
      }
    }
    sig.push_back(type);
    sig.push_back(length);
    sig.push_back(charset);
  }

  FbCall([&] {
    FbStatus st;
    if (!inMeta_ || sig != inSignature_) {
      if (inMeta_)
        inMeta_->release();
      inMeta_ = nullptr;
      Firebird::IMessageMetadata *described = stmt_->getInputMetadata(&st);
      Firebird::IMetadataBuilder *b = described->getBuilder(&st);
      described->release();
      for (unsigned i = 0; i < n; ++i) {
        if (!vals[i])
          continue;
        unsigned type = sig[i * 3];
        b->setType(&st, i, type);
        b->setLength(&st, i, sig[i * 3 + 1]);
        // The value is sent unscaled. Left at a described scale of -2, a bound 5 would be read as
        // 0.05. A blob keeps its described subtype.
        if (type != SQL_BLOB) {
          b->setScale(&st, i, 0);
          b->setSubType(&st, i, 0);
        }
        if (type == SQL_VARYING)
          b->setCharSet(&st, i, sig[i * 3 + 2]);
      }
      inMeta_ = b->getMetadata(&st);
      b->release();
      // Changed types and lengths move the fields, so the offsets in described_ may no longer fit
      // this message.
      inFields_.assign(n, Field{});
      for (unsigned i = 0; i < n; ++i) {
        inFields_[i].type = inMeta_->getType(&st, i) & ~1u;
        inFields_[i].offset = inMeta_->getOffset(&st, i);
        inFields_[i].nullOffset = inMeta_->getNullOffset(&st, i);
      }
      inLength_ = inMeta_->getMessageLength(&st);
      inSignature_ = sig;
    }
    buffer.assign(inLength_, 0);
    Firebird::IUtil *util = FbMaster()->getUtilInterface();
    for (size_t i = 0; i < n; ++i) {
      const Field &f = inFields_[i];
      const Value *v = vals[i];
      Store<short>(buffer.data() + f.nullOffset, v ? 0 : -1);
      if (!v)
        continue;
      unsigned char *p = buffer.data() + f.offset;
      switch (v->kind) {
      case Value::Int:
        Store<int64_t>(p, v->i);
        break;
      case Value::Double:
        Store<double>(p, v->d);
        break;
      case Value::DateTime: {
        ISC_TIMESTAMP ts;
        ts.timestamp_date = util->encodeDate(v->t.year, v->t.month, v->t.day);
        ts.timestamp_time = util->encodeTime(v->t.hour, v->t.minute, v->t.second, v->t.fraction);
        Store(p, ts);
        break;
      }
      case Value::Text:
        if (f.type == SQL_BLOB) {
          // The message carries only the blob's id; the content is written first, in pieces of at
          // most 32768 bytes. 70000 bytes go out as 32768, 32768 and 4464.
          ISC_QUAD id{};
          Firebird::IBlob *blob = db_.attachment()->createBlob(&st, tra_.handle(), &id, 0, nullptr);
          try {
            for (size_t pos = 0; pos < v->s.size(); pos += 32768) {
              size_t len = std::min<size_t>(32768, v->s.size() - pos);
              blob->putSegment(&st, unsigned(len), v->s.data() + pos);
            }
            blob->close(&st);
          } catch (...) {
            blob->release();
            throw;
          }
          Store(p, id);
        } else {
          Store<uint16_t>(p, uint16_t(v->s.size()));
          std::memcpy(p + 2, v->s.data(), v->s.size());
        }
        break;
      case Value::Null:
        break;
      }
    }
  });
}

void FbQuery::execute() {
  close();
  if (text_.empty())
    throw FbError("no SQL text");
  if (!tra_.active())
    throw FbError("transaction not active");
  prepare();
  std::vector<unsigned char> in;
  prepareInput(in);
  FbCall([&] {
    FbStatus st;
    void *inBuf = in.empty() ? nullptr : in.data();
    if (stmt_->getFlags(&st) & Firebird::IStatement::FLAG_HAS_CURSOR) {
      cursor_ = stmt_->openCursor(&st, tra_.handle(), inMeta_, inBuf, outMeta_, 0);
      // Registers the query so that the transaction can close this cursor before it commits or
      // rolls back.
      tra_.cursors_.insert(this);
    } else {
      // Without a cursor a statement may still return one row, as EXECUTE PROCEDURE does. It lands
      // in row_ at once, and singleton_ lets next() hand it out a single time.
      bool out = !columns_.empty();
      stmt_->execute(&st, tra_.handle(), inMeta_, inBuf, out ? outMeta_ : nullptr,
                     out ? row_.data() : nullptr);
      singleton_ = out;
    }
  });
}

// Each fetch overwrites row_, so values have to be read before the next step. At the end of the
// rows the cursor is closed, and further calls return false until the next execute().
bool FbQuery::next() {
  rowReady_ = false;
  if (singleton_) {
    singleton_ = false;
    rowReady_ = true;
    return true;
  }
  if (!cursor_)
    return false;
  int r = FbCall([&] {
    FbStatus st;
    return cursor_->fetchNext(&st, row_.data());
  });
  if (r == Firebird::IStatus::RESULT_OK) {
    rowReady_ = true;
    return true;
  }
  close();
  return false;
}

void FbQuery::close() {
  rowReady_ = false;
  singleton_ = false;
  if (!cursor_)
    return;
  // FbTransaction::closeCursors() loops until this set is empty, so a query that had a cursor must
  // take itself out here.
  tra_.cursors_.erase(this);
  // A status that records errors instead of throwing, because the destructor and the end of a
  // transaction come through here.
  Firebird::CheckStatusWrapper st(FbMaster()->getStatus());
  cursor_->close(&st); // releases the interface on success
  if (st.getState() & Firebird::IStatus::STATE_ERRORS)
    cursor_->release(); // the transaction ended under it
  st.dispose();
  cursor_ = nullptr;
}

int64_t FbQuery::rowsAffected() const {
  if (!stmt_)
    return 0;
  return FbCall([&] {
    FbStatus st;
    return int64_t(stmt_->getAffectedRecords(&st));
  });
}

int FbQuery::columnCount() const {
  return int(columns_.size());
}

int FbQuery::columnIndex(std::string_view name) const {
  std::string key = Upper(name);
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].alias == key)
      return int(i);
  return -1;
}

int FbQuery::need(std::string_view column) const {
  int i = columnIndex(column);
  if (i < 0)
    throw FbError("no column named " + std::string(column));
  return i;
}

void FbQuery::checkColumn(int column) const {
  if (!rowReady_)
    throw FbError("no current row");
  if (column < 0 || column >= int(columns_.size()))
    throw FbError("column index out of range");
}

const unsigned char *FbQuery::field(int column) const {
  checkColumn(column);
  return row_.data() + columns_[column].offset;
}

bool FbQuery::isNull(int column) const {
  checkColumn(column);
  return Load<short>(row_.data() + columns_[column].nullOffset) != 0;
}

// NULL is answered before the type is looked at, so it gives 0 even for a column that is not a
// number. Floating values are rounded, 12.5 to 13, and text is parsed as decimal, raising FbError
// when no number can be read.
int64_t FbQuery::getInt(int column) const {
  if (isNull(column))
    return 0;
  const Field &f = columns_[column];
  const unsigned char *p = field(column);
  int64_t v = 0;
  switch (f.type) {
  case SQL_SHORT:
    v = Load<int16_t>(p);
    break;
  case SQL_LONG:
    v = Load<int32_t>(p);
    break;
  case SQL_INT64:
    v = Load<int64_t>(p);
    break;
  case SQL_BOOLEAN:
    return *p ? 1 : 0;
  case SQL_FLOAT:
  case SQL_DOUBLE:
  case SQL_D_FLOAT:
    return int64_t(std::llround(getDouble(column)));
  case SQL_TEXT:
  case SQL_VARYING: {
    std::string s = getString(column);
    try {
      return std::stoll(s);
    } catch (...) {
      throw FbError("not an integer: " + s);
    }
  }
  default:
    throw FbError("column is not a number: " + f.alias);
  }
  // A NUMERIC arrives as an integer with a negative scale: 12.50 is 1250 with scale -2, and 1250 /
  // 100 gives 12. The division drops the fraction toward zero.
  return f.scale < 0 ? v / Pow10(-f.scale) : v;
}

double FbQuery::getDouble(int column) const {
  if (isNull(column))
    return 0;
  const Field &f = columns_[column];
  const unsigned char *p = field(column);
  switch (f.type) {
  case SQL_FLOAT:
    return Load<float>(p);
  case SQL_DOUBLE:
  case SQL_D_FLOAT:
    return Load<double>(p);
  case SQL_SHORT:
  case SQL_LONG:
  case SQL_INT64: {
    double v = f.type == SQL_SHORT  ? Load<int16_t>(p)
               : f.type == SQL_LONG ? Load<int32_t>(p)
                                    : double(Load<int64_t>(p));
    return v * std::pow(10.0, f.scale);
  }
  default:
    throw FbError("column is not a number: " + f.alias);
  }
}

std::string FbQuery::getString(int column) const {
  if (isNull(column))
    return {};
  const Field &f = columns_[column];
  const unsigned char *p = field(column);
  switch (f.type) {
  case SQL_VARYING:
    return std::string(reinterpret_cast<const char *>(p + 2), Load<uint16_t>(p));
  case SQL_TEXT: {
    std::string s(reinterpret_cast<const char *>(p), f.length);
    if (f.charset == kCharsetOctets)
      return s; // binary: blanks are data
    while (!s.empty() && s.back() == ' ')
      s.pop_back();
    return s;
  }
  case SQL_BLOB:
    return FbCall([&] {
      FbStatus st;
      ISC_QUAD id = Load<ISC_QUAD>(p);
      Firebird::IBlob *blob = db_.attachment()->openBlob(&st, tra_.handle(), &id, 0, nullptr);
      std::string out;
      try {
        char buf[32768];
        for (;;) {
          unsigned len = 0;
          int r = blob->getSegment(&st, sizeof buf, buf, &len);
          // RESULT_SEGMENT means the segment was larger than buf; the next call returns more of
          // it.
          if (r != Firebird::IStatus::RESULT_OK && r != Firebird::IStatus::RESULT_SEGMENT)
            break;
          out.append(buf, len);
        }
        blob->close(&st);
      } catch (...) {
        blob->release();
        throw;
      }
      return out;
    });
  case SQL_TIMESTAMP:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME: {
    FbDateTime t = getDateTime(column);
    char buf[32];
    // The fraction is left out. A DATE shows 00:00:00, and a TIME shows the default date
    // 1858-11-17.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
  }
  case SQL_FLOAT:
  case SQL_DOUBLE:
  case SQL_D_FLOAT: {
    char buf[64];
    // 17 significant digits are enough to read back the same double, at the price of forms such as
    // 0.10000000000000001 for 0.1.
    std::snprintf(buf, sizeof buf, "%.17g", getDouble(column));
    return buf;
  }
  default:
    return std::to_string(getInt(column));
  }
}

FbDateTime FbQuery::getDateTime(int column) const {
  FbDateTime t;
  if (isNull(column))
    return t;
  const Field &f = columns_[column];
  const unsigned char *p = field(column);
  Firebird::IUtil *util = FbMaster()->getUtilInterface();
  unsigned y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, fr = 0;
  switch (f.type) {
  case SQL_TIMESTAMP: {
    ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(p);
    util->decodeDate(ts.timestamp_date, &y, &m, &d);
    util->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
    break;
  }
  case SQL_TYPE_DATE:
    util->decodeDate(Load<ISC_DATE>(p), &y, &m, &d);
    break;
  case SQL_TYPE_TIME:
    util->decodeTime(Load<ISC_TIME>(p), &h, &mi, &s, &fr);
    return FbDateTime{t.year, t.month, t.day, int(h), int(mi), int(s), int(fr)};
  default:
    throw FbError("column is not a date and time: " + f.alias);
  }
  return FbDateTime{int(y), int(m), int(d), int(h), int(mi), int(s), int(fr)};
}

} // namespace fbdb
