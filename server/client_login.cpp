#include "client_login.h"

#include <QUrl>
#include <QUrlQuery>

#include "platform/db/database.h"
#include "store.h"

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
  if (name.isEmpty() || name.size() > 63 || name[0].isDigit()) return false;
  for (QChar c : name) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  }
  return true;
}

QString Quoted(const QString& literal) {
  return u'\'' + QString(literal).replace(u'\'', QLatin1String("''")) + u'\'';
}

void CreateRole(db::Connection& owner, const ClientLogin& login, const QString& ownerName) {
  const bool exists = !owner
                           .SelectValue(QStringLiteral("SELECT 1 FROM PG_CATALOG.PG_ROLES "
                                                       "WHERE ROLNAME = :NAME"),
                                        {{QStringLiteral("NAME"), Variant(login.user)}})
                           .IsNull();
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
  if (!login.password.isEmpty()) {
    sql +=
        QStringLiteral(" PASSWORD ") + Quoted(owner.EncryptedPassword(login.user, login.password));
  }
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

// The view of GN_USUAR: every column as it is but the hash, a null of its type; a simple view, so
// that the other columns can be changed through it.
QString UsersView(db::Connection& owner) {
  auto columns = owner.Select(QStringLiteral(
      "SELECT A.ATTNAME, PG_CATALOG.FORMAT_TYPE(A.ATTTYPID, A.ATTTYPMOD) "
      "FROM PG_CATALOG.PG_ATTRIBUTE A WHERE A.ATTRELID = PG_CATALOG.TO_REGCLASS('orvane.gn_usuar') "
      "AND A.ATTNUM > 0 AND NOT A.ATTISDROPPED ORDER BY A.ATTNUM"));
  QStringList items;
  while (columns->Next()) {
    const QString name = columns->Value(0).ToString();
    const QString quoted = u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
    items
        << (name == QLatin1String("pas_usua")
                ? QStringLiteral("CAST(NULL AS %1) AS %2").arg(columns->Value(1).ToString(), quoted)
                : quoted);
  }
  if (items.isEmpty()) throw DatabaseError(QStringLiteral("The database has no table GN_USUAR"));
  return QStringLiteral("CREATE VIEW %1.gn_usuar AS SELECT %2 FROM orvane.gn_usuar")
      .arg(QLatin1String(kClientSchema), items.join(QStringLiteral(", ")));
}

}  // namespace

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
  if (row->Next() && (row->Value(0).ToBool() || row->Value(1).ToBool())) {
    throw Refusal(
        QStringLiteral("The PostgreSQL login %1 for the clients' statements could reach "
                       "the password hashes: %2")
            .arg(login.user, row->Value(0).ToBool()
                                 ? QStringLiteral("it is a superuser or may create roles")
                                 : QStringLiteral("it is a member of %1").arg(ownerName)));
  }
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

QString PrepareClientLogin(db::Connection& owner, const ClientLogin& login) {
  const QString ownerName = CheckLoginName(owner, login);
  CreateRole(owner, login, ownerName);
  try {
    const QString user = login.user;
    const QString schema = QLatin1String(kClientSchema);
    // Several servers may start at once on one database: one grants, the others wait.
    db::Transaction transaction(owner);
    owner.ExecuteScript(QStringLiteral("SELECT pg_catalog.pg_advisory_xact_lock(7212)"));
    owner.ExecuteScript(
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1; DROP VIEW IF EXISTS %1.gn_usuar")
            .arg(schema));
    owner.ExecuteScript(UsersView(owner));
    owner.ExecuteScript(
        QStringLiteral("GRANT USAGE ON SCHEMA orvane, %2 TO %1;"
                       "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA orvane TO %1;"
                       "REVOKE ALL ON orvane.gn_usuar FROM %1;"
                       "GRANT SELECT, INSERT, UPDATE, DELETE ON %2.gn_usuar TO %1;"
                       "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA orvane TO %1;"
                       "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA orvane TO %1")
            .arg(user, schema));
    transaction.Commit();
  } catch (const DatabaseError& e) {
    throw Refusal(QStringLiteral("Cannot give the PostgreSQL login %1 its rights: %2")
                      .arg(login.user, e.Message()));
  }
  return ownerName;
}

std::unique_ptr<db::Connection> OpenClientConnection(
    const std::function<std::unique_ptr<db::Connection>()>& open, const ClientLogin& login) {
  try {
    return open();
  } catch (const db::SqlError& e) {
    throw Refusal(QStringLiteral("The PostgreSQL login %1 for the clients' statements does not "
                                 "work: %2")
                      .arg(login.user, e.Message()));
  }
}

void CheckClientLogin(db::Connection& client, const ClientLogin& login, const QString& owner) {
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
  if (!row->Next()) throw Refusal(QStringLiteral("The client login finds no GN_USUAR"));
  QString why;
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
}

}  // namespace orvane::server
