// The process window against the real server: its start, company changes, permissions, errors
// through the error library, help, exports and the exit notice.
#include "forms/TFrmFormaProcesos.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include "components/TZvCmbCodigo.h"
#include "forms/TDlgDigiflags.h"
#include "module/SessionContext.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/db/database.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_file.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "support/gui_application.h"
#include "support/recording_dialogs.h"
#include "support/recording_launcher.h"
#include "support/scoped_folders.h"
#include "test_server.h"
#include "ventanas.h"

namespace orvane {
namespace {

using test::RecordingDialogs;
using test::TestServer;

// Given to each window that Iniciar starts, and expected again as the application title and as the
// caption of its messages.
const char kTitulo[] = "Nómina - Reporte de Costos y Gastos";

// Each test starts its own window against one server per suite. Messages go to dialogs_ and
// requests to end the program are only counted, so a refused start can be examined instead of
// ending the test run.
class FormaProcesosTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApplication();
    server_ = new TestServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    // The suite derived from this one below runs the same set-up and tear-down again on this
    // static pointer, so it is emptied after each use.
    server_ = nullptr;
  }
  void SetUp() override {
    // Takes the place of ending the application. The hook is static and captures this fixture, so
    // TearDown has to remove it.
    TFrmFormaProcesos::SetTerminarAplicacion([this] { ++terminadas_; });
    // An error no test expects shows in the recorded dialogs instead of a window.
    TFrmFormaProcesos::SetLibreriaErrores(QStringLiteral("/nonexistent/libQelError.so"));
  }
  void TearDown() override {
    // The window goes first, while both hooks are still in place, so nothing it does on its way
    // out can end the test program.
    forma_.reset();
    TFrmFormaProcesos::SetTerminarAplicacion({});
    TFrmFormaProcesos::SetLibreriaErrores(QString());
  }

  // A process window started for the user, as the host's load and the first show do.
  TFrmFormaProcesos& Iniciar(const QString& usuario, const QString& permisos) {
    // The session comes first because the window takes the user and the server from it. The log-in
    // happens on show, which is why the title is set before. A second call in the same test builds
    // the new window before the old one is destroyed.
    test::CargarSesion(server_->Endpoint(), usuario, permisos);
    forma_ = std::make_unique<TFrmFormaProcesos>();
    forma_->SetTituloForma(QString::fromUtf8(kTitulo));
    forma_->resize(800, 560);
    forma_->show();
    return *forma_;
  }

  QStringList Vistos() const {
    QStringList textos;
    for (const auto& s : dialogs_.Seen()) textos << s.text;
    return textos;
  }

  static TestServer* server_;
  RecordingDialogs dialogs_;
  std::unique_ptr<TFrmFormaProcesos> forma_;
  // Counts how often the window asked to end the program. Zero after a start means that the user
  // was let in.
  int terminadas_ = 0;
};

TestServer* FormaProcesosTest::server_ = nullptr;

