// Login, permissions and the session methods of the real server, on every test engine.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

// Each test starts its own server, because tests change passwords, stop the server or read its
// whole log. A test opens a connection with Connect(), sends ProgramLogin through Login(), and
// then calls other methods on the same connection, which carries the login.
class LoginTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  static void SetUpTestSuite() {}
  void SetUp() override {
    server_ = std::make_unique<TestServer>(test::TestServerOptions{GetParam(), true, {}});
  }

  // Connects without logging in, so a test can look at the state before a login or try several
  // logins on one connection.
  std::unique_ptr<rpc::DcomConnection> Connect() {
    auto c = std::make_unique<rpc::DcomConnection>();
    c->SetComputerName(server_->Endpoint());
    c->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
    c->SetConnected(true);
    return c;
  }

  // The result stays -1 until a call has answered, so it cannot be mistaken for success (0) or a
  // refusal (1).
  struct Answer {
    int result = -1;
    Variant answer;
    QString error;
  };
  static Answer Login(rpc::DcomConnection& c, const QString& user, const QString& password,
                      int company = 1, const QString& alias = QStringLiteral("ORVANE"),
                      const QString& program = QStringLiteral("ZPelcora")) {
    // ProgramLogin reads its data by position, so the order of these eight elements is fixed. The
    // call writes back into answer and error, which are read after it.
    Variant data{Variant(alias),
                 Variant(user),
                 Variant(password),
                 Variant(QStringLiteral("D")),
                 Variant::FromInt32(company),
                 Variant(program),
                 Variant(QStringLiteral("10.0.0.7")),
                 Variant(QStringLiteral("DCOM"))};
    Variant answer = Variant::EmptyArray(), error = QString();
    Answer a;
    a.result = c.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt();
    a.answer = answer;
    a.error = error.ToString();
    return a;
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(LoginTest, GoodLoginAnswersEveryElement) {
  auto c = Connect();
  // The user name is in lower case and still accepted; company 2 is what the permission text below
  // begins with.
  const Answer a = Login(*c, QStringLiteral("admin"), TestServer::DemoPassword(), 2);
  ASSERT_EQ(a.result, 0) << a.error.toStdString();
  const Variant& r = a.answer;
  // An assertion that ends the test, since the checks below index up to element 15.
  ASSERT_EQ(r.Count(), 16);
  EXPECT_EQ(r[0].ToString(),
            GetParam() == db::Engine::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("PG"));
  EXPECT_FALSE(r[1].ToString().isEmpty());
  EXPECT_FALSE(r[4].ToBool());
  EXPECT_TRUE(r[6].ToBool());
  // The company numbers and, in the next element, their names are two comma-separated lists in the
  // same order: 1 goes with the first name and 2 with the second.
  EXPECT_EQ(r[7].ToString(), QStringLiteral("1,2"));
  EXPECT_EQ(r[8].ToString(), QStringLiteral("Orvane Demostración S.A.,Nexamark Servicios Ltda."));
  EXPECT_FALSE(r[9].ToString().isEmpty());
  EXPECT_EQ(r[11].ToString(), QStringLiteral("2DSS"));
  EXPECT_GT(r[12].ToInt(), 0);
  EXPECT_EQ(r[13].ToString(), QStringLiteral("dd/MM/yyyy"));
  EXPECT_GE(r[14].ToInt(), 1);
  EXPECT_EQ(r[15].Type(), VarType::Boolean);

  // each login is a new session
  auto other = Connect();
  const Answer b = Login(*other, QStringLiteral("ADMIN"), TestServer::DemoPassword());
  EXPECT_GT(b.answer[12].ToInt(), r[12].ToInt());

  // after the login the rest of the server opens up
  Variant request{Variant("&Ping")}, response = Variant::EmptyArray();
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("Generic"), {request, response}).ToInt(), 0);
  ASSERT_EQ(response.Count(), 4);
  EXPECT_TRUE(response[0].ToString().startsWith(QStringLiteral("orvane-appserver ")));
  EXPECT_EQ(response[1].ToString(), QStringLiteral("orvane-appserver"));
  EXPECT_EQ(response[3].Type(), VarType::Date);

  Variant unknown{Variant("&NoExiste"), Variant(5)};
  // An unknown function is answered with result 1 and a text in element 0 that names it; it does
  // not throw as a refused method does.
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("Generic"), {unknown, response}).ToInt(), 1);
  EXPECT_EQ(response[0].ToString(),
            QStringLiteral("Función remota desconocida en el servidor: '&NoExiste'"));
}

