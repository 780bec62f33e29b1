#include "platform/db/sql_dialect.h"

#include <gtest/gtest.h>

#include "qt_printers.h"

namespace orvane::db {
namespace {

const QSet<QString> kDates = {"FEC_PROC", "FEC_INGR"};

// What only the text shows; the meaning of each construct is checked on the engines themselves.
TEST(SqlDialectTest, TranslatesForEachEngine) {
  struct Case {
    const char* sql;
    Engine engine;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT * FROM T WHERE A = :P1 AND B = :p2 OR C = :P1", Engine::SQLite,
       "SELECT * FROM T WHERE A = ?1 AND B = ?2 OR C = ?1"},
      {"SELECT * FROM T WHERE A = :P1 AND B = :p2 OR C = :P1", Engine::PostgreSQL,
       "SELECT * FROM T WHERE A = $1 AND B = $2 OR C = $1"},
      {"SELECT ':X', \":y\", A::text FROM T /* :Z */", Engine::PostgreSQL,
       "SELECT ':X', \":y\", A::text FROM T /* :Z */"},
      {"SELECT \"COD_EMPR\", \"MixedCase\" FROM T", Engine::PostgreSQL,
       "SELECT \"cod_empr\", \"MixedCase\" FROM T"},
      {"SELECT NVL(A, 0), SYSDATE FROM DUAL", Engine::PostgreSQL,
       "SELECT COALESCE(A, 0), orv_sysdate() FROM DUAL"},
      {"SELECT EXTRACT(MONTH FROM NVL(FEC_PROC, SYSDATE)) M FROM T", Engine::SQLite,
       "SELECT orv_extract('MONTH', COALESCE(FEC_PROC, julianday('now','localtime'))) M FROM T"},
      {"SELECT TRUNC(A.FEC_PROC), TRUNC(VAL_TRAN, 2) FROM T A", Engine::SQLite,
       "SELECT orv_trunc_date(A.FEC_PROC), orv_trunc(VAL_TRAN, 2) FROM T A"},
      {"SELECT * FROM T WHERE FEC_INGR = '01/02/2020' AND NOM = '01/02/2020'", Engine::SQLite,
       "SELECT * FROM T WHERE FEC_INGR = 2458880.5 AND NOM = '01/02/2020'"},
      {"SELECT 1 FROM T WHERE A LIKE 'x' || :P AND B NOT LIKE UPPER('y') ESCAPE '!' -- c",
       Engine::PostgreSQL,
       "SELECT 1 FROM T WHERE A LIKE 'x' || $1 ESCAPE '' AND B NOT LIKE UPPER('y') ESCAPE '!' -- "
       "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateSql(c.sql, c.engine, kDates).text, c.expected) << c.sql;
  }
}

TEST(SqlDialectTest, FindsTheSelectItemsThatCarryDates) {
  struct Case {
    const char* sql;
    std::vector<int> fromStart;
    std::vector<int> fromEnd;
  };
  const Case cases[] = {
      {"SELECT MAX(FEC_PROC), COUNT(*), SYSDATE - 5 AS D, SYSDATE - FEC_PROC FROM T", {0, 2}, {}},
      {"SELECT DISTINCT NVL(A.FEC_INGR, SYSDATE) F, EXTRACT(MONTH FROM FEC_PROC) FROM T A",
       {0},
       {}},
      {"SELECT TRUNC(FEC_PROC), A.*, (FEC_PROC + 1) X, COD FROM T A", {0}, {1}},
      {"WITH W AS (SELECT FEC_PROC FROM T) SELECT COD, FEC_PROC FROM W", {1}, {}},
  };
  for (const Case& c : cases) {
    const TranslatedSql t = TranslateSql(c.sql, Engine::SQLite, kDates);
    EXPECT_EQ(t.dateColumnsFromStart, c.fromStart) << c.sql;
    EXPECT_EQ(t.dateColumnsFromEnd, c.fromEnd) << c.sql;
  }
}

TEST(SqlDialectTest, JulianDaysMatchTheSystemDates) {
  EXPECT_DOUBLE_EQ(JulianFromDateTime(0), 2415018.5);
  EXPECT_DOUBLE_EQ(JulianFromDateTime(-1.25), 2415018.5 - 0.75);  // 29 December 1899, 06:00
  for (double v : {46086.4375, 0.0, -1.25, -700.5, 2958465.999}) {
    EXPECT_DOUBLE_EQ(DateTimeFromJulian(JulianFromDateTime(v)), v) << v;
  }
}

}  // namespace
}  // namespace orvane::db
