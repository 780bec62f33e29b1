#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/db/sql_dialect.h"
#include "platform/rtl/exception.h"
#include "platform/variant/value_view.h"
#include "platform/variant/variant.h"

// Direct database access over SQLite and PostgreSQL behind one interface.
//
//   auto db = db::Connection::Open("sqlite:/var/lib/orvane/orvane.db");
//   auto q = db->Prepare("SELECT COD_EMPL, FEC_PROC FROM NM_DNCMO WHERE COD_EMPR = :EMPRESA");
//   q->SetParam("EMPRESA", Variant::FromInt16(1));
//   q->Execute();
//   while (q->Next()) use(q->Value(0), q->Value("FEC_PROC"));
//
// Statements are written in the suite's dialect (see sql_dialect.h) and mean the same on both
// engines. Dates come back as Variant dates on both. Values of CHAR columns come back without
// their trailing blanks on both. Result column names are upper case, as Oracle names them.
//
// A connection and its queries serve one thread at a time; open one connection per thread. A
// query must not outlive its connection. Rows arrive as they are read; on PostgreSQL, a
// statement that runs on the same connection meanwhile makes the rest wait in memory.
//
// SQLite refuses ATTACH, DETACH and VACUUM INTO: a statement could make database files anywhere
// the process may write.
namespace orvane::db {

// What the layer makes of a column's declared type.
enum class ColumnType : uint8_t {
  Unknown,  // an expression whose values carry their own kind
  Boolean,
  SmallInt,   // Int16 values
  Integer,    // Int32
  LargeInt,   // Int64
  Float,      // Double
  Numeric,    // Currency when the scale is 1 to 4, Int64 when 0, Double otherwise
  FixedChar,  // CHAR(n)
  VarChar,    // VARCHAR(n)
  Text,       // unbounded text
  Date,       // a day (Variant date)
  DateTime,   // a day and a time (Variant date)
  Blob,       // Bytes
};

struct Column {
  QString name;          // upper case
  QString declaredType;  // "VARCHAR(25)", "NUMERIC(18,2)", …; empty for an expression
  ColumnType type = ColumnType::Unknown;
  int size = 0;   // characters of CHAR and VARCHAR, digits of NUMERIC; 0 when unbounded
  int scale = 0;  // decimals of NUMERIC
  bool nullable = true;
  bool primaryKey = false;
  QString table;         // source table, upper case; empty for an expression
  QString sourceColumn;  // source column, upper case
};

// One named parameter value. The value's kind decides how it is bound: Int16 as a small integer,
// Date as a date-time, String as text, Null as NULL, …
struct Param {
  QString name;  // without the colon; letter case does not matter
  Variant value;
};
using Params = std::vector<Param>;

// A statement the engine refused, or a misuse of the layer.
class SqlError : public DatabaseError {
 public:
  enum class Reason {
    Other,
    UniqueViolation,  // a primary or unique key already holds the value
    NotNullViolation,
    ForeignKeyViolation,
    CheckViolation,
    Busy,      // locked by another connection for too long
    ReadOnly,  // a read-only query tried to change data
    ConnectionLost,
  };
  explicit SqlError(QString message, Reason reason = Reason::Other, QString sqlState = {});

  Reason GetReason() const { return reason_; }
  const QString& SqlState() const { return sqlState_; }  // PostgreSQL's code; empty for SQLite

 private:
  Reason reason_;
  QString sqlState_;
};

// A prepared statement: bind its parameters, execute it, read its rows as they arrive. It can run
// again with other values.
class Query {
 public:
  virtual ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const QString& Sql() const { return sql_; }
  // Distinct parameter names, upper case, in order of first appearance.
  const QStringList& ParamNames() const { return translated_.paramNames; }
  // False when the statement has no such parameter (the value is then ignored).
  bool SetParam(const QString& name, const Variant& value);
  // By position in ParamNames(); SqlError when out of range.
  void SetParam(int index, const Variant& value);
  // Values by name; names the statement does not use are ignored.
  void SetParams(const Params& params);
  // Values in ParamNames() order.
  void SetParamValues(const VariantList& values);
  void ClearParams();

  // True when the statement may change data, by what it does rather than its first word
  // (WITH … UPDATE … RETURNING changes data); known once prepared.
  virtual bool ChangesData() const { return translated_.changesData; }

