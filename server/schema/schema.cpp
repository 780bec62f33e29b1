#include "schema/schema.h"

#include "platform/db/database.h"

namespace orvane::server::schema {

namespace {

QString Blob(db::Connection& db) {
  return db.GetEngine() == db::Engine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
}

// Audit columns of the rows the framework writes.
const char kAudit[] = "ACT_USUA VARCHAR(20), ACT_HORA TIMESTAMP, ACT_ESTA CHAR(1)";

}  // namespace

bool IsEmpty(db::Connection& db) { return !db.TableExists(QStringLiteral("GN_USUAR")); }

void CreateTables(db::Connection& db) {
  const QString audit = QString::fromLatin1(kAudit);
  db.ExecuteScript(QStringLiteral(
      "CREATE TABLE GN_EMPRE (COD_EMPR SMALLINT NOT NULL PRIMARY KEY, INI_EMPR CHAR(10), "
      "NOM_EMPR CHAR(80) NOT NULL, BMP_REPO %1, NIT_EMPR DOUBLE PRECISION NOT NULL, "
      "PAI_EMPR SMALLINT, %2);"
      // PAS_USUA holds Argon2id hashes; PAS_MBOX the mailbox password encrypted with the
      // server's key. BLO_USUA "S" blocks the user, with MEN_BLOQ as the message shown.
      "CREATE TABLE GN_USUAR (COD_USUA VARCHAR(20) NOT NULL PRIMARY KEY, NOM_USUA VARCHAR(80) "
      "NOT NULL, PAS_USUA VARCHAR(255), TIP_USUA CHAR(1) NOT NULL, BLO_USUA CHAR(1) DEFAULT 'N' "
      "NOT NULL, MEN_BLOQ VARCHAR(250), USU_MBOX VARCHAR(120), PAS_MBOX VARCHAR(255), %2);"
      "CREATE TABLE GN_UEMPR (COD_USUA VARCHAR(20) NOT NULL, COD_EMPR SMALLINT NOT NULL, "
      "TIP_USUA CHAR(1) NOT NULL, PER_CONS CHAR(1) NOT NULL, PER_EJEC CHAR(1) NOT NULL, %2, "
      "PRIMARY KEY (COD_USUA, COD_EMPR));"
      "CREATE TABLE GN_PROGR (COD_PROG VARCHAR(20) NOT NULL PRIMARY KEY, NOM_PROG VARCHAR(80), "
      "%2);"
      // One row per login: the session number and when it ended.
      "CREATE TABLE GN_SESIO (NUM_SESI INTEGER NOT NULL PRIMARY KEY, COD_USUA VARCHAR(20) NOT "
      "NULL, COD_PROG VARCHAR(20), COD_EMPR SMALLINT, DIR_IPCL VARCHAR(64), PRO_CNXN "
      "VARCHAR(20), FEC_INGR TIMESTAMP NOT NULL, FEC_SALI TIMESTAMP);")
                       .arg(Blob(db), audit));
}

void InsertDemoData(db::Connection& db, const DemoOptions& options) {
  db::Transaction transaction(db);
  const Variant now = Variant::FromDate(46000.5);  // a fixed moment: the same rows every run
  const auto audit = [&](db::Params p) {
    p.push_back({QStringLiteral("ACT_USUA"), Variant(QStringLiteral("ORVANE"))});
    p.push_back({QStringLiteral("ACT_HORA"), now});
    p.push_back({QStringLiteral("ACT_ESTA"), Variant(QStringLiteral("A"))});
    return p;
  };
  const QString auditColumns = QStringLiteral(", ACT_USUA, ACT_HORA, ACT_ESTA");
  const QString auditValues = QStringLiteral(", :ACT_USUA, :ACT_HORA, :ACT_ESTA");

  struct Company {
    int code;
    const char* initials;
    const char* name;
    double nit;
  } companies[] = {{1, "ORVDEMO", "Orvane Demostración S.A.", 900123456.0},
                   {2, "NEXSERV", "Nexamark Servicios Ltda.", 830987654.0}};
  for (const Company& c : companies) {
    db.Execute(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, "
                              "PAI_EMPR") + auditColumns +
                   QStringLiteral(") VALUES (:COD, :INI, :NOM, :NIT, 1") + auditValues +
                   QStringLiteral(")"),
               audit({{QStringLiteral("COD"), Variant::FromInt16(int16_t(c.code))},
                      {QStringLiteral("INI"), Variant(QString::fromUtf8(c.initials))},
                      {QStringLiteral("NOM"), Variant(QString::fromUtf8(c.name))},
                      {QStringLiteral("NIT"), Variant(c.nit)}}));
  }

