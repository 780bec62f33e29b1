// The report's selection, path and request against the real server on its demo data.
#include "report/ReporteCostos.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/data/field.h"
#include "platform/reporting/prepared_report.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/ui/application.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "report/TDtmPelcora.h"
#include "report_fixture.h"
#include "support/recording_dialogs.h"
#include "support/recording_launcher.h"
#include "test_server.h"

namespace orvane {
namespace {

using test::RecordingDialogs;
using test::RecordingLauncher;

// The demo year itself. Fecha already defaults to it, so only the case whose range runs into the
// following January has to name a year.
const int kAno = test::DemoYear();

// Invariant settings with the short date changed to day first, so that texts such as 31/03 plus
// the year read as 31 March in the checks and the selection.
rtl::FormatSettings FormatoServidor() {
  rtl::FormatSettings s = rtl::FormatSettings::Invariant();
  s.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
  return s;
}

// Builds by hand what the report window would otherwise join: a logged-in connection, the data
// module with its selection dataset, and the selection button. The report functions can then be
// called without a window, and the dialogs they raise end up in dialogs_.
class ReporteCostosTest : public ReporteDemoTest {
 protected:
  // Both datasets share the one connection: temporal_ serves the small lookups (company folder,
  // accounting type) and QryQbe the selection. The counter handler is set before a selection
  // opens, so contador_ also catches the first count.
  void SetUp() override {
    test::LoginAs(cnx_, Servidor());
    temporal_.SetRemoteServer(&cnx_);
    temporal_.SetProviderName(QStringLiteral("DtsPTemporal"));
    dtm_.QryQbe->SetRemoteServer(&cnx_);
    dtm_.SetOnNroRegistros([this](const QString& texto) { contador_ << texto; });
    ui::Application::Instance().SetTitle(QStringLiteral("Reporte de Costos y Gastos"));
    // The report window's own button carries the same tag, 1.
    boton_.SetTag(1);
    boton_.SetDataset(dtm_.QryQbe);
    boton_.Inicializar(false);
    boton_.FCodEmpr = QStringLiteral("1");
  }

  // The selection as the report window's selection button opens it for company 1.
  void Seleccionar(const QString& tipo, const QString& desde, const QString& hasta,
                   const QString& criterio = QString()) {
    // The handler stays installed in the button after this method returns, so it copies the type
    // and the dates; captured by reference they would dangle at a later query.
    boton_.SetOnSetupParametros(
        [=, this] { AsignarParametrosSeleccion(*dtm_.QryQbe, tipo, desde, hasta); });
    // Runs the handler's parameters and the criterion together and opens the dataset. A criterion
    // the database refuses leaves here as an Exception.
    boton_.Zquery(criterio);
  }

  // The result starts at -1 because 0 means success; a request that never assigned it cannot pass
  // for a good one.
  struct Solicitud {
    QString ruta;
    int resultado = -1;
  };
  // Opens the selection and then requests the report for it. The selection always uses type 1,
  // while `tipo` goes only into the request, so a bad type such as 99 gets past the selection and
  // fails in the server call.
  Solicitud Solicitar(int layout, int salida, const QString& tipo = QStringLiteral("1")) {
    Seleccionar(QStringLiteral("1"), Fecha(1, 1), Fecha(31, 3));
    Solicitud s;
    // The path is worked out first because the request needs it and the tests look for the file
    // there afterwards.
    s.ruta = RutaReporte(temporal_, 1, TiposReporte()[size_t(layout)], salida);
    // The request carries the SQL text that Seleccionar has just left in QryQbe, so it must come
    // after the selection.
    s.resultado = SolicitarReporte(cnx_, reporte_, nullptr, s.ruta, layout, salida, tipo,
                                   Fecha(1, 1), Fecha(31, 3), dtm_.QryQbe->CommandText());
    return s;
  }