  // A read-only query refuses to run a statement that changes data.
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool ReadOnly() const { return readOnly_; }

  // Runs the statement with the current values (every parameter needs one; SqlError names the
  // first without). A statement with rows is then positioned before its first row. Running
  // again closes the previous rows.
  virtual void Execute() = 0;
  // Moves to the next row; false after the last one.
  virtual bool Next() = 0;
  bool ReturnsRows() const { return !columns_.empty(); }
  // Result columns; known after Execute().
  const std::vector<Column>& Columns() const { return columns_; }
  int ColumnCount() const { return int(columns_.size()); }
  int ColumnIndex(const QString& name) const;  // -1 when there is no such column
  // Values of the current row.
  virtual Variant Value(int column) const = 0;
  // The current row's value of a text column as the engine holds it (UTF-8, the trailing blanks
  // of CHAR dropped, as Value() gives it), without building a QString: for streaming many rows.
  // False when the engine has no such fast path or the value is not text: read it with Value().
  // The text stays valid until the next Next().
  virtual bool TextValue(int /*column*/, const char** /*utf8*/, int* /*bytes*/) const {
    return false;
  }
  // The current row's value of a column as Value() gives it, without building a Variant where the
  // engine can (for streaming many rows): texts point into the engine's memory until the next
  // Next(). A value that needs a Variant is built in *spare, which the view then points at.
  virtual void Read(int column, ValueView* value, Variant* spare) const;
  // Every value of the current row, in column order, the same way: a view and a spare a column.
  virtual void ReadRow(ValueView* values, Variant* spares) const;
  Variant Value(const QString& name) const;  // SqlError when there is no such column
  // Rows inserted, changed or deleted by the last Execute(); -1 for a statement with rows.
  long long RowsAffected() const { return rowsAffected_; }
  // Drops the rest of the rows.
  virtual void Close() = 0;

 protected:
  Query(QString sql, TranslatedSql translated);
  const TranslatedSql& Translated() const { return translated_; }
  // The values to bind, in ParamNames() order; SqlError when one has none.
  const VariantList& BoundValues() const;
  // Marks the select items that carry dates as dates when the engine could not say so.
  void ApplyDateColumns();

  std::vector<Column> columns_;
  long long rowsAffected_ = -1;

 private:
  QString sql_;
  TranslatedSql translated_;
  VariantList values_;
  bool readOnly_ = false;
};

// Many rows into one table, as fast as the engine takes them (COPY on PostgreSQL). Values are
// converted to the columns' types. All rows or none: they are in the table once Finish() returns
// (inside the caller's transaction, when one is active), and dropped when the object goes
// without Finish() or a row fails.
class BulkInsert {
 public:
  virtual ~BulkInsert();
  // One value per column, in the order given to Connection::BulkInsertInto().
  virtual void AddRow(const VariantList& values) = 0;
  virtual void Finish() = 0;
};

// What the clients' statements of a connection may reach, on SQLite; on PostgreSQL the server
// gives the clients' login its grants and row-level policies instead.
struct GuardedTable {
  QString table;
  // Conditions in the engine's SQL over the table's own columns, which may call
  // orv_client_user() (the user SetClientUser() named, NULL before). Empty: every row.
  QString readCondition;    // the rows a statement sees
  QString changeCondition;  // of those, the rows it may change or delete, and the rows it may add
  bool readOnly = false;    // no statement changes the table
  // Columns that read as NULL in the rows where their condition does not hold.
  std::vector<std::pair<QString, QString>> columnConditions;
};

struct ClientRules {
  std::vector<GuardedTable> tables;
};

struct OpenOptions {
  // PostgreSQL: a schema searched before the application's, whose views stand in for the tables
  // of the same name (what a login without rights on a table reads of it instead); such a view
  // reports the table's keys and required columns. Ignored by SQLite.
  QString firstSchema;
};

class Connection {
 public:
  // "sqlite:FILE" (the file is created when missing; "sqlite::memory:" for a private in-memory
  // database) or "postgresql://user@host:port/database" (libpq's URI, with its parameters).
  // SqlError when the database cannot be opened.
  static std::unique_ptr<Connection> Open(const QString& url, const OpenOptions& options = {});
  // The URL without its password, for logs.
  static QString RedactUrl(const QString& url);

  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Engine GetEngine() const = 0;
  // "SQLITE" or "PG": what the suite's code compares ("MSSQL" and "ORA" are the others it knows).
  QString DriverId() const;
  virtual QString DatabaseName() const = 0;  // the file, or PostgreSQL's database
  virtual QString ServerName() const = 0;    // the host that serves the database