TEST_F(FormaProcesosTest, StartLogsInAndFillsCompaniesStatusAndMenu) {
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  // Checked first, so that a failed start prints its messages before the more detailed checks
  // fail.
  EXPECT_TRUE(Vistos().isEmpty()) << Vistos().join(u'|').toStdString();
  EXPECT_EQ(terminadas_, 0);
  const SessionContext& s = Session();
  ASSERT_EQ(f.cmbEmpresa()->count(), 2);
  EXPECT_EQ(f.cmbEmpresa()->Codigos(), (QStringList{"1", "2"}));
  EXPECT_EQ(f.cmbEmpresa()->currentIndex(), 0);
  EXPECT_EQ(f.cmbEmpresa()->currentText(), QStringLiteral("Orvane Demostración S.A."));
  // The application's Tag carries the code of the current company. It changes with the selector,
  // and the flags dialog reads it too.
  EXPECT_EQ(ui::Application::Instance().Tag(), 1);
  EXPECT_EQ(ui::Application::Instance().Title(), QString::fromUtf8(kTitulo));
  EXPECT_EQ(f.pnlUsuario()->text(), s.gStUsuaWindows + QStringLiteral(":ADMIN"));
  EXPECT_EQ(f.pnlPrograma()->text(), QStringLiteral("ZPelcora"));
  EXPECT_EQ(f.pnlEmpresa()->text(), QStringLiteral("Orvane Demostración S.A."));
  EXPECT_TRUE(f.BitBtnAcepta()->isEnabled());
  EXPECT_TRUE(f.ZVDBQbe1()->isEnabled());
  EXPECT_GT(s.gInSessionID, 0);
  EXPECT_FALSE(f.gStSvrVersion.isEmpty());
  // Sorted on a copy, as the order in which the server returns the flags is not part of what is
  // tested.
  QStringList digiflags = s.gLstDigiflags;
  digiflags.sort();
  EXPECT_EQ(digiflags, (QStringList{"NMCOSDEC", "NMCOSFEC", "NMCOSREV"}));

  // The last entry of the menu bar is no command but a summary of the connection. Its beginning
  // and end are compared, because the database name between them depends on the test server.
  const QString resumen = f.Vacio01()->Caption();
  EXPECT_TRUE(resumen.startsWith(QStringLiteral("    Motor :SQLITE  Base: ")))
      << resumen.toStdString();
  EXPECT_TRUE(resumen.endsWith(QStringLiteral("     Protocolo: DCOM")));
  QStringList barra;
  for (QAction* a : f.BarraMenu()->actions()) barra << a->text();
  EXPECT_EQ(barra, (QStringList{"E&xportar Datos", "&Parámetros", resumen}));
  ASSERT_NE(f.MnuParametros()->Find(QStringLiteral("Librerías Vinculadas")), nullptr);
}

TEST_F(FormaProcesosTest, AnotherCompanyColoursTheStatusPanels) {
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  const QColor cara = QApplication::palette().color(QPalette::Button);
  const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
  // If the style gave both roles the same colour, the checks below could not tell the companies
  // apart, so the test stops here.
  ASSERT_NE(cara, info);
  auto colores = [&] {
    std::vector<QColor> c;
    for (QLabel* l : {f.PD(), f.pnlUsuario(), f.pnlPrograma(), f.pnlEmpresa()}) {
      c.push_back(l->palette().color(QPalette::Window));
    }
    return c;
  };
  // Company 1 has the plain button colour. Another company gives the four panels the tooltip
  // colour, and returning to company 1 must bring the plain one back.
  EXPECT_EQ(colores(), std::vector<QColor>(4, cara));
  f.cmbEmpresa()->setCurrentIndex(1);
  // The handler is called directly after the index is set. It is the step that moves the session,
  // the application's Tag, the QBE button and the status bar to the new company together.
  f.cmbEmpresaChange();
  EXPECT_EQ(Session().gStCodiEmpr, QStringLiteral("2"));
  EXPECT_EQ(ui::Application::Instance().Tag(), 2);
  EXPECT_EQ(f.ZVDBQbe1()->FCodEmpr, QStringLiteral("2"));
  EXPECT_EQ(f.pnlEmpresa()->text(), QStringLiteral("Nexamark Servicios Ltda."));
  EXPECT_EQ(colores(), std::vector<QColor>(4, info));
  f.cmbEmpresa()->setCurrentIndex(0);
  f.cmbEmpresaChange();
  EXPECT_EQ(colores(), std::vector<QColor>(4, cara));

  // A selector without a selected company cannot go on.
  f.cmbEmpresa()->setCurrentIndex(-1);
  f.cmbEmpresaChange();
  EXPECT_EQ(terminadas_, 1);
  EXPECT_TRUE(
      Vistos().contains(QStringLiteral("Usuario No tiene permiso de acceso a ésta empresa!!!")));
  EXPECT_EQ(Session().gStCodiEmpr, QStringLiteral("1")) << "the previous company stays";
}

// The accept and QBE buttons go together: both are enabled or both are disabled. Lacking them is
// not a refusal, so the program is not ended in any of the cases. NOMINA and CONSULTA have the
// same permission text, which shows that a flag held for the user on the server decides between
// them.
TEST_F(FormaProcesosTest, PermissionsOfTheLoginDecideTheButtons) {
  const struct {
    const char* usuario;
    const char* permisos;
    bool botones;
    bool auditor;
  } casos[] = {
      {"AUDITOR", "1A", false, true},   // audits: consults only
      {"NOMINA", "1C", false, false},   // type C without the run flag
      {"CONSULTA", "1C", true, false},  // type C with it
  };
  for (const auto& c : casos) {
    TFrmFormaProcesos& f = Iniciar(QString::fromLatin1(c.usuario), QString::fromLatin1(c.permisos));
    EXPECT_EQ(f.BitBtnAcepta()->isEnabled(), c.botones) << c.usuario;
    EXPECT_EQ(f.ZVDBQbe1()->isEnabled(), c.botones) << c.usuario;
    EXPECT_EQ(Session().gBoAuditor, c.auditor) << c.usuario;
    EXPECT_EQ(terminadas_, 0) << c.usuario;
  }
}