  // Members are destroyed in reverse order: the format settings stay in force for the life of the
  // others, and the connection outlives the datasets that point to it.
  rtl::ScopedFormatSettings formato_{FormatoServidor()};
  VDCOMConnection cnx_;
  VClientDataSet temporal_;
  TDtmPelcora dtm_;
  TZVDBQbe boton_;
  reporting::Report reporte_;
  // The counter texts in the order they arrived; the last one is what a window would be showing.
  QStringList contador_;
  RecordingDialogs dialogs_;
};

TEST_F(ReporteCostosTest, PathInTheCompanyFolderWithLayoutAndDateStamp) {
  const QString hoy = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  // The output number picks the extension: 0 gives FP3, 1 gives XLSX and 2 gives PDF. The two
  // blanks after "Centro de Costo" are right, because that layout's name itself ends in a blank
  // and the date stamp adds another.
  const struct {
    int layout, salida;
    QString nombre;
  } cases[] = {
      {1, 2, QStringLiteral("Reporte de Costos y Gastos Consolidado por Trabajador (%1).PDF")},
      {2, 0,
       QStringLiteral("Reporte de Costos y Gastos Consolidado por Centro de Costo  (%1).FP3")},
      {4, 1,
       QStringLiteral("Reporte de Costos y Gastos Consolidado por Cuenta Contable (%1).XLSX")},
  };
  for (const auto& c : cases) {
    const QFileInfo ruta(RutaReporte(temporal_, 1, TiposReporte()[size_t(c.layout)], c.salida));
    EXPECT_EQ(ruta.fileName(), c.nombre.arg(hoy));
    EXPECT_TRUE(ruta.dir().exists()) << ruta.filePath().toStdString();
    EXPECT_TRUE(ruta.dir().path().endsWith(QStringLiteral("empresa1")));
  }
  // A company without a folder row: the path starts at the separator.
  EXPECT_EQ(
      RutaReporte(temporal_, 9, TiposReporte()[0], 2),
      QStringLiteral("/Reporte de Costos y Gastos Detallado por Trabajador (%1).PDF").arg(hoy));
  // The folder lookup closes its helper dataset again, also when the company had no row, so the
  // next lookup finds it free.
  EXPECT_FALSE(temporal_.Active());
}

TEST_F(ReporteCostosTest, SelectionOfExpenseMovementsWithCompanyAndCriteria) {
  Seleccionar(QStringLiteral("1"), Fecha(1, 1), Fecha(31, 3),
              QStringLiteral(" AND (UPPER(B.NOM_EMPL) LIKE UPPER('a%'))"));
  VClientDataSet& q = *dtm_.QryQbe;
  // Fixes the order of the conditions: the date range, then the company, then the user's criterion
  // as the very last text. The criterion brings its own AND, so it has to follow a finished
  // condition.
  EXPECT_TRUE(q.CommandText().trimmed().endsWith(
      QStringLiteral(":PFEC_FINA) AND A.COD_EMPR = 1 AND (UPPER(B.NOM_EMPL) LIKE UPPER('a%'))")))
      << q.CommandText().toStdString();
  ASSERT_GT(q.RecordCount(), 0);
  // Names and order both count here: the report window's grid shows the same number of columns and
  // also ends in MES_PROC.
  EXPECT_EQ(q.FieldNames(),
            (QStringList{"COD_EMPL", "COD_INTE", "NRO_CONT", "NOM_EMPL", "APE_EMPL", "COD_IPRO",
                         "NOM_IPRO", "COD_CUEN", "NAT_TRAN", "NOM_CUEN", "CCO_RELA", "CAM_ADI2",
                         "CAM_ADI3", "COD_CONC", "MES_PROC"}));
  EXPECT_EQ(q.FieldByName(QStringLiteral("COD_EMPL"))->DisplayLabel(),
            QStringLiteral("Identificación Empleado"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("MES_PROC"))->DisplayLabel(), QStringLiteral("Mes"));
  // Checks the rows and not just the SQL: accounts begin with 5 or 7, the range 1 January to 31
  // March leaves months 1 to 3, and the lower-case 'a%' matches names in either case because both
  // sides are upper-cased.
  for (q.First(); !q.Eof(); q.Next()) {
    const QString cuenta = q.FieldByName(QStringLiteral("COD_CUEN"))->AsString();
    EXPECT_TRUE(cuenta.startsWith(u'5') || cuenta.startsWith(u'7')) << cuenta.toStdString();
    const int mes = q.FieldByName(QStringLiteral("MES_PROC"))->AsInteger();
    EXPECT_TRUE(mes >= 1 && mes <= 3) << mes;
    EXPECT_TRUE(q.FieldByName(QStringLiteral("NOM_EMPL"))->AsString().toUpper().startsWith(u'A'));
  }
  ASSERT_FALSE(contador_.isEmpty());
  EXPECT_EQ(contador_.last(), QStringLiteral("Nro. Registros: %1").arg(q.RecordCount()));
  // Closing reports a count as well, so a label fed by this event does not keep the old number.
  q.Close();
  EXPECT_EQ(contador_.last(), QStringLiteral("Nro. Registros: 0"));

  // Another accounting type selects other movements; a criterion the database refuses says so.
  Seleccionar(QStringLiteral("3"), Fecha(1, 1), Fecha(31, 3));
  EXPECT_GT(q.RecordCount(), 0);
  try {
    Seleccionar(QStringLiteral("1"), Fecha(1, 1), Fecha(31, 3), QStringLiteral(" AND X.NADA = 1"));
    ADD_FAILURE() << "an unknown column opens";
  } catch (const Exception& e) {
    // The message carries the complete statement, ending in the criterion, so the user can see
    // which condition was refused.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("\rCriterio de Busqueda :\rSELECT DISTINCT")))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().trimmed().endsWith(QStringLiteral("AND X.NADA = 1")));
  }
  // The type 3 selection was open before the failed query; the failure must leave the dataset
  // closed and not showing those old rows.
  EXPECT_FALSE(q.Active());
}

TEST_F(ReporteCostosTest, PreparedReportIsPreviewedAndItsFileDeleted) {
  const Solicitud s = Solicitar(0, 0);
  ASSERT_EQ(s.resultado, 0);
  ASSERT_EQ(dialogs_.Seen().size(), 1u);
  EXPECT_EQ(dialogs_.Seen()[0].kind, RecordingDialogs::Kind::Preview);
  EXPECT_GT(dialogs_.Seen()[0].pages, 1);
  // The pages live on in the report object, which is why the file can be deleted once it has been
  // loaded.
  EXPECT_EQ(reporte_.PreparedPages().PageCount(), dialogs_.Seen()[0].pages);
  EXPECT_FALSE(QFile::exists(s.ruta));
}

TEST_F(ReporteCostosTest, SpreadsheetOpensInTheSpreadsheetProgram) {
  // The launcher knows localc as an installed program and records the start instead of performing
  // it.
  RecordingLauncher launcher({QStringLiteral("localc")});
  const Solicitud s = Solicitar(3, 1);
  ASSERT_EQ(s.resultado, 0);
  ASSERT_EQ(launcher.Launches().size(), 1u);
  EXPECT_EQ(launcher.Launches()[0].program, QStringLiteral("/usr/bin/localc"));
  EXPECT_EQ(launcher.Launches()[0].arguments, QStringList{s.ruta});
  EXPECT_TRUE(QFile::exists(s.ruta)) << "the spreadsheet stays in the folder";
  // The busy state is entered once for the whole request and has ended by the time it returns.
  EXPECT_EQ(dialogs_.BusyTimes(), 1);
  EXPECT_FALSE(dialogs_.Busy());
  EXPECT_TRUE(dialogs_.Seen().empty());
}

TEST_F(ReporteCostosTest, WithoutASpreadsheetProgramTheUserIsTold) {
  // With no program known to the launcher, the search for a spreadsheet program finds nothing.
  RecordingLauncher nothing;
  const Solicitud s = Solicitar(4, 1);
  // The result tells how the server did, so it stays 0 although the finished file could not be
  // opened.
  ASSERT_EQ(s.resultado, 0);
  ASSERT_EQ(dialogs_.Seen().size(), 1u);
  const RecordingDialogs::Shown& box = dialogs_.Seen()[0];
  EXPECT_EQ(box.kind, RecordingDialogs::Kind::Box);
  EXPECT_EQ(box.text, QStringLiteral("No fue posible abrir la aplicación Excel. \r"
                                     "Posiblemente no se encuentra instalada."));
  // The caption is the application title given in SetUp.
  EXPECT_EQ(box.caption, QStringLiteral("Reporte de Costos y Gastos"));
  EXPECT_EQ(box.icon, ui::MessageIcon::Error);
  EXPECT_FALSE(dialogs_.Busy());
  EXPECT_TRUE(QFile::exists(s.ruta));
}

TEST_F(ReporteCostosTest, PdfIsAnnouncedAndStays) {
  const Solicitud s = Solicitar(1, 2);
  ASSERT_EQ(s.resultado, 0);
  ASSERT_EQ(dialogs_.Seen().size(), 1u);
  EXPECT_EQ(dialogs_.Seen()[0].kind, RecordingDialogs::Kind::Message);
  EXPECT_EQ(dialogs_.Seen()[0].text, QStringLiteral("Proceso terminó exitosamente."));
  QFile pdf(s.ruta);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // A PDF begins with these four characters, so an empty file or an error text saved under the
  // name would fail here.
  EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
}

TEST_F(ReporteCostosTest, ServerFailureShowsItsTextAndNothingElse) {
  RecordingLauncher launcher({QStringLiteral("localc")});
  // Layout and output are valid; only the type 99 in the request is wrong, so the error comes from
  // the server.
  const Solicitud s = Solicitar(0, 1, QStringLiteral("99"));
  EXPECT_NE(s.resultado, 0);
  ASSERT_EQ(dialogs_.Seen().size(), 1u);
  const QString texto = dialogs_.Seen()[0].text;
  EXPECT_EQ(dialogs_.Seen()[0].kind, RecordingDialogs::Kind::Message);
  EXPECT_TRUE(texto.startsWith(QStringLiteral("Proceso terminó con errores. \r")));
  // Something must follow the fixed opening words: the server's own explanation.
  EXPECT_GT(texto.size(), QStringLiteral("Proceso terminó con errores. \r").size());
  // A spreadsheet program is available here, so an empty list shows that the failure stopped the
  // opening, not that no program was found.
  EXPECT_TRUE(launcher.Launches().empty());
  EXPECT_FALSE(QFile::exists(s.ruta));
}

TEST_F(ReporteCostosTest, ChecksBeforeTheSelection) {
  // Each refused case breaks one rule and keeps the others, so its message points to a single
  // check. December to January, for example, is only two whole months and fails on the year alone,
  // while January to April lies in one year and fails as four months.
  const struct {
    const char* codigo;
    QString desde, hasta;
    const char* mensaje;  // empty: accepted
  } cases[] = {
      {"1", Fecha(1, 1), Fecha(31, 3), ""},
      {"  ", Fecha(1, 1), Fecha(31, 3), "El tipo de contabilización es un dato obligatorio."},
      {"99", Fecha(1, 1), Fecha(31, 3), "Tipo de contabilización inválido."},
      {"1a", Fecha(1, 1), Fecha(31, 3), "Tipo de contabilización inválido."},
      {"1", QStringLiteral("31/02/2025"), Fecha(31, 3), "Fecha inicial inconsistente."},
      {"1", Fecha(1, 1), QStringLiteral("hoy"), "Fecha final inconsistente."},
      {"1", Fecha(1, 3), Fecha(31, 1), "La fecha final debe ser posterior a la fecha inicial."},
      {"1", Fecha(15, 1), Fecha(31, 3), "La fecha inicial debe estar a primer día del mes."},
      {"1", Fecha(1, 1), Fecha(30, 3), "La fecha final debe estar a último día del mes."},
      {"1", Fecha(1, 12), Fecha(31, 1, kAno + 1),
       "Las fechas inicial y final deben corresponder al mismo año."},
      {"1", Fecha(1, 1), Fecha(30, 4),
       "El reporte sólo permite analizar hasta tres meses de información."},
  };
  for (const auto& c : cases) {
    // A fresh, empty description for each case: a filled one would skip the lookup of the code and
    // let 99 through.
    QString descripcion;
    try {
      ValidarSeleccion(temporal_, 1, QString::fromLatin1(c.codigo), descripcion, c.desde, c.hasta);
      // Reached only when nothing was thrown, so a case that expects a message fails on this line.
      EXPECT_STREQ(c.mensaje, "") << c.codigo << " " << c.desde.toStdString();
      EXPECT_EQ(descripcion, QStringLiteral("Contabilidad NIIF"));
    } catch (const Exception& e) {
      // An accepted case that throws fails here, since its expected text is empty.
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensaje)) << c.desde.toStdString();
    }
  }
  // A description already shown is not looked up again.
  QString descripcion = QStringLiteral("ya mostrada");
  // Code 99 passes because the description is already filled. Whoever changes the code must
  // therefore clear the description, or the new code goes unchecked.
  ValidarTipoContabilizacion(temporal_, 1, QStringLiteral("99"), descripcion);
  EXPECT_EQ(descripcion, QStringLiteral("ya mostrada"));
}

}  // namespace
}  // namespace orvane
