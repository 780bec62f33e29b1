/*
 * Runs a server process by splitting the records of a query over worker threads, each with a
 * server connection of its own. The caller sets data, query and limits through the chained
 * setters; Procesar then divides the rows, starts the workers, waits in a local event loop and
 * gathers their results. Input travels as a variant array with named parameters added, and output
 * comes back in the fields of each TnxThread. TCampos finds ranges that keep rows of equal key
 * together. Workers and window share one log, so GrabarError and SolicitarCancelacion lock
 * FMutexErrores around their log writes.
 */
#include "process/TnxProcesoClient.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/FrameworkUtilities.h"
#include "diagnostics/TnxDevLog.h"
#include "forms/TFrmFormaProcesos.h"
#include "library/TDtmGnLibre.h"
#include "module/SessionContext.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/shell.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"
#include "process/TfrmTnxProgreso.h"
#include "process/UEstProc.h"
#include "remote/TnxDCOM.h"
#include "remote/TnxParametros.h"
#include "remote/VDCOMConnection.h"

namespace orvane {

namespace {

// One minimum for all clients in the program, not one for each: Inicializar on one client sets it
// back to 10 for the others too.
std::atomic<int> gMinRegistrosHilo{10};

// An Exception carries its text as a QString, so Message() is taken when the cast succeeds; other
// exceptions give what(), read as UTF-8.
QString TextoDeError(const std::exception& e) {
  if (const auto* propio = dynamic_cast<const Exception*>(&e)) return propio->Message();
  return QString::fromUtf8(e.what());
}

QString FechaHora(rtl::DateTime pDt) { return TimeStamp(pDt, true, true, true); }

}  // namespace

int MinRegistrosHilo() { return gMinRegistrosHilo.load(); }

// ---- TnxThread --------------------------------------------------------------------------------

TnxThread::TnxThread(TnxProcesoClient* pProceso) : FProceso(pProceso) {}

// The base thread object must not be destroyed while its thread runs, so deleting a worker blocks
// until its server call has returned.
TnxThread::~TnxThread() { wait(); }

// Gives the worker its own connection, set up from the client's base connection and logged in with
// the session values in ParamCNX. A result other than 0 from ProgramLogin is thrown, and Execute
// turns that into the worker's failure.
void TnxThread::IniciarConexion() {
  const TregParamCNX& cnx = FProceso->ParamCNX;
  ThDcomCnction = std::make_unique<VDCOMConnection>();
  CopiarConexionDCOM(*FProceso->DcomCnctionBASE(), *ThDcomCnction, cnx.FStProtocolo);
  ConectarDCOM(*ThDcomCnction, cnx.FStProtocolo, cnx.FStParSrv);
  // The nine entries carry no names, so their order is part of the call. FInCodiEmpr is read
  // directly, since InCodiEmpr() would rewrite the field from this worker thread.
  Variant datos{Variant(cnx.FStAliasCnx),
                Variant(FProceso->StCodiUsua()),
                Variant(cnx.FStPassUsua),
                Variant(cnx.FStTipoUsuario),
                Variant::FromInt32(FProceso->FInCodiEmpr),
                Variant(FProceso->StNombProg()),
                Variant(cnx.FStDirIP),
                Variant(cnx.FStProtocolo),
                Variant(QStringLiteral("N"))};
  Variant respuesta = Variant::EmptyArray(), error = Variant(QString());
  const int resultado = ThDcomCnction->AppServer()
                            .Call(QStringLiteral("ProgramLogin"), {datos, respuesta, error})
                            .ToInt();
  if (resultado != 0) {
    throw Exception(QStringLiteral("Error al iniciar sesión: ") + error.ToString());
  }
}

// The whole life of a worker: log in, run one remote function, copy the answer into the Th fields,
// disconnect. A standard exception on the way becomes result 1 with a text in ThStError, so the
// client meets failures as results when it collects them.
void TnxThread::Execute() {
  std::unique_ptr<TnxDCOMClient> dcom;
  try {
    IniciarConexion();
    dcom = std::make_unique<TnxDCOMClient>(nullptr, ThDcomCnction.get());
    ThInResult = 0;
    ThStError.clear();
    ThLog.clear();
    thXMLErrors.clear();
    ThCancelado = false;
    ThTotalRegistros = 0;
    // A function name runs through TnxDCOMClient, which also brings back a log and an XML error
    // list. An empty name calls Procesar on the server directly and leaves both of those empty.
    const QString funcion = FProceso->GenericProcesar();
    if (!funcion.isEmpty()) {
      dcom->Init();
      dcom->setDataIn(ThDataIn);
      dcom->nxLog->SetDebugMode(FProceso->DebugMode());
      ThInResult = dcom->ExecRemoteFunction(funcion);
      ThStError = dcom->StError();
      ThDataOut = dcom->vDataOut;
      ThLog = dcom->nxLog->GetLog();
      thXMLErrors = dcom->nxLog->GetXMLErrors();
    } else {
      Variant entrada = ThDataIn, salida = Variant::EmptyArray(), error = Variant(QString());
      ThInResult = ThDcomCnction->AppServer()
                       .Call(QStringLiteral("Procesar"), {entrada, salida, error})
                       .ToInt();
      ThStError = error.ToString();
      ThDataOut = salida;
    }
    // The presence of a text under this name marks the run as cancelled, whatever the text says.
    ThCancelado = !TnxDCOM::ExtraerParametro(QStringLiteral("<%CANCELADO%>"), ThDataOut).isEmpty();
    const QString registros = TnxDCOM::ExtraerParametro(QStringLiteral("<%REGPROC%>"), ThDataOut);
    if (!registros.isEmpty()) ThTotalRegistros = registros.toInt();
  } catch (const std::exception& e) {
    ThInResult = 1;
    // The worker number goes into ThStError only; the log line below does not carry it.
    ThStError = QStringLiteral("Error en la ejecución del hilo. (#") + QString::number(FThreadId) +
                QStringLiteral(")") + TextoDeError(e);
    FProceso->GrabarError(QStringLiteral("Error en la ejecución del hilo. ") + TextoDeError(e));
  }
  try {
    if (ThDcomCnction) ThDcomCnction->SetConnected(false);
  } catch (const std::exception&) {
    // the server may be gone already: the worker's result is what counts
  }
  ThDcomCnction.reset();
  dcom.reset();
  // Set last, after results and disconnection, because Procesar stops waiting once all workers
  // show it and then reads their Th fields without a lock.
  FTerminado = true;
}

// ---- TCampos ------------------------------------------------------------------------------------

TCampos::TCampos(QObject* owner) : QObject(owner), FArrayCampos(Variant::EmptyArray()) {}

// Splits a list such as A;B into two names and makes a value array of the same length, so name i
// and value i belong together. Empty parts are dropped: A;;B also gives two names.
void TCampos::SetCamposLlave(const QString& pValor) {
  FCamposLlave = pValor.split(u';', Qt::SkipEmptyParts);
  FArrayCampos = FCamposLlave.isEmpty() ? Variant::EmptyArray()
                                        : Variant::NewArray(static_cast<int>(FCamposLlave.size()));
}

// Remembers the key of the row under the cursor, for SonHermanos to compare later rows with. A
// field the data set lacks is stored as Null.
void TCampos::AsignarValoresCampos() {
  for (int i = 0; i < FCamposLlave.size(); ++i) {
    const data::Field* f = FDataset->FindField(FCamposLlave[i]);
    FArrayCampos[i] = f ? f->Value() : Variant::Null();
  }
}

// Compares the current row with the remembered key by Variant value, so Null equals unassigned. An
// absent field is passed over, and with no key fields the answer is false.
bool TCampos::SonHermanos() const {
  if (FCamposLlave.isEmpty()) return false;
  for (int i = 0; i < FCamposLlave.size(); ++i) {
    const data::Field* f = FDataset->FindField(FCamposLlave[i]);
    if (f && f->Value() != FArrayCampos[i]) return false;
  }
  return true;
}

// Moves on to the next worker's range, which starts right after the previous FMaximo, so it must
// be called once per worker and in worker order. With FMaximo at 10 and 8 rows per worker it tries
// 11 to 18; if rows 19 and 20 have the key of row 18, the range ends at 20. A closed or empty data
// set leaves the range unchanged.
void TCampos::GetNextMaxMin() {
  if (!FDataset || !FDataset->Active() || FDataset->IsEmpty()) return;
  const int total = FDataset->RecordCount();
  const int primero = FMaximo + 1;
  int ultimo = FMaximo + FRegistrosPorHilo;
  // The last worker takes all that is left, including the rows that the integer division left
  // over.
  if (ultimo > total || FThreadId >= FNumHilos) ultimo = total;
  if (!FCamposLlave.isEmpty() && ultimo < total) {
    FDataset->First();
    FDataset->SetRecNo(ultimo);
    AsignarValoresCampos();
    FDataset->Next();
    while (!FDataset->Eof() && ultimo < total) {
      // Each row with the same key moves the end by one, so the end is a true record number only
      // when rows of equal key lie next to each other.
      if (SonHermanos()) ++ultimo;
      FDataset->Next();
    }
  }
  FMinimo = primero;
  FMaximo = ultimo;
}

// ---- TnxProcesoClient ---------------------------------------------------------------------------

TnxProcesoClient::TnxProcesoClient(QObject* AOwner, VDCOMConnection* pDcomCnctionBASE)
    : TnxProceso(AOwner),
      nxDCOM(new TnxDCOMClient(this, pDcomCnctionBASE)),
      FQuery(new data::ClientDataSet(this)),
      FnxfrmProgreso(nullptr),
      FDcomCnctionBASE(pDcomCnctionBASE) {
  // Null when the owner is not a process form; SetNumeroHilos then applies only its own limit.
  FormaBase = dynamic_cast<TFrmFormaProcesos*>(AOwner);
  const SessionContext& s = Session();
  FStCodiUsua = s.gStCodiUsua;
  FStNombProg = s.gStNombProg;
  FInSessionID = s.gInSessionID;
  // Fills FInCodiEmpr from the session. During construction the virtual call reaches this class's
  // version, not that of a subclass.
  GetInCodiEmpr();
  ParamCNX.FStProtocolo = s.gStProtocolo;
  ParamCNX.FStParSrv = s.gStParSrv;
  ParamCNX.FStAliasCnx = s.gStAliasCnx;
  ParamCNX.FStPassUsua = s.gStPassUsua;
  ParamCNX.FStTipoUsuario = s.gStTipoUsuario;
  ParamCNX.FStDirIP = s.gStDirIP;
  FGenericProcesar = QStringLiteral("Procesar");
  FGenericProgreso = QStringLiteral("Progreso");
  FStTituloRpt = QStringLiteral("Reporte de Errores");
  FWarningMessage = QStringLiteral(
      "Podrá consultar el estado del proceso en la pestaña \"Estadísticas del "
      "Proceso\".\rUna vez terminado el proceso se indicará la finalización del "
      "mismo.");
  Inicializar();
}

TnxProcesoClient::~TnxProcesoClient() {
  try {
    LimpiarLogErrores();
  } catch (const std::exception&) {
    // the server may be gone: nothing to clean there
  }
  // Workers point back to this client, so they are waited for while its members still exist. A
  // long server call delays the destruction.
  LiberarHilos();
  delete FnxfrmProgreso;
}

// Resets input, output and counters but leaves query, thread count, widgets and handlers alone.
// Init and SetVarDataIn both come through here, so call them before filling nxParams and before
// setMinRegistrosHilo, whose values they would wipe.
void TnxProcesoClient::Inicializar() {
  nxParams->Clear();
  gMinRegistrosHilo = 10;
  FDtHorInic = 0;
  FDataIn = Variant::EmptyArray();
  FDataOut = Variant::EmptyArray();
  FStError.clear();
  FTimeEllapsed.clear();
  FInResultado = 0;
  FProcesoCancelado = false;
  FRegistrosAvance = 0;
  FTotalRegistros = 0;
}

// Reads the session on each call and overwrites the stored code. Blanks around the number are
// ignored, and text that is no number gives -1.
int TnxProcesoClient::GetInCodiEmpr() {
  bool ok = false;
  const int codigo = Session().gStCodiEmpr.trimmed().toInt(&ok);
  FInCodiEmpr = ok ? codigo : -1;
  return FInCodiEmpr;
}

void TnxProcesoClient::AplicarModoDebug() { nxLog()->SetDebugMode(FDebugMode); }

TnxDevLog* TnxProcesoClient::nxLog() const { return nxDCOM->nxLog; }

TnxProcesoClient& TnxProcesoClient::Init() {
  Inicializar();
  return *this;
}

TnxProcesoClient& TnxProcesoClient::SetVarDataIn(const Variant& pDataIn) {
  Inicializar();
  FDataIn = pDataIn;
  return *this;
}

// Copies the source's rows into FQuery through XML, so the later walks over ranges use the copy's
// cursor and not the caller's. A source that is not a ClientDataSet gives only its record count
// and leaves FQuery closed, which Procesar accepts for one worker and refuses for several. Key
// fields missing from a copy with rows raise an exception that lists them.
TnxProcesoClient& TnxProcesoClient::setConsulta(data::DataSet* pQuery, const QString& pLlaveHilos) {
  FLlaveHilos = pLlaveHilos;
  nxLog()->Add(QStringLiteral("Llave=") + pLlaveHilos);
  FQuery->Close();
  FStConsulta.clear();
  // If the copy below fails, this count from the source is the one that stays.
  FInCantReg = pQuery && pQuery->Active() ? pQuery->RecordCount() : 0;
  auto* origen = dynamic_cast<data::ClientDataSet*>(pQuery);
  if (!origen) return *this;
  FStConsulta = origen->CommandText();
  bool copiado = false;
  try {
    FQuery->RemoveFields();
    FQuery->FieldDefs().Clear();
    FQuery->SetIndexFieldNames(QString());
    FQuery->SetXMLData(origen->XMLData());
    FQuery->Open();
    copiado = true;
  } catch (const Exception&) {
    // a source without data leaves the copy closed
  }
  if (!copiado) return *this;
  const QStringList llaves = pLlaveHilos.split(u';', Qt::SkipEmptyParts);
  if (!llaves.isEmpty() && FQuery->RecordCount() > 0) {
    QStringList faltan;
    for (const QString& campo : llaves) {
      if (!FQuery->FindField(campo)) faltan << campo;
    }
    if (!faltan.isEmpty()) {
      throw Exception(QStringLiteral("Error [TnxProcesoClient] en definición de llave.\rNo existen "
                                     "los campos: ") +
                      faltan.join(u';'));
    }
  }
  // The source's own order wins over the key order. Ranges are record numbers, so the index chosen
  // here decides which rows each worker gets, and TCampos needs rows of one key to be neighbours
  // in it.
  if (!origen->IndexFieldNames().isEmpty()) {
    FQuery->SetIndexFieldNames(origen->IndexFieldNames());
  } else if (!llaves.isEmpty()) {
    FQuery->SetIndexFieldNames(pLlaveHilos);
  }
  FInCantReg = FQuery->RecordCount();
  return *this;
}

// Keeps the count between 1 and 20, or the form's gSmCantHilos when that is lower: 30 becomes 20
// without a form and 8 with a form that allows 8. Zero and negative values give 1.
void TnxProcesoClient::SetNumeroHilos(int pValor) {
  if (pValor <= 0) {
    FNumeroHilos = 1;
    return;
  }
  int limite = 20;
  if (FormaBase) limite = std::min<int>(limite, FormaBase->gSmCantHilos);
  FNumeroHilos = std::max(1, std::min(pValor, limite));
}

TnxProcesoClient& TnxProcesoClient::setNumHilos(int pNumHilos) {
  SetNumeroHilos(pNumHilos);
  return *this;
}

TnxProcesoClient& TnxProcesoClient::setMinRegistrosHilo(int pInMinReg) {
  gMinRegistrosHilo = std::max(10, pInMinReg);
  nxLog()->Add(QStringLiteral("Minimo Regs por Hilo =") +
               QString::number(gMinRegistrosHilo.load()));
  return *this;
}

TnxProcesoClient& TnxProcesoClient::setCanRegistros(int pInCantReg) {
  FInCantReg = pInCantReg;
  return *this;
}

// Sends progress to the caller's widgets and keeps Procesar from opening the built-in window. It
// also sets FInCantReg, as setConsulta and setCanRegistros do, so the last of the three to be
// called decides how the rows are divided.
TnxProcesoClient& TnxProcesoClient::setBarraProgreso(TGauge* pBarra, int pInCantReg,
                                                     QLabel* pLblInformacion, QLabel* pLblTiempo,
                                                     QLabel* pLblItemActual,
                                                     QLabel* plblSubProceso) {
  FBarra = pBarra;
  FInCantReg = pInCantReg;
  FLblInformacion = pLblInformacion;
  fLblTiempo = pLblTiempo;
  FLblItemActual = pLblItemActual;
  FlblSubProceso = plblSubProceso;
  FEsBarraProgresoInterna = false;
  FBarraAsignada = true;
  return *this;
}

TnxProcesoClient& TnxProcesoClient::setEnviaData(bool pEnviar) {
  FEnviaXMLData = pEnviar;
  return *this;
}

TnxProcesoClient& TnxProcesoClient::setManejaTrnx(bool pBoManejaTrx) {
  FManejaTrx = pBoManejaTrx;
  return *this;
}

TnxProcesoClient& TnxProcesoClient::setManejaLogCache(bool pBoManejaLogCache) {
  FManejaLogCache = pBoManejaLogCache;
  return *this;
}

TnxProcesoClient& TnxProcesoClient::SetProgressBuffer(int Value) {
  FProgressBuffer = Value;
  return *this;
}

Variant TnxProcesoClient::getDataIn(int pIndex, const Variant& pDefault) const {
  return TnxDCOM::getData(FDataIn, pIndex, pDefault);
}

Variant TnxProcesoClient::getDataOut(int pIndex, const Variant& pDefault) const {
  return TnxDCOM::getData(FDataOut, pIndex, pDefault);
}

// Start and end of a run both come from the server, so they are measured on one clock. Without a
// base connection this throws, which stops Procesar before it starts a worker.
rtl::DateTime TnxProcesoClient::FechaServidor() {
  if (!FDcomCnctionBASE)
    throw Exception(QStringLiteral("El proceso no tiene conexión al servidor"));
  return FDcomCnctionBASE->AppServer().Call(QStringLiteral("BuscarFechaServidor")).ToDouble();
}

// Recomputes the thread count when the share of each thread is no larger than the minimum. With a
// minimum of 10, 35 records over 10 threads give 3 each, so the count becomes 35 / 10 + 1 = 4; 100
// records over 5 threads give 20 each and stay at 5.
void TnxProcesoClient::AjustarNumeroHilos() {
  if (FNumeroHilos > 1 && FInCantReg / FNumeroHilos <= MinRegistrosHilo()) {
    SetNumeroHilos(FInCantReg / MinRegistrosHilo() + 1);
  }
}

// Gives the rows from pInMinimo to pInMaximo, counted from 1 with both ends included, as XML for
// one worker. A single worker gets the whole query without a row-by-row copy. A closed query or an
// error while copying gives an empty text, so the launch goes on.
QString TnxProcesoClient::XMLDataRango(int pInMinimo, int pInMaximo) {
  if (!FQuery->Active()) return QString();
  if (FNumeroHilos <= 1) return FQuery->XMLData();
  try {
    // The loop below moves the cursor of FQuery, so its position is kept and put back afterwards.
    const data::Bookmark marca = FQuery->Bookmark();
    data::ClientDataSet rango;
    rango.FieldDefs() = FQuery->FieldDefs();
    rango.CreateDataSet();
    int n = 0;
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) {
      ++n;
      if (n < pInMinimo || n > pInMaximo) continue;
      rango.Append();
      for (const data::Field* f : FQuery->Fields()) {
        // Only stored fields that accept a value are copied.
        if (f->FieldKind() != data::FieldKind::Data || f->ReadOnly()) continue;
        if (data::Field* destino = rango.FindField(f->FieldName())) destino->SetValue(f->Value());
      }
      rango.Post();
    }
    if (marca.IsValid()) FQuery->GotoBookmark(marca);
    // Folds the appended rows into the data, so the XML carries them as plain rows and not as
    // pending inserts.
    rango.MergeChangeLog();
    return rango.XMLData();
  } catch (const Exception&) {
    return QString();
  }
}

