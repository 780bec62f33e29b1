/*
 * Implements the layer's Connection, Query and BulkInsert on SQLite's C API. Prepare translates a
 * statement, compiles it and hands the handle to a SqliteQuery, which binds values, steps through
 * the rows and reads stored values by their column's type. Once client rules are set, TEMP views
 * with INSTEAD OF triggers cover the guarded tables: a write to such a view calls orv_write, which
 * checks the row conditions and changes the table in `main` through statements prepared
 * beforehand. SQLite asks the Authorize callback while it compiles, and that refuses client
 * statements which reach past the views. Queries and bulk inserts borrow their connection by plain
 * pointer, so it has to outlive them.
 */
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <thread>

#include <QSet>
#include <QSysInfo>

#include "platform/db/backends.h"
#include "platform/db/database.h"
#include "platform/db/sqlite_functions.h"

namespace orvane::db {

namespace {

// How long a writer waits for another connection's lock before the statement fails.
constexpr int kBusyTimeoutMs = 15000;

// Waits for another connection's lock in steps of at most a millisecond. SQLite's own handler
// sleeps up to 100 ms between tries: among many writers that each hold the lock a moment, a
// waiter could miss every free moment until it timed out ("database is locked").
int WaitWhileBusy(void* since, int attempts) {
  using Clock = std::chrono::steady_clock;
  // `since` is the connection's busySince_, which keeps the start of the wait between calls.
  // SQLite counts the tries of one wait from 0, so try 0 sets it anew.
  auto* start = static_cast<Clock::time_point*>(since);
  if (attempts == 0) *start = Clock::now();
  // Returning 0 makes SQLite give up and report SQLITE_BUSY; returning 1 makes it try for the lock
  // again.
  if (Clock::now() - *start >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
  // Tries 0 to 4 sleep 100 µs, about half a millisecond together, so a short lock is noticed
  // quickly; from try 5 on the sleep is 1 ms.
  std::this_thread::sleep_for(std::chrono::microseconds(attempts < 5 ? 100 : 1000));
  return 1;
}

// The extended codes are compared first because they alone tell the constraints apart: the primary
// code is SQLITE_CONSTRAINT for them all. A constraint without a case here, such as one raised by
// a trigger, ends as Other.
SqlError::Reason ReasonOf(int extendedCode) {
  switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return SqlError::Reason::UniqueViolation;
    case SQLITE_CONSTRAINT_NOTNULL: return SqlError::Reason::NotNullViolation;
    case SQLITE_CONSTRAINT_FOREIGNKEY: return SqlError::Reason::ForeignKeyViolation;
    case SQLITE_CONSTRAINT_CHECK: return SqlError::Reason::CheckViolation;
    default: break;
  }
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517 = 2 * 256 +
  // 5, and 517 & 0xff gives 5, SQLITE_BUSY. The variants of busy and read-only thus need no cases
  // of their own.
  switch (extendedCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqlError::Reason::Busy;
    case SQLITE_READONLY: return SqlError::Reason::ReadOnly;
    default: return SqlError::Reason::Other;
  }
}

// Reads the error that the handle holds, so it has to run before another call on the same handle
// replaces it. `rc` counts only when there is no handle.
SqlError ErrorOf(sqlite3* db, int rc) {
  // Progress interrupts a statement once its deadline has passed, so an interrupt is worded as the
  // time limit instead of SQLite's bare "interrupted".
  if (db && sqlite3_errcode(db) == SQLITE_INTERRUPT) {
    return SqlError(QStringLiteral("The statement was stopped: it ran for longer than the server "
                                   "allows a statement"));
  }
  const QString message =
      db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  return SqlError(message, ReasonOf(db ? sqlite3_extended_errcode(db) : rc));
}

[[noreturn]] void Fail(sqlite3* db, int rc) { throw ErrorOf(db, rc); }

// SQLITE_ROW and SQLITE_DONE are how sqlite3_step reports success, so they pass as SQLITE_OK does.
void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db, rc);
}

// The text is fetched before its length, as fetching may convert the value and the length must be
// that of the UTF-8 form. NULL gives a null pointer and 0 bytes, hence an empty string:
// ApplyClientRules relies on this to recognise a column without a default.
QString ColumnText(sqlite3_stmt* stmt, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
}

// A text column's value: every value but NULL reads as text.
inline ValueView TextOf(sqlite3_value* value, bool stripBlanks) {
  // sqlite3_value_text turns a number into text within the value, so the length is asked for
  // afterwards. The buffer is SQLite's and lasts until the statement steps, is reset or is
  // finalized.
  const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!chars) {  // NULL, or an empty blob
    if (sqlite3_value_type(value) == SQLITE_NULL) return ValueView::Null();
    return ValueView::Text(ValueView::Kind::Utf8, "", 0);
  }
  int n = sqlite3_value_bytes(value);
  // Only the length shrinks: "AB  " goes from 4 bytes to 2. Tabs and other white space stay, and a
  // value of nothing but blanks becomes an empty text, not NULL.
  if (stripBlanks) {
    while (n > 0 && chars[n - 1] == ' ') --n;
  }
  return ValueView::Text(ValueView::Kind::Utf8, chars, n);
}

ValueView NonTextOf(sqlite3_value* value, const Column& column, Variant* spare);

// A column's value as the layer gives it for the column's type. The value is read through
// sqlite3_column_value once: the column accessors would look the value up again for each part of
// it. The connection is never shared between threads while it runs a statement.
inline ValueView ViewOf(sqlite3_stmt* stmt, int i, const Column& column, Variant* spare) {
  sqlite3_value* value = sqlite3_column_value(stmt, i);
  switch (column.type) {
    case ColumnType::VarChar:
    case ColumnType::Text: return TextOf(value, false);
    // Trailing blanks of a fixed-width column are dropped here and in TextValue alike, so both
    // ways of reading give the same text.
    case ColumnType::FixedChar: return TextOf(value, true);
    default: return NonTextOf(value, column, spare);
  }
}

// SQLite lets a row store another kind of value than its column declares. The first switch
// therefore answers in the column's type only where the stored kind fits it, and everything else
// falls through to the second, which goes by the stored kind. Currency and bytes are put into
// `*spare` and the view refers to it, so `spare` has to live as long as the view is used.
ValueView NonTextOf(sqlite3_value* value, const Column& column, Variant* spare) {
  const int storage = sqlite3_value_type(value);
  if (storage == SQLITE_NULL) return ValueView::Null();
  switch (column.type) {
    case ColumnType::Date:
    case ColumnType::DateTime:
      // A whole Julian day may be stored as an integer, so both kinds count: 2451545 is noon of 1
      // January 2000. A date stored as text does not match and goes out as text below.
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        return ValueView::Real(VarType::Date, DateTimeFromJulian(sqlite3_value_double(value)));
      }
      break;
    case ColumnType::SmallInt:
      if (storage == SQLITE_INTEGER) {
        return ValueView::Integer(VarType::Int16, int16_t(sqlite3_value_int(value)));
      }
      break;
    case ColumnType::Integer:
      if (storage == SQLITE_INTEGER) {
        return ValueView::Integer(VarType::Int32, sqlite3_value_int(value));
      }
      break;
    case ColumnType::LargeInt:
      if (storage == SQLITE_INTEGER) {
        return ValueView::Integer(VarType::Int64, sqlite3_value_int64(value));
      }
      break;
    case ColumnType::Float:
      // NULL has returned already, so integers and floats are what remains: an integer 3 in a
      // Float column reads as 3.0.
      if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) {
        return ValueView::Real(VarType::Double, sqlite3_value_double(value));
      }
      break;
    case ColumnType::Numeric:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        // A column without decimals keeps its integers exact, beyond the 53 bits a double holds. A
        // fraction that was stored in such a column anyway goes out as Double.
        if (column.scale == 0 && storage == SQLITE_INTEGER) {
          return ValueView::Integer(VarType::Int64, sqlite3_value_int64(value));
        }
        // Currency carries four decimals, so scales 1 to 4 fit it. An integer takes this way too,
        // since SQLite stores 12.0 as 12 under numeric affinity: in a column of scale 2 both 12
        // and 12.5 read as currency. With scale 5 the value is a Double.
        if (column.scale >= 1 && column.scale <= 4) {
          *spare = Variant::FromCurrency(sqlite3_value_double(value));
          return ValueView::Of(spare);
        }
        return ValueView::Real(VarType::Double, sqlite3_value_double(value));
      }
      break;
    case ColumnType::Boolean:
      if (storage == SQLITE_INTEGER) {
        // Any integer but 0 counts as true.
        return ValueView::Integer(VarType::Boolean, sqlite3_value_int64(value) != 0 ? 1 : 0);
      }
      break;
    case ColumnType::FixedChar:
    case ColumnType::VarChar:
    case ColumnType::Text:
    case ColumnType::Blob: break;
    case ColumnType::Unknown: break;
  }
  // The value's own kind: expressions, and values of another kind than their column's.
  switch (storage) {
    case SQLITE_INTEGER: return ValueView::Integer(VarType::Int64, sqlite3_value_int64(value));
    case SQLITE_FLOAT: return ValueView::Real(VarType::Double, sqlite3_value_double(value));
    case SQLITE_BLOB:
      *spare = Variant::FromBytes(QByteArray(static_cast<const char*>(sqlite3_value_blob(value)),
                                             sqlite3_value_bytes(value)));
      return ValueView::Of(spare);
    // NULL was handled at the top, so text is what is left here: a text in a numeric or date
    // column goes out unchanged.
    default: return TextOf(value, false);
  }
}

