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

// NOMINA's note 2 of FrmPelcora is private; ADMIN's note 1 is generic. Each statement answers
// what each user may see of them, however it reaches the table.
TEST_P(NotesServerTest, PrivateNotesAreReadOnlyByTheirAuthor) {
  struct Case {
    const char* sql;
    QString admin, nomina;  // the first column of the rows, joined by ","
  } cases[] = {
      {"SELECT RMT_NOTA FROM GN_NOTAS ORDER BY RMT_NOTA", "1", "1,2"},
      {"SELECT COUNT(*) FROM GN_NOTAS WHERE TIP_ALER = 'U'", "0", "1"},
      {"SELECT MAX(DES_NOT1) FROM GN_NOTAS", "Generar el reporte consolidado por centro de costo",
       "Revisar las cuentas 7205 de producción."},
      {"SELECT T.RMT_NOTA FROM (SELECT * FROM GN_NOTAS) T WHERE T.CAM_NOTA IS NOT NULL", "", "2"},
      {"SELECT N.RMT_NOTA FROM GN_NOTAS N WHERE EXISTS (SELECT 1 FROM GN_NOTAS M WHERE "
       "M.RMT_NOTA = N.RMT_NOTA AND M.TIP_ALER = 'U')",
       "", "2"},
      // the employees and files of a private note are the note's
      {"SELECT COUNT(*) FROM GN_CONOT WHERE RMT_NOTA = 2", "0", "1"},
      {"SELECT COUNT(*) FROM GN_NFILE WHERE RMT_NOTA = 1", "1", "1"},
  };
  auto admin = As("ADMIN");
  auto nomina = As("NOMINA");
  auto consulta = As("CONSULTA");
  const auto joined = [](const std::vector<VariantList>& rows) {
    QStringList values;
    for (const VariantList& r : rows) values << r.at(0).ToString().trimmed();
    return values.join(u',');
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(joined(Rows(*admin, QString::fromUtf8(c.sql))), c.admin);
    EXPECT_EQ(joined(Rows(*consulta, QString::fromUtf8(c.sql))), c.admin);
    EXPECT_EQ(joined(Rows(*nomina, QString::fromUtf8(c.sql))), c.nomina);
  }
  // The notes provider itself, with no condition at all.
  EXPECT_EQ(Rows(*admin, QString(), "DtsPGnNotas").size(), 1u);
}

TEST_P(NotesServerTest, PrivateNotesAreChangedOnlyByTheirAuthor) {
  auto admin = As("ADMIN");
  auto nomina = As("NOMINA");
  struct Case {
    const char* what;
    rpc::DcomConnection* cnx;
    const char* sql;
    bool changes;  // one row, or none (refused or not seen)
  } cases[] = {
      {"another's private note", admin.get(),
       "UPDATE GN_NOTAS SET DES_NOT2 = 'visto' WHERE RMT_NOTA = 2", false},
      {"every private note", admin.get(), "DELETE FROM GN_NOTAS WHERE TIP_ALER = 'U'", false},
      {"a private note in another's name", admin.get(),
       "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, USU_NOTA, TEM_NOTA) VALUES "
       "('FrmPelcora', 50, 'U', 'NOMINA', 'ajena')",
       false},
      {"the files of another's private note", admin.get(),
       "INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE) VALUES ('FrmPelcora', 2, '/tmp/x')",
       false},
      {"giving one's private note away", nomina.get(),
       "UPDATE GN_NOTAS SET USU_NOTA = 'ADMIN' WHERE RMT_NOTA = 2", false},
      {"one's own private note", nomina.get(),
       "UPDATE GN_NOTAS SET DES_NOT2 = 'propia' WHERE RMT_NOTA = 2", true},
      {"a generic note of another", nomina.get(),
       "UPDATE GN_NOTAS SET DES_NOT3 = 'comentario' WHERE RMT_NOTA = 1", true},
      {"a private note of one's own", admin.get(),
       "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, USU_NOTA, TEM_NOTA) VALUES "
       "('FrmPelcora', 51, 'U', 'ADMIN', 'propia')",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 n = Changed(*c.cnx, QString::fromLatin1(c.sql));
    if (c.changes) {
      EXPECT_EQ(n, 1);
    } else {
      EXPECT_LE(n, 0);
    }
  }
  EXPECT_EQ(Rows(*nomina, QStringLiteral("SELECT DES_NOT2, USU_NOTA FROM GN_NOTAS WHERE "
                                         "RMT_NOTA = 2"))
                .at(0)
                .at(0)
                .ToString(),
            QStringLiteral("propia"));
  EXPECT_TRUE(
      Rows(*nomina, QStringLiteral("SELECT 1 FROM GN_NOTAS WHERE RMT_NOTA IN (50, 51)")).empty());
}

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
