// What a logged-in client may read and change, as the database engine holds it to the user's
// rights however the statement is written; and the administration that moved to the server's
// own commands.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "costs_selection.h"
#include "platform/db/database.h"
#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

class TrustBoundaryTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    // Report folders of this server's own, apart from other test programs' on PostgreSQL.
    const QString config = dir_.filePath(QStringLiteral("server.ini"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[server]\ndata_dir=" + QFile::encodeName(dir_.path()) + "\n");
    f.close();
    server_ = std::make_unique<TestServer>(
        test::TestServerOptions{GetParam(), true, {QStringLiteral("--config"), config}});
  }

  bool IsPostgres() const { return GetParam() == db::Engine::PostgreSQL; }

  // The answer of a login to company 1, or null when it was refused.
  std::unique_ptr<rpc::DcomConnection> LogIn(const QString& user, Variant* answer = nullptr,
                                             const QString& password = TestServer::DemoPassword()) {
    auto c = std::make_unique<rpc::DcomConnection>();
    c->SetComputerName(server_->Endpoint());
    c->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
    Variant data{Variant("ORVANE"),     Variant(user),       Variant(password),    Variant("D"),
                 Variant::FromInt32(1), Variant("ZPelcora"), Variant("127.0.0.1"), Variant("DCOM")};
    Variant out = Variant::EmptyArray(), error = QString();
    if (c->AppServer().Call(QStringLiteral("ProgramLogin"), {data, out, error}).ToInt() != 0) {
      return nullptr;
    }
    if (answer) *answer = out;
    return c;
  }

  // EjecutarSQL: the rows it changed, or -1 when refused.
  static long long Exec(rpc::DcomConnection& c, const QString& sql) {
    Variant in{Variant(sql)}, out = Variant::EmptyArray(), error = QString();
    if (c.AppServer().Call(QStringLiteral("EjecutarSQL"), {in, out, error}).ToInt() != 1) {
      return -1;
    }
    return out[0].ToInt64();
  }

  // The distinct first-column values a statement gives the user; {"refused"} when refused.
  static QSet<QString> Values(rpc::DcomConnection& c, const QString& sql) {
    QSet<QString> values;
    try {
      for (const VariantList& row :
           c.ProviderOpenAll({QStringLiteral("DtsPTemporal"), sql, {}}).rows) {
        values.insert(row[0].ToString().trimmed());
      }
    } catch (const Exception&) {
      return {QStringLiteral("refused")};
    }
    return values;
  }

  QStringList Owner(const QString& sql) {
    auto db = db::Connection::Open(server_->DatabaseUrl());
    QStringList values;
    auto q = db->Select(sql);
    while (q->Next()) values << q->Value(0).ToString().trimmed();
    return values;
  }

  QTemporaryDir dir_;
  std::unique_ptr<TestServer> server_;
};

// The demo rights: ADMIN D in 1 and 2; AUDITOR A in 1 and 2; CONSULTA C with the run flag in 1;
// NOMINA C without it in 1, with it in 2; SINEMPRESA none.
struct UserCase {
  const char* user;
  QSet<QString> reads;
  QSet<QString> changes;
};

const std::vector<UserCase>& Users() {
  static const std::vector<UserCase> users = {
      {"ADMIN", {"1", "2"}, {"1", "2"}}, {"AUDITOR", {"1", "2"}, {}}, {"CONSULTA", {"1"}, {"1"}},
      {"NOMINA", {"1", "2"}, {"2"}},     {"SINEMPRESA", {}, {}},
  };
  return users;
}

TEST_P(TrustBoundaryTest, EachUserReadsTheCompaniesOfItsRights) {
  // An explicit schema is refused on SQLite and held to the same rows on PostgreSQL.
  const QString schema = IsPostgres() ? QStringLiteral("orvane.") : QStringLiteral("main.");
  const QStringList reads = {
      QStringLiteral("SELECT COD_EMPR FROM BI_EMPLE"),
      QStringLiteral("SELECT COD_EMPR FROM NM_DNCMO WHERE VAL_TRAN >= 0"),
      QStringLiteral("WITH E AS (SELECT COD_EMPR FROM NM_CONTR) SELECT COD_EMPR FROM E"),
      QStringLiteral("SELECT X.COD_EMPR FROM (SELECT COD_EMPR FROM BI_EMPLE) X"),
      QStringLiteral("SELECT B.COD_EMPR FROM NM_CONTR A JOIN BI_EMPLE B ON A.COD_EMPR = B.COD_EMPR "
                     "AND A.COD_EMPL = B.COD_EMPL"),
      QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (SELECT COD_EMPR FROM "
                     "GN_UEMPR)"),
      QStringLiteral("SELECT COD_EMPR FROM GN_PAKAC"),
  };
  for (const UserCase& u : Users()) {
    SCOPED_TRACE(u.user);
    auto c = LogIn(QString::fromLatin1(u.user));
    ASSERT_TRUE(c);
    for (const QString& sql : reads) EXPECT_EQ(Values(*c, sql), u.reads) << sql.toStdString();
    const QSet<QString> qualified =
        Values(*c, QStringLiteral("SELECT COD_EMPR FROM %1BI_EMPLE").arg(schema));
    EXPECT_EQ(qualified, IsPostgres() ? u.reads : QSet<QString>{QStringLiteral("refused")});
  }
}