void TnxProcesoClient::LiberarHilos() {
  // This wait serves no events, so windows would freeze on a busy worker; Procesar comes here
  // after its event loop has seen them all report.
  for (auto& hilo : FlstThreads) hilo->wait();
  FlstThreads.clear();
}

// Prepares the input of each worker and starts them one by one. Without key fields the ranges are
// plain cuts: 35 rows over 4 workers give 8 each, so 1 to 8, 9 to 16, 17 to 24, and 25 to 35 for
// the last, which takes the remainder. With key fields TCampos sets the borders.
void TnxProcesoClient::LanzarHilos() {
  int porHilo = 0;
  if (FNumeroHilos > 1) {
    AjustarNumeroHilos();
    porHilo = FInCantReg / FNumeroHilos;
  } else {
    porHilo = FQuery->Active() ? FInCantReg : 0;
  }
  nxLog()->Add(QStringLiteral("Hilos de Ejecución: ") + QString::number(FNumeroHilos));
  nxLog()->Add(QStringLiteral("Registros por Hilo: ") + QString::number(porHilo));
  LiberarHilos();

  TCampos campos;
  campos.SetDataset(FQuery);
  campos.SetCamposLlave(FLlaveHilos);
  campos.SetRegistrosPorHilo(porHilo);
  campos.SetNumHilos(FNumeroHilos);
  campos.nxDevLog = nxLog();
  const bool conLlave = !FLlaveHilos.trimmed().isEmpty();
  const int total = FQuery->Active() ? FQuery->RecordCount() : 0;

  for (int k = 1; k <= FNumeroHilos; ++k) {
    auto hilo = std::make_unique<TnxThread>(this);
    TnxThread& h = *hilo;
    // The list owns the worker from here on. The reference h stays valid because only the pointer
    // moves, not the worker.
    FlstThreads.push_back(std::move(hilo));
    h.SetThreadId(k);
    // Each worker gets its own copy, and the parameters added below give it its number, range and
    // flags without touching FDataIn.
    h.ThDataIn = FDataIn;

    int primero = 0, ultimo = 0;
    if (FNumeroHilos > 1 && conLlave) {
      campos.SetThreadId(k);
      campos.GetNextMaxMin();
      primero = campos.Minimo();
      ultimo = campos.Maximo();
    } else if (FNumeroHilos > 1) {
      primero = porHilo * (k - 1) + 1;
      ultimo = k == FNumeroHilos ? total : porHilo * k;
    } else if (FQuery->Active() && total > 0) {
      primero = 1;
      ultimo = total;
    } else {
      nxLog()->Add(QStringLiteral("Warning: FQuery a procesar vacio"));
    }

    const auto bandera = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    TnxDCOM::IncluirParametro(QStringLiteral("<%__THREADID%>"), QString::number(k), h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__SESSIONID%>"), QString::number(FInSessionID),
                              h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__IDXMINIMO%>"), QString::number(primero),
                              h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__IDXMAXIMO%>"), QString::number(ultimo),
                              h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__DEBUGMODE%>"), bandera(FDebugMode), h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__SQL%>"), FStConsulta, h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__TRX%>"), bandera(FManejaTrx), h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__PROGRESSBUFFER%>"),
                              QString::number(FProgressBuffer), h.ThDataIn);
    TnxDCOM::IncluirParametro(QStringLiteral("<%__LOGCACHE%>"), bandera(FManejaLogCache),
                              h.ThDataIn);
    // Rows travel only when setEnviaData asked for them; otherwise this text is empty and the
    // input still holds the query text and the range.
    TnxDCOM::IncluirParametro(QStringLiteral("<%__XMLDADA%>"),
                              FEnviaXMLData ? XMLDataRango(primero, ultimo) : QString(),
                              h.ThDataIn);
    // Earlier workers may be writing their failures to the log meanwhile.
    std::unique_lock registro(FMutexErrores);
    if (FEnviaXMLData) {
      nxLog()->Add(
          QStringLiteral("XML Data incluido. desde (%1) hasta (%2)").arg(primero).arg(ultimo));
    }
    QString entrada = QStringLiteral("Enviando hilo #%1 [%2,%3]").arg(k).arg(primero).arg(ultimo);
    if (conLlave) entrada += QStringLiteral(" Cantidad=%1").arg(ultimo - primero + 1);
    nxLog()->Add(entrada);
    registro.unlock();

    h.start(QThread::HighPriority);
    // Workers start 500 ms apart; the window keeps answering meanwhile.
    QEventLoop pausa;
    // The pause follows the last worker too, so a run with one worker also spends half a second
    // here.
    QTimer::singleShot(500, &pausa, &QEventLoop::quit);
    pausa.exec();

    // Once a range reaches the last row, further workers would have nothing to do. If groups of
    // equal keys push worker 3 of 4 to the end, the count drops to 3 and the launch stops; the
    // lower count also stays for later runs.
    if (FQuery->Active() && total == ultimo) {
      if (k < FNumeroHilos) {
        SetNumeroHilos(k);
        std::lock_guard lock(FMutexErrores);
        nxLog()->Add(QStringLiteral("Numero de hilos modificado: ") +
                     QString::number(FNumeroHilos));
      }
      break;
    }
  }
}

