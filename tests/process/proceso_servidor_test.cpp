// The demo process end to end on every engine: results that do not depend on the number of
// workers, cancellation, errors in the error report, and two servers serving one run.

#include <gtest/gtest.h>

#include <QTimer>
#include <map>
#include <set>

#include "diagnostics/TnxDevLog.h"
#include "gui_application.h"
#include "library/TDtmGnLibre.h"
#include "platform/reporting/prepared_report.h"
#include "platform/rpc/class_registry.h"
#include "platform/rtl/date_time.h"
#include "process/TfrmTnxProgreso.h"
#include "process/TnxProcesoClient.h"
#include "process/UEstProc.h"
#include "recording_dialogs.h"
#include "remote/TnxDCOM.h"
#include "remote/TnxParametros.h"
#include "remote/VClientDataSet.h"
#include "sesion_proceso.h"

namespace orvane {
namespace {

using test::SesionProceso;

using Resultados = std::map<std::pair<qint64, QString>, double>;

// NM_ACCOS of the demo period, by employee and account: the net value.
Resultados Leidos(db::Connection& db) {
  // The key is the pair of employee and account, so comparing this map with the one from Esperados
  // fails on a missing row, an extra row or a different value alike. Values are compared as exact
  // doubles. Had the table two rows for one key, the later one read would replace the earlier.
  Resultados r;
  auto q = db.Select(
      "SELECT COD_EMPL, COD_CUEN, VAL_NETO FROM NM_ACCOS WHERE COD_EMPR = 1 AND "
      "PER_ACUM = :P AND COD_CONT = 1",
      {{"P", Variant::FromInt32(test::PeriodoDemo())}});
  while (q->Next()) r[{q->Value(0).ToInt64(), q->Value(1).ToString()}] = q->Value(2).ToDouble();
  return r;
}

// The same sums, computed apart from the process.
Resultados Esperados(db::Connection& db) {
  // The period is year times 100 plus month: 202401 gives 202401 / 100 = 2024 and 202401 % 100 =
  // 1, so desde is 1 January 2024.
  const int periodo = test::PeriodoDemo();
  const rtl::DateTime desde = rtl::EncodeDate(periodo / 100, periodo % 100, 1);
  Resultados r;
  // The date range is half open, from the first of the month up to but not including the first of
  // the next, so a movement late on the last day still counts. Type 'D' adds and any other type
  // subtracts: a 'D' of 100 and another of 30 leave 70.
  auto q = db.Select(
      "SELECT COD_EMPL, COD_CUEN, SUM(CASE WHEN NAT_TRAN = 'D' THEN VAL_TRAN ELSE -VAL_TRAN END) "
      "FROM NM_DNCMO WHERE COD_EMPR = 1 AND COD_CONT = 1 AND FEC_PROC >= :D AND FEC_PROC < :H "
      "GROUP BY COD_EMPL, COD_CUEN",
      {{"D", Variant::FromDate(desde)}, {"H", Variant::FromDate(rtl::IncMonth(desde, 1))}});
  while (q->Next()) r[{q->Value(0).ToInt64(), q->Value(1).ToString()}] = q->Value(2).ToDouble();
  return r;
}

// Each test runs once per engine, against the server that SesionProceso keeps for that engine. The
// login is new for each test but the database is not, so rows left by one test are still there for
// the next; tests that compare NM_ACCOS empty it first.
class ProcesoServidorTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    SetPausaEstimacion(0);
  }
  // The servers sit in a static map that would otherwise last until the program exits. This runs
  // once, after the tests of all the engines.
  static void TearDownTestSuite() { SesionProceso::LiberarTodas(); }

  // The first use of an engine starts its server and logs in; NuevaSesion then logs in again, so
  // no test inherits the session number of another. It also replaces the connection object, so a
  // pointer taken from Conexion() must not outlive the test.
  ProcesoServidorTest() : sesion_(SesionProceso::De(GetParam())) { sesion_.NuevaSesion(); }

  // The employees as records: one per movement of the period's type, so that keys matter.
  void AbrirEmpleados(VClientDataSet& cds, const QString& sql = QString()) {
    cds.SetRemoteServer(&sesion_.Conexion());
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText(sql.isEmpty() ? QStringLiteral("SELECT COD_EMPL, RMT_MOVI FROM NM_DNCMO "
                                                      "WHERE COD_EMPR = 1 AND COD_CONT = 1 AND "
                                                      "COD_IPRO = 1")
                                     : sql);
    cds.Open();
  }