// Two ways of being refused, one after the other in the same test. The count of terminations runs
// on, so 1 after the first user becomes 2 after the second.
TEST_F(FormaProcesosTest, BlockedOrCompanyLessUsersAreTold) {
  Iniciar(QStringLiteral("BLOQUEADO"), QStringLiteral("1D"));
  EXPECT_EQ(terminadas_, 1);
  ASSERT_FALSE(dialogs_.Seen().empty());
  EXPECT_TRUE(dialogs_.Seen().back().text.startsWith(QStringLiteral("Orvane\r")));
  EXPECT_EQ(dialogs_.Seen().back().caption, QString::fromUtf8(kTitulo));

  // Without companies the login gives no permission text: no access to the program.
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("SINEMPRESA"), QStringLiteral("1D"));
  EXPECT_EQ(dialogs_.Seen().back().text,
            QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa"));
  EXPECT_EQ(terminadas_, 2);
  EXPECT_EQ(f.cmbEmpresa()->count(), 0);
}

// The window is built but not shown, so no log-in takes place and the answers can be made up. Of
// the positions used, 1 is the database, 2 its host, 9 the server version, 12 the session number,
// 14 the number of threads and 15 the tracing flag.
TEST_F(FormaProcesosTest, LoginAnswerWithAndWithoutThreadsAndTracing) {
  test::CargarSesion(server_->Endpoint(), QStringLiteral("ADMIN"), QStringLiteral("1D"));
  TFrmFormaProcesos f;
  Session().gStMotor = QStringLiteral("PG");
  // Fourteen entries reach only up to index 13. An answer this short has neither threads nor
  // tracing, and the window must then take one thread and no tracing.
  VariantList respuesta(14);
  respuesta[1] = Variant("orvane");
  respuesta[2] = Variant("db.local");
  respuesta[9] = Variant("2.1");
  respuesta[12] = Variant::FromInt32(77);
  f.AplicarRespuestaServidor(respuesta);
  EXPECT_EQ(f.gSmCantHilos, 1);
  EXPECT_FALSE(f.gBoTraza);
  EXPECT_EQ(f.gStSvrVersion, QStringLiteral("2.1"));
  EXPECT_EQ(Session().gInSessionID, 77);
  // Green goes with this engine. Once tracing is on, the same panel turns yellow, so tracing takes
  // precedence over the engine's colour.
  EXPECT_EQ(f.PnlMotor()->palette().color(QPalette::Window), QColor(0, 0x80, 0));
  EXPECT_EQ(f.Vacio01()->Caption(),
            QStringLiteral("    Motor :PG  Base: orvane  Servidor: db.local     Protocolo: DCOM"));

  // The two appended values land on indexes 14 and 15, the optional end of the answer.
  respuesta.push_back(Variant::FromInt16(4));
  respuesta.push_back(Variant(true));
  f.AplicarRespuestaServidor(respuesta);
  EXPECT_EQ(f.gSmCantHilos, 4);
  EXPECT_TRUE(f.gBoTraza);
  EXPECT_EQ(f.PnlMotor()->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x06));

  respuesta[14] = Variant::FromInt16(0);
  f.AplicarRespuestaServidor(respuesta);
  EXPECT_EQ(f.gSmCantHilos, 1) << "at least one thread";

  // For ORA the second argument appears as the server, the base is left blank and the third
  // argument is not shown. For PG, above, the second was the base and the third the server.
  EXPECT_EQ(TFrmFormaProcesos::TextoMenuConexion(QStringLiteral("ORA"), QStringLiteral("XE"),
                                                 QStringLiteral("ignorado"), QStringLiteral("NET")),
            QStringLiteral("    Motor :ORA  Base:                Servidor: XE     Protocolo: NET"));
}

