// The framework's functions and the Generic call frame, through the server's own dispatch.

#include <gtest/gtest.h>

#include "connection_registry.h"
#include "diagnostics/TnxDevLog.h"
#include "diagnostics/TnxLogErrores.h"
#include "platform/rtl/exception.h"
#include "remote/TnxDCOM.h"
#include "remote/TnxParametros.h"
#include "server_context.h"

namespace orvane::server {
namespace {

// A request of a function with named parameters.
Variant ConParametros(const QString& funcion, TnxParametros& params) {
  // The parameters are packed into an array of their own first and its elements then appended one
  // by one, so the request stays flat: the function name is element 0 and the packed parameters
  // follow it, not nested in a second array.
  Variant datos;
  params.AssignToVarArray(datos);
  Variant solicitud = Variant{funcion};
  for (const Variant& v : datos.Elements()) solicitud.Append(v);
  return solicitud;
}

// Runs without a network, a database or a password: a ServerContext lives in the test process and
// one connection is made to look logged in by filling its login state by hand. gtest builds a new
// fixture for each test, so registered functions and process states do not pass from one test to
// the next.
class GenericFrameTest : public ::testing::Test {
 protected:
  explicit GenericFrameTest(bool trace = false)
      : server_(Config(trace)), connection_(*server_.Connections().Create()) {
    connection_.Login().loggedIn = true;
    connection_.Login().user = QStringLiteral("ANA");
    connection_.Login().session = 77;
    // Comes after the login fields are filled, so that the complete state of ANA's session 77 is
    // published. A test that changes Login() later must call this again before its next request.
    connection_.PublishSession();
  }

  // Static because the constructor's initializer list calls it before any member exists.
  static ServerConfig Config(bool trace) {
    ServerConfig config;
    config.version = QStringLiteral("9.8.7");
    config.trace = trace;
    return config;
  }

  // Calls the registered "Generic" handler directly, with the request in args[0] and an empty
  // array in args[1]. The handler writes its answer into args[1], which is copied out to the
  // caller, and its integer result is passed on unchanged.
  int Llamar(const Variant& solicitud, Variant* respuesta) {
    CallContext call{connection_, server_};
    VariantList args{solicitud, Variant::EmptyArray()};
    const int resultado =
        server_.Methods().Find(QStringLiteral("Generic"))->handler(call, args).ToInt();
    *respuesta = args[1];
    return resultado;
  }

