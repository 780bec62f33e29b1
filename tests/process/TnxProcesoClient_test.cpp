// The process client: configuration, worker counts, key ranges, the tags each worker sends, and
// the merge of the workers' answers, against the real server.

#include <gtest/gtest.h>

#include <QTimer>

#include "diagnostics/TnxDevLog.h"
#include "forms/TFrmFormaProcesos.h"
#include "gui_application.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/menu.h"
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

// A local dataset of employee codes, one per record, in the order given.
std::unique_ptr<data::ClientDataSet> Codigos(const std::vector<double>& codigos) {
  // Fields are defined first, then the dataset is created, then rows are added. The rows are local
  // and do not come from the command text, which is there for the tests that look for it in
  // StConsulta() and in the SQL tag.
  auto cds = std::make_unique<data::ClientDataSet>();
  cds->FieldDefs().Add(QStringLiteral("COD_EMPL"), data::FieldType::Float);
  cds->FieldDefs().Add(QStringLiteral("NOMBRE"), data::FieldType::String, 20);
  cds->CreateDataSet();
  for (double c : codigos) cds->AppendRecord({Variant::FromDouble(c), Variant("x")});
  cds->SetCommandText(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"));
  return cds;
}

// Gives 1 to n, so a record's code equals its position and the expected ranges can be read
// directly; n = 0 gives an empty list.
std::vector<double> Secuencia(int n) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// The log's entries that start with the text.
QStringList Entradas(TnxProcesoClient& p, const QString& inicio) {
  // The text is looked for anywhere in the line and the line is cut from there, so whatever stands
  // before it in the log stays out of the comparisons.
  QStringList encontradas;
  for (const QString& linea : p.nxLog()->Lineas()) {
    const int i = linea.indexOf(inicio);
    if (i >= 0) encontradas << linea.mid(i);
  }
  return encontradas;
}

class ProcesoClienteTest : public ::testing::Test {
 protected:
  // RangosTest inherits this pair, so preparation and release run once for each of the two suites.
  // The application object has to exist before a test creates its first widget.
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    SetPausaEstimacion(0);
  }
  static void TearDownTestSuite() { SesionProceso::LiberarTodas(); }

  ProcesoClienteTest() : sesion_(SesionProceso::De(db::Engine::SQLite)) {}

  std::unique_ptr<TnxProcesoClient> Cliente() {
    // The client gets the address of the session's connection, so the session must outlive it. The
    // null first argument means no process window; TheProcessWindowLimitsTheWorkers passes one.
    auto p = std::make_unique<TnxProcesoClient>(nullptr, &sesion_.Conexion());
    p->SetDebugMode(true);  // the log keeps its entries
    return p;
  }

  SesionProceso& sesion_;
};

TEST_F(ProcesoClienteTest, ThreadCountAndMinimumPerWorker) {
  auto p = Cliente();
  // Requested count, then the resulting one. Requests are held between 1 and 20: 0 and -3 become
  // 1, 50 becomes 20.
  const std::pair<int, int> casos[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {20, 20}, {50, 20}};
  for (auto [pedidos, hilos] : casos) {
    EXPECT_EQ(p->setNumHilos(pedidos).NumeroHilos(), hilos) << pedidos;
  }
  EXPECT_TRUE(p->EsMultiHilo());

  // The 20 is left over from the last pair of the loop; Init keeps the worker count although it
  // resets the minimum per worker.
  EXPECT_EQ(p->setMinRegistrosHilo(3).setMinRegistrosHilo(3).Init().NumeroHilos(), 20);
  p->setMinRegistrosHilo(3);
  // The minimum has a floor of 10, so 3 is raised while 40 is kept. It is read through a free
  // function and not through p, so it is not a value each client holds for itself.
  EXPECT_EQ(MinRegistrosHilo(), 10);
  p->setMinRegistrosHilo(40);
  EXPECT_EQ(MinRegistrosHilo(), 40);
  EXPECT_EQ(Entradas(*p, "Minimo Regs por Hilo =").last(), "Minimo Regs por Hilo =40");
  p->Init();
  EXPECT_EQ(MinRegistrosHilo(), 10) << "every Init starts again from 10";
}

