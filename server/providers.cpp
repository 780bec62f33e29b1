#include "providers.h"

#include <grpcpp/grpcpp.h>

#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "connection_registry.h"
#include "method_registry.h"
#include "platform/db/database.h"
#include "platform/rpc/channel.h"
#include "platform/rpc/row_codec.h"
#include "platform/rpc/wire.h"
#include "secrets.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

void ProviderRegistry::Register(ProviderDef def) {
  for (ProviderDef& existing : providers_) {
    if (existing.name.compare(def.name, Qt::CaseInsensitive) == 0) {
      existing = std::move(def);
      return;
    }
  }
  providers_.push_back(std::move(def));
}

const ProviderDef* ProviderRegistry::Find(const QString& name) const {
  for (const ProviderDef& p : providers_) {
    if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &p;
  }
  return nullptr;
}

void RegisterCoreProviders(ProviderRegistry& providers) {
  // Any one statement: the scratch dataset of every window.
  ProviderDef temporal;
  temporal.name = QStringLiteral("DtsPTemporal");
  providers.Register(temporal);
  // The report's selection: one SELECT, read only.
  ProviderDef qbe;
  qbe.name = QStringLiteral("DtsPQbe");
  qbe.readsOnly = true;
  providers.Register(qbe);
}

void RegisterDomainProviders(ProviderRegistry& providers) {
  const auto table = [&](const char* name, const char* main, const char* order,
                         const char* list = "") {
    providers.Register({QString::fromLatin1(name), QString(), false, QString::fromLatin1(main),
                        QString::fromLatin1(list), QString::fromLatin1(order)});
  };
  table("DtsPGnUempr", "GN_UEMPR", "COD_USUA, COD_EMPR");
  table("DtsGnEmpre", "GN_EMPRE", "COD_EMPR");
  table("DtsPGnDloge", "GN_DLOGE", "RMT_THRD, RMT_ERRO");
  table("DtsPGnRgpro", "GN_RGPRO", "RMT_IPRO");
  table("DtsPGnNotas", "GN_NOTAS", "FOR_NOTA, RMT_NOTA");
  table("DtsPGnUsuar", "GN_USUAR", "COD_USUA", "COD_USUA, NOM_USUA");
  table("DtsPGnConot", "GN_CONOT", "COD_EMPR, COD_EMPL");
  table("DtsPGnNfile", "GN_NFILE", "RUT_FILE");
  // How many notes apply: the callers send their own condition, or the parameters alone.
  table("DtsPExiste", "GN_NOTAS", "", "COUNT(FOR_NOTA) AS EXISTE");
}

