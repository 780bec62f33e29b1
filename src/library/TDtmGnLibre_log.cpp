// The general library's process error log: the table writers over a direct connection, the
// in-memory list, the server-side clean-up, and the small file and session services of the log.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "library/TDtmGnLibre.h"
#include "platform/data/field.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/paths.h"
#include "remote/VClientDataSet.h"
#include "remote/VQuery.h"

namespace orvane {

namespace {

// Field width of the list's TXT_ERRO and the cut applied to a line before it is stored, counted in
// characters with any bold tags included.
constexpr int kLargoLinea = 1024;
// Pending cached rows at which GrabarLogTabla sends the batch to the database.
constexpr int kLoteCache = 50;

// Compared with the result of DriverDe, which is upper case, so both names must stay in upper
// case.
const QString kMssql = QStringLiteral("MSSQL");
const QString kOra = QStringLiteral("ORA");

// Driver messages lose their source prefixes and schema qualifiers.
QString LimpiarMensaje(QString mensaje) {
  // Each text is removed wherever it occurs, whatever its case. "[FireDAC][Phys][ODBC]Invalid
  // object name 'dbo.GN_PROGR'" comes out as "Invalid object name 'GN_PROGR'".
  static const char* const kQuitar[] = {
      "[Phys]",
      "[ODBC]",
      "[Microsoft]",
      "[SQL Server Native Client 10.0]",
      "[SQL Server Native Client 11.0]",
      "[SQL Server Native Client 12.0]",
      "[SQL Server]",
      "dbo.",
      "[Firedac]",
  };
  for (const char* texto : kQuitar) mensaje.remove(QLatin1String(texto), Qt::CaseInsensitive);
  return mensaje;
}

// A null query or one without a connection gives an empty string, which matches neither driver
// name, so callers fall through to their general branch.
QString DriverDe(const VQuery* query) {
  return query && query->Connection() ? query->Connection()->DriverId().toUpper() : QString();
}

// The run's key, as the count and the append statements compare it.
const char* const kCondicionCorrida =
    " WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP"
    " AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)"
    " AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) AND RMT_THRD = :PIN_RMT_THRD";

// The type is stated before the value, so the parameter's type does not depend on what the variant
// happens to hold.
void Asignar(VQuery* q, const char* nombre, data::FieldType tipo, const Variant& valor) {
  data::Param& p = q->Params().ParamByName(QLatin1String(nombre));
  p.SetDataType(tipo);
  p.SetValue(valor);
}

// The empty error list for a new run.
void VaciarLista(data::ClientDataSet* lista) {
  // The layout is built just when the list is closed. An open list keeps its field and loses its
  // rows below.
  if (!lista->Active()) {
    lista->Close();
    lista->FieldDefs().Clear();
    lista->FieldDefs().Add(QStringLiteral("TXT_ERRO"), data::FieldType::WideString, kLargoLinea);
    lista->CreateDataSet();
  }
  lista->EmptyDataSet();
}

}  // namespace

// Creates the module's own connection, queries and datasets with this object as parent, which
// gives it their ownership. The queries start on DBGnLibre until InicLog moves them to the
// caller's database.
void TDtmGnLibre::CrearComponentes() {
  DBGnLibre = new VDatabase(this);
  DBGnLibre->setObjectName(QStringLiteral("DBGnLibre"));
  DBGnLibre->ReadConfiguration();
  DBGnLibre->SetAfterConnect([this](QObject* sender) { DBGnLibreAfterConnect(sender); });

  // Parenting each query to the module also makes it a direct child, which is how MoverConsultas
  // finds it later.
  auto consulta = [this](const char* nombre) {
    auto* q = new VQuery(this);
    q->SetName(QLatin1String(nombre));
    return q;
  };
  QryInsGnDloge = consulta("QryInsGnDloge");
  QryUpdGnDloge = consulta("QryUpdGnDloge");
  QryGnDlogeCount = consulta("QryGnDlogeCount");
  // Shares its condition with the UPDATE built in InicLog, so the row counted is the row appended
  // to. A COUNT without grouping returns one row even when nothing matches, so CONTEO can be read
  // without an empty check.
  QryGnDlogeCount->SetCommandText(QStringLiteral("SELECT COUNT(COD_EMPR) AS CONTEO FROM GN_DLOGE") +
                                  QLatin1String(kCondicionCorrida));
  QryGnDlogeIns = consulta("QryGnDlogeIns");
  QryGnProgr = consulta("QryGnProgr");
  QryGnProgr->SetCommandText(
      QStringLiteral("SELECT COD_PROG FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"));
  QryInsGnDlogeCache = consulta("QryInsGnDlogeCache");
  // The condition is never true: opening the query brings the column layout and no rows, ready for
  // appended ones.
  QryInsGnDlogeCache->SetCommandText(QStringLiteral(
      "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, "
      "RMT_ERRO, RMT_THRD, TXT_ERRO FROM GN_DLOGE WHERE 1 = 0"));
  // Posted rows stay in memory until AplicarLogCache sends them.
  QryInsGnDlogeCache->SetCachedUpdates(true);
  for (VQuery* q : {QryInsGnDloge, QryUpdGnDloge, QryGnDlogeCount, QryGnDlogeIns, QryGnProgr,
                    QryInsGnDlogeCache}) {
    q->SetConnection(DBGnLibre);
  }

  QryGnDloge = new VClientDataSet(this);
  QryGnDloge->SetName(QStringLiteral("QryGnDloge"));
  QryGnDloge->SetProviderName(QStringLiteral("DtsPGnDloge"));
  QryGnDloge->Params().CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"));
  QryGnDloge->Params().CreateParam(data::FieldType::Integer, QStringLiteral("PIN_RMT_LOGP"));
  QryGnDloge->Params().CreateParam(data::FieldType::String, QStringLiteral("PST_COD_PROG"));

  CdsRptErrores = new data::ClientDataSet(this);
  CdsRptErrores->SetName(QStringLiteral("CdsRptErrores"));
  CdsRptErrorAux = new data::ClientDataSet(this);
  CdsRptErrorAux->SetName(QStringLiteral("CdsRptErrorAux"));
  RptErrores = new reporting::Report(this);
  RptErrores->setObjectName(QStringLiteral("RptErrores"));

  // Pairs the address of a member pointer with its settings, so one loop can both create the
  // dataset and store it in the member.
  struct Division {
    VClientDataSet** dataset;
    const char* nombre;
    const char* sql;
    const char* filtro;
  };
  // The three gn_divip levels share one table, and a zero in a lower code marks the higher level.
  // Codes 57, 5, 0, 0 belong to QryDpto, 57, 5, 1, 0 to QryMpio and 57, 5, 1, 3 to QryLoca;
  // nom_mpio carries the name in all three. The filter then hides rows whose own level code is not
  // above zero.
  const Division divisiones[] = {
      {&QryPais, "QryPais", "select * from gn_paise", "cod_pais > 0"},
      {&QryDpto, "QryDpto", "select cod_pais, cod_dpto, nom_mpio from gn_divip where cod_mpio = 0",
       "cod_dpto > 0"},
      {&QryMpio, "QryMpio",
       "select cod_pais, cod_dpto, cod_mpio, nom_mpio from gn_divip where cod_mpio > 0 and "
       "cod_loca = 0",
       "cod_mpio > 0"},
      {&QryLoca, "QryLoca",
       "select cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio from gn_divip where cod_loca > 0",
       "cod_loca > 0"},
  };
  for (const Division& d : divisiones) {
    auto* ds = new VClientDataSet(this);
    ds->SetName(QLatin1String(d.nombre));
    ds->SetCommandText(QLatin1String(d.sql));
    ds->SetFilter(QLatin1String(d.filtro));
    ds->SetFiltered(true);
    *d.dataset = ds;
  }
}

// --- initialisation ------------------------------------------------------------------------------

void TDtmGnLibre::MoverConsultas(VDatabase* pDataBase) {
  // Looks at direct children and leaves gQrTemporalB on the connection it already has.
  for (VQuery* q : findChildren<VQuery*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (q != gQrTemporalB) q->SetConnection(pDataBase);
  }
}

// Clears the flags and the list but keeps the run's key, the SQL and the connections of the
// previous start.
void TDtmGnLibre::InicLog() {
  gBoCacheLogErrores = false;
  gBoIndErro = false;
  VaciarLista(CdsRptErrores);
}

// Starts a run. The order matters: the queries move to pDataBase before the program lookup, which
// must run there, and before the SQL is built, because DriverDe reads the driver from the query's
// current connection.
void TDtmGnLibre::InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                          VDatabase* pDataBase, const QString& pStCodUsua, rtl::DateTime pDtFecProc,
                          const QString& /*pStSqlQbe: accepted, not used*/, int32_t pInThreadID) {
  gBoCacheLogErrores = false;
  // A user already held wins over the argument, so a second start with a different user keeps the
  // first one.
  if (gStCodUsua.trimmed().isEmpty()) gStCodUsua = pStCodUsua;
  gStCodProg = pStNomProg;
  gSmCodigoEmpresa = pSmCodigoEmpresa;
  gBoIndErro = false;
  VaciarLista(CdsRptErrores);
  MoverConsultas(pDataBase);

  // A blank program name falls back to the executable's file name without its extension:
  // "Nomina.exe" gives "Nomina".
  if (gStCodProg.trimmed().isEmpty()) {
    gStCodProg = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    gStCodProg.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
  }
  if (gStCodProg.trimmed().isEmpty()) {
    throw Exception(QStringLiteral(
        "Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el "
        "maestro de programas."));
  }
  Asignar(QryGnProgr, "PSTCODPROG", data::FieldType::String, Variant(gStCodProg));
  try {
    QryGnProgr->Open();
    // The spelling stored in GN_PROGR replaces the caller's, since the lookup ignores case. A name
    // with no row there leaves the code empty.
    gStCodProg = QryGnProgr->IsEmpty()
                     ? QString()
                     : QryGnProgr->FieldByName(QStringLiteral("COD_PROG"))->AsString().trimmed();
  } catch (...) {
    // Closed on the failing path as well, so the next start can open the query with a new
    // parameter; the original exception then goes on to the caller.
    QryGnProgr->Close();
    throw;
  }
  QryGnProgr->Close();

  gDtFecProc = pDtFecProc;
  gInRmtLogP = pInSessionID;
  gInRmtThrd = pInThreadID;

  // SQL Server joins text with +, and the cast to NVARCHAR(MAX) gives it a type that can be joined
  // and grow long. The other drivers get the || form. Either way an error "B" added to a stored
  // "A" goes on a new line after it.
  const QString agregado =
      DriverDe(QryUpdGnDloge) == kMssql
          ? QStringLiteral("CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO")
          : QStringLiteral("TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO");
  QryUpdGnDloge->SetCommandText(QStringLiteral("UPDATE GN_DLOGE SET TXT_ERRO = ") + agregado +
                                QLatin1String(kCondicionCorrida));

  // RMT_ERRO is named for Oracle alone. The column and its parameter must be added or dropped
  // together, or the column and value lists would differ in length.
  const bool oracle = DriverDe(QryGnDlogeIns) == kOra;
  QryGnDlogeIns->SetCommandText(
      QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, "
                     "COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO%1) VALUES (:PST_ACT_USUA, "
                     ":PDT_ACT_HORA, :PST_ACT_ESTA, :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, "
                     ":PST_COD_PROG, :PDT_FEC_PROC, :PIN_RMT_THRD, :PST_TXT_ERRO%2)")
          .arg(oracle ? QStringLiteral(", RMT_ERRO") : QString(),
               oracle ? QStringLiteral(", :PIN_RMT_ERRO") : QString()));
}