// Looks at the flag each worker sets at its end. The thread itself may still be closing down then,
// which is why LiberarHilos waits all the same.
bool TnxProcesoClient::HayHilosEnEjecucion() const {
  return std::any_of(FlstThreads.begin(), FlstThreads.end(),
                     [](const auto& h) { return !h->Terminado(); });
}

// The name is kept for later runs as well. An empty one selects the direct server call in
// TnxThread::Execute.
void TnxProcesoClient::Procesar(const QString& pGeneric) {
  FGenericProcesar = pGeneric;
  Procesar();
}

// Returns only when the workers have finished, but serves window events on the way. The order
// matters: the old error log is cleared before workers can write to it, and results are collected
// and handed to the handlers before LiberarHilos destroys the workers that hold them.
void TnxProcesoClient::Procesar() {
  CheckDebugRequest(true);
  if (FNumeroHilos > 1 && !FQuery->Active()) {
    throw Exception(
        QStringLiteral("No ha definido una consulta para la ejecución del proceso Multi-Tarea"));
  }
  AjustarNumeroHilos();
  // Widgets need a QApplication, so a program without one runs with no progress window.
  if (!FBarraAsignada && !FEsBarraProgresoInterna &&
      qobject_cast<QApplication*>(QCoreApplication::instance())) {
    TfrmTnxProgreso* ventana = frmProgreso();
    FBarra = ventana->GgePorProc;
    FLblInformacion = ventana->LblNomEmpl;
    fLblTiempo = ventana->LblEllapsed;
    FLblItemActual = ventana->LblItemActual;
    FlblSubProceso = ventana->lblSubProceso;
    FEsBarraProgresoInterna = true;
  }
  // Has to come before LanzarHilos, which copies FDataIn for each worker. Parameters that
  // FOnBeforeProceso puts in nxParams come after this merge.
  if (nxParams->Count() > 0) nxParams->AssignToVarArray(FDataIn);
  FDtmLibre->gSmCodigoEmpresa = static_cast<int16_t>(InCodiEmpr());
  FDtmLibre->gStCodUsua = FStCodiUsua;
  FDtmLibre->gStCodProg = FStNombProg;
  FDtmLibre->gStTituloRpt = FStTituloRpt;
  FDtmLibre->gStRptDefinicion.clear();
  LimpiarLogErrores();
  FDtmLibre->InicLog();
  FDtHorInic = FechaServidor();
  IniciarEstimacion(FBarra, FInCantReg, FLblInformacion, false, FlblSubProceso, FLblItemActual,
                    fLblTiempo);
  if (FOnBeforeProceso) FOnBeforeProceso(this);
  QCoreApplication::processEvents();

  FStError.clear();
  FInResultado = 0;
  FProcesoCancelado = false;
  FTotalRegistros = 0;
  LanzarHilos();
  QCoreApplication::processEvents();
  if (FShowWarningMessage) {
    ui::Dialogs::Current().MessageBox(nullptr, FWarningMessage, QStringLiteral("Información"),
                                      ui::MessageIcon::Information);
  }

  // The window stays usable while the workers run: refresh and cancel come through here.
  if (HayHilosEnEjecucion()) {
    // The check above skips this loop when short workers have already ended during the launch
    // pauses. Otherwise the timer looks every 20 ms and leaves once all of them have set
    // FTerminado.
    QEventLoop espera;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, &espera, [&] {
      if (!HayHilosEnEjecucion()) espera.quit();
    });
    vigia.start(20);
    espera.exec();
  }

  const rtl::DateTime fin = FechaServidor();
  FTimeEllapsed = FDtmLibre->TimeEllapsed(FDtHorInic, fin);
  nxLog()->Add(QStringLiteral("Resumen Tiempos:"));
  nxLog()->Add(QStringLiteral("   Inicio       : ") + FechaHora(FDtHorInic));
  nxLog()->Add(QStringLiteral("   Fin          : ") + FechaHora(fin));
  nxLog()->Add(QStringLiteral("   TimeEllapsed : ") + FTimeEllapsed);

  RecogerResultados();
  ConsolidarResultados();
  // Runs after FOnConsolidate, so the handler finds the totals and FDataOut already settled.
  if (FOnTerminate) FOnTerminate(this, FInResultado != 0, FProcesoCancelado);
  QCoreApplication::processEvents();

  try {
    FDtmLibre->LimpiarRegistroProc(FDcomCnctionBASE, static_cast<int16_t>(FInCodiEmpr),
                                   FInSessionID, FStCodiUsua, FStNombProg);
  } catch (const std::exception&) {
    // the registry row is only progress: a failed clean-up does not fail the run
  }
  try {
    LiberarHilos();
  } catch (const std::exception&) {
  }
  DetenerEstimacion();
}

