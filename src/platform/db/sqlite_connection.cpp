#include <sqlite3.h>

#include <QSet>
#include <QSysInfo>

#include "platform/db/backends.h"
#include "platform/db/database.h"
#include "platform/db/sqlite_functions.h"

namespace orvane::db {

namespace {

// How long a writer waits for another connection's lock before the statement fails.
constexpr int kBusyTimeoutMs = 15000;

SqlError::Reason ReasonOf(int extendedCode) {
  switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return SqlError::Reason::UniqueViolation;
    case SQLITE_CONSTRAINT_NOTNULL: return SqlError::Reason::NotNullViolation;
    case SQLITE_CONSTRAINT_FOREIGNKEY: return SqlError::Reason::ForeignKeyViolation;
    case SQLITE_CONSTRAINT_CHECK: return SqlError::Reason::CheckViolation;
    default: break;
  }
  switch (extendedCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqlError::Reason::Busy;
    case SQLITE_READONLY: return SqlError::Reason::ReadOnly;
    default: return SqlError::Reason::Other;
  }
}

[[noreturn]] void Fail(sqlite3* db, int rc) {
  const QString message =
      db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  throw SqlError(message, ReasonOf(db ? sqlite3_extended_errcode(db) : rc));
}

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db, rc);
}

QString ColumnText(sqlite3_stmt* stmt, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
}

// A text column's value: every value but NULL reads as text.
inline ValueView TextOf(sqlite3_value* value, bool stripBlanks) {
  const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!chars) {  // NULL, or an empty blob
    if (sqlite3_value_type(value) == SQLITE_NULL) return ValueView::Null();
    return ValueView::Text(ValueView::Kind::Utf8, "", 0);
  }
  int n = sqlite3_value_bytes(value);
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
    case ColumnType::FixedChar: return TextOf(value, true);
    default: return NonTextOf(value, column, spare);
  }
}

ValueView NonTextOf(sqlite3_value* value, const Column& column, Variant* spare) {
  const int storage = sqlite3_value_type(value);
  if (storage == SQLITE_NULL) return ValueView::Null();
  switch (column.type) {
    case ColumnType::Date:
    case ColumnType::DateTime:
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
      if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) {
        return ValueView::Real(VarType::Double, sqlite3_value_double(value));
      }
      break;
    case ColumnType::Numeric:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        if (column.scale == 0 && storage == SQLITE_INTEGER) {
          return ValueView::Integer(VarType::Int64, sqlite3_value_int64(value));
        }
        if (column.scale >= 1 && column.scale <= 4) {
          *spare = Variant::FromCurrency(sqlite3_value_double(value));
          return ValueView::Of(spare);
        }
        return ValueView::Real(VarType::Double, sqlite3_value_double(value));
      }
      break;
    case ColumnType::Boolean:
      if (storage == SQLITE_INTEGER) {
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
    default: return TextOf(value, false);
  }
}

Variant ReadValue(sqlite3_stmt* stmt, int i, const Column& column) {
  Variant spare;
  const ValueView view = ViewOf(stmt, i, column, &spare);
  return view.kind == ValueView::Kind::Value ? std::move(spare) : view.ToVariant();
}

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
      rc = sqlite3_bind_double(stmt, index, JulianFromDateTime(value.ToDateTime()));
      break;
    case VarType::String: {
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
  if (value.IsBlank()) return Variant::Null();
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

sqlite3_stmt* PrepareOne(sqlite3* db, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) Fail(db, rc);
  if (!stmt) throw SqlError(QStringLiteral("The statement is empty"));
  // Only blanks, semicolons and comments may follow the statement.
  sqlite3_stmt* rest = nullptr;
  const char* restTail = nullptr;
  const int restRc = sqlite3_prepare_v2(db, tail, -1, &rest, &restTail);
  if (rest || restRc != SQLITE_OK) {
    sqlite3_finalize(rest);
    sqlite3_finalize(stmt);
    throw SqlError(QStringLiteral("Only one statement can run at a time"));
  }
  return stmt;
}

class SqliteConnection;

class SqliteQuery final : public Query {
 public:
  SqliteQuery(SqliteConnection* connection, QString sql, TranslatedSql translated,
              sqlite3_stmt* stmt);
  ~SqliteQuery() override { sqlite3_finalize(stmt_); }

  void Execute() override;
  bool Next() override;
  Variant Value(int column) const override;
  bool TextValue(int column, const char** utf8, int* bytes) const override;
  void Read(int column, ValueView* value, Variant* spare) const override;
  void ReadRow(ValueView* values, Variant* spares) const override;
  void Close() override;

 private:
  void Describe();