// Same start as InicLog, but the errors then collect in QryInsGnDlogeCache and go out in batches.
void TDtmGnLibre::InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa,
                               int32_t pInSessionID, VDatabase* pDataBase,
                               const QString& pStCodUsua, rtl::DateTime pDtFecProc,
                               const QString& pStSqlQbe, int32_t pInThreadID) {
  InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe,
          pInThreadID);
  // Only Oracle writes RMT_ERRO itself; elsewhere the database numbers it.
  if (DriverDe(QryInsGnDlogeCache) == kOra && QryInsGnDlogeCache->Active()) {
    if (data::Field* f = QryInsGnDlogeCache->FindField(QStringLiteral("RMT_ERRO"))) {
      f->SetReadOnly(false);
    }
  }
  // Set last because InicLog turns the flag off.
  gBoCacheLogErrores = true;
}

// --- writers -------------------------------------------------------------------------------------

namespace {

// A numeric code is written without decimals or exponent, so 1045.0 gives "1045"; other codes keep
// their own text.
QString TextoCodigo(const TDtmGnLibre& libre, const Variant& codigo) {
  return libre.EsNumero(codigo) ? rtl::FormatFloat(QStringLiteral("0"), codigo.ToDouble())
                                : codigo.ToString();
}

// The bold tags are rendered by the report, which turns markup on. Code "12" with "Sin saldo"
// gives "<b>12</b>  Sin saldo".
QString LineaError(const QString& codigo, const QString& mensaje) {
  return QStringLiteral("<b>") + codigo + QStringLiteral("</b>  ") + mensaje;
}

}  // namespace

