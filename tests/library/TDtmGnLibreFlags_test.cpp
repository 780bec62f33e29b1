/*
 * Exercises the counter, flag-log, requery, place-name and file-name helpers of TDtmGnLibre,
 * comparing what a call returns with what it leaves in tables, datasets or folders. The
 * parameterised tests run per database engine on a fixture that supplies the module libre_, the
 * connections caller_ and cnx_, and db_ for seeding and reading back. The counter in GN_CORMT
 * links the GenerarRMT tests to the flag test, whose rows are numbered from it. That test calls
 * InicLog before InicBanderas because the rows take run, program and user from it. The plain tests
 * at the end build their own module and need no server.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <set>
#include <thread>

#include "library/TDtmGnLibre.h"
#include "library_server.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"
#include "remote/VClientDataSet.h"
#include "support/gui_application.h"

namespace orvane {
namespace {

using test::ErrorOf;
using test::LibraryServerTest;

// Packs the arguments of GenerarRMT in the order it reads them: company, table, column. The
// company is narrowed to 16 bits, so it must stay within -32768..32767.
Variant Request(const char* table, const char* column, int company = 1) {
  return Variant{Variant::FromInt16(static_cast<int16_t>(company)), Variant(QLatin1String(table)),
                 Variant(QLatin1String(column))};
}

// Both helpers are tied to company 1, the default of Request, so a test for another company has to
// check the returned number instead.
class LibraryFlagsTest : public LibraryServerTest {
 protected:
  // Compares NOM_TABL with the name exactly as passed. Asking for "GN_DLOGF" after a request for
  // "gn_dlogf" therefore shows that the library stored the name in upper case.
  Variant Counter(const char* table) {
    return db_->SelectValue(QStringLiteral("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 1 AND "
                                           "NOM_TABL = :T"),
                            {{QStringLiteral("T"), Variant(QLatin1String(table))}});
  }
  // Inserts a flag row behind the library's back: RMT_FLAG in the table rises while the counter in
  // GN_CORMT stays as it was.
  void Flag(int number) {
    db_->Execute(QStringLiteral("INSERT INTO GN_DLOGF (COD_EMPR, RMT_LOGP, RMT_FLAG) VALUES (1, "
                                "1, :N)"),
                 {{QStringLiteral("N"), Variant(number)}});
  }
};

// The next number is the greater of the stored counter and the column's maximum, plus one. With
// flags 5 and 17 the table gives 17, so a counter of 25 yields 26 and a counter of 10 yields 18.
TEST_P(LibraryFlagsTest, GenerarRmtTakesTheGreaterOfCounterAndTable) {
  Flag(5);
  Flag(17);
  struct Case {
    const char* name;
    Variant counter;  // Empty: no counter row
    int expected;
  };
  const Case cases[] = {
      {"no counter row", Variant(), 18},
      {"counter above the table", Variant(25), 26},
      {"counter below the table", Variant(10), 18},
      {"counter without a value", Variant::Null(), 18},
  };
  for (const Case& c : cases) {
    // The previous case left its own counter row through GenerarRMT. Without this delete the case
    // "no counter row" would hold just for the first pass, and later cases would start from two
    // rows or a stale value.
    db_->Execute(QStringLiteral("DELETE FROM GN_CORMT"));
    // Empty and Null differ here: an empty variant inserts no row, while Null inserts a row whose
    // RMT_MAXI is null. Both must fall back to the table's 17 and give 18.
    if (!c.counter.IsEmpty()) {
      db_->Execute(QStringLiteral("INSERT INTO GN_CORMT VALUES (1, 'GN_DLOGF', :M)"),
                   {{QStringLiteral("M"), c.counter}});
    }
    EXPECT_EQ(libre_->GenerarRMT(Request("gn_dlogf", "RMT_FLAG")), c.expected) << c.name;
    EXPECT_EQ(Counter("GN_DLOGF").ToInt(), c.expected) << c.name << ": stored in upper case";
  }
  // Another company counts on its own.
  EXPECT_EQ(libre_->GenerarRMT(Request("GN_DLOGF", "RMT_FLAG", 2)), 1);
  // The table name must be a plain identifier; one that carries further SQL is refused with an
  // error instead of being used.
  EXPECT_TRUE(ErrorOf([&] {
                libre_->GenerarRMT(Request("GN_DLOGF; DROP TABLE X", "RMT_FLAG"));
              }).contains(QStringLiteral("inválido")));
}

// Eight sessions draw 500 numbers each from the same counter at the same time. A read and a write
// of the counter that were not one atomic step would show up as duplicates or as an error in some
// thread.
TEST_P(LibraryFlagsTest, GenerarRmtHandsOutEveryNumberOnceAcrossSessions) {
  constexpr int kThreads = 8, kNumbers = 500;
  std::vector<std::vector<int32_t>> numbers(kThreads);
  // One slot per thread, sized before the threads start, so no lock is needed and no vector of
  // slots moves while they run.
  std::vector<QString> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index t is captured by value because the loop changes it while threads start; the rest
    // is captured by reference and outlives them thanks to the joins below.
    threads.emplace_back([&, t] {
      try {
        // A module of its own gives the thread its own connection, which makes the threads compete
        // as separate sessions would.
        TDtmGnLibre libre;
        libre.DBGnLibre->SetConnectionUrl(server_->DatabaseUrl());
        for (int i = 0; i < kNumbers; ++i) {
          numbers[t].push_back(libre.GenerarRMT(Request("GN_DLOGF", "RMT_FLAG")));
        }
      } catch (const Exception& e) {
        // An exception leaving a thread function would end the whole process, so the message is
        // kept and asserted on the main thread.
        errors[t] = e.Message();
      }
    });
  }
  // The joins must come before the vectors are read, since the threads fill them without locking.
  for (std::thread& t : threads) t.join();
  std::set<int32_t> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], QString()) << "thread " << t;
    all.insert(numbers[t].begin(), numbers[t].end());
  }
  // 8 * 500 = 4000 distinct values, with 1 as the smallest and 4000 as the largest, can only be
  // 1..4000 without gaps or repeats.
  EXPECT_EQ(all.size(), size_t(kThreads * kNumbers));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kNumbers);
  EXPECT_EQ(Counter("GN_DLOGF").ToInt(), kThreads * kNumbers);
}

// Unlike the threads above, this module gets no connection URL, so its engine and database have to
// come from Version/Textos.ini. The test derives that file from the server's URL, in the form each
// engine needs.
TEST_P(LibraryFlagsTest, TheLibraryConnectsAsTheInstallationConfigures) {
  const QUrl url(server_->DatabaseUrl());
  QByteArray ini = "[BaseDatos]\r\n";
  if (GetParam() == db::Engine::SQLite) {
    // For SQLite the database entry is what follows the "sqlite:" prefix of the URL.
    ini += "Motor=SQLITE\r\nBaseDatos=" +
           server_->DatabaseUrl().mid(QStringLiteral("sqlite:").size()).toUtf8() + "\r\n";
  } else {
    // The server entry joins host and port with a colon, and mid(1) drops the slash that starts
    // the URL's path, leaving the bare database name.
    ini += "Motor=PG\r\nServidor=" + url.host().toUtf8() + ":" + QByteArray::number(url.port()) +
           "\r\nBaseDatos=" + url.path().mid(1).toUtf8() +
           "\r\nUsuario=" + url.userName().toUtf8() + "\r\n";
  }
  // The file is written before the module is constructed, so the settings are in place whenever
  // the module reads them.
  folders_.WriteRootFile(QStringLiteral("Version/Textos.ini"), ini);
  TDtmGnLibre libre;
  EXPECT_EQ(libre.DBGnLibre->DriverId(),
            GetParam() == db::Engine::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("PG"));
  EXPECT_EQ(libre.GenerarRMT(Request("GN_DLOGF", "RMT_FLAG")), 1);
  // Reading the counter through the fixture's connection proves that the module reached the same
  // database, not merely one of the right engine.
  EXPECT_EQ(Counter("GN_DLOGF").ToInt(), 1);
}

// One GenerarBandera call writes a line to the flags file and a row to GN_DLOGF. The row's number
// comes from the GN_CORMT counter, which therefore ends at 2 after two flags.
TEST_P(LibraryFlagsTest, FlagsGoToTheFileAndToTheTableWithCounterNumbers) {
  libre_->InicLog(QStringLiteral("ZPelcora"), 1, 4711, &caller_, QStringLiteral("ADMIN"), 46000,
                  QString(), 1);
  const QString file = folders_.Temp() + QStringLiteral("banderas/corrida/flags.txt");
  // The user differs on purpose from the one given to InicLog. The rows below must still say
  // ADMIN, so InicBanderas may not replace the user of a run already begun.
  libre_->InicBanderas(file, &caller_, QStringLiteral("OTRO"), 46001);
  EXPECT_TRUE(libre_->gBoBanderasAbierto);
  libre_->GenerarBandera(QStringLiteral("Inicio del cálculo"));
  libre_->GenerarBandera(QStringLiteral("Fin del cálculo"));
  libre_->CerrarBanderas(0, 0);
  EXPECT_FALSE(libre_->gBoBanderasAbierto);

  QFile f(file);
  // Opened without the text flag, so the line ends arrive unconverted and the CR LF pairs can be
  // compared.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            QStringLiteral("Inicio del cálculo\r\nFin del cálculo\r\n"));
  auto q = db_->Select(QStringLiteral(
      "SELECT RMT_FLAG, TXT_FLAG, RMT_LOGP, COD_USUA, COD_PROG, ACT_ESTA FROM GN_DLOGF ORDER BY "
      "RMT_FLAG"));
  for (const auto& [number, text] : {std::pair{1, "Inicio del cálculo"}, {2, "Fin del cálculo"}}) {
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->Value(0).ToInt(), number);
    EXPECT_EQ(q->Value(1).ToString(), QString::fromUtf8(text));
    EXPECT_EQ(q->Value(2).ToInt(), 4711);
    EXPECT_EQ(q->Value(3).ToString(), QStringLiteral("ADMIN")) << "the run's user stays";
    EXPECT_EQ(q->Value(4).ToString(), QStringLiteral("ZPelcora"));
    EXPECT_EQ(q->Value(5).ToString(), QStringLiteral("A"));
  }
  EXPECT_FALSE(q->Next());
  EXPECT_EQ(Counter("GN_DLOGF").ToInt(), 2);

  // The exception type matters here, not its text: an error other than InOutError escapes the
  // block and fails the test. The unchanged row count afterwards shows that the file is written
  // before the row.
  try {
    libre_->GenerarBandera(QStringLiteral("tarde"));
    ADD_FAILURE() << "a closed flags file";
  } catch (const InOutError&) {
  }
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGF")), 2) << "no row without the file";
}

// ReConsultar assigns values to parameters by position and reopens the dataset only when it is
// closed, forced, or given something other than the current values. The same steps run on a direct
// query and on a remote dataset, which must behave alike.
TEST_P(LibraryFlagsTest, ReConsultarReopensOnlyWhenNeeded) {
  struct Forms {
    const char* name;
    std::function<data::ClientDataSet*()> make;
    std::function<void(const VariantList&, bool)> reconsultar;
  };
  VQuery direct;
  direct.SetName(QStringLiteral("QryEmpresas"));
  direct.SetConnection(&caller_);
  VClientDataSet remote;
  remote.SetName(QStringLiteral("CdsEmpresas"));
  remote.SetRemoteServer(&cnx_);
  remote.SetProviderName(QStringLiteral("DtsPTemporal"));
  // The order of the parameters in the text fixes the order of the values: company first, name
  // second. The name "x" matches no company, so the first value alone decides the number of
  // records.
  const QString sql = QStringLiteral(
      "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR >= :PSM_COD_EMPR AND NOM_EMPR <> "
      ":PST_NOM_EMPR ORDER BY COD_EMPR");
  direct.SetCommandText(sql);
  remote.SetCommandText(sql);
  // The remote dataset gets its parameters by hand, in the order of the text, whereas the direct
  // query already has them once the text is set and needs just the type of the first.
  remote.Params().CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"));
  remote.Params().CreateParam(data::FieldType::String, QStringLiteral("PST_NOM_EMPR"));
  direct.Params()[0].SetDataType(data::FieldType::Smallint);

  const Variant none = Variant::Null();
  const Variant x(QStringLiteral("x"));
  for (data::ClientDataSet* ds :
       {static_cast<data::ClientDataSet*>(&direct), static_cast<data::ClientDataSet*>(&remote)}) {
    SCOPED_TRACE(ds->Name().toStdString());
    // Picks the overload from the dataset's real class and leaves the last argument out when not
    // forcing, so the default of that argument is tested too.
    auto again = [&](const VariantList& values, bool force) {
      if (auto* q = qobject_cast<VQuery*>(ds)) {
        force ? libre_->ReConsultar(q, values, true) : libre_->ReConsultar(q, values);
      } else {
        auto* r = static_cast<VClientDataSet*>(ds);
        force ? libre_->ReConsultar(r, values, true) : libre_->ReConsultar(r, values);
      }
    };
    int opens = 0;
    ds->SetAfterOpen([&](data::DataSet*) { ++opens; });
    // A Null means "keep what the parameter has", but the second one has not been given a value
    // yet. The error counts parameters from 1 and names the dataset, and nothing is opened.
    EXPECT_EQ(ErrorOf([&] {
                again({Variant(1), none}, false);
              }),
              QStringLiteral("No se ha asignado el parámetro 2 de la consulta %1").arg(ds->Name()));
    EXPECT_FALSE(ds->Active());

    struct Step {
      const char* what;
      VariantList values;
      bool force;
      int opens;
      int records;
    };
    // The steps build on one another and opens is a running total. A Null keeps the 1 already
    // assigned yet still reopens, hence 3. Company 2 then leaves one record, and the empty list
    // reopens with that value kept, so it finds one record again.
    const Step steps[] = {
        {"closed", {Variant(1), x}, false, 1, 2},
        {"same values", {Variant(1), x}, false, 1, 2},
        {"forced", {Variant(1), x}, true, 2, 2},
        {"a Null keeps the parameter", {none, x}, false, 3, 2},
        {"another value", {Variant(2), x}, false, 4, 1},
        {"no values", {}, false, 5, 1},
    };
    for (const Step& s : steps) {
      // Moves off the first record beforehand; otherwise the RecNo check would prove nothing for
      // the step that does not reopen.
      if (ds->Active() && !ds->IsEmpty()) ds->Last();
      again(s.values, s.force);
      EXPECT_EQ(opens, s.opens) << s.what;
      EXPECT_EQ(ds->RecordCount(), s.records) << s.what;
      EXPECT_EQ(ds->RecNo(), 1) << s.what << ": on the first record";
    }
    // The values were passed as plain integers, so Int16 here means that ReConsultar converted
    // them to the parameter's Smallint type.
    EXPECT_EQ(ds->Params()[0].Value().Type(), VarType::Int16) << "by the declared type";
  }
}

// A locality that is Null or 0 gives an empty name, while a code that is not found gives "NO
// EXISTE". An unknown department, such as 99, also makes municipality 1 unknown, because it is
// looked up within country and department.
TEST_P(LibraryFlagsTest, LocalQuerysNamesTheDivisions) {
  struct Case {
    Variant pais, dpto, mpio, loca;
    const char *nomPais, *nomDpto, *nomMpio, *nomLoca;
  };
  const Variant n = Variant::Null();
  const Case cases[] = {
      {1, 5, 1, n, "COLOMBIA", "ANTIOQUIA", "MEDELLÍN", ""},
      {1, 5, 1, 0, "COLOMBIA", "ANTIOQUIA", "MEDELLÍN", ""},
      {1, 5, 1, 5, "COLOMBIA", "ANTIOQUIA", "MEDELLÍN", "NO EXISTE"},
      {1, 5, 1, 14, "COLOMBIA", "ANTIOQUIA", "MEDELLÍN", "EL POBLADO"},
      {1, 99, 1, n, "COLOMBIA", "NO EXISTE", "NO EXISTE", ""},
      {0, 0, 0, n, "NO EXISTE", "NO EXISTE", "NO EXISTE", ""},
  };
  for (const Case& c : cases) {
    QString pais, dpto, mpio, loca;
    libre_->LocalQuerys(&cnx_, c.pais, c.dpto, c.mpio, c.loca, pais, dpto, mpio, loca);
    const QString where = QStringLiteral("%1/%2/%3/%4")
                              .arg(c.pais.ToString(), c.dpto.ToString(), c.mpio.ToString(),
                                   c.loca.IsNull() ? QStringLiteral("Null") : c.loca.ToString());
    // Comparing the four names as one list shows the complete result when a single name differs.
    EXPECT_EQ(QStringList({pais, dpto, mpio, loca}),
              QStringList({QString::fromUtf8(c.nomPais), QString::fromUtf8(c.nomDpto),
                           QString::fromUtf8(c.nomMpio), QString::fromUtf8(c.nomLoca)}))
        << where.toStdString();
  }
  EXPECT_TRUE(libre_->QryLoca->Active()) << "kept open as a cache";
}

// DiviPol pairs field names with codes by position and writes each name found into the current
// record. The lists may be shorter than three entries, as the later calls show.
TEST_P(LibraryFlagsTest, DiviPolWritesTheServersNamesIntoTheFields) {
  data::ClientDataSet ds;
  for (const char* f : {"NOM_PAIS", "NOM_DPTO", "NOM_MPIO"}) {
    ds.FieldDefs().Add(QLatin1String(f), data::FieldType::WideString, 60);
  }
  ds.CreateDataSet();
  // Opens a new record to receive the names; it is not posted, so the assertions read the values
  // from the record still being edited.
  ds.Append();
  libre_->DiviPol(
      &cnx_, &ds,
      {QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_DPTO"), QStringLiteral("NOM_MPIO")},
      {Variant(1), Variant(5), Variant(88)});
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM_PAIS"))->AsString(), QStringLiteral("COLOMBIA"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM_DPTO"))->AsString(), QStringLiteral("ANTIOQUIA"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM_MPIO"))->AsString(), QStringLiteral("BELLO"));
  libre_->DiviPol(&cnx_, &ds, {QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_DPTO")},
                  {Variant(2), Variant::Null()});
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM_PAIS"))->AsString(), QStringLiteral("ECUADOR"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM_DPTO"))->AsString(), QStringLiteral("ECUADOR"))
      << "a Null code goes as 0: the country's own division";
  EXPECT_TRUE(ErrorOf([&] {
                libre_->DiviPol(&cnx_, &ds, {QStringLiteral("NOM_PAIS")},
                                {Variant(QStringLiteral("uno"))});
              }).contains(QStringLiteral("no es un número")));
}

// VerOrden swaps the ORDER BY of an open query and leaves it open on the new result. Companies 1
// and 2 exist, so the first record tells the direction: 2 for descending, 1 for ascending.
TEST_P(LibraryFlagsTest, VerOrdenReplacesTheOrdering) {
  VQuery q;
  q.SetConnection(&caller_);
  q.SQL().Add(QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE"));
  q.SQL().Add(QStringLiteral("ORDER BY COD_EMPR DESC"));
  q.Open();
  EXPECT_EQ(q.Fields()[0]->AsInteger(), 2);
  // A blank ordering removes the old clause and adds none. The remaining text keeps its trailing
  // line break inside the line, which is why the expected string ends in "\n".
  libre_->VerOrden(&q, QStringLiteral("  "));
  EXPECT_EQ(q.SQL().Lines(), QStringList{QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE\n")});
  EXPECT_TRUE(q.Active());
  // The new clause goes in as a line of its own with a leading space. The next call must replace
  // that line instead of adding a second ORDER BY.
  libre_->VerOrden(&q, QStringLiteral("COD_EMPR DESC"));
  EXPECT_EQ(q.SQL().Lines(), (QStringList{QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE\n"),
                                          QStringLiteral(" ORDER BY COD_EMPR DESC")}));
  EXPECT_EQ(q.Fields()[0]->AsInteger(), 2);
  libre_->VerOrden(&q, QStringLiteral("COD_EMPR"));
  EXPECT_EQ(q.Fields()[0]->AsInteger(), 1);
}

// Repeats each TEST_P above for the engines that TestEngines returns; the TEST cases below run
// once.
INSTANTIATE_TEST_SUITE_P(Engines, LibraryFlagsTest, testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// Leaves an empty file, closed when f goes out of scope. A failed ASSERT returns from this helper
// but not from the calling test, which goes on with the failure recorded.
void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// With false the result is the first numbered name without a file; with true an existing file will
// do as long as nobody has it open.
TEST(LibraryFileSequenceTest, NumberedNamesInTheSameFolder) {
  TDtmGnLibre libre;
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Nomina.xls"));
  const QString first = dir.filePath(QStringLiteral("Nomina_001.xls"));
  EXPECT_EQ(libre.GenerarSecuenciaArchivo(name, false), first);
  Touch(first);
  EXPECT_EQ(libre.GenerarSecuenciaArchivo(name, false),
            dir.filePath(QStringLiteral("Nomina_002.xls")));
  EXPECT_EQ(libre.GenerarSecuenciaArchivo(name, true), first) << "an existing one not in use";
  {
    QFile open(first);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    EXPECT_EQ(libre.GenerarSecuenciaArchivo(name, true),
              dir.filePath(QStringLiteral("Nomina_002.xls")))
        << "the first is open";
  }
  // Together with 001 from above this fills 001..999. The next number is 1000, so three digits are
  // a minimum width and not a limit.
  for (int n = 2; n <= 999; ++n) {
    Touch(dir.filePath(QStringLiteral("Nomina_%1.xls").arg(n, 3, 10, QChar(u'0'))));
  }
  EXPECT_EQ(libre.GenerarSecuenciaArchivo(name, false),
            dir.filePath(QStringLiteral("Nomina_1000.xls")));
  // A name without an extension gets the number at its very end.
  EXPECT_EQ(libre.GenerarSecuenciaArchivo(dir.filePath(QStringLiteral("Lista")), false),
            dir.filePath(QStringLiteral("Lista_001")));
}

// This overload returns the name through its last argument and picks a random number from 000 to
// 099, hence the fixed 0 before the two digits in the pattern.
TEST(LibraryFileSequenceTest, RandomNamesStopAfterAllHundred) {
  TDtmGnLibre libre;
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("Errores"));
  QString name;
  libre.GenerarSecuenciaArchivo(base, QStringLiteral("txt"), name);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^.*/Errores0\\d\\d\\.txt$")).match(name).hasMatch())
      << name.toStdString();

  // Holding the hundred candidates open for writing leaves no usable name, so the call has to give
  // up with an error instead of trying for ever.
  std::vector<std::unique_ptr<QFile>> held;
  for (int n = 0; n < 100; ++n) {
    auto f = std::make_unique<QFile>(base + QStringLiteral("%1.txt").arg(n, 3, 10, QChar(u'0')));
    ASSERT_TRUE(f->open(QIODevice::WriteOnly));
    held.push_back(std::move(f));
  }
  EXPECT_TRUE(ErrorOf([&] {
                libre.GenerarSecuenciaArchivo(base, QStringLiteral("txt"), name);
              }).contains(QStringLiteral("100")));
  // With one file released the random choice has a single valid outcome, which makes the result
  // predictable: 042.
  held[42]->close();
  libre.GenerarSecuenciaArchivo(base, QStringLiteral("txt"), name);
  EXPECT_EQ(name, base + QStringLiteral("042.txt")) << "an existing one that can be written";
}

