/*
 * Holds the part of the database layer that both engines share. Connection::Open() picks the
 * engine by the URL's prefix, and the engine's own Prepare(), Execute() and Next() do the work
 * behind the helpers here. A Query keeps one value slot per distinct parameter name; slots are
 * filled by name or position and checked by BoundValues() when the values are to be bound.
 * Transaction ties a rollback to scope, and ColumnTypeOf() turns declared type names into the
 * layer's column types.
 */
#include "platform/db/database.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

#include "platform/db/backends.h"

Q_LOGGING_CATEGORY(lcDatabase, "orvane.db")

namespace orvane::db {

SqlError::SqlError(QString message, Reason reason, QString sqlState)
    : DatabaseError(std::move(message)), reason_(reason), sqlState_(std::move(sqlState)) {}

// --- Query ---

Query::Query(QString sql, TranslatedSql translated)
    : sql_(std::move(sql)), translated_(std::move(translated)) {
  // A slot starts as an empty Variant, meaning no value given yet. That differs from Null, which
  // is bound as NULL.
  values_.resize(translated_.paramNames.size());
}

Query::~Query() = default;

// Brings the name to the form of ParamNames(): " :empresa" becomes "EMPRESA". A parameter that
// appears several times in the statement has one slot, so one call sets them all.
bool Query::SetParam(const QString& name, const Variant& value) {
  QString key = name.trimmed().toUpper();
  if (key.startsWith(u':')) key.remove(0, 1);
  const int index = int(translated_.paramNames.indexOf(key));
  if (index < 0) return false;
  values_[index] = value;
  return true;
}

void Query::SetParam(int index, const Variant& value) {
  // An unknown name is merely reported by the other overload, but a wrong position raises.
  if (index < 0 || index >= int(values_.size())) {
    throw SqlError(QStringLiteral("Parameter index %1 out of range: the statement has %2")
                       .arg(index)
                       .arg(values_.size()));
  }
  values_[index] = value;
}

void Query::SetParams(const Params& params) {
  // The result of SetParam() is dropped on purpose, so one list can serve statements that use only
  // some of its names. When a name comes twice, the later value wins.
  for (const Param& p : params) SetParam(p.name, p.value);
}

void Query::SetParamValues(const VariantList& values) {
  // Checked before the assignment, so a list of the wrong length leaves the earlier values in
  // place.
  if (values.size() != values_.size()) {
    throw SqlError(QStringLiteral("The statement takes %1 parameter values, %2 given")
                       .arg(values_.size())
                       .arg(values.size()));
  }
  values_ = values;
}

void Query::ClearParams() {
  // The slots become empty, not Null: the statement can't be bound again until new values are set.
  for (Variant& v : values_) v = Variant();
}

// Gives a reference to the query's own list, so a later SetParam() shows through it.
const VariantList& Query::BoundValues() const {
  for (int i = 0; i < int(values_.size()); ++i) {
    if (values_[i].IsEmpty()) {
      throw SqlError(QStringLiteral("No value for parameter :%1").arg(translated_.paramNames[i]));
    }
  }
  return values_;
}

// Needs columns_ filled in first. Positions from the end count back from the last column: with 5
// columns, 0 marks column 4 and 1 marks column 3. Positions beyond the columns are skipped, and a
// type the engine did report is kept.
void Query::ApplyDateColumns() {
  const int n = int(columns_.size());
  auto mark = [this](int i) {
    if (columns_[i].type == ColumnType::Unknown) columns_[i].type = ColumnType::DateTime;
  };
  for (int i : translated_.dateColumnsFromStart) {
    if (i < n) mark(i);
  }
  for (int k : translated_.dateColumnsFromEnd) {
    if (k < n) mark(n - 1 - k);
  }
}

// Tries the engine's text first and falls back to a Variant. In the second case the view points at
// *spare, so spare must live, unchanged, as long as the view is used.
void Query::Read(int column, ValueView* value, Variant* spare) const {
  const char* text = nullptr;
  int bytes = 0;
  if (TextValue(column, &text, &bytes)) {
    *value = ValueView::Text(ValueView::Kind::Utf8, text, bytes);
  } else {
    *spare = Value(column);
    *value = ValueView::Of(spare);
  }
}

// Both arrays need room for ColumnCount() entries. Each column has its own spare, since a shared
// one would be overwritten by the next column.
void Query::ReadRow(ValueView* values, Variant* spares) const {
  for (int c = 0; c < ColumnCount(); ++c) Read(c, &values[c], &spares[c]);
}

// When two columns have the same name, the first is found.
int Query::ColumnIndex(const QString& name) const {
  for (int i = 0; i < int(columns_.size()); ++i) {
    if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// Searches the names on each call; in a loop over many rows, take ColumnIndex() once and read by
// position.
Variant Query::Value(const QString& name) const {
  const int index = ColumnIndex(name);
  if (index < 0) throw SqlError(QStringLiteral("Column %1 not found").arg(name));
  return Value(index);
}

BulkInsert::~BulkInsert() = default;

// --- Connection ---

std::unique_ptr<Connection> Connection::Open(const QString& url, const OpenOptions& options) {
  if (url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
    // 7 is the length of "sqlite:", so "sqlite::memory:" gives the path ":memory:".
    const QString path = url.mid(7);
    if (path.isEmpty()) throw SqlError(QStringLiteral("The SQLite URL names no file"));
    return OpenSqlite(path);
  }
  if (url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
      url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
    return OpenPostgres(url, options);
  }
  throw SqlError(QStringLiteral("Unknown database URL \"%1\": use sqlite:FILE or postgresql://…")
                     .arg(RedactUrl(url)));
}

QString Connection::RedactUrl(const QString& url) {
  if (!url.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive)) return url;
  QUrl parsed(url);
  // A URL that can't be parsed can't have its password picked out, so none of its text is shown.
  if (!parsed.isValid()) return QStringLiteral("postgresql://…");
  if (!parsed.password().isEmpty()) parsed.setPassword(QStringLiteral("***"));
  QUrlQuery query(parsed);
  // The password may also stand among the parameters. Repeated ones are removed together and a
  // single masked one is put back.
  if (query.hasQueryItem(QStringLiteral("password"))) {
    query.removeAllQueryItems(QStringLiteral("password"));
    query.addQueryItem(QStringLiteral("password"), QStringLiteral("***"));
    parsed.setQuery(query);
  }
  return parsed.toString();
}

Connection::~Connection() = default;

void Connection::WithholdColumn(const QString& table, const QString& column) {
  // Only adds to the list. The names are stored as UTF-8 so that IsWithheld() can compare them
  // with plain C strings without converting at each call.
  withheld_.emplace_back(table.trimmed().toUpper().toUtf8(), column.trimmed().toUpper().toUtf8());
}

bool Connection::IsWithheld(const char* table, const char* column) const {
  // A null table or column name matches no entry.
  if (!table || !column) return false;
  for (const auto& [t, c] : withheld_) {
    if (qstricmp(t.constData(), table) == 0 && qstricmp(c.constData(), column) == 0) return true;
  }
  return false;
}

// Does nothing unless an engine overrides it, so callers need not ask which engine they have. The
// same goes for SetClientUser().
void Connection::SetClientRules(const ClientRules&) {}
void Connection::SetClientUser(const QString&) {}

QString Connection::EncryptedPassword(const QString&, const QString&) {
  throw SqlError(QStringLiteral("Only PostgreSQL keeps the passwords of database logins"));
}

QString Connection::DriverId() const {
  return GetEngine() == Engine::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("PG");
}

// The query ends with this call, so rows the statement returns are lost; use Select() for those.
long long Connection::Execute(const QString& sql, const Params& params) {
  auto query = Prepare(sql);
  query->SetParams(params);
  query->Execute();
  return query->RowsAffected();
}

std::unique_ptr<Query> Connection::Select(const QString& sql, const Params& params) {
  auto query = Prepare(sql);
  query->SetParams(params);
  query->Execute();
  return query;
}

Variant Connection::SelectValue(const QString& sql, const Params& params) {
  auto query = Select(sql, params);
  // Next() is not called for a statement without columns. A Null result may mean no row or a NULL
  // in the first one; the caller can't tell which.
  if (query->ColumnCount() == 0 || !query->Next()) return Variant::Null();
  return query->Value(0);
}

// The names come in the order of the table's columns, whatever the order within the key. The list
// is empty for a table without a key and for one that does not exist.
QStringList Connection::PrimaryKey(const QString& table) {
  QStringList key;
  for (const Column& c : TableColumns(table)) {
    if (c.primaryKey) key.append(c.name);
  }
  return key;
}

// --- Transaction ---

Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.Begin(); }

// Does not run when Begin() raised in the constructor, so it rolls back only a transaction that
// was begun.
Transaction::~Transaction() {
  if (!open_) return;
  try {
    connection_.Rollback();
  } catch (const std::exception& e) {
    // A destructor cannot raise; the connection reports the state it is left in on next use.
    qCWarning(lcDatabase) << "rollback failed:" << e.what();
  }
}

void Transaction::Commit() {
  // open_ is cleared only after the commit returns: if it raises, the destructor still rolls back.
  connection_.Commit();
  open_ = false;
}

// --- declared types ---

ColumnType ColumnTypeOf(const QString& declaredType, int* size, int* scale) {
  // Cuts the arguments out of the name first, so the tests below see the bare type: "TIMESTAMP(3)
  // WITH TIME ZONE" becomes "TIMESTAMP WITH TIME ZONE". The order of the tests matters, as some
  // match a part of the name and others the whole.
  QString type = declaredType.trimmed().toUpper();
  int a = 0, b = 0;
  const int open = int(type.indexOf(u'('));
  if (open >= 0) {
    const int close = int(type.indexOf(u')', open));
    const QStringList args = type.mid(open + 1, close - open - 1).split(u',');
    // A missing or non-numeric argument gives 0: "NUMERIC(18)" has scale 0 and "VARCHAR(MAX)"
    // counts as unbounded.
    a = args.value(0).trimmed().toInt();
    b = args.value(1).trimmed().toInt();
    type = (type.left(open) + (close >= 0 ? type.mid(close + 1) : QString())).simplified();
  }
  // Zeroed before the first return, so callers do not read stale numbers; "INTEGER(11)" reports
  // size 0.
  if (size) *size = 0;
  if (scale) *scale = 0;
  auto sized = [&](ColumnType t) {
    if (size) *size = a;
    return t;
  };
  if (type.isEmpty()) return ColumnType::Unknown;
  // Matches a part of the name, which also takes in "NVARCHAR", "VARCHAR2" and "CHARACTER
  // VARYING".
  if (type.contains(QLatin1String("VARCHAR")) || type.contains(QLatin1String("VARYING"))) {
    return sized(ColumnType::VarChar);
  }
  if (type == QLatin1String("CHAR") || type == QLatin1String("NCHAR") ||
      type == QLatin1String("CHARACTER") || type == QLatin1String("BPCHAR")) {
    return sized(ColumnType::FixedChar);
  }
  if (type == QLatin1String("TEXT") || type.contains(QLatin1String("CLOB")) ||
      type == QLatin1String("MEMO") || type == QLatin1String("LONG")) {
    return ColumnType::Text;
  }
  if (type.startsWith(QLatin1String("BOOL"))) return ColumnType::Boolean;
  if (type == QLatin1String("SMALLINT") || type == QLatin1String("INT2") ||
      type == QLatin1String("TINYINT")) {
    return ColumnType::SmallInt;
  }
  if (type == QLatin1String("INTEGER") || type == QLatin1String("INT") ||
      type == QLatin1String("INT4") || type == QLatin1String("MEDIUMINT")) {
    return ColumnType::Integer;
  }
  if (type == QLatin1String("BIGINT") || type == QLatin1String("INT8")) {
    return ColumnType::LargeInt;
  }
  if (type == QLatin1String("REAL") || type.startsWith(QLatin1String("FLOAT")) ||
      type.startsWith(QLatin1String("DOUBLE"))) {
    return ColumnType::Float;
  }
  if (type == QLatin1String("NUMERIC") || type == QLatin1String("DECIMAL") ||
      type == QLatin1String("NUMBER")) {
    // "NUMERIC(18,2)" goes on to give size 18 and scale 2; a bare "NUMERIC" has no fixed scale and
    // is read as Float.
    if (a == 0) return ColumnType::Float;  // unconstrained
    if (size) *size = a;
    if (scale) *scale = b;
    return ColumnType::Numeric;
  }
  // An exact match, so that "DATETIME" goes on to the next test and keeps its time.
  if (type == QLatin1String("DATE")) return ColumnType::Date;
  if (type.startsWith(QLatin1String("TIMESTAMP")) || type == QLatin1String("DATETIME") ||
      type.startsWith(QLatin1String("TIME"))) {
    return ColumnType::DateTime;
  }
  if (type == QLatin1String("BLOB") || type == QLatin1String("BYTEA") ||
      type.contains(QLatin1String("BINARY")) || type == QLatin1String("IMAGE")) {
    return ColumnType::Blob;
  }
  // Not an error: ApplyDateColumns() may still turn an Unknown column into a DateTime.
  return ColumnType::Unknown;
}

}  // namespace orvane::db
