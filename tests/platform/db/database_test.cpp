#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <thread>

#include "platform/db/database.h"
#include "platform/rtl/date_time.h"
#include "test_database.h"

namespace orvane::db {
namespace {

using rtl::ComposeDateTime;
using rtl::EncodeDate;
using rtl::EncodeTime;

// A table with a column of every type the suite's schema uses.
QString KindsTable(Engine engine) {
  return QStringLiteral(
             "CREATE TABLE ORV_TIPOS ("
             " COD_TIPO SMALLINT NOT NULL,"
             " NUM_ENTE INTEGER,"
             " NUM_LARG BIGINT,"
             " VAL_REAL DOUBLE PRECISION,"
             " VAL_MONE NUMERIC(18,2),"
             " NOM_FIJO CHAR(8),"
             " NOM_VARI VARCHAR(25) NOT NULL,"
             " TXT_LARG TEXT,"
             " FEC_HORA TIMESTAMP,"
             " FEC_DIAS DATE,"
             " BIN_DATO %1,"
             " PRIMARY KEY (COD_TIPO))")
      .arg(engine == Engine::SQLite ? "BLOB" : "BYTEA");
}

const double kMarch5 = ComposeDateTime(EncodeDate(2026, 3, 5), EncodeTime(10, 30, 15, 250));

class DatabaseTest : public testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<test::TestDatabase>(GetParam());
    db_ = database_->Connect();
    db_->ExecuteScript(KindsTable(GetParam()));
  }

  void InsertKinds(int code, const QString& name) {
    db_->Execute(
        "INSERT INTO ORV_TIPOS (COD_TIPO, NUM_ENTE, NOM_VARI, FEC_HORA, FEC_DIAS) "
        "VALUES (:COD, :NUM, :NOM, :FEC, :DIA)",
        {{"COD", Variant::FromInt16(int16_t(code))},
         {"NUM", code * 10},
         {"NOM", name},
         {"FEC", Variant::FromDate(kMarch5)},
         {"DIA", Variant::FromDate(EncodeDate(2020, 1, code))}});
  }

  int Count(const QString& sql, const Params& params = {}) {
    return db_->SelectValue(sql, params).ToInt();
  }

  std::unique_ptr<test::TestDatabase> database_;
  std::unique_ptr<Connection> db_;
};

