/*
 * Sets up and checks the separate PostgreSQL login that clients' statements run under, so that
 * they cannot read the password hashes in orvane.gn_usuar. CheckClientLoginBeforeWriting tests the
 * login while the database is still untouched. PrepareClientLogin, on the owner's connection,
 * creates the role if needed and then builds guard functions, view, policies and grants in one
 * transaction. CheckClientLogin takes the owner name it returns and asks the client's own
 * connection whether the result holds. Refusals are thrown as DatabaseError and name the settings
 * concerned.
 */
#include "client_login.h"

#include <QUrl>
#include <QUrlQuery>

#include "platform/db/database.h"
#include "store.h"
#include "table_rules.h"

namespace orvane::server {

namespace {

const char kUserSetting[] = "pg_client_user";

DatabaseError Refusal(const QString& what) {
  return DatabaseError(
      QStringLiteral("%1 (%2 and pg_client_password in the [server] section of the configuration "
                     "file; the README tells how to make this login)")
          .arg(what, QLatin1String(kUserSetting)));
}

// Role names go into statements unquoted: only the names PostgreSQL keeps as written.
bool IsPlainRoleName(const QString& name) {
  // PostgreSQL cuts names after 63 bytes, and with these characters a byte is a character. Upper
  // case is refused because an unquoted name is folded: Web_App would create web_app, and the
  // ROLNAME lookups, which compare exactly, would not find it.
  if (name.isEmpty() || name.size() > 63 || name[0].isDigit()) return false;
  for (QChar c : name) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  }
  return true;
}

QString Quoted(const QString& literal) {
  // Quotes inside are doubled so that they cannot end the literal: a'b becomes 'a''b'.
  return u'\'' + QString(literal).replace(u'\'', QLatin1String("''")) + u'\'';
}

void CreateRole(db::Connection& owner, const ClientLogin& login, const QString& ownerName) {
  const bool exists = !owner
                           .SelectValue(QStringLiteral("SELECT 1 FROM PG_CATALOG.PG_ROLES "
                                                       "WHERE ROLNAME = :NAME"),
                                        {{QStringLiteral("NAME"), Variant(login.user)}})
                           .IsNull();
  // An existing role is left as it is. The password from the settings is not written to it, so a
  // new password has to be set in the database as well.
  if (exists) return;
  const bool mayCreate =
      owner
          .SelectValue(QStringLiteral("SELECT ROLSUPER OR ROLCREATEROLE FROM PG_CATALOG.PG_ROLES "
                                      "WHERE ROLNAME = CURRENT_USER"))
          .ToBool();
  if (!mayCreate) {
    throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements does not "
                                 "exist, and %2 may not create it")
                      .arg(login.user, ownerName));
  }
  QString sql = QStringLiteral(
                    "CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION "
                    "NOBYPASSRLS")
                    .arg(login.user);
  // Without a password the role is created with none, and whether it can log in depends on how
  // PostgreSQL is set to authenticate it.
  if (!login.password.isEmpty()) {
    sql +=
        QStringLiteral(" PASSWORD ") + Quoted(owner.EncryptedPassword(login.user, login.password));
  }
  // The lookup above and CREATE ROLE are not one step. Losing the race shows as 42710, a duplicate
  // object, or as 23505, a unique violation, when both insert at the same moment. Either way the
  // role exists, which is enough here.
  try {
    owner.ExecuteScript(sql);
  } catch (const db::SqlError& e) {
    // another server made it meanwhile
    if (e.SqlState() != QLatin1String("42710") && e.SqlState() != QLatin1String("23505")) {
      throw Refusal(QStringLiteral("Cannot create the PostgreSQL login %1 for the clients' "
                                   "statements: %2")
                        .arg(login.user, e.Message()));
    }
  }
}