// Gives a Variant of its own, independent of the row. When the view refers to `spare`, that value
// is moved out, which saves copying the bytes of a blob.
Variant ReadValue(sqlite3_stmt* stmt, int i, const Column& column) {
  Variant spare;
  const ValueView view = ViewOf(stmt, i, column, &spare);
  return view.kind == ValueView::Kind::Value ? std::move(spare) : view.ToVariant();
}

// `index` counts from 1, as SQLite numbers its parameters. The Variant's type alone decides how
// the value is stored, so ForColumn converts values before a bulk insert binds them.
void BindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const Variant& value) {
  int rc = SQLITE_OK;
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null: rc = sqlite3_bind_null(stmt, index); break;
    case VarType::Boolean: rc = sqlite3_bind_int(stmt, index, value.ToBool() ? 1 : 0); break;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32: rc = sqlite3_bind_int64(stmt, index, value.ToInt64()); break;
    case VarType::UInt64:
      // SQLite's integers are signed and end at 9223372036854775807. A larger UInt64 would turn
      // negative, so it is bound as a double and loses its low digits. The limit lies a little
      // under that end, so the last values that would fit go as doubles as well.
      if (value.ToDouble() > 9.2e18) {
        rc = sqlite3_bind_double(stmt, index, value.ToDouble());
      } else {
        rc = sqlite3_bind_int64(stmt, index, value.ToInt64());
      }
      break;
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: rc = sqlite3_bind_double(stmt, index, value.ToDouble()); break;
    case VarType::Date:
      // Dates are stored as Julian day numbers; NonTextOf turns them back with DateTimeFromJulian.
      rc = sqlite3_bind_double(stmt, index, JulianFromDateTime(value.ToDateTime()));
      break;
    case VarType::String: {
      // The UTF-8 copy ends with this block while the statement runs later, so SQLITE_TRANSIENT
      // has SQLite take its own copy.
      const QByteArray utf8 = value.StringRef().toUtf8();
      rc = sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case VarType::Bytes: {
      const QByteArray& bytes = value.BytesRef();
      rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                               SQLITE_TRANSIENT);
      break;
    }
    case VarType::Array:
      throw SqlError(QStringLiteral("An array cannot be bound as a parameter value"));
  }
  if (rc != SQLITE_OK) Fail(db, rc);
}

// The value converted to what a column of the type stores, for bulk inserts.
Variant ForColumn(const Variant& value, ColumnType type) {
  // Whatever IsBlank accepts is stored as NULL in a column of any type, text columns included.
  if (value.IsBlank()) return Variant::Null();
  // BindValue goes by the Variant's type, so the conversion decides the storage: a value for a
  // date column has to become a Date here, or it would not be written as a Julian number and would
  // not compare with the other rows.
  switch (type) {
    case ColumnType::Date:
    case ColumnType::DateTime: return Variant::FromDate(value.ToDateTime());
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::LargeInt: return Variant::FromInt64(value.ToInt64());
    case ColumnType::Float:
    case ColumnType::Numeric: return Variant::FromDouble(value.ToDouble());
    case ColumnType::Boolean: return Variant::FromBool(value.ToBool());
    case ColumnType::FixedChar:
    case ColumnType::VarChar:
    case ColumnType::Text: return value.IsString() ? value : Variant(value.ToString());
    case ColumnType::Blob: return value.IsBytes() ? value : Variant::FromBytes(value.ToBytes());
    case ColumnType::Unknown: break;
  }
  return value;
}

// Compiles exactly one statement or throws; the caller has to finalize the result.
// SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for a while and used
// repeatedly.
sqlite3_stmt* PrepareOne(sqlite3* db, const QString& text) {
  // `tail` points into this buffer after the first prepare, so the buffer must live until the
  // second one has read it.
  const QByteArray utf8 = text.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) Fail(db, rc);
  // A text of blanks or comments compiles without an error but yields no statement.
  if (!stmt) throw SqlError(QStringLiteral("The statement is empty"));
  // Only blanks, semicolons and comments may follow the statement.
  sqlite3_stmt* rest = nullptr;
  const char* restTail = nullptr;
  // Compiling the tail leaves the parsing to SQLite: after "SELECT 1; -- done" it finds nothing
  // and reports SQLITE_OK, after "SELECT 1; SELECT 2" it yields a second statement. A tail that
  // does not compile is refused as well.
  const int restRc = sqlite3_prepare_v2(db, tail, -1, &rest, &restTail);
  if (rest || restRc != SQLITE_OK) {
    // `rest` may be null here, when the tail failed to compile; sqlite3_finalize does nothing
    // then.
    sqlite3_finalize(rest);
    sqlite3_finalize(stmt);
    throw SqlError(QStringLiteral("Only one statement can run at a time"));
  }
  return stmt;
}