TEST_P(DatabaseTest, BindsEveryKindAndReadsItBackWithItsColumn) {
  const QByteArray bytes("\x00\x01\xff\x7f", 4);
  db_->Execute(
      "INSERT INTO ORV_TIPOS VALUES (:COD, :ENTE, :LARG, :REAL, :MONE, :FIJO, :VARI, :TXT, :FEC,"
      " :DIA, :BIN)",
      {{"COD", Variant::FromInt16(7)},
       {"ENTE", Variant::FromInt32(-2000000000)},
       {"LARG", Variant::FromInt64(9000000000123LL)},
       {"REAL", 1234567.0625},
       {"MONE", Variant::FromCurrency(-1234.56)},
       {"FIJO", "PEÑA  "},
       {"VARI", "Nómina Ñandú"},
       {"TXT", QString(5000, u'x')},
       {"FEC", Variant::FromDate(kMarch5)},
       {"DIA", Variant::FromDate(EncodeDate(1899, 12, 29))},
       {"BIN", Variant::FromBytes(bytes)}});

  auto q = db_->Select("SELECT * FROM ORV_TIPOS WHERE COD_TIPO = :COD",
                       {{"COD", Variant::FromInt16(7)}});
  ASSERT_TRUE(q->Next());
  struct Expected {
    const char* name;
    const char* declared;
    ColumnType type;
    int size;
    int scale;
    bool nullable;
    Variant value;
  };
  const Expected expected[] = {
      {"COD_TIPO", "SMALLINT", ColumnType::SmallInt, 0, 0, false, Variant::FromInt16(7)},
      {"NUM_ENTE", "INTEGER", ColumnType::Integer, 0, 0, true, Variant::FromInt32(-2000000000)},
      {"NUM_LARG", "BIGINT", ColumnType::LargeInt, 0, 0, true, Variant::FromInt64(9000000000123LL)},
      {"VAL_REAL", "DOUBLE PRECISION", ColumnType::Float, 0, 0, true, 1234567.0625},
      {"VAL_MONE", "NUMERIC(18,2)", ColumnType::Numeric, 18, 2, true,
       Variant::FromCurrency(-1234.56)},
      {"NOM_FIJO", "CHAR(8)", ColumnType::FixedChar, 8, 0, true, "PEÑA"},
      {"NOM_VARI", "VARCHAR(25)", ColumnType::VarChar, 25, 0, false, "Nómina Ñandú"},
      {"TXT_LARG", "TEXT", ColumnType::Text, 0, 0, true, QString(5000, u'x')},
      {"FEC_HORA", "TIMESTAMP", ColumnType::DateTime, 0, 0, true, Variant::FromDate(kMarch5)},
      {"FEC_DIAS", "DATE", ColumnType::Date, 0, 0, true,
       Variant::FromDate(EncodeDate(1899, 12, 29))},
      {"BIN_DATO", GetParam() == Engine::SQLite ? "BLOB" : "BYTEA", ColumnType::Blob, 0, 0, true,
       Variant::FromBytes(bytes)},
  };
  ASSERT_EQ(q->ColumnCount(), int(std::size(expected)));
  for (int i = 0; i < q->ColumnCount(); ++i) {
    const Column& c = q->Columns()[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(c.declaredType, e.declared);
    EXPECT_EQ(c.type, e.type);
    EXPECT_EQ(c.size, e.size);
    EXPECT_EQ(c.scale, e.scale);
    EXPECT_EQ(c.nullable, e.nullable);
    EXPECT_EQ(c.primaryKey, i == 0);
    EXPECT_EQ(c.table, "ORV_TIPOS");
    EXPECT_EQ(c.sourceColumn, e.name);
    EXPECT_TRUE(q->Value(i).Identical(e.value)) << q->Value(i).DebugText().toStdString();
  }
  EXPECT_FALSE(q->Next());
}

// Streaming code reads texts without building strings: the same text as Value(), or false.
TEST_P(DatabaseTest, TextsReadWithoutCopiesAreTheValues) {
  InsertKinds(1, "Ñandú");
  db_->Execute("UPDATE ORV_TIPOS SET NOM_FIJO = 'AB  '");
  auto q = db_->Select("SELECT NOM_VARI, NOM_FIJO, TXT_LARG, NUM_ENTE FROM ORV_TIPOS");
  ASSERT_TRUE(q->Next());
  const char* text = nullptr;
  int bytes = 0;
  ASSERT_TRUE(q->TextValue(0, &text, &bytes));
  EXPECT_EQ(QString::fromUtf8(text, bytes), "Ñandú");
  ASSERT_TRUE(q->TextValue(1, &text, &bytes));
  EXPECT_EQ(QString::fromUtf8(text, bytes), "AB");
  EXPECT_FALSE(q->TextValue(2, &text, &bytes));  // NULL
  EXPECT_FALSE(q->TextValue(3, &text, &bytes));  // a number
  EXPECT_FALSE(q->TextValue(9, &text, &bytes));
}

TEST_P(DatabaseTest, NullsAndNamedParameters) {
  auto insert = db_->Prepare(
      "INSERT INTO ORV_TIPOS (COD_TIPO, NOM_VARI, NUM_ENTE, TXT_LARG) "
      "VALUES (:cod, :NOM, :Num, :nom || ' (' || :COD || ')')");
  EXPECT_EQ(insert->ParamNames(), QStringList({"COD", "NOM", "NUM"}));

  // Every parameter needs a value; one set twice keeps the last.
  EXPECT_TRUE(insert->SetParam("COD", Variant::FromInt16(1)));
  EXPECT_THROW(insert->Execute(), SqlError);
  EXPECT_TRUE(insert->SetParam(":nom", "first"));
  EXPECT_TRUE(insert->SetParam("NOM", "Uno"));
  insert->SetParam(2, Variant::Null());
  EXPECT_FALSE(insert->SetParam("UNUSED", 5));
  insert->Execute();
  EXPECT_EQ(insert->RowsAffected(), 1);

  insert->SetParamValues({Variant::FromInt16(2), "Dos", 20});
  insert->Execute();
  EXPECT_THROW(insert->SetParamValues({1, 2}), SqlError);

  auto q = db_->Select("SELECT NUM_ENTE, TXT_LARG FROM ORV_TIPOS ORDER BY COD_TIPO");
  ASSERT_TRUE(q->Next());
  EXPECT_TRUE(q->Value("NUM_ENTE").IsNull());
  EXPECT_EQ(q->Value("TXT_LARG").ToString(), "Uno (1)");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->Value(0).ToInt(), 20);
  EXPECT_THROW(q->Value("NO_SUCH"), SqlError);

  // A colon inside a literal, a comment or a cast is no parameter.
  auto plain = db_->Prepare("SELECT ':X' AS V FROM DUAL -- :Y\n WHERE 1 = 1");
  EXPECT_TRUE(plain->ParamNames().isEmpty());
  plain->Execute();
  ASSERT_TRUE(plain->Next());
  EXPECT_EQ(plain->Value(0).ToString(), ":X");
}

