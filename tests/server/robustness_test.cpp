// The server keeps serving through clients that vanish, many clients at once and statements
// that fail, and keeps what it committed; on every test engine.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <latch>
#include <thread>

#include "platform/rpc/dcom_connection.h"
#include "platform/rpc/row_codec.h"
#include "platform/rtl/exception.h"
#include "proto/orvane.grpc.pb.h"
#include "test_paths.h"
#include "test_server.h"

namespace orvane {
namespace {

using rpc::ChangeKind;

// A statement with many rows, so that a call is still streaming when its client goes.
const char kManyRows[] =
    "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 400000) "
    "SELECT I, 'fila número ' || I AS TEXTO FROM N";

class RobustnessTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<test::TestServer>(test::TestServerOptions{GetParam(), true, {}});
  }

  static rpc::ApplyResult AddNotes(rpc::DcomConnection& c, const char* form,
                                   std::vector<int> numbers) {
    // generic notes: every user's to read and write
    rpc::Delta delta{{QStringLiteral("FOR_NOTA"), QStringLiteral("RMT_NOTA"),
                      QStringLiteral("TEM_NOTA"), QStringLiteral("TIP_ALER")},
                     {}};
    for (int n : numbers) {
      delta.rows.push_back(
          {ChangeKind::Insert, {}, {Variant(form), Variant(n), Variant("nota"), Variant("G")}});
    }
    return c.ProviderApplyUpdates({QStringLiteral("DtsPGnNotas"), QString(), {}}, delta, -1);
  }

  std::unique_ptr<test::TestServer> server_;
};

TEST_P(RobustnessTest, ClientsThatGoAwayInTheMiddleOfACall) {
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);

  // More abandoned reads than the server has database connections: none of them keeps one.
  struct Walkaway : rpc::RowSink {
    void Fields(const std::vector<rpc::FieldDescriptor>&) override {}
    void Rows(rpc::RowReader&, int) override { throw Exception(QStringLiteral("enough")); }
  };
  for (int i = 0; i < 20; ++i) {
    Walkaway sink;
    EXPECT_THROW(
        c.ProviderOpen({QStringLiteral("DtsPTemporal"), QString::fromLatin1(kManyRows), {}}, sink),
        Exception);
  }

  // A client program killed while its rows stream.
  QProcess cli;
  cli.start(test::BinDir() + QStringLiteral("/orvane-cli"),
            {QStringLiteral("--server"), server_->Endpoint(), QStringLiteral("--user"),
             QStringLiteral("ADMIN"), QStringLiteral("--password-stdin"), QStringLiteral("query"),
             QStringLiteral("--format"), QStringLiteral("csv"), QString::fromLatin1(kManyRows)});
  cli.write((test::TestServer::DemoPassword() + QLatin1Char('\n')).toUtf8());
  cli.closeWriteChannel();
  ASSERT_TRUE(cli.waitForReadyRead(30000)) << "no rows came";
  cli.kill();
  cli.waitForFinished();

  // A delta whose client goes before its last message: nothing of it is applied.
  auto channel =
      grpc::CreateChannel(server_->Endpoint().toStdString(), grpc::InsecureChannelCredentials());
  auto stub = wire::AppServer::NewStub(channel);
  {
    grpc::ClientContext context;
    wire::ApplyUpdatesReply reply;
    auto writer = stub->ApplyUpdates(&context, &reply);
    wire::ApplyUpdatesRequest first;
    first.mutable_request()->set_connection_id(c.ConnectionId().toStdString());
    first.mutable_request()->set_provider("DtsPGnNotas");
    for (const char* f : {"FOR_NOTA", "RMT_NOTA", "TEM_NOTA"}) first.add_fields(f);
    first.set_max_errors(-1);
    rpc::RowWriter values(first.mutable_rows()->mutable_values()->mutable_data());
    for (int n = 1; n <= 3; ++n) {
      first.mutable_rows()->add_kinds(wire::CHANGE_INSERT);
      values.Write(Variant("Cortada"));
      values.Write(Variant(n));
      values.Write(Variant("a medias"));
    }
    values.Finish();
    first.mutable_rows()->mutable_values()->set_row_count(3);
    ASSERT_TRUE(writer->Write(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    context.TryCancel();
    EXPECT_FALSE(writer->Finish().ok());
  }

  EXPECT_EQ(test::CountNotes(c, "Cortada"), 0);
  EXPECT_TRUE(AddNotes(c, "Entera", {1, 2}).errors.empty());
  EXPECT_EQ(test::CountNotes(c, "Entera"), 2) << "and the server goes on serving";
}

TEST_P(RobustnessTest, FiftyConnectionsAtOnce) {
  constexpr int kClients = 50;
  std::atomic<int> failures{0};
  // Every client is connected before any logs in, so that the logins truly overlap (each takes a
  // session number).
  std::latch connected(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      rpc::DcomConnection c;
      try {
        c.SetComputerName(server_->Endpoint());
        c.SetServerName(QStringLiteral("ZPelcora.ZPelcoraDmr"));
        c.SetConnected(true);
      } catch (const Exception& e) {
        ++failures;
        ADD_FAILURE() << "client " << i << ": " << e.what();
      }
      connected.arrive_and_wait();
      if (!c.Connected()) return;
      try {
        Variant data{Variant("ORVANE"),
                     Variant(i % 2 ? "ADMIN" : "NOMINA"),
                     Variant(test::TestServer::DemoPassword()),
                     Variant("D"),
                     Variant::FromInt32(1),
                     Variant("ZPelcora"),
                     Variant("127.0.0.1"),
                     Variant("DCOM")};
        Variant answer, error;
        if (c.AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt() !=
            0) {
          throw Exception(error.ToString());
        }
        if (!AddNotes(c, "Concurrente", {i + 1}).errors.empty())
          throw Exception(QStringLiteral("refused"));
        const auto rows = c.ProviderOpenAll(
            {QStringLiteral("DtsPQbe"), QStringLiteral("SELECT * FROM GN_EMPRE"), {}});
        if (rows.rows.size() != 2) throw Exception(QStringLiteral("rows"));
      } catch (const Exception& e) {
        ++failures;
        ADD_FAILURE() << "client " << i << ": " << e.what();
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  rpc::DcomConnection c;
  test::LoginAs(c, *server_);
  EXPECT_EQ(test::CountNotes(c, "Concurrente"), kClients);
}

TEST_P(RobustnessTest, FailingStatementsLoseNothingCommitted) {
  {
    rpc::DcomConnection c;
    test::LoginAs(c, *server_);
    // the middle row repeats a key: the others are applied all the same
    const rpc::ApplyResult r = AddNotes(c, "Guardada", {1, 1, 2});
    EXPECT_EQ(r.applied, 2);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].row, 1);
    EXPECT_THROW(c.ProviderOpenAll(
                     {QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM NADA"), {}}),
                 DatabaseError);
    Variant in{Variant("DELETE FROM GN_NOTAS WHERE NO_EXISTE = 1")}, out, error;
    EXPECT_EQ(c.AppServer().Call(QStringLiteral("EjecutarSQL"), {in, out, error}).ToInt(), 0);
    EXPECT_EQ(test::CountNotes(c, "Guardada"), 2);
  }
  // a server that dies on the spot keeps what it had committed
  server_->Process().Kill();
  server_->Restart();
  rpc::DcomConnection again;
  test::LoginAs(again, *server_);
  EXPECT_EQ(test::CountNotes(again, "Guardada"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, RobustnessTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