// What a client's statement may call: the functions the dialect and the suite's SQL use. Not
// fts3_tokenizer (it hands out and takes addresses), load_extension, the compile options, nor
// blobs of any size.
bool IsClientFunction(const char* name) {
  // Names are kept in lower case, the form they are looked up in. orv_write has to be listed
  // because the triggers of the guarded views call it while a client's statement is compiled; like
  // and glob are the functions behind the operators of those names.
  static const QSet<QByteArray> kAllowed = {"abs",
                                            "avg",
                                            "ceil",
                                            "ceiling",
                                            "char",
                                            "changes",
                                            "chr",
                                            "coalesce",
                                            "count",
                                            "cume_dist",
                                            "date",
                                            "datetime",
                                            "dense_rank",
                                            "exp",
                                            "first_value",
                                            "floor",
                                            "format",
                                            "glob",
                                            "group_concat",
                                            "hex",
                                            "ifnull",
                                            "iif",
                                            "instr",
                                            "julianday",
                                            "lag",
                                            "last_insert_rowid",
                                            "last_value",
                                            "lead",
                                            "length",
                                            "like",
                                            "likelihood",
                                            "likely",
                                            "ln",
                                            "log",
                                            "log10",
                                            "log2",
                                            "lower",
                                            "ltrim",
                                            "max",
                                            "min",
                                            "mod",
                                            "nth_value",
                                            "ntile",
                                            "nullif",
                                            "orv_client_user",
                                            "orv_extract",
                                            "orv_trunc",
                                            "orv_trunc_date",
                                            "orv_write",
                                            "percent_rank",
                                            "pi",
                                            "pow",
                                            "power",
                                            "printf",
                                            "quote",
                                            "random",
                                            "rank",
                                            "replace",
                                            "round",
                                            "row_number",
                                            "rtrim",
                                            "sign",
                                            "sqrt",
                                            "strftime",
                                            "substr",
                                            "substring",
                                            "sum",
                                            "time",
                                            "total",
                                            "total_changes",
                                            "trim",
                                            "trunc",
                                            "typeof",
                                            "unicode",
                                            "unixepoch",
                                            "unlikely",
                                            "upper"};
  if (!name) return false;
  char lower[64];
  size_t n = 0;
  // Copies at most 63 characters. The cast keeps a byte above 127 from reaching tolower as a
  // negative number, for which its behaviour is undefined.
  for (; name[n] && n + 1 < sizeof lower; ++n)
    lower[n] = char(std::tolower((unsigned char)name[n]));
  if (name[n]) return false;  // no function of the list is that long
  // fromRawData wraps the local buffer without allocating. That is enough for a lookup, and the
  // lookup happens for every function a client's statement names.
  return kAllowed.contains(QByteArray::fromRawData(lower, qsizetype(n)));
}

// PRAGMAs that only read a table's structure.
bool IsClientPragma(const char* name) {
  static const QSet<QByteArray> kAllowed = {"table_info", "table_xinfo", "index_list",
                                            "index_info", "index_xinfo", "foreign_key_list",
                                            "table_list"};
  return name && kAllowed.contains(QByteArray(name).toLower());
}