// The suite's Oracle-flavoured expressions give the same values on every engine.
TEST_P(DatabaseTest, DialectFunctionsMeanTheSameOnEveryEngine) {
  InsertKinds(1, "ñandú Ágil");
  struct Case {
    const char* expression;
    Variant expected;
  };
  const Case cases[] = {
      {"NVL(NUM_LARG, 5)", 5},
      {"NVL(NUM_ENTE, 5)", 10},
      {"EXTRACT(YEAR FROM FEC_HORA)", 2026},
      {"EXTRACT(MONTH FROM FEC_HORA)", 3},
      {"EXTRACT(DAY FROM FEC_HORA)", 5},
      {"EXTRACT(MONTH FROM NVL(FEC_DIAS, SYSDATE))", 1},
      {"CHR(65) || CHR(241) || 'b'", "Añb"},
      {"NOM_VARI || '-' || COD_TIPO", "ñandú Ágil-1"},
      {"UPPER(NOM_VARI)", "ÑANDÚ ÁGIL"},
      {"LOWER('ÉL ÑU')", "él ñu"},
      {"LTRIM('  x  ')", "x  "},
      {"RTRIM('  x  ')", "  x"},
      {"UPPER(LTRIM(RTRIM('  abc  ')))", "ABC"},
      {"TRUNC(FEC_HORA)", Variant::FromDate(EncodeDate(2026, 3, 5))},
      {"TRUNC(FEC_HORA, 'MM')", Variant::FromDate(EncodeDate(2026, 3, 1))},
      {"TRUNC(7.9)", 7},
      {"TRUNC(-7.9)", -7},
      {"FEC_HORA - 5", Variant::FromDate(kMarch5 - 5)},
      {"FEC_HORA + 1.5", Variant::FromDate(kMarch5 + 1.5)},
      {"TRUNC(FEC_HORA) - FEC_DIAS", double(EncodeDate(2026, 3, 5) - EncodeDate(2020, 1, 1))},
      {"MAX(FEC_HORA)", Variant::FromDate(kMarch5)},
      {"NVL(FEC_HORA, FEC_DIAS)", Variant::FromDate(kMarch5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    auto q = db_->Select(QStringLiteral("SELECT %1 AS V FROM ORV_TIPOS").arg(c.expression));
    ASSERT_TRUE(q->Next());
    const Variant value = q->Value(0);
    EXPECT_EQ(value, c.expected) << value.DebugText().toStdString();
    EXPECT_EQ(value.IsDate(), c.expected.IsDate()) << value.DebugText().toStdString();
    EXPECT_EQ(value.IsString(), c.expected.IsString());
  }
}

TEST_P(DatabaseTest, SysdateIsTheLocalTimeInDays) {
  // The engines keep milliseconds, rounded.
  const double millisecond = 1.0 / 86400000;
  const double before = rtl::Now();
  auto q = db_->Select(
      "SELECT SYSDATE AS AHORA, SYSDATE - 5 AS ANTES, TRUNC(SYSDATE) AS HOY "
      "FROM DUAL");
  ASSERT_TRUE(q->Next());
  const double after = rtl::Now();
  const Variant now = q->Value("AHORA");
  ASSERT_TRUE(now.IsDate()) << now.DebugText().toStdString();
  EXPECT_GE(now.ToDateTime(), before - millisecond);
  EXPECT_LE(now.ToDateTime(), after + millisecond);
  EXPECT_TRUE(q->Value("ANTES").IsDate());
  EXPECT_NEAR(now.ToDateTime() - q->Value("ANTES").ToDateTime(), 5.0, 1e-6);
  EXPECT_DOUBLE_EQ(q->Value("HOY").ToDateTime(), std::floor(now.ToDateTime()));
}

TEST_P(DatabaseTest, DateTextsAndDateParametersCompareAsDates) {
  for (int day = 1; day <= 5; ++day) InsertKinds(day, QStringLiteral("D%1").arg(day));
  struct Case {
    const char* condition;
    int rows;
  };
  const Case cases[] = {
      {"FEC_DIAS = '02/01/2020'", 1},       {"A.FEC_DIAS >= '3/1/2020'", 3},
      {"'03/01/2020' > FEC_DIAS", 2},       {"FEC_DIAS BETWEEN '02/01/2020' AND '04/01/2020'", 3},
      {"FEC_DIAS = '2020-01-05'", 1},       {"FEC_HORA < '05/03/2026 10:30:16'", 5},
      {"FEC_HORA < '05/03/2026 10:30'", 0}, {"NOM_VARI = '02/01/2020'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ORV_TIPOS A WHERE %1").arg(c.condition)),
              c.rows);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS WHERE FEC_DIAS >= :DESDE AND FEC_DIAS <= :HASTA",
                  {{"DESDE", Variant::FromDate(EncodeDate(2020, 1, 2))},
                   {"HASTA", Variant::FromDate(EncodeDate(2020, 1, 3))}}),
            2);
  db_->Execute("UPDATE ORV_TIPOS SET FEC_HORA = :AYER WHERE COD_TIPO = 5",
               {{"AYER", Variant::FromDate(rtl::Now() - 1)}});
  const QString recent = "SELECT COUNT(*) FROM ORV_TIPOS WHERE FEC_HORA <= SYSDATE - :DIAS";
  EXPECT_EQ(Count(recent, {{"DIAS", Variant::FromInt16(3)}}), 4);
  EXPECT_EQ(Count(recent, {{"DIAS", 0}}), 5);
}