// Records an error with its code in bold in front. The flag is raised before the write, so it
// stays set even if the write throws.
void TDtmGnLibre::GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro) {
  const QString mensaje = LimpiarMensaje(pStMenErro);
  gBoIndErro = true;
  GrabarLogTabla(LineaError(TextoCodigo(*this, pVaCodigo), mensaje), true, false);
}

// Records a message with no code and without the length cut.
void TDtmGnLibre::GrabarLogQ2(const QString& pStMenErro) {
  const QString mensaje = LimpiarMensaje(pStMenErro);
  gBoIndErro = true;
  GrabarLogTabla(mensaje, false, true);
}

// Writes one error in one of two ways. With the cache on, each error becomes its own row;
// otherwise a run keeps a single row, created by its first error and extended by the later ones.
// InicLog must have run, because it sets the key and builds the SQL used here.
void TDtmGnLibre::GrabarLogTabla(const QString& pStLinea, bool pBoCortar, bool pBoQ2) {
  // The cut text goes to cached rows and to a newly inserted row; the append further down sends
  // the line in full.
  const QString corta = pBoCortar ? pStLinea.left(kLargoLinea) : pStLinea;
  // The session setting goes back on whatever happens (SQL Server counts rows otherwise).
  VQuery* cierre = pBoQ2 ? QryUpdGnDloge : QryInsGnDloge;
  // A local whose destructor runs on the early return of the cache path, on normal exit and while
  // an exception unwinds.
  struct Restaurar {
    VQuery* q;
    ~Restaurar() {
      if (DriverDe(q) == kMssql) {
        // Destructors are noexcept by default, so an Exception escaping from here would end the
        // program, and it would also hide the write error that may be unwinding.
        try {
          q->Connection()->ExecSQL(QStringLiteral("SET NOCOUNT ON"));
        } catch (const Exception&) {
          // a lost connection has no setting left to restore
        }
      }
    }
  } restaurar{cierre};

  if (gBoCacheLogErrores) {
    VQuery* cache = QryInsGnDlogeCache;
    // Opened by the first cached error and left open for the following ones.
    if (!cache->Active()) cache->Open();
    cache->Append();
    cache->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodUsua);
    cache->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(rtl::Now());
    cache->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    cache->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(gSmCodigoEmpresa);
    cache->FieldByName(QStringLiteral("RMT_LOGP"))->SetAsInteger(gInRmtLogP);
    cache->FieldByName(QStringLiteral("COD_USUA"))->SetAsString(gStCodUsua);
    cache->FieldByName(QStringLiteral("COD_PROG"))->SetAsString(gStCodProg);
    cache->FieldByName(QStringLiteral("FEC_PROC"))->SetAsDateTime(gDtFecProc);
    if (DriverDe(cache) == kOra) cache->FieldByName(QStringLiteral("RMT_ERRO"))->SetAsInteger(0);
    cache->FieldByName(QStringLiteral("RMT_THRD"))->SetAsInteger(gInRmtThrd);
    cache->FieldByName(QStringLiteral("TXT_ERRO"))->SetAsString(corta);
    cache->Post();
    // The 50th pending row triggers the send. If each batch is applied, a run of 120 errors sends
    // at 50 and 100, and the last 20 wait in memory until AplicarLogCache is called.
    if (cache->ChangeCount() >= kLoteCache) AplicarLogCache();
    return;
  }

  try {
    if (DriverDe(QryUpdGnDloge) == kMssql) {
      // Lets the server report affected rows while the statements below run; Restaurar turns this
      // off again on the way out.
      QryUpdGnDloge->Connection()->ExecSQL(QStringLiteral("SET NOCOUNT OFF"));
    }
    // Trimmed and upper-cased to match the column side of the key condition, so a stored "ana  "
    // is found by "ANA". The insert below stores the values as they were given.
    const Variant usuario(gStCodUsua.trimmed().toUpper());
    const Variant programa(gStCodProg.trimmed().toUpper());
    Asignar(QryGnDlogeCount, "PSM_COD_EMPR", data::FieldType::Smallint,
            Variant::FromInt16(gSmCodigoEmpresa));
    Asignar(QryGnDlogeCount, "PIN_RMT_LOGP", data::FieldType::Integer, Variant(gInRmtLogP));
    Asignar(QryGnDlogeCount, "PST_COD_USUA", data::FieldType::String, usuario);
    Asignar(QryGnDlogeCount, "PST_COD_PROG", data::FieldType::String, programa);
    Asignar(QryGnDlogeCount, "PIN_RMT_THRD", data::FieldType::Integer, Variant(gInRmtThrd));
    // Closing first makes Open run the count again with the parameters just set.
    QryGnDlogeCount->Close();
    QryGnDlogeCount->Open();
    const int conteo = QryGnDlogeCount->FieldByName(QStringLiteral("CONTEO"))->AsInteger();
    QryGnDlogeCount->Close();

    // No row yet for this key, so one is inserted; otherwise the text is appended. Three errors of
    // one run make one insert and two updates.
    if (conteo < 1) {
      VQuery* q = QryGnDlogeIns;
      Asignar(q, "PST_ACT_USUA", data::FieldType::String, Variant(gStCodUsua));
      Asignar(q, "PDT_ACT_HORA", data::FieldType::DateTime, Variant::FromDate(rtl::Now()));
      Asignar(q, "PST_ACT_ESTA", data::FieldType::String, Variant(QStringLiteral("A")));
      Asignar(q, "PSM_COD_EMPR", data::FieldType::Smallint, Variant::FromInt16(gSmCodigoEmpresa));
      Asignar(q, "PIN_RMT_LOGP", data::FieldType::Integer, Variant(gInRmtLogP));
      Asignar(q, "PST_COD_USUA", data::FieldType::String, Variant(gStCodUsua));
      Asignar(q, "PST_COD_PROG", data::FieldType::String, Variant(gStCodProg));
      Asignar(q, "PDT_FEC_PROC", data::FieldType::DateTime, Variant::FromDate(gDtFecProc));
      Asignar(q, "PIN_RMT_THRD", data::FieldType::Integer, Variant(gInRmtThrd));
      // The parameter exists when InicLog built the Oracle text, so asking the query itself keeps
      // this step in line with the SQL.
      if (q->Params().FindParam(QStringLiteral("PIN_RMT_ERRO"))) {
        Asignar(q, "PIN_RMT_ERRO", data::FieldType::Integer, Variant(0));
      }
      Asignar(q, "PST_TXT_ERRO", data::FieldType::WideMemo, Variant(corta));
      q->ExecSQL();
    } else {
      VQuery* q = QryUpdGnDloge;
      Asignar(q, "PST_TXT_ERRO", data::FieldType::WideMemo, Variant(pStLinea));
      Asignar(q, "PSM_COD_EMPR", data::FieldType::Smallint, Variant::FromInt16(gSmCodigoEmpresa));
      Asignar(q, "PIN_RMT_LOGP", data::FieldType::Integer, Variant(gInRmtLogP));
      Asignar(q, "PST_COD_USUA", data::FieldType::String, usuario);
      Asignar(q, "PST_COD_PROG", data::FieldType::String, programa);
      Asignar(q, "PIN_RMT_THRD", data::FieldType::Integer, Variant(gInRmtThrd));
      q->ExecSQL();
    }
  } catch (const Exception& e) {
    // Driver failures of the count, the insert and the update reach the caller as one exception
    // type, with the original text after the prefix.
    throw DatabaseError(QStringLiteral("Error GrabarLog: ") + e.Message());
  }
}