TEST_P(LoginTest, PermissionTextOfEachLetter) {
  struct Case {
    const char* user;
    int company;
    const char* permission;
  } cases[] = {{"AUDITOR", 1, "1ASN"},
               {"CONSULTA", 1, "1CSS"},
               {"NOMINA", 2, "2CNS"},
               {"ADMIN", 1, "1DSS"},
               {"CONSULTA", 2, ""}};
  // The text begins with the number of the company asked for. CONSULTA has no permission text in
  // company 2, yet the login itself succeeds with 0, so a caller has to look at element 11 too.
  for (const Case& k : cases) {
    // A connection for each case, so that no login replaces the one before it.
    auto c = Connect();
    const Answer a = Login(*c, QString::fromLatin1(k.user), TestServer::DemoPassword(), k.company);
    ASSERT_EQ(a.result, 0) << k.user;
    EXPECT_EQ(a.answer[11].ToString(), QLatin1String(k.permission)) << k.user;
  }
}

TEST_P(LoginTest, RefusedLogins) {
  auto c = Connect();
  const Answer wrongPassword = Login(*c, QStringLiteral("ADMIN"), QStringLiteral("nope"));
  const Answer unknownUser = Login(*c, QStringLiteral("NADIE"), TestServer::DemoPassword());
  EXPECT_EQ(wrongPassword.result, 1);
  EXPECT_EQ(unknownUser.result, 1);
  EXPECT_EQ(wrongPassword.error, QStringLiteral("Usuario o contraseña no válidos"));
  EXPECT_EQ(unknownUser.error, wrongPassword.error) << "nothing tells which one was wrong";

  const Answer alias =
      Login(*c, QStringLiteral("ADMIN"), TestServer::DemoPassword(), 1, QStringLiteral("OTRA"));
  EXPECT_EQ(alias.result, 1);
  EXPECT_EQ(alias.error, QStringLiteral("Alias de conexión desconocido en el servidor: OTRA"));
  const Answer program = Login(*c, QStringLiteral("ADMIN"), TestServer::DemoPassword(), 1,
                               QStringLiteral("ORVANE"), QStringLiteral("ZNoExiste"));
  EXPECT_EQ(program.result, 1);

  // Two elements where a login has eight. The server must answer with a result and an error text
  // and not fail on the missing ones.
  Variant shortData{Variant("ORVANE"), Variant("ADMIN")}, answer, error;
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("ProgramLogin"), {shortData, answer, error}).ToInt(),
            1);
  EXPECT_FALSE(error.ToString().isEmpty());

  // none of that logged anyone in
  Variant company{Variant(1)};
  // AsignaEmpresa serves as a probe here: it throws on a connection that has no login.
  EXPECT_THROW(c->AppServer().Call(QStringLiteral("AsignaEmpresa"), {company}), Exception);

  // a refused login after a good one ends the good one
  ASSERT_EQ(Login(*c, QStringLiteral("ADMIN"), TestServer::DemoPassword()).result, 0);
  // On the same connection, so the refused login has to clear the state that the good one left.
  EXPECT_EQ(Login(*c, QStringLiteral("ADMIN"), QStringLiteral("nope")).result, 1);
  EXPECT_THROW(c->AppServer().Call(QStringLiteral("AsignaEmpresa"), {company}), Exception);

  // the password never reaches the log
  server_->Process().Stop();
  // The server has been stopped first, so the log is complete when it is searched.
  EXPECT_FALSE(server_->Process().Log().contains(TestServer::DemoPassword()));
  // Shows that the log was really captured; the search for the password would pass on an empty one
  // as well.
  EXPECT_TRUE(server_->Process().Log().contains(QStringLiteral("login refused")));
}

TEST_P(LoginTest, BlockedUserAndUserWithoutCompanies) {
  auto c = Connect();
  const Answer blocked = Login(*c, QStringLiteral("BLOQUEADO"), TestServer::DemoPassword());
  // The login of a blocked user returns 0, like a good one. The block shows in element 4, with its
  // message in element 3, so a client must not go by the result alone.
  ASSERT_EQ(blocked.result, 0);
  EXPECT_TRUE(blocked.answer[4].ToBool());
  EXPECT_EQ(
      blocked.answer[3].ToString(),
      QStringLiteral("Su usuario está bloqueado. Comuníquese con el administrador de Orvane."));
  Variant company{Variant(1)};
  EXPECT_THROW(c->AppServer().Call(QStringLiteral("AsignaEmpresa"), {company}), Exception)
      << "a blocked user is not logged in";

  auto d = Connect();
  const Answer none = Login(*d, QStringLiteral("SINEMPRESA"), TestServer::DemoPassword());
  ASSERT_EQ(none.result, 0);
  // Element 6 is true for ADMIN, who has two companies, and false here, where the list in element
  // 7 is empty.
  EXPECT_FALSE(none.answer[6].ToBool());
  EXPECT_EQ(none.answer[7].ToString(), QString());
}