TEST_F(FormaProcesosTest, ErrorsReachTheErrorLibraryWithTheirKind) {
  // Replaces the missing path from SetUp with the library that was built, and does so before the
  // window starts.
  TFrmFormaProcesos::SetLibreriaErrores(test::LibreriaConstruida(QStringLiteral("libQelError.so")));
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  // The kind is decided by the exception's class: D for database errors, C for conversions, R for
  // exhausted resources and X for other exceptions. A null pointer is allowed and gives G with a
  // general message.
  const struct {
    std::function<void(TFrmFormaProcesos&)> lanzar;
    const char* tipo;
    const char* mensaje;
  } casos[] = {
      {[](TFrmFormaProcesos& v) {
         const DatabaseError e(QStringLiteral("tabla no encontrada"));
         v.AppException(&e);
       },
       "D", "tabla no encontrada"},
      {[](TFrmFormaProcesos& v) {
         const ConvertError e(QStringLiteral("'x' is not a valid integer value"));
         v.AppException(&e);
       },
       "C", "'x' is not a valid integer value"},
      {[](TFrmFormaProcesos& v) {
         const OutOfResourcesError e(QStringLiteral("sin manejadores"));
         v.AppException(&e);
       },
       "R", "sin manejadores"},
      {[](TFrmFormaProcesos& v) {
         const std::runtime_error e("otra cosa");
         v.AppException(&e);
       },
       "X", "otra cosa"},
      {[](TFrmFormaProcesos& v) { v.AppException(nullptr); }, "G", "Se produjo un error."},
  };
  for (const auto& c : casos) {
    QString tipo, mensaje, titulo;
    test::ConModales([&] { c.lanzar(f); },
                     [&](QWidget* dlg) {
                       titulo = dlg->windowTitle();
                       tipo = dlg->findChild<QLabel*>(QStringLiteral("LblTipo"))->text();
                       mensaje = dlg->findChild<QLabel*>(QStringLiteral("LblMensaje"))->text();
                     });
    EXPECT_EQ(titulo, QString::fromUtf8(kTitulo));
    EXPECT_TRUE(tipo.startsWith(QStringLiteral("Tipo: ") + QLatin1String(c.tipo)))
        << tipo.toStdString();
    EXPECT_EQ(mensaje, QString::fromUtf8(c.mensaje));
  }
  // An entry here would mean that the window had fallen back on a plain message instead of the
  // library's dialog.
  EXPECT_TRUE(Vistos().isEmpty());
}

TEST_F(FormaProcesosTest, WithoutTheErrorLibraryTheWindowSaysSo) {
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  const DatabaseError e(QStringLiteral("tabla no encontrada"));
  // SetUp left a path that does not exist, so the library cannot be loaded. The message names
  // QelError.dll whatever path was configured.
  f.AppException(&e);
  ASSERT_FALSE(dialogs_.Seen().empty());
  EXPECT_EQ(dialogs_.Seen().back().text,
            QStringLiteral("No se ha sido posible cargar la librería de Errores: QelError.dll."));
}