// Sends the pending cached rows; with none pending it does nothing. The rows are dropped just when
// the result is 0. After another result they stay pending, and since their number is still at the
// limit, the next cached error tries again.
void TDtmGnLibre::AplicarLogCache() {
  VQuery* cache = QryInsGnDlogeCache;
  if (!cache->UpdatesPending()) return;
  if (cache->ApplyUpdates(-1) == 0) {
    // The changes are accepted before the rows are emptied, so the next batch starts its count
    // afresh.
    cache->CommitUpdates();
    cache->EmptyDataSet();
  }
}

// Adds the error to the in-memory list without touching the database. It opens the list if needed,
// so it works before InicLog.
void TDtmGnLibre::GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro) {
  gBoIndErro = true;
  const QString mensaje = LimpiarMensaje(pStMenErro);
  if (!CdsRptErrores->Active()) VaciarLista(CdsRptErrores);
  CdsRptErrores->Append();
  // The cut comes after the tags are added: with code "12" they and the spaces take 11 characters,
  // leaving 1013 for the message.
  CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))
      ->SetAsString(LineaError(TextoCodigo(*this, pVaCodigo), mensaje.trimmed()).left(kLargoLinea));
  CdsRptErrores->Post();
}

// The list counterpart of GrabarLogQ2: no code, but here the text is trimmed and cut to the field
// width.
void TDtmGnLibre::GrabarLogQ2Cli(const QString& pStMenErro) {
  const QString mensaje = LimpiarMensaje(pStMenErro);
  gBoIndErro = true;
  if (!CdsRptErrores->Active()) VaciarLista(CdsRptErrores);
  CdsRptErrores->Append();
  CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))
      ->SetAsString(mensaje.trimmed().left(kLargoLinea));
  CdsRptErrores->Post();
}

