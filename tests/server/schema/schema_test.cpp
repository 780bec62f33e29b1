// The suite's schema and demonstration data on every engine, and the suite's own statements
// running unchanged on them.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>

#include "costs_selection.h"
#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "schema/schema.h"
#include "test_database.h"

namespace orvane::server::schema {
namespace {

using db::Engine;
using db::Params;
using rtl::EncodeDate;
using Rows = std::vector<VariantList>;

// A fixed prefix plus the password, so "secreto" becomes "$argon2id$test$secreto", the very text
// the password case below counts. A hash with a random salt would also make the two dumps of the
// determinism test differ.
QString FakeHash(const QString& password) { return QStringLiteral("$argon2id$test$") + password; }

// The demo database of each engine, made once for the whole program; tests that write roll back.
struct Demo {
  // Declared before the connection on purpose: members are destroyed in reverse order, so the
  // connection closes before its database goes away.
  std::unique_ptr<test::TestDatabase> database;
  std::unique_ptr<db::Connection> db;
};

// Made at first use and removed when the program ends. Both engines' demo data get this one
// folder; a folder for each engine would make the "report folder" statement give different rows on
// SQLite and PostgreSQL.
const QTemporaryDir& DataFolder() {
  static QTemporaryDir folder;
  return folder;
}

// Builds an engine's database the first time it is asked for and hands out the same one
// afterwards, so a run without PostgreSQL never tries to make one there. The static map owns the
// databases, so the returned reference stays valid until the program ends.
Demo& DemoOf(Engine engine) {
  static std::map<Engine, std::unique_ptr<Demo>> demos;
  // operator[] puts an empty pointer in the map for a new engine, and the reference lets the block
  // below fill that very slot.
  auto& demo = demos[engine];
  if (!demo) {
    demo = std::make_unique<Demo>();
    demo->database = std::make_unique<test::TestDatabase>(engine);
    demo->db = demo->database->Connect();
    CreateTables(*demo->db);
    // 150 is the size that the "employees of company 1" case expects back. The fourth field is the
    // day, which the determinism test fixes; the tests on this data reckon from the current day
    // instead.
    InsertDemoData(*demo->db, {QStringLiteral("secreto"), FakeHash, 150, 0, DataFolder().path()});
  }
  return *demo;
}

// Reads the whole result into memory by column position, in the statement's own column order, so
// that two engines' answers can be held side by side. No rows give an empty list.
Rows ReadRows(db::Connection& db, const QString& sql, const Params& params = {}) {
  auto q = db.Select(sql, params);
  Rows rows;
  while (q->Next()) {
    VariantList row;
    for (int i = 0; i < q->ColumnCount(); ++i) row.push_back(q->Value(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Rows without an ORDER BY come in any order: compare them sorted.
Rows Sorted(Rows rows) {
  // The first column that differs decides, so {1, "B"} comes before {2, "A"}. Rows equal in all
  // their common columns order by length, and identical rows are not less than each other in
  // either direction, as std::sort requires.
  std::sort(rows.begin(), rows.end(), [](const VariantList& a, const VariantList& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const int c = Variant::Compare(a[i], b[i]);
      if (c != 0) return c < 0;
    }
    return a.size() < b.size();
  });
  return rows;
}

// What tells values apart beyond their value: the engines may give an expression's integers
// different widths, but a number stays a number, a text a text and a date a date.
int Family(const Variant& v) {
  // Integers of 32 and 64 bits both end here, which is what lets an expression's width differ
  // between the engines.
  if (v.IsNumeric()) return 1;
  if (v.IsDate()) return 2;
  if (v.IsString()) return 3;
  // The remaining types each keep their own number, shifted past the three families above, so such
  // a value matches only a value of its own type.
  return 4 + int(v.Type());
}

// Same rows. exact: each value of the same kind too, as table columns give them.
void ExpectSameRows(const Rows& sqlite, const Rows& pg, bool exact) {
  // Must come first, since the loops index both sides by the size of the SQLite rows. A failed
  // ASSERT leaves only this function: the calling test goes on with its next statement.
  ASSERT_EQ(sqlite.size(), pg.size());
  // Both sides are sorted by the same rule and nothing is dropped, so repeated rows must occur
  // equally often on both engines.
  const Rows a = Sorted(sqlite), b = Sorted(pg);
  for (size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size());
    for (size_t c = 0; c < a[r].size(); ++c) {
      const Variant &x = a[r][c], &y = b[r][c];
      // The && belongs to the inexact branch alone. There a 3 held in 32 bits matches a 3 held in
      // 64 bits, while a text "3" fails on its family even if the values compare equal; the exact
      // branch leaves the decision to Identical.
      ASSERT_TRUE(exact ? x.Identical(y) : x == y && Family(x) == Family(y))
          << "row " << r << " column " << c << ": " << x.DebugText().toStdString() << " on SQLite, "
          << y.DebugText().toStdString() << " on PostgreSQL";
    }
  }
}

// Goes by the number of engines alone: SQLite by itself gives false. A third engine in TestEngines
// would make this true even without PostgreSQL, so it would then have to look for the engine
// itself.
bool HavePostgres() { return test::TestEngines().size() > 1; }

// Serves any statement whose answer is one whole number, not just COUNT: the cases below also use
// it for a computed column and a MAX.
int Count(db::Connection& db, const QString& sql, const Params& params = {}) {
  return db.SelectValue(sql, params).ToInt();
}

// The names must match the parameters in the text of CostsSelection. The accounting type is
// narrowed to 16 bits, so it must fit there, and the dates are day numbers as EncodeDate and Today
// give them.
Params SelectionParams(int type, double from, double to) {
  return {{"PCOD_CONT", Variant::FromInt16(int16_t(type))},
          {"PFEC_INIC", Variant::FromDate(from)},
          {"PFEC_FINA", Variant::FromDate(to)}};
}

// The tests take their year from the clock because the demo data is dated around the current day;
// a year written into them would stop matching. DecodeDate fills all three values, and the month
// and day are dropped.
int ThisYear() {
  int year, month, day;
  rtl::DecodeDate(rtl::Today(), &year, &month, &day);
  return year;
}

// There is no SetUp that makes fresh data: the tests of one engine share a database and its
// connection. A test that writes must therefore open a transaction before its first change, or the
// counts of the other tests may shift.
class DemoDataTest : public testing::TestWithParam<Engine> {
 protected:
  db::Connection& Db() { return *DemoOf(GetParam()).db; }
};

// Each case is a statement answering one number, checked against a fixed figure. The figures
// describe what InsertDemoData writes, so a change to the demo data has to be followed here; the
// NOT EXISTS cases expect 0 because they count rows that lack their counterpart.
TEST_P(DemoDataTest, HoldsWhatTheSuiteAndTheReportNeed) {
  db::Connection& db = Db();
  struct Case {
    const char* what;
    const char* sql;
    int expected;  // -1: at least 1
  };
  // Two cases pack columns into one number. "Days left out" is NRO_DPGD * 10 + COD_EMPR, so 51
  // reads as 5 days for company 1. The months use year * 100 + month, so March of two different
  // years counts as two, and two full years give 24.
  const Case cases[] = {
      {"companies", "SELECT COUNT(*) FROM GN_EMPRE", 2},
      {"companies with their letterhead logo",
       "SELECT COUNT(*) FROM GN_EMPRE WHERE BMP_REPO IS NOT NULL", 2},
      {"employees of company 1", "SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1", 150},
      {"employees of company 2", "SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 2", 40},
      {"every status letter in company 1",
       "SELECT COUNT(DISTINCT IND_ACTI) FROM NM_CONTR WHERE COD_EMPR = 1 "
       "AND IND_ACTI IN ('A', 'I', 'P', 'J', 'B')",
       5},
      {"a contract for every employee",
       "SELECT COUNT(*) FROM BI_EMPLE B WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR C "
       "WHERE C.COD_EMPR = B.COD_EMPR AND C.COD_EMPL = B.COD_EMPL)",
       0},
      {"every month of two years",
       "SELECT COUNT(DISTINCT EXTRACT(YEAR FROM FEC_PROC) * 100 + EXTRACT(MONTH FROM FEC_PROC)) "
       "FROM NM_DNCMO WHERE COD_EMPR = 1 AND FEC_PROC >= :DESDE AND FEC_PROC < :HASTA",
       24},
      {"reversals on expense accounts",
       "SELECT COUNT(*) FROM NM_DNCMO WHERE NAT_TRAN = 'C' AND COD_CUEN LIKE '5%'", -1},
      {"movements of every accounting type",
       "SELECT COUNT(DISTINCT COD_CONT) FROM NM_DNCMO WHERE COD_EMPR = 1", 3},
      {"charts with expense and liability accounts",
       "SELECT COUNT(DISTINCT SUBSTR(COD_CUEN, 1, 1)) FROM NM_NCMCO WHERE COD_EMPR = 1", 3},
      {"movements on accounts of their chart",
       "SELECT COUNT(*) FROM NM_DNCMO A WHERE NOT EXISTS (SELECT 1 FROM NM_NCMCO C WHERE "
       "C.COD_EMPR = A.COD_EMPR AND C.COD_CONT = A.COD_CONT AND C.COD_CUEN = A.COD_CUEN)",
       0},
      {"amounts never negative, natures D or C",
       "SELECT COUNT(*) FROM NM_DNCMO WHERE VAL_TRAN < 0 OR NAT_TRAN NOT IN ('D', 'C')", 0},
      {"project elements", "SELECT COUNT(DISTINCT CAM_ADI2) FROM NM_DNCMO", -1},
      {"cost centres", "SELECT COUNT(DISTINCT CCO_RELA) FROM NM_DNCMO WHERE COD_EMPR = 1", 6},
      {"indicators", "SELECT COUNT(*) FROM NM_NCIPR WHERE COD_EMPR = 1", 4},
      {"days left out", "SELECT NRO_DPGD * 10 + COD_EMPR FROM PE_CONFI WHERE COD_EMPR = 1", 51},
      {"no days left out", "SELECT NRO_DPGD FROM PE_CONFI WHERE COD_EMPR = 2", 0},
      {"digiflags of the report", "SELECT COUNT(*) FROM GN_DDIGI WHERE COD_PROG = 'ZPelcora'", 3},
      {"programs", "SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG IN ('ZPelcora', 'ORVCLI')", 2},
      {"users of each type",
       "SELECT COUNT(DISTINCT TIP_USUA) FROM GN_USUAR WHERE TIP_USUA IN ('A', 'C', 'D')", 3},
      {"one blocked user with its message",
       "SELECT COUNT(*) FROM GN_USUAR WHERE BLO_USUA = 'S' AND MEN_BLOQ IS NOT NULL", 1},
      {"password hashes from the option",
       "SELECT COUNT(*) FROM GN_USUAR WHERE PAS_USUA = '$argon2id$test$secreto'", 6},
      {"consecutives of each period kind",
       "SELECT COUNT(DISTINCT PER_CONS) FROM GN_CONSE WHERE COD_EMPR = 1", 3},
      {"countries", "SELECT COUNT(*) FROM GN_PAISE WHERE COD_PAIS > 0", 5},
      {"departments of Colombia",
       "SELECT COUNT(*) FROM GN_DIVIP WHERE COD_PAIS = 1 AND COD_DPTO > 0 AND COD_MPIO = 0", 4},
  };
  // From 1 January of last year up to, but not including, 1 January of next year: a run in 2026
  // covers 2025 and 2026, which makes the 24 months expected above.
  const int year = ThisYear();
  const Params years = {{"DESDE", Variant::FromDate(EncodeDate(year - 1, 1, 1))},
                        {"HASTA", Variant::FromDate(EncodeDate(year + 1, 1, 1))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the statement that names :DESDE receives the two dates; the others run with an empty
    // list, so none is handed a parameter it does not have.
    const int n = Count(db, c.sql, QString(c.sql).contains(":DESDE") ? years : Params{});
    if (c.expected < 0) {
      EXPECT_GT(n, 0);
    } else {
      EXPECT_EQ(n, c.expected);
    }
  }
  // A floor instead of an exact figure: the test needs a large volume of movements but does not
  // fix how many there are.
  EXPECT_GE(Count(db, "SELECT COUNT(*) FROM NM_DNCMO WHERE COD_EMPR = 1"), 40000);

  // The report folders exist.
  for (int company : {1, 2}) {
    // The path is read from GN_PAKAC, the same table that the suite's own "report folder"
    // statement uses.
    const QString folder =
        db.SelectValue("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = :C", {{"C", company}})
            .ToString();
    // The stored path uses the platform's own separators, so the expected beginning is converted
    // before the comparison.
    EXPECT_TRUE(folder.startsWith(QDir::toNativeSeparators(DataFolder().path())));
    // The row alone is not enough: the directory it names must have been made on disk.
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
  }
}

// The costs report's selection: expense accounts only, and nothing processed later than today
// minus the company's days.
TEST_P(DemoDataTest, SelectionLeavesOutLiabilitiesAndTheLastDays) {
  db::Connection& db = Db();
  // Read once, so that both ends of the period rest on the same day.
  const double today = rtl::Today();
  int year, month, day;
  // The period starts with the month of the six-day-old change, not with the current month. On 3
  // March 2025, six days back is 25 February, so the period begins on 1 February; beginning on 1
  // March would lose concept 53 and fail the test.
  rtl::DecodeDate(today - 6, &year, &month, &day);
  // The end lies a month past today, so a recent change that is missing was cut by the company's
  // days and not by the period.
  const Params period = SelectionParams(1, EncodeDate(year, month, 1), today + 31);
  // The latest changes of the demo data are one (code 51), three (52) and six days old (53).
  struct Case {
    int company;
    std::vector<int> concepts;
  };
  // Company 1 leaves out five days, so the changes one and three days old disappear and the one of
  // six days stays. Company 2 leaves out none, and all three come through.
  const Case cases[] = {{1, {53}}, {2, {51, 52, 53}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.company);
    auto q = db.Select(test::CostsSelection(c.company), period);
    std::set<int> concepts;
    int rows = 0;
    while (q->Next()) {
      ++rows;
      const QString account = q->Value("COD_CUEN").ToString();
      // The selection lets through the accounts that begin with 5 or 7; the liabilities begin with
      // 2.
      EXPECT_TRUE(account.startsWith(u'5') || account.startsWith(u'7')) << account.toStdString();
      const int code = q->Value("COD_CONC").ToInt();
      // Codes above 50 mark the latest changes. The ordinary concepts of the same period are
      // skipped, or they would spoil the comparison of the sets below.
      if (code > 50) concepts.insert(code);
    }
    // With no rows at all the account check in the loop would pass without having looked at
    // anything.
    EXPECT_GT(rows, 0);
    // Comparing whole sets fails both for a change that should have been left out and for one that
    // is missing.
    EXPECT_EQ(concepts, std::set<int>(c.concepts.begin(), c.concepts.end()));
  }
  // The liabilities are there, and left out.
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM NM_DNCMO WHERE COD_CUEN LIKE '2%' AND COD_CONT = 1"),
            0);
}

// The selection's fields, as the report window declares them.
TEST_P(DemoDataTest, SelectionFieldsHaveTheReportsTypes) {
  // Last year's March to May lies wholly in the past on whatever day the test runs, so the
  // selection has rows to give.
  const int year = ThisYear() - 1;
  auto q = Db().Select(test::CostsSelection(1),
                       SelectionParams(1, EncodeDate(year, 3, 1), EncodeDate(year, 5, 31)));
  struct Field {
    const char* name;
    db::ColumnType type;
    int size;
  };
  using db::ColumnType;
  // The order counts as well as the content, because the loop below compares by position. Size is
  // 0 for the numeric types, which have no declared length.
  const Field fields[] = {
      {"COD_EMPL", ColumnType::Float, 0},     {"COD_INTE", ColumnType::VarChar, 10},
      {"NRO_CONT", ColumnType::VarChar, 12},  {"NOM_EMPL", ColumnType::VarChar, 25},
      {"APE_EMPL", ColumnType::VarChar, 25},  {"COD_IPRO", ColumnType::SmallInt, 0},
      {"NOM_IPRO", ColumnType::VarChar, 40},  {"COD_CUEN", ColumnType::VarChar, 30},
      {"NAT_TRAN", ColumnType::FixedChar, 1}, {"NOM_CUEN", ColumnType::VarChar, 60},
      {"CCO_RELA", ColumnType::VarChar, 30},  {"CAM_ADI2", ColumnType::VarChar, 20},
      {"CAM_ADI3", ColumnType::VarChar, 20},  {"COD_CONC", ColumnType::SmallInt, 0},
      {"MES_PROC", ColumnType::LargeInt, 0},
  };
  // An ASSERT, not an EXPECT: the loop runs over the query's columns and would read past the end
  // of this array if there were more of them.
  ASSERT_EQ(q->ColumnCount(), int(std::size(fields)));
  for (int i = 0; i < q->ColumnCount(); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(q->Columns()[i].name, fields[i].name);
    EXPECT_EQ(q->Columns()[i].type, fields[i].type);
    EXPECT_EQ(q->Columns()[i].size, fields[i].size);
  }
  // The query must stand on a row before a value can be read from it.
  ASSERT_TRUE(q->Next());
  // Whole-number division: 3, 4 and 5 divided by 3 all give 1, while February gives 0 and June
  // gives 2. Only the first row is looked at.
  EXPECT_EQ(q->Value("MES_PROC").ToInt() / 3, 1);  // March to May
}

// The statements of the error log, the sequences, the flags and the consecutives, written as
// the suite writes them, change the tables as it expects.
TEST_P(DemoDataTest, TheSuitesWritingStatementsWork) {
  db::Connection& db = Db();
  // Opened before the first write and never committed here. The connection is shared, so a counter
  // or flag left behind would break the checks below that expect none to exist yet.
  db::Transaction rollback(db);
  const Variant company = Variant::FromInt16(1);
  // Some statements below carry this number as the literal 4711, so both have to change together.
  const Variant log = Variant::FromInt32(4711);
  const double now = rtl::Now();
  const QString insert = QStringLiteral(
      "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
      "COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, "
      ":PST_ACT_ESTA, :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, :PST_COD_PROG, :PDT_FEC_PROC, "
      ":PIN_RMT_THRD, :PST_TXT_ERRO)");
  // The two rows differ only in their thread. The update that names thread 1 must touch one of
  // them, and the later delete, which names no thread, must take both.
  for (int thread : {1, 2}) {
    // The user is stored in lower case and the program in mixed case, while the parameters that
    // look for them are in capitals, so the lookups succeed only through UPPER.
    db.Execute(insert, {{"PST_ACT_USUA", "ADMIN"},
                        {"PDT_ACT_HORA", Variant::FromDate(now)},
                        {"PST_ACT_ESTA", "A"},
                        {"PSM_COD_EMPR", company},
                        {"PIN_RMT_LOGP", log},
                        {"PST_COD_USUA", "admin"},
                        {"PST_COD_PROG", "ZPelcora"},
                        {"PDT_FEC_PROC", Variant::FromDate(rtl::Today())},
                        {"PIN_RMT_THRD", thread},
                        {"PST_TXT_ERRO", "<b>1234567</b>  primera"}});
  }
  // Serves both the WHERE of the count and that of the later reading, so the two look at the same
  // row, that of thread 1.
  const Params run = {{"PSM_COD_EMPR", company},
                      {"PIN_RMT_LOGP", log},
                      {"PST_COD_USUA", "ADMIN"},
                      {"PST_COD_PROG", "ZPELCORA"},
                      {"PIN_RMT_THRD", 1}};
  const QString where = QStringLiteral(
      " WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP AND "
      "UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) AND UPPER(RTRIM(COD_PROG)) = "
      "UPPER(:PST_COD_PROG) AND RMT_THRD = :PIN_RMT_THRD");
  EXPECT_EQ(Count(db, "SELECT COUNT(COD_EMPR) AS CONTEO FROM GN_DLOGE" + where, run), 1);
  // One list feeds the whole update: the text for its SET part and the key for its WHERE part.
  Params append = run;
  append.push_back({"PST_TXT_ERRO", "<b>E01</b>  segunda"});
  EXPECT_EQ(db.Execute("UPDATE GN_DLOGE SET TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || "
                       ":PST_TXT_ERRO" +
                           where,
                       append),
            1);
  // The old text, a carriage return with a line feed, then the new text: the error log grows
  // inside one row.
  EXPECT_EQ(db.SelectValue("SELECT TXT_ERRO FROM GN_DLOGE" + where, run).ToString(),
            "<b>1234567</b>  primera\r\n<b>E01</b>  segunda");
  // The database numbers the error rows.
  EXPECT_EQ(Count(db, "SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE WHERE RMT_LOGP = 4711"), 2);
  // Looks the program up in lower case and must get back the spelling that is stored, not the one
  // asked for.
  EXPECT_EQ(db.SelectValue("SELECT COD_PROG FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER "
                           "(:PSTCODPROG)",
                           {{"PSTCODPROG", "zpelcora"}})
                .ToString(),
            "ZPelcora");
  // The same key as before without the thread, so the delete covers the whole run.
  const Params cleanup = {{"PSM_COD_EMPR", company},
                          {"PIN_RMT_LOGP", log},
                          {"PST_COD_USUA", "ADMIN"},
                          {"PST_COD_PROG", "ZPELCORA"}};
  EXPECT_EQ(db.Execute("DELETE FROM GN_DLOGE WHERE (COD_EMPR = :PSM_COD_EMPR) AND (RMT_LOGP = "
                       ":PIN_RMT_LOGP) AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA))) "
                       "AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG)))",
                       cleanup),
            2);
  // This test puts nothing in GN_LOGPR, so 0 shows that the statement runs on that table and that
  // no row of the demo data answers to the key.
  EXPECT_EQ(db.Execute("DELETE FROM GN_LOGPR WHERE (COD_EMPR = :PSM_COD_EMPR) AND (RMT_LOGP = "
                       ":PIN_RMT_LOGP) AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA))) "
                       "AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG)))",
                       cleanup),
            0);
  db.Execute(
      "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, 4711, "
      "'ADMIN', 'ZPelcora')");
  // Removes the single row inserted just above; its RMT_IPRO is the same 4711 that the log
  // variable holds.
  EXPECT_EQ(db.Execute("DELETE FROM GN_RGPRO WHERE (COD_EMPR = :PSM_COD_EMPR) AND (RMT_IPRO = "
                       ":PIN_RMT_IPRO) AND (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND (UPPER "
                       "(COD_PROG) = UPPER (:PST_COD_PROG))",
                       {{"PSM_COD_EMPR", company},
                        {"PIN_RMT_IPRO", log},
                        {"PST_COD_USUA", "ADMIN"},
                        {"PST_COD_PROG", "ZPelcora"}}),
            1);

  // A sequence number for the flags, then a flag.
  const Params counter = {{"P_COD_EMPR", company}, {"P_NOM_TABL", "gn_dlogf"}};
  // Null here means that no counter row exists for the table yet.
  EXPECT_TRUE(db.SelectValue("SELECT RMT_MAXI FROM GN_CORMT WHERE (COD_EMPR = :P_COD_EMPR) AND "
                             "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL))",
                             counter)
                  .IsNull());
  // Null for another reason: MAX over no rows still answers one row, and its value is null.
  EXPECT_TRUE(db.SelectValue("SELECT MAX (RMT_FLAG) AS SECUENCIAL FROM GN_DLOGF WHERE (COD_EMPR "
                             "= :P_COD_EMPR)",
                             {{"P_COD_EMPR", company}})
                  .IsNull());
  // Names no columns, so it depends on the column order of GN_CORMT: company, table name, highest
  // number. UPPER stores "gn_dlogf" as GN_DLOGF, which the plain comparison after the update
  // relies on.
  db.Execute("INSERT INTO GN_CORMT VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI)",
             {{"P_COD_EMPR", company}, {"P_NOM_TABL", "gn_dlogf"}, {"P_RMT_MAXI", 1}});
  db.Execute(
      "UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI WHERE (COD_EMPR = :P_COD_EMPR) AND "
      "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL))",
      {{"P_COD_EMPR", company}, {"P_NOM_TABL", "GN_DLOGF"}, {"P_RMT_MAXI", 2}});
  EXPECT_EQ(db.SelectValue("SELECT RMT_MAXI FROM GN_CORMT WHERE NOM_TABL = 'GN_DLOGF'").ToInt(), 2);
  // The flag takes number 2, the value the counter has just reached.
  db.Execute(
      "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
      "COD_PROG, FEC_PROC, RMT_FLAG, TXT_FLAG) VALUES (:PSTACT_USUA, :PDTACT_HORA, "
      ":PSTACT_ESTA, :PSMCOD_EMPR, :PINRMT_LOGP, :PSTCOD_USUA, :PSTCOD_PROG, :PDTFEC_PROC, "
      ":PINRMT_FLAG, :PSTTXT_FLAG)",
      {{"PSTACT_USUA", "ADMIN"},
       {"PDTACT_HORA", Variant::FromDate(now)},
       {"PSTACT_ESTA", "A"},
       {"PSMCOD_EMPR", company},
       {"PINRMT_LOGP", log},
       {"PSTCOD_USUA", "ADMIN"},
       {"PSTCOD_PROG", "ZPelcora"},
       {"PDTFEC_PROC", Variant::FromDate(rtl::Today())},
       {"PINRMT_FLAG", 2},
       {"PSTTXT_FLAG", "Inicio del proceso"}});
  // The highest flag now agrees with the counter; before the insert this same statement gave null.
  EXPECT_EQ(Count(db,
                  "SELECT MAX (RMT_FLAG) AS SECUENCIAL FROM GN_DLOGF WHERE (COD_EMPR = "
                  ":P_COD_EMPR)",
                  {{"P_COD_EMPR", company}}),
            2);

  // A yearly consecutive advances while under its ceiling.
  const QString advance =
      QStringLiteral(
          "update gn_perco set num_cons = num_cons + 1 where cod_empr = 1 and cod_cons = 2 and "
          "ano_peri = %1 and mes_peri = 0 and num_cons <= max_cons")
          .arg(ThisYear());
  // One row changed is how a caller learns that the number was taken.
  EXPECT_EQ(db.Execute(advance), 1);
  // Puts the ceiling one below the current number: with 8 taken the limit becomes 7, 8 <= 7 fails,
  // and the next advance changes no row. At equality it would still go through, since the test is
  // <=.
  db.Execute("update gn_perco set max_cons = num_cons - 1 where cod_empr = 1 and cod_cons = 2");
  EXPECT_EQ(db.Execute(advance), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoDataTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// The suite's reading statements, unchanged, give the same rows on both engines.
TEST(SuiteStatementsTest, GiveTheSameRowsOnBothEngines) {
  const int year = ThisYear();
  const Params notes = {{"PST_TIP_ALER", "G"},
                        {"PST_FOR_NOTA", "FRMPELCORA"},
                        {"PST_USU_NOTA", "NOMINA"},
                        {"PST_CAM_NOTA", "COD_CONT"},
                        {"PST_CON_CAMP", "1"}};
  // The text is a QString because the costs selection is built at run time, while the other
  // statements are literals.
  struct Case {
    const char* what;
    QString sql;
    Params params;
    int rows;  // -1: at least 1
  };
  // Odd spacing, mixed case and line breaks are part of what is tested, so do not tidy these
  // texts. Building the list already needs the SQLite demo database: the employee of one case is
  // read from its GN_CONOT and then used on both engines. The 6 countries, against 5 in the
  // earlier test, include a row whose code is not above zero.
  const Case cases[] = {
      {"selection, three months of the previous year", test::CostsSelection(1),
       SelectionParams(1, EncodeDate(year - 1, 3, 1), EncodeDate(year - 1, 5, 31)), -1},
      {"selection, tax books of company 2", test::CostsSelection(2),
       SelectionParams(2, EncodeDate(year, 1, 1), EncodeDate(year, 3, 31)), -1},
      {"user companies",
       "select * from gn_uempr where cod_usua  = :P_COD_USUA",
       {{"P_COD_USUA", "ADMIN"}},
       2},
      {"selected company",
       "SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR",
       {{"CODEMPR", Variant::FromInt16(2)}},
       1},
      {"program digiflags",
       "SELECT COD_VARI FROM GN_DDIGI\r\nWHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG",
       {{"P_COD_PROG", "ZPELCORA"}},
       3},
      {"digiflag values",
       " SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
       "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0)) AND (COD_VARI = "
       "'NMCOSREV'  OR COD_VARI = 'NMCOSDEC' )",
       {{"EMPVARI", Variant::FromInt16(1)}, {"PAIVARI", Variant::FromInt16(1)}},
       2},
      {"document type",
       "select con_line from gn_docum where cod_empr = :cod_empr and cod_docu "
       "= :cod_docu",
       {{"cod_empr", Variant::FromUInt16(1)}, {"cod_docu", Variant::FromUInt16(2)}},
       1},
      {"consecutive of each period kind",
       "select a.num_cons, 0 max_cons from gn_conse a, gn_docum b where a.cod_empr = :cod_empr "
       "and b.cod_empr = a.cod_empr and b.cod_docu = :cod_docu and a.cod_cons = b.cod_cons and "
       "b.con_line = 'S' and a.per_cons = 'P' union select c.num_cons, c.max_cons from gn_perco "
       "c, gn_conse a, gn_docum b where a.cod_empr = :cod_empr and b.cod_empr = a.cod_empr and "
       "b.cod_docu = :cod_docu and a.cod_cons = b.cod_cons and b.con_line = 'S' and "
       "a.per_cons = 'A' and c.cod_empr = a.cod_empr and c.cod_cons = a.cod_cons and c.ano_peri "
       "= :ano_peri and c.mes_peri = 0 union select c.num_cons, c.max_cons from gn_perco c, "
       "gn_conse a, gn_docum b where a.cod_empr = :cod_empr and b.cod_empr = a.cod_empr and "
       "b.cod_docu = :cod_docu and a.cod_cons = b.cod_cons and b.con_line = 'S' and "
       "a.per_cons = 'M' and c.cod_empr = a.cod_empr and c.cod_cons = a.cod_cons and c.ano_peri "
       "= :ano_peri and c.mes_peri = :mes_peri",
       {{"cod_empr", Variant::FromUInt16(1)},
        {"cod_docu", Variant::FromUInt16(3)},
        {"ano_peri", Variant::FromUInt16(uint16_t(year))},
        {"mes_peri", Variant::FromUInt16(1)}},
       1},
      {"report folder", "SELECT ARC_PHAT FROM GN_PAKAC  WHERE COD_EMPR = 1", {}, 1},
      {"accounting types", "SELECT COD_CONT, NOM_CONT FROM NM_NCCON  WHERE COD_EMPR = 1", {}, 3},
      {"accounting type name",
       "SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = :EMPRESA AND COD_CONT = :CODIGO",
       {{"EMPRESA", 1}, {"CODIGO", 2}},
       1},
      {"countries", "select * from gn_paise", {}, 6},
      {"departments",
       "select cod_pais, cod_dpto, nom_mpio from gn_divip where cod_mpio = 0",
       {},
       8},
      {"municipalities",
       "select cod_pais, cod_dpto, cod_mpio, nom_mpio from gn_divip where cod_mpio > 0 and "
       "cod_loca = 0",
       {},
       9},
      {"localities",
       "select cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio from gn_divip where cod_loca > 0",
       {},
       6},
      {"notes of a field value",
       "SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, "
       "TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, "
       "DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA FROM "
       "GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE "
       ":PST_USU_NOTA AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE "
       ":PST_CON_CAMP) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE "
       ":PST_FOR_NOTA AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA AND UPPER(CON_CAMP) LIKE "
       ":PST_CON_CAMP)",
       notes, 1},
      {"notes of the window, other user",
       "SELECT * FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) "
       "LIKE :PST_USU_NOTA AND CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND "
       "UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(CAM_NOTA) IS NULL)",
       {{"PST_TIP_ALER", "G"}, {"PST_FOR_NOTA", "FRMPELCORA"}, {"PST_USU_NOTA", "CONSULTA"}},
       1},
      {"notes that exist",
       "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "
       "AND UPPER(USU_NOTA) LIKE :P_USU_NOTA AND UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA) AND "
       "UPPER(CON_CAMP) LIKE :P_CON_CAMP) OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE "
       ":P_FOR_NOTA AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)",
       {{"P_FOR_NOTA", "FRMPEL%"},
        {"P_USU_NOTA", "NOMINA"},
        {"P_CAM_NOTA", "cod_cont"},
        {"P_CON_CAMP", "%"}},
       1},
      {"one note of the user",
       "SELECT * FROM GN_NOTAS WHERE UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND UPPER(USU_NOTA) LIKE "
       ":P_USU_NOTA AND RMT_NOTA = :P_RMT_NOTA",
       {{"P_FOR_NOTA", "FRMPELCORA"}, {"P_USU_NOTA", "ADMIN"}, {"P_RMT_NOTA", 1}},
       1},
      {"a note by its key",
       "SELECT * FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA",
       {{"FOR_NOTA", "FRMPELCORA"}, {"RMT_NOTA", 2}},
       1},
      {"next note number",
       "SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA "
       "like :P_FOR_NOTA)",
       {{"P_FOR_NOTA", "FrmPelcora"}},
       1},
      {"files of a note",
       "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE FROM "
       "GN_NFILE WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND RMT_NOTA = :PIN_RMT_NOTA",
       {{"PST_FOR_NOTA", "FRMPELCORA"}, {"PIN_RMT_NOTA", 1}},
       1},
      {"employees with contracts",
       "select a.cod_empr, a.cod_empl, a.nom_empl, a.ape_empl, ind_acti from bi_emple a, "
       "nm_contr b where a.cod_empr = b.cod_empr and a.cod_empl = b.cod_empl and a.cod_empl = "
       ":P_COD_EMPL",
       {{"P_COD_EMPL", DemoOf(Engine::SQLite).db->SelectValue("SELECT COD_EMPL FROM GN_CONOT")}},
       1},
      {"users", "select cod_usua,nom_usua from gn_usuar", {}, 6},
      {"sender of a note",
       "SELECT NOM_USUA, USU_MBOX, PAS_MBOX FROM GN_USUAR WHERE (UPPER (COD_USUA) = UPPER "
       "(:P_COD_USUA))",
       {{"P_COD_USUA", "nomina"}},
       1},
      {"recipient of a note",
       "select usu_mbox from gn_usuar where (cod_usua = :P_COD_USUA)",
       {{"P_COD_USUA", "ADMIN"}},
       1},
      {"selection by example with contract criteria",
       "SELECT A.*  FROM BI_EMPLE A  WHERE A.COD_EMPR =1  AND A.COD_EMPL IN ( SELECT DISTINCT "
       "A.COD_EMPL FROM BI_EMPLE A, NM_CONTR  WHERE A.COD_EMPR =1  AND  A.COD_EMPR = "
       "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND (UPPER (NM_CONTR.COD_CARG) LIKE "
       "UPPER ('GER%')) AND NM_CONTR.IND_ACTI in ('A'))  and (UPPER(A.NOM_EMPL) like "
       "UPPER('JUAN%'))",
       {},
       -1},
      {"criteria with a date text",
       "SELECT COD_EMPL, FEC_INGR FROM NM_CONTR WHERE COD_EMPR = 1 AND (FEC_INGR >= "
       "'01/01/2015') AND (FEC_INGR < '01/06/2021')",
       {},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SQLite is the reference and is read in every run; its row count is checked before any
    // comparison.
    const Rows sqlite = ReadRows(*DemoOf(Engine::SQLite).db, c.sql, c.params);
    if (c.rows < 0) {
      EXPECT_GT(sqlite.size(), 0u);
    } else {
      EXPECT_EQ(int(sqlite.size()), c.rows);
    }
    // Without PostgreSQL the case ends with the row count. With it, only the costs selection,
    // recognised by how its text begins, must match exactly; the other statements are compared by
    // value and family.
    if (HavePostgres()) {
      // The selection's columns come from tables and EXTRACT: the very same values.
      ExpectSameRows(sqlite, ReadRows(*DemoOf(Engine::PostgreSQL).db, c.sql, c.params),
                     c.sql.startsWith(QLatin1String("SELECT DISTINCT A.COD_EMPL")));
    }
  }
}

// A database made by an earlier version gets at start the indexes as this version defines them.
class IndexUpdateTest : public testing::TestWithParam<Engine> {};

// Works on a database of its own, since it drops indexes that the shared demo data would miss, and
// needs only the tables, no rows.
TEST_P(IndexUpdateTest, IndexesMadeOtherwiseOrMissingAreMadeAgain) {
  test::TestDatabase database(GetParam());
  auto db = database.Connect();
  CreateTables(*db);
  // UpdateIndexes answers the names of the indexes it made again, so an empty list right after
  // CreateTables means both agree on every definition.
  EXPECT_TRUE(UpdateIndexes(*db).isEmpty());
  // Covers both situations at once: the first index exists under its right name with other
  // columns, the second does not exist.
  db->ExecuteScript(
      "DROP INDEX NM_DNCMO_I1; CREATE INDEX NM_DNCMO_I1 ON NM_DNCMO (COD_EMPR, COD_CONT, FEC_PROC);"
      " DROP INDEX NM_DNCMO_I2;");
  EXPECT_EQ(UpdateIndexes(*db), QStringList({"NM_DNCMO_I1", "NM_DNCMO_I2"}));
  // Each engine keeps the definition in its own catalogue. PostgreSQL folds unquoted names to
  // lower case, hence nm_dncmo_i1 there.
  const QString definition =
      GetParam() == Engine::SQLite
          ? db->SelectValue("SELECT sql FROM sqlite_master WHERE name = 'NM_DNCMO_I1'").ToString()
          : db->SelectValue("SELECT indexdef FROM pg_indexes WHERE indexname = 'nm_dncmo_i1'")
                .ToString();
  // The index made by the script ends at FEC_PROC, so finding COD_EMPL after it proves that the
  // index was really replaced. Case is ignored because PostgreSQL gives the column names in lower
  // case.
  EXPECT_TRUE(definition.contains("FEC_PROC, COD_EMPL", Qt::CaseInsensitive))
      << definition.toStdString();
  // A second call finds nothing left to do, so running it at every start does not rebuild the
  // indexes each time.
  EXPECT_TRUE(UpdateIndexes(*db).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexUpdateTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// The same day, size and folder give the same rows.
TEST(DemoDataDeterminismTest, SameRowsOnEveryRun) {
  QTemporaryDir folder;
  // A fixed day takes the clock out of the data, and both passes share one folder because its path
  // is written into a table.
  const DemoOptions options{"x", FakeHash, 12, EncodeDate(2026, 3, 5), folder.path()};
  Rows dumps[2];
  for (Rows& dump : dumps) {
    // A new database for each pass, released at the end of the pass, so the second cannot see rows
    // of the first.
    test::TestDatabase database(Engine::SQLite);
    auto db = database.Connect();
    // Empty means without tables: the answer changes as soon as CreateTables has run, before any
    // row is inserted.
    ASSERT_TRUE(IsEmpty(*db));
    CreateTables(*db);
    EXPECT_FALSE(IsEmpty(*db));
    InsertDemoData(*db, options);
    for (const QString& table : TableNames()) {
      // Ordering by the primary key gives both dumps the same sequence, so they can be compared
      // row by row without sorting. Every table needs a key for this, or the ORDER BY would have
      // nothing after it.
      const QString order = db->PrimaryKey(table).join(u", ");
      for (VariantList& row :
           ReadRows(*db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order))) {
        // The table's name goes in front of the row, so a failure can say where it happened. It is
        // also compared first, so dumps that fall out of step between tables stop there.
        row.insert(row.begin(), table);
        dump.push_back(std::move(row));
      }
    }
  }
  ASSERT_EQ(dumps[0].size(), dumps[1].size());
  for (size_t r = 0; r < dumps[0].size(); ++r) {
    for (size_t c = 0; c < dumps[0][r].size(); ++c) {
      // Identical is stricter than equality: a value that changed its type between the runs fails
      // too.
      ASSERT_TRUE(dumps[0][r][c].Identical(dumps[1][r][c]))
          << dumps[0][r][0].ToString().toStdString();
    }
  }
}

}  // namespace
}  // namespace orvane::server::schema