TEST_F(ProcesoClienteTest, TheProcessWindowLimitsTheWorkers) {
  // Declared before the client so that it is destroyed after it: the client keeps its address in
  // FormaBase.
  TFrmFormaProcesos ventana;
  // Lowers the ceiling from 20 to 4; a request below it, such as 3, passes unchanged.
  ventana.gSmCantHilos = 4;
  TnxProcesoClient p(&ventana, &sesion_.Conexion());
  EXPECT_EQ(p.FormaBase, &ventana);
  EXPECT_EQ(p.setNumHilos(50).NumeroHilos(), 4);
  EXPECT_EQ(p.setNumHilos(3).NumeroHilos(), 3);
}

TEST_F(ProcesoClienteTest, TheDebugMenuSwitchesTheLogAndFindsNoFile) {
  auto p = Cliente();
  // Cliente() switches debug mode on, so it is switched off again for the menu item to start
  // without a mark.
  p->SetDebugMode(false);
  ui::MainMenu menu;
  p->ConfigurarMenuDebug(&menu, false);
  ui::MenuItem* opciones = menu.Items().Find("Opciones");
  ASSERT_NE(opciones, nullptr);
  EXPECT_EQ(opciones->Count(), 2) << "no Num.Threads without pMenuHilos";
  ui::MenuItem* debug = opciones->Find("Debug");
  EXPECT_FALSE(debug->Checked());
  // One click has to move three states together: the item's mark, the client's flag and the log's
  // flag.
  debug->Click();
  EXPECT_TRUE(debug->Checked());
  EXPECT_TRUE(p->DebugMode());
  EXPECT_TRUE(p->nxLog()->DebugMode());
  debug->Click();
  EXPECT_FALSE(p->nxLog()->DebugMode());

  // Takes the place of the message boxes, so the test can read their text without a user to close
  // them.
  test::RecordingDialogs dialogos;
  ui::ScopedDialogs instalado(dialogos);
  // No log file is found for this name, and the menu entry must say so in a single message instead
  // of raising.
  p->SetStNombProg("ZSinLog");
  opciones->Find("Log File")->Click();
  ASSERT_EQ(dialogos.Seen().size(), 1u);
  EXPECT_EQ(dialogos.Seen()[0].text,
            "No se ha definido nombre de archivo o no existe archivo en la ruta especificada");

  ui::MainMenu conHilos;
  p->ConfigurarMenuDebug(&conHilos, true);
  EXPECT_NE(conHilos.Items().Find("Opciones")->Find("Num.Threads"), nullptr);
}

TEST_F(ProcesoClienteTest, ConfigurationErrorsNameWhatIsMissing) {
  auto p = Cliente();
  auto datos = Codigos(Secuencia(3));
  try {
    // COD_EMPL and NOMBRE exist in the data, so the message may list only the other two, in the
    // order of the key and joined by a semicolon.
    p->setConsulta(datos.get(), "COD_EMPL;COD_CCOS;NOMBRE;NRO_CONT");
    FAIL() << "a key field that is not in the data";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Error [TnxProcesoClient] en definición de llave.\rNo existen los campos: "
              "COD_CCOS;NRO_CONT");
  }

  auto sinConsulta = Cliente();
  // Two workers need records to divide between them. A client left at its default count gets past
  // this check without a query, as the failed login test below shows.
  sinConsulta->setNumHilos(2);
  try {
    sinConsulta->Procesar();
    FAIL() << "several workers without records";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No ha definido una consulta para la ejecución del proceso Multi-Tarea");
  }
}