TEST_P(TrustBoundaryTest, EachUserChangesOnlyWhereItMayRunProcesses) {
  for (const UserCase& u : Users()) {
    SCOPED_TRACE(u.user);
    auto c = LogIn(QString::fromLatin1(u.user));
    ASSERT_TRUE(c);
    const QString user = QString::fromLatin1(u.user).left(8);
    Exec(*c, QStringLiteral("UPDATE BI_EMPLE SET TEL_EMPL = '%1'").arg(user));
    Exec(*c, QStringLiteral("WITH Q AS (SELECT 1) UPDATE NM_CONTR SET COD_CARG = '%1'").arg(user));
    // a row into a company it may not change, or moved into one, is refused
    EXPECT_EQ(Exec(*c, QStringLiteral("INSERT INTO PE_CONFI (COD_EMPR, NRO_DPGD) VALUES (3, 1)")),
              -1);
    EXPECT_EQ(Exec(*c, QStringLiteral("UPDATE PE_CONFI SET COD_EMPR = 9")),
              u.changes.empty() ? 0 : -1);
    const QStringList changed = Owner(
        QStringLiteral("SELECT DISTINCT COD_EMPR FROM BI_EMPLE WHERE TEL_EMPL = '%1'").arg(user));
    EXPECT_EQ(QSet<QString>(changed.begin(), changed.end()), u.changes);
    const QStringList contracts = Owner(
        QStringLiteral("SELECT DISTINCT COD_EMPR FROM NM_CONTR WHERE COD_CARG = '%1'").arg(user));
    EXPECT_EQ(QSet<QString>(contracts.begin(), contracts.end()), u.changes);
  }
  EXPECT_EQ(Owner(QStringLiteral("SELECT COUNT(*) FROM PE_CONFI WHERE COD_EMPR > 2")),
            QStringList{QStringLiteral("0")});

  // changes applied by key, as the datasets send them: one row the user may change, one it only
  // reads
  auto nomina = LogIn(QStringLiteral("NOMINA"));
  ASSERT_TRUE(nomina);
  const Variant keep;
  const rpc::ApplyResult applied =
      nomina->ProviderApplyUpdates({QStringLiteral("DtsPTemporal"),
                                    QStringLiteral("SELECT COD_EMPR, NRO_DPGD FROM PE_CONFI"),
                                    {}},
                                   {{QStringLiteral("COD_EMPR"), QStringLiteral("NRO_DPGD")},
                                    {{rpc::ChangeKind::Modify,
                                      {Variant::FromInt16(2), Variant::FromInt16(0)},
                                      {keep, Variant::FromInt16(9)}},
                                     {rpc::ChangeKind::Modify,
                                      {Variant::FromInt16(1), Variant::FromInt16(5)},
                                      {keep, Variant::FromInt16(9)}}}},
                                   -1);
  EXPECT_EQ(applied.applied, 1);
  ASSERT_EQ(applied.errors.size(), 1u);
  EXPECT_EQ(applied.errors[0].row, 1);
  EXPECT_EQ(Owner(QStringLiteral("SELECT NRO_DPGD FROM PE_CONFI ORDER BY COD_EMPR")),
            (QStringList{QStringLiteral("5"), QStringLiteral("9")}));
}