  virtual std::unique_ptr<Query> Prepare(const QString& sql) = 0;
  // Prepares and runs a statement without rows; returns the rows it affected.
  long long Execute(const QString& sql, const Params& params = {});
  // Prepares and runs a statement; the query stands before its first row.
  std::unique_ptr<Query> Select(const QString& sql, const Params& params = {});
  // First column of the first row; Null when there is no row.
  Variant SelectValue(const QString& sql, const Params& params = {});
  // Several statements of the engine's own SQL separated by semicolons, untranslated and without
  // parameters (schema scripts).
  virtual void ExecuteScript(const QString& sql) = 0;

  // One transaction at a time. A statement that fails inside it is undone alone; the transaction
  // goes on (PostgreSQL runs each statement under a savepoint to behave so).
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // Columns of a table in their order, with their keys; empty when there is no such table.
  virtual std::vector<Column> TableColumns(const QString& table) = 0;
  bool TableExists(const QString& table) { return !TableColumns(table).empty(); }
  // The application's tables, upper case (SQLite: of `main`; PostgreSQL: of schema orvane).
  virtual QStringList TableNames() = 0;
  QStringList PrimaryKey(const QString& table);

  virtual std::unique_ptr<BulkInsert> BulkInsertInto(const QString& table,
                                                     const QStringList& columns) = 0;

  // Gives the session back as it was opened, for the next user of a pooled connection: what
  // statements left in it goes (temporary tables, views and triggers, which would hide tables of
  // the same name; settings; an open transaction, rolled back), while the layer's own set-up and
  // the queries prepared on PostgreSQL stay. No query of the connection may be running. SQLite
  // opens its database again when a statement changed the session (a PRAGMA with a value, a
  // temporary object); PostgreSQL resets it in one round trip. SqlError when it cannot: drop
  // the connection then.
  virtual void ResetSession() = 0;

  // SQLite: keeps a column out of every statement of this connection for good, whatever the
  // statement's form (`*`, subqueries, renamed columns): reading it gives NULL and changing it is
  // refused. PostgreSQL does this with the rights of the login instead: this does nothing there.
  virtual void WithholdColumn(const QString& table, const QString& column);

  // SQLite: makes this a connection for clients' statements, for good (a reopened connection keeps
  // it). They create, alter and drop nothing (temporary objects neither), run only the PRAGMAs
  // that read a table's structure and only the functions of the dialect, and name no table of
  // the `main` schema: each guarded table is a view of the rows the rules let them see, through
  // which they change only the rows the rules let them change. Other connections keep the
  // engine's full language. PostgreSQL: does nothing.
  virtual void SetClientRules(const ClientRules& rules);
  // SQLite: the user the rules of the next statements are for (what orv_client_user() returns);
  // empty for none. PostgreSQL: does nothing (the server binds the session itself).
  virtual void SetClientUser(const QString& user);
  // PostgreSQL: the process id of the session on the server; 0 on SQLite.
  virtual int BackendPid() const { return 0; }
  // Stops every later statement of the connection that runs for longer than `limit` (from its
  // Execute, rows included) with an SqlError; zero: no limit. It outlasts ResetSession().
  virtual void SetStatementTimeout(std::chrono::milliseconds limit) = 0;

  // PostgreSQL: the password as the server keeps it (its SCRAM verifier), so that setting a
  // login's password sends no clear text in a statement. SqlError on SQLite.
  virtual QString EncryptedPassword(const QString& user, const QString& password);

 protected:
  Connection() = default;
  // True when statements may not touch that column (names compare ignoring case).
  bool IsWithheld(const char* table, const char* column) const;

 private:
  std::vector<std::pair<QByteArray, QByteArray>> withheld_;  // table and column, upper case
};

// Begins a transaction and rolls it back when it ends without Commit().
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

// The column type of a declared type ("VARCHAR(25)", "NUMERIC(18,2)", "TIMESTAMP", …), with its
// size and scale, by the engines' own naming rules.
ColumnType ColumnTypeOf(const QString& declaredType, int* size = nullptr, int* scale = nullptr);

}  // namespace orvane::db