TEST_F(FormaProcesosTest, DigiflagsDialogListsTheProgramsFlagsOfTheCompany) {
  // Only the end of the SQL is compared. One flag gives one condition; several are joined with OR
  // inside the same parentheses, so the AND before them applies to the whole list. A quote within
  // a name is doubled, as B'C shows.
  EXPECT_TRUE(TDlgDigiflags::SQLDigiflags({QStringLiteral("NMCOSREV")})
                  .endsWith(QStringLiteral("(PAI_VARI = 0)) AND (COD_VARI = 'NMCOSREV' )")));
  EXPECT_TRUE(
      TDlgDigiflags::SQLDigiflags({QStringLiteral("A"), QStringLiteral("B'C"), QStringLiteral("D")})
          .endsWith(QStringLiteral(" AND (COD_VARI = 'A'  OR COD_VARI = 'B''C'  OR "
                                   "COD_VARI = 'D' )")));

  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  // Opens the dialog from its menu handler and reads the dataset while the dialog is up. The rows
  // become NAME=value and are sorted, so the server's order does not matter.
  auto filas = [&] {
    QStringList vistas;
    test::ConModales([&] { f.MnuIGnDigifClick(); },
                     [&](QWidget* dlg) {
                       VClientDataSet* ds = qobject_cast<TDlgDigiflags*>(dlg)->QryGnDigif();
                       for (ds->First(); !ds->Eof(); ds->Next()) {
                         vistas << ds->FieldByName(QStringLiteral("COD_VARI"))->AsString() + u'=' +
                                       ds->FieldByName(QStringLiteral("VAL_VARI"))->AsString();
                       }
                     });
    vistas.sort();
    return vistas;
  };
  EXPECT_EQ(filas(), (QStringList{"NMCOSDEC=0", "NMCOSFEC=dd/MM/yyyy", "NMCOSREV=S"}));
  f.cmbEmpresa()->setCurrentIndex(1);
  f.cmbEmpresaChange();
  // Only NMCOSDEC differs between the companies, 0 against 2. This is what proves that the dialog
  // follows the company selected and not the one at log-in.
  EXPECT_EQ(filas(), (QStringList{"NMCOSDEC=2", "NMCOSFEC=dd/MM/yyyy", "NMCOSREV=S"}));

  // One flag; a company without its row in GN_EMPRE takes country 1.
  ui::Application::Instance().SetTag(99);
  TDlgDigiflags uno(&f, f.DCOMCnction(), {QStringLiteral("NMCOSFEC")});
  // Called directly, so the query runs without the dialog being shown and no script is needed to
  // close it.
  uno.FormShow();
  EXPECT_EQ(uno.PaisEmpresa(), 1);
  EXPECT_EQ(uno.QryGnDigif()->RecordCount(), 1);
}

// Goes through the three states in order: no help.ini, a help.ini without an entry for module PE,
// and one whose entry points to an existing document. Only the last may launch anything, which the
// single recorded launch at the end confirms.
TEST_F(FormaProcesosTest, HelpOpensTheProgramsDocument) {
  test::ScopedFolders carpetas;
  test::RecordingLauncher lanzador({QStringLiteral("xdg-open")});
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  f.BitBtnAyudaClick();
  EXPECT_EQ(dialogs_.Seen().back().text,
            QStringLiteral("Archivo c:\\Orvane\\Version\\help.ini\rNo Existe en el Disco Duro!!"));
  carpetas.WriteRootFile(QStringLiteral("Version/help.ini"), "[AYUDAS]\r\nNM=otro.html\r\n");
  f.BitBtnAyudaClick();
  EXPECT_EQ(dialogs_.Seen().back().text,
            QStringLiteral("No Existe Seccion en Archivo c:\\Orvane\\Version\\help.ini\rPara "
                           "Modulo PE"));
  carpetas.WriteRootFile(QStringLiteral("Version/help.ini"),
                         "[AYUDAS]\r\nPE=C:\\Orvane\\Ayuda\\ZPelcora.html\r\n");
  // The entry gives a C:\Orvane path, while the file is written under the test's root folder. The
  // launch must therefore carry the translated path with forward slashes.
  carpetas.WriteRootFile(QStringLiteral("Ayuda/ZPelcora.html"), "<html></html>");
  f.BitBtnAyudaClick();
  ASSERT_EQ(lanzador.Launches().size(), 1u);
  EXPECT_TRUE(
      lanzador.Launches()[0].arguments.back().endsWith(QStringLiteral("/Ayuda/ZPelcora.html")));
}

TEST_F(FormaProcesosTest, ClosingTellsTheServerTheProgramWasLeft) {
  TFrmFormaProcesos& f = Iniciar(QStringLiteral("ADMIN"), QStringLiteral("1D"));
  // Kept before closing, since leaving the program empties session data.
  const int sesion = Session().gInSessionID;
  f.close();
  // Reads the session's row through a connection of its own, so the exit date is checked in the
  // database and not in what the window believes it sent.
  auto db = db::Connection::Open(server_->DatabaseUrl());
  const Variant salida =
      db->SelectValue(QStringLiteral("SELECT FEC_SALI FROM GN_SESIO WHERE NUM_SESI = :N"),
                      {{QStringLiteral("N"), Variant::FromInt32(sesion)}});
  EXPECT_FALSE(salida.IsBlank());
  EXPECT_TRUE(Session().gLstDigiflags.isEmpty());
}

