// What the server keeps of the record notes, on every test engine: a private note stays its
// author's however a statement is written, and note numbers are never given twice.

#include <gtest/gtest.h>

#include <QSet>
#include <thread>

#include "platform/rtl/exception.h"
#include "remote/TnxDCOM.h"
#include "remote/VDCOMConnection.h"
#include "test_server.h"

namespace orvane {
namespace {

using rpc::FieldType;

class NotesServerTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  static void SetUpTestSuite() {}
  void SetUp() override {
    server_ = std::make_unique<test::TestServer>(test::TestServerOptions{GetParam(), true, {}});
  }

  std::unique_ptr<VDCOMConnection> As(const char* user) {
    auto cnx = std::make_unique<VDCOMConnection>();
    test::LoginAs(*cnx, *server_, QString::fromLatin1(user));
    return cnx;
  }
  static std::vector<VariantList> Rows(rpc::DcomConnection& cnx, const QString& sql,
                                       const char* provider = "DtsPTemporal") {
    return cnx.ProviderOpenAll({QString::fromLatin1(provider), sql, {}}).rows;
  }
  // The rows a statement changed, or -1 when the server refused it.
  static qint64 Changed(rpc::DcomConnection& cnx, const QString& sql) {
    try {
      return cnx.ProviderExecute({QStringLiteral("DtsPTemporal"), sql, {}});
    } catch (const Exception&) {
      return -1;
    }
  }
  static int NextNumber(VDCOMConnection& cnx, const QString& form) {
    TnxDCOMClient call(nullptr, &cnx);
    Variant out;
    QString error;
    const int r =
        call.ExecRemoteFunction(QStringLiteral("&NumeroNota"), Variant{Variant(form)}, out, error);
    if (r != 0) throw Exception(error);
    return TnxDCOM::getData(out, 0, Variant()).ToInt();
  }

  std::unique_ptr<test::TestServer> server_;
};

TEST_P(NotesServerTest, NoteNumbersAreNeverGivenTwice) {
  auto admin = As("ADMIN");
  // The form's greatest number is 2, a note ADMIN cannot read: the next is 3 all the same.
  EXPECT_EQ(NextNumber(*admin, QStringLiteral("FrmPelcora")), 3);
  EXPECT_EQ(NextNumber(*admin, QStringLiteral("frmpelcora ")), 4);
  // A new form starts at 1; numbers follow a note stored with a higher one.
  EXPECT_EQ(NextNumber(*admin, QStringLiteral("FrmNueva")), 1);
  ASSERT_EQ(Changed(*admin, QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, "
                                           "USU_NOTA, TEM_NOTA) VALUES ('FrmNueva', 7, 'G', "
                                           "'ADMIN', 'siete')")),
            1);
  EXPECT_EQ(NextNumber(*admin, QStringLiteral("FrmNueva")), 8);

  // Users saving their first notes of a form at the same moment.
  constexpr int kThreads = 6, kEach = 5;
  std::vector<std::unique_ptr<VDCOMConnection>> cnx;
  for (int t = 0; t < kThreads; ++t) cnx.push_back(As(t % 2 ? "NOMINA" : "CONSULTA"));
  std::vector<std::vector<int>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        try {
          taken[t].push_back(NextNumber(*cnx[t], QStringLiteral("FrmCarrera")));
        } catch (const Exception&) {
          taken[t].push_back(-1);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  QSet<int> all;
  for (const auto& list : taken) {
    for (int n : list) all.insert(n);
  }
  EXPECT_EQ(all.size(), kThreads * kEach);
  EXPECT_TRUE(all.contains(1));
  EXPECT_TRUE(all.contains(kThreads * kEach));
  EXPECT_FALSE(all.contains(-1));
}

INSTANTIATE_TEST_SUITE_P(Engines, NotesServerTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