  std::unique_ptr<TnxProcesoClient> Cliente(VClientDataSet& empleados, int hilos) {
    auto p = std::make_unique<TnxProcesoClient>(nullptr, &sesion_.Conexion());
    p->Init();
    // Company 1, contract 1 and the demo period are also written into the queries of Leidos and
    // Esperados. Changing one here without changing it there makes the comparisons meaningless.
    p->nxParams->SetParam("COD_EMPR", Variant::FromInt16(1))
        .SetParam("PERIODO", Variant::FromInt32(test::PeriodoDemo()))
        .SetParam("COD_CONT", Variant::FromInt16(1));
    // COD_EMPL is the key by which the records are shared out among the workers, so any statement
    // given to AbrirEmpleados for this client has to return that column.
    p->setConsulta(&empleados, "COD_EMPL").setNumHilos(hilos);
    return p;
  }

  SesionProceso& sesion_;
};

TEST_P(ProcesoServidorTest, OneFourAndTwentyWorkersGiveTheSameResults) {
  VClientDataSet empleados;
  AbrirEmpleados(empleados);
  ASSERT_GT(empleados.RecordCount(), 210) << "enough records for 20 workers";
  const Resultados esperados = Esperados(sesion_.Base());
  ASSERT_GT(esperados.size(), 100u);
  for (int hilos : {1, 4, 20}) {
    // Without this, the rows written by the pass before would satisfy the comparison even if the
    // present pass wrote nothing.
    sesion_.Base().Execute("DELETE FROM NM_ACCOS");
    auto p = Cliente(empleados, hilos);
    p->SetProgressBuffer(10);
    p->Procesar("NmAcumularCostos");
    EXPECT_EQ(p->InResultado(), 0) << hilos << ": " << p->StError();
    // Keeping an employee's records together can leave the last range to the one before it.
    EXPECT_LE(p->NumeroHilos(), hilos);
    // Integer division sets the tolerance: 1 and 4 workers must be exactly 1 and 4, while 20 may
    // come down to 20 - 20 / 10 = 18.
    EXPECT_GE(p->NumeroHilos(), hilos - hilos / 10);
    // Records are counted here, not employees, so the ranges together have to account for each
    // movement whatever the number of workers.
    EXPECT_EQ(p->TotalRegistros(), empleados.RecordCount()) << hilos;
    EXPECT_FALSE(p->TimeEllapsed().isEmpty());
    EXPECT_EQ(Leidos(sesion_.Base()), esperados) << hilos << " workers";
  }
  // The run's registry row and cancellation state went with it.
  EXPECT_TRUE(sesion_.Base().SelectValue("SELECT COUNT(*) FROM GN_RGPRO").ToInt() == 0);
}

