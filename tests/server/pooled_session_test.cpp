// What one client's statements leave in a pooled database connection never reaches the next
// call: temporary tables that would hide the suite's own, settings, an open transaction.

#include <gtest/gtest.h>

#include <QFile>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "secrets.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

class PooledSessionTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>(test::TestServerOptions{GetParam(), true, {}});
    test::LoginAs(admin_, *server_);
  }

  // Runs a statement as ADMIN; the server handles one call at a time here, so the next call
  // takes the same pooled connection. False when it was refused.
  bool TryRun(const QString& sql, VariantList values = {}) {
    VariantList data{Variant(sql)};
    data.insert(data.end(), values.begin(), values.end());
    Variant in(std::move(data)), out = Variant::EmptyArray(), error = QString();
    return admin_.AppServer().Call(QStringLiteral("EjecutarSQL"), {in, out, error}).ToInt() == 1;
  }

  struct Login {
    int result = -1;
    Variant answer;
    QString error;
  };
  Login LogIn(rpc::DcomConnection& c, const QString& user, const QString& password, int company) {
    c.SetComputerName(server_->Endpoint());
    c.SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
    c.SetConnected(true);
    Variant data{
        Variant("ORVANE"),           Variant(user),       Variant(password),   Variant("D"),
        Variant::FromInt32(company), Variant("ZPelcora"), Variant("10.0.0.8"), Variant("DCOM")};
    Variant answer = Variant::EmptyArray(), error = QString();
    Login l;
    l.result = c.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt();
    l.answer = answer;
    l.error = error.ToString();
    return l;
  }

  bool IsPostgres() const { return GetParam() == db::Engine::PostgreSQL; }

  std::unique_ptr<TestServer> server_;
  rpc::DcomConnection admin_;
};

TEST_P(PooledSessionTest, PlantedTemporaryTablesDoNotReachOtherLogins) {
  // A user of its own with a password the client knows, and company 2 for CONSULTA, who has no
  // permission there; each planted with the copy that would hide the real table. SQLite refuses
  // them; PostgreSQL makes them, searched after the real tables, and drops them with the call.
  TryRun(QStringLiteral("CREATE TEMP TABLE GN_USUAR AS SELECT * FROM GN_USUAR UNION ALL SELECT "
                        "'INTRUSO', 'Intruso', :H, 'D', 'N', NULL, NULL, NULL, NULL, NULL, NULL"),
         {Variant(server::HashPassword(QStringLiteral("plantada")))});
  TryRun(
      QStringLiteral("CREATE TEMP TABLE GN_UEMPR AS SELECT * FROM GN_UEMPR UNION ALL SELECT "
                     "'CONSULTA', 2, 'D', 'S', 'S', NULL, NULL, NULL UNION ALL SELECT "
                     "'INTRUSO', 1, 'D', 'S', 'S', NULL, NULL, NULL"));

  rpc::DcomConnection intruder;
  EXPECT_EQ(LogIn(intruder, QStringLiteral("INTRUSO"), QStringLiteral("plantada"), 1).result, 1);

  rpc::DcomConnection consulta;
  const Login l = LogIn(consulta, QStringLiteral("CONSULTA"), TestServer::DemoPassword(), 2);
  ASSERT_EQ(l.result, 0) << l.error.toStdString();
  EXPECT_EQ(l.answer[11].ToString(), QString()) << "no permission for company 2";
  EXPECT_EQ(l.answer[7].ToString(), QStringLiteral("1"));
  Variant two{Variant(2)};
  EXPECT_THROW(consulta.AppServer().Call(QStringLiteral("AsignaEmpresa"), {two}), Exception);
}

TEST_P(PooledSessionTest, SettingsAndTransactionsEndWithTheCall) {
  // Each would make the next login on the connection fail, or run it inside the client's
  // transaction; set_config changes a setting without a SET.
  using Statements = std::vector<const char*>;
  const std::vector<Statements> cases =
      IsPostgres() ? std::vector<Statements>{{"SET search_path = pg_catalog"},
                                             {"SELECT pg_catalog.set_config('search_path', "
                                              "'pg_catalog', false)"},
                                             {"SET default_transaction_read_only = on"},
                                             {"BEGIN", "SELECT 1 / 0"}}
                   : std::vector<Statements>{{"PRAGMA query_only = ON"}};
  for (const Statements& statements : cases) {
    SCOPED_TRACE(statements.front());
    for (const char* sql : statements) {
      Variant in{Variant(sql)}, out = Variant::EmptyArray(), error = QString();
      admin_.AppServer().Call(QStringLiteral("EjecutarSQL"), {in, out, error});
    }
    rpc::DcomConnection other;
    const Login l = LogIn(other, QStringLiteral("NOMINA"), TestServer::DemoPassword(), 2);
    ASSERT_EQ(l.result, 0) << l.error.toStdString();
    EXPECT_EQ(l.answer[11].ToString(), QStringLiteral("2CNS"));
  }
}

TEST_P(PooledSessionTest, AttachIsRefused) {
  if (IsPostgres()) GTEST_SKIP() << "SQLite only";
  const QString file = server_->Folder() + QStringLiteral("/otra.db");
  Variant in{Variant(QStringLiteral("ATTACH DATABASE '%1' AS otra").arg(file))};
  Variant out = Variant::EmptyArray(), error = QString();
  EXPECT_EQ(admin_.AppServer().Call(QStringLiteral("EjecutarSQL"), {in, out, error}).ToInt(), 0);
  EXPECT_FALSE(error.ToString().isEmpty());
  EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Engines, PooledSessionTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
