#include "table_rules.h"

#include "platform/db/database.h"

namespace orvane::server {

namespace {

// The companies of the call's user, and those where it may run processes; a blocked user has
// none. Compared upper-cased, as the login compares user codes.
QString Companies(db::Engine engine, bool toChange) {
  const QString run =
      toChange
          ? QStringLiteral(" AND (U.TIP_USUA = 'D' OR (U.TIP_USUA = 'C' AND U.PER_EJEC = 'S'))")
          : QString();
  if (engine == db::Engine::PostgreSQL) {
    return QStringLiteral("cod_empr IN (SELECT orvane.orv_%1_companies())")
        .arg(toChange ? QStringLiteral("changeable") : QStringLiteral("readable"));
  }
  return QStringLiteral(
             "COD_EMPR IN (SELECT U.COD_EMPR FROM main.GN_UEMPR U JOIN main.GN_USUAR S"
             " ON UPPER(S.COD_USUA) = UPPER(U.COD_USUA) WHERE UPPER(U.COD_USUA) = orv_client_user()"
             " AND COALESCE(S.BLO_USUA, 'N') <> 'S'%1)")
      .arg(run);
}

}  // namespace

QStringList ReadOnlyTables() {
  return {QStringLiteral("GN_USUAR"), QStringLiteral("GN_UEMPR"), QStringLiteral("GN_SESIO"),
          QStringLiteral("GN_PAKAC"), QStringLiteral("GN_CAPRO")};
}

// The PostgreSQL functions named here are made with the client login (client_login.cpp).
std::vector<TableRule> TableRules(db::Connection& owner) {
  const db::Engine engine = owner.GetEngine();
  const QStringList readOnly = ReadOnlyTables();
  std::vector<TableRule> rules;
  for (const QString& table : owner.TableNames()) {
    TableRule rule;
    rule.table = table.toUpper();
    for (const db::Column& c : owner.TableColumns(table)) {
      if (c.name == QLatin1String("COD_EMPR")) {
        rule.readCondition = Companies(engine, false);
        rule.changeCondition = Companies(engine, true);
      }
    }
    rule.readOnly = readOnly.contains(rule.table);
    // The process registry: read in the company, changed by the server and, to clear its own
    // runs, by the user whose rows they are.
    if (rule.table == QLatin1String("GN_RGPRO")) {
      const QString own = engine == db::Engine::PostgreSQL
                              ? QStringLiteral("upper(rtrim(cod_usua)) = orvane.orv_client_user()")
                              : QStringLiteral("UPPER(RTRIM(COD_USUA)) = orv_client_user()");
      rule.changeCondition = rule.changeCondition.isEmpty()
                                 ? own
                                 : QStringLiteral("(%1) AND %2").arg(rule.changeCondition, own);
    }
    if (rule.table == QLatin1String("GN_USUAR")) {
      rule.privateColumn = QStringLiteral("PAS_MBOX");
      rule.privateCondition = engine == db::Engine::PostgreSQL
                                  ? QStringLiteral("upper(cod_usua) = orvane.orv_client_user()")
                                  : QStringLiteral("UPPER(COD_USUA) = orv_client_user()");
    }
    if (rule.readCondition.isEmpty() && !rule.readOnly && rule.privateColumn.isEmpty()) continue;
    rules.push_back(std::move(rule));
  }
  AddNoteRules(owner, rules);
  return rules;
}

}  // namespace orvane::server
