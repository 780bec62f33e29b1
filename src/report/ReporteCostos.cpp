/*
 * Takes a costs report from the texts typed in the window to a finished file. ValidarSeleccion
 * rejects an unusable selection, AsignarParametrosSeleccion binds an accepted one to the query,
 * RutaReporte names the file, and SolicitarReporte has the server write it and then presents it.
 * The functions keep no selection of their own: the scratch dataset comes from the caller and is
 * closed before its statement changes. Bad input is raised as an exception carrying the user's
 * message, while a failure told by the server comes back as a result code.
 */
#include "report/ReporteCostos.h"

#include <QFile>

#include "platform/data/field.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

// The position of each text is what SolicitarReporte sends as the report type, so reordering the
// list changes which report is requested.
const std::array<QString, kCantTiposReporte>& TiposReporte() {
  static const std::array<QString, kCantTiposReporte> tipos = {
      QStringLiteral("Detallado por Trabajador"), QStringLiteral("Consolidado por Trabajador"),
      QStringLiteral("Consolidado por Centro de Costo "),
      QStringLiteral("Consolidado por Elemento PEP"),
      QStringLiteral("Consolidado por Cuenta Contable")};
  return tipos;
}

const std::array<QString, kCantSalidas>& SalidasReporte() {
  static const std::array<QString, kCantSalidas> salidas = {
      QStringLiteral("Fast Report"), QStringLiteral("Excel"), QStringLiteral("PDF")};
  return salidas;
}

// An index outside 0 to 2 raises, including the -1 that a group without a choice gives.
// RutaReporte and SolicitarReporte call this first, so a bad output stops them before the query or
// the server call.
QString FormatoSalida(int pInGenerar) {
  switch (pInGenerar) {
    case 0: return QStringLiteral("FP3");
    case 1: return QStringLiteral("XLSX");
    case 2: return QStringLiteral("PDF");
  }
  throw Exception(QStringLiteral("Salida de reporte inválida: %1").arg(pInGenerar));
}

void ValidarTipoContabilizacion(VClientDataSet& CdsTemporal, int pInEmpresa,
                                const QString& pStCodigo, QString& pStDescripcion) {
  // A description already present means the code was looked up, so the query is skipped; the
  // caller must empty it when the code changes. An empty code passes too, since ValidarSeleccion
  // is what makes it required.
  if (pStCodigo.isEmpty() || !pStDescripcion.isEmpty()) return;
  int codigo = 0;
  // The window's edit takes digits only; any other text names no accounting type.
  const bool numero = rtl::TryStrToInt(pStCodigo, &codigo) &&
                      std::all_of(pStCodigo.begin(), pStCodigo.end(),
                                  [](QChar c) { return c >= u'0' && c <= u'9'; });
  QString nombre;
  // Text that is not a plain number skips the query and ends in the same error as an unknown code:
  // "12" is looked up, "-5" fails the digits test.
  if (numero) {
    CdsTemporal.Close();
    CdsTemporal.Params().Clear();
    CdsTemporal.SetCommandText(QStringLiteral("SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = ") +
                               QString::number(pInEmpresa) +
                               QStringLiteral(" AND COD_CONT = :PCOD_CONT"));
    CdsTemporal.Params()
        .CreateParam(data::FieldType::Integer, QStringLiteral("PCOD_CONT"))
        .SetAsInteger(codigo);
    CdsTemporal.Open();
    const bool hay = !CdsTemporal.IsEmpty();
    if (hay) nombre = CdsTemporal.FieldByName(QStringLiteral("NOM_CONT"))->AsString();
    CdsTemporal.Close();
    // Leaves the shared dataset without parameters, because RutaReporte runs its own statement on
    // it and does not clear them.
    CdsTemporal.Params().Clear();
    // The row decides, not the name: a type with an empty name is still valid.
    if (hay) {
      pStDescripcion = nombre;
      return;
    }
  }
  throw Exception(QStringLiteral("Tipo de contabilización inválido."));
}

void ValidarSeleccion(VClientDataSet& CdsTemporal, int pInEmpresa, const QString& pStCodigo,
                      QString& pStDescripcion, const QString& pStFecInic,
                      const QString& pStFecFina) {
  if (pStCodigo.trimmed().isEmpty()) {
    throw Exception(QStringLiteral("El tipo de contabilización es un dato obligatorio."));
  }
  ValidarTipoContabilizacion(CdsTemporal, pInEmpresa, pStCodigo, pStDescripcion);
  rtl::DateTime inicial = 0, final = 0;
  if (!rtl::TryStrToDate(pStFecInic, &inicial)) {
    throw Exception(QStringLiteral("Fecha inicial inconsistente."));
  }
  if (!rtl::TryStrToDate(pStFecFina, &final)) {
    throw Exception(QStringLiteral("Fecha final inconsistente."));
  }
  // Equal dates pass here but fail further on, as one day cannot be both the first and the last of
  // a month.
  if (inicial > final) {
    throw Exception(QStringLiteral("La fecha final debe ser posterior a la fecha inicial."));
  }
  int anoInicial, mesInicial, diaInicial, anoFinal, mesFinal, diaFinal;
  rtl::DecodeDate(inicial, &anoInicial, &mesInicial, &diaInicial);
  rtl::DecodeDate(final, &anoFinal, &mesFinal, &diaFinal);
  if (diaInicial != 1) {
    throw Exception(QStringLiteral("La fecha inicial debe estar a primer día del mes."));
  }
  if (diaFinal != rtl::DaysInMonth(anoFinal, mesFinal)) {
    throw Exception(QStringLiteral("La fecha final debe estar a último día del mes."));
  }
  if (anoInicial != anoFinal) {
    throw Exception(QStringLiteral("Las fechas inicial y final deben corresponder al mismo año."));
  }
  // Both months belong to the same year by now, so a subtraction is enough: January to March gives
  // 2 and passes, January to April gives 3 and is refused.
  if (mesFinal - mesInicial > 2) {
    throw Exception(
        QStringLiteral("El reporte sólo permite analizar hasta tres meses de información."));
  }
}