  SqliteConnection* connection_;
  sqlite3_stmt* stmt_;
  bool described_ = false;
  bool pendingRow_ = false;  // Execute() stepped onto the first row already
  bool onRow_ = false;
  bool done_ = true;
};

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const QString& path) : path_(path) { OpenDatabase(); }

  ~SqliteConnection() override { CloseDatabase(); }

  Engine GetEngine() const override { return Engine::SQLite; }
  QString DatabaseName() const override { return path_; }
  QString ServerName() const override { return QSysInfo::machineHostName(); }

  sqlite3* Handle() const { return db_; }

  void ResetSession() override {
    Rollback();
    // A fresh handle is clean by construction, whatever PRAGMA or temporary object a statement
    // left; checking costs one step of a prepared PRAGMA.
    if (!sessionChanged_ && TempSchemaVersion() == tempSchemaVersion_) return;
    CloseDatabase();
    OpenDatabase();
  }

  // Asked by SQLite for every column a statement reads or changes, and every PRAGMA and ATTACH,
  // while the statement is prepared, however it names them: a withheld column reads as NULL and
  // may not be changed; ATTACH (VACUUM INTO too) could write files anywhere.
  static int Authorize(void* self, int action, const char* table, const char* column, const char*,
                       const char*) {
    auto* connection = static_cast<SqliteConnection*>(self);
    switch (action) {
      case SQLITE_READ: return connection->IsWithheld(table, column) ? SQLITE_IGNORE : SQLITE_OK;
      case SQLITE_UPDATE: return connection->IsWithheld(table, column) ? SQLITE_DENY : SQLITE_OK;
      case SQLITE_ATTACH:
      case SQLITE_DETACH: return SQLITE_DENY;
      case SQLITE_PRAGMA:
        // `column` is the PRAGMA's value or argument: without one it only reads.
        if (column) connection->sessionChanged_ = true;
        return SQLITE_OK;
      default: return SQLITE_OK;
    }
  }

  std::unique_ptr<Query> Prepare(const QString& sql) override {
    TranslatedSql translated = TranslateSql(sql, Engine::SQLite, DateColumns());
    sqlite3_stmt* stmt = PrepareOne(db_, translated.text);
    return std::make_unique<SqliteQuery>(this, sql, std::move(translated), stmt);
  }

  void ExecuteScript(const QString& sql) override {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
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

  bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }

  std::vector<Column> TableColumns(const QString& table) override {
    std::vector<Column> columns;
    sqlite3_stmt* stmt = PrepareOne(
        db_, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)"));
    const QByteArray name = table.trimmed().toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Column c;
      c.name = ColumnText(stmt, 0).toUpper();
      c.declaredType = ColumnText(stmt, 1).toUpper();
      c.type = ColumnTypeOf(c.declaredType, &c.size, &c.scale);
      c.primaryKey = sqlite3_column_int(stmt, 3) > 0;
      c.nullable = sqlite3_column_int(stmt, 2) == 0 && !c.primaryKey;
      c.table = table.trimmed().toUpper();
      c.sourceColumn = c.name;
      columns.push_back(std::move(c));
    }
    sqlite3_finalize(stmt);
    Check(db_, rc);
    return columns;
  }

  std::unique_ptr<BulkInsert> BulkInsertInto(const QString& table,
                                             const QStringList& columns) override;

  // Upper-case names of the date columns of every table, for the dialect translation; read again
  // when the schema changes.
  const QSet<QString>& DateColumns() {
    const int version = SchemaVersion();
    if (version == schemaVersion_) return dateColumns_;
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
    schemaVersion_ = version;
    return dateColumns_;
  }

 private:
  void OpenDatabase() {
    const QByteArray file = path_.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const QString message =
          db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
      CloseDatabase();
      throw SqlError(QStringLiteral("Cannot open the database %1: %2").arg(path_, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
      Check(db_, RegisterDialectFunctions(db_));
      // WAL lets readers go on while one connection writes; LIKE is case-sensitive as in the
      // other engines; DUAL answers the suite's SELECT … FROM DUAL.
      ExecuteScript(QStringLiteral(
          "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA case_sensitive_like = ON;"
          "CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY;"));
      sqlite3_set_authorizer(db_, &SqliteConnection::Authorize, this);
      tempSchemaVersion_ = TempSchemaVersion();
    } catch (...) {
      CloseDatabase();
      throw;
    }
    sessionChanged_ = false;
  }

  void CloseDatabase() {
    schemaVersionStmt_.reset();
    tempSchemaVersionStmt_.reset();
    schemaVersion_ = -1;
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  int TempSchemaVersion() {
    if (!tempSchemaVersionStmt_) {
      tempSchemaVersionStmt_.reset(PrepareOne(db_, QStringLiteral("PRAGMA temp.schema_version")));
    }
    sqlite3_stmt* stmt = tempSchemaVersionStmt_.get();
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -2;
    sqlite3_reset(stmt);
    return version;
  }

  int SchemaVersion() {
    if (!schemaVersionStmt_) {
      schemaVersionStmt_.reset(PrepareOne(db_, QStringLiteral("PRAGMA schema_version")));
    }
    sqlite3_stmt* stmt = schemaVersionStmt_.get();
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -2;
    sqlite3_reset(stmt);
    return version;
  }

  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };

  sqlite3* db_ = nullptr;
  QString path_;
  QSet<QString> dateColumns_;
  int schemaVersion_ = -1;
  std::unique_ptr<sqlite3_stmt, Finalizer> schemaVersionStmt_;
  std::unique_ptr<sqlite3_stmt, Finalizer> tempSchemaVersionStmt_;
  int tempSchemaVersion_ = -1;   // as the connection was opened
  bool sessionChanged_ = false;  // a statement set a PRAGMA since
};