// Appends the errors of a dataset received as XML after those already in the list, in their own
// order. The source column is TEX_EROR, the target TXT_ERRO, and gBoIndErro is left as it was.
void TDtmGnLibre::CopiarErrores(const QString& pStErrores) {
  if (CdsRptErrorAux->Active()) CdsRptErrorAux->EmptyDataSet();
  CdsRptErrorAux->SetXMLData(pStErrores);
  if (!CdsRptErrores->Active()) VaciarLista(CdsRptErrores);
  // Looked up once the XML is loaded, since the load is what supplies the fields.
  data::Field* origen = CdsRptErrorAux->FieldByName(QStringLiteral("TEX_EROR"));
  for (CdsRptErrorAux->First(); !CdsRptErrorAux->Eof(); CdsRptErrorAux->Next()) {
    CdsRptErrores->Append();
    CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))->SetAsString(origen->AsString());
    CdsRptErrores->Post();
  }
}

// --- server-side clean-up ------------------------------------------------------------------------

namespace {

// Runs one statement through the server's EjecutarSQL and turns a failure into an exception that
// starts with the given text.
void EjecutarEnServidor(rpc::DcomConnection* conexion, const QString& sql,
                        const VariantList& valores, const QString& mensaje) {
  if (!conexion) throw Exception(mensaje + QStringLiteral("no hay conexión con el servidor"));
  // One list carries the SQL first and its values after it, so a delete with four parameters sends
  // five elements. No names travel with the values; they must be in the order of the placeholders.
  VariantList datos{Variant(sql)};
  datos.insert(datos.end(), valores.begin(), valores.end());
  VariantList args{Variant(std::move(datos)), Variant(), Variant(QString())};
  const Variant resultado = conexion->AppServer().Call(QStringLiteral("EjecutarSQL"), args);
  int32_t codigo = 0;
  // Success is the integer 1 and nothing else. The third argument is read after the call, when it
  // holds the text the server returned.
  if (!resultado.TryToInt(&codigo) || codigo != 1) throw Exception(mensaje + args[2].ToString());
}

}  // namespace

