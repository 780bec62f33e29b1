#include "schema/schema.h"

#include <vector>

#include "platform/db/database.h"

namespace orvane::server::schema {

namespace {

enum class Type {
  SmallInt,
  Integer,
  Float,
  Money,
  Char,
  VarChar,
  Text,
  Date,
  Timestamp,
  Blob,
  Identity
};

struct Col {
  const char* name;  // nullptr: the three audit columns
  Type type = Type::Integer;
  int size = 0;
  bool required = false;
  const char* defaultValue = nullptr;
};

// User, time and state ("A" added, "M" modified) of the rows the framework writes.
const Col kAudit{nullptr};

Col Req(const char* name, Type type, int size = 0) { return {name, type, size, true}; }

struct Table {
  const char* name;
  std::vector<Col> columns;
  std::vector<const char*> key;
  std::vector<std::vector<const char*>> indexes = {};
};

// The suite's schema. Codes of users and programs are up to 8 characters in the tables the
// framework writes; texts marked fixed in the suite are CHAR.
const std::vector<Table>& Tables() {
  using T = Type;
  static const std::vector<Table> tables = {
      {"GN_EMPRE",
       {Req("COD_EMPR", T::SmallInt),
        {"INI_EMPR", T::Char, 10},
        Req("NOM_EMPR", T::Char, 80),
        {"BMP_REPO", T::Blob},
        Req("NIT_EMPR", T::Float),
        {"PAI_EMPR", T::SmallInt},
        kAudit},
       {"COD_EMPR"}},
      // PAS_USUA holds Argon2id hashes; PAS_MBOX the mailbox password encrypted with the
      // server's key. BLO_USUA "S" blocks the user, with MEN_BLOQ as the message shown.
      {"GN_USUAR",
       {Req("COD_USUA", T::VarChar, 20),
        Req("NOM_USUA", T::VarChar, 80),
        {"PAS_USUA", T::VarChar, 255},
        Req("TIP_USUA", T::Char, 1),
        {"BLO_USUA", T::Char, 1, true, "'N'"},
        {"MEN_BLOQ", T::VarChar, 250},
        {"USU_MBOX", T::VarChar, 120},
        {"PAS_MBOX", T::VarChar, 255},
        kAudit},
       {"COD_USUA"}},
      {"GN_UEMPR",
       {Req("COD_USUA", T::VarChar, 20), Req("COD_EMPR", T::SmallInt), Req("TIP_USUA", T::Char, 1),
        Req("PER_CONS", T::Char, 1), Req("PER_EJEC", T::Char, 1), kAudit},
       {"COD_USUA", "COD_EMPR"}},
      {"GN_PROGR",
       {Req("COD_PROG", T::VarChar, 20), {"NOM_PROG", T::VarChar, 80}, kAudit},
       {"COD_PROG"}},
      // One row per login: the session number and when it ended.
      {"GN_SESIO",
       {Req("NUM_SESI", T::Integer),
        Req("COD_USUA", T::VarChar, 20),
        {"COD_PROG", T::VarChar, 20},
        {"COD_EMPR", T::SmallInt},
        {"DIR_IPCL", T::VarChar, 64},
        {"PRO_CNXN", T::VarChar, 20},
        Req("FEC_INGR", T::Timestamp),
        {"FEC_SALI", T::Timestamp}},
       {"NUM_SESI"}},
      // Digiflags: the parameter flags of a program, and their values by company and country
      // (0: every one).
      {"GN_DDIGI",
       {Req("COD_PROG", T::Char, 8), Req("COD_VARI", T::Char, 8), kAudit},
       {"COD_PROG", "COD_VARI"}},
      {"GN_DIGIF",
       {Req("COD_VARI", T::Char, 8),
        Req("EMP_VARI", T::SmallInt),
        Req("PAI_VARI", T::SmallInt),
        {"DES_VARI", T::Text},
        {"VAL_VARI", T::Char, 20},
        kAudit},
       {"COD_VARI", "EMP_VARI", "PAI_VARI"}},
      // The company's shared folder, where the server writes its reports.
      {"GN_PAKAC",
       {Req("COD_EMPR", T::SmallInt), {"ARC_PHAT", T::VarChar, 250}, kAudit},
       {"COD_EMPR"}},
      // Document types and their consecutive numbers: permanent ("P"), by year ("A", MES_PERI
      // 0) or by month ("M").
      {"GN_DOCUM",
       {Req("COD_EMPR", T::SmallInt),
        Req("COD_DOCU", T::SmallInt),
        {"NOM_DOCU", T::VarChar, 60},
        Req("CON_LINE", T::Char, 1),
        {"COD_CONS", T::SmallInt},
        kAudit},
       {"COD_EMPR", "COD_DOCU"}},
      {"GN_CONSE",
       {Req("COD_EMPR", T::SmallInt),
        Req("COD_CONS", T::SmallInt),
        {"NOM_CONS", T::VarChar, 60},
        {"NUM_CONS", T::Integer},
        Req("PER_CONS", T::Char, 1),
        kAudit},
       {"COD_EMPR", "COD_CONS"}},
      {"GN_PERCO",
       {Req("COD_EMPR", T::SmallInt),
        Req("COD_CONS", T::SmallInt),
        Req("ANO_PERI", T::SmallInt),
        Req("MES_PERI", T::SmallInt),
        {"NUM_CONS", T::Integer},
        {"MAX_CONS", T::Integer},
        kAudit},
       {"COD_EMPR", "COD_CONS", "ANO_PERI", "MES_PERI"}},
      // Sequence counters; the suite inserts its rows by position, so no other columns.
      {"GN_CORMT",
       {Req("COD_EMPR", T::SmallInt), Req("NOM_TABL", T::VarChar, 30), {"RMT_MAXI", T::Integer}},
       {"COD_EMPR", "NOM_TABL"}},
      // Process error log, its header, the process registry and the process flags.
      {"GN_DLOGE",
       {{"ACT_USUA", T::VarChar, 8},
        {"ACT_HORA", T::Timestamp},
        {"ACT_ESTA", T::Char, 1},
        Req("COD_EMPR", T::SmallInt),
        Req("RMT_LOGP", T::Integer),
        Req("COD_USUA", T::Char, 8),
        Req("COD_PROG", T::Char, 8),
        {"FEC_PROC", T::Timestamp},
        {"RMT_ERRO", T::Identity},
        Req("RMT_THRD", T::Integer),
        {"TXT_ERRO", T::Text}},
       {"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "RMT_ERRO", "RMT_THRD"}},
      {"GN_LOGPR",
       {Req("COD_EMPR", T::SmallInt),
        Req("RMT_LOGP", T::Integer),
        Req("COD_USUA", T::Char, 8),
        Req("COD_PROG", T::Char, 8),
        {"FEC_PROC", T::Timestamp},
        {"HOR_INIC", T::Timestamp},
        {"HOR_FINA", T::Timestamp},
        {"DES_LOGP", T::VarChar, 250},
        kAudit},
       {"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG"}},
      {"GN_RGPRO",
       {Req("COD_EMPR", T::SmallInt),
        Req("RMT_IPRO", T::Integer),
        Req("COD_USUA", T::Char, 8),
        Req("COD_PROG", T::Char, 8),
        {"COD_EMPL", T::Float, 0, true, "0"},
        {"NOM_EMPL", T::VarChar, 80},
        {"NUM_RGPR", T::Integer, 0, true, "0"},
        {"NRO_REGI", T::Integer, 0, true, "0"},
        {"DES_RGPR", T::VarChar, 250},
        {"HOR_INIC", T::Timestamp},
        kAudit},
       {"COD_EMPR", "RMT_IPRO", "COD_USUA", "COD_PROG"}},
      {"GN_DLOGF",
       {{"ACT_USUA", T::VarChar, 8},
        {"ACT_HORA", T::Timestamp},
        {"ACT_ESTA", T::Char, 1},
        Req("COD_EMPR", T::SmallInt),
        Req("RMT_LOGP", T::Integer),
        {"COD_USUA", T::Char, 8},
        {"COD_PROG", T::Char, 8},
        {"FEC_PROC", T::Timestamp},
        Req("RMT_FLAG", T::Integer),
        {"TXT_FLAG", T::Text}},
       {"COD_EMPR", "RMT_FLAG"}},
      // Cancellations asked for the remote processes of a session, until the run ends: every
      // server that serves one of its workers sees them.
      {"GN_CAPRO",
       {Req("RMT_IPRO", T::Integer), Req("COD_USUA", T::Char, 8), {"FEC_SOLI", T::Timestamp}},
       {"RMT_IPRO", "COD_USUA"}},
      // Countries and their divisions: departments (COD_MPIO 0), municipalities (COD_LOCA 0)
      // and localities.
      {"GN_PAISE",
       {Req("COD_PAIS", T::SmallInt),
        Req("NOM_PAIS", T::VarChar, 60),
        {"ABR_PAIS", T::Char, 3},
        {"IND_PAIS", T::VarChar, 5},
        {"COD_MONE", T::Char, 3},
        kAudit},
       {"COD_PAIS"}},
      {"GN_DIVIP",
       {Req("COD_PAIS", T::SmallInt), Req("COD_DPTO", T::SmallInt), Req("COD_MPIO", T::SmallInt),
        Req("COD_LOCA", T::SmallInt), Req("NOM_MPIO", T::VarChar, 60), kAudit},
       {"COD_PAIS", "COD_DPTO", "COD_MPIO", "COD_LOCA"}},
      // Notes on windows and field values, their files and their employees.
      {"GN_NOTAS",
       {Req("FOR_NOTA", T::Char, 20), Req("RMT_NOTA", T::Integer), {"CAM_NOTA", T::Char, 8},
        {"CON_CAMP", T::Char, 255},   {"ALE_NOTA", T::Char, 1},    {"TIP_ALER", T::Char, 1},
        {"FEC_ALER", T::Timestamp},   {"CUM_ALER", T::Char, 1},    {"TEM_NOTA", T::Char, 50},
        {"PRI_ALER", T::Char, 1},     {"COR_ALER", T::Char, 1},    {"USU_NOTA", T::Char, 8},
        {"USU_ALTE", T::Char, 8},     {"FEC_NOTA", T::Timestamp},  {"DES_NOT1", T::Char, 50},
        {"DES_NOT2", T::Char, 50},    {"DES_NOT3", T::Char, 50},   {"DES_NOT4", T::Char, 50},
        {"DES_NOT5", T::Char, 50},    {"MOS_NOTA", T::Char, 1},    {"LIT_NOTA", T::Text},
        {"ACT_USUA", T::Char, 8},     {"ACT_HORA", T::Timestamp},  {"ACT_ESTA", T::Char, 1}},
       {"FOR_NOTA", "RMT_NOTA"}},
      {"GN_NFILE",
       {{"ACT_USUA", T::Char, 8},
        {"ACT_HORA", T::Timestamp},
        {"ACT_ESTA", T::Char, 1},
        Req("FOR_NOTA", T::Char, 20),
        Req("RMT_NOTA", T::Integer),
        Req("RUT_FILE", T::Char, 250),
        {"DES_FILE", T::Char, 255}},
       {"FOR_NOTA", "RMT_NOTA", "RUT_FILE"}},
      {"GN_CONOT",
       {{"ACT_USUA", T::Char, 8},
        {"ACT_HORA", T::Timestamp},
        {"ACT_ESTA", T::Char, 1},
        Req("FOR_NOTA", T::Char, 20),
        Req("RMT_NOTA", T::Integer),
        Req("COD_EMPR", T::SmallInt),
        Req("COD_EMPL", T::Float)},
       {"FOR_NOTA", "RMT_NOTA", "COD_EMPR", "COD_EMPL"}},
      // Employees and their contracts; IND_ACTI is the contract's status: "A" active, "I"
      // inactive, "P" pensioner, "J" retired, "B" beneficiary.
      {"BI_EMPLE",
       {Req("COD_EMPR", T::SmallInt),
        Req("COD_EMPL", T::Float),
        {"COD_INTE", T::VarChar, 10},
        Req("NOM_EMPL", T::VarChar, 25),
        Req("APE_EMPL", T::VarChar, 25),
        {"TIP_DOCU", T::Char, 2},
        {"SEX_EMPL", T::Char, 1},
        {"NAC_IONA", T::VarChar, 20},
        {"FEC_NACI", T::Date},
        {"EST_CIVI", T::Char, 1},
        {"DIR_EMPL", T::VarChar, 80},
        {"TEL_EMPL", T::VarChar, 20},
        kAudit},
       {"COD_EMPR", "COD_EMPL"}},
      {"NM_CONTR",
       {Req("COD_EMPR", T::SmallInt), Req("COD_EMPL", T::Float),    Req("NRO_CONT", T::VarChar, 12),
        Req("IND_ACTI", T::Char, 1),  {"COD_CARG", T::VarChar, 10}, {"COD_CCOS", T::Integer},
        {"COD_CENP", T::SmallInt},    {"COD_AREA", T::SmallInt},    {"COD_GPRO", T::SmallInt},
        {"COD_TNOM", T::SmallInt},    {"TIP_CONT", T::Char, 1},     {"TIP_SALA", T::Char, 1},
        {"FOR_PAGO", T::Char, 1},     {"COD_ARBO", T::SmallInt},    {"IDE_ARBO", T::VarChar, 20},
        {"COD_NIV1", T::Integer},     {"COD_NIV2", T::Integer},     {"COD_NIV3", T::Integer},
        {"COD_NIV4", T::Integer},     {"COD_NIV5", T::Integer},     {"COD_NIV6", T::Integer},
        {"COD_NIV7", T::Integer},     {"RMT_NIVE", T::Integer},     {"FEC_INGR", T::Date},
        {"FEC_RETI", T::Date},        {"SAL_BASI", T::Money},       kAudit},
       {"COD_EMPR", "COD_EMPL", "NRO_CONT"},
       {{"COD_EMPR", "IND_ACTI"}}},
      // Accounting types, their charts of accounts and the indicators of the movements.
      {"NM_NCCON",
       {Req("COD_EMPR", T::SmallInt), Req("COD_CONT", T::SmallInt), Req("NOM_CONT", T::VarChar, 60),
        kAudit},
       {"COD_EMPR", "COD_CONT"}},
      {"NM_NCMCO",
       {Req("COD_EMPR", T::SmallInt),
        Req("COD_CONT", T::SmallInt),
        Req("COD_CUEN", T::VarChar, 30),
        {"SUB_CUE1", T::SmallInt, 0, true, "0"},
        {"SUB_CUE2", T::SmallInt, 0, true, "0"},
        {"SUB_CUE3", T::SmallInt, 0, true, "0"},
        {"SUB_CUE4", T::SmallInt, 0, true, "0"},
        {"SUB_CUE5", T::SmallInt, 0, true, "0"},
        Req("NOM_CUEN", T::VarChar, 60),
        {"NAT_CUEN", T::Char, 1},
        kAudit},
       {"COD_EMPR", "COD_CONT", "COD_CUEN", "SUB_CUE1", "SUB_CUE2", "SUB_CUE3", "SUB_CUE4",
        "SUB_CUE5"}},
      {"NM_NCIPR",
       {Req("COD_EMPR", T::SmallInt), Req("COD_IPRO", T::SmallInt), Req("NOM_IPRO", T::VarChar, 40),
        kAudit},
       {"COD_EMPR", "COD_IPRO"}},
      // Accounting movements of the payroll: VAL_TRAN is never negative, NAT_TRAN says "D" debit
      // or "C" credit; a movement's net cost is VAL_TRAN for "D" and -VAL_TRAN for "C".
      {"NM_DNCMO",
       {Req("COD_EMPR", T::SmallInt),
        Req("RMT_MOVI", T::Integer),
        Req("COD_CONT", T::SmallInt),
        Req("COD_EMPL", T::Float),
        {"NRO_CONT", T::VarChar, 12},
        Req("COD_IPRO", T::SmallInt),
        Req("COD_CUEN", T::VarChar, 30),
        {"SUB_CUE1", T::SmallInt, 0, true, "0"},
        {"SUB_CUE2", T::SmallInt, 0, true, "0"},
        {"SUB_CUE3", T::SmallInt, 0, true, "0"},
        {"SUB_CUE4", T::SmallInt, 0, true, "0"},
        {"SUB_CUE5", T::SmallInt, 0, true, "0"},
        Req("NAT_TRAN", T::Char, 1),
        Req("VAL_TRAN", T::Money),
        {"CCO_RELA", T::VarChar, 30},
        {"CAM_ADI2", T::VarChar, 20},
        {"CAM_ADI3", T::VarChar, 20},
        {"COD_CONC", T::SmallInt},
        Req("FEC_PROC", T::Timestamp),
        kAudit},
       {"COD_EMPR", "RMT_MOVI"},
       // The employee after the date: a report read in parts by employee finds each part's
       // movements of the period in the index alone.
       {{"COD_EMPR", "COD_CONT", "FEC_PROC", "COD_EMPL"}, {"COD_EMPR", "COD_EMPL"}}},
      // Payroll costs accumulated by employee and account for a month (PER_ACUM, AAAAMM) and an
      // accounting type: the demo process writes them.
      {"NM_ACCOS",
       {Req("COD_EMPR", T::SmallInt),
        Req("PER_ACUM", T::Integer),
        Req("COD_CONT", T::SmallInt),
        Req("COD_EMPL", T::Float),
        Req("COD_CUEN", T::VarChar, 30),
        {"VAL_DEBI", T::Money, 0, true, "0"},
        {"VAL_CRED", T::Money, 0, true, "0"},
        {"VAL_NETO", T::Money, 0, true, "0"},
        {"NRO_MOVI", T::Integer, 0, true, "0"},
        kAudit},
       {"COD_EMPR", "PER_ACUM", "COD_CONT", "COD_EMPL", "COD_CUEN"}},
      // Payroll settings of a company: NRO_DPGD days back from today that the reports leave out.
      {"PE_CONFI",
       {Req("COD_EMPR", T::SmallInt), {"NRO_DPGD", T::SmallInt, 0, true, "0"}, kAudit},
       {"COD_EMPR"}},
  };
  return tables;
}

QString TypeText(db::Engine engine, const Col& c) {
  const bool pg = engine == db::Engine::PostgreSQL;
  // PostgreSQL compares texts by code point, as SQLite does, whatever the database's locale.
  const QString collate = pg ? QStringLiteral(" COLLATE \"C\"") : QString();
  switch (c.type) {
    case Type::SmallInt: return QStringLiteral("SMALLINT");
    case Type::Integer: return QStringLiteral("INTEGER");
    case Type::Identity:
      return pg ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY")
                : QStringLiteral("INTEGER");
    case Type::Float: return QStringLiteral("DOUBLE PRECISION");
    case Type::Money: return QStringLiteral("NUMERIC(18,2)");
    case Type::Char: return QStringLiteral("CHAR(%1)").arg(c.size) + collate;
    case Type::VarChar: return QStringLiteral("VARCHAR(%1)").arg(c.size) + collate;
    case Type::Text: return QStringLiteral("TEXT") + collate;
    case Type::Date: return QStringLiteral("DATE");
    case Type::Timestamp: return QStringLiteral("TIMESTAMP");
    case Type::Blob: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
  }
  return {};
}

QString ColumnText(db::Engine engine, const Col& c) {
  QString text = QStringLiteral("%1 %2").arg(QLatin1String(c.name), TypeText(engine, c));
  if (c.defaultValue) text += QStringLiteral(" DEFAULT ") + QLatin1String(c.defaultValue);
  if (c.required) text += QStringLiteral(" NOT NULL");
  // SQLite takes any value in any column: dates must be Julian day numbers, or comparisons
  // with them silently go wrong.
  if (engine == db::Engine::SQLite && (c.type == Type::Date || c.type == Type::Timestamp)) {
    // Comparisons, not IN: an IN list costs a temporary table on every insert.
    text += QStringLiteral(" CHECK (%1 IS NULL OR typeof(%1) = 'real' OR typeof(%1) = 'integer')")
                .arg(QLatin1String(c.name));
  }
  return text;
}

QStringList Join(const std::vector<const char*>& names) {
  QStringList list;
  for (const char* n : names) list.append(QLatin1String(n));
  return list;
}

// Indexes are named after their table and their place in its list: NM_DNCMO_I1, …
QString IndexName(const Table& table, size_t n) {
  return QStringLiteral("%1_I%2").arg(QLatin1String(table.name)).arg(n + 1);
}

QString CreateIndex(const Table& table, size_t n) {
  return QStringLiteral("CREATE INDEX %1 ON %2 (%3);\n")
      .arg(IndexName(table, n), QLatin1String(table.name), Join(table.indexes[n]).join(u", "));
}

QString CreateScript(db::Engine engine) {
  QString script;
  for (const Table& table : Tables()) {
    QStringList columns;
    for (const Col& c : table.columns) {
      if (c.name) {
        columns.append(ColumnText(engine, c));
        continue;
      }
      for (const Col& audit : {Col{"ACT_USUA", Type::VarChar, 20}, Col{"ACT_HORA", Type::Timestamp},
                               Col{"ACT_ESTA", Type::Char, 1}}) {
        columns.append(ColumnText(engine, audit));
      }
    }
    columns.append(QStringLiteral("PRIMARY KEY (%1)").arg(Join(table.key).join(u", ")));
    script += QStringLiteral("CREATE TABLE %1 (\n  %2\n);\n")
                  .arg(QLatin1String(table.name), columns.join(QStringLiteral(",\n  ")));
    for (size_t n = 0; n < table.indexes.size(); ++n) script += CreateIndex(table, n);
  }
  // SQLite numbers the error rows itself, as the identity column does on PostgreSQL.
  if (engine == db::Engine::SQLite) {
    script += QStringLiteral(
        "CREATE TRIGGER GN_DLOGE_RMT_ERRO AFTER INSERT ON GN_DLOGE WHEN NEW.RMT_ERRO IS NULL\n"
        "BEGIN UPDATE GN_DLOGE SET RMT_ERRO = NEW.rowid WHERE rowid = NEW.rowid; END;\n");
  }
  return script;
}

}  // namespace

QStringList TableNames() {
  QStringList names;
  for (const Table& table : Tables()) names.append(QLatin1String(table.name));
  return names;
}

void CreateTables(db::Connection& db) {
  db::Transaction transaction(db);
  db.ExecuteScript(CreateScript(db.GetEngine()));
  transaction.Commit();
}

namespace {

// The columns of an index as the database holds it, upper-cased; empty when there is none.
QStringList IndexColumns(db::Connection& db, const QString& name) {
  QStringList columns;
  if (db.GetEngine() == db::Engine::SQLite) {
    const auto q = db.Select(
        QStringLiteral("SELECT name FROM pragma_index_info(:NAME) ORDER BY seqno"),
        {{QStringLiteral("NAME"), name}});
    while (q->Next()) columns.append(q->Value(0).ToString().toUpper());
    return columns;
  }
  // "CREATE INDEX nm_dncmo_i1 ON public.nm_dncmo USING btree (cod_empr, cod_cont, fec_proc)"
  const QString definition =
      db.SelectValue(QStringLiteral("SELECT indexdef FROM pg_catalog.pg_indexes WHERE "
                                    "schemaname = current_schema() AND indexname = :NAME"),
                     {{QStringLiteral("NAME"), name.toLower()}})
          .ToString();
  const qsizetype open = definition.lastIndexOf(u'('), close = definition.lastIndexOf(u')');
  if (open < 0 || close < open) return columns;
  for (const QString& column : definition.mid(open + 1, close - open - 1).split(u',')) {
    columns.append(column.trimmed().toUpper());
  }
  return columns;
}

}  // namespace

QStringList UpdateIndexes(db::Connection& db) {
  QStringList remade;
  QString script;
  for (const Table& table : Tables()) {
    for (size_t n = 0; n < table.indexes.size(); ++n) {
      const QString name = IndexName(table, n);
      if (IndexColumns(db, name) == Join(table.indexes[n])) continue;
      script += QStringLiteral("DROP INDEX IF EXISTS %1;\n").arg(name) + CreateIndex(table, n);
      remade.append(name);
    }
  }
  if (!script.isEmpty()) {
    db::Transaction transaction(db);
    db.ExecuteScript(script);
    transaction.Commit();
  }
  return remade;
}

bool IsEmpty(db::Connection& db) {
  for (const Table& table : Tables()) {
    if (db.TableExists(QLatin1String(table.name))) return false;
  }
  return true;
}

}  // namespace orvane::server::schema
