// Remote function calls through Generic against the real application server.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "diagnostics/TnxDevLog.h"
#include "diagnostics/TnxLogErrores.h"
#include "platform/rpc/class_registry.h"
#include "remote/TnxDCOM.h"
#include "remote/TnxParametros.h"
#include "remote/VDCOMConnection.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::TestServer;

// The class and program identifiers are fixed; the server address alone differs between callers,
// so the same identity serves a running server and an unreachable one.
VDCOMIdentity Identidad(const QString& servidor) {
  VDCOMIdentity identidad;
  identidad.protocolo = QStringLiteral("DCOM");
  identidad.parSrv = servidor;
  identidad.serverGUID = QString::fromLatin1(rpc::kPelcoraServerClassId);
  identidad.serverName = QString::fromLatin1(rpc::kPelcoraServerProgId);
  return identidad;
}

// One logged-in connection to a server of its own.
class Sesion {
 public:
  explicit Sesion(const QStringList& extraArgs = {})
      : server_(test::TestServerOptions{db::Engine::SQLite, true, extraArgs}) {
    // The identity has to be set before the connection is opened, and the login comes last because
    // it is a call over that open connection.
    ConfigurarConexionDCOM(cnx_, Identidad(server_.Endpoint()));
    cnx_.SetConnected(true);
    Variant datos{Variant("ORVANE"),    Variant("admin"),      Variant(TestServer::DemoPassword()),
                  Variant("D"),         Variant::FromInt32(1), Variant("ZPelcora"),
                  Variant("127.0.0.1"), Variant("DCOM")};
    Variant respuesta = Variant::EmptyArray(), error = QString();
    const int resultado =
        cnx_.AppServer().Call(QStringLiteral("ProgramLogin"), {datos, respuesta, error}).ToInt();
    // A constructor cannot use the ASSERT macros, which return from the function. A failed login
    // is reported here, but the tests that use the session still run.
    EXPECT_EQ(resultado, 0) << error.ToString().toStdString();
  }
  VDCOMConnection& Conexion() { return cnx_; }

 private:
  // Declared before the connection, so the connection is destroyed while its server is still
  // there.
  TestServer server_;
  VDCOMConnection cnx_;
};

class TnxDCOMClientTest : public ::testing::Test {
 protected:
  // One server and one login serve the whole suite. Every test still gets its own client, so logs
  // and data do not pass from one test to the next.
  static void SetUpTestSuite() { sesion_ = new Sesion(); }
  static void TearDownTestSuite() {
    delete sesion_;
    sesion_ = nullptr;
  }
  // GoogleTest runs SetUpTestSuite before it builds the first fixture, so the session already
  // exists here.
  TnxDCOMClientTest() : dcom_(nullptr, &sesion_->Conexion()) {}

  static Sesion* sesion_;
  TnxDCOMClient dcom_;
};
Sesion* TnxDCOMClientTest::sesion_ = nullptr;

TEST_F(TnxDCOMClientTest, CallWithoutData) {
  // Both outputs start with old values, to show that the call replaces them.
  Variant salida = 5;
  QString error = "viejo";
  ASSERT_EQ(dcom_.ExecRemoteFunction("&Ping", Variant(), salida, error), 0) << error.toStdString();
  // This function returns a text in the error argument even when it succeeds, so success has to be
  // read from the result 0 and not from an empty error.
  EXPECT_TRUE(error.startsWith("orvane-appserver ")) << error.toStdString();
  ASSERT_EQ(salida.Count(), 3);
  EXPECT_EQ(salida[2].Type(), VarType::Date);
  EXPECT_TRUE(dcom_.vDataIn.IsEmpty());

  // The server's only answer is an empty error text: the data-out is an empty array.
  dcom_.setDataIn(Variant{Variant::FromInt32(9)});
  ASSERT_EQ(dcom_.ExecRemoteFunction("&CerrarProceso"), 0) << dcom_.StError().toStdString();
  EXPECT_EQ(dcom_.StError(), "");
  EXPECT_TRUE(dcom_.vDataOut.IsArray());
  EXPECT_EQ(dcom_.vDataOut.Count(), 0);
}

TEST_F(TnxDCOMClientTest, NamedParametersTravelAsTheDataIn) {
  // Must be on before the call; with debug mode off the client log stays empty.
  dcom_.nxLog->SetDebugMode(true);
  dcom_.Init().nxParams->SetParam("gInSesionID", Variant::FromInt32(41));
  ASSERT_EQ(dcom_.ExecRemoteFunction("&SolicitarCancelacion"), 0) << dcom_.StError().toStdString();
  // No data-in was set by hand: the single named parameter was packed into these four elements
  // when the call was made.
  ASSERT_EQ(dcom_.vDataIn.Count(), 4);
  EXPECT_TRUE(TnxDCOM::ContieneParams(dcom_.vDataIn));
  EXPECT_TRUE(
      dcom_.nxLog->Lineas().last().endsWith("] Ejecutando función Remota: &SolicitarCancelacion"));
  EXPECT_FALSE(dcom_.nxLog->HayErrorOAviso());
}

TEST_F(TnxDCOMClientTest, ServerErrorsComeBackAndLeaveTheDataOut) {
  dcom_.Init();
  // Init leaves the client without parameters, so the server finds no session identifier and
  // answers with an error.
  EXPECT_EQ(dcom_.ExecRemoteFunction("&SolicitarCancelacion"), 1);
  EXPECT_TRUE(dcom_.StError().startsWith("&SolicitarCancelacion: falta el identificador"));
  EXPECT_TRUE(dcom_.nxLog->HayErrores());
  EXPECT_EQ(dcom_.vDataOut.Count(), 0) << "the errors' element was taken out";
  EXPECT_EQ(dcom_.nxLog->LogErrores()->TextoCorto(0),
            "ERROR: [&SolicitarCancelacion] " + dcom_.StError());

  // A second failing call adds its row after the first.
  dcom_.setDataIn(Variant{Variant("siete")});
  EXPECT_EQ(dcom_.ExecRemoteFunction("&CerrarProceso"), 1);
  EXPECT_EQ(dcom_.nxLog->LogErrores()->Count(), 2);

  EXPECT_EQ(dcom_.ExecRemoteFunction("NoExiste"), 1);
  EXPECT_EQ(dcom_.StError(), "Función remota desconocida en el servidor: 'NoExiste'");
}

