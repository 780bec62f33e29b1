// The window start's steps without a window, against the real server.
#include "forms/InicioSesion.h"

#include <gtest/gtest.h>

#include "module/SessionContext.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/ui/application.h"
#include "remote/VDCOMConnection.h"
#include "support/recording_dialogs.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::RecordingDialogs;
using test::TestServer;

// Builds the start arguments by position, so the order is the contract with
// CargarArgumentosSesion. The last one joins a version and a date with a semicolon; that date
// comes back as gStFechaCliente in the first test.
QStringList Carga(const QString& parSrv, const QString& user, const QString& password,
                  const QString& permisos) {
  return {QString(),
          QStringLiteral("DCOM"),
          QStringLiteral("ORVANE"),
          parSrv,
          user,
          password,
          permisos,
          QString(),
          QStringLiteral("1.0;2026-03-05")};
}

class InicioSesionTest : public ::testing::Test {
 protected:
  // One server serves all tests of the suite, while the connection and the recorded dialogs are
  // new for each test.
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Load values, configuration, connection and login, as the window start runs them.
  VariantList Iniciar(const QString& user, const QString& password, const QString& permisos) {
    // Goes first because it fills the session, from which the protocol and server address are
    // taken below when connecting.
    CargarArgumentosSesion(Carga(server_->Endpoint(), user, password, permisos));
    Session().gStNombProg = QStringLiteral("ZPelcora");
    Session().gStDirIP = PrimeraDireccionIP();
    ConfigurarConexion(cnx_, {QStringLiteral("COD_EMPL")});
    ConectarDCOM(cnx_, Session().gStProtocolo, Session().gStParSrv);
    // The login answer goes back to the caller, since the checks on user, companies, permissions
    // and date format all read from it.
    return IniciarSesion(cnx_);
  }

  static TestServer* server_;
  VDCOMConnection cnx_;
  RecordingDialogs dialogs_;
};

TestServer* InicioSesionTest::server_ = nullptr;

TEST_F(InicioSesionTest, LogsInChecksAndSelectsTheCompany) {
  // Starts in the format of the date in the load, 2026-03-05, so the later switch to the server's
  // format can be seen.
  rtl::FormatSettings settings = rtl::CurrentFormatSettings();
  settings.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  settings.DateSeparator = u'-';
  rtl::ScopedFormatSettings scoped(settings);

  const VariantList answer =
      Iniciar(QStringLiteral("ADMIN"), TestServer::DemoPassword(), QStringLiteral("1D"));
  // A reference to the shared session, so the checks further down see what AsignarEmpresa and
  // AplicarFormatoFecha change in it.
  const SessionContext& s = Session();
  EXPECT_EQ(s.gStCodiUsua, QStringLiteral("ADMIN"));
  EXPECT_EQ(s.gStCodiEmpr, QStringLiteral("1"));
  EXPECT_FALSE(s.gStUsuaWindows.isEmpty());
  // Stops the test here if the answer is short, before it is indexed by position.
  ASSERT_GE(answer.size(), 14u);
  EXPECT_TRUE(VerificarSesion(answer, QStringLiteral("Reporte")));
  EXPECT_TRUE(VerificarEmpresas(answer));

  // PgnVerificarPermisos reads the session and not the answer, so the server's permission text has
  // to replace the "1D" of the load first.
  Session().gStPermisos = answer[respuesta_login::kPermisos].ToString();
  EXPECT_TRUE(PgnVerificarPermisos());
  EXPECT_EQ(PEjePerm(), TPermisoEjecucion::Habilitar);

  const TEmpresasUsuario empresas = LlenarEmpresas(answer);
  EXPECT_EQ(empresas.Codigos, (QStringList{"1", "2"}));
  ASSERT_EQ(empresas.Nombres.size(), 2);
  EXPECT_EQ(empresas.Nombres[1], QStringLiteral("Nexamark Servicios Ltda."));

  AsignarEmpresa(cnx_, QStringLiteral("2"));
  EXPECT_EQ(s.gStCodiEmpr, QStringLiteral("2"));
  // Choosing a company updates two places, the session and the application's tag, which must
  // agree.
  EXPECT_EQ(ui::Application::Instance().Tag(), 2);

  AplicarFormatoFecha(answer[respuesta_login::kFormatoFecha].ToString());
  EXPECT_EQ(rtl::CurrentFormatSettings().ShortDateFormat, QStringLiteral("dd/MM/yyyy"));
  EXPECT_EQ(s.gStFechaCliente, QStringLiteral("05/03/2026")) << "shown in the server's format";
  EXPECT_TRUE(dialogs_.Seen().empty());
}