TEST_P(TrustBoundaryTest, UsersRightsSessionsAndFoldersAreTheServersAlone) {
  auto auditor = LogIn(QStringLiteral("AUDITOR"));
  ASSERT_TRUE(auditor);
  const QString upsert =
      IsPostgres() ? QStringLiteral(
                         "WITH T AS (SELECT * FROM GN_USUAR WHERE COD_USUA = 'AUDITOR') INSERT "
                         "INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA) SELECT 'ADMIN', "
                         "NOM_USUA, 'D' FROM T ON CONFLICT (COD_USUA) DO UPDATE SET "
                         "MEN_BLOQ = 'x'")
                   : QStringLiteral(
                         "WITH T AS (SELECT * FROM GN_USUAR WHERE COD_USUA = 'AUDITOR') INSERT "
                         "OR REPLACE INTO GN_USUAR SELECT * FROM T");
  const QStringList refused = {
      upsert,
      QStringLiteral("UPDATE GN_UEMPR SET TIP_USUA = 'D', PER_EJEC = 'S'"),
      QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR, TIP_USUA, PER_CONS, PER_EJEC) "
                     "VALUES ('SINEMPRESA', 1, 'D', 'S', 'S')"),
      QStringLiteral("UPDATE GN_USUAR SET BLO_USUA = 'N'"),
      QStringLiteral("DELETE FROM GN_SESIO"),
      QStringLiteral("UPDATE GN_PAKAC SET ARC_PHAT = '/tmp'"),
      // nothing persistent is made, altered or dropped
      QStringLiteral("ALTER TABLE GN_USUAR RENAME TO GN_USUA2"),
      QStringLiteral("CREATE TABLE GN_COPIA (A INTEGER)"),
      QStringLiteral("CREATE VIEW GN_VISTA AS SELECT COD_USUA FROM GN_USUAR"),
      QStringLiteral("CREATE INDEX GN_USUAR_X ON GN_USUAR (NOM_USUA)"),
      QStringLiteral("DROP TABLE GN_NOTAS"),
      IsPostgres() ? QStringLiteral("CREATE TRIGGER X AFTER INSERT ON GN_SESIO FOR EACH ROW "
                                    "EXECUTE FUNCTION orvane.orv_client_user()")
                   : QStringLiteral("CREATE TRIGGER X AFTER INSERT ON GN_SESIO BEGIN DELETE FROM "
                                    "GN_SESIO; END"),
  };
  for (const QString& sql : refused) {
    EXPECT_LE(Exec(*auditor, sql), 0) << sql.toStdString();
  }
  EXPECT_EQ(Owner(QStringLiteral("SELECT TIP_USUA || PER_EJEC FROM GN_UEMPR WHERE COD_USUA = "
                                 "'AUDITOR' ORDER BY COD_EMPR")),
            (QStringList{QStringLiteral("AN"), QStringLiteral("AN")}));
  EXPECT_EQ(Owner(QStringLiteral("SELECT BLO_USUA FROM GN_USUAR WHERE COD_USUA = 'BLOQUEADO'")),
            QStringList{QStringLiteral("S")});
  EXPECT_FALSE(Owner(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")).value(0).startsWith(u'0'));
  auto db = db::Connection::Open(server_->DatabaseUrl());
  EXPECT_TRUE(db->TableExists(QStringLiteral("GN_USUAR")));
  EXPECT_TRUE(db->TableExists(QStringLiteral("GN_NOTAS")));
  EXPECT_FALSE(db->TableExists(QStringLiteral("GN_COPIA")));
  EXPECT_TRUE(LogIn(QStringLiteral("ADMIN")));
  EXPECT_FALSE(LogIn(QStringLiteral("AUDITOR"), nullptr, QStringLiteral("x")));
}

TEST_P(TrustBoundaryTest, SqliteRefusesWhatCouldHarmTheServer) {
  if (IsPostgres()) GTEST_SKIP() << "SQLite's engine";
  auto admin = LogIn(QStringLiteral("ADMIN"));
  ASSERT_TRUE(admin);
  for (const char* sql : {"SELECT hex(fts3_tokenizer('simple'))",
                          "CREATE VIRTUAL TABLE T USING fts4(A, tokenize=simple)",
                          "SELECT load_extension('libc.so.6')", "PRAGMA writable_schema = ON",
                          "PRAGMA foreign_keys = OFF", "VACUUM INTO '/tmp/copia.db'"}) {
    EXPECT_EQ(Values(*admin, QString::fromLatin1(sql)), QSet<QString>{QStringLiteral("refused")})
        << sql;
  }
  EXPECT_EQ(Values(*admin, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")),
            QSet<QString>{QStringLiteral("2")});
}

TEST_P(TrustBoundaryTest, AWithThatWritesIsAWrite) {
  auto admin = LogIn(QStringLiteral("ADMIN"));
  ASSERT_TRUE(admin);
  EXPECT_THROW(admin->ProviderOpenAll({QStringLiteral("DtsPQbe"),
                                       QStringLiteral("WITH Q AS (SELECT 1) UPDATE GN_EMPRE SET "
                                                      "PAI_EMPR = 9 RETURNING COD_EMPR"),
                                       {}}),
               Exception);
  EXPECT_EQ(Owner(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE PAI_EMPR = 9")),
            QStringList{QStringLiteral("0")});
}

TEST_P(TrustBoundaryTest, AdministrationOnTheServersComputer) {
  auto admin = [&](const QStringList& args, const QByteArray& input = {}) {
    QString errors;
    const int code = test::RunAdmin(*server_, args, input, &errors);
    EXPECT_TRUE(code == 0 || !errors.isEmpty());
    return code;
  };
  EXPECT_EQ(admin({"--add-user", "nueva", "--name", "Nueva", "--type", "C"}, "clave-nueva\n"), 0);
  EXPECT_EQ(admin({"--add-user", "nueva", "--name", "Otra", "--type", "C"}, "x\n"), 2);
  Variant answer;
  ASSERT_TRUE(LogIn(QStringLiteral("NUEVA"), &answer, QStringLiteral("clave-nueva")));
  EXPECT_FALSE(answer[6].ToBool()) << "no companies yet";

  EXPECT_EQ(admin({"--grant", "nueva", "--company", "1", "--type", "C", "--run", "S"}), 0);
  EXPECT_EQ(admin({"--grant", "nueva", "--company", "5", "--type", "C"}), 2);
  EXPECT_EQ(admin({"--grant", "nueva", "--company", "1", "--type", "X"}), 2);
  auto nueva = LogIn(QStringLiteral("NUEVA"), &answer, QStringLiteral("clave-nueva"));
  ASSERT_TRUE(nueva);
  EXPECT_EQ(answer[11].ToString(), QStringLiteral("1CSS"));
  EXPECT_EQ(Values(*nueva, QStringLiteral("SELECT COD_EMPR FROM BI_EMPLE")),
            QSet<QString>{QStringLiteral("1")});

  EXPECT_EQ(admin({"--block-user", "nueva", "--message", "Bloqueada por la prueba"}), 0);
  ASSERT_TRUE(LogIn(QStringLiteral("NUEVA"), &answer, QStringLiteral("clave-nueva")));
  EXPECT_TRUE(answer[4].ToBool());
  EXPECT_EQ(answer[3].ToString(), QStringLiteral("Bloqueada por la prueba"));
  // the connection opened before the block reads nothing of the companies now
  EXPECT_TRUE(Values(*nueva, QStringLiteral("SELECT COD_EMPR FROM BI_EMPLE")).isEmpty());
  EXPECT_EQ(admin({"--unblock-user", "nueva"}), 0);
  EXPECT_EQ(Values(*nueva, QStringLiteral("SELECT COD_EMPR FROM BI_EMPLE")),
            QSet<QString>{QStringLiteral("1")});

  EXPECT_EQ(admin({"--revoke", "nueva", "--company", "1"}), 0);
  EXPECT_EQ(admin({"--revoke", "nueva", "--company", "1"}), 2);
  EXPECT_TRUE(Values(*nueva, QStringLiteral("SELECT COD_EMPR FROM BI_EMPLE")).isEmpty());
  EXPECT_EQ(admin({"--block-user", "nadie"}), 2);
  EXPECT_EQ(admin({"--set-password", "nueva", "--grant", "nueva"}, "x\n"), 2);
}

TEST_P(TrustBoundaryTest, AReportReplacesALinkAtItsNameInsteadOfFollowingIt) {
  auto admin = LogIn(QStringLiteral("ADMIN"));
  ASSERT_TRUE(admin);
  const QString folder =
      Owner(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC WHERE COD_EMPR = 1")).value(0);
  ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
  QTemporaryDir elsewhere;
  const QString victim = elsewhere.filePath(QStringLiteral("del-servidor.txt"));
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("original");
  }
  for (const char* format : {"PDF", "FP3", "XLSX"}) {
    SCOPED_TRACE(format);
    const QString path =
        QDir(folder).filePath(QStringLiteral("enlace.%1").arg(QLatin1String(format)));
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(victim, path));
    const VariantList params{"O", Variant::FromInt32(1), format,       path,
                             "1", "01/01/2025",          "31/03/2025", test::CostsSelection(1)};
    Variant array = Variant::NewArray(int(params.size()));
    for (size_t i = 0; i < params.size(); ++i) array[int(i)] = params[i];
    Variant out = Variant::EmptyArray(), error = QString();
    ASSERT_EQ(
        admin->AppServer().Call(QStringLiteral("GenerarReporte"), {array, out, error}).ToInt(), 0)
        << error.ToString().toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_GT(QFileInfo(path).size(), 0);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == "original") << "the report went through the link";
  }
  // nothing of the writing is left in the folder
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".orvane*")}, QDir::AllEntries | QDir::Hidden),
            QStringList());
}

INSTANTIATE_TEST_SUITE_P(Engines, TrustBoundaryTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