// The view of GN_USUAR: every column as it is but the hash, a null of its type, and the private
// column, readable in the caller's own row.
QString UsersView(db::Connection& owner, const TableRule* rule) {
  // TO_REGCLASS answers null for a missing table instead of raising an error, so no row comes back
  // and the empty list is reported below. Dropped columns keep their row in PG_ATTRIBUTE and
  // system columns have numbers under 1; both are left out.
  auto columns = owner.Select(QStringLiteral(
      "SELECT A.ATTNAME, PG_CATALOG.FORMAT_TYPE(A.ATTTYPID, A.ATTTYPMOD) "
      "FROM PG_CATALOG.PG_ATTRIBUTE A WHERE A.ATTRELID = PG_CATALOG.TO_REGCLASS('orvane.gn_usuar') "
      "AND A.ATTNUM > 0 AND NOT A.ATTISDROPPED ORDER BY A.ATTNUM"));
  QStringList items;
  while (columns->Next()) {
    const QString name = columns->Value(0).ToString();
    const QString quoted = u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
    if (name == QLatin1String("pas_usua")) {
      // The cast gives the null the column's own type, length included: for varchar(60) the item
      // is CAST(NULL AS character varying(60)) AS "pas_usua". Clients therefore find the same
      // columns as in the table.
      items << QStringLiteral("CAST(NULL AS %1) AS %2").arg(columns->Value(1).ToString(), quoted);
    } else if (rule && name.compare(rule->privateColumn, Qt::CaseInsensitive) == 0) {
      // The CASE has no ELSE, so where the condition does not hold the row stays visible and only
      // this value becomes null.
      items << QStringLiteral("CASE WHEN %1 THEN %2 END AS %2").arg(rule->privateCondition, quoted);
    } else {
      items << quoted;
    }
  }
  if (items.isEmpty()) throw DatabaseError(QStringLiteral("The database has no table GN_USUAR"));
  // A view reads its table with the rights of the view's owner. The client login can therefore
  // select from it without any right on orvane.gn_usuar itself.
  return QStringLiteral("CREATE VIEW %1.gn_usuar AS SELECT %2 FROM orvane.gn_usuar")
      .arg(QLatin1String(kClientSchema), items.join(QStringLiteral(", ")));
}

// Who each of the client login's sessions works for: written by the owner's connections only
// (Store binds a session before lending it), looked up by the server process the statement runs
// in, which a statement cannot change. The functions run as the owner, so they see the rights
// whatever the policies hide.
const char kGuard[] =
    "CREATE SCHEMA IF NOT EXISTS orvane_guard;"
    "REVOKE ALL ON SCHEMA orvane_guard FROM PUBLIC;"
    "CREATE TABLE IF NOT EXISTS orvane_guard.client_binding (pid integer PRIMARY KEY,"
    " backend_start timestamptz NOT NULL, cod_usua text NOT NULL);"
    // PL/pgSQL keeps the functions' plans for the session: a policy calls them in every
    // statement, where an SQL function would be parsed and planned again each time.
    "CREATE OR REPLACE FUNCTION orvane.orv_client_user() RETURNS text LANGUAGE plpgsql STABLE"
    " SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$ BEGIN"
    " RETURN (SELECT NULLIF(b.cod_usua, '') FROM orvane_guard.client_binding b"
    " WHERE b.pid = pg_backend_pid() AND b.backend_start ="
    " (SELECT a.backend_start FROM pg_stat_get_activity(pg_backend_pid()) a)); END $$;"
    "CREATE OR REPLACE FUNCTION orvane.orv_readable_companies() RETURNS SETOF smallint"
    " LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$"
    " DECLARE me text := orvane.orv_client_user(); BEGIN"
    " RETURN QUERY SELECT u.cod_empr FROM orvane.gn_uempr u JOIN orvane.gn_usuar s"
    " ON upper(s.cod_usua) = upper(u.cod_usua) WHERE upper(u.cod_usua) = me"
    " AND coalesce(s.blo_usua, 'N') <> 'S'; END $$;"
    "CREATE OR REPLACE FUNCTION orvane.orv_changeable_companies() RETURNS SETOF smallint"
    " LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$"
    " DECLARE me text := orvane.orv_client_user(); BEGIN"
    " RETURN QUERY SELECT u.cod_empr FROM orvane.gn_uempr u JOIN orvane.gn_usuar s"
    " ON upper(s.cod_usua) = upper(u.cod_usua) WHERE upper(u.cod_usua) = me"
    " AND coalesce(s.blo_usua, 'N') <> 'S'"
    " AND (u.tip_usua = 'D' OR (u.tip_usua = 'C' AND u.per_ejec = 'S')); END $$;";