// Joins the workers into one outcome: one failure makes the result 1, one cancelled worker marks
// the run as cancelled, and record counts are added up. An error text that several workers share
// is kept once.
void TnxProcesoClient::RecogerResultados() {
  FInResultado = 0;
  FProcesoCancelado = false;
  FTotalRegistros = 0;
  FStError.clear();
  QStringList textos;
  for (const auto& h : FlstThreads) {
    if (h->InResult() != 0) FInResultado = 1;
    if (!textos.contains(h->StError())) textos << h->StError();
    if (!h->Log().isEmpty()) {
      nxLog()->AttachLog(
          QStringLiteral("Thread#%1 (Session=%2)\r").arg(h->ThreadId()).arg(FInSessionID) +
          h->Log());
    }
    nxLog()->AppendErrors(h->XMLErrors());
    if (h->Cancelado()) FProcesoCancelado = true;
    FTotalRegistros += h->TotalRegistros();
  }
  for (const QString& t : textos) FStError += t + QStringLiteral("\r\n");
  try {
    nxDCOM->Init();
    nxDCOM->setDataIn(Variant{Variant::FromInt32(FInSessionID)});
    nxDCOM->ExecRemoteFunction(QStringLiteral("&CerrarProceso"));
  } catch (const std::exception&) {
    // the run is over whatever the server answers
  }
}

