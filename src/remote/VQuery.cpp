/*
 * Runs SQL over a direct database connection and keeps the rows in memory for editing. The
 * connection opens on first use and is dropped when a part of its definition is set, so the next
 * use opens it anew. Every edit of a query's lines comes back through SqlChanged, which closes the
 * query and rebuilds the parameters. Opening reads the whole result and derives the fields from
 * it; a post or delete goes into the change log, from which ApplyDelta builds one statement per
 * row. A query needs its connection assigned before it is opened, run or written back.
 */
#include "remote/VQuery.h"

#include <QRegularExpression>
#include <QUrl>

#include "platform/data/delta.h"
#include "platform/data/field.h"
#include "platform/db/sql_dialect.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"

namespace orvane {

namespace {

// Compared exactly, letter case included, which works because SetDriverName stores its value
// trimmed and in upper case.
const QString kSqlite = QStringLiteral("SQLITE");
const QString kPg = QStringLiteral("PG");

// Unknown is a real answer here: it tells OpenData to derive the type from the values of the rows.
data::FieldType FieldTypeOf(const db::Column& c) {
  switch (c.type) {
    case db::ColumnType::Boolean: return data::FieldType::Boolean;
    case db::ColumnType::SmallInt: return data::FieldType::Smallint;
    case db::ColumnType::Integer: return data::FieldType::Integer;
    case db::ColumnType::LargeInt: return data::FieldType::LargeInt;
    case db::ColumnType::Float: return data::FieldType::Float;
    case db::ColumnType::Numeric: return data::FieldType::BCD;
    case db::ColumnType::FixedChar: return data::FieldType::FixedChar;
    case db::ColumnType::VarChar: return data::FieldType::String;
    case db::ColumnType::Text: return data::FieldType::WideMemo;
    case db::ColumnType::Date: return data::FieldType::Date;
    case db::ColumnType::DateTime: return data::FieldType::DateTime;
    case db::ColumnType::Blob: return data::FieldType::Blob;
    case db::ColumnType::Unknown: break;
  }
  return data::FieldType::Unknown;
}

// An expression's column (COUNT, MAX, …) takes the kind of the values it carries.
data::FieldType FieldTypeOfValue(const Variant& v) {
  switch (v.Type()) {
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::UInt8:
    case VarType::UInt16: return data::FieldType::Integer;
    case VarType::Int64:
    // Unsigned 32-bit values go to LargeInt because they reach 4294967295, beyond the 2147483647
    // of a signed Integer.
    case VarType::UInt32:
    case VarType::UInt64: return data::FieldType::LargeInt;
    case VarType::Single:
    case VarType::Double: return data::FieldType::Float;
    case VarType::Currency: return data::FieldType::Currency;
    case VarType::Date: return data::FieldType::DateTime;
    case VarType::Boolean: return data::FieldType::Boolean;
    case VarType::Bytes: return data::FieldType::Blob;
    // Text has no case of its own and lands here, as a memo, which needs no length.
    default: return data::FieldType::WideMemo;
  }
}

// A parameter's value as its declared type binds it.
Variant BoundValue(const data::Param& p) {
  const Variant& v = p.Value();
  // Tested before the type, so a blank value is sent as NULL and no conversion to a number or date
  // is tried on it.
  if (v.IsBlank()) return Variant::Null();
  switch (p.DataType()) {
    case data::FieldType::String:
    case data::FieldType::FixedChar:
    case data::FieldType::WideString:
    case data::FieldType::Memo:
    case data::FieldType::WideMemo: return Variant(v.ToString());
    case data::FieldType::ShortInt:
    case data::FieldType::Byte:
    case data::FieldType::Smallint: return Variant::FromInt16(static_cast<int16_t>(v.ToInt()));
    case data::FieldType::Word:
    case data::FieldType::Integer:
    case data::FieldType::AutoInc: return Variant::FromInt32(v.ToInt());
    case data::FieldType::LongWord:
    case data::FieldType::LargeInt: return Variant::FromInt64(v.ToInt64());
    case data::FieldType::Float:
    case data::FieldType::BCD: return Variant::FromDouble(v.ToDouble());
    case data::FieldType::Currency: return Variant::FromCurrency(v.ToDouble());
    case data::FieldType::Date:
    case data::FieldType::Time:
    case data::FieldType::DateTime: return Variant::FromDate(v.ToDateTime());
    case data::FieldType::Boolean: return Variant::FromBool(v.ToBool());
    // An undeclared parameter, which is how SqlChanged creates a new one, passes its value with
    // the kind it already has.
    default: return v;
  }
}

// Table and column names cannot be bound as parameters and are written into the SQL itself, so
// ApplyDelta admits just plain names: GN_USUAR passes, while a name with a space or a leading
// digit does not.
bool IsIdentifier(const QString& name) {
  static const QRegularExpression id(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
  return id.match(name).hasMatch();
}

}  // namespace

// --- the connection ------------------------------------------------------------------------------

VDatabase::VDatabase(QObject* owner) : QObject(owner) {}

VDatabase::~VDatabase() = default;

// Disconnects first, like the setters below, since an open connection would still belong to the
// old definition. A value of " sqlite " is stored as "SQLITE".
void VDatabase::SetDriverName(const QString& value) {
  Disconnect();
  FDriverName = value.trimmed().toUpper();
}

void VDatabase::SetServer(const QString& value) {
  Disconnect();
  FServer = value.trimmed();
}

void VDatabase::SetDatabase(const QString& value) {
  Disconnect();
  FDatabase = value.trimmed();
}

void VDatabase::SetUserName(const QString& value) {
  Disconnect();
  FUserName = value.trimmed();
}

// While this is not empty it wins over driver, server, database and user; setting empty text
// brings those parts back into use.
void VDatabase::SetConnectionUrl(const QString& url) {
  Disconnect();
  FConnectionUrl = url.trimmed();
}

bool VDatabase::ReadConfiguration() {
  const rtl::IniFile ini(rtl::Paths::Map(QStringLiteral("C:\\Orvane\\Version\\Textos.ini")));
  const QString section = QStringLiteral("BaseDatos");
  const QString engine = ini.ReadString(section, QStringLiteral("Motor"), QString()).trimmed();
  // Leaves before the first setter, so without an engine the earlier definition and an open
  // connection both stay as they were.
  if (engine.isEmpty()) return false;
  SetDriverName(engine);
  SetServer(ini.ReadString(section, QStringLiteral("Servidor"), QString()));
  SetDatabase(ini.ReadString(section, QStringLiteral("BaseDatos"), QString()));
  SetUserName(ini.ReadString(section, QStringLiteral("Usuario"), QString()));
  // A URL left from before would still be preferred by Url, and the parts just read would have no
  // effect.
  FConnectionUrl.clear();
  return true;
}

// Builds the address from the parts unless a whole URL was given, and raises a DatabaseError when
// the driver is missing or is neither of the two known ones.
QString VDatabase::Url() const {
  if (!FConnectionUrl.isEmpty()) return FConnectionUrl;
  if (FDriverName == kSqlite) {
    if (FDatabase.isEmpty()) {
      throw DatabaseError(QStringLiteral("No se ha configurado la base de datos de la librería"));
    }
    return QStringLiteral("sqlite:") + rtl::Paths::Map(FDatabase);
  }
  if (FDriverName == kPg) {
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    const int colon = FServer.lastIndexOf(u':');
    // Splits at the last colon if something stands before it: "srv:5433" gives host srv and port
    // 5433, while "srv" alone leaves the port to the default.
    if (colon > 0) {
      url.setHost(FServer.left(colon));
      url.setPort(FServer.mid(colon + 1).toInt());
    } else {
      url.setHost(FServer.isEmpty() ? QStringLiteral("127.0.0.1") : FServer);
    }
    url.setUserName(FUserName);
    // Left out when empty, so that libpq can look the password up itself.
    if (!FVPassword.isEmpty()) url.setPassword(FVPassword);
    url.setPath(QLatin1Char('/') + FDatabase);
    // Encoding keeps the parts apart: an "@" in the password becomes %40 and is not taken for the
    // start of the host.
    return url.toString(QUrl::FullyEncoded);
  }
  throw DatabaseError(FDriverName.isEmpty()
                          ? QStringLiteral("No se ha configurado la base de datos de la librería")
                          : QStringLiteral("Driver no soportado: %1").arg(FDriverName));
}

void VDatabase::SetConnected(bool value) {
  // Asking for the present state does nothing, so the AfterConnect handler runs once for each real
  // connection and not on repeated calls to Open.
  if (value == Connected()) return;
  if (!value) {
    Disconnect();
    return;
  }
  FConnection = db::Connection::Open(Url());
  if (FConnection->GetEngine() == db::Engine::SQLite) {
    // The hashes stay out of reach of a direct connection as they do of the server's clients.
    FConnection->WithholdColumn(QStringLiteral("GN_USUAR"), QStringLiteral("PAS_USUA"));
    FConnection->WithholdColumn(QStringLiteral("GN_USUAR"), QStringLiteral("PAS_MBOX"));
  }
  // Called last, with the connection already stored, so the handler can run statements through
  // Connection without connecting again.
  if (FAfterConnect) FAfterConnect(this);
}

void VDatabase::Disconnect() { FConnection.reset(); }

// The reference lasts until the next disconnect, which SetServer and the other definition setters
// also cause; fetch it again after them.
db::Connection& VDatabase::Connection() {
  if (!FConnection) Open();
  return *FConnection;
}

// Never connects. An open connection answers for itself; otherwise a URL counts as PG unless it
// starts with "sqlite:", and without a URL the driver name is given, possibly empty.
QString VDatabase::DriverId() const {
  if (FConnection) return FConnection->DriverId();
  if (!FConnectionUrl.isEmpty()) {
    return FConnectionUrl.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ? kSqlite
                                                                                     : kPg;
  }
  return FDriverName;
}

long long VDatabase::ExecSQL(const QString& sql, const db::Params& params) {
  return Connection().Execute(sql, params);
}

// --- the query -----------------------------------------------------------------------------------

VQuery::VQuery(QObject* owner) : data::ClientDataSet(owner), FSQL(std::make_unique<VSQLStrings>()) {
  // The lines report to this query, so an edit made through SQL() has the same effect as setting
  // the command text.
  FSQL->onChange_ = [this] { SqlChanged(); };
}

// The callback holds a pointer to this query, so it is removed before the members go.
VQuery::~VQuery() { FSQL->onChange_ = nullptr; }

// The query does not own the connection, which must outlive its use here. Setting the same one
// again leaves an open query open.
void VQuery::SetConnection(VDatabase* connection) {
  if (connection == FConnection) return;
  Close();
  FConnection = connection;
}

// Only the lines are changed here; their notification leads to SqlChanged, which passes the text
// on to the base class.
void VQuery::SetCommandText(const QString& text) { FSQL->SetText(text); }

// A new statement closes the query; its parameters are those it names, keeping type and value of
// the ones it named before.
void VQuery::SqlChanged() {
  Close();
  const QString text = FSQL->Text();
  // The base version is named on purpose: the override would write to the lines again and come
  // back here.
  data::ClientDataSet::SetCommandText(text);
  // Only the parameter names are used and the translated text is dropped, so the fixed engine does
  // not matter and no connection is needed.
  const QStringList names = db::TranslateSql(text, db::Engine::SQLite).paramNames;
  // Set aside before Clear. Going from :A and :B to :B and :C, B keeps its type and value, A is
  // gone and C starts as Unknown.
  data::Params previous = Params();
  Params().Clear();
  for (const QString& name : names) {
    data::Param& p = Params().CreateParam(data::FieldType::Unknown, name);
    if (const data::Param* old = previous.FindParam(name)) {
      p.SetDataType(old->DataType());
      p.SetParamType(old->ParamType());
      p.SetValue(old->Value());
    }
  }
}

db::Connection& VQuery::Db() const {
  if (!FConnection) {
    throw DatabaseError(Name().isEmpty() ? QStringLiteral("Connection not assigned")
                                         : Name() + QStringLiteral(": Connection not assigned"));
  }
  return FConnection->Connection();
}

// Binds by name, not by position, so the order of the parameters is free. Each run prepares a new
// statement with the values of that moment.
std::unique_ptr<db::Query> VQuery::PrepareWithParams() const {
  std::unique_ptr<db::Query> query = Db().Prepare(CommandText());
  for (int i = 0; i < Params().Count(); ++i) {
    query->SetParam(Params()[i].Name(), BoundValue(Params()[i]));
  }
  return query;
}

long long VQuery::ExecSQL() {
  std::unique_ptr<db::Query> query = PrepareWithParams();
  query->Execute();
  // Reached only after a successful run; if the statement fails, the count of the previous run
  // stays, or -1 when there was none.
  FRowsAffected = query->RowsAffected();
  return FRowsAffected;
}

void VQuery::OpenData() {
  std::unique_ptr<db::Query> query = PrepareWithParams();
  query->Execute();
  if (!query->ReturnsRows()) {
    DatabaseErrorWithName(QStringLiteral("The statement returns no rows"));
  }
  // The rows first: an expression's column is typed by its values.
  std::vector<VariantList> rows;
  while (query->Next()) {
    VariantList row;
    row.reserve(static_cast<size_t>(query->ColumnCount()));
    for (int i = 0; i < query->ColumnCount(); ++i) row.push_back(query->Value(i));
    rows.push_back(std::move(row));
  }
  data::FieldDefs& defs = FieldDefs();
  defs.Clear();
  for (int i = 0; i < query->ColumnCount(); ++i) {
    const db::Column& c = query->Columns()[static_cast<size_t>(i)];
    data::FieldType type = FieldTypeOf(c);
    if (type == data::FieldType::Unknown) {
      // The fallback when no row has a value to judge by, as with MAX over an empty table, whose
      // single row is NULL.
      type = data::FieldType::Integer;
      for (const VariantList& row : rows) {
        if (!row[static_cast<size_t>(i)].IsBlank()) {
          // The first value that is not blank decides for the whole column; later rows are not
          // looked at.
          type = FieldTypeOfValue(row[static_cast<size_t>(i)]);
          break;
        }
      }
    }
    data::FieldDef& def = defs.Add(c.name, type, c.size);
    // For a BCD field Precision takes the number of decimals: a column of scale 2 gets 2.
    if (type == data::FieldType::BCD) def.Precision = c.scale;
  }
  // The field definitions must be complete by now, because each row is loaded as a plain list
  // whose value i belongs to field i.
  BeginLoad();
  for (const VariantList& row : rows) LoadRow(row);
}

// A name set by hand is returned as it stands. Otherwise "select * from gn_usuar u" gives
// GN_USUAR, and a statement without a match gives empty text, which ApplyDelta refuses.
QString VQuery::UpdateTableName() const {
  if (!FUpdateTableName.isEmpty()) return FUpdateTableName;
  static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_$]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = from.match(CommandText());
  return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

std::vector<data::UpdateError> VQuery::ApplyDelta(const data::Delta& delta, int maxErrors) {
  db::Connection& db = Db();
  const QString table = UpdateTableName();
  const std::vector<db::Column> columns =
      IsIdentifier(table) ? db.TableColumns(table) : std::vector<db::Column>();
  if (columns.empty()) {
    DatabaseErrorWithName(QStringLiteral("No update table for the changes"));
  }
  // A query can carry columns the table lacks, from a join or an expression; those are passed over
  // when the statements are built.
  auto inTable = [&](const QString& name) {
    for (const db::Column& c : columns) {
      if (c.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  };
  QStringList key;
  for (const db::Column& c : columns) {
    if (c.primaryKey) key << c.name;
  }

  std::vector<data::UpdateError> errors;
  auto refuse = [&](size_t row, const QString& message) {
    data::UpdateError error;
    error.Row = static_cast<int>(row);
    error.Message = message;
    errors.push_back(std::move(error));
  };
  // A transaction already open belongs to the caller, who ends it; commit and rollback happen here
  // only for one begun here.
  const bool own = !db.InTransaction();
  if (own) db.Begin();
  try {
    for (size_t r = 0; r < delta.Rows.size(); ++r) {
      const data::DeltaRow& row = delta.Rows[r];
      // With a limit of 0, the first refusal makes 1 > 0 and the remaining rows are marked as not
      // applied without being tried. A negative limit means no limit.
      if (maxErrors >= 0 && static_cast<int>(errors.size()) > maxErrors) {
        refuse(r, QStringLiteral("Not applied"));
        continue;
      }
      QStringList names, sets, where;
      db::Params params;
      for (int i = 0; i < delta.Columns.Count(); ++i) {
        const QString& name = delta.Columns[i].Name;
        if (!inTable(name) || !IsIdentifier(name)) continue;
        // Unchanged columns stay out of the statement, so an insert leaves them to the table's
        // defaults.
        if (row.Kind != data::UpdateKind::Delete && row.Changed(i)) {
          names << name;
          // Parameters are numbered by column, N for the new value and O for the old. If key
          // column 3 changes, :N3 sets it and :O3 still finds the row.
          sets << QStringLiteral("%1 = :N%2").arg(name).arg(i);
          params.push_back({QStringLiteral("N%1").arg(i), row.NewValues[static_cast<size_t>(i)]});
        }
        if (row.Kind != data::UpdateKind::Insert && key.contains(name, Qt::CaseInsensitive)) {
          where << QStringLiteral("%1 = :O%2").arg(name).arg(i);
          params.push_back({QStringLiteral("O%1").arg(i), row.OldValues[static_cast<size_t>(i)]});
        }
      }
      QString sql;
      if (row.Kind == data::UpdateKind::Insert) {
        QStringList values;
        // Takes what follows the second space, so "CODE = :N3" yields ":N3"; this relies on column
        // names having no spaces.
        for (const QString& s : sets) values << s.section(u' ', 2);
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, names.join(u", "), values.join(u", "));
      } else if (where.isEmpty()) {
        // An UPDATE or DELETE without a condition would reach the whole table, so the row is
        // refused when no key column is among the delta's columns.
        refuse(r, QStringLiteral("%1 has no key").arg(table));
        continue;
      } else if (row.Kind == data::UpdateKind::Modify) {
        // Nothing that belongs to the table was changed, so the row counts as applied without a
        // statement.
        if (sets.isEmpty()) continue;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table, sets.join(u", "), where.join(QStringLiteral(" AND ")));
      } else {
        sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                  .arg(table, where.join(QStringLiteral(" AND ")));
      }
      try {
        db.Execute(sql, params);
      } catch (const Exception& e) {
        // A failing statement becomes an entry for its row instead of ending the loop; the limit
        // above decides about the rows after it.
        refuse(r, e.Message());
      }
    }
    if (own) db.Commit();
  } catch (...) {
    // Checks again because the exception may come from Commit, when the transaction can already be
    // over.
    if (own && db.InTransaction()) db.Rollback();
    throw;
  }
  return errors;
}

// With cached updates the changes wait for ApplyUpdates. Switching that off sends nothing by
// itself; the next post or delete then sends all that was collected.
void VQuery::ApplyNow() {
  if (FCachedUpdates || ChangeCount() == 0) return;
  const std::vector<data::UpdateError> errors = ApplyDelta(GetDelta(), 0);
  // Raised before the merge, so a refused change stays in the log and is part of the next delta.
  if (!errors.empty()) DatabaseErrorWithName(errors.front().Message);
  // Empties the log, without which the next post would send the same changes a second time.
  MergeChangeLog();
}

void VQuery::Post() {
  // The base class goes first: it records the edited row in the change log that ApplyNow reads.
  data::ClientDataSet::Post();
  ApplyNow();
}

void VQuery::InternalDelete() {
  // Same order as in Post, since the deletion has to be in the log before it can be sent.
  data::ClientDataSet::InternalDelete();
  ApplyNow();
}

}  // namespace orvane