// The row-level policies of a rule; the owner, who owns the tables, is not held to them.
QString Policies(const TableRule& rule) {
  const QString table = QStringLiteral("orvane.") + rule.table.toLower();
  QString sql = QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY;").arg(table);
  // With row level security on, a command that has no policy reaches no rows, so all four commands
  // get one and an empty condition becomes true. A rule with only a readCondition thus limits
  // SELECT, while its change policies let all rows pass.
  const QString read = rule.readCondition.isEmpty() ? QStringLiteral("true") : rule.readCondition;
  const QString change =
      rule.changeCondition.isEmpty() ? QStringLiteral("true") : rule.changeCondition;
  // USING tests the rows already there and WITH CHECK the row about to be stored. An update has to
  // pass both, so a row the user may change cannot be turned into one that the condition excludes.
  const struct {
    const char* name;
    const char* command;
    QString clauses;
  } policies[] = {
      {"orv_read", "SELECT", QStringLiteral("USING (%1)").arg(read)},
      {"orv_insert", "INSERT", QStringLiteral("WITH CHECK (%1)").arg(change)},
      {"orv_update", "UPDATE", QStringLiteral("USING (%1) WITH CHECK (%1)").arg(change)},
      {"orv_delete", "DELETE", QStringLiteral("USING (%1)").arg(change)},
  };
  for (const auto& p : policies) {
    // CREATE POLICY has no OR REPLACE, so each policy is dropped first. A later start then picks
    // up a changed condition.
    sql += QStringLiteral("DROP POLICY IF EXISTS %1 ON %2; CREATE POLICY %1 ON %2 FOR %3 %4;")
               .arg(QLatin1String(p.name), table, QLatin1String(p.command), p.clauses);
  }
  return sql;
}

}  // namespace

// Keeps the host, database and other options of the owner's URL and swaps the login. Such a URL
// may also carry the login in its query, as in ?user=costs, which would compete with the new one,
// so both parameters are removed. An empty password is passed as a null string, which leaves the
// password out of the URL altogether.
QString ClientLoginUrl(const QString& ownerUrl, const ClientLogin& login) {
  QUrl url(ownerUrl);
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("user"));
  query.removeAllQueryItems(QStringLiteral("password"));
  url.setQuery(query);
  url.setUserName(login.user);
  url.setPassword(login.password.isEmpty() ? QString() : login.password);
  return url.toString(QUrl::FullyEncoded);
}

namespace {

// The settings' own faults; answers the owner's login name.
QString CheckLoginName(db::Connection& owner, const ClientLogin& login) {
  if (login.user.isEmpty()) {
    throw Refusal(QStringLiteral(
        "On PostgreSQL the clients' statements run under a database login of their own, which "
        "cannot read the password hashes: name it"));
  }
  if (!IsPlainRoleName(login.user)) {
    throw Refusal(QStringLiteral("The PostgreSQL login for the clients' statements, \"%1\", must "
                                 "be a name of lower-case letters, digits and _")
                      .arg(login.user));
  }
  const QString ownerName = owner.SelectValue(QStringLiteral("SELECT CURRENT_USER")).ToString();
  // An exact comparison is enough: the name has passed IsPlainRoleName, and CURRENT_USER gives the
  // role name as PostgreSQL stores it.
  if (ownerName == login.user) {
    throw Refusal(QStringLiteral("The PostgreSQL login for the clients' statements must not be "
                                 "the owner's own login, %1")
                      .arg(ownerName));
  }
  return ownerName;
}

bool RoleExists(db::Connection& owner, const QString& name) {
  return !owner
              .SelectValue(
                  QStringLiteral("SELECT 1 FROM PG_CATALOG.PG_ROLES WHERE ROLNAME = :NAME"),
                  {{QStringLiteral("NAME"), Variant(name)}})
              .IsNull();
}

}  // namespace

// Returns true for a role that exists and can log in, and false for one that is missing but that
// the owner may create. Anything else that it finds wrong with the login is thrown as a refusal,
// before a write has been made.
bool CheckClientLoginBeforeWriting(db::Connection& owner, const QString& ownerUrl,
                                   const ClientLogin& login) {
  const QString ownerName = CheckLoginName(owner, login);
  if (!RoleExists(owner, login.user)) {
    if (!owner
             .SelectValue(QStringLiteral("SELECT ROLSUPER OR ROLCREATEROLE FROM "
                                         "PG_CATALOG.PG_ROLES WHERE ROLNAME = CURRENT_USER"))
             .ToBool()) {
      throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements does not "
                                   "exist, and %2 may not create it")
                        .arg(login.user, ownerName));
    }
    return false;
  }
  auto row = owner.Select(QStringLiteral("SELECT ROLSUPER OR ROLCREATEROLE, "
                                         "PG_CATALOG.PG_HAS_ROLE(ROLNAME, CURRENT_USER, 'MEMBER') "
                                         "FROM PG_CATALOG.PG_ROLES WHERE ROLNAME = :NAME"),
                          {{QStringLiteral("NAME"), Variant(login.user)}});
  // A superuser counts as a member of every role, so the first column decides the message;
  // otherwise a superuser would be reported as a mere member of the owner's role.
  if (row->Next() && (row->Value(0).ToBool() || row->Value(1).ToBool())) {
    throw Refusal(
        QStringLiteral("The PostgreSQL login %1 for the clients' statements could reach "
                       "the password hashes: %2")
            .arg(login.user, row->Value(0).ToBool()
                                 ? QStringLiteral("it is a superuser or may create roles")
                                 : QStringLiteral("it is a member of %1").arg(ownerName)));
  }
  // A trial only: the connection is not kept. SQL state 42501 is insufficient privilege, while
  // other errors, a wrong password for example, become a refusal.
  try {
    db::Connection::Open(ClientLoginUrl(ownerUrl, login), {QString::fromLatin1(kClientSchema)});
  } catch (const db::SqlError& e) {
    // Logged in, but without its rights yet (they come with the tables): the login works.
    if (e.SqlState() != QLatin1String("42501")) {
      throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements does not "
                                   "work: %2")
                        .arg(login.user, e.Message()));
    }
  }
  return true;
}

