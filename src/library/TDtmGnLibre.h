#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

class QFile;

namespace orvane::data {
class ClientDataSet;
class DataSet;
}  // namespace orvane::data
namespace orvane::rpc {
class DcomConnection;
}
namespace orvane::ui {
class DataGrid;
}
namespace orvane::reporting {
class Report;
class PreparedReport;
}  // namespace orvane::reporting

namespace orvane {

class VClientDataSet;
class VDatabase;
class VQuery;

// The extended-precision type of the rounding helpers (80 bits on x86-64, as the original's).
using Extended = long double;

enum TTipoRedondeo {
  trNormal,     // to nearest, a half goes up
  trPorArriba,  // up
  trPorAbajo,   // down
};

// The words of a sentence.
using TArrayPalabras = QStringList;
// A range: index 0 its left end, index 1 its right end.
using TArrayVar = std::array<Variant, 2>;

// The general library data module that every window and process of the suite uses: date,
// number and text helpers, among them the commercial calendar of payroll (30-day months, 360-day
// years). Unit letters of the date and time arithmetic are accepted in either case; calendar
// letters ("A" actual, "C" commercial) and the other letters are case-sensitive.
class TDtmGnLibre : public QObject {
  Q_OBJECT

 public:
  explicit TDtmGnLibre(QObject* owner = nullptr);
  ~TDtmGnLibre() override;

  // --- date construction and parts ---

  // A month outside 1 to 12 moves the year (13 is January of the next year, 0 December of the
  // year before); then a February day of 29 to 31 becomes the month's last day (by EsBisiesto)
  // and day 31 of a 30-day month becomes 30. A date that still does not exist raises the
  // conversion error "Invalid argument to date encode".
  rtl::DateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) const;
  uint16_t Year(rtl::DateTime pTDFecha) const;
  uint16_t Month(rtl::DateTime pTDFecha) const;
  uint16_t Day(rtl::DateTime pTDFecha) const;
  rtl::DateTime PrimerDiaDelMes(rtl::DateTime pDTFecha) const;
  rtl::DateTime UltimoDiaDelMes(rtl::DateTime pDTFecha) const;
  rtl::DateTime EneroPrimero(rtl::DateTime pDTFecha) const;
  rtl::DateTime DiciembreUltimo(rtl::DateTime pDTFecha) const;
  // Every fourth year, without the century rule: 1900 and 2100 count as leap years.
  bool EsBisiesto(uint16_t Year) const;
  // "SEPTIEMBRE" for 'C', "SEP" for any other letter; empty outside 1 to 12.
  QString NombreMes(int16_t pSmMes, QChar pChTipo) const;
  // The date in the database server's format: key "Formato" of section "FormatoFechaServidor"
  // of Version/Textos.ini under the installation root. Raises "No se ha configurado un formato
  // para fecha de servidor" when it is not set.
  QString FechaServidor(rtl::DateTime pDTFecha) const;
  // The date by the pattern, turned to lower case first ("YYYYMMDD" works).
  QString FormatearFecha(rtl::DateTime pTDFecha, const QString& pStFormato) const;

  // --- date arithmetic and day counts ---