namespace {

using rpc::FieldType;

const ProviderDef& FindProvider(CallContext& call, const QString& name) {
  const ProviderDef* def = call.server.Providers().Find(name);
  if (!def) throw Exception(QStringLiteral("Provider not found: %1").arg(name));
  return *def;
}

bool IsIdentifier(const QString& name) {
  static const QRegularExpression id(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
  return id.match(name).hasMatch();
}

// The column a parameter stands for: its name, or its name without the suite's type prefix.
const db::Column* ColumnOfParam(const std::vector<db::Column>& columns, const QString& param) {
  static const QRegularExpression prefix(QStringLiteral("^(P|PST|PSM|PIN|PDT|PFL|PBO)_"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QString bare = QString(param).remove(prefix);
  for (const QString& name : {param, bare}) {
    for (const db::Column& c : columns) {
      if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    }
  }
  return nullptr;
}

// The default statement of a provider over its main table, built from the parameters sent.
QString DefaultStatement(db::Connection& db, const ProviderDef& def,
                         const std::vector<rpc::ProviderParam>& params) {
  const std::vector<db::Column> columns = db.TableColumns(def.mainTable);
  if (columns.empty()) {
    throw DatabaseError(QStringLiteral("%1: table %2 does not exist").arg(def.name, def.mainTable));
  }
  QStringList conditions;
  for (const rpc::ProviderParam& p : params) {
    if (p.value.IsBlank() || !IsIdentifier(p.name)) continue;
    const db::Column* c = ColumnOfParam(columns, p.name);
    if (!c || !IsIdentifier(c->name)) continue;
    const bool text = c->type == db::ColumnType::FixedChar || c->type == db::ColumnType::VarChar;
    conditions << (text ? QStringLiteral("UPPER(RTRIM(%1)) = UPPER(RTRIM(:%2))")
                        : QStringLiteral("%1 = :%2"))
                      .arg(c->name, p.name);
  }
  QString sql =
      QStringLiteral("SELECT %1 FROM %2")
          .arg(def.selectList.isEmpty() ? QStringLiteral("*") : def.selectList, def.mainTable);
  if (!conditions.isEmpty())
    sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  if (!def.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + def.orderBy;
  return sql;
}

QString StatementOf(db::Connection& db, const ProviderDef& def,
                    const rpc::ProviderCommand& command) {
  if (!command.commandText.trimmed().isEmpty()) return command.commandText;
  if (!def.defaultSql.isEmpty()) return def.defaultSql;
  if (!def.mainTable.isEmpty()) return DefaultStatement(db, def, command.params);
  throw DatabaseError(QStringLiteral("%1: no SQL statement to run").arg(def.name));
}

// Statements that a provider refuses before they reach the database: the password column. The
// engine keeps the rest of the users' table out of reach (table_rules.h).
void CheckSecrets(const QString& sql) { RefuseStatementOnPasswords(sql); }

// A parameter's value as its declared type asks for.
Variant TypedValue(const rpc::ProviderParam& p) {
  if (p.value.IsBlank() || p.type == FieldType::Unknown) return p.value;
  switch (p.type) {
    case FieldType::SmallInt: return Variant::FromInt16(static_cast<int16_t>(p.value.ToInt()));
    case FieldType::Integer: return Variant::FromInt32(p.value.ToInt());
    case FieldType::LargeInt: return Variant::FromInt64(p.value.ToInt64());
    case FieldType::Float:
    case FieldType::Bcd: return Variant::FromDouble(p.value.ToDouble());
    case FieldType::Boolean: return Variant::FromBool(p.value.ToBool());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return Variant::FromDate(p.value.ToDateTime());
    case FieldType::Blob: return Variant(p.value.ToBytes());
    default: return Variant(p.value.ToString());
  }
}

void BindParams(db::Query& query, const std::vector<rpc::ProviderParam>& params) {
  db::Params values;
  values.reserve(params.size());
  for (const rpc::ProviderParam& p : params) values.push_back({p.name, TypedValue(p)});
  query.SetParams(values);
}

FieldType FieldTypeOf(db::ColumnType type) {
  switch (type) {
    case db::ColumnType::Boolean: return FieldType::Boolean;
    case db::ColumnType::SmallInt: return FieldType::SmallInt;
    case db::ColumnType::Integer: return FieldType::Integer;
    case db::ColumnType::LargeInt: return FieldType::LargeInt;
    case db::ColumnType::Float: return FieldType::Float;
    case db::ColumnType::Numeric: return FieldType::Bcd;
    case db::ColumnType::FixedChar: return FieldType::FixedChar;
    case db::ColumnType::VarChar: return FieldType::String;
    case db::ColumnType::Text: return FieldType::Memo;
    case db::ColumnType::Date: return FieldType::Date;
    case db::ColumnType::DateTime: return FieldType::DateTime;
    case db::ColumnType::Blob: return FieldType::Blob;
    case db::ColumnType::Unknown: return FieldType::Unknown;
  }
  return FieldType::Unknown;
}

// An expression column takes the type of the values it carries.
struct Inferred {
  FieldType type = FieldType::Unknown;
  int size = 0;
  void See(const Variant& v) {
    if (v.IsBlank()) return;
    FieldType t = FieldType::String;
    switch (v.Type()) {
      case VarType::Boolean: t = FieldType::Boolean; break;
      case VarType::Int8:
      case VarType::Int16:
      case VarType::UInt8: t = FieldType::SmallInt; break;
      case VarType::Int32:
      case VarType::UInt16: t = FieldType::Integer; break;
      case VarType::Int64:
      case VarType::UInt32:
      case VarType::UInt64: t = FieldType::LargeInt; break;
      case VarType::Single:
      case VarType::Double: t = FieldType::Float; break;
      case VarType::Currency: t = FieldType::Bcd; break;
      case VarType::Date: t = FieldType::DateTime; break;
      case VarType::Bytes: t = FieldType::Blob; break;
      default: size = std::max(size, static_cast<int>(v.ToString().size())); break;
    }
    if (type == FieldType::Unknown) type = t;
    // mixed integers and floats make a float; anything else mixed is text
    if (type != t) {
      const bool numeric = (type == FieldType::LargeInt || type == FieldType::Integer ||
                            type == FieldType::SmallInt || type == FieldType::Float) &&
                           (t == FieldType::LargeInt || t == FieldType::Integer ||
                            t == FieldType::SmallInt || t == FieldType::Float);
      type = numeric ? (t == FieldType::Float || type == FieldType::Float ? FieldType::Float
                                                                          : FieldType::LargeInt)
                     : FieldType::String;
    }
  }
};

rpc::FieldDescriptor Describe(const db::Column& c) {
  rpc::FieldDescriptor f;
  f.name = c.name;
  f.type = FieldTypeOf(c.type);
  // a text expression gets the size of the texts it carries, not an unbounded memo
  if (c.table.isEmpty() && f.type == FieldType::Memo) f.type = FieldType::Unknown;
  if (f.type == FieldType::Bcd) {
    f.precision = c.size;
    f.scale = c.scale;
  } else if (f.type == FieldType::String || f.type == FieldType::FixedChar) {
    f.size = c.size;
  }
  f.originTable = c.table;
  f.originColumn = c.sourceColumn;
  f.required = !c.nullable && !c.table.isEmpty();
  f.readOnly = c.table.isEmpty() || IsPasswordColumn(c.table, c.sourceColumn);
  f.key = c.primaryKey;
  return f;
}

// What the rows of a result may not show as stored.
struct SecretColumns {
  std::vector<int> passwords;  // always Null
  // Decrypted: the engine gives the value in the caller's own row only (table_rules.h), Null
  // elsewhere.
  std::vector<int> mailboxes;

  explicit SecretColumns(const std::vector<db::Column>& columns) {
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
      const db::Column& c = columns[static_cast<size_t>(i)];
      // by its source, or by its name where the engine cannot say where a column comes from
      // (a set operation, a view over the table)
      if (IsPasswordColumn(c.table, c.sourceColumn) ||
          c.name.compare(QLatin1String("PAS_USUA"), Qt::CaseInsensitive) == 0) {
        passwords.push_back(i);
      }
      if (IsMailboxPasswordColumn(c.table, c.sourceColumn) ||
          c.name.compare(QLatin1String("PAS_MBOX"), Qt::CaseInsensitive) == 0) {
        mailboxes.push_back(i);
      }
    }
  }
};

}  // namespace

void ProviderOpen(CallContext& call, const rpc::ProviderCommand& command, const ChunkSender& send,
                  const std::function<void()>& delivered) {
  const ProviderDef& def = FindProvider(call, command.provider);
  Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
  const QString sql = StatementOf(*db, def, command);
  CheckSecrets(sql);
  // Declared before the query, so that a call that fails or is cut off closes the query first:
  // rolling back over a query whose rows still arrive would take in the whole rest of them
  // (PostgreSQL), holding the connection and growing the server for a client that left.
  std::optional<db::Transaction> changes;
  std::unique_ptr<db::Query> query = db->Prepare(sql);
  // By what the statement does, not its first word: WITH … UPDATE … RETURNING writes.
  const bool changesData = query->ChangesData();
  if (def.readsOnly && changesData) {
    throw DatabaseError(QStringLiteral("%1 only runs one SELECT statement").arg(def.name));
  }
  query->SetReadOnly(def.readsOnly);
  BindParams(*query, command.params);
  // Opening is for rows: a statement that has none (an UPDATE sent to be opened) is undone before
  // it is refused, and one that changes data and answers rows keeps its change only when all of
  // them went out.
  if (changesData && !db->InTransaction()) changes.emplace(*db);
  query->Execute();
  if (!query->ReturnsRows()) {
    throw DatabaseError(QStringLiteral("CommandText does not return a result set"));
  }
  const std::vector<db::Column>& columns = query->Columns();
  const int width = static_cast<int>(columns.size());
  const SecretColumns secrets(columns);
  const QByteArray& key = call.server.Config().secretKey;

  std::vector<rpc::FieldDescriptor> fields;
  fields.reserve(columns.size());
  for (const db::Column& c : columns) fields.push_back(Describe(c));
  std::vector<Inferred> inferred(columns.size());

  wire::OpenReply reply;
  std::string* data = reply.mutable_rows()->mutable_data();
  rpc::RowWriter writer(data);
  // where the database hands each value over
  std::vector<ValueView> views(columns.size());
  VariantList spares(columns.size());
  uint32_t rows = 0;
  bool first = true;

  auto flush = [&] {
    if (first) {
      for (int i = 0; i < width; ++i) {
        rpc::FieldDescriptor& f = fields[static_cast<size_t>(i)];
        if (f.type != FieldType::Unknown) continue;
        const Inferred& seen = inferred[static_cast<size_t>(i)];
        // Without a value to go by the type stays unknown, so that the client may keep the
        // type its own field has (an empty selection still opens); it reads it as text.
        f.type = seen.type;
        // later chunks may carry longer texts than the first: leave them room
        if (f.type == FieldType::String || f.type == FieldType::Unknown) {
          f.size = std::max(seen.size, 255);
        }
      }
      for (const rpc::FieldDescriptor& f : fields) rpc::ToWire(f, reply.add_fields());
    }
    writer.Finish();
    reply.mutable_rows()->set_row_count(rows);
    send(reply);
    // The next chunk is written over the rows of this one (or of the one the sender handed back).
    reply.clear_fields();
    data = reply.mutable_rows()->mutable_data();
    writer.Restart(data);
    rows = 0;
    first = false;
  };

  // How each column's values go out: as the database hands them over, or through a Variant
  // (expressions whose type the first chunk decides), or as secrets.
  enum class Out : char { Raw, Value, Password, Mailbox };
  std::vector<Out> how(columns.size());
  bool wholeRows = false;  // every column as the database hands it over: row by row
  auto plan = [&] {
    for (int i = 0; i < width; ++i) {
      how[static_cast<size_t>(i)] =
          fields[static_cast<size_t>(i)].type == FieldType::Unknown ? Out::Value : Out::Raw;
    }
    for (int i : secrets.passwords) how[static_cast<size_t>(i)] = Out::Password;
    for (int i : secrets.mailboxes) how[static_cast<size_t>(i)] = Out::Mailbox;
    wholeRows = std::all_of(how.begin(), how.end(), [](Out o) { return o == Out::Raw; });
  };
  const auto readColumn = [&](int i) {
    switch (how[static_cast<size_t>(i)]) {
      case Out::Raw: {
        const auto c = static_cast<size_t>(i);
        query->Read(i, &views[c], &spares[c]);
        writer.Write(views[c]);
        break;
      }
      case Out::Value: {
        const Variant v = query->Value(i);
        if (first) inferred[static_cast<size_t>(i)].See(v);
        writer.Write(v);
        break;
      }
      case Out::Password: writer.WriteNull(); break;
      case Out::Mailbox: {
        const Variant v = query->Value(i);
        const std::optional<QString> plain =
            !v.IsBlank() ? DecryptSecret(key, v.ToString()) : std::nullopt;
        writer.Write(plain ? Variant(*plain) : Variant::Null());
        break;
      }
    }
  };
  plan();
  data->reserve(rpc::kChunkBytes + 64 * 1024);
  while (query->Next()) {
    if (wholeRows) {
      query->ReadRow(views.data(), spares.data());
      for (const ValueView& v : views) writer.Write(v);
    } else {
      for (int i = 0; i < width; ++i) readColumn(i);
    }
    ++rows;
    if (writer.Size() >= rpc::kChunkBytes) {
      const bool wasFirst = first;
      flush();
      if (wasFirst) plan();
    }
  }
  if (rows > 0 || first) flush();
  query->Close();
  if (changes) {
    delivered();
    changes->Commit();
  }
}

qint64 ProviderExecute(CallContext& call, const rpc::ProviderCommand& command) {
  const ProviderDef& def = FindProvider(call, command.provider);
  if (def.readsOnly) {
    throw DatabaseError(QStringLiteral("%1 only reads: it runs no other statement").arg(def.name));
  }
  Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
  const QString sql = StatementOf(*db, def, command);
  CheckSecrets(sql);
  std::unique_ptr<db::Query> query = db->Prepare(sql);
  BindParams(*query, command.params);
  query->Execute();
  return std::max<qint64>(0, query->RowsAffected());
}

// --- applying updates
// -----------------------------------------------------------------------------

namespace {

// How the delta's fields reach the main table's columns.
struct UpdatePlan {
  QString table;
  std::vector<QString> column;  // per delta field; empty when the field is not the table's
  std::vector<bool> isKey;
  std::vector<bool> comparable;  // usable in WHERE when the table has no primary key
  bool hasKey = false;
  int passwordField = -1;
  int mailboxField = -1;
};

UpdatePlan PlanUpdates(db::Connection& db, const ProviderDef& def, const QString& sql,
                       const std::vector<rpc::ProviderParam>& params, const QStringList& fields) {
  std::unique_ptr<db::Query> query = db.Prepare(sql);
  BindParams(*query, params);
  query->Execute();
  const std::vector<db::Column> columns = query->Columns();
  query->Close();

  UpdatePlan plan;
  plan.table = def.mainTable.toUpper();
  if (plan.table.isEmpty()) {
    for (const db::Column& c : columns) {
      if (!c.table.isEmpty()) {
        plan.table = c.table;
        break;
      }
    }
  }
  if (plan.table.isEmpty() || !IsIdentifier(plan.table)) {
    throw DatabaseError(QStringLiteral("Unable to find table name: the statement of %1 reads no "
                                       "table that changes could be applied to")
                            .arg(def.name));
  }
  const std::vector<db::Column> tableColumns = db.TableColumns(plan.table);
  auto tableColumn = [&](const QString& name) -> const db::Column* {
    for (const db::Column& c : tableColumns) {
      if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    }
    return nullptr;
  };
  for (const db::Column& c : tableColumns) plan.hasKey = plan.hasKey || c.primaryKey;

  for (int f = 0; f < fields.size(); ++f) {
    QString source;
    for (const db::Column& c : columns) {
      if (c.name.compare(fields[f], Qt::CaseInsensitive) != 0) continue;
      if (c.table == plan.table) source = c.sourceColumn;
      break;
    }
    // a field the statement does not describe is the table's column of that name; so is the
    // password column, which the engine describes as no column at all
    if (source.isEmpty() && (!def.mainTable.isEmpty() || IsPasswordColumn(plan.table, fields[f]))) {
      source = fields[f];
    }
    const db::Column* column = source.isEmpty() ? nullptr : tableColumn(source);
    if (column && !IsIdentifier(column->name)) column = nullptr;
    plan.column.push_back(column ? column->name : QString());
    plan.isKey.push_back(column && column->primaryKey);
    plan.comparable.push_back(column && column->type != db::ColumnType::Blob &&
                              column->type != db::ColumnType::Text &&
                              !IsPasswordColumn(plan.table, column->name) &&
                              !IsMailboxPasswordColumn(plan.table, column->name));
    if (column && IsPasswordColumn(plan.table, column->name)) plan.passwordField = f;
    if (column && IsMailboxPasswordColumn(plan.table, column->name)) plan.mailboxField = f;
  }
  return plan;
}

class RowApplier {
 public:
  RowApplier(db::Connection& db, const UpdatePlan& plan, const QByteArray& key)
      : db_(db), plan_(plan), key_(key) {}

  // Applies one row; raises what the database refused, or DatabaseError when the row is gone.
  void Apply(rpc::ChangeKind kind, const VariantList& original, VariantList current) {
    const size_t n = plan_.column.size();
    if (plan_.passwordField >= 0) {
      const Variant& v = current[static_cast<size_t>(plan_.passwordField)];
      if (kind != rpc::ChangeKind::Delete && !v.IsEmpty() && !v.IsNull()) {
        throw DatabaseError(
            QStringLiteral("PAS_USUA guarda las contraseñas: no se cambia por un proveedor"));
      }
    }
    if (plan_.mailboxField >= 0 && kind != rpc::ChangeKind::Delete) {
      Variant& v = current[static_cast<size_t>(plan_.mailboxField)];
      if (!v.IsBlank()) v = Variant(EncryptSecret(key_, v.ToString()));
    }
    db::Params params;
    QStringList sets, where;
    QStringList insertColumns, insertValues;
    for (size_t i = 0; i < n; ++i) {
      const QString& column = plan_.column[i];
      if (column.isEmpty() || static_cast<int>(i) == plan_.passwordField) continue;
      const QString p = QStringLiteral("P%1").arg(i);
      const QString o = QStringLiteral("O%1").arg(i);
      switch (kind) {
        case rpc::ChangeKind::Insert:
          if (!current[i].IsBlank()) {
            insertColumns << column;
            insertValues << QLatin1Char(':') + p;
            params.push_back({p, current[i]});
          }
          break;
        case rpc::ChangeKind::Modify:
          if (!current[i].IsEmpty()) {
            sets << column + QStringLiteral(" = :") + p;
            params.push_back({p, current[i]});
          }
          [[fallthrough]];
        case rpc::ChangeKind::Delete:
          if (plan_.hasKey ? plan_.isKey[i] : plan_.comparable[i]) {
            if (original[i].IsBlank()) {
              where << column + QStringLiteral(" IS NULL");
            } else {
              where << column + QStringLiteral(" = :") + o;
              params.push_back({o, original[i]});
            }
          }
          break;
      }
    }
    QString sql;
    if (kind == rpc::ChangeKind::Insert) {
      if (insertColumns.isEmpty()) throw DatabaseError(QStringLiteral("No values to insert"));
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(plan_.table, insertColumns.join(QStringLiteral(", ")),
                     insertValues.join(QStringLiteral(", ")));
    } else {
      if (where.isEmpty()) {
        throw DatabaseError(QStringLiteral("Unable to find record. No key specified"));
      }
      if (kind == rpc::ChangeKind::Modify && sets.isEmpty()) return;  // nothing changed
      sql = kind == rpc::ChangeKind::Modify
                ? QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(plan_.table, sets.join(QStringLiteral(", ")),
                           where.join(QStringLiteral(" AND ")))
                : QStringLiteral("DELETE FROM %1 WHERE %2")
                      .arg(plan_.table, where.join(QStringLiteral(" AND ")));
    }
    const long long affected = db_.Execute(sql, params);
    if (kind != rpc::ChangeKind::Insert && affected != 1) {
      throw DatabaseError(affected == 0
                              ? QStringLiteral("Record not found or changed by another user")
                              : QStringLiteral("Update would affect %1 records: the key does not "
                                               "name one record")
                                    .arg(affected));
    }
  }

 private:
  db::Connection& db_;
  const UpdatePlan& plan_;
  const QByteArray& key_;
};

}  // namespace

void ProviderApplyUpdates(CallContext& call, const std::vector<wire::ApplyUpdatesRequest>& delta,
                          wire::ApplyUpdatesReply* reply) {
  const wire::ApplyUpdatesRequest& first = delta.front();
  const rpc::ProviderCommand command = rpc::FromWire(first.request());
  const ProviderDef& def = FindProvider(call, command.provider);
  if (def.readsOnly) {
    throw DatabaseError(QStringLiteral("%1 only reads: it applies no changes").arg(def.name));
  }
  Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
  const QString sql = StatementOf(*db, def, command);
  CheckSecrets(sql);
  QStringList fields;
  for (const std::string& f : first.fields()) fields << rpc::ToQString(f);
  const int maxErrors = first.max_errors();

  const UpdatePlan plan = PlanUpdates(*db, def, sql, command.params, fields);
  RowApplier applier(*db, plan, call.server.Config().secretKey);
  const size_t width = static_cast<size_t>(fields.size());

  db::Transaction transaction(*db);
  int row = 0, applied = 0, failed = 0;
  bool abandoned = false;
  for (const wire::ApplyUpdatesRequest& message : delta) {
    const wire::DeltaRows& rows = message.rows();
    rpc::RowReader reader(rows.values().data());
    for (int k = 0; k < rows.kinds_size(); ++k, ++row) {
      const auto kind = static_cast<rpc::ChangeKind>(rows.kinds(k));
      if (kind != rpc::ChangeKind::Insert && kind != rpc::ChangeKind::Modify &&
          kind != rpc::ChangeKind::Delete) {
        throw Exception(QStringLiteral("Malformed delta: row %1 has no change kind").arg(row));
      }
      VariantList original(width), current(width);
      if (kind != rpc::ChangeKind::Insert) {
        for (size_t i = 0; i < width; ++i) original[i] = reader.Read();
      }
      if (kind != rpc::ChangeKind::Delete) {
        for (size_t i = 0; i < width; ++i) current[i] = reader.Read();
      }
      if (abandoned) continue;
      try {
        applier.Apply(kind, original, std::move(current));
        ++applied;
      } catch (const Exception& e) {
        ++failed;
        wire::UpdateError* error = reply->add_errors();
        error->set_row(row);
        error->set_message(rpc::ToStd(e.Message()));
        const auto* sqlError = dynamic_cast<const db::SqlError*>(&e);
        error->set_error_code(sqlError ? static_cast<int>(sqlError->GetReason()) : 0);
        error->set_kind(static_cast<wire::ChangeKind>(kind));
        if (maxErrors >= 0 && failed > maxErrors) abandoned = true;
      }
    }
  }

  if (abandoned) {
    // More errors than the client allows: none of the changes stays.
    reply->set_applied(0);
    return;  // the transaction rolls back
  }
  transaction.Commit();
  reply->set_applied(applied);
}

void RegisterAllProviders(ProviderRegistry& providers) {
  RegisterCoreProviders(providers);
  RegisterDomainProviders(providers);
}

}  // namespace orvane::server