// Meant to be repeatable: objects are created if missing, replaced, or dropped and made again, so
// a second run on the same database ends in the same state. The owner's name is returned for
// CheckClientLogin.
QString PrepareClientLogin(db::Connection& owner, const ClientLogin& login,
                           const std::vector<TableRule>& rules) {
  const QString ownerName = CheckLoginName(owner, login);
  // Done ahead of the transaction, because losing the race to create the role raises an error, and
  // after an error PostgreSQL rejects the remaining statements of a transaction.
  CreateRole(owner, login, ownerName);
  try {
    const QString user = login.user;
    const QString schema = QLatin1String(kClientSchema);
    // Several servers may start at once on one database: one grants, the others wait.
    db::Transaction transaction(owner);
    // The lock belongs to the transaction and goes with its commit or rollback, so nothing has to
    // release it. It is taken before the first schema change, since two servers creating the same
    // objects at once could make one of them fail.
    owner.ExecuteScript(QStringLiteral("SELECT pg_catalog.pg_advisory_xact_lock(7212)"));
    // The view is dropped rather than replaced, as CREATE OR REPLACE VIEW cannot remove or retype
    // columns and the table may have changed. Other sessions do not see the gap, because the drop
    // and the new view are committed together.
    owner.ExecuteScript(
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1; DROP VIEW IF EXISTS %1.gn_usuar")
            .arg(schema));
    // Stays null when no rule names GN_USUAR; UsersView then blanks only the hash.
    const TableRule* users = nullptr;
    QString policies, readOnly;
    for (const TableRule& rule : rules) {
      if (rule.table == QLatin1String("GN_USUAR")) users = &rule;
      if (!rule.readCondition.isEmpty() || !rule.changeCondition.isEmpty()) {
        policies += Policies(rule);
      }
      if (rule.readOnly) {
        readOnly += QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON orvane.%1 FROM %2;")
                        .arg(rule.table.toLower(), user);
      }
    }
    // Runs first because PostgreSQL resolves function names when a view or policy is created. A
    // binding counts only if pid and backend_start both match: when pid 4711 is reused, the new
    // session does not inherit the earlier one's user. Without a binding the user is null and both
    // company functions return nothing, as they do when blo_usua is 'S'. Names are compared with
    // upper(cod_usua), so a binding must hold the name in upper case. A row with tip_usua 'C' and
    // per_ejec 'N' makes its company readable but not changeable.
    owner.ExecuteScript(QString::fromLatin1(kGuard));
    owner.ExecuteScript(UsersView(owner, users));
    owner.ExecuteScript(policies);
    // The order within the script matters: the wide grant comes first, then the rights on gn_usuar
    // are taken back and the view is granted instead, and the read-only revokes come last. A
    // revoke placed ahead of the grant would be undone by it. ALL TABLES covers only tables that
    // exist now, so a table added later needs another run.
    owner.ExecuteScript(
        QStringLiteral("GRANT USAGE ON SCHEMA orvane, %2 TO %1;"
                       "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA orvane TO %1;"
                       "REVOKE ALL ON orvane.gn_usuar FROM %1;"
                       "GRANT SELECT ON %2.gn_usuar TO %1;"
                       "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA orvane TO %1;"
                       "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA orvane TO %1;")
            .arg(user, schema) +
        readOnly);
    transaction.Commit();
  } catch (const DatabaseError& e) {
    throw Refusal(QStringLiteral("Cannot give the PostgreSQL login %1 its rights: %2")
                      .arg(login.user, e.Message()));
  }
  return ownerName;
}