// With a single worker its output becomes FDataOut, and nxParams is replaced when that output
// holds parameters. With several workers FDataOut stays an empty array, and their outputs reach
// the caller one at a time through FOnConsolidate.
void TnxProcesoClient::ConsolidarResultados() {
  FDataOut = Variant::EmptyArray();
  if (FlstThreads.size() == 1) {
    FDataOut = FlstThreads.front()->ThDataOut;
    if (TnxDCOM::ContieneParams(FDataOut)) {
      nxParams->Clear();
      nxParams->AssignFromVarArray(FDataOut);
    }
  }
  if (!FOnConsolidate) return;
  for (const auto& h : FlstThreads) {
    TnxParametros params;
    if (TnxDCOM::ContieneParams(h->ThDataOut)) params.AssignFromVarArray(h->ThDataOut);
    if (params.Count() == 0) {
      FOnConsolidate(this, h->ThreadId(), h->ThDataOut, params);
    } else {
      // When the output holds parameters, the handler gets them in params along with an empty
      // array, whose content is dropped afterwards. The parameters are then written back to the
      // worker's ThDataOut.
      Variant vacio = Variant::EmptyArray();
      FOnConsolidate(this, h->ThreadId(), vacio, params);
      params.AssignToVarArray(h->ThDataOut);
    }
  }
}