TEST(LibraryHelpersTest, VersionColumnsAndDatasets) {
  // An application object must exist, because a form is attached to QCoreApplication::instance()
  // further down.
  test::EnsureGuiApplication();
  test::ScopedFolders folders;
  TDtmGnLibre libre;
  EXPECT_EQ(libre.VersionMSSQL(), 65) << "no file";
  // Text that is not a number and an empty entry fall back to 65, the same result as a missing
  // file.
  for (const auto& [value, expected] : {std::pair{"80", 80}, {"abc", 65}, {"", 65}}) {
    folders.WriteRootFile(QStringLiteral("Version/Textos.ini"),
                          QByteArray("[VERSION]\r\nMSSQL=") + value + "\r\n");
    EXPECT_EQ(libre.VersionMSSQL(), expected) << value;
  }

  ui::DataGrid grid;
  QList<ui::GridColumn> columns;
  for (const char* field : {"COD_EMPL", "NOM_EMPL", "NOM_EMPL"}) {
    ui::GridColumn column;
    column.FieldName = QLatin1String(field);
    columns << column;
  }
  grid.SetColumns(columns);
  // Indexes start at 0 and the first of the two equal names wins. The comparison is
  // case-sensitive, and a name not found runs past the last column, so the error carries the
  // column count, 3.
  EXPECT_EQ(libre.NumeroColumna(&grid, QStringLiteral("NOM_EMPL")), 1);
  EXPECT_EQ(ErrorOf([&] { libre.NumeroColumna(&grid, QStringLiteral("nom_empl")); }),
            QStringLiteral("List index out of bounds (3)"));

  // BuscarDataset goes by the owner's name. Without an underscore the dataset itself is the
  // answer; with one, a form of the same name owned by the application is searched for a dataset
  // of the same name.
  QObject plain;
  plain.setObjectName(QStringLiteral("FrmPelcora"));
  auto* own = new data::ClientDataSet(&plain);
  own->SetName(QStringLiteral("CdsDatos"));
  EXPECT_EQ(libre.BuscarDataset(own), own) << "an owner without '_'";
  QObject copy;
  copy.setObjectName(QStringLiteral("Frm_Copia"));
  auto* mine = new data::ClientDataSet(&copy);
  mine->SetName(QStringLiteral("CdsDatos"));
  EXPECT_EQ(libre.BuscarDataset(mine), mine) << "the application owns no Frm_Copia";
  // Parented to the application so that the lookup can find it. From here on the result is that
  // form's dataset and no longer the one passed in.
  auto* form = new QObject(QCoreApplication::instance());
  form->setObjectName(QStringLiteral("Frm_Copia"));
  auto* theirs = new data::ClientDataSet(form);
  theirs->SetName(QStringLiteral("CdsDatos"));
  EXPECT_EQ(libre.BuscarDataset(mine), theirs);
  theirs->SetName(QStringLiteral("CdsOtro"));
  EXPECT_EQ(libre.BuscarDataset(mine), nullptr) << "the form has no dataset of that name";
  // The application outlives this test, so the form has to be removed by hand; its dataset goes
  // with it as a child.
  delete form;
}

}  // namespace
}  // namespace orvane