TEST_P(DatabaseTest, LikeIsCaseSensitiveAndTakesBackslashesAsThey) {
  InsertKinds(1, "Juan Pérez");
  InsertKinds(2, "C:\\Orvane\\x_1");
  struct Case {
    const char* condition;
    int code;  // 0: no row
  };
  const Case cases[] = {
      {"NOM_VARI LIKE 'Juan%'", 1},
      {"NOM_VARI LIKE 'juan%'", 0},
      {"UPPER(NOM_VARI) LIKE UPPER('juan pé%')", 1},
      {"NOM_VARI LIKE 'C:\\Orvane\\%'", 2},
      {"NOM_VARI LIKE 'C:' || '\\Orvane' || '%'", 2},
      {"NOM_VARI NOT LIKE 'J%'", 2},
      {"NOM_VARI LIKE '%!_1' ESCAPE '!'", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const Variant code = db_->SelectValue(
        QStringLiteral("SELECT COD_TIPO FROM ORV_TIPOS WHERE %1").arg(c.condition));
    EXPECT_EQ(code.IsNull() ? 0 : code.ToInt(), c.code);
  }
}

TEST_P(DatabaseTest, RowsStreamWhileTheConnectionRunsOtherStatements) {
  constexpr int kRows = 3000;
  {
    auto bulk = db_->BulkInsertInto("ORV_TIPOS", {"COD_TIPO", "NOM_VARI", "FEC_HORA"});
    for (int i = 1; i <= kRows; ++i) {
      bulk->AddRow({i, QStringLiteral("Fila %1").arg(i), Variant::FromDate(kMarch5 + i)});
    }
    bulk->Finish();
  }
  auto q = db_->Select("SELECT COD_TIPO, NOM_VARI, FEC_HORA FROM ORV_TIPOS ORDER BY COD_TIPO");
  int read = 0;
  while (q->Next()) {
    ++read;
    ASSERT_EQ(q->Value(0).ToInt(), read);
    ASSERT_EQ(q->Value(2).ToDateTime(), kMarch5 + read);
    if (read == 10) {
      // Another statement in the middle of the rows.
      EXPECT_EQ(db_->Execute("UPDATE ORV_TIPOS SET NUM_ENTE = 1 WHERE COD_TIPO <= 100"), 100);
      EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), kRows);
    }
  }
  EXPECT_EQ(read, kRows);

  // Running again starts over; Close() drops the rest.
  q->Execute();
  ASSERT_TRUE(q->Next());
  q->Close();
  EXPECT_FALSE(q->Next());
}