// Sends the session number to the server and stops no thread here; the workers end when their
// calls return. The lock covers just the log writes, since holding it during the remote call would
// block a worker that is recording an error.
void TnxProcesoClient::SolicitarCancelacion() {
  try {
    {
      std::lock_guard lock(FMutexErrores);
      nxLog()->Add(QStringLiteral("Solicita Cancelación: ") + QString::number(FInSessionID));
    }
    nxDCOM->nxParams->Clear();
    nxDCOM->nxParams->SetParam(QStringLiteral("gInSesionID"), Variant::FromInt32(FInSessionID));
    if (nxDCOM->ExecRemoteFunction(QStringLiteral("&SolicitarCancelacion")) != 0) {
      std::lock_guard lock(FMutexErrores);
      nxLog()->Add(nxDCOM->StError());
    }
  } catch (const std::exception&) {
    // asking again is always possible
  }
}

// Refreshes the progress widgets on request, and does nothing when EstTimer() gives none.
void TnxProcesoClient::ActualizarEstado() {
  if (!EstTimer()) return;
  ActivarEstimacion(FDcomCnctionBASE, static_cast<int16_t>(FInCodiEmpr), FInSessionID,
                    FlblSubProceso, FDtHorInic, FLblItemActual, fLblTiempo, FLblInformacion,
                    FBarra);
}