TEST_P(LoginTest, CompanyAndExit) {
  auto c = Connect();
  ASSERT_EQ(Login(*c, QStringLiteral("NOMINA"), TestServer::DemoPassword()).result, 0);
  // The two numbers are passed as different variant types on purpose or not, but both must be read
  // as a company: 2 is accepted and 3 is refused by its number.
  Variant two{Variant::FromInt16(2)}, three{Variant(3)};
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("AsignaEmpresa"), {two}).ToInt(), 0);
  // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE covers the
  // case where nothing is thrown.
  try {
    c->AppServer().Call(QStringLiteral("AsignaEmpresa"), {three});
    ADD_FAILURE() << "company 3 accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("El usuario NOMINA no tiene permiso para la empresa 3"));
  }
  Variant program(QStringLiteral("ZPelcora"));
  EXPECT_TRUE(c->AppServer().Call(QStringLiteral("ActualizarSalidas"), {program}).IsEmpty());

  // A worker thread's login: nine elements, the last one "N".
  auto worker = Connect();
  // Built by hand because Login() sends eight elements and has no place for the ninth. The
  // permission text checked below ends in N for this login.
  Variant data{Variant("ORVANE"),   Variant("NOMINA"),     Variant(TestServer::DemoPassword()),
               Variant("C"),        Variant::FromInt32(1), Variant("ZPelcora"),
               Variant("10.0.0.7"), Variant("DCOM"),       Variant("N")};
  Variant answer = Variant::EmptyArray(), error = QString();
  EXPECT_EQ(worker->AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(),
            0)
      << error.ToString().toStdString();
  EXPECT_EQ(answer[11].ToString(), QStringLiteral("1CSN"));
}

TEST_P(LoginTest, SetPasswordAndTheListeningRule) {
  // Runs the server program to its end with the given input and returns its exit code and error
  // output. Closing the input lets a program that reads a password see where it ends.
  auto run = [&](const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(test::BinDir() + QStringLiteral("/orvane-appserver"), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
  };
  // Changes the password in the database while the first server is running on it. The name is
  // given in lower case and must still find NOMINA.
  const auto changed = run({QStringLiteral("--db"), server_->DatabaseUrl(),
                            QStringLiteral("--set-password"), QStringLiteral("nomina")},
                           "otra-clave\n");
  EXPECT_EQ(changed.first, 0) << changed.second.toStdString();
  auto c = Connect();
  // The running server must refuse the old password and take the new one without a restart, so it
  // may not keep an earlier copy of the password data.
  EXPECT_EQ(Login(*c, QStringLiteral("NOMINA"), TestServer::DemoPassword()).result, 1);
  EXPECT_EQ(Login(*c, QStringLiteral("NOMINA"), QStringLiteral("otra-clave")).result, 0);
  // A user that does not exist ends the program with code 2, so a mistyped name is not taken for a
  // change made.
  EXPECT_EQ(run({QStringLiteral("--db"), server_->DatabaseUrl(), QStringLiteral("--set-password"),
                 QStringLiteral("NADIE")},
                "x\n")
                .first,
            2);

  const auto open =
      run(server_->WithClientLogin({QStringLiteral("--db"), server_->DatabaseUrl(),
                                    QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")}),
          {});
  EXPECT_EQ(open.first, 2);
  EXPECT_TRUE(open.second.contains(QStringLiteral("without TLS"))) << open.second.toStdString();
}

// Clients' statements on PostgreSQL run under a login of their own, which must not reach the
// password hashes: without one the server does not start.
TEST_P(LoginTest, PostgresServerNeedsASoundClientLogin) {
  if (GetParam() != db::Engine::PostgreSQL) GTEST_SKIP() << "PostgreSQL's logins";
  QTemporaryDir dir;
  // The login that the server itself uses on the database, taken from the URL.
  const QString owner = QUrl(server_->DatabaseUrl()).userName();
  // Three settings that must be refused: none at all, the database owner's own login, which would
  // separate nothing, and a text that is not accepted as a name.
  for (const QString& settings : {QString(), QStringLiteral("pg_client_user=") + owner,
                                  QStringLiteral("pg_client_user=Not-A-Name")}) {
    const QString config = dir.filePath(QStringLiteral("server.ini"));
    QFile f(config);
    // The same file is written again on each pass; Truncate removes the setting of the pass
    // before.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[server]\n%1\n").arg(settings).toUtf8());
    f.close();
    QProcess p;
    p.start(test::BinDir() + QStringLiteral("/orvane-appserver"),
            {QStringLiteral("--db"), server_->DatabaseUrl(), QStringLiteral("--config"), config});
    // A server that accepted the setting would go on running, so the wait would end after 60
    // seconds and fail the test.
    ASSERT_TRUE(p.waitForFinished(60000)) << settings.toStdString();
    const QString error = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 2) << settings.toStdString();
    // The error must name the setting, so that whoever starts the server knows what to correct.
    EXPECT_TRUE(error.contains(QStringLiteral("pg_client_user"))) << error.toStdString();
  }
}

// Runs the tests above once for each engine from TestEngines(); the PostgreSQL test skips itself
// on the others.
INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