// Removes a session's error rows from GN_DLOGE and then its GN_LOGPR rows. If the first delete
// fails, the exception stops the second.
void TDtmGnLibre::LimpiarLogErrores(rpc::DcomConnection* pDcomCnction, int16_t pSmCodEmpr,
                                    int32_t pInSessionID, const QString& pStCodUsua,
                                    const QString& pStCodProg) {
  // The thread number is not part of this condition, so the rows of all threads of the session go
  // together.
  const QString condicion = QStringLiteral(
      " WHERE (COD_EMPR = :PSM_COD_EMPR) AND (RMT_LOGP = :PIN_RMT_LOGP) AND "
      "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA))) AND (UPPER(RTRIM(COD_PROG)) = "
      "UPPER(RTRIM(:PST_COD_PROG)))");
  const VariantList valores{Variant::FromInt16(pSmCodEmpr), Variant::FromInt32(pInSessionID),
                            Variant(pStCodUsua.trimmed().toUpper()),
                            Variant(pStCodProg.trimmed().toUpper())};
  EjecutarEnServidor(pDcomCnction, QStringLiteral("DELETE FROM GN_DLOGE") + condicion, valores,
                     QStringLiteral("Error al Borrar el Detalle del Log de Errores: "));
  EjecutarEnServidor(pDcomCnction, QStringLiteral("DELETE FROM GN_LOGPR") + condicion, valores,
                     QStringLiteral("Error al Borrar el Log de Errores: "));
}

