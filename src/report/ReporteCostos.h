#pragma once

#include <QString>
#include <array>

class QWidget;

namespace orvane {

class VClientDataSet;
class VDCOMConnection;

namespace reporting {
class Report;
}

// The report's layouts, in the order of the report window's choice; the index is the report type
// the server receives. The third one ends with a blank.
inline constexpr int kCantTiposReporte = 5;
const std::array<QString, kCantTiposReporte>& TiposReporte();
// The outputs, in the order of the window's choice: "Fast Report", "Excel", "PDF".
inline constexpr int kCantSalidas = 3;
const std::array<QString, kCantSalidas>& SalidasReporte();
// The format the server writes for an output: "FP3", "XLSX" or "PDF".
QString FormatoSalida(int pInGenerar);

// The checks of the report window before its selection opens, in order: the accounting type
// (required, and known to the company: its name is looked up into `pStDescripcion` when that is
// empty), both dates, their order, whole months, one year, at most three months. Each failure
// raises its message.
void ValidarTipoContabilizacion(VClientDataSet& CdsTemporal, int pInEmpresa,
                                const QString& pStCodigo, QString& pStDescripcion);
void ValidarSeleccion(VClientDataSet& CdsTemporal, int pInEmpresa, const QString& pStCodigo,
                      QString& pStDescripcion, const QString& pStFecInic,
                      const QString& pStFecFina);

// The selection's parameters from the window's texts: the two dates, and the accounting type as
// an integer (0 when empty).
void AsignarParametrosSeleccion(VClientDataSet& QryQbe, const QString& pStCodigo,
                                const QString& pStFecInic, const QString& pStFecFina);

// The full path of the report file in the company's report folder (GN_PAKAC), read with the
// scratch dataset: "Reporte de Costos y Gastos ", the layout, the date stamp and the extension.
QString RutaReporte(VClientDataSet& CdsTemporal, int pInEmpresa, const QString& pStTipoReporte,
                    int pInGenerar);

// Asks the server for the report at `pStRuta` and shows the result: the prepared report in the
// preview (its file deleted once loaded), the spreadsheet in the spreadsheet program, the PDF
// announced, or the server's error text. Answers the server's result (0 success); the window
// does not use it, the command-line tool exits with it.
int SolicitarReporte(VDCOMConnection& pCnx, reporting::Report& pReporte, QWidget* pForma,
                     const QString& pStRuta, int pInTipoReporte, int pInGenerar,
                     const QString& pStCodigo, const QString& pStFecInic, const QString& pStFecFina,
                     const QString& pStSentencia);

}  // namespace orvane