TEST_F(ProcesoClienteTest, TheCopyIsOrderedByTheKeyAndCountsItsRecords) {
  auto p = Cliente();
  // Given out of order on purpose: the client sorts its copy by the key, which puts equal keys
  // side by side, and only then can contiguous ranges keep them together.
  auto datos = Codigos({5, 3, 9, 1});
  p->setConsulta(datos.get(), "COD_EMPL");
  EXPECT_EQ(p->InCantReg(), 4);
  EXPECT_EQ(p->StConsulta(), "SELECT COD_EMPL FROM BI_EMPLE");
  p->Query()->First();
  EXPECT_EQ(p->Query()->FieldByName("COD_EMPL")->AsFloat(), 1);
  p->Query()->Last();
  EXPECT_EQ(p->Query()->FieldByName("COD_EMPL")->AsFloat(), 9);
  EXPECT_EQ(Entradas(*p, "Llave=").last(), "Llave=COD_EMPL");
}

// The ranges sent, as the log tells them; the server's answer plays no part.
struct CasoRangos {
  const char* nombre;
  std::vector<double> codigos;
  const char* llave;
  int hilos;
  QStringList enviados;
  // Lower than hilos when equal keys leave fewer ranges than workers asked for: UnaSolaLlave asks
  // for 2 and ends with 1.
  int hilosFinales;
};

// Takes the session and Cliente() from the base fixture and adds one range case per test.
class RangosTest : public ProcesoClienteTest, public ::testing::WithParamInterface<CasoRangos> {};

TEST_P(RangosTest, WorkersGetContiguousRangesThatKeepKeysTogether) {
  const CasoRangos& caso = GetParam();
  auto p = Cliente();
  auto datos = Codigos(caso.codigos);
  p->setConsulta(datos.get(), caso.llave).setNumHilos(caso.hilos);
  p->Procesar();
  EXPECT_EQ(Entradas(*p, "Enviando hilo #"), caso.enviados);
  EXPECT_EQ(p->NumeroHilos(), caso.hilosFinales);
  // A reduced count must be logged exactly once, with the final number.
  if (caso.hilosFinales < caso.hilos) {
    EXPECT_EQ(Entradas(*p, "Numero de hilos modificado: "),
              QStringList{QStringLiteral("Numero de hilos modificado: %1").arg(caso.hilosFinales)});
  }
}

// The block lies across record 25, where the first of four equal shares of 100 would end. Values
// stay in ascending order, so sorting by the key moves no record.
std::vector<double> ConBloque() {
  std::vector<double> v = Secuencia(100);
  for (int i = 25; i <= 30; ++i) v[i - 1] = 25;  // records 25 to 30 share one key value
  return v;
}