// A quote inside the name is doubled, as SQL asks: A"B becomes "A""B". Without that the name would
// end early and its rest would be read as SQL.
QString QuotedName(const QString& name) {
  return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

class SqliteConnection;

// One compiled statement, owned here and finalized by the destructor. Execute makes the first
// step, Next hands out that row and then steps on, and after the end or a Close the statement can
// be executed again. pendingRow_, onRow_ and done_ say where it stands.
class SqliteQuery final : public Query {
 public:
  SqliteQuery(SqliteConnection* connection, QString sql, TranslatedSql translated,
              sqlite3_stmt* stmt);
  ~SqliteQuery() override;

  void Execute() override;
  bool Next() override;
  Variant Value(int column) const override;
  bool TextValue(int column, const char** utf8, int* bytes) const override;
  void Read(int column, ValueView* value, Variant* spare) const override;
  void ReadRow(ValueView* values, Variant* spares) const override;
  void Close() override;
  // Asks SQLite what the compiled statement does, where TranslatedSql::changesData goes by its
  // words.
  bool ChangesData() const override { return !sqlite3_stmt_readonly(stmt_); }

 private:
  void Describe();
  // Ends the transaction the statement began for itself, keeping its changes or not.
  void EndOwnTransaction(bool keep);

  SqliteConnection* connection_;
  sqlite3_stmt* stmt_;
  // Set when Execute began a transaction for this statement. A transaction of the caller's is
  // never marked, so the statement does not end it.
  bool ownTransaction_ = false;
  // The columns are described once, at the first Execute that can answer rows, and kept for later
  // runs.
  bool described_ = false;
  bool pendingRow_ = false;  // Execute() stepped onto the first row already
  // The statement stands on a row, so its values may be read.
  bool onRow_ = false;
  // No further step is due: not executed yet, read to the end, failed or closed.
  bool done_ = true;
};

// One database handle with the rules that apply to it. ResetSession can replace the handle while
// the object lives on, so queries ask for Handle() again instead of keeping the pointer.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const QString& path) : path_(path) { OpenDatabase(); }

  ~SqliteConnection() override { CloseDatabase(); }

  Engine GetEngine() const override { return Engine::SQLite; }
  QString DatabaseName() const override { return path_; }
  QString ServerName() const override { return QSysInfo::machineHostName(); }

  sqlite3* Handle() const { return db_; }

  // Takes effect at the next Execute; a statement under way keeps its deadline. Zero or less means
  // no limit.
  void SetStatementTimeout(std::chrono::milliseconds limit) override { statementLimit_ = limit; }
  // A statement's clock starts at its Execute.
  void StartStatement() {
    // Without a limit the deadline is the farthest time point, which Progress never finds passed.
    // Next does not renew the deadline: with a limit of 5000 ms the count runs from Execute and
    // includes the time the caller spends between rows.
    deadline_ = statementLimit_.count() > 0 ? std::chrono::steady_clock::now() + statementLimit_
                                            : std::chrono::steady_clock::time_point::max();
  }

  void ResetSession() override {
    Rollback();
    // A fresh handle is clean by construction, whatever PRAGMA or temporary object a statement
    // left; checking costs one step of a prepared PRAGMA. The layer's own statements change
    // nothing of the session.
    if (!sessionChanged_ && TempSchemaVersion() == tempSchemaVersion_) return;
    // OpenDatabase applies the client rules to the new handle again, so views, triggers and
    // callbacks are the same as before the reset.
    CloseDatabase();
    OpenDatabase();
  }

  // Non-zero interrupts the statement: it has run past its time limit.
  static int Progress(void* self) {
    // The interrupted step returns SQLITE_INTERRUPT, which ErrorOf words as the time limit.
    return std::chrono::steady_clock::now() > static_cast<SqliteConnection*>(self)->deadline_;
  }

  // The layer's own statements (and what they run) are not a client's.
  struct Trusted {
    // A count and not a flag, because the scopes nest: OpenDatabase opens one, ApplyClientRules
    // another and ColumnsIn a third. The client checks come back when the outermost scope ends, by
    // an exception too.
    explicit Trusted(SqliteConnection* c) : c_(c) { ++c_->trusted_; }
    ~Trusted() { --c_->trusted_; }
    SqliteConnection* c_;
  };

  // Asked by SQLite for every column a statement reads or changes, every PRAGMA, function, ATTACH
  // and change of the schema, while the statement is prepared, however it names them: a withheld
  // column reads as NULL and may not be changed; ATTACH (VACUUM INTO too) could write files
  // anywhere. `context` is the innermost view, trigger or WITH name the access comes from.
  static int Authorize(void* self, int action, const char* table, const char* column,
                       const char* database, const char* context) {
    auto* connection = static_cast<SqliteConnection*>(self);
    // These answers come before the test of trusted_, so they hold for the layer's own statements
    // and for connections without client rules as well.
    switch (action) {
      case SQLITE_READ:
        if (connection->IsWithheld(table, column)) return SQLITE_IGNORE;
        break;
      case SQLITE_UPDATE:
        if (connection->IsWithheld(table, column)) return SQLITE_DENY;
        break;
      case SQLITE_ATTACH:
      case SQLITE_DETACH: return SQLITE_DENY;
      default: break;
    }
    if (connection->trusted_ > 0) return SQLITE_OK;
    if (!connection->client_) {
      // `column` is the PRAGMA's value or argument: without one it only reads.
      if (action == SQLITE_PRAGMA && column) connection->sessionChanged_ = true;
      return SQLITE_OK;
    }
    const bool main = database && qstricmp(database, "main") == 0;
    switch (action) {
      case SQLITE_READ:
        // Guarded tables are read through their views only (the statements cannot name `main`:
        // this catches a way round that the layer did not foresee).
        return main && !context && connection->GuardOf(table) ? SQLITE_DENY : SQLITE_OK;
      case SQLITE_INSERT:
      case SQLITE_UPDATE:
      case SQLITE_DELETE: {
        if (!main) return SQLITE_OK;  // a guarded table's view, whose triggers decide
        // A client may write the unguarded tables of `main` directly. Refused are the guarded
        // ones, which change through orv_write, and SQLite's own, whose names begin with sqlite_
        // in any letter case.
        const GuardedTable* guard = connection->GuardOf(table);
        return guard || qstrnicmp(table, "sqlite_", 7) == 0 ? SQLITE_DENY : SQLITE_OK;
      }
      case SQLITE_SELECT:
      case SQLITE_RECURSIVE:
      case SQLITE_TRANSACTION:
      case SQLITE_SAVEPOINT: return SQLITE_OK;
      case SQLITE_PRAGMA: return IsClientPragma(table) ? SQLITE_OK : SQLITE_DENY;
      case SQLITE_FUNCTION: return IsClientFunction(column) ? SQLITE_OK : SQLITE_DENY;
      default: return SQLITE_DENY;  // creating, altering, dropping, ANALYZE, REINDEX, …
    }
  }

  // The translation needs the date columns, so it may first read the schema again. The returned
  // query takes over the compiled statement.
  std::unique_ptr<Query> Prepare(const QString& sql) override {
    TranslatedSql translated = TranslateSql(sql, Engine::SQLite, DateColumns());
    // The translator lists the names before a dot in upper case and without quotes, so main.T and
    // "Main".T both yield MAIN. An alias called main is refused too, as the list does not tell
    // schemas from aliases.
    if (client_ && trusted_ == 0 && translated.qualifiers.contains(QLatin1String("MAIN"))) {
      throw SqlError(QStringLiteral("Statements name the tables without the schema main"));
    }
    sqlite3_stmt* stmt = PrepareOne(db_, translated.text);
    return std::make_unique<SqliteQuery>(this, sql, std::move(translated), stmt);
  }

  void SetClientRules(const ClientRules& rules) override {
    // A copy of the rules is kept because GuardedWrite::rule points into it. Its tables must not
    // be added to or moved while writes_ is in use.
    rules_ = rules;
    guardNames_.clear();
    for (GuardedTable& t : rules_.tables) {
      t.table = t.table.trimmed().toUpper();
      guardNames_.push_back(t.table.toUtf8());
    }
    client_ = true;
    try {
      ApplyClientRules();
    } catch (...) {
      client_ = false;
      throw;
    }
    // Noted after the views and triggers were made, since creating them raises the version. Noted
    // earlier, it would make each ResetSession see a change and reopen the database.
    tempSchemaVersion_ = TempSchemaVersion();
  }

  // The function reads this value whenever it is called, so the user can change without building
  // the views again. An empty name makes orv_client_user() NULL: a condition like OWNER =
  // orv_client_user() then holds for no row.
  void SetClientUser(const QString& user) override { user_ = user.trimmed().toUpper().toUtf8(); }

  // The guarded table of that name in `main`, or null. Asked many times while each statement is
  // prepared: no conversions.
  const GuardedTable* GuardOf(const char* table) const {
    if (!table) return nullptr;
    // guardNames_ follows the order of rules_.tables, so the index found in one is valid in the
    // other.
    for (size_t i = 0; i < guardNames_.size(); ++i) {
      if (qstricmp(guardNames_[i].constData(), table) == 0) return &rules_.tables[i];
    }
    return nullptr;
  }

  // Rows changed through the guarded tables' views since the connection opened.
  long long GuardedChanges() const { return guardedChanges_; }
  bool IsClient() const { return client_; }

  // Runs a script of several statements without translating it. It stops at the first failure, and
  // statements before that one keep their effect unless a transaction around them is rolled back.
  void ExecuteScript(const QString& sql) override {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      // The message is copied into the QString first, because sqlite3_free releases SQLite's text
      // on the next line.
      const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
      sqlite3_free(error);
      throw SqlError(message, ReasonOf(sqlite3_extended_errcode(db_)));
    }
  }

  void Begin() override {
    if (InTransaction()) throw SqlError(QStringLiteral("A transaction is already active"));
    // IMMEDIATE takes the write lock now, so two writers wait for each other instead of failing
    // when the first of them writes.
    ExecuteScript(QStringLiteral("BEGIN IMMEDIATE"));
  }

  void Commit() override {
    if (!InTransaction()) throw SqlError(QStringLiteral("No transaction is active"));
    ExecuteScript(QStringLiteral("COMMIT"));
  }

  void Rollback() override {
    // Some failures (a full disk, an I/O error) end the transaction already.
    if (InTransaction()) ExecuteScript(QStringLiteral("ROLLBACK"));
  }

  // SQLite switches autocommit off for the length of a transaction. Asking it, rather than keeping
  // a flag, also covers a transaction begun by a statement's own text or ended by an error.
  bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }

  std::vector<Column> TableColumns(const QString& table) override {
    // The table of `main` before a view of the same name (a guarded table's, or DUAL).
    std::vector<Column> columns = ColumnsIn(table, "main");
    // An empty answer means `main` has no such table, and the null schema then lets SQLite search
    // every schema. That finds the TEMP view DUAL.
    return columns.empty() ? ColumnsIn(table, nullptr) : columns;
  }

  // `defaults`, when given, receives one entry per column in the same order. A table that does not
  // exist gives an empty list, not an error.
  std::vector<Column> ColumnsIn(const QString& table, const char* schema,
                                QStringList* defaults = nullptr) {
    Trusted trusted(this);
    std::vector<Column> columns;
    sqlite3_stmt* stmt =
        PrepareOne(db_, QStringLiteral("SELECT name, type, \"notnull\", pk, dflt_value "
                                       "FROM pragma_table_info(?1, ?2)"));
    const QByteArray name = table.trimmed().toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    // Without a schema ?2 stays unbound, which reads as NULL. SQLITE_STATIC makes no copy, so
    // `schema` has to outlive the statement; the callers here pass a literal.
    if (schema) sqlite3_bind_text(stmt, 2, schema, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (defaults) defaults->append(ColumnText(stmt, 4));
      Column c;
      c.name = ColumnText(stmt, 0).toUpper();
      c.declaredType = ColumnText(stmt, 1).toUpper();
      c.type = ColumnTypeOf(c.declaredType, &c.size, &c.scale);
      // `pk` is the column's place in the key, counted from 1, and 0 outside it: a key of two
      // columns gives 1 and 2.
      c.primaryKey = sqlite3_column_int(stmt, 3) > 0;
      // SQLite can report a key column without NOT NULL; a key column counts as not nullable here
      // all the same.
      c.nullable = sqlite3_column_int(stmt, 2) == 0 && !c.primaryKey;
      c.table = table.trimmed().toUpper();
      c.sourceColumn = c.name;
      columns.push_back(std::move(c));
    }
    // Finalized before the check, as Check throws and the statement would otherwise stay open.
    sqlite3_finalize(stmt);
    Check(db_, rc);
    return columns;
  }

  std::unique_ptr<BulkInsert> BulkInsertInto(const QString& table,
                                             const QStringList& columns) override;

  QStringList TableNames() override {
    Trusted trusted(this);
    QStringList names;
    // In LIKE an underscore matches any character, so it is escaped with "!": names beginning with
    // sqlite_ are left out, while a table called sqliteX stays in the list.
    auto q =
        Select(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                              "NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name"));
    while (q->Next()) names << q->Value(0).ToString().toUpper();
    return names;
  }

  // Upper-case names of the date columns of every table, for the dialect translation; read again
  // when the schema changes.
  const QSet<QString>& DateColumns() {
    const int version = SchemaVersion();
    // The version is one number per database file and moves when any connection changes the
    // schema, so comparing it replaces reading all tables at each Prepare.
    if (version == schemaVersion_) return dateColumns_;
    Trusted trusted(this);
    // The set holds bare names from all tables together: a name that is a date column in one table
    // counts as a date wherever a statement uses it.
    dateColumns_.clear();
    sqlite3_stmt* stmt = PrepareOne(
        db_,
        QStringLiteral("SELECT p.name, p.type FROM sqlite_schema m, pragma_table_info(m.name) p"
                       " WHERE m.type IN ('table', 'view')"));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const ColumnType type = ColumnTypeOf(ColumnText(stmt, 1));
      if (type == ColumnType::Date || type == ColumnType::DateTime) {
        dateColumns_.insert(ColumnText(stmt, 0).toUpper());
      }
    }
    sqlite3_finalize(stmt);
    // Stored once the set is filled, so that an exception from PrepareOne on the way makes the
    // next call read the schema again.
    schemaVersion_ = version;
    return dateColumns_;
  }

 private:
  // Used by the constructor and by ResetSession. It either leaves a handle that is fully set up or
  // closes it and throws.
  void OpenDatabase() {
    const QByteArray file = path_.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails, and the message lives in it.
      // The text is therefore taken before CloseDatabase releases it.
      const QString message =
          db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
      CloseDatabase();
      throw SqlError(QStringLiteral("Cannot open the database %1: %2").arg(path_, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &WaitWhileBusy, &busySince_);
    Trusted trusted(this);
    try {
      // No statement writes the schema itself or the file's pages directly, reaches the FTS3
      // tokenizer's addresses, or loads code.
      Check(db_, sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
      Check(db_, sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr));
      Check(db_, sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr));
      Check(db_, RegisterDialectFunctions(db_));
      // `this` reaches the callbacks as user data. Neither function is declared deterministic,
      // since the user can change between statements and orv_write changes tables.
      Check(db_,
            sqlite3_create_function_v2(db_, "orv_client_user", 0, SQLITE_UTF8, this,
                                       &SqliteConnection::ClientUser, nullptr, nullptr, nullptr));
      Check(db_, sqlite3_create_function_v2(db_, "orv_write", -1, SQLITE_UTF8, this,
                                            &SqliteConnection::Write, nullptr, nullptr, nullptr));
      // WAL lets readers go on while one connection writes; LIKE is case-sensitive as in the
      // other engines; DUAL answers the suite's SELECT … FROM DUAL.
      ExecuteScript(QStringLiteral(
          "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA case_sensitive_like = ON;"
          "CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY;"));
      sqlite3_set_authorizer(db_, &SqliteConnection::Authorize, this);
      // False at the first opening. When ResetSession reopens, the rules are known already and the
      // new handle still lacks their views.
      if (client_) ApplyClientRules();
      // SQLite calls Progress about every 10000 instructions of its virtual machine. A wait inside
      // WaitWhileBusy executes none, so the statement's time limit does not cut that wait short.
      sqlite3_progress_handler(db_, 10000, &SqliteConnection::Progress, this);
      tempSchemaVersion_ = TempSchemaVersion();
    } catch (...) {
      CloseDatabase();
      throw;
    }
    sessionChanged_ = false;
  }

  void CloseDatabase() {
    // The layer's own statements go before the handle. sqlite3_close_v2 accepts queries that are
    // still alive and frees the handle when the last of their statements is finalized; on a null
    // handle it does nothing.
    writes_.clear();
    schemaVersionStmt_.reset();
    tempSchemaVersionStmt_.reset();
    // No version noted, so DateColumns reads the schema again on the next handle.
    schemaVersion_ = -1;
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // SQLite raises this counter when a temporary table, view or trigger is created or dropped. The
  // statement is kept compiled because every ResetSession of an unchanged session asks for it.
  int TempSchemaVersion() {
    Trusted trusted(this);
    if (!tempSchemaVersionStmt_) {
      tempSchemaVersionStmt_.reset(PrepareOne(db_, QStringLiteral("PRAGMA temp.schema_version")));
    }
    sqlite3_stmt* stmt = tempSchemaVersionStmt_.get();
    // -2 stands for a failed read, distinct from the -1 that means no version was noted.
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -2;
    sqlite3_reset(stmt);
    return version;
  }

  int SchemaVersion() {
    Trusted trusted(this);
    if (!schemaVersionStmt_) {
      schemaVersionStmt_.reset(PrepareOne(db_, QStringLiteral("PRAGMA schema_version")));
    }
    sqlite3_stmt* stmt = schemaVersionStmt_.get();
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -2;
    // Left on its row, the statement would keep a read transaction open and hold an old snapshot
    // of the database.
    sqlite3_reset(stmt);
    return version;
  }

  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

  // How the views of a guarded table change the table: statements on `main`, which only the
  // layer can name.
  struct GuardedWrite {
    // Points into rules_.tables. The entry stays empty for a read-only rule and for one whose
    // table does not exist; it still takes its place, because the triggers pass the rule's index.
    const GuardedTable* rule = nullptr;
    int columns = 0;
    std::vector<int> keys;  // column numbers of the key (every column without one)
    Statement allowed;      // SELECT 1 over the values ?1…?n where the rule holds
    Statement oldAllowed;   // SELECT 1 of the row by its key where the rule holds
    Statement insert, update, remove;
  };

  static void ClientUser(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* connection = static_cast<SqliteConnection*>(sqlite3_user_data(ctx));
    if (connection->user_.isEmpty()) {
      sqlite3_result_null(ctx);
    } else {
      sqlite3_result_text(ctx, connection->user_.constData(), int(connection->user_.size()),
                          SQLITE_TRANSIENT);
    }
  }

  // orv_write(table, 'I', new values…), (table, 'U', old key…, new values…),
  // (table, 'D', old key…): what the triggers of a guarded table's view run. It checks the rule
  // itself, so that calling it by hand gains nothing: a row the user may not change is left as
  // it is (as PostgreSQL's policies skip it), a new or changed row the rule refuses fails the
  // statement.
  static void Write(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* connection = static_cast<SqliteConnection*>(sqlite3_user_data(ctx));
    // SQLite compiles a prepared statement again by itself after a schema change and asks
    // Authorize then. The statements run below name guarded tables in `main`, which a client may
    // not, so the scope has to be open here too.
    Trusted trusted(connection);
    // The table is given as the index of its rule, which ApplyClientRules writes into the
    // triggers. With fewer than two arguments the index is -1 and the range test below refuses the
    // call.
    const int index = argc >= 2 ? sqlite3_value_int(argv[0]) : -1;
    const char* op = argc >= 2 ? reinterpret_cast<const char*>(sqlite3_value_text(argv[1])) : "";
    if (index < 0 || index >= int(connection->writes_.size()) || !op) {
      sqlite3_result_error(ctx, "orv_write: no such table", -1);
      return;
    }
    GuardedWrite& w = connection->writes_[index];
    const int keys = int(w.keys.size());
    sqlite3_value** values = argv + 2;
    // With 5 columns and a key of 2 columns, 'I' takes 5 values, 'U' takes 2 + 5 = 7 and 'D' takes
    // 2.
    const int expected = op[0] == 'I' ? w.columns : op[0] == 'U' ? keys + w.columns : keys;
    if (argc - 2 != expected || (op[0] != 'I' && op[0] != 'U' && op[0] != 'D')) {
      sqlite3_result_error(ctx, "orv_write: wrong arguments", -1);
      return;
    }
    sqlite3* db = connection->db_;
    // Binds `count` values to the parameters from number `first` on; the statement itself runs in
    // `step`.
    auto run = [&](sqlite3_stmt* stmt, sqlite3_value** from, int count, int first = 1) {
      for (int i = 0; i < count; ++i) sqlite3_bind_value(stmt, first + i, from[i]);
    };
    // One step is enough: the checks ask whether a row exists, and the changes finish in it. Reset
    // and cleared, the statement is ready for the next row the trigger fires for.
    auto step = [&](sqlite3_stmt* stmt, bool* row = nullptr) {
      const int rc = sqlite3_step(stmt);
      if (row) *row = rc == SQLITE_ROW;
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The order matters: sqlite3_result_error sets the code to SQLITE_ERROR, so the real code
        // follows it. That way a duplicate key in the table still reaches the caller as
        // UniqueViolation through the outer statement.
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        sqlite3_result_error_code(ctx, sqlite3_extended_errcode(db));
        return false;
      }
      return true;
    };
    auto refuse = [&] {
      const QByteArray message =
          QStringLiteral("The user may not write this row of %1").arg(w.rule->table).toUtf8();
      sqlite3_result_error(ctx, message.constData(), int(message.size()));
    };
    bool row = false;
    // The row as it stands has to meet the change condition, and for 'U' the new values have to
    // meet it as well. With OWNER = orv_client_user(), an update of another user's row leaves it
    // unchanged, while giving one's own row to another user fails the statement.
    if (op[0] != 'I' && w.oldAllowed) {
      run(w.oldAllowed.get(), values, keys);
      if (!step(w.oldAllowed.get(), &row)) return;
      if (!row) return sqlite3_result_null(ctx);  // not the user's to change
    }
    if (op[0] != 'D' && w.allowed) {
      // For 'U' the old key comes first, so the new values begin after it: at values[2] with a key
      // of two columns.
      run(w.allowed.get(), values + (op[0] == 'U' ? keys : 0), w.columns);
      if (!step(w.allowed.get(), &row)) return;
      if (!row) return refuse();
    }
    sqlite3_stmt* change = op[0] == 'I'   ? w.insert.get()
                           : op[0] == 'U' ? w.update.get()
                                          : w.remove.get();
    if (op[0] == 'I') {
      run(change, values, w.columns);
    } else if (op[0] == 'U') {
      run(change, values + keys, w.columns);
      // The UPDATE numbers its SET values first and its key after them. With 5 columns and a key
      // of 2, the new values go to ?1 to ?5 and the old key to ?6 and ?7.
      run(change, values, keys, w.columns + 1);
    } else {
      run(change, values, keys);
    }
    if (!step(change)) return;
    // Here the handle still reports the inner statement's count, which is 0 when no row has that
    // key.
    connection->guardedChanges_ += sqlite3_changes64(db);
    sqlite3_result_null(ctx);
  }

  // The views and triggers of the rules, and the statements behind them, in a fresh session.
  void ApplyClientRules() {
    Trusted trusted(this);
    writes_.clear();
    // One entry per rule in the rules' order, so that the index passed by a trigger finds its
    // statements.
    writes_.resize(rules_.tables.size());
    QString script;
    for (int index = 0; index < int(rules_.tables.size()); ++index) {
      const GuardedTable& rule = rules_.tables[index];
      QStringList defaults;
      const std::vector<Column> columns = ColumnsIn(rule.table, "main", &defaults);
      // A rule for a table that `main` does not have gets neither view nor statements.
      if (columns.empty()) continue;
      const QString table = QuotedName(rule.table);
      QStringList items, names, params, sets, keyWhere, allowedItems, newValues;
      std::vector<int> keys;
      for (int i = 0; i < int(columns.size()); ++i) {
        if (columns[i].primaryKey) keys.push_back(i);
      }
      // Without a primary key all columns together identify the row. Rows alike in every column
      // cannot be told apart then and change together.
      if (keys.empty()) {
        for (int i = 0; i < int(columns.size()); ++i) keys.push_back(i);
      }
      for (int i = 0; i < int(columns.size()); ++i) {
        const QString name = QuotedName(columns[i].name);
        QString item = name;
        for (const auto& [column, condition] : rule.columnConditions) {
          if (column.compare(columns[i].name, Qt::CaseInsensitive) == 0) {
            // Where the condition does not hold the CASE has no ELSE and gives NULL, so the row is
            // shown without this value. The alias keeps the column's name for statements on the
            // view.
            item = QStringLiteral("CASE WHEN (%1) THEN %2 END AS %2").arg(condition, name);
          }
        }
        items << item;
        names << name;
        // A third column with DEFAULT 0 gives COALESCE(?3, 0). The view passes NULL for a value
        // left out and for a NULL written on purpose, so both take the default.
        const QString param = QStringLiteral("?%1").arg(i + 1);
        // A view has no defaults: a value left out takes the column's own.
        params << (defaults[i].isEmpty()
                       ? param
                       : QStringLiteral("COALESCE(%1, %2)").arg(param, defaults[i]));
        sets << QStringLiteral("%1 = ?%2").arg(name).arg(i + 1);
        // Each new value gets its column's name, so the rule's condition can be written once and
        // tested both on rows of the table and on values not stored yet.
        allowedItems << QStringLiteral("?%1 AS %2").arg(i + 1).arg(name);
        newValues << QStringLiteral("NEW.") + name;
      }
      QStringList oldKeys;
      for (int k = 0; k < int(keys.size()); ++k) {
        // IS and not =, because a key column can hold NULL, and NULL = NULL is not true in SQL.
        keyWhere << QStringLiteral("%1 IS ?%2").arg(names[keys[k]]).arg(k + 1);
        oldKeys << QStringLiteral("OLD.") + names[keys[k]];
      }
      const QString readWhere = rule.readCondition.isEmpty()
                                    ? QString()
                                    : QStringLiteral(" WHERE (%1)").arg(rule.readCondition);
      // SQLite looks a bare name up in the temporary schema before `main`, so a client's T finds
      // this view, while the view itself names main.T.
      script += QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM main.%1%3;\n")
                    .arg(table, items.join(QStringLiteral(", ")), readWhere);
      const QString prefix = QStringLiteral("CREATE TEMP TRIGGER %1 INSTEAD OF %2 ON %3 BEGIN ");
      auto trigger = [&](const char* kind, const char* event, const QString& body) {
        script +=
            prefix.arg(QuotedName(QStringLiteral("orv_%1_").arg(QLatin1String(kind)) + rule.table),
                       QLatin1String(event), table) +
            body + QStringLiteral("; END;\n");
      };
      // Writing to a view without triggers would fail as well, but with SQLite's general message
      // about views. RAISE(ABORT) gives the reason and undoes what the statement has done so far.
      if (rule.readOnly) {
        const QString raise =
            QStringLiteral("SELECT RAISE(ABORT, 'The table %1 is read-only')").arg(rule.table);
        trigger("i", "INSERT", raise);
        trigger("u", "UPDATE", raise);
        trigger("d", "DELETE", raise);
        continue;
      }
      GuardedWrite& w = writes_[index];
      w.rule = &rule;
      w.columns = int(columns.size());
      w.keys = keys;
      const QString keyCondition = keyWhere.join(QStringLiteral(" AND "));
      // The brackets keep a condition with OR together: without them, "ID" IS ?1 AND A OR B would
      // match every row where B holds, whatever its key.
      const QString changeCondition = rule.changeCondition.isEmpty()
                                          ? QString()
                                          : QStringLiteral(" AND (%1)").arg(rule.changeCondition);
      w.insert.reset(PrepareOne(db_, QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)")
                                         .arg(table, names.join(QStringLiteral(", ")),
                                              params.join(QStringLiteral(", ")))));
      QStringList updateKeys;
      for (int k = 0; k < int(keys.size()); ++k) {
        // The key's parameters follow those of the columns: with 5 columns the first key column is
        // ?6, where Write binds it.
        updateKeys << QStringLiteral("%1 IS ?%2").arg(names[keys[k]]).arg(w.columns + k + 1);
      }
      w.update.reset(PrepareOne(db_, QStringLiteral("UPDATE main.%1 SET %2 WHERE %3")
                                         .arg(table, sets.join(QStringLiteral(", ")),
                                              updateKeys.join(QStringLiteral(" AND ")))));
      w.remove.reset(
          PrepareOne(db_, QStringLiteral("DELETE FROM main.%1 WHERE %2").arg(table, keyCondition)));
      // Without a change condition both checks stay null, and Write goes straight to the change.
      if (!rule.changeCondition.isEmpty()) {
        w.allowed.reset(PrepareOne(
            db_, QStringLiteral("SELECT 1 FROM (SELECT %1) WHERE (%2)")
                     .arg(allowedItems.join(QStringLiteral(", ")), rule.changeCondition)));
        w.oldAllowed.reset(PrepareOne(db_, QStringLiteral("SELECT 1 FROM main.%1 WHERE %2%3")
                                               .arg(table, keyCondition, changeCondition)));
      }
      // For the rule with index 2 and the key ID, the delete trigger runs SELECT orv_write(2, 'D',
      // OLD."ID").
      const QString call = QStringLiteral("SELECT orv_write(%1, '%2', %3)").arg(index);
      trigger("i", "INSERT", call.arg(QStringLiteral("I"), newValues.join(QStringLiteral(", "))));
      trigger("u", "UPDATE",
              call.arg(QStringLiteral("U"), (oldKeys + newValues).join(QStringLiteral(", "))));
      trigger("d", "DELETE", call.arg(QStringLiteral("D"), oldKeys.join(QStringLiteral(", "))));
    }
    // The views are created after all statements were compiled, so a change condition that does
    // not compile throws before any view exists.
    ExecuteScript(script);
  }

  sqlite3* db_ = nullptr;
  std::chrono::steady_clock::time_point busySince_{};  // of the wait for a lock under way
  QString path_;
  QSet<QString> dateColumns_;
  // The version dateColumns_ was read at; -1 when it was not read on this handle.
  int schemaVersion_ = -1;
  std::unique_ptr<sqlite3_stmt, Finalizer> schemaVersionStmt_;
  std::unique_ptr<sqlite3_stmt, Finalizer> tempSchemaVersionStmt_;
  int tempSchemaVersion_ = -1;   // as the connection was opened
  bool sessionChanged_ = false;  // a statement set a PRAGMA since
  int trusted_ = 0;              // the layer's own statements are being prepared or run
  bool client_ = false;          // SetClientRules() made this a clients' connection
  ClientRules rules_;
  std::vector<QByteArray> guardNames_;  // of rules_.tables, in their order
  std::vector<GuardedWrite> writes_;    // by the index of the rule
  QByteArray user_;                     // what orv_client_user() returns
  long long guardedChanges_ = 0;
  std::chrono::milliseconds statementLimit_{0};
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