TEST_P(DatabaseTest, TransactionsKeepWhatWasCommittedOnly) {
  auto other = database_->Connect();
  db_->Begin();
  EXPECT_TRUE(db_->InTransaction());
  InsertKinds(1, "kept");
  // A failing statement is undone alone; the transaction goes on.
  EXPECT_THROW(InsertKinds(1, "duplicate"), SqlError);
  InsertKinds(2, "kept too");
  EXPECT_EQ(other->SelectValue("SELECT COUNT(*) FROM ORV_TIPOS").ToInt(), 0);
  db_->Commit();
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(other->SelectValue("SELECT COUNT(*) FROM ORV_TIPOS").ToInt(), 2);

  {
    Transaction t(*db_);
    InsertKinds(3, "dropped");
    EXPECT_THROW(db_->Begin(), SqlError);
  }
  EXPECT_FALSE(db_->InTransaction());
  db_->Begin();
  db_->Execute("DELETE FROM ORV_TIPOS");
  db_->Rollback();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), 2);
  EXPECT_THROW(db_->Commit(), SqlError);
}

TEST_P(DatabaseTest, WritersOnSeveralConnectionsLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kRowsEach = 50;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        auto connection = database_->Connect();
        auto insert =
            connection->Prepare("INSERT INTO ORV_TIPOS (COD_TIPO, NOM_VARI) VALUES (:COD, 'hilo')");
        for (int i = 0; i < kRowsEach; ++i) {
          Transaction tx(*connection);
          insert->SetParam("COD", t * 1000 + i);
          insert->Execute();
          tx.Commit();
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), kThreads * kRowsEach);
}

TEST_P(DatabaseTest, ErrorsSayWhatWentWrong) {
  InsertKinds(1, "uno");
  struct Case {
    const char* sql;
    SqlError::Reason reason;
  };
  const Case cases[] = {
      {"INSERT INTO ORV_TIPOS (COD_TIPO, NOM_VARI) VALUES (1, 'otra')",
       SqlError::Reason::UniqueViolation},
      {"INSERT INTO ORV_TIPOS (COD_TIPO) VALUES (2)", SqlError::Reason::NotNullViolation},
      {"SELEC * FROM ORV_TIPOS", SqlError::Reason::Other},
      {"SELECT * FROM NO_SUCH_TABLE", SqlError::Reason::Other},
      {"DELETE FROM ORV_TIPOS; DELETE FROM ORV_TIPOS", SqlError::Reason::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      db_->Execute(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.GetReason(), c.reason) << e.what();
      EXPECT_FALSE(e.Message().isEmpty());
      EXPECT_EQ(e.Kind(), ErrorKind::Database);
    }
  }

  // A read-only query reads and refuses to change anything.
  for (const char* sql : {"UPDATE ORV_TIPOS SET NOM_VARI = 'x'", "DELETE FROM ORV_TIPOS",
                          "WITH X AS (SELECT 1 AS A) DELETE FROM ORV_TIPOS"}) {
    SCOPED_TRACE(sql);
    auto q = db_->Prepare(sql);
    q->SetReadOnly(true);
    try {
      q->Execute();
      ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.GetReason(), SqlError::Reason::ReadOnly) << e.what();
    }
  }
  auto read = db_->Prepare("SELECT NOM_VARI FROM ORV_TIPOS");
  read->SetReadOnly(true);
  read->Execute();
  ASSERT_TRUE(read->Next());
  EXPECT_EQ(read->Value(0).ToString(), "uno");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), 1);

  // Inside a transaction the refusal leaves the transaction as it was, and writable.
  db_->Begin();
  InsertKinds(2, "dos");
  auto update = db_->Prepare("UPDATE ORV_TIPOS SET NOM_VARI = :N");
  update->SetReadOnly(true);
  update->SetParam("N", "x");
  EXPECT_THROW(update->Execute(), SqlError);
  read->Execute();
  EXPECT_TRUE(read->Next());
  InsertKinds(3, "tres");
  db_->Commit();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS WHERE NOM_VARI <> 'x'"), 3);
}