  // Adds years ("A", "Y"), months ("M"), days ("D") or weeks ("S"), after one more day when
  // pBoAjusteUnDia. Years and months clamp the day as EncodeDateC does and drop the time; days
  // and weeks keep it. Another unit raises "Unidad de Tiempo inválida para la función
  // SumaAFecha".
  rtl::DateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, rtl::DateTime pTDFecha,
                           bool pBoAjusteUnDia) const;
  // As SumaAFecha, but days added in the commercial calendar ('C') also skip every 31st day
  // between the date and the target (the days added for them are not examined again).
  rtl::DateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, rtl::DateTime pTDFecha,
                                 bool pBoAjusteUnDia, QChar pChTipoCalen) const;
  // Month-end rule of the commercial calendar: the month's last day (31, or February's 28 or 29
  // by EsBisiesto) becomes 30.
  void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) const;
  // Start-date rule: day 31 becomes 30.
  void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) const;
  // Days from start to end, both counted, in the calendar of the text's first letter ('A'
  // actual: whole days apart plus one, either order; 'C' commercial); 0 for another letter.
  int16_t DiasEntre(rtl::DateTime pDTFechaIni, rtl::DateTime pDTFechaFin,
                    const QString& pStTipoDeCalentario) const;
  // The consolidation count: 'A' is the integer part of end - start + 1; 'C' as DiasEntre but
  // the start day only loses a 31st.
  int16_t DiasEntreConsol(rtl::DateTime pDTFechaIni, rtl::DateTime pDTFechaFin,
                          const QString& pStTipoDeCalentario) const;

  // --- time helpers ---

  // Adds hours ("H"), minutes ("M"), seconds ("S") or milliseconds ("L") to the time of day,
  // carrying upward; the date is dropped. Another unit adds nothing. A result of 24 hours or
  // more raises the conversion error "Invalid argument to time encode".
  rtl::DateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, rtl::DateTime pTDTiempo) const;
  // "1D:2H:3M:4S." (milliseconds dropped).
  QString TimeEllapsed(rtl::DateTime pDtHorInic, rtl::DateTime pDtHorFina) const;
  // Stopwatches 1 to 5, shared by every instance: "I" starts one and returns the moment, "R"
  // returns the days elapsed since its start (since 30 December 1899 for one never started).
  // Another action raises "Accion inválida para la función Cronometro".
  rtl::DateTime Cronometro(uint8_t pByCronometro, QChar pChAccion);
  void IniciarCronometro(uint8_t pByCronometro);
  rtl::DateTime GetTiempoCronometro(uint8_t pByCronometro);

  // --- numbers ---

  // The three roundings are symmetric: a negative amount (a payroll credit) rounds as its
  // positive counterpart does, with the sign kept (-2.7 → -3, -1.2349 → -1.24).
  // Rounds to a multiple of 10^pSmPotenciaDiez; halves go away from zero.
  Extended RedondearFloat(Extended pExNumero, int16_t pSmPotenciaDiez) const;
  // Rounds to a multiple of the step in the mode: trPorArriba away from zero, trPorAbajo towards
  // it, trNormal to the nearest with halves away from zero; whole multiples stay.
  Extended RedondearValor(Extended pNumeroARedondear, int32_t pNumeroDeRedondeo,
                          TTipoRedondeo pTipoRedondeo) const;
  // Two decimals, rounding the cents away from zero when the third decimal (itself rounded from
  // the fourth) is 5 or more.
  Extended RedondearVenez(Extended pExNumero) const;
  // The number as the numeric pattern shows it ("0.00" rounds to hundredths).
  Extended FormatearFloat(const QString& pStFormato, Extended pExNumero) const;
  // Value by the pattern when it is a number, otherwise Default by the pattern.
  QString FormatFloatDef(const QString& Format, const Variant& Value, Extended Default) const;
  // The general text of the number with a decimal point whatever the user's settings.
  QString FStFormatearFlotante(Extended PExValFlot) const;
  bool EsNumero(const Variant& pVrNumero) const;
  bool EsFecha(const Variant& pVrFecha) const;
  // The intersection of two closed ranges (numbers, dates or texts); (Null, Null) when empty.
  TArrayVar IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                            const Variant& pVrRango2Izq, const Variant& pVrRango2Der) const;

  // --- text ---

  // Brings a text to exactly pSmLongitud characters: a longer one keeps its first ('D') or last
  // ('I') characters, a shorter one gets the fill in front ('D') or behind ('I'); another letter
  // gives an empty text.
  QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                           QChar pChRelleno, QChar pChJustificacion) const;
  // The words between blanks; pieces made only of control characters are dropped.
  TArrayPalabras SepararPalabras(const QString& pStFrase) const;
  // The WHERE clause of the dataset's command text (a remote dataset passes as its client
  // dataset), up to the character two places before its GROUP BY or ORDER BY (ORDER BY counts
  // when both are there), or up to its end without a final line break; empty without a WHERE.
  QString SentenciaWhere(const data::ClientDataSet* pQry) const;
  QString SentenciaWhere(const QString& pStCommandText) const;

  // --- process error log and error report (TDtmGnLibre_log.cpp, TDtmGnLibre_report.cpp) ---

  // A run's table log in direct mode (one row per run and thread gathers its lines) or in cache
  // mode (one row per error, written in batches); the parameterless form starts the in-memory
  // list alone. The run's key comes from the state fields below.
  void InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
               VDatabase* pDataBase, const QString& pStCodUsua, rtl::DateTime pDtFecProc,
               const QString& pStSqlQbe, int32_t pInThreadID);
  void InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                    VDatabase* pDataBase, const QString& pStCodUsua, rtl::DateTime pDtFecProc,
                    const QString& pStSqlQbe, int32_t pInThreadID);
  void InicLog();
  void GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro);
  void GrabarLogQ2(const QString& pStMenErro);
  void AplicarLogCache();
  void GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro);
  void GrabarLogQ2Cli(const QString& pStMenErro);
  // Appends every TEX_EROR of an XML data packet to the in-memory list.
  void CopiarErrores(const QString& pStErrores);
  // Delete a run's error rows and header, and its process registry, through EjecutarSQL.
  void LimpiarLogErrores(rpc::DcomConnection* pDcomCnction, int16_t pSmCodEmpr,
                         int32_t pInSessionID, const QString& pStCodUsua,
                         const QString& pStCodProg);
  void LimpiarRegistroProc(rpc::DcomConnection* pDcomCnction, int16_t pSmCodEmpr,
                           int32_t pInSessionID, const QString& pStCodUsua,
                           const QString& pStCodProg);
  // The error report of the in-memory list and of the run's stored rows, under the letterhead
  // of the company that pQryGnEmpre stands on, in the preview.
  void GenerarRptError(int32_t pInSessionID, VClientDataSet* pQryGnEmpre, bool pBoCliente);
  // The report's pages as GenerarRptError shows them (the stored rows as QryGnDloge holds them).
  reporting::PreparedReport PrepararRptErrores();
  void RptErroresGetValue(const QString& VarName, Variant& Value);
  // True when the file exists and a program (this one too) holds it open or it cannot be opened
  // for reading and writing.
  bool ArchivoenUso(const QString& pStFileName) const;
  void CerrarLog(rtl::DateTime pDtHorInic, rtl::DateTime& pDtHorFina);
  void DBGnLibreAfterConnect(QObject* Sender);

  // --- flags, sequence numbers, file sequences and query helpers (TDtmGnLibre_flags.cpp) ---

  void InicBanderas(const QString& pStArchivoBanderas, VDatabase* pDataBase,
                    const QString& pStCodUsua, rtl::DateTime pDtFecProc);
  void GenerarBandera(const QString& pStMenBand);
  void CerrarBanderas(rtl::DateTime pDtHorInic, rtl::DateTime pDtHorFina);
  // The next number of a table's number column for a company (request: company, table,
  // column), kept in GN_CORMT. Numbers are handed out one session at a time.
  int32_t GenerarRMT(const Variant& pDataIn);
  // Name_001.ext, Name_002.ext, …: the first that does not exist, or with pBoUseExist the first
  // existing one that no program holds open.
  QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist);
  // Name000.ext to Name099.ext in random order: the first that does not exist or can be written.
  // Raises an error when none of the 100 can.
  void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                               QString& pStArchivoError);
  // Reopens the dataset unless it is open with exactly these parameter values (by position);
  // then stands on its first record.
  void ReConsultar(VClientDataSet* pDataSet, const VariantList& pValores);
  void ReConsultar(VClientDataSet* pDataSet, const VariantList& pValores, bool pBoForzar);
  void ReConsultar(VQuery* pQuery, const VariantList& pValores);
  void ReConsultar(VQuery* pQuery, const VariantList& pValores, bool pBoForzar);
  void LocalQuerys(rpc::DcomConnection* DComConnection, const Variant& Pais, const Variant& Dpto,
                   const Variant& Mpio, const Variant& Loca, QString& NomPais, QString& NomDpto,
                   QString& NomMpio, QString& NomLoca);
  void DiviPol(rpc::DcomConnection* pConexion, data::DataSet* pDataSet, const QStringList& pCampos,
               const VariantList& pValores);
  void VerOrden(VQuery* pQuery, const QString& pStFiltro);
  // Index of the grid's first column bound to the field (exact name); a name that no column bears
  // raises the grid's index error.
  int32_t NumeroColumna(const ui::DataGrid* Grilla, const QString& NomCampo) const;
  data::DataSet* BuscarDataset(data::DataSet* pDataset) const;
  int16_t VersionMSSQL() const;

  // --- state of the error log and the flags ---
  int16_t gSmCodigoEmpresa = 0;
  bool gBoIndErro = false;
  QString gStCodUsua;
  QString gStCodProg;
  QString gStRptDefinicion;
  QString gStTituloRpt;
  rtl::DateTime gDtFecProc = 0;
  int32_t gInRmtLogP = 0;
  int32_t gInRmtThrd = 0;
  QFile* gTxArcBand = nullptr;  // owned
  bool gBoBanderasAbierto = false;
  VQuery* gQrTemporalB = nullptr;
  Variant gDataIB;

  // --- components ---
  VDatabase* DBGnLibre = nullptr;
  VQuery* QryInsGnDloge = nullptr;
  VQuery* QryUpdGnDloge = nullptr;
  VQuery* QryGnDlogeCount = nullptr;
  VQuery* QryGnDlogeIns = nullptr;
  VQuery* QryGnProgr = nullptr;
  VQuery* QryInsGnDlogeCache = nullptr;
  VClientDataSet* QryGnDloge = nullptr;
  data::ClientDataSet* CdsRptErrores = nullptr;
  data::ClientDataSet* CdsRptErrorAux = nullptr;
  reporting::Report* RptErrores = nullptr;
  VClientDataSet* QryPais = nullptr;
  VClientDataSet* QryDpto = nullptr;
  VClientDataSet* QryMpio = nullptr;
  VClientDataSet* QryLoca = nullptr;

 private:
  void CrearComponentes();
  void AbrirRptErrores();
  void MoverConsultas(VDatabase* pDataBase);
  void GrabarLogTabla(const QString& pStLinea, bool pBoCortar, bool pBoQ2);
  void ReConsultarDataSet(data::ClientDataSet* pDataSet, const VariantList& pValores,
                          bool pBoForzar);

  bool gBoCacheLogErrores = false;
  VClientDataSet* FRptEmpresa = nullptr;  // the company of the error report's letterhead

  int16_t DiasComerciales(rtl::DateTime pDTFechaIni, rtl::DateTime pDTFechaFin,
                          bool pBoConsolidado) const;
};

}  // namespace orvane