SqliteQuery::SqliteQuery(SqliteConnection* connection, QString sql, TranslatedSql translated,
                         sqlite3_stmt* stmt)
    : Query(std::move(sql), std::move(translated)), connection_(connection), stmt_(stmt) {}

// Starts the statement from the beginning and makes its first step, so errors, the row count and
// the column types are known on return. It can be repeated with new values; a run that was not
// read to its end is ended first and its changes are kept.
void SqliteQuery::Execute() {
  sqlite3* db = connection_->Handle();
  if (ReadOnly() && !sqlite3_stmt_readonly(stmt_)) {
    throw SqlError(QStringLiteral("The statement changes data and the query is read-only"),
                   SqlError::Reason::ReadOnly);
  }
  const VariantList& values = BoundValues();
  // The reset comes first for two reasons: SQLite refuses to bind to a statement in the middle of
  // its rows, and refuses a COMMIT while a writing statement is still under way.
  sqlite3_reset(stmt_);
  EndOwnTransaction(true);
  pendingRow_ = onRow_ = false;
  done_ = true;
  const long long guardedChangesBefore = connection_->GuardedChanges();
  for (int i = 0; i < int(values.size()); ++i) BindValue(db, stmt_, i + 1, values[i]);
  // A change through a guarded table's view reads the table before its triggers write it: the
  // write lock comes first (waiting for other writers as a transaction does), or another
  // connection's commit in between would fail the write at once.
  if (connection_->IsClient() && !sqlite3_stmt_readonly(stmt_) && !connection_->InTransaction()) {
    connection_->Begin();
    ownTransaction_ = true;
  }
  // The clock starts after Begin, so the wait for the write lock there does not use up the
  // statement's time.
  connection_->StartStatement();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    pendingRow_ = true;
    done_ = false;
  } else if (rc != SQLITE_DONE) {
    sqlite3_reset(stmt_);
    // Built before the rollback, whose own result would replace the message in the handle. The
    // reset above leaves the failed step's error in place.
    const SqlError error = ErrorOf(db, rc);
    EndOwnTransaction(false);
    throw error;
  }
  // Having columns is the test, so a change with RETURNING counts as answering rows and reports
  // -1. For the others, SQLite counts 0 rows for a change to a view: deleting 3 rows through a
  // guarded view gives 0 + 3.
  const bool rows = sqlite3_column_count(stmt_) > 0;
  if (rows && !described_) Describe();
  // A change through a guarded table's view counts the rows its triggers changed.
  rowsAffected_ =
      rows ? -1 : sqlite3_changes64(db) + connection_->GuardedChanges() - guardedChangesBefore;
  // A finished statement lets go of its read snapshot at once.
  if (done_) {
    sqlite3_reset(stmt_);
    EndOwnTransaction(true);
  }
}