std::unique_ptr<db::Connection> OpenClientConnection(
    const std::function<std::unique_ptr<db::Connection>()>& open, const ClientLogin& login) {
  // Only SqlError is turned into a refusal that names the settings; other exceptions reach the
  // caller unchanged.
  try {
    return open();
  } catch (const db::SqlError& e) {
    throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements does not "
                                 "work: %2")
                      .arg(login.user, e.Message()));
  }
}

void CheckClientLogin(db::Connection& client, const ClientLogin& login, const QString& owner) {
  // Runs as the client login, so CURRENT_USER and the search path are those of the clients'
  // statements. The bare name gn_usuar is resolved as it would be for them and has to land on the
  // view. A list of privileges is true if any one of them is held. Column rights are tested as
  // well, because SELECT on pas_usua alone does not show as a right on the table.
  auto row = client.Select(
      QStringLiteral(
          "SELECT R.ROLSUPER OR R.ROLCREATEROLE,"
          " PG_CATALOG.PG_HAS_ROLE(CURRENT_USER, :OWNER, 'MEMBER')"
          " OR PG_CATALOG.PG_HAS_ROLE(CURRENT_USER, T.RELOWNER, 'MEMBER'),"
          " PG_CATALOG.HAS_TABLE_PRIVILEGE(T.OID, 'SELECT, INSERT, UPDATE, DELETE, REFERENCES')"
          " OR PG_CATALOG.HAS_ANY_COLUMN_PRIVILEGE(T.OID, 'SELECT, INSERT, UPDATE, REFERENCES'),"
          " (SELECT N.NSPNAME FROM PG_CATALOG.PG_CLASS V"
          "  JOIN PG_CATALOG.PG_NAMESPACE N ON N.OID = V.RELNAMESPACE"
          "  WHERE V.OID = PG_CATALOG.TO_REGCLASS('gn_usuar'))"
          " FROM PG_CATALOG.PG_ROLES R, PG_CATALOG.PG_CLASS T"
          " WHERE R.ROLNAME = CURRENT_USER AND T.OID = PG_CATALOG.TO_REGCLASS('orvane.gn_usuar')"),
      {{QStringLiteral("OWNER"), Variant(owner)}});
  // For a missing table TO_REGCLASS is null, which equals no OID, so the query gives no row at
  // all.
  if (!row->Next()) throw Refusal(QStringLiteral("The client login finds no GN_USUAR"));
  QString why;
  // The widest right is tested first, since a superuser passes the membership and privilege tests
  // too and the message should name the real cause.
  if (row->Value(0).ToBool()) {
    why = QStringLiteral("it is a superuser or may create roles");
  } else if (row->Value(1).ToBool()) {
    why = QStringLiteral("it is a member of %1").arg(owner);
  } else if (row->Value(2).ToBool()) {
    why = QStringLiteral("it has rights on orvane.GN_USUAR");
  } else if (row->Value(3).ToString() != QLatin1String(kClientSchema)) {
    why = QStringLiteral("it does not read the view %1.GN_USUAR").arg(QLatin1String(kClientSchema));
  }
  if (!why.isEmpty()) {
    throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements could reach "
                                 "the password hashes: %2")
                      .arg(login.user, why));
  }
  // Clients' statements make nothing that outlasts the session.
  const QString schema =
      client
          .SelectValue(QStringLiteral(
              "SELECT CASE WHEN PG_CATALOG.HAS_DATABASE_PRIVILEGE(PG_CATALOG.CURRENT_DATABASE(), "
              "'CREATE') THEN '(the database)' ELSE (SELECT MIN(N.NSPNAME) FROM "
              "PG_CATALOG.PG_NAMESPACE N WHERE N.NSPNAME NOT LIKE 'pg!_%' ESCAPE '!' AND "
              "PG_CATALOG.HAS_SCHEMA_PRIVILEGE(N.OID, 'CREATE')) END"))
          .ToString();
  // The right to create in the database is reported ahead of any schema. The escape makes the
  // underscore literal, so pg_catalog and the temporary schemas are skipped while a schema named
  // pgdata is tested. MIN names one schema of those found, so after one right is revoked the next
  // start may name another.
  if (!schema.isEmpty()) {
    throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements may create "
                                 "objects in %2: revoke that right")
                      .arg(login.user, schema));
  }
}

}  // namespace orvane::server