TEST_F(TnxDCOMClientTest, TheTraceJoinsTheClientLog) {
  // The marker element asks the server to trace this one call.
  const Variant conTraza{Variant("<%__DEBUGMODE%>1")};
  dcom_.setDataIn(conTraza);
  ASSERT_EQ(dcom_.ExecRemoteFunction("&Ping"), 0);
  // The same three elements as without a trace, so the trace is removed even when the client has
  // no log to put it in.
  EXPECT_EQ(dcom_.vDataOut.Count(), 3) << "the trace was taken out";
  EXPECT_FALSE(dcom_.nxLog->HayLog()) << "the client log is off";

  dcom_.nxLog->SetDebugMode(true);
  dcom_.setDataIn(conTraza);
  ASSERT_EQ(dcom_.ExecRemoteFunction("&Ping"), 0);
  EXPECT_EQ(dcom_.vDataOut.Count(), 3);
  const QStringList lineas = dcom_.nxLog->Lineas();
  // The client's heading and its own line come first, then an empty line, then the server's
  // heading and trace lines. Entering and leaving the function are both recorded.
  EXPECT_TRUE(lineas[0].startsWith("[CLI] "));
  EXPECT_TRUE(lineas[1].endsWith("] Ejecutando función Remota: &Ping"));
  EXPECT_EQ(lineas[2], "");
  EXPECT_TRUE(lineas[3].startsWith("[SRV] "));
  EXPECT_TRUE(lineas[4].startsWith("[SRV "));
  EXPECT_TRUE(lineas[4].endsWith("] Entra a: [&Ping]"));
  EXPECT_TRUE(dcom_.nxLog->GetLog().contains("] Sale de: [&Ping]\r\n"));
}

TEST_F(TnxDCOMClientTest, GetValueFromGivesTheDefaultUnlessTheCallSucceeds) {
  // The last argument is an index into the data-out. &Ping returns three elements, so 0 finds the
  // server name, while 3 is past the end and gives the default, just as a failed call does.
  EXPECT_EQ(dcom_.getValueFrom("&Ping", "def", 0).ToString(), "orvane-appserver");
  EXPECT_EQ(dcom_.getValueFrom("&Ping", "def", 3).ToString(), "def");
  EXPECT_EQ(dcom_.getValueFrom("NoExiste", "def", 0).ToString(), "def");
}

TEST(TnxDCOMClientFailureTest, AnUnreachableServerGivesResultOneAndTheFixedText) {
  VDCOMConnection cnx;
  // This only stores the address; the failure shows up later, when the remote call is made.
  ConfigurarConexionDCOM(cnx, Identidad(QStringLiteral("127.0.0.1:1")));
  TnxDCOMClient dcom(nullptr, &cnx);
  Variant salida;
  QString error;
  // The apostrophe in the name checks that it is doubled inside the quoted name in the error text.
  EXPECT_EQ(dcom.ExecRemoteFunction("O'Brien", Variant{Variant(1)}, salida, error), 1);
  EXPECT_TRUE(error.startsWith(
      "Error al llamar la función remota 'O''Brien'\r\nError: [AppServer.Generic]."))
      << error.toStdString();
  // A failed call still leaves an empty array here, so callers can count the elements without
  // checking the type first.
  EXPECT_TRUE(salida.IsArray());
  EXPECT_EQ(salida.Count(), 0);

  // Having no connection at all is reported through the same result and text, not as a crash.
  TnxDCOMClient sinConexion(nullptr, nullptr);
  EXPECT_EQ(sinConexion.ExecRemoteFunction("&Ping"), 1);
  EXPECT_TRUE(sinConexion.StError().startsWith("Error al llamar la función remota '&Ping'"));
}

TEST(TnxDCOMClientTraceTest, AServerThatTracesEverySession) {
  QTemporaryDir dir;
  const QString config = dir.filePath("server.ini");
  QFile f(config);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[server]\ntrace=true\n");
  // Closing writes the settings to disk, which has to happen before the server starts and reads
  // them.
  f.close();
  // Needs its own server, because tracing is switched on here by the configuration given at start
  // and would otherwise affect the shared session.
  Sesion sesion({QStringLiteral("--config"), config});

  TnxDCOMClient dcom(nullptr, &sesion.Conexion());
  dcom.nxLog->SetDebugMode(true);
  // No trace marker is sent this time. The second parameter is there to show that its name reaches
  // the log but its value is masked.
  dcom.nxParams->SetParam("gInSesionID", 12).SetParam("Password", "s3creto");
  ASSERT_EQ(dcom.ExecRemoteFunction("&SolicitarCancelacion"), 0) << dcom.StError().toStdString();
  const QString log = dcom.nxLog->GetLog();
  EXPECT_TRUE(log.contains("gInSesionID = 12")) << log.toStdString();
  EXPECT_TRUE(log.contains("Password = ********"));
  EXPECT_FALSE(log.contains("s3creto"));
  // A trace that the client did not ask for is taken out of the data-out as well.
  EXPECT_EQ(dcom.vDataOut.Count(), 0);
}

}  // namespace
}  // namespace orvane
