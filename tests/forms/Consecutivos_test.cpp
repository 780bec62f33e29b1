// Consecutive document numbers taken on the server, on every engine.
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <mutex>
#include <thread>

#include "forms/ConsecutivosDocumento.h"
#include "platform/db/database.h"
#include "remote/VDCOMConnection.h"
#include "test_database.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

// Runs once per engine from TestEngines(), with a new server for each test, so the numbers
// expected below start from the same data every time.
class ConsecutivosTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>(test::TestServerOptions{GetParam(), true, {}});
    db_ = db::Connection::Open(server_->DatabaseUrl());
  }

  // Sets a yearly consecutive's number and ceiling for a year of company 1.
  void Periodo(int ano, const Variant& numero, const Variant& tope) {
    // An UPDATE that matches no row changes nothing, so the year passed in must already have its
    // row. The yearly number is the one kept under month 0.
    db_->Execute(QStringLiteral("UPDATE GN_PERCO SET NUM_CONS = :N, MAX_CONS = :M WHERE COD_EMPR = "
                                "1 AND COD_CONS = 2 AND ANO_PERI = :A AND MES_PERI = 0"),
                 {{QStringLiteral("N"), numero},
                  {QStringLiteral("M"), tope},
                  {QStringLiteral("A"), Variant::FromInt16(int16_t(ano))}});
  }
  // Reads the stored number straight from the database, past the remote interface, so it shows
  // what the server really saved.
  qint64 Permanente() {
    return db_
        ->SelectValue(QStringLiteral("SELECT NUM_CONS FROM GN_CONSE WHERE COD_EMPR = 1 AND "
                                     "COD_CONS = 1"))
        .ToInt64();
  }

  std::unique_ptr<TestServer> server_;
  // Declared after the server, so it is closed before the server goes away.
  std::unique_ptr<db::Connection> db_;
};

rtl::DateTime Dia(int ano, int mes) {
  return rtl::FromQDateTime(QDateTime(QDate(ano, mes, 15), {}));
}

TEST_P(ConsecutivosTest, ReadAndAdvanceResults) {
  VDCOMConnection cnx;
  test::LoginAs(cnx, *server_);
  ConsecutivosDocumento c(&cnx);
  const int ano = QDate::currentDate().year() - 1;
  const rtl::DateTime fecha = Dia(ano, 3);

  // Results above zero are numbers. Zero means the document takes none, -1 an unknown type or a
  // refused user, -2 a passed ceiling and -3 a missing period.
  EXPECT_EQ(c.Leer(1, 99, fecha), -1) << "no such document type";
  EXPECT_EQ(c.Leer(1, 4, fecha), 0) << "a document without number";
  EXPECT_TRUE(c.Actualizar(1, 4, fecha));
  EXPECT_EQ(c.Leer(1, 3, Dia(2000, 5)), -3) << "no monthly number for the period";
  EXPECT_FALSE(c.Actualizar(1, 3, Dia(2000, 5)));

  // A permanent consecutive: two reads take two numbers; advancing confirms the one read.
  EXPECT_EQ(c.Leer(1, 1, fecha), 125);
  EXPECT_EQ(c.Leer(1, 1, fecha), 126);
  EXPECT_TRUE(c.Actualizar(1, 1, fecha));
  EXPECT_TRUE(c.Actualizar(1, 1, fecha));
  // The reads of 125 and 126 already moved the counter to 127; the two confirmations leave it
  // there.
  EXPECT_EQ(Permanente(), 127);
  EXPECT_TRUE(c.Actualizar(1, 1, fecha)) << "without a read it advances on the server";
  EXPECT_EQ(Permanente(), 128);

  // A yearly one past its ceiling gives no number, and advancing it fails.
  Periodo(ano, Variant(11), Variant(10));
  EXPECT_EQ(c.Leer(1, 2, fecha), -2);
  EXPECT_FALSE(c.Actualizar(1, 2, fecha));
  Periodo(ano, Variant(10), Variant(10));
  EXPECT_EQ(c.Leer(1, 2, fecha), 10) << "the ceiling itself is still a number";
  EXPECT_EQ(c.Leer(1, 2, fecha), -2);
  // Without a ceiling the number is the consecutive's, and it advances.
  Periodo(ano, Variant(5), Variant(0));
  EXPECT_EQ(c.Leer(1, 2, fecha), 5);
  // November continues after March's 5, because the number belongs to the year and not to the
  // month.
  EXPECT_EQ(c.Leer(1, 2, Dia(ano, 11)), 6);

  // A user who may not run processes takes no number.
  VDCOMConnection auditor;
  test::LoginAs(auditor, *server_, QStringLiteral("AUDITOR"));
  ConsecutivosDocumento a(&auditor);
  EXPECT_EQ(a.Leer(1, 1, fecha), -1);
  EXPECT_FALSE(a.Actualizar(1, 1, fecha));
  EXPECT_EQ(Permanente(), 128);
}

TEST_P(ConsecutivosTest, ConcurrentReadersNeverShareANumber) {
  constexpr int kHilos = 8, kVeces = 500;
  const qint64 inicial = Permanente();
  std::mutex cerrojo;
  QSet<int> numeros;
  int fallos = 0;
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&] {
      // Each thread logs in on a connection of its own.
      VDCOMConnection cnx;
      test::LoginAs(cnx, *server_);
      ConsecutivosDocumento c(&cnx);
      const rtl::DateTime hoy = rtl::FromQDateTime(QDateTime::currentDateTime());
      for (int i = 0; i < kVeces; ++i) {
        const int n = c.Leer(1, 1, hoy);
        const bool ok = c.Actualizar(1, 1, hoy);
        // Taken only after both remote calls, so these overlap between threads and just the shared
        // tallies are serialised.
        std::lock_guard lock(cerrojo);
        if (n <= 0 || !ok) ++fallos;
        numeros.insert(n);
      }
    });
  }
  for (std::thread& t : hilos) t.join();
  EXPECT_EQ(fallos, 0);
  // A set drops repeats, so it reaches 8 * 500 = 4000 only if no number was given twice. The check
  // below adds that none was skipped.
  EXPECT_EQ(numeros.size(), kHilos * kVeces);
  EXPECT_EQ(Permanente(), inicial + kHilos * kVeces);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsecutivosTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

}  // namespace
}  // namespace orvane