  struct User {
    const char* code;
    const char* name;
    const char* type;
    const char* blocked;
    const char* message;
  } users[] = {
      {"ADMIN", "Administrador del Sistema", "D", "N", nullptr},
      {"AUDITOR", "Auditoría Interna", "A", "N", nullptr},
      {"CONSULTA", "Usuario de Consulta", "C", "N", nullptr},
      {"NOMINA", "Analista de Nómina", "C", "N", nullptr},
      {"BLOQUEADO", "Usuario Bloqueado", "D", "S",
       "Su usuario está bloqueado. Comuníquese con el administrador de Orvane."},
      {"SINEMPRESA", "Usuario sin Empresas", "D", "N", nullptr},
  };
  for (const User& u : users) {
    db.Execute(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, PAS_USUA, TIP_USUA, "
                              "BLO_USUA, MEN_BLOQ, USU_MBOX") + auditColumns +
                   QStringLiteral(") VALUES (:COD, :NOM, :PAS, :TIP, :BLO, :MEN, :MBOX") +
                   auditValues + QStringLiteral(")"),
               audit({{QStringLiteral("COD"), Variant(QString::fromLatin1(u.code))},
                      {QStringLiteral("NOM"), Variant(QString::fromUtf8(u.name))},
                      {QStringLiteral("PAS"), Variant(options.hashPassword(options.password))},
                      {QStringLiteral("TIP"), Variant(QString::fromLatin1(u.type))},
                      {QStringLiteral("BLO"), Variant(QString::fromLatin1(u.blocked))},
                      {QStringLiteral("MEN"), u.message ? Variant(QString::fromUtf8(u.message))
                                                         : Variant::Null()},
                      {QStringLiteral("MBOX"),
                       Variant(QString::fromLatin1(u.code).toLower() + QStringLiteral("@orvane.test"))}}));
  }

  struct Permission {
    const char* user;
    int company;
    const char* type;
    const char* consult;
    const char* run;
  } permissions[] = {
      {"ADMIN", 1, "D", "S", "S"},    {"ADMIN", 2, "D", "S", "S"},
      {"AUDITOR", 1, "A", "S", "N"},  {"AUDITOR", 2, "A", "S", "N"},
      {"CONSULTA", 1, "C", "S", "S"}, {"NOMINA", 1, "C", "S", "N"},
      {"NOMINA", 2, "C", "N", "S"},   {"BLOQUEADO", 1, "D", "S", "S"},
  };
  for (const Permission& p : permissions) {
    db.Execute(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR, TIP_USUA, PER_CONS, "
                              "PER_EJEC") + auditColumns +
                   QStringLiteral(") VALUES (:USU, :EMP, :TIP, :CON, :EJE") + auditValues +
                   QStringLiteral(")"),
               audit({{QStringLiteral("USU"), Variant(QString::fromLatin1(p.user))},
                      {QStringLiteral("EMP"), Variant::FromInt16(int16_t(p.company))},
                      {QStringLiteral("TIP"), Variant(QString::fromLatin1(p.type))},
                      {QStringLiteral("CON"), Variant(QString::fromLatin1(p.consult))},
                      {QStringLiteral("EJE"), Variant(QString::fromLatin1(p.run))}}));
  }

  for (const auto& [code, name] : {std::pair{"ZPelcora", "Nómina - Reporte de Costos y Gastos"},
                                   std::pair{"ORVCLI", "Orvane - Línea de comandos"}}) {
    db.Execute(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG") + auditColumns +
                   QStringLiteral(") VALUES (:COD, :NOM") + auditValues + QStringLiteral(")"),
               audit({{QStringLiteral("COD"), Variant(QString::fromLatin1(code))},
                      {QStringLiteral("NOM"), Variant(QString::fromUtf8(name))}}));
  }
  transaction.Commit();
}

}  // namespace orvane::server::schema