SqliteQuery::~SqliteQuery() {
  sqlite3_reset(stmt_);
  // An exception must not leave a destructor, so a failing COMMIT is logged instead.
  try {
    EndOwnTransaction(true);
  } catch (const std::exception& e) {
    qCWarning(lcDatabase) << "ending a statement's transaction failed:" << e.what();
  }
  sqlite3_finalize(stmt_);
}

void SqliteQuery::EndOwnTransaction(bool keep) {
  if (!ownTransaction_) return;
  ownTransaction_ = false;
  // SQLite ends a transaction by itself after some failures, a full disk for one. Commit would
  // then throw that no transaction is active.
  if (!connection_->InTransaction()) return;
  if (keep) {
    connection_->Commit();
  } else {
    connection_->Rollback();
  }
}

// Collects names, types and origins of the result columns. Types come from three sources in turn:
// the declaration, the date columns found by the translation, and the first row's values.
void SqliteQuery::Describe() {
  sqlite3* db = connection_->Handle();
  const int n = sqlite3_column_count(stmt_);
  columns_.clear();
  columns_.reserve(n);
  for (int i = 0; i < n; ++i) {
    Column c;
    c.name = QString::fromUtf8(sqlite3_column_name(stmt_, i)).toUpper();
    const char* declared = sqlite3_column_decltype(stmt_, i);
    const char* table = sqlite3_column_table_name(stmt_, i);
    const char* origin = sqlite3_column_origin_name(stmt_, i);
    // Expressions have no declared type and are left for the steps further down.
    if (declared) {
      c.declaredType = QString::fromUtf8(declared).toUpper();
      c.type = ColumnTypeOf(c.declaredType, &c.size, &c.scale);
    }
    // SQLite names an origin for a plain column reference, through views and subqueries too, but
    // not for an expression. Key and nullability are looked up only where there is one.
    if (table && origin) {
      c.table = QString::fromUtf8(table).toUpper();
      c.sourceColumn = QString::fromUtf8(origin).toUpper();
      int notNull = 0, primaryKey = 0, autoIncrement = 0;
      if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt_, i), table, origin,
                                        nullptr, nullptr, &notNull, &primaryKey,
                                        &autoIncrement) == SQLITE_OK) {
        c.primaryKey = primaryKey != 0;
        c.nullable = notNull == 0 && !c.primaryKey;
      }
    }
    columns_.push_back(std::move(c));
  }
  // Has to come before the loop below: a date expression such as MAX(FEC_PROC) yields a Julian
  // number, which the loop would otherwise describe as Float.
  ApplyDateColumns();
  // Expressions take the kind of their first value, so that the columns can be described before
  // the rows go out.
  for (int i = 0; i < n; ++i) {
    Column& c = columns_[i];
    // Without a first row, or with NULL in it, the type stays Unknown, and values of later runs
    // are given by their own kind.
    if (c.type != ColumnType::Unknown || !pendingRow_) continue;
    switch (sqlite3_column_type(stmt_, i)) {
      // The kind is a description, not a promise: if the first row holds 1 and the second 2.5,
      // NonTextOf still gives 2.5 as a Double.
      case SQLITE_INTEGER: c.type = ColumnType::LargeInt; break;
      case SQLITE_FLOAT: c.type = ColumnType::Float; break;
      case SQLITE_TEXT: c.type = ColumnType::Text; break;
      case SQLITE_BLOB: c.type = ColumnType::Blob; break;
      default: break;
    }
  }
  described_ = true;
}