// Here the session number is matched against RMT_IPRO. Case is ignored as above, but neither side
// is trimmed.
void TDtmGnLibre::LimpiarRegistroProc(rpc::DcomConnection* pDcomCnction, int16_t pSmCodEmpr,
                                      int32_t pInSessionID, const QString& pStCodUsua,
                                      const QString& pStCodProg) {
  EjecutarEnServidor(
      pDcomCnction,
      QStringLiteral("DELETE FROM GN_RGPRO WHERE (COD_EMPR = :PSM_COD_EMPR) AND (RMT_IPRO = "
                     ":PIN_RMT_IPRO) AND (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND (UPPER "
                     "(COD_PROG) = UPPER (:PST_COD_PROG))"),
      {Variant::FromInt16(pSmCodEmpr), Variant::FromInt32(pInSessionID), Variant(pStCodUsua),
       Variant(pStCodProg)},
      QStringLiteral("Error al Borrar el Registro del Proceso: "));
}

// --- file and session services -------------------------------------------------------------------

namespace {

// Whether a process holds the file open: what the desktop's exclusive open refuses elsewhere.
bool AbiertoPorAlguien(const QString& ruta) {
  // The links under /proc show resolved paths, so the name must be resolved too before comparing.
  // A missing file resolves to an empty string.
  const QByteArray canonica = QFileInfo(ruta).canonicalFilePath().toLocal8Bit();
  if (canonica.isEmpty()) return false;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Process directories have numeric names; others such as /proc/sys are passed over.
    if (pid.isEmpty() || !pid.at(0).isDigit()) continue;
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The System filter also lists links whose target is no ordinary file, such as sockets and
    // pipes.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
      char destino[4096];
      const QByteArray enlace = fds.filePath(fd).toLocal8Bit();
      // readlink adds no terminator, so the result is used by its length. A link that cannot be
      // read gives -1 and is skipped.
      const ssize_t n = readlink(enlace.constData(), destino, sizeof destino - 1);
      if (n > 0 && canonica == QByteArray(destino, static_cast<int>(n))) return true;
    }
  }
  return false;
}

}  // namespace

bool TDtmGnLibre::ArchivoenUso(const QString& pStFileName) const {
  const QString ruta = rtl::Paths::Map(pStFileName);
  // A missing path or a directory counts as not in use.
  if (!QFileInfo(ruta).isFile()) return false;
  // Failing to open for reading and writing counts as in use, so a file without write permission
  // also gives true.
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  // Asks for an exclusive lock without waiting. Such locks are advisory and reveal just the
  // holders that also use flock, hence the scan of open descriptors afterwards.
  const bool bloqueado = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  // The descriptor must be closed by now: the scan covers this process too and would find its own
  // handle. Closing also releases the lock.
  return bloqueado || AbiertoPorAlguien(ruta);
}

// Does no more than return the current time as the end time; cached rows still need
// AplicarLogCache.
void TDtmGnLibre::CerrarLog(rtl::DateTime, rtl::DateTime& pDtHorFina) { pDtHorFina = rtl::Now(); }

// Session settings for DBGnLibre, run after it connects. They make day-first date texts valid, so
// 03/04 is read as 3 April.
void TDtmGnLibre::DBGnLibreAfterConnect(QObject*) {
  const QString driver = DBGnLibre->DriverId().toUpper();
  if (driver == kMssql) {
    DBGnLibre->ExecSQL(QStringLiteral("SET NOCOUNT OFF"));
    DBGnLibre->ExecSQL(QStringLiteral("SET DATEFORMAT dmy"));
  } else if (driver == kOra) {
    DBGnLibre->ExecSQL(QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"));
  }
}

}  // namespace orvane