TEST_P(DatabaseTest, BulkInsertConvertsToTheColumnsAndIsAllOrNothing) {
  const QStringList columns = {"COD_TIPO", "NOM_VARI", "FEC_DIAS", "VAL_MONE", "NUM_LARG"};
  {
    auto bulk = db_->BulkInsertInto("ORV_TIPOS", columns);
    bulk->AddRow({1, "tab\there\nnew line \\ back", Variant::FromDate(EncodeDate(2026, 2, 28)),
                  1234.5, Variant::Null()});
    bulk->AddRow({"2", 77, Variant(), 10, 1.0});
    bulk->Finish();
  }
  auto q = db_->Select("SELECT * FROM ORV_TIPOS ORDER BY COD_TIPO");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->Value("NOM_VARI").ToString(), "tab\there\nnew line \\ back");
  EXPECT_TRUE(q->Value("FEC_DIAS").Identical(Variant::FromDate(EncodeDate(2026, 2, 28))));
  EXPECT_TRUE(q->Value("VAL_MONE").Identical(Variant::FromCurrency(1234.5)));
  EXPECT_TRUE(q->Value("NUM_LARG").IsNull());
  ASSERT_TRUE(q->Next());
  EXPECT_TRUE(q->Value("NOM_VARI").Identical(Variant("77")));
  EXPECT_TRUE(q->Value("FEC_DIAS").IsNull());
  EXPECT_TRUE(q->Value("NUM_LARG").Identical(Variant::FromInt64(1)));
  q.reset();

  // A failing row drops the whole batch, inside a transaction too.
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction);
    if (inTransaction) db_->Begin();
    try {
      auto bulk = db_->BulkInsertInto("ORV_TIPOS", columns);
      bulk->AddRow({3, "new", Variant::Null(), 0, 0});
      bulk->AddRow({1, "duplicate", Variant::Null(), 0, 0});
      bulk->Finish();
      ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.GetReason(), SqlError::Reason::UniqueViolation) << e.what();
    }
    if (inTransaction) {
      EXPECT_TRUE(db_->InTransaction());
      db_->Commit();
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), 2);
  }
  EXPECT_THROW(db_->BulkInsertInto("ORV_TIPOS", {"NO_SUCH"}), SqlError);
  EXPECT_THROW(db_->BulkInsertInto("NO_SUCH_TABLE", {"A"}), SqlError);
}

TEST_P(DatabaseTest, TablesDescribeTheirColumnsAndKeys) {
  db_->ExecuteScript(
      "CREATE TABLE ORV_CLAVE (COD_EMPR SMALLINT NOT NULL, COD_USUA CHAR(8) NOT NULL,"
      " NOM_USUA VARCHAR(60), PRIMARY KEY (COD_EMPR, COD_USUA))");
  EXPECT_EQ(db_->PrimaryKey("orv_clave"), QStringList({"COD_EMPR", "COD_USUA"}));
  const std::vector<Column> columns = db_->TableColumns("ORV_CLAVE");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1].type, ColumnType::FixedChar);
  EXPECT_EQ(columns[1].size, 8);
  EXPECT_FALSE(columns[1].nullable);
  EXPECT_EQ(columns[2].name, "NOM_USUA");
  EXPECT_TRUE(columns[2].nullable);
  EXPECT_FALSE(columns[2].primaryKey);
  EXPECT_TRUE(db_->TableExists("ORV_TIPOS"));
  EXPECT_FALSE(db_->TableExists("NO_SUCH_TABLE"));
}