// Execute has already stepped onto the first row, so the first call just hands it out. Stepping
// here would skip it.
bool SqliteQuery::Next() {
  if (pendingRow_) {
    pendingRow_ = false;
    onRow_ = true;
    return true;
  }
  onRow_ = false;
  // Once finished, the answer stays false. Another sqlite3_step would run the statement from its
  // beginning again.
  if (done_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    onRow_ = true;
    return true;
  }
  done_ = true;
  sqlite3_reset(stmt_);
  if (rc != SQLITE_DONE) {
    // Taken before the rollback replaces the handle's error. Rows given out earlier are not called
    // back, but changes made in the statement's own transaction are undone.
    const SqlError error = ErrorOf(connection_->Handle(), rc);
    EndOwnTransaction(false);
    throw error;
  }
  EndOwnTransaction(true);
  return false;
}

Variant SqliteQuery::Value(int column) const {
  if (!onRow_) throw SqlError(QStringLiteral("The query is not on a row"));
  if (column < 0 || column >= int(columns_.size())) {
    throw SqlError(QStringLiteral("Column index %1 out of range").arg(column));
  }
  return ReadValue(stmt_, column, columns_[column]);
}

// False means that no text is given here and the outputs are untouched: off a row, index out of
// range, a column of another type, or a stored value that is not text, NULL included. The pointer
// leads into SQLite's buffer and lasts until the statement moves on.
bool SqliteQuery::TextValue(int column, const char** utf8, int* bytes) const {
  if (!onRow_ || column < 0 || column >= int(columns_.size())) return false;
  const ColumnType type = columns_[column].type;
  if (type != ColumnType::FixedChar && type != ColumnType::VarChar && type != ColumnType::Text &&
      type != ColumnType::Unknown) {
    return false;
  }
  // Asked before sqlite3_column_text, which would convert the value. A number stored in a text
  // column thus answers false, although Value reads it as text.
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return false;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  if (type == ColumnType::FixedChar) {
    while (n > 0 && text[n - 1] == ' ') --n;
  }
  *utf8 = text;
  *bytes = n;
  return true;
}

