/*
 * Holds the settings and counters of a process as plain values, for subclasses that do the actual
 * run. Most accessors only read or write a field; the two that do more go through virtual methods,
 * GetInCodiEmpr when the code is read and AplicarModoDebug when the debug mode changes. A subclass
 * has to supply AplicarModoDebug.
 */
#pragma once

#include <QObject>
#include <QString>

namespace orvane {

class TDtmGnLibre;
class TnxParametros;

// How a worker thread logs in.
struct TregParamCNX {
  QString FStAliasCnx;
  QString FStPassUsua;  // never logged
  QString FStTipoUsuario;
  QString FStDirIP;
  QString FStParSrv;
  QString FStProtocolo;
  // Assigning a fresh value clears all the fields, the password included, and also covers fields
  // added later.
  void Inicializar() { *this = TregParamCNX(); }
};

// What every process object holds: the session's identity, the query of its records, the
// settings sent to the server and the named parameters.
class TnxProceso : public QObject {
 public:
  explicit TnxProceso(QObject* owner = nullptr);
  ~TnxProceso() override;

  int InSessionID() const { return FInSessionID; }
  void SetInSessionID(int pValor) { FInSessionID = pValor; }
  const QString& StCodiUsua() const { return FStCodiUsua; }
  void SetStCodiUsua(const QString& pValor) { FStCodiUsua = pValor; }
  const QString& StNombProg() const { return FStNombProg; }
  void SetStNombProg(const QString& pValor) { FStNombProg = pValor; }
  // Not const, because an override may store what it finds: TnxProcesoClient rereads the session
  // here and overwrites what SetInCodiEmpr stored.
  int InCodiEmpr() { return GetInCodiEmpr(); }
  void SetInCodiEmpr(int pValor) { FInCodiEmpr = pValor; }
  const QString& StConsulta() const { return FStConsulta; }
  void SetStConsulta(const QString& pValor) { FStConsulta = pValor; }
  const QString& StDriver() const { return FStDriver; }
  void SetStDriver(const QString& pValor) { FStDriver = pValor; }
  bool ManejaTrx() const { return FManejaTrx; }
  void SetManejaTrx(bool pValor) { FManejaTrx = pValor; }
  bool ManejaLogCache() const { return FManejaLogCache; }
  void SetManejaLogCache(bool pValor) { FManejaLogCache = pValor; }
  int RegistrosAvance() const { return FRegistrosAvance; }
  void SetRegistrosAvance(int pValor) { FRegistrosAvance = pValor; }
  int TotalRegistros() const { return FTotalRegistros; }
  void SetTotalRegistros(int pValor) { FTotalRegistros = pValor; }
  bool DebugMode() const { return FDebugMode; }
  void SetDebugMode(bool pValor);
  int ProgressBuffer() const { return FProgressBuffer; }
  void SetProgressBuffer(int pValor) { FProgressBuffer = pValor; }
  TDtmGnLibre* gDtmLibre() const { return FDtmLibre; }

  virtual int GetInCodiEmpr() { return FInCodiEmpr; }
  virtual void AplicarModoDebug() = 0;

  // The pointer is fixed at construction, but the parameters behind it may change.
  TnxParametros* const nxParams;  // owned (child)

 protected:
  int FInCodiEmpr = 0;
  int FRegistrosAvance = 0;
  int FTotalRegistros = 0;
  TDtmGnLibre* FDtmLibre;  // owned (child)
  QString FStNombProg;
  QString FStCodiUsua;
  int FInSessionID = 0;
  bool FDebugMode = false;
  QString FStConsulta;
  QString FStDriver;
  bool FManejaTrx = false;
  bool FManejaLogCache = false;
  int FProgressBuffer = 1;
};

}  // namespace orvane