void AsignarParametrosSeleccion(VClientDataSet& QryQbe, const QString& pStCodigo,
                                const QString& pStFecInic, const QString& pStFecFina) {
  // The values are set on a closed dataset and count from its next opening. The texts must have
  // passed ValidarSeleccion, since the conversions have no fallback here, and the parameters must
  // exist already, as TDtmPelcora creates them.
  QryQbe.Close();
  QryQbe.Params().ParamByName(QStringLiteral("PFEC_INIC")).SetAsDate(rtl::StrToDate(pStFecInic));
  QryQbe.Params().ParamByName(QStringLiteral("PFEC_FINA")).SetAsDate(rtl::StrToDate(pStFecFina));
  QryQbe.Params()
      .ParamByName(QStringLiteral("PCOD_CONT"))
      .SetAsSmallInt(pStCodigo.isEmpty() ? 0 : rtl::StrToInt(pStCodigo));
}

QString RutaReporte(VClientDataSet& CdsTemporal, int pInEmpresa, const QString& pStTipoReporte,
                    int pInGenerar) {
  const QString extension = FormatoSalida(pInGenerar);
  CdsTemporal.Close();
  CdsTemporal.SetCommandText(QStringLiteral("SELECT ARC_PHAT FROM GN_PAKAC  WHERE COD_EMPR = ") +
                             QString::number(pInEmpresa));
  CdsTemporal.Open();
  // No folder row leaves the folder empty: the path then starts with the separator.
  const QString carpeta = CdsTemporal.IsEmpty()
                              ? QString()
                              : CdsTemporal.FieldByName(QStringLiteral("ARC_PHAT"))->AsString();
  // Output 0 with the first layout ends in "Reporte de Costos y Gastos Detallado por Trabajador
  // (YYYYMMDD).FP3", with today's date in the stamp. Repeating the same layout and output on the
  // same day gives the same name. The third layout's trailing blank leaves two blanks before the
  // parenthesis.
  const QString ruta = carpeta + QStringLiteral("\\Reporte de Costos y Gastos ") + pStTipoReporte +
                       QStringLiteral(" (") +
                       rtl::FormatDateTime(QStringLiteral("YYYYMMDD"), rtl::Today()) +
                       QStringLiteral(").") + extension;
  CdsTemporal.Close();
  return rtl::Paths::Native(ruta);
}

int SolicitarReporte(VDCOMConnection& pCnx, reporting::Report& pReporte, QWidget* pForma,
                     const QString& pStRuta, int pInTipoReporte, int pInGenerar,
                     const QString& pStCodigo, const QString& pStFecInic, const QString& pStFecFina,
                     const QString& pStSentencia) {
  const QString formato = FormatoSalida(pInGenerar);
  // The list carries no names, so the values are told apart by position alone and their order must
  // match what GenerarReporte expects.
  VariantList lista{Variant(QStringLiteral("O")),
                    Variant::FromInt32(pInTipoReporte),
                    Variant(formato),
                    Variant(pStRuta),
                    Variant(pStCodigo),
                    Variant(pStFecInic),
                    Variant(pStFecFina),
                    Variant(pStSentencia)};
  Variant parametros(std::move(lista)), datos = Variant::EmptyArray(), error = QString();
  const int resultado =
      pCnx.AppServer().Call(QStringLiteral("GenerarReporte"), {parametros, datos, error}).ToInt();
  ui::Dialogs& dialogs = ui::Dialogs::Current();
  if (resultado != 0) {
    dialogs.ShowMessage(QStringLiteral("Proceso terminó con errores. \r") + error.ToString());
    return resultado;
  }
  switch (pInGenerar) {
    case 0:
      pReporte.LoadPreparedReport(pStRuta);
      QFile::remove(pStRuta);
      dialogs.ShowPreview(pReporte, pForma);
      break;
    case 1: {
      dialogs.SetBusy(true);
      // Clears the busy state when the block is left, by an exception as well as by the break. It
      // is still set while the message about a missing Excel is shown.
      struct Normal {
        ui::Dialogs& d;
        ~Normal() { d.SetBusy(false); }
      } normal{dialogs};
      // The quotes keep the path as one argument, because the file name contains blanks.
      const int codigo = rtl::Shell::Execute(QStringLiteral("excel.exe"),
                                             QLatin1Char('"') + pStRuta + QLatin1Char('"'));
      if (codigo == rtl::Shell::kFileNotFound) {
        dialogs.MessageBox(pForma,
                           QStringLiteral("No fue posible abrir la aplicación Excel. \r"
                                          "Posiblemente no se encuentra instalada."),
                           ui::Application::Instance().Title(), ui::MessageIcon::Error);
      }
      break;
    }
    case 2: dialogs.ShowMessage(QStringLiteral("Proceso terminó exitosamente.")); break;
  }
  return resultado;
}

}  // namespace orvane
