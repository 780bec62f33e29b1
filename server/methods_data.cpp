// Statements and look-ups the module asks of the server object by name.

#include "connection_registry.h"
#include "log.h"
#include "method_registry.h"
#include "platform/db/database.h"
#include "secrets.h"
#include "server_context.h"
#include "store.h"

namespace orvane::server {

namespace {

// EjecutarSQL(data-in, data-out, error text): element 0 of data-in is the statement, the next
// ones the values of its parameters in their order of appearance. 1 is success; data-out then
// holds the rows the statement affected.
Variant EjecutarSQL(CallContext& call, VariantList& args) {
  args[1] = Variant::EmptyArray();
  args[2] = Variant(QString());
  const Variant& data = args[0];
  QString sql;
  if (!data.IsArray() || data.Count() == 0 || !data[0].TryToString(&sql) ||
      sql.trimmed().isEmpty()) {
    args[2] =
        Variant(QStringLiteral("EjecutarSQL: el elemento 0 de los datos debe ser la sentencia"));
    return Variant(0);
  }
  try {
    RefuseStatementOnPasswords(sql);
    Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
    std::unique_ptr<db::Query> query = db->Prepare(sql);
    const int expected = static_cast<int>(query->ParamNames().size());
    if (data.Count() - 1 != expected) {
      throw DatabaseError(QStringLiteral("La sentencia tiene %1 parámetros y llegaron %2 valores")
                              .arg(expected)
                              .arg(data.Count() - 1));
    }
    VariantList values(data.Elements().begin() + 1, data.Elements().end());
    query->SetParamValues(values);
    query->Execute();
    args[1] = Variant{Variant::FromInt64(std::max<long long>(0, query->RowsAffected()))};
    return Variant(1);
  } catch (const Exception& e) {
    qCInfo(lcServer, "EjecutarSQL failed: %s", e.what());
    args[2] = Variant(e.Message());
    return Variant(0);
  }
}

// DiviPol(codes, names, error text): the names of a territorial division from its codes
// (country, department, municipality, locality), one name per code, "NO EXISTE" for a code
// that is not there (locality 0 names nothing).
Variant DiviPol(CallContext& call, VariantList& args) {
  args[1] = Variant::EmptyArray();
  args[2] = Variant(QString());
  const Variant& data = args[0];
  if (!data.IsArray()) {
    args[2] = Variant(QStringLiteral("DiviPol: se espera el arreglo de códigos"));
    return Variant(1);
  }
  std::vector<int> codes;
  for (const Variant& v : data.Elements()) {
    int32_t code = 0;
    if (!v.IsBlank() && !v.TryToInt(&code)) {
      args[2] =
          Variant(QStringLiteral("DiviPol: el código '%1' no es un número").arg(v.ToString()));
      return Variant(1);
    }
    codes.push_back(code);
  }
  const QString missing = QStringLiteral("NO EXISTE");
  try {
    Store::Lease db = call.server.Database().Acquire(call.connection.Login().user);
    auto code = [&](size_t i) { return Variant::FromInt16(static_cast<int16_t>(codes[i])); };
    auto name = [&](const QString& sql, db::Params params) {
      const Variant v = db->SelectValue(sql, params);
      return v.IsBlank() ? missing : v.ToString().trimmed();
    };
    VariantList names;
    for (size_t level = 0; level < codes.size(); ++level) {
      if (level == 0) {
        names.emplace_back(name(QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = :P"),
                                {{QStringLiteral("P"), code(0)}}));
      } else if (level <= 3) {
        if (level == 3 && codes[3] == 0) {
          names.emplace_back(QString());
          continue;
        }
        names.emplace_back(name(
            QStringLiteral("SELECT NOM_MPIO FROM GN_DIVIP WHERE COD_PAIS = :P AND COD_DPTO = :D "
                           "AND COD_MPIO = :M AND COD_LOCA = :L"),
            {{QStringLiteral("P"), code(0)},
             {QStringLiteral("D"), code(1)},
             {QStringLiteral("M"), level >= 2 ? code(2) : Variant::FromInt16(0)},
             {QStringLiteral("L"), level >= 3 ? code(3) : Variant::FromInt16(0)}}));
      } else {
        names.emplace_back(QString());
      }
    }
    args[1] = Variant(std::move(names));
    return Variant(0);
  } catch (const Exception& e) {
    args[2] = Variant(e.Message());
    return Variant(1);
  }
}

}  // namespace

void RegisterDataMethods(MethodRegistry& methods) {
  methods.Register(QStringLiteral("EjecutarSQL"), {.argCount = 3}, EjecutarSQL);
  methods.Register(QStringLiteral("DiviPol"), {.argCount = 3}, DiviPol);
}

}  // namespace orvane::server
