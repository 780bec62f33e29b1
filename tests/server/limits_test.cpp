// What a client can make the server do: where it listens, what it writes to its log and its
// files, and how far one client can hold the server or its database from the others.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/rpc/dcom_connection.h"
#include "platform/rpc/row_codec.h"
#include "platform/rtl/exception.h"
#include "proto/orvane.grpc.pb.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

struct ProgramRun {
  int code = -1;
  QString out, err;
};

ProgramRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                      int milliseconds = 60000) {
  QProcess p;
  p.start(test::BinDir() + QLatin1Char('/') + program, args);
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(milliseconds)) {
    p.kill();
    p.waitForFinished();
    return {-2, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

std::unique_ptr<wire::AppServer::Stub> Stub(const QString& endpoint) {
  return wire::AppServer::NewStub(
      grpc::CreateChannel(endpoint.toStdString(), grpc::InsecureChannelCredentials()));
}

class LimitsTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override { server_ = std::make_unique<test::TestServer>(Options()); }
  virtual test::TestServerOptions Options() const { return {GetParam(), true, {}}; }

  std::unique_ptr<test::TestServer> server_;
};

TEST_P(LimitsTest, ListeningTakesOnlyLoopbackOrTlsAndAPortOfItsOwn) {
  // Spelt like loopback, but another computer's name: not without TLS.
  const ProgramRun named = RunProgram(
      QStringLiteral("orvane-appserver"),
      server_->WithClientLogin({QStringLiteral("--db"), server_->DatabaseUrl(),
                                QStringLiteral("--listen"), QStringLiteral("127.lan.example:0")}));
  EXPECT_EQ(named.code, 2) << named.err.toStdString();
  EXPECT_TRUE(named.err.contains(QStringLiteral("without TLS"))) << named.err.toStdString();

  // The port of the running server is not shared with a second one, nor with a bridge.
  const QString taken = QStringLiteral("127.0.0.1:%1").arg(server_->Port());
  const ProgramRun second =
      RunProgram(QStringLiteral("orvane-appserver"),
                 server_->WithClientLogin({QStringLiteral("--db"), server_->DatabaseUrl(),
                                           QStringLiteral("--listen"), taken}),
                 {}, 20000);
  EXPECT_EQ(second.code, 1) << second.err.toStdString();
  EXPECT_TRUE(second.err.contains(QStringLiteral("cannot listen"))) << second.err.toStdString();
  const ProgramRun bridge =
      RunProgram(QStringLiteral("orvane-bridge"), {QStringLiteral("--listen"), taken}, {}, 20000);
  EXPECT_EQ(bridge.code, 1) << bridge.err.toStdString();

  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  EXPECT_EQ(c.ProviderOpenAll({QStringLiteral("DtsPQbe"), QStringLiteral("SELECT 1 FROM DUAL"), {}})
                .rows.size(),
            1u)
      << "the first server still has its clients";
}

TEST_P(LimitsTest, ClientValuesCannotForgeLogLines) {
  const std::string forged = "orvane.server: user 'ADMIN' logged in to ZPelcora (session 1)";
  auto stub = Stub(server_->Endpoint());
  grpc::ClientContext context;
  wire::ConnectRequest request;
  request.set_program_id("ZPelcora.ZPelcoraDmr");
  request.set_client_computer("pc\n" + forged + "\r\n\x1b[2K");
  wire::ConnectReply reply;
  ASSERT_TRUE(stub->Connect(&context, request, &reply).ok());

  rpc::DcomConnection c;
  c.SetComputerName(server_->Endpoint());
  c.SetServerName(QStringLiteral("ZPelcora.ZPelcoraDmr"));
  Variant data{
      Variant("ORVANE"),     Variant(QStringLiteral("NADIE\n") + QString::fromStdString(forged)),
      Variant("x"),          Variant("D"),
      Variant::FromInt32(1), Variant("ZPelcora"),
      Variant("127.0.0.1"),  Variant("DCOM")};
  Variant answer, error;
  EXPECT_EQ(c.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(), 1);

  const QStringList lines = server_->Process().Log().split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    EXPECT_FALSE(line.startsWith(QString::fromStdString(forged))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\x1b'))) << line.toStdString();
  }
  EXPECT_TRUE(
      server_->Process().Log().contains(QStringLiteral("pc\\n") + QString::fromStdString(forged)))
      << "written escaped, on the line of its own message";
}

TEST_P(LimitsTest, TheServersFilesAreItsUsersAlone) {
  if (GetParam() != db::Engine::SQLite) GTEST_SKIP() << "PostgreSQL keeps its own files";
  const QString file = server_->DatabaseUrl().mid(QStringLiteral("sqlite:").size());
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);  // the journal files are there
  int seen = 0;
  QDirIterator it(QFileInfo(file).absolutePath(),
                  QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    EXPECT_EQ(st.st_mode & 077, 0u) << path.toStdString() << " mode " << std::oct << st.st_mode;
    ++seen;
  }
  EXPECT_GE(seen, 3) << "the database, its journal and the report folders";
}

INSTANTIATE_TEST_SUITE_P(Engines, LimitsTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// A server that speaks only TLS on this computer is reached through "localhost", under the name
// its certificate gives.
TEST(LocalTlsTest, LocalClientsReachATlsServerThroughLocalhost) {
  QTemporaryDir dir;
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost")});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  test::TestServer server({db::Engine::SQLite,
                           true,
                           {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key}});
  const ProgramRun ping = RunProgram(
      QStringLiteral("orvane-cli"),
      {QStringLiteral("--tls-ca"), cert, QStringLiteral("--server"),
       QStringLiteral("localhost:%1").arg(server.Port()), QStringLiteral("--user"),
       QStringLiteral("ADMIN"), QStringLiteral("--password-stdin"), QStringLiteral("ping")},
      (test::TestServer::DemoPassword() + QLatin1Char('\n')).toUtf8());
  EXPECT_EQ(ping.code, 0) << ping.err.toStdString();
  EXPECT_TRUE(ping.out.contains(QStringLiteral("orvane-appserver"))) << ping.out.toStdString();
}

}  // namespace
}  // namespace orvane