void TnxProcesoClient::Ping() {
  try {
    Variant salida;
    QString error;
    nxDCOM->ExecRemoteFunction(QStringLiteral("&Ping"), Variant::EmptyArray(), salida, error);
    ui::Dialogs::Current().ShowMessage(error);
  } catch (const std::exception&) {
  }
}

// Created on first use and without a parent; the client deletes it in its destructor.
TfrmTnxProgreso* TnxProcesoClient::frmProgreso() {
  if (!FnxfrmProgreso) FnxfrmProgreso = new TfrmTnxProgreso(nullptr, this);
  return FnxfrmProgreso;
}

// Has an effect only after Procesar has adopted the built-in window, so FOnBeforeProceso is an
// early place to call it. Given a parent, the window is docked in that widget's layout, which is
// created without margins when there is none.
void TnxProcesoClient::ShowBarraDeProgreso(QWidget* pParent, bool pShow) {
  if (!FEsBarraProgresoInterna || !FnxfrmProgreso) return;
  if (!pShow) {
    FnxfrmProgreso->close();
    return;
  }
  if (FnxfrmProgreso->isVisible()) return;
  if (pParent) {
    FnxfrmProgreso->setParent(pParent);
    if (!pParent->layout()) {
      auto* layout = new QVBoxLayout(pParent);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    pParent->layout()->addWidget(FnxfrmProgreso);
    FnxfrmProgreso->show();
  } else {
    // Modality takes effect when a window is shown, so it is set before show().
    FnxfrmProgreso->setWindowModality(Qt::ApplicationModal);
    FnxfrmProgreso->show();
  }
}

void TnxProcesoClient::nxParamsToLog() {
  nxLog()->Add(QStringLiteral("Parámetros:")).AttachLog(nxParams->ToString());
}

// Called from workers as well as from the window's thread, hence the lock. The log keeps the full
// text, while the error record gets its first 4000 characters.
void TnxProcesoClient::GrabarError(const QString& pError) {
  std::lock_guard lock(FMutexErrores);
  nxLog()->Add(pError);
  FDtmLibre->GrabarLogQ2Cli(pError.left(4000));
}

void TnxProcesoClient::GrabarError(const Variant& pCodigo, const QString& pError) {
  std::lock_guard lock(FMutexErrores);
  nxLog()->Add(pError);
  FDtmLibre->GrabarLogCli(pCodigo, pError.left(4000));
}

// Without a connection this does nothing, so a client that never had one can still be destroyed.
void TnxProcesoClient::LimpiarLogErrores() {
  if (!FDcomCnctionBASE) return;
  FDtmLibre->LimpiarLogErrores(FDcomCnctionBASE, static_cast<int16_t>(InCodiEmpr()), FInSessionID,
                               FStCodiUsua, FStNombProg);
}

void TnxProcesoClient::GenerarReporteErrores(VClientDataSet* pQryGnEmpre) {
  FDtmLibre->gStTituloRpt = FStTituloRpt;
  FDtmLibre->gStRptDefinicion = FStDefinicRpt;
  FDtmLibre->GenerarRptError(FInSessionID, pQryGnEmpre, false);
}

// Can switch debug mode on but not off. Going through SetDebugMode keeps FDebugMode, which the
// workers receive as a parameter, in step with the log.
void TnxProcesoClient::CheckDebugRequest(bool pDefineRuta) {
  if (FDebugMode) return;
  if (pDefineRuta) nxLog()->setRutaArchivo(FStNombProg);
  nxLog()->CheckDebugRequest();
  if (nxLog()->DebugMode()) SetDebugMode(true);
}

// The click handlers hold a pointer to this client, so it must outlive the menu items.
void TnxProcesoClient::ConfigurarMenuDebug(ui::MainMenu* pMainMenu, bool pMenuHilos) {
  if (!pMainMenu) return;
  ui::MenuItem* opciones = pMainMenu->Items().Add(QStringLiteral("Opciones"));
  ui::MenuItem* debug = opciones->Add(QStringLiteral("Debug"));
  // The handler flips the mark itself; an automatic flip on top would undo it.
  debug->SetAutoCheck(false);
  debug->SetChecked(false);
  debug->SetOnClick([this](ui::MenuItem& item) {
    item.SetChecked(!item.Checked());
    SetDebugMode(item.Checked());
  });
  opciones->Add(QStringLiteral("Log File"))->SetOnClick([this](ui::MenuItem&) {
    // Prefers the file the log is using and falls back on the path derived from FStNombProg when
    // that one is unset or does not exist.
    QString ruta = nxLog()->Archivo();
    if (ruta.isEmpty() || !QFile::exists(ruta))
      ruta = TnxDevLog::RutaArchivoLog(FStNombProg, false);
    if (!ruta.isEmpty() && QFile::exists(ruta)) {
      rtl::Shell::Open(ruta);
    } else {
      ui::Dialogs::Current().ShowMessage(
          QStringLiteral("No se ha definido nombre de archivo o no existe archivo en la ruta "
                         "especificada"));
    }
  });
  if (pMenuHilos) {
    opciones->Add(QStringLiteral("Num.Threads"))->SetOnClick([this](ui::MenuItem&) {
      bool ok = false;
      const QString texto =
          QInputDialog::getText(nullptr, QStringLiteral("Threads"), QStringLiteral("Num.Threads"),
                                QLineEdit::Normal, QString::number(FNumeroHilos), &ok);
      if (!ok) return;
      bool numero = false;
      const int valor = texto.trimmed().toInt(&numero);
      // Text that is no number keeps the current count; a number passes through the same limits as
      // setNumHilos.
      SetNumeroHilos(numero ? valor : FNumeroHilos);
    });
  }
}

}  // namespace orvane
