// GenerarReporte through the real server, on every test engine.

#include <gtest/gtest.h>

#include "platform/rpc/class_registry.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

class ReportServerTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>(test::TestServerOptions{GetParam()});
  }

  std::unique_ptr<rpc::DcomConnection> Connect(const QString& user = QStringLiteral("ADMIN"),
                                               int company = 1) {
    auto c = std::make_unique<rpc::DcomConnection>();
    c->SetComputerName(server_->Endpoint());
    c->SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
    c->SetConnected(true);
    if (!user.isEmpty()) {
      Variant data{Variant(QStringLiteral("ORVANE")),    Variant(user),
                   Variant(TestServer::DemoPassword()),  Variant(QStringLiteral("D")),
                   Variant::FromInt32(company),          Variant(QStringLiteral("ZPelcora")),
                   Variant(QStringLiteral("127.0.0.1")), Variant(QStringLiteral("DCOM"))};
      Variant answer = Variant::EmptyArray(), error = QString();
      EXPECT_EQ(c->AppServer().Call(QStringLiteral("ProgramLogin"), {data, answer, error}).ToInt(),
                0)
          << error.ToString().toStdString();
    }
    return c;
  }

  struct Result {
    int code = -1;
    QString error;
  };
  static Result Generate(rpc::DcomConnection& c, const VariantList& params) {
    Variant array = Variant::NewArray(int(params.size()));
    for (size_t i = 0; i < params.size(); ++i) {
      array[int(i)] = params[i];
    }
    Variant out = Variant::EmptyArray(), error = QString();
    Result r;
    r.code = c.AppServer().Call(QStringLiteral("GenerarReporte"), {array, out, error}).ToInt();
    r.error = error.ToString();
    return r;
  }

  VariantList Params(int layout, const QString& format, const QString& path) const {
    return {"O",          Variant::FromInt32(layout), format, path, "1", "01/01/2025",
            "31/03/2025", "SELECT 1 FROM GN_EMPRE"};
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(ReportServerTest, BadRequestsAnswerOneWithTheirReasonAndTheServerGoesOn) {
  auto c = Connect();
  const QString path = server_->Folder() + QStringLiteral("/r.pdf");
  const struct {
    VariantList params;
    const char* message;
  } cases[] = {
      {Params(7, "PDF", path), "Tipo de reporte inválido: 7"},
      {Params(0, "DOC", path), "Formato de reporte inválido: DOC"},
      {Params(0, "PDF", "relativo.pdf"), "debe ser completa"},
      {{"O", 0}, "espera 8 parámetros"},
  };
  for (const auto& k : cases) {
    const Result r = Generate(*c, k.params);
    EXPECT_EQ(r.code, 1) << k.message;
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(k.message))) << r.error.toStdString();
  }
  Variant notAnArray = QStringLiteral("O"), out, error = QString();
  EXPECT_EQ(c->AppServer().Call(QStringLiteral("GenerarReporte"), {notAnArray, out, error}).ToInt(),
            1);
  EXPECT_TRUE(error.ToString().contains("arreglo"));
  EXPECT_TRUE(server_->Process().Running());
}

TEST_P(ReportServerTest, OnlyUsersWhoMayRunProcessesGetReports) {
  const QString path = server_->Folder() + QStringLiteral("/r.pdf");
  for (const QString& user : {QStringLiteral("AUDITOR"), QStringLiteral("NOMINA")}) {
    auto c = Connect(user);
    const Result r = Generate(*c, Params(0, "PDF", path));
    EXPECT_EQ(r.code, 1) << user.toStdString();
    EXPECT_TRUE(r.error.contains("no tiene permiso para generar reportes"))
        << r.error.toStdString();
  }
  auto anonymous = Connect(QString());
  EXPECT_THROW(Generate(*anonymous, Params(0, "PDF", path)), Exception);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportServerTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