SqliteQuery::SqliteQuery(SqliteConnection* connection, QString sql, TranslatedSql translated,
                         sqlite3_stmt* stmt)
    : Query(std::move(sql), std::move(translated)), connection_(connection), stmt_(stmt) {}

void SqliteQuery::Execute() {
  sqlite3* db = connection_->Handle();
  if (ReadOnly() && !sqlite3_stmt_readonly(stmt_)) {
    throw SqlError(QStringLiteral("The statement changes data and the query is read-only"),
                   SqlError::Reason::ReadOnly);
  }
  const VariantList& values = BoundValues();
  sqlite3_reset(stmt_);
  pendingRow_ = onRow_ = false;
  done_ = true;
  for (int i = 0; i < int(values.size()); ++i) BindValue(db, stmt_, i + 1, values[i]);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    pendingRow_ = true;
    done_ = false;
  } else if (rc != SQLITE_DONE) {
    sqlite3_reset(stmt_);
    Fail(db, rc);
  }
  const bool rows = sqlite3_column_count(stmt_) > 0;
  if (rows && !described_) Describe();
  rowsAffected_ = rows ? -1 : sqlite3_changes64(db);
  // A finished statement lets go of its read snapshot at once.
  if (done_) sqlite3_reset(stmt_);
}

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
    if (declared) {
      c.declaredType = QString::fromUtf8(declared).toUpper();
      c.type = ColumnTypeOf(c.declaredType, &c.size, &c.scale);
    }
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
  ApplyDateColumns();
  // Expressions take the kind of their first value, so that the columns can be described before
  // the rows go out.
  for (int i = 0; i < n; ++i) {
    Column& c = columns_[i];
    if (c.type != ColumnType::Unknown || !pendingRow_) continue;
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_INTEGER: c.type = ColumnType::LargeInt; break;
      case SQLITE_FLOAT: c.type = ColumnType::Float; break;
      case SQLITE_TEXT: c.type = ColumnType::Text; break;
      case SQLITE_BLOB: c.type = ColumnType::Blob; break;
      default: break;
    }
  }
  described_ = true;
}

bool SqliteQuery::Next() {
  if (pendingRow_) {
    pendingRow_ = false;
    onRow_ = true;
    return true;
  }
  onRow_ = false;
  if (done_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    onRow_ = true;
    return true;
  }
  done_ = true;
  sqlite3_reset(stmt_);
  if (rc != SQLITE_DONE) Fail(connection_->Handle(), rc);
  return false;
}

Variant SqliteQuery::Value(int column) const {
  if (!onRow_) throw SqlError(QStringLiteral("The query is not on a row"));
  if (column < 0 || column >= int(columns_.size())) {
    throw SqlError(QStringLiteral("Column index %1 out of range").arg(column));
  }
  return ReadValue(stmt_, column, columns_[column]);
}

bool SqliteQuery::TextValue(int column, const char** utf8, int* bytes) const {
  if (!onRow_ || column < 0 || column >= int(columns_.size())) return false;
  const ColumnType type = columns_[column].type;
  if (type != ColumnType::FixedChar && type != ColumnType::VarChar && type != ColumnType::Text &&
      type != ColumnType::Unknown) {
    return false;
  }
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

void SqliteQuery::Read(int column, ValueView* value, Variant* spare) const {
  if (!onRow_) throw SqlError(QStringLiteral("The query is not on a row"));
  if (column < 0 || column >= int(columns_.size())) {
    throw SqlError(QStringLiteral("Column index %1 out of range").arg(column));
  }
  *value = ViewOf(stmt_, column, columns_[column], spare);
}

void SqliteQuery::ReadRow(ValueView* values, Variant* spares) const {
  if (!onRow_) throw SqlError(QStringLiteral("The query is not on a row"));
  const Column* columns = columns_.data();
  const int count = int(columns_.size());
  for (int c = 0; c < count; ++c) values[c] = ViewOf(stmt_, c, columns[c], &spares[c]);
}

void SqliteQuery::Close() {
  sqlite3_reset(stmt_);
  pendingRow_ = onRow_ = false;
  done_ = true;
}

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
      types_.push_back(it->type);
      placeholders.append(QStringLiteral("?%1").arg(placeholders.size() + 1));
    }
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
    sqlite3_finalize(stmt_);
    if (finished_) return;
    try {
      if (ownTransaction_) {
        connection_->Rollback();
      } else if (connection_->InTransaction()) {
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

std::unique_ptr<Connection> OpenSqlite(const QString& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace orvane::db