// The run is cancelled half way, and then each worker's range is checked on its own. With
// setManejaTrnx(true) the expected outcome is all or nothing per worker: a cancelled one leaves no
// rows for its employees, a finished one leaves them complete. Which of the first three workers
// finish depends on timing, so only the fourth is asserted to be cancelled.
TEST_P(ProcesoServidorTest, ACancelStopsEveryWorkerAndUndoesTheirTransactions) {
  VClientDataSet empleados;
  AbrirEmpleados(empleados);
  sesion_.Base().Execute("DELETE FROM NM_ACCOS");
  auto p = Cliente(empleados, 4);
  p->setManejaTrnx(true);
  // Asked while the third worker runs; the fourth starts after it.
  p->SetOnBeforeProceso(
      [&](QObject*) { QTimer::singleShot(1200, [&] { p->frmProgreso()->BitBtn1Click(); }); });
  bool cancelado = false;
  // A copy of what the checks need from each worker, taken in the terminate callback. Both desde
  // and hasta are record numbers inside the range, which is why the loop below runs to hasta
  // inclusive.
  struct Hilo {
    bool cancelado;
    int desde, hasta;
  };
  std::vector<Hilo> hilos;
  p->SetOnTerminate([&](QObject*, bool, bool pBoCancelado) {
    cancelado = pBoCancelado;
    for (const auto& h : p->lstThreads()) {
      Variant entrada = h->ThDataIn;
      // The bounds are read back from the input the worker was sent, so the test checks the real
      // ranges and does not recompute how they were divided.
      const int desde = TnxDCOM::ExtraerParametro("<%__IDXMINIMO%>", entrada).toInt();
      hilos.push_back(
          {h->Cancelado(), desde, TnxDCOM::ExtraerParametro("<%__IDXMAXIMO%>", entrada).toInt()});
    }
  });
  p->Procesar("NmAcumularCostos");
  EXPECT_EQ(p->InResultado(), 0) << p->StError();
  EXPECT_TRUE(cancelado);
  ASSERT_EQ(hilos.size(), 4u);
  EXPECT_TRUE(hilos[3].cancelado) << "the last worker started after the request";
  EXPECT_LT(p->TotalRegistros(), empleados.RecordCount());

  // A worker that was cancelled left nothing of its range; one that ended before left all.
  const Resultados leidos = Leidos(sesion_.Base());
  const Resultados esperados = Esperados(sesion_.Base());
  // The ranges count records in order of COD_EMPL. Without this index, SetRecNo(n) could land on
  // an employee who belongs to another worker.
  empleados.SetIndexFieldNames("COD_EMPL");
  for (size_t k = 0; k < hilos.size(); ++k) {
    // An employee has several records in the range, one per movement, and the set reduces them to
    // one entry.
    std::set<qint64> suyos;
    for (int n = hilos[k].desde; n <= hilos[k].hasta; ++n) {
      empleados.SetRecNo(n);
      suyos.insert(static_cast<qint64>(empleados.FieldByName("COD_EMPL")->AsFloat()));
    }
    // Both maps are cut down to this worker's employees. This works because the records of one
    // employee stay together in one range, so no result row belongs to two workers.
    Resultados dejados, debidos;
    for (const auto& [clave, valor] : leidos) {
      if (suyos.count(clave.first)) dejados[clave] = valor;
    }
    for (const auto& [clave, valor] : esperados) {
      if (suyos.count(clave.first)) debidos[clave] = valor;
    }
    // If nothing were due for the range, a cancelled worker's empty result would match without
    // proving that anything was undone.
    ASSERT_FALSE(debidos.empty());
    EXPECT_EQ(dejados, hilos[k].cancelado ? Resultados{} : debidos) << "worker " << k + 1;
  }
  EXPECT_EQ(sesion_.Base().SelectValue("SELECT COUNT(*) FROM GN_CAPRO").ToInt(), 0)
      << "the run's end took the request away";
}

TEST_P(ProcesoServidorTest, AnEmployeeItCannotProcessIsAnErrorRowOfTheReport) {
  // The second half of the union adds one row, employee 4321, to the real employees of the
  // company; GN_EMPRE only serves to supply a single row.
  VClientDataSet empleados;
  AbrirEmpleados(empleados,
                 "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 UNION ALL SELECT 4321 FROM "
                 "GN_EMPRE WHERE COD_EMPR = 1");
  auto p = Cliente(empleados, 1);
  p->setManejaLogCache(true);  // the error rows are written together at the end
  p->Procesar("NmAcumularCostos");
  EXPECT_EQ(p->InResultado(), 1);
  EXPECT_EQ(p->nxParams->GetParametro("EMPLEADOS")->AsInteger(), 150) << "the others were done";
  // Filtering by the session number keeps out error rows that other runs left in the shared
  // database.
  EXPECT_EQ(sesion_.Base()
                .SelectValue("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = :S AND TXT_ERRO LIKE "
                             "'%4321%'",
                             {{"S", Variant::FromInt32(sesion_.Sesion())}})
                .ToInt(),
            1);

  test::RecordingDialogs dialogos;
  // Declared after dialogos so that it is destroyed first, while the recorder it refers to still
  // exists.
  ui::ScopedDialogs instalado(dialogos);
  VClientDataSet empresa;
  AbrirEmpleados(empresa, "SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1");
  p->GenerarReporteErrores(&empresa);
  ASSERT_EQ(dialogos.Seen().size(), 1u);
  const reporting::PreparedReport paginas = p->gDtmLibre()->PrepararRptErrores();
  QString texto;
  for (int i = 0; i < paginas.PageCount(); ++i) {
    // The items are joined with line breaks, so the message is found only if it lies whole within
    // one item of the page.
    for (const reporting::PageItem& item : paginas.GetPage(i).items) texto += item.text + u'\n';
  }
  EXPECT_TRUE(texto.contains("El empleado 4321 no existe en la empresa 1")) << texto;
}