// `spare` backs the view for currency and bytes, so the caller keeps it for as long as the view is
// read.
void SqliteQuery::Read(int column, ValueView* value, Variant* spare) const {
  if (!onRow_) throw SqlError(QStringLiteral("The query is not on a row"));
  if (column < 0 || column >= int(columns_.size())) {
    throw SqlError(QStringLiteral("Column index %1 out of range").arg(column));
  }
  *value = ViewOf(stmt_, column, columns_[column], spare);
}

// Both arrays need room for one element per column. Each column gets its own spare, since a row
// can hold several currency or blob values at once.
void SqliteQuery::ReadRow(ValueView* values, Variant* spares) const {
  if (!onRow_) throw SqlError(QStringLiteral("The query is not on a row"));
  const Column* columns = columns_.data();
  const int count = int(columns_.size());
  for (int c = 0; c < count; ++c) values[c] = ViewOf(stmt_, c, columns[c], &spares[c]);
}

// The statement stays compiled and can be executed again.
void SqliteQuery::Close() {
  sqlite3_reset(stmt_);
  pendingRow_ = onRow_ = false;
  done_ = true;
  // the statement's changes were all made by its first step
  EndOwnTransaction(true);
}

// Inserts rows through one compiled INSERT, all or none: the constructor opens a transaction or
// savepoint, AddRow fills it and Finish keeps it. Destroying the object without Finish undoes
// every row added.
class SqliteBulkInsert final : public BulkInsert {
 public:
  SqliteBulkInsert(SqliteConnection* connection, const QString& table, const QStringList& names)
      : connection_(connection) {
    const std::vector<Column> tableColumns = connection->TableColumns(table);
    if (tableColumns.empty()) throw SqlError(QStringLiteral("No table %1").arg(table));
    QStringList placeholders;
    for (const QString& name : names) {
      auto it = std::find_if(tableColumns.begin(), tableColumns.end(), [&](const Column& c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
      });
      if (it == tableColumns.end()) {
        throw SqlError(QStringLiteral("No column %1 in table %2").arg(name, table));
      }
      // types_ follows the order of the given names, the same order as the placeholders and as the
      // values AddRow expects.
      types_.push_back(it->type);
      placeholders.append(QStringLiteral("?%1").arg(placeholders.size() + 1));
    }
    // The table's name goes in without a schema, so on a client's connection a guarded table is
    // reached through its view, whose triggers check every row.
    stmt_ = PrepareOne(connection->Handle(),
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, names.join(u", "), placeholders.join(u", ")));
    // All rows or none: a transaction of its own, or a savepoint inside the caller's.
    if (connection->InTransaction()) {
      connection->ExecuteScript(QStringLiteral("SAVEPOINT orv_bulk"));
    } else {
      connection->Begin();
      ownTransaction_ = true;
    }
  }

  ~SqliteBulkInsert() override {
    // Finalized first, so that the statement is not in the way of the rollback.
    sqlite3_finalize(stmt_);
    if (finished_) return;
    try {
      if (ownTransaction_) {
        connection_->Rollback();
      } else if (connection_->InTransaction()) {
        // ROLLBACK TO undoes the rows but leaves the savepoint standing; RELEASE removes it. If
        // the caller has ended the transaction meanwhile, the savepoint went with it and there is
        // nothing to undo.
        connection_->ExecuteScript(QStringLiteral("ROLLBACK TO orv_bulk; RELEASE orv_bulk"));
      }
    } catch (const std::exception& e) {
      qCWarning(lcDatabase) << "bulk insert rollback failed:" << e.what();
    }
  }

  void AddRow(const VariantList& values) override {
    if (values.size() != types_.size()) {
      throw SqlError(QStringLiteral("A row of %1 values for %2 columns")
                         .arg(values.size())
                         .arg(types_.size()));
    }
    sqlite3* db = connection_->Handle();
    for (int i = 0; i < int(values.size()); ++i) {
      BindValue(db, stmt_, i + 1, ForColumn(values[i], types_[i]));
    }
    const int rc = sqlite3_step(stmt_);
    // Makes the statement ready for the next row. The handle keeps the error of a failed step, so
    // Fail can still read it afterwards.
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE) Fail(db, rc);
  }

  void Finish() override {
    if (finished_) return;
    if (ownTransaction_) {
      connection_->Commit();
    } else {
      connection_->ExecuteScript(QStringLiteral("RELEASE orv_bulk"));
    }
    // Set after the commit or release succeeded; if that throws, the destructor still undoes the
    // rows.
    finished_ = true;
  }

 private:
  SqliteConnection* connection_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<ColumnType> types_;
  bool ownTransaction_ = false;
  bool finished_ = false;
};

std::unique_ptr<BulkInsert> SqliteConnection::BulkInsertInto(const QString& table,
                                                             const QStringList& columns) {
  return std::make_unique<SqliteBulkInsert>(this, table, columns);
}

}  // namespace

// Opens the file at once and creates it if it does not exist; a failure throws SqlError.
std::unique_ptr<Connection> OpenSqlite(const QString& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace orvane::db