  // Must stay declared before connection_: the reference is bound to a connection that this
  // context creates, and members are initialised in the order of declaration.
  ServerContext server_;
  ServerConnection& connection_;
};

TEST_F(GenericFrameTest, PingAnswersNameVersionAndTime) {
  Variant respuesta;
  EXPECT_EQ(Llamar(Variant{"&Ping"}, &respuesta), 0);
  // Stops the test here on a wrong count, since the lines below index into the answer.
  ASSERT_EQ(respuesta.Count(), 4);
  EXPECT_TRUE(respuesta[0].ToString().startsWith("orvane-appserver 9.8.7 - "))
      << respuesta[0].ToString().toStdString();
  EXPECT_TRUE(respuesta[1].Identical(Variant("orvane-appserver")));
  EXPECT_EQ(respuesta[3].Type(), VarType::Date);
}

TEST_F(GenericFrameTest, CancellationAndCloseAreRecordedForTheUsersProcess) {
  TnxParametros params;
  params.SetParam("gInSesionID", Variant::FromInt32(77));
  Variant respuesta;
  ASSERT_EQ(Llamar(ConParametros("&SolicitarCancelacion", params), &respuesta), 0);
  EXPECT_TRUE(respuesta[0].ToString().isEmpty());
  // The login was made as "ANA", so this also shows that the lookup ignores the case of the user
  // name.
  EXPECT_TRUE(server_.Processes().Find("ana", 77).cancelRequested);
  EXPECT_FALSE(server_.Processes().Find("LUIS", 77).cancelRequested) << "another user's process";
  // Asking for a state that was never recorded is no error: Find answers with its flags off.
  EXPECT_FALSE(server_.Processes().Find("ANA", 78).cancelRequested);

  // Here the session comes as a plain second element, not as a named parameter. Closing also
  // clears the cancellation that was asked for above.
  ASSERT_EQ(Llamar(Variant{"&CerrarProceso", Variant::FromInt32(77)}, &respuesta), 0);
  EXPECT_FALSE(server_.Processes().Find("ANA", 77).cancelRequested);
  EXPECT_TRUE(server_.Processes().Find("ANA", 77).closed);
}

// Any number may come: only the caller's own live sessions are kept, and those of sessions that
// ended go.
TEST_F(GenericFrameTest, TheProcessRegistryHoldsOnlyTheUsersLiveSessions) {
  // A second live session, of another user. It separates "the session is live" from "the session
  // is the caller's own", which a registry checking just the first would confuse.
  auto luis = server_.Connections().Create();
  luis->Login().loggedIn = true;
  luis->Login().user = QStringLiteral("LUIS");
  luis->Login().session = 78;
  luis->PublishSession();
  Variant respuesta;
  // The numbers cover ANA's own 77, LUIS's 78 and 498 that no session has. The calls answer 0 all
  // the same, so an ignored number shows in the registry's count and not in the result.
  for (int sesion = 1; sesion <= 500; ++sesion) {
    ASSERT_EQ(Llamar(Variant{"&CerrarProceso", Variant::FromInt32(sesion)}, &respuesta), 0);
  }
  EXPECT_EQ(server_.Processes().Count(), 1u);
  EXPECT_TRUE(server_.Processes().Find("ANA", 77).closed);
  EXPECT_FALSE(server_.Processes().Find("ANA", 78).closed) << "LUIS's session";

  TnxParametros params;
  params.SetParam("gInSesionID", Variant::FromInt32(78));
  ASSERT_EQ(Llamar(ConParametros("&SolicitarCancelacion", params), &respuesta), 0);
  EXPECT_FALSE(server_.Processes().Find("ANA", 78).cancelRequested);
  EXPECT_FALSE(server_.Processes().Find("LUIS", 78).cancelRequested);

  // ANA's session ends: its state goes with the next request.
  connection_.Login() = LoginState();
  // With the empty login published, 77 is no longer live. The next call must both drop the old
  // state and refuse to record a new one for 77, which is why the count falls to 0 and not back to
  // 1.
  connection_.PublishSession();
  ASSERT_EQ(Llamar(Variant{"&CerrarProceso", Variant::FromInt32(77)}, &respuesta), 0);
  EXPECT_EQ(server_.Processes().Count(), 0u);
}

TEST_F(GenericFrameTest, FailuresComeBackWithTheirErrorRows) {
  server_.Functions().Register(
      "Falla", [](CallContext&, const VariantList&, VariantList& out, QString&) -> int {
        // Output written before the exception must not survive at the front: the loop below
        // expects the error text at element 0, where "parcial" would otherwise be.
        out.emplace_back("parcial");
        throw DatabaseError("la tabla no existe");
      });
  // The cases are no parameter at all, a parameter block with another name in it, a text where a
  // number is needed, and an exception thrown by the function itself.
  struct Caso {
    Variant solicitud;
    QString error;
  } casos[] = {
      {Variant{"&SolicitarCancelacion"}, "&SolicitarCancelacion: falta el identificador"},
      {Variant{"&SolicitarCancelacion", "<%PARAMETROS%>", "otro", 1, Variant()},
       "&SolicitarCancelacion: falta el identificador"},
      {Variant{"&CerrarProceso", "siete"}, "&CerrarProceso: falta el identificador"},
      {Variant{"Falla"}, "la tabla no existe"},
  };
  for (const Caso& c : casos) {
    Variant respuesta;
    EXPECT_EQ(Llamar(c.solicitud, &respuesta), 1);
    EXPECT_TRUE(respuesta[0].ToString().startsWith(c.error))
        << respuesta[0].ToString().toStdString();

    // Reads the error rows as a client would, by taking the marked element out of the answer and
    // loading it into a log of its own.
    TnxDevLog cliente;
    cliente.AppendErrors(TnxDCOM::ExtraerParametro("<%XMLERRORS%>", respuesta));
    EXPECT_TRUE(cliente.HayErrores()) << c.error.toStdString();
    EXPECT_EQ(TnxDCOM::GetIndexParametro("<%TEXTOLOG%>", respuesta), -1) << "no trace unless asked";
  }
}

TEST_F(GenericFrameTest, TheRequestAsksForTheTrace) {
  Variant respuesta;
  ASSERT_EQ(Llamar(Variant{"&Ping", "<%__DEBUGMODE%>1"}, &respuesta), 0);
  // Ping's four elements and the trace.
  ASSERT_EQ(respuesta.Count(), 5);
  // ExtraerParametro removes the element it returns, so the count checked below is back to 4.
  const QString traza = TnxDCOM::ExtraerParametro("<%TEXTOLOG%>", respuesta);
  EXPECT_TRUE(traza.startsWith("[SRV] ")) << traza.toStdString();
  EXPECT_TRUE(traza.contains("] Entra a: [&Ping]\r\n"));
  EXPECT_TRUE(traza.contains("<%__DEBUGMODE%>1"));
  EXPECT_TRUE(traza.endsWith("] Sale de: [&Ping]")) << "trimmed when taken out";
  EXPECT_EQ(respuesta.Count(), 4);

  // The value after the marker decides, not its presence: 0 is the same as not asking.
  ASSERT_EQ(Llamar(Variant{"&Ping", "<%__DEBUGMODE%>0"}, &respuesta), 0);
  EXPECT_EQ(respuesta.Count(), 4);
}

TEST_F(GenericFrameTest, ATracedFailureKeepsItsLinesInOrderAndOneErrorRow) {
  server_.Functions().Register("Falla",
                               [](CallContext&, const VariantList&, VariantList&, QString& error) {
                                 error = "sin contrato";
                                 return 3;
                               });
  Variant respuesta;
  // A code returned by the function comes back as it is, here 3, while a thrown exception becomes
  // 1.
  ASSERT_EQ(Llamar(Variant{"Falla", "<%__DEBUGMODE%>1"}, &respuesta), 3);
  const QString traza = TnxDCOM::ExtraerParametro("<%TEXTOLOG%>", respuesta);
  const QStringList orden = {"] Entra a: [Falla]", "] ERROR: [Falla] sin contrato",
                             "] Resultado = 3", "] Error: sin contrato", "] Sale de: [Falla]"};
  qsizetype desde = 0;
  for (const QString& linea : orden) {
    // Each search starts where the last match was found, so a line that comes too early in the
    // trace is not found and gives -1.
    const qsizetype en = traza.indexOf(linea, desde);
    EXPECT_GE(en, desde) << linea.toStdString() << " in\n" << traza.toStdString();
    // After a miss, en is -1. Taking the larger value keeps the last good position, so the
    // remaining lines are still checked from there.
    desde = std::max(desde, en);
  }
  TnxDevLog cliente;
  cliente.AppendErrors(TnxDCOM::ExtraerParametro("<%XMLERRORS%>", respuesta));
  // The trace shows the failure in two lines, "ERROR:" and "Error:", but the client must get one
  // row for it.
  EXPECT_EQ(cliente.LogErrores()->Count(), 1);
}

class TracingServerTest : public GenericFrameTest {
 protected:
  // Turns the trace on in the server's configuration, so the request below is traced without
  // carrying the debug marker.
  TracingServerTest() : GenericFrameTest(true) {}
};

TEST_F(TracingServerTest, TracesEveryCallAndMasksSecrets) {
  TnxParametros params;
  params.SetParam("gInSesionID", 5).SetParam("PassUsua", "s3creto");
  Variant respuesta;
  ASSERT_EQ(Llamar(ConParametros("&SolicitarCancelacion", params), &respuesta), 0);
  const QString traza = TnxDCOM::ExtraerParametro("<%TEXTOLOG%>", respuesta);
  EXPECT_TRUE(traza.contains("gInSesionID = 5")) << traza.toStdString();
  // The mask has eight characters and the password seven, so here the mask does not give away its
  // length.
  EXPECT_TRUE(traza.contains("PassUsua = ********"));
  EXPECT_FALSE(traza.contains("s3creto"));
  EXPECT_EQ(respuesta.Count(), 1) << "only the error text is left";
}

}  // namespace
}  // namespace orvane::server