TEST_P(ProcesoServidorTest, TheWindowRunsItsOwnSessionsProcessDirectly) {
  // An empty function name calls the server object's Procesar, which runs the program's process.
  VClientDataSet empleados;
  AbrirEmpleados(empleados, "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1");
  auto p = Cliente(empleados, 2);
  p->SetGenericProcesar(QString());
  p->Procesar();
  EXPECT_EQ(p->InResultado(), 0) << p->StError();
  // The statement gives one record per employee, so the total is the number of employees, 150, and
  // not the number of movements.
  EXPECT_EQ(p->TotalRegistros(), 150);
}

// A client's statements neither forge nor clear the cancellations of runs, nor touch another
// user's registry rows, however they are written; its own registry rows it may clear.
TEST_P(ProcesoServidorTest, ClientsNeitherForgeNorClearCancellations) {
  // Set-up and checks use the direct connection to the database, so whatever is refused below is
  // refused by the application server and not by the database set-up.
  db::Connection& base = sesion_.Base();
  base.Execute("DELETE FROM GN_CAPRO");
  base.Execute("DELETE FROM GN_RGPRO");
  base.Execute("INSERT INTO GN_CAPRO (RMT_IPRO, COD_USUA) VALUES (4711, 'ADMIN')");
  // One row belongs to each user. The value 7 in NRO_REGI is a marker: an update that got through
  // would change it to 0.
  for (const char* fila : {"4711, 'ADMIN'", "4712, 'CONSULTA'"}) {
    base.Execute(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, "
                                "NRO_REGI) VALUES (1, %1, 'ZPelcora', 7)")
                     .arg(QLatin1String(fila)));
  }

  // CONSULTA may run processes in company 1.
  VDCOMConnection consulta;
  consulta.SetComputerName(sesion_.Servidor().Endpoint());
  consulta.SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  consulta.SetConnected(true);
  Variant datos{
      Variant("ORVANE"),    Variant("CONSULTA"),   Variant(test::TestServer::DemoPassword()),
      Variant("D"),         Variant::FromInt32(1), Variant("ZPelcora"),
      Variant("127.0.0.1"), Variant("DCOM")};
  Variant respuesta = Variant::EmptyArray(), error = QString();
  ASSERT_EQ(consulta.AppServer().Call("ProgramLogin", {datos, respuesta, error}).ToInt(), 0)
      << error.ToString();
  // EjecutarSQL: the rows changed, or -1 when refused.
  const auto ejecutar = [&](const QString& sql) -> long long {
    // A result other than 1 from the call becomes -1, which keeps a refusal apart from a statement
    // that ran and changed 0 rows.
    Variant in{Variant(sql)}, out = Variant::EmptyArray(), err = QString();
    if (consulta.AppServer().Call("EjecutarSQL", {in, out, err}).ToInt() != 1) return -1;
    return out[0].ToInt64();
  };
  // The schema-qualified spelling differs by engine, and a statement naming a schema that does not
  // exist would fail for the wrong reason.
  const QString esquema =
      GetParam() == db::Engine::PostgreSQL ? QStringLiteral("orvane.") : QStringLiteral("main.");
  // The same writes are tried plainly, behind a WITH clause and with a schema name. GN_CAPRO is
  // closed even to rows in the client's own name, while in GN_RGPRO the client may neither touch
  // ADMIN's row nor hand its own row over to ADMIN.
  const QStringList rechazadas = {
      "INSERT INTO GN_CAPRO (RMT_IPRO, COD_USUA) VALUES (4712, 'ADMIN')",
      "INSERT INTO GN_CAPRO (RMT_IPRO, COD_USUA) VALUES (4712, 'CONSULTA')",
      "UPDATE GN_CAPRO SET RMT_IPRO = 4713",
      "DELETE FROM GN_CAPRO",
      "WITH Q AS (SELECT 1) DELETE FROM GN_CAPRO",
      "WITH Q AS (SELECT 4714 AS N) INSERT INTO GN_CAPRO (RMT_IPRO, COD_USUA) SELECT N, 'ADMIN' "
      "FROM Q",
      "DELETE FROM " + esquema + "GN_CAPRO",
      "UPDATE GN_RGPRO SET NRO_REGI = 0 WHERE COD_USUA = 'ADMIN'",
      "UPDATE GN_RGPRO SET COD_USUA = 'ADMIN' WHERE COD_USUA = 'CONSULTA'",
      "DELETE FROM GN_RGPRO WHERE COD_USUA = 'ADMIN'",
      "WITH Q AS (SELECT 1) DELETE FROM GN_RGPRO WHERE COD_USUA = 'ADMIN'",
      "DELETE FROM " + esquema + "GN_RGPRO WHERE COD_USUA = 'ADMIN'",
      "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, 4713, 'ADMIN', "
      "'ZPelcora')",
  };
  for (const QString& sql : rechazadas) EXPECT_LE(ejecutar(sql), 0) << sql;
  // changes by key, as a dataset sends them
  const rpc::ApplyResult aplicado = consulta.ProviderApplyUpdates(
      {QStringLiteral("DtsPTemporal"),
       QStringLiteral("SELECT RMT_IPRO, COD_USUA FROM GN_CAPRO"),
       {}},
      {{QStringLiteral("RMT_IPRO"), QStringLiteral("COD_USUA")},
       {{rpc::ChangeKind::Delete, {Variant::FromInt32(4711), Variant("ADMIN")}, {}}}},
      -1);
  // The key sent is that of the row inserted above, so 0 means the delete was refused and not that
  // there was nothing to delete.
  EXPECT_EQ(aplicado.applied, 0);

  EXPECT_EQ(base.SelectValue("SELECT COUNT(*) FROM GN_CAPRO WHERE RMT_IPRO = 4711").ToInt(), 1);
  EXPECT_EQ(base.SelectValue("SELECT COUNT(*) FROM GN_CAPRO").ToInt(), 1);
  EXPECT_EQ(base.SelectValue("SELECT COUNT(*) FROM GN_RGPRO WHERE COD_USUA = 'ADMIN' AND "
                             "NRO_REGI = 7")
                .ToInt(),
            1);
  // Two rows are the ones inserted at the start, 4711 and 4712; the attempted 4713 would make
  // three.
  EXPECT_EQ(base.SelectValue("SELECT COUNT(*) FROM GN_RGPRO").ToInt(), 2);
  // what the window's clean-up sends for its own run
  EXPECT_EQ(ejecutar("DELETE FROM GN_RGPRO WHERE (COD_EMPR = 1) AND (RMT_IPRO = 4712) AND "
                     "(UPPER (COD_USUA) = UPPER ('consulta'))"),
            1);
  // The database is shared with the other tests, some of which expect these tables to be empty
  // after their own run.
  base.Execute("DELETE FROM GN_CAPRO");
  base.Execute("DELETE FROM GN_RGPRO");
}

