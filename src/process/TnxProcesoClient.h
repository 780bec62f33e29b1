/*
 * Runs a server-side batch process from the client by dividing its records among worker threads
 * and gathering what they return. A TnxProcesoClient owns the TnxThread objects of a run, and each
 * one points back to it and carries its own input, output, error text and log. TCampos holds the
 * key fields and bounds from which ranges are cut. The inline setters take no lock, so
 * configuration belongs before the workers start. The atomic end flag and the error mutex are the
 * synchronised members; a worker's other results are plain fields, to be read after it has ended.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"
#include "process/TfrmTnxProgreso.h"
#include "process/TnxProceso.h"
#include "remote/VDCOMConnection.h"

class QLabel;
class QWidget;

namespace orvane::data {
class ClientDataSet;
class DataSet;
}  // namespace orvane::data

namespace orvane::ui {
class MainMenu;
}

namespace orvane {

class TFrmFormaProcesos;
class TGauge;
class TnxDCOMClient;
class TnxDevLog;
// Declared ahead because TnxThread is defined first and holds a pointer to its process.
class TnxProcesoClient;
class TfrmTnxProgreso;
class VClientDataSet;

using TnxOnTerminate = std::function<void(QObject* Sender, bool pBoError, bool pBoCancelado)>;
using TnxOnConsolidate =
    std::function<void(QObject* Sender, int ThreadId, Variant& pDataOut, TnxParametros& pnxParams)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The minimum of records per worker, shared by every process client of the module.
int MinRegistrosHilo();

// One worker of a run: its own connection and session, one call of the server's process for
// its range of records.
class TnxThread : public QThread {
 public:
  explicit TnxThread(TnxProcesoClient* pProceso);
  ~TnxThread() override;

  // A number assigned through SetThreadId, 0 until then; it is unrelated to the system identifier
  // that QThread::currentThreadId returns.
  int ThreadId() const { return FThreadId; }
  void SetThreadId(int pValor) { FThreadId = pValor; }
  bool Cancelado() const { return ThCancelado; }
  int TotalRegistros() const { return ThTotalRegistros; }
  int InResult() const { return ThInResult; }
  // The texts are returned by reference and live inside the worker, so copy them before the worker
  // is deleted.
  const QString& StError() const { return ThStError; }
  const QString& Log() const { return ThLog; }
  const QString& XMLErrors() const { return thXMLErrors; }
  // The flag is atomic, so another thread may poll it while the worker runs; the plain fields give
  // no such guarantee.
  bool Terminado() const { return FTerminado.load(); }

  // Both variants are public and unsynchronised: the input must be in place before QThread::start,
  // and another thread may read the output only after the worker has ended.
  Variant ThDataOut;
  Variant ThDataIn;

 protected:
  // QThread::start calls this in the new thread, so Execute runs outside the GUI thread and must
  // not touch widgets. A direct call would do the work in the caller's thread.
  void run() override { Execute(); }
  void Execute();

 private:
  void IniciarConexion();

  // Not owned: the process owns the worker through FlstThreads and has to outlive the thread's
  // last use of this pointer.
  TnxProcesoClient* FProceso;
  std::unique_ptr<VDCOMConnection> ThDcomCnction;
  bool ThCancelado = false;
  int ThTotalRegistros = 0;
  int ThInResult = 0;
  QString ThStError;
  QString ThLog;
  QString thXMLErrors;
  int FThreadId = 0;
  std::atomic<bool> FTerminado{false};
};

// Cuts the ranges of record numbers so that records with the same key values stay together.
class TCampos : public QObject {
 public:
  explicit TCampos(QObject* owner = nullptr);

  int NumHilos() const { return FNumHilos; }
  void SetNumHilos(int pValor) { FNumHilos = pValor; }
  data::DataSet* Dataset() const { return FDataset; }
  void SetDataset(data::DataSet* pValor) { FDataset = pValor; }
  // Joins the list with semicolons: fields A and B come back as A;B, and an empty list as an empty
  // string.
  QString CamposLlave() const { return FCamposLlave.join(u';'); }
  void SetCamposLlave(const QString& pValor);
  int RegistrosPorHilo() const { return FRegistrosPorHilo; }
  void SetRegistrosPorHilo(int pValor) { FRegistrosPorHilo = pValor; }
  int Maximo() const { return FMaximo; }
  // The bounds are stored as given, even a maximum below the minimum, so the caller has to keep
  // the range in order.
  void SetMaximo(int pValor) { FMaximo = pValor; }
  int Minimo() const { return FMinimo; }
  void SetMinimo(int pValor) { FMinimo = pValor; }
  int ThreadId() const { return FThreadId; }
  void SetThreadId(int pValor) { FThreadId = pValor; }

  void GetNextMaxMin();
  // Being const, it cannot refresh the values held in FArrayCampos; that is left to the non-const
  // methods.
  bool SonHermanos() const;
  void AsignarValoresCampos();

  TnxDevLog* nxDevLog = nullptr;

 private:
  Variant FArrayCampos;
  // The class declares no destructor that would delete this pointer, so the data set must be kept
  // alive elsewhere while ranges are cut from it.
  data::DataSet* FDataset = nullptr;
  QStringList FCamposLlave;
  int FMaximo = 0;
  int FMinimo = 0;
  int FRegistrosPorHilo = 0;
  int FThreadId = 0;
  int FNumHilos = 0;
};

// Runs a batch process on the application server over 1 to 20 worker threads, with progress,
// cancellation and the merge of the workers' results.
class TnxProcesoClient : public TnxProceso {
 public:
  TnxProcesoClient(QObject* AOwner, VDCOMConnection* pDcomCnctionBASE);
  ~TnxProcesoClient() override;

  // --- configuration, chained ---
  TnxProcesoClient& Init();
  TnxProcesoClient& SetVarDataIn(const Variant& pDataIn);
  TnxProcesoClient& setConsulta(data::DataSet* pQuery, const QString& pLlaveHilos);
  TnxProcesoClient& setNumHilos(int pNumHilos);
  TnxProcesoClient& setMinRegistrosHilo(int pInMinReg);
  TnxProcesoClient& setCanRegistros(int pInCantReg);
  TnxProcesoClient& setBarraProgreso(TGauge* pBarra, int pInCantReg, QLabel* pLblInformacion,
                                     QLabel* pLblTiempo, QLabel* pLblItemActual,
                                     QLabel* plblSubProceso);
  TnxProcesoClient& setEnviaData(bool pEnviar);
  TnxProcesoClient& setManejaTrnx(bool pBoManejaTrx);
  TnxProcesoClient& setManejaLogCache(bool pBoManejaLogCache);
  TnxProcesoClient& SetProgressBuffer(int Value);

  // --- running and control ---
  void Procesar();
  void Procesar(const QString& pGeneric);
  void SolicitarCancelacion();
  void ActualizarEstado();
  bool HayHilosEnEjecucion() const;
  void Ping();
  void ShowBarraDeProgreso(QWidget* pParent, bool pShow);
  Variant getDataIn(int pIndex, const Variant& pDefault) const;
  Variant getDataOut(int pIndex, const Variant& pDefault) const;

  // --- logging and errors ---
  TnxDevLog* nxLog() const;
  void nxParamsToLog();
  void GrabarError(const QString& pError);
  void GrabarError(const Variant& pCodigo, const QString& pError);
  void LimpiarLogErrores();
  void GenerarReporteErrores(VClientDataSet* pQryGnEmpre);
  void CheckDebugRequest(bool pDefineRuta);
  void ConfigurarMenuDebug(ui::MainMenu* pMainMenu, bool pMenuHilos);

  // --- properties ---
  const TNotifyEvent& OnBeforeProceso() const { return FOnBeforeProceso; }
  // No handler is set at first, and calling an empty std::function throws std::bad_function_call,
  // so each event has to be tested before it is raised.
  void SetOnBeforeProceso(TNotifyEvent pValor) { FOnBeforeProceso = std::move(pValor); }
  const TnxOnTerminate& OnTerminate() const { return FOnTerminate; }
  void SetOnTerminate(TnxOnTerminate pValor) { FOnTerminate = std::move(pValor); }
  const TnxOnConsolidate& OnConsolidate() const { return FOnConsolidate; }
  void SetOnConsolidate(TnxOnConsolidate pValor) { FOnConsolidate = std::move(pValor); }
  int NumeroHilos() const { return FNumeroHilos; }
  void SetNumeroHilos(int pValor);
  // Derived from the count rather than stored, so the two cannot disagree: the initial 1 gives
  // false, 2 gives true.
  bool EsMultiHilo() const { return FNumeroHilos > 1; }
  bool EnviaXMLData() const { return FEnviaXMLData; }
  void SetEnviaXMLData(bool pValor) { FEnviaXMLData = pValor; }
  const QString& GenericProcesar() const { return FGenericProcesar; }
  void SetGenericProcesar(const QString& pValor) { FGenericProcesar = pValor; }
  const QString& GenericProgreso() const { return FGenericProgreso; }
  void SetGenericProgreso(const QString& pValor) { FGenericProgreso = pValor; }
  rtl::DateTime DtHorInic() const { return FDtHorInic; }
  void SetDtHorInic(rtl::DateTime pValor) { FDtHorInic = pValor; }
  const Variant& DataIn() const { return FDataIn; }
  void SetDataIn(const Variant& pValor) { FDataIn = pValor; }
  const Variant& DataOut() const { return FDataOut; }
  void SetDataOut(const Variant& pValor) { FDataOut = pValor; }
  const QString& StError() const { return FStError; }
  int InResultado() const { return FInResultado; }
  const QString& TimeEllapsed() const { return FTimeEllapsed; }
  const QString& StTituloRpt() const { return FStTituloRpt; }
  void SetStTituloRpt(const QString& pValor) { FStTituloRpt = pValor; }
  const QString& StDefinicRpt() const { return FStDefinicRpt; }
  void SetStDefinicRpt(const QString& pValor) { FStDefinicRpt = pValor; }
  const QString& WarningMessage() const { return FWarningMessage; }
  void SetWarningMessage(const QString& pValor) { FWarningMessage = pValor; }
  bool ShowWarningMessage() const { return FShowWarningMessage; }
  void SetShowWarningMessage(bool pValor) { FShowWarningMessage = pValor; }
  bool ProcesoCancelado() const { return FProcesoCancelado; }
  int InCantReg() const { return FInCantReg; }
  const QString& LlaveHilos() const { return FLlaveHilos; }
  // The process keeps ownership: callers must not delete the data set or hold the pointer beyond
  // the life of the process.
  data::ClientDataSet* Query() const { return FQuery; }
  // The built-in window, made on first use.
  TfrmTnxProgreso* frmProgreso();
  VDCOMConnection* DcomCnctionBASE() const { return FDcomCnctionBASE; }
  const std::vector<std::unique_ptr<TnxThread>>& lstThreads() const { return FlstThreads; }

  int GetInCodiEmpr() override;
  void AplicarModoDebug() override;

  QString XMLDataAvance;
  TnxDCOMClient* nxDCOM;  // owned (child)
  TregParamCNX ParamCNX;
  // A plain pointer, unlike the QPointer fields: it does not turn null when the form is destroyed.
  TFrmFormaProcesos* FormaBase = nullptr;

  // The XML data of the records first to last (record numbers of the private copy).
  QString XMLDataRango(int pInMinimo, int pInMaximo);

 private:
  // Lets a worker reach the private members through FProceso. Whatever several workers write there
  // needs a lock.
  friend class TnxThread;
  void Inicializar();
  void AjustarNumeroHilos();
  void LanzarHilos();
  void LiberarHilos();
  void RecogerResultados();
  void ConsolidarResultados();
  rtl::DateTime FechaServidor();

  data::ClientDataSet* FQuery;  // owned (child)
  QString FLlaveHilos;
  QPointer<TfrmTnxProgreso> FnxfrmProgreso;  // owned; a window it is docked into may free it
  bool FEsBarraProgresoInterna = false;
  bool FBarraAsignada = false;  // setBarraProgreso was called
  // Removing an entry deletes the worker with its output, error text and log, so copy those out
  // first. Qt aborts the program if a QThread is destroyed while running. Members declared below,
  // the mutex included, are destroyed before this vector, so the workers must have ended by then.
  std::vector<std::unique_ptr<TnxThread>> FlstThreads;
  QPointer<VDCOMConnection> FDcomCnctionBASE;
  Variant FDataIn;
  QString FStError;
  int FInResultado = 0;
  Variant FDataOut;
  QString FStTituloRpt;
  QString FStDefinicRpt;
  TNotifyEvent FOnBeforeProceso;
  bool FShowWarningMessage = false;
  QString FWarningMessage;
  QString FTimeEllapsed;
  TnxOnTerminate FOnTerminate;
  rtl::DateTime FDtHorInic = 0;
  QString FGenericProcesar;
  bool FProcesoCancelado = false;
  QString FGenericProgreso;
  int FNumeroHilos = 1;
  TnxOnConsolidate FOnConsolidate;
  bool FEnviaXMLData = false;
  // The bar and labels turn null here if their window is destroyed first, so test them before use,
  // and only in the GUI thread.
  QPointer<TGauge> FBarra;
  int FInCantReg = 0;
  QPointer<QLabel> FLblInformacion, fLblTiempo, FLblItemActual, FlblSubProceso;
  // A std::mutex is not recursive: code holding it must not call anything that locks it again.
  std::mutex FMutexErrores;  // workers' failure reports
};

}  // namespace orvane