TEST_F(InicioSesionTest, RefusedBlockedAndCompanyLessUsers) {
  try {
    Iniciar(QStringLiteral("ADMIN"), QStringLiteral("mala"), QStringLiteral("1D"));
    // Reached only if the login did not throw. The try block is there so that the start of the
    // message can be checked too.
    ADD_FAILURE() << "a wrong password logs in";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error al iniciar sesión: ")))
        << e.Message().toStdString();
  }

  // The same connection is used again after the failed login. A blocked user does get an answer;
  // it is VerificarSesion that turns the user away.
  const VariantList blocked =
      Iniciar(QStringLiteral("BLOQUEADO"), TestServer::DemoPassword(), QStringLiteral("1D"));
  EXPECT_FALSE(VerificarSesion(blocked, QStringLiteral("Reporte de Costos y Gastos")));
  ASSERT_EQ(dialogs_.Seen().size(), 1u);
  EXPECT_EQ(dialogs_.Seen()[0].text,
            QStringLiteral("Orvane\rSu usuario está bloqueado. Comuníquese con el administrador "
                           "de Orvane."));
  EXPECT_EQ(dialogs_.Seen()[0].caption, QStringLiteral("Reporte de Costos y Gastos"));
  EXPECT_EQ(dialogs_.Seen()[0].icon, ui::MessageIcon::Error);

  const VariantList none =
      Iniciar(QStringLiteral("SINEMPRESA"), TestServer::DemoPassword(), QStringLiteral("1D"));
  EXPECT_TRUE(LlenarEmpresas(none).Codigos.isEmpty());
  // VerificarEmpresas takes no title, so its dialog shows the application's, set here.
  ui::Application::Instance().SetTitle(QStringLiteral("Reporte de Costos y Gastos"));
  EXPECT_FALSE(VerificarEmpresas(none));
  // The recorder keeps the earlier dialog, so this one is the second, at index 1.
  ASSERT_EQ(dialogs_.Seen().size(), 2u);
  EXPECT_EQ(dialogs_.Seen()[1].text,
            QStringLiteral("El Usuario \"SINEMPRESA\" no tiene permisos para la(s) empresa(s) "
                           "del sistema."));
  EXPECT_EQ(dialogs_.Seen()[1].caption, QStringLiteral("Reporte de Costos y Gastos"));
}

TEST(ConfigurarConexionTest, CompanyAndUserTypeOfTheLoadsPermissionText) {
  // The text is the company code, the type letter and then flags, with the position counted from
  // 1: in "12D" the D is third. In "5AC" the A belongs to the company because a C follows; in
  // "3ASN" no type letter follows, so A is the type.
  const struct {
    const char* permisos;
    const char* empresa;
    const char* tipo;
    int posicion;
  } cases[] = {{"12D", "12", "D", 3}, {"5AC", "5A", "C", 3}, {"3ASN", "3", "A", 2}};
  for (const auto& c : cases) {
    CargarArgumentosSesion(
        Carga(QString(), QStringLiteral("U"), QString(), QString::fromLatin1(c.permisos)));
    VDCOMConnection cnx;
    // No server is needed: the company and type come from the load's text alone, before any
    // connection.
    ConfigurarConexion(cnx, {});
    EXPECT_EQ(Session().gStCodiEmpr, QString::fromLatin1(c.empresa)) << c.permisos;
    EXPECT_EQ(Session().gStEmprInicial, QString::fromLatin1(c.empresa));
    EXPECT_EQ(Session().gStTipoUsuario, QString::fromLatin1(c.tipo));
    EXPECT_EQ(Session().gSmPosTipo, c.posicion);
  }
  // X is not a type letter, so no company can be split off and the call throws.
  CargarArgumentosSesion(Carga(QString(), QStringLiteral("U"), QString(), QStringLiteral("7X")));
  VDCOMConnection cnx;
  try {
    ConfigurarConexion(cnx, {});
    ADD_FAILURE() << "a permission text without a type letter";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tipo de Usuario Inválido"));
  }
}

TEST(PgnVerificarPermisosTest, AccessAndButtonsByTypeAndFlags) {
  // After the type come two flags. For "C" the second decides: S enables the buttons, N disables
  // them, and without it entry is refused. With X as the first flag, entry is allowed but the
  // buttons are left alone. "A" is marked as auditor and has them disabled even with "SS".
  const struct {
    const char* permisos;  // as the login answers them
    bool acceso;
    TPermisoEjecucion botones;
    bool auditor;
  } cases[] = {
      {"1DSS", true, TPermisoEjecucion::Habilitar, false},
      {"1DNN", true, TPermisoEjecucion::Habilitar, false},  // "D" runs whatever its flags
      {"1ASS", true, TPermisoEjecucion::Deshabilitar, true},
      {"1CSS", true, TPermisoEjecucion::Habilitar, false},
      {"1CSN", true, TPermisoEjecucion::Deshabilitar, false},
      {"1CXS", true, TPermisoEjecucion::SinCambio, false},
      {"1CS", false, TPermisoEjecucion::SinCambio, false},  // "C" without a run flag
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so the dialog counts below start at zero.
    RecordingDialogs dialogs;
    SessionContext& s = Session();
    s.gStCodiUsua = QStringLiteral("U");
    // Fits these cases because each has a one-character company code; a longer code would need
    // another position.
    s.gSmPosTipo = 2;
    s.gStPermisos = QString::fromLatin1(c.permisos);
    EXPECT_EQ(PgnVerificarPermisos(), c.acceso) << c.permisos;
    EXPECT_EQ(s.gBoAuditor, c.auditor) << c.permisos;
    if (c.acceso) {
      EXPECT_EQ(PEjePerm(), c.botones) << c.permisos;
      EXPECT_TRUE(dialogs.Seen().empty());
    } else {
      ASSERT_EQ(dialogs.Seen().size(), 1u);
      EXPECT_EQ(dialogs.Seen()[0].text,
                QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa"));
    }
  }
}

TEST(VerificarSesionTest, AUserIsRequired) {
  RecordingDialogs dialogs;
  // The session is shared by the whole program, so a user left by an earlier test has to be
  // cleared.
  Session().gStCodiUsua.clear();
  // The answer is empty, so the missing user has to be noticed before anything is read from it.
  EXPECT_FALSE(VerificarSesion({}, QStringLiteral("T")));
  ASSERT_EQ(dialogs.Seen().size(), 1u);
  EXPECT_EQ(dialogs.Seen()[0].text,
            QStringLiteral("Orvane\rNo Existe Usuario de Conexión a Orvane!!"));
  // The caption is empty here, not the "T" passed in.
  EXPECT_EQ(dialogs.Seen()[0].caption, QString());
}

}  // namespace
}  // namespace orvane