INSTANTIATE_TEST_SUITE_P(Engines, ProcesoServidorTest, ::testing::ValuesIn(test::TestEngines()),
                         test::EngineName);

// Two application servers on one PostgreSQL database: the workers on one see the cancellation
// asked on the other, and the window reads their progress through its own.
TEST(ProcesoDosServidoresTest, OneRunServedByTwoServers) {
  if (!qEnvironmentVariableIsSet("ORVANE_TEST_PG_URL")) GTEST_SKIP() << "PostgreSQL only";
  test::EnsureGuiApplication();
  SesionProceso& a = SesionProceso::De(db::Engine::PostgreSQL);
  a.NuevaSesion();
  // Server B is a separate process on the same database as A. Port 0 lets the system pick a free
  // port, and Endpoint() tells which one it was.
  test::ServerProcess b(QStringLiteral("orvane-appserver"),
                        QStringList{"--db", a.Servidor().DatabaseUrl(), "--listen", "127.0.0.1:0"} +
                            a.Servidor().WithClientLogin());

  // A worker's login on B, with no session of its own, runs A's session's process.
  VDCOMConnection trabajador;
  trabajador.SetComputerName(b.Endpoint());
  trabajador.SetServerName(QString::fromLatin1(rpc::kPelcoraServerProgId));
  trabajador.SetConnected(true);
  // The ninth value, "N", is the difference from the window's login in NuevaSesion; element 12 of
  // the answer, the session number, is then 0.
  Variant datos{
      Variant("ORVANE"),    Variant("ADMIN"),      Variant(test::TestServer::DemoPassword()),
      Variant("D"),         Variant::FromInt32(1), Variant("ZPelcora"),
      Variant("127.0.0.1"), Variant("DCOM"),       Variant("N")};
  Variant respuesta = Variant::EmptyArray(), error = QString();
  ASSERT_EQ(trabajador.AppServer().Call("ProgramLogin", {datos, respuesta, error}).ToInt(), 0);
  EXPECT_EQ(respuesta[12].ToInt(), 0) << "no session of its own";

  TnxParametros params;
  params.SetParam("COD_EMPR", Variant::FromInt16(1))
      .SetParam("PERIODO", Variant::FromInt32(test::PeriodoDemo()))
      .SetParam("COD_CONT", Variant::FromInt16(1));
  // Plays one worker: runs the function on B for records minimo to maximo, both included, under
  // A's session number, and hands back the output as well as the result code.
  const auto correr = [&](int minimo, int maximo, Variant* salida) {
    TnxDCOMClient dcom(nullptr, &trabajador);
    params.AssignToVarArray(dcom.vDataIn);
    // Each tag is a marker followed directly by its value. QString::arg replaces only a percent
    // sign followed by a digit, so the ones inside the markers stay as they are.
    for (const QString& tag :
         {QStringLiteral("<%__THREADID%>1"), QStringLiteral("<%__SESSIONID%>%1").arg(a.Sesion()),
          QStringLiteral("<%__IDXMINIMO%>%1").arg(minimo),
          QStringLiteral("<%__IDXMAXIMO%>%1").arg(maximo),
          QStringLiteral("<%__SQL%>SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1")}) {
      dcom.vDataIn.Append(Variant(tag));
    }
    const int r = dcom.ExecRemoteFunction("NmAcumularCostos");
    *salida = dcom.vDataOut;
    return r;
  };
  Variant salida;
  ASSERT_EQ(correr(1, 20, &salida), 0);
  // Records 1 to 20 inclusive make 20 processed.
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%REGPROC%>", salida), "20");

  // The window's connection on A sees B's progress in the registry.
  VClientDataSet registro;
  registro.SetRemoteServer(&a.Conexion());
  registro.SetProviderName("DtsPGnRgpro");
  registro.Params().CreateParam(data::FieldType::Smallint, "PSM_COD_EMPR").SetAsSmallInt(1);
  registro.Params().CreateParam(data::FieldType::Integer, "PIN_RMT_IPRO").SetAsInteger(a.Sesion());
  registro.Open();
  ASSERT_EQ(registro.RecordCount(), 1);
  EXPECT_EQ(registro.FieldByName("NRO_REGI")->AsInteger(), 20);
  EXPECT_EQ(registro.FieldByName("NUM_RGPR")->AsInteger(), 20);

  // A cancellation asked on A stops B's worker before its first record.
  TnxDCOMClient ventana(nullptr, &a.Conexion());
  ventana.nxParams->SetParam("gInSesionID", Variant::FromInt32(a.Sesion()));
  ASSERT_EQ(ventana.ExecRemoteFunction("&SolicitarCancelacion"), 0) << ventana.StError();
  // The result is still 0: a cancelled worker is not a failed one, and the cancellation is read
  // from the output instead.
  ASSERT_EQ(correr(21, 150, &salida), 0);
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%CANCELADO%>", salida), "NULL");
  EXPECT_EQ(TnxDCOM::ExtraerParametro("<%REGPROC%>", salida), "0");

  // A worker may not name another user's session.
  ventana.Init();
  // Closing the run takes the session number as its only input and removes the cancellation
  // request, so GN_CAPRO is empty again afterwards.
  ventana.setDataIn(Variant{Variant::FromInt32(a.Sesion())});
  ASSERT_EQ(ventana.ExecRemoteFunction("&CerrarProceso"), 0);
  EXPECT_EQ(a.Base().SelectValue("SELECT COUNT(*) FROM GN_CAPRO").ToInt(), 0);
  trabajador.SetConnected(false);
  SesionProceso::LiberarTodas();
}

}  // namespace
}  // namespace orvane