// In BloqueDeUnaLlave, 100 records over 4 workers make 25 each. The first range would end at 25,
// inside the run of equal keys, so it stretches to 30. The next two take 25 each from there, up to
// 55 and 80, and the last gets the 20 that remain. In SinLlave, 25 over 2 gives 12, and the last
// worker takes the other 13. Without records one worker still goes out, with [0,0]. The log adds
// Cantidad only in the cases with a key.
INSTANTIATE_TEST_SUITE_P(
    Casos, RangosTest,
    ::testing::Values(CasoRangos{"SinLlave",
                                 Secuencia(25),
                                 "",
                                 2,
                                 {"Enviando hilo #1 [1,12]", "Enviando hilo #2 [13,25]"},
                                 2},
                      CasoRangos{"BloqueDeUnaLlave",
                                 ConBloque(),
                                 "COD_EMPL",
                                 4,
                                 {"Enviando hilo #1 [1,30] Cantidad=30",
                                  "Enviando hilo #2 [31,55] Cantidad=25",
                                  "Enviando hilo #3 [56,80] Cantidad=25",
                                  "Enviando hilo #4 [81,100] Cantidad=20"},
                                 4},
                      CasoRangos{"UnaSolaLlave",
                                 std::vector<double>(30, 7.0),
                                 "COD_EMPL",
                                 2,
                                 {"Enviando hilo #1 [1,30] Cantidad=30"},
                                 1},
                      CasoRangos{"UnHiloConLlave",
                                 ConBloque(),
                                 "COD_EMPL",
                                 1,
                                 {"Enviando hilo #1 [1,100] Cantidad=100"},
                                 1},
                      CasoRangos{"SinRegistros", {}, "", 1, {"Enviando hilo #1 [0,0]"}, 1}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(ProcesoClienteTest, EachWorkerSendsItsTenTagsAfterTheData) {
  auto p = Cliente();
  auto datos = Codigos(Secuencia(25));
  // Without parameters the demo process refuses at once; its trace still shows what it got.
  p->SetVarDataIn(Variant{Variant("primero")});
  // The empty key lets the ranges be cut by count alone, here 1 to 12 and 13 to 25, the limits
  // expected in the tags below.
  p->setConsulta(datos.get(), "").setNumHilos(2).setEnviaData(true).setManejaTrnx(true);
  p->SetProgressBuffer(5);
  p->Procesar();
  const QString log = p->nxLog()->GetLog();
  for (int k = 1; k <= 2; ++k) {
    // Each worker's trace begins at its own header. Cutting at the next one keeps a tag sent by
    // worker 2 from satisfying the check for worker 1.
    const int inicio =
        log.indexOf(QStringLiteral("Thread#%1 (Session=%2)").arg(k).arg(sesion_.Sesion()));
    ASSERT_GE(inicio, 0) << log;
    const QString traza = log.mid(inicio, log.indexOf("Thread#", inicio + 1) - inicio);
    // The caller's own value, then the ten tags. Of the texts checked, only the thread number and
    // the two range limits differ between workers.
    for (const QString& tag :
         {QStringLiteral("primero"), QStringLiteral("<%__THREADID%>%1").arg(k),
          QStringLiteral("<%__SESSIONID%>%1").arg(sesion_.Sesion()),
          QStringLiteral("<%__IDXMINIMO%>%1").arg(k == 1 ? 1 : 13),
          QStringLiteral("<%__IDXMAXIMO%>%1").arg(k == 1 ? 12 : 25),
          QStringLiteral("<%__DEBUGMODE%>1"),
          QStringLiteral("<%__SQL%>SELECT COD_EMPL FROM BI_EMPLE"), QStringLiteral("<%__TRX%>1"),
          QStringLiteral("<%__PROGRESSBUFFER%>5"), QStringLiteral("<%__LOGCACHE%>0"),
          QStringLiteral("<%__XMLDADA%><?xml")}) {
      EXPECT_TRUE(traza.contains(tag)) << k << ": " << tag;
    }
  }
  // The limits of the records sent as XML must agree with the limits in the tags, one entry per
  // worker.
  EXPECT_EQ(Entradas(*p, "XML Data incluido."),
            (QStringList{"XML Data incluido. desde (1) hasta (12)",
                         "XML Data incluido. desde (13) hasta (25)"}));
  // Both workers failed with the same text: one line.
  EXPECT_EQ(p->InResultado(), 1);
  EXPECT_EQ(p->StError(), "Falta el parámetro COD_EMPR del proceso, o no es un número\r\n");
}

TEST_F(ProcesoClienteTest, AFailedWorkerLoginEndsThatWorkerWithTheServersText) {
  auto p = Cliente();
  // The session's own connection is left alone; the wrong password is met when the worker logs in.
  p->ParamCNX.FStPassUsua = QStringLiteral("otra");
  p->Procesar();
  // The failure comes back as a result of 1 and a text, not as an exception out of Procesar().
  EXPECT_EQ(p->InResultado(), 1);
  EXPECT_EQ(p->StError(),
            "Error en la ejecución del hilo. (#1)Error al iniciar sesión: Usuario o contraseña no "
            "válidos\r\n");
  EXPECT_FALSE(Entradas(*p, "Error en la ejecución del hilo. Error al iniciar sesión: ").isEmpty());
}

TEST_F(ProcesoClienteTest, ThreadIdsAndDataMergeInThreadOrder) {
  // The first range holds an employee the company does not have: its worker fails alone.
  auto p = Cliente();
  sesion_.Base().Execute("DELETE FROM NM_ACCOS");
  VClientDataSet empleados;
  empleados.SetRemoteServer(&sesion_.Conexion());
  empleados.SetProviderName("DtsPTemporal");
  // Gives 151 rows: the company's 150 employees and one more with code 7. Sorted by the key, 7
  // comes to the front and so falls to worker 1.
  empleados.SetCommandText(
      "SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 UNION ALL SELECT 7 FROM GN_EMPRE WHERE "
      "COD_EMPR = 1");
  empleados.Open();
  p->nxParams->SetParam("COD_EMPR", Variant::FromInt16(1))
      .SetParam("PERIODO", Variant::FromInt32(test::PeriodoDemo()))
      .SetParam("COD_CONT", Variant::FromInt16(1));
  p->setConsulta(&empleados, "COD_EMPL").setNumHilos(2);
  std::vector<int> hilos;
  int empleadosSumados = 0;
  // Called for each worker in thread order, the failed one included, as the list {1, 2} checked
  // below requires.
  p->SetOnConsolidate([&](QObject* sender, int hilo, Variant& salida, TnxParametros& params) {
    EXPECT_EQ(sender, p.get());
    EXPECT_EQ(salida.Count(), 0) << "the parameters come in the set";
    hilos.push_back(hilo);
    empleadosSumados += params.GetParametro("EMPLEADOS")->AsInteger();
    params.SetParam("VISTO", Variant(true));
  });
  bool terminado = false;
  p->SetOnTerminate([&](QObject*, bool error, bool cancelado) {
    terminado = true;
    EXPECT_TRUE(error);
    EXPECT_FALSE(cancelado);
    // The workers and their outputs can still be read at this point. A failed ASSERT leaves only
    // this handler, not the test, but it does keep the next line from indexing a short list.
    ASSERT_EQ(p->lstThreads().size(), 2u);
    EXPECT_TRUE(TnxDCOM::ContieneParams(p->lstThreads()[0]->ThDataOut));
  });
  p->Procesar();
  // Procesar() returns only after the terminate handler has run, so the locals captured by
  // reference are still alive when the handlers use them.
  EXPECT_TRUE(terminado);
  EXPECT_EQ(hilos, (std::vector<int>{1, 2}));
  EXPECT_EQ(empleadosSumados, 150) << "employee 7 is not one of the company";
  EXPECT_EQ(p->TotalRegistros(), 151);
  EXPECT_EQ(p->StError(), "1 empleados no se pudieron procesar (hilo 1)\r\n\r\n");
  EXPECT_EQ(p->DataOut().Count(), 0) << "several workers: the handler gathers the outputs";
  EXPECT_TRUE(p->nxLog()->HayErrores()) << "the server's error came back as XML";

  // One worker: its named parameters are the client's after the run.
  auto uno = Cliente();
  uno->nxParams->SetParam("COD_EMPR", Variant::FromInt16(1))
      .SetParam("PERIODO", Variant::FromInt32(test::PeriodoDemo()))
      .SetParam("COD_CONT", Variant::FromInt16(1));
  // The count is not set, so the default single worker takes all 151 records.
  uno->setConsulta(&empleados, "COD_EMPL");
  uno->Procesar();
  EXPECT_EQ(uno->nxParams->GetParametro("EMPLEADOS")->AsInteger(), 150);
  // PERIODO was set before the run, but the set that came back replaces the client's own, and a
  // name absent from it reads as 0.
  EXPECT_EQ(uno->nxParams->GetParametro("PERIODO")->AsInteger(), 0) << "not sent back";
  EXPECT_TRUE(TnxDCOM::ContieneParams(uno->DataOut()));
}

TEST_F(ProcesoClienteTest, PingShowsTheServersText) {
  test::RecordingDialogs dialogos;
  ui::ScopedDialogs instalado(dialogos);
  // The client is a temporary that ends with this statement, so the text has to be shown before
  // Ping() returns.
  Cliente()->Ping();
  ASSERT_EQ(dialogos.Seen().size(), 1u);
  EXPECT_TRUE(dialogos.Seen()[0].text.startsWith("orvane-appserver ")) << dialogos.Seen()[0].text;
}

}  // namespace
}  // namespace orvane