TEST_P(DatabaseTest, NamesTheDriverAsTheSuiteDoes) {
  EXPECT_EQ(db_->DriverId(), GetParam() == Engine::SQLite ? "SQLITE" : "PG");
  EXPECT_FALSE(db_->DatabaseName().isEmpty());
  EXPECT_FALSE(db_->ServerName().isEmpty());
}

TEST_P(DatabaseTest, OpensTheConnectionAgainWhenTheServerDroppedIt) {
  if (GetParam() != Engine::PostgreSQL) GTEST_SKIP() << "an embedded database never drops";
  InsertKinds(1, "uno");
  auto q = db_->Prepare("SELECT NOM_VARI FROM ORV_TIPOS WHERE COD_TIPO = :C");
  q->SetParam("C", 1);
  q->Execute();
  const Variant pid = db_->SelectValue("SELECT pg_backend_pid()");
  database_->Connect()->SelectValue("SELECT pg_terminate_backend(:P)", {{"P", pid}});
  try {
    db_->SelectValue("SELECT 1");
  } catch (const SqlError& e) {
    EXPECT_EQ(e.GetReason(), SqlError::Reason::ConnectionLost) << e.what();
  }
  q->Execute();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->Value(0).ToString(), "uno");
}

TEST_P(DatabaseTest, ResetSessionLeavesNothingOfTheStatementsButPreparedQueries) {
  const bool pg = GetParam() == Engine::PostgreSQL;
  InsertKinds(1, "real");
  auto prepared = db_->Prepare("SELECT NOM_VARI FROM ORV_TIPOS WHERE COD_TIPO = :COD");
  db_->Execute("CREATE TEMP TABLE ORV_TIPOS AS SELECT * FROM ORV_TIPOS WHERE 1 = 0");
  db_->Execute(pg ? "SET DateStyle = 'ISO, MDY'" : "PRAGMA case_sensitive_like = OFF");
  db_->Execute(pg ? "SET search_path = pg_catalog" : "PRAGMA query_only = ON");
  ASSERT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), 0) << "the temporary table hides the real one";

  db_->ResetSession();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), 1);
  InsertKinds(2, "written");  // writable again
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DUAL WHERE 'a' LIKE 'A'"), 0);
  if (pg) {
    EXPECT_EQ(db_->SelectValue("SELECT CAST('01/02/2020' AS DATE) FROM DUAL").ToDateTime(),
              EncodeDate(2020, 2, 1));
    // the layer's prepared statements outlive the reset
    prepared->SetParam("COD", Variant::FromInt16(1));
    prepared->Execute();
    ASSERT_TRUE(prepared->Next());
    EXPECT_EQ(prepared->Value(0).ToString(), QStringLiteral("real"));
  }

  // a transaction begun by a statement of its own is rolled back
  db_->Execute("BEGIN");
  db_->Execute("DELETE FROM ORV_TIPOS");
  db_->ResetSession();
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ORV_TIPOS"), 2);
}

TEST_P(DatabaseTest, SqliteRefusesToWriteOtherDatabaseFiles) {
  if (GetParam() != Engine::SQLite) GTEST_SKIP() << "SQLite only";
  const QString file =
      QFileInfo(database_->Url().mid(7)).absolutePath() + QStringLiteral("/otra.db");
  for (const QString& sql : {QStringLiteral("ATTACH DATABASE '%1' AS otra").arg(file),
                             QStringLiteral("VACUUM INTO '%1'").arg(file)}) {
    EXPECT_THROW(db_->Execute(sql), SqlError) << sql.toStdString();
  }
  EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

TEST(ConnectionTest, RefusesUnknownUrlsAndHidesPasswords) {
  EXPECT_THROW(Connection::Open("mysql://x"), SqlError);
  EXPECT_THROW(Connection::Open("sqlite:/no/such/folder/x.db"), SqlError);
  EXPECT_EQ(Connection::RedactUrl("postgresql://orvane:secreto@db.local:5432/nomina"),
            "postgresql://orvane:***@db.local:5432/nomina");
  EXPECT_FALSE(Connection::RedactUrl("postgresql://db/x?password=secreto").contains("secreto"));
}

}  // namespace
}  // namespace orvane::db