// The main grid's rows: the first employees' code, name, a calculated field and audit columns.
class ExportarTest : public FormaProcesosTest {
 protected:
  void Preparar(data::ClientDataSet& ds) {
    ds.AddField(QStringLiteral("COD_EMPL"), data::FieldType::Integer);
    ds.AddField(QStringLiteral("NOM_EMPL"), data::FieldType::WideString, 40);
    ds.AddField(QStringLiteral("CODIGO_NOMBRE"), data::FieldType::WideString, 60,
                data::FieldKind::Calculated);
    ds.AddField(QStringLiteral("ACT_USUA"), data::FieldType::WideString, 10);
    // In lower case on purpose of the check: the column must be left out for non-auditors just
    // like ACT_USUA, so the comparison of names has to ignore case.
    ds.AddField(QStringLiteral("act_esta"), data::FieldType::WideString, 1);
    // Gives values such as "1-Ana Pérez". Neither list of expected lines contains them, so a
    // calculated field that slipped into the export would be noticed.
    ds.SetOnCalcFields([](data::DataSet* d) {
      d->FieldByName(QStringLiteral("CODIGO_NOMBRE"))
          ->SetAsString(d->FieldByName(QStringLiteral("COD_EMPL"))->AsString() + u'-' +
                        d->FieldByName(QStringLiteral("NOM_EMPL"))->AsString());
    });
    ds.CreateDataSet();
    // The empty value fills the place of the calculated field, so that the two audit values after
    // it fall on their own columns.
    ds.AppendRecord({Variant(1), Variant("Ana Pérez"), Variant(), Variant("ADMIN"), Variant("A")});
    ds.AppendRecord(
        {Variant(2), Variant("Luis Gómez"), Variant(), Variant("NOMINA"), Variant("M")});
  }
};

TEST_F(ExportarTest, TextExportLeavesOutCalculatedFieldsAndAuditColumnsForNonAuditors) {
  test::ScopedFolders carpetas;
  data::ClientDataSet ds;
  Preparar(ds);
  TFrmFormaProcesos f;
  f.DtsFrm()->SetDataSet(&ds);
  // Leaves the dataset on the last row, code 2. The export has to visit row 1 as well, so finding
  // code 2 afterwards shows that it restored the position.
  ds.Next();
  const QString archivo = carpetas.Temp() + QStringLiteral("empleados.txt");
  const struct {
    bool auditor;
    QStringList lineas;
  } casos[] = {
      {false, {"1\tAna Pérez", "2\tLuis Gómez"}},
      {true, {"1\tAna Pérez\tADMIN\tA", "2\tLuis Gómez\tNOMINA\tM"}},
  };
  for (const auto& c : casos) {
    // The export looks at the session's flag each time it runs, so one window serves both cases.
    // The session is global, hence the reset to false after the loop.
    Session().gBoAuditor = c.auditor;
    f.ExportarTexto(archivo);
    EXPECT_EQ(rtl::SplitTextLines(rtl::ReadTextFile(archivo, rtl::TextEncoding::Utf8)), c.lineas);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD_EMPL"))->AsInteger(), 2) << "back where it was";
  }
  Session().gBoAuditor = false;
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Uses no fixture, so it creates the GUI application itself and needs no server, as the window is
// never shown.
TEST(NxRptPreviewTest, PreviewsOfTheGivenComponentsTakeTheApplicationTitle) {
  test::EnsureGuiApplication();
  ui::Application::Instance().SetTitle(QStringLiteral("Nómina - Reporte de Costos y Gastos"));
  TFrmFormaProcesos f;
  // Two owners with one report each, of which only the first is handed over. The second report
  // shows that others are left alone.
  QObject modulo, otro;
  auto* reporte = new reporting::Report(&modulo);
  auto* ajeno = new reporting::Report(&otro);
  // The null entry must be passed over without stopping the assignment for the rest.
  f.NxAsignarRptPreview({&modulo, nullptr});
  EXPECT_TRUE(bool(reporte->OnPreview()));
  EXPECT_FALSE(bool(ajeno->OnPreview()));
  // Opening the preview is what runs the assigned handler. The title and the missing minimise
  // button checked below are its effects.
  reporte->ShowPreparedReport();
  ASSERT_NE(reporte->Preview(), nullptr);
  EXPECT_EQ(reporte->Preview()->windowTitle(),
            QStringLiteral("Nómina - Reporte de Costos y Gastos"));
  EXPECT_FALSE(reporte->Preview()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  reporte->Preview()->close();
}

}  // namespace
}  // namespace orvane
