// Process flags, table sequence numbers, numbered file names, re-query helpers, ordering and
// column helpers, territorial-division look-ups and the database version setting.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <numeric>
#include <random>

#include "library/TDtmGnLibre.h"
#include "platform/data/field.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/ui/data_grid.h"
#include "remote/VClientDataSet.h"
#include "remote/VQuery.h"

namespace orvane {

namespace {

// QString::remove drops the text wherever it occurs and in either case, so "Nomina.EXE" gives
// "Nomina"; a name without it stays whole. InicBanderas uses the result as the program code when
// none has been set.
QString NombrePrograma() {
  QString nombre = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  nombre.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
  return nombre;
}

// The whole name must match: a letter or underscore first, then letters, digits, underscores or
// dollar signs. An empty name and one qualified with a dot ("esquema.TABLA") are both refused.
bool EsIdentificador(const QString& nombre) {
  static const QRegularExpression id(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
  return id.match(nombre).hasMatch();
}

// The first column of the first row, reading to the end: a query left with rows unread is
// cancelled on PostgreSQL, which costs a connection of its own.
Variant PrimerValor(db::Connection& db, const QString& sql, const db::Params& params,
                    bool* hayFila = nullptr) {
  // The result is Null both when there is no row and when the first row holds Null. A caller that
  // must tell the two apart passes hayFila, as GenerarRMT does for its counter row.
  std::unique_ptr<db::Query> q = db.Select(sql, params);
  Variant valor = Variant::Null();
  bool fila = false;
  while (q->Next()) {
    if (!fila) valor = q->Value(0);
    fila = true;
  }
  if (hayFila) *hayFila = fila;
  return valor;
}

// The path is mapped before the test, so callers pass names as they were written and keep using
// them unmapped.
bool Existe(const QString& ruta) { return QFileInfo::exists(rtl::Paths::Map(ruta)); }

}  // namespace

// --- flags ---------------------------------------------------------------------------------------

void TDtmGnLibre::InicBanderas(const QString& pStArchivoBanderas, VDatabase* pDataBase,
                               const QString& pStCodUsua, rtl::DateTime pDtFecProc) {
  // Opening a QFile for writing creates the file but not its folder, so the folder is made first.
  const QString ruta = rtl::Paths::Map(pStArchivoBanderas);
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  MoverConsultas(pDataBase);

  // A second call without CerrarBanderas in between replaces the query instead of leaving the
  // previous one behind. CerrarBanderas resets the pointer to null, and deleting null does
  // nothing.
  delete gQrTemporalB;
  gQrTemporalB = new VQuery(this);
  gQrTemporalB->SetName(QStringLiteral("QrTemporalB"));
  gQrTemporalB->SetConnection(DBGnLibre);
  // GenerarBandera fills these parameters by name, so a name changed here must be changed there
  // too.
  gQrTemporalB->SetCommandText(QStringLiteral(
      "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
      "FEC_PROC, RMT_FLAG, TXT_FLAG) VALUES (:PSTACT_USUA, :PDTACT_HORA, :PSTACT_ESTA, "
      ":PSMCOD_EMPR, :PINRMT_LOGP, :PSTCOD_USUA, :PSTCOD_PROG, :PDTFEC_PROC, :PINRMT_FLAG, "
      ":PSTTXT_FLAG)"));

  // Codes already set win: pStCodUsua and the program's file name only fill empty fields. The
  // process date, by contrast, is replaced on every call.
  if (gStCodProg.isEmpty()) gStCodProg = NombrePrograma();
  if (gStCodUsua.isEmpty()) gStCodUsua = pStCodUsua;
  gDtFecProc = pDtFecProc;
  // The request that GenerarBandera passes to GenerarRMT for each flag: company, table, column, in
  // that order. The company is copied into it now, so gSmCodigoEmpresa must be set before this
  // call.
  gDataIB = Variant{Variant::FromInt16(gSmCodigoEmpresa), Variant(QStringLiteral("GN_DLOGF")),
                    Variant(QStringLiteral("RMT_FLAG"))};

  // The flags of earlier runs stay in the file: each run adds its own.
  if (gTxArcBand) gTxArcBand->close();
  delete gTxArcBand;
  gTxArcBand = new QFile(ruta, this);
  // A file that cannot be opened raises nothing here. The flag stays false, and the first
  // GenerarBandera raises the error.
  gBoBanderasAbierto = gTxArcBand->open(QIODevice::WriteOnly | QIODevice::Append);
}

// Writes one flag twice: first as a line of the file, then as a row of GN_DLOGF. It needs an
// earlier InicBanderas, which opens the file and builds the query. If the insert fails, the line
// already written stays in the file.
void TDtmGnLibre::GenerarBandera(const QString& pStMenBand) {
  if (!gBoBanderasAbierto || !gTxArcBand || !gTxArcBand->isOpen()) {
    throw InOutError(QStringLiteral("I/O error 103"));
  }
  // The line is encoded before it is written because write counts bytes, not characters: an
  // accented letter takes two bytes in UTF-8, so the text's own length would not match the count.
  const QByteArray linea = (pStMenBand + QStringLiteral("\r\n")).toUtf8();
  // The flush hands the line to the operating system at once, so it does not wait in this
  // process's buffer while the database work below runs.
  if (gTxArcBand->write(linea) != linea.size() || !gTxArcBand->flush()) {
    throw InOutError(QStringLiteral("I/O error 101"));
  }
  if (!gQrTemporalB) throw InOutError(QStringLiteral("I/O error 103"));
  auto asignar = [&](const char* nombre, data::FieldType tipo, const Variant& valor) {
    data::Param& p = gQrTemporalB->Params().ParamByName(QLatin1String(nombre));
    p.SetDataType(tipo);
    p.SetValue(valor);
  };
  asignar("PSTACT_USUA", data::FieldType::String, Variant(gStCodUsua));
  asignar("PDTACT_HORA", data::FieldType::DateTime, Variant::FromDate(rtl::Now()));
  asignar("PSTACT_ESTA", data::FieldType::String, Variant(QStringLiteral("A")));
  asignar("PSMCOD_EMPR", data::FieldType::Smallint, Variant::FromInt16(gSmCodigoEmpresa));
  asignar("PINRMT_LOGP", data::FieldType::Integer, Variant(gInRmtLogP));
  asignar("PSTCOD_USUA", data::FieldType::String, Variant(gStCodUsua));
  asignar("PSTCOD_PROG", data::FieldType::String, Variant(gStCodProg));
  asignar("PDTFEC_PROC", data::FieldType::DateTime, Variant::FromDate(gDtFecProc));
  // GenerarRMT commits its counter by itself when no transaction is open. The number is then used
  // up even if the insert below fails, which leaves a gap in RMT_FLAG.
  asignar("PINRMT_FLAG", data::FieldType::Integer, Variant(GenerarRMT(gDataIB)));
  asignar("PSTTXT_FLAG", data::FieldType::WideMemo, Variant(pStMenBand));
  gQrTemporalB->ExecSQL();
}

// Neither time is used. The query is deleted, but the closed file object remains until the next
// InicBanderas or the end of the module. GenerarBandera raises an error after this call, and a
// second call finds nothing left to close.
void TDtmGnLibre::CerrarBanderas(rtl::DateTime, rtl::DateTime) {
  if (gBoBanderasAbierto && gTxArcBand) gTxArcBand->close();
  gBoBanderasAbierto = false;
  delete gQrTemporalB;
  gQrTemporalB = nullptr;
}

// --- sequence numbers ----------------------------------------------------------------------------

int32_t TDtmGnLibre::GenerarRMT(const Variant& pDataIn) {
  // The three positions of the request are read as company, table and column. Blanks around the
  // names are trimmed before the identifier check, which would refuse them.
  const Variant empresa = Variant::FromInt16(static_cast<int16_t>(pDataIn[0].ToInt()));
  const QString tabla = pDataIn[1].ToString().trimmed();
  const QString columna = pDataIn[2].ToString().trimmed();
  // The names go into the statement's text: only plain names may.
  if (!EsIdentificador(tabla) || !EsIdentificador(columna)) {
    throw DatabaseError(QStringLiteral("GenerarRMT: nombre de tabla o columna inválido: %1.%2")
                            .arg(tabla, columna));
  }
  const db::Params clave = {{QStringLiteral("P_COD_EMPR"), empresa},
                            {QStringLiteral("P_NOM_TABL"), Variant(tabla)}};
  db::Connection& db = DBGnLibre->Connection();

  // One session at a time reads and moves a counter: SQLite's transaction holds the database's
  // write lock from its start; on PostgreSQL a lock of the counter's company and table is held
  // until the end of the transaction, also when the counter row does not exist yet.
  // SQLite's busy wait is not fair: the sessions of one process (a process's workers) take turns
  // here, so that none of them waits past the busy timeout while the others keep the lock.
  static std::mutex turnoSqlite;
  // The lock is created open and taken only for SQLite. Being a local object, it is released when
  // the method returns or throws, which is after the commit or rollback below.
  std::unique_lock<std::mutex> turno(turnoSqlite, std::defer_lock);
  if (db.GetEngine() == db::Engine::SQLite) turno.lock();
  // Only a transaction begun here is committed or rolled back here. Inside a caller's transaction
  // the new counter value becomes final with the caller's commit and is undone by its rollback.
  const bool propia = !db.InTransaction();
  if (propia) db.Begin();
  try {
    if (db.GetEngine() == db::Engine::PostgreSQL) {
      // The lock function returns no usable value, so the outer SELECT gives a plain 1. The name
      // is put in upper case as in the counter look-up, so "gn_dlogf" and "GN_DLOGF" share one
      // lock. Two tables whose hashes coincide merely wait for each other.
      PrimerValor(db,
                  QStringLiteral("SELECT 1 FROM (SELECT pg_advisory_xact_lock(hashtext(UPPER "
                                 "(:P_NOM_TABL)), :P_COD_EMPR)) AS CERROJO"),
                  clave);
    }
    bool hayContador = false;
    const Variant contador =
        PrimerValor(db,
                    QStringLiteral("SELECT RMT_MAXI FROM GN_CORMT WHERE (COD_EMPR = :P_COD_EMPR) "
                                   "AND (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL))"),
                    clave, &hayContador);
    // The table's own maximum is read as well, so rows numbered without the counter are not
    // numbered again. MAX over no rows gives one row with Null, which counts as 0 below.
    const Variant maximo = PrimerValor(
        db,
        QStringLiteral("SELECT MAX (%1) AS SECUENCIAL FROM %2 WHERE (COD_EMPR = :P_COD_EMPR)")
            .arg(columna, tabla),
        {{QStringLiteral("P_COD_EMPR"), empresa}});
    const int32_t maxTabla = maximo.IsBlank() ? 0 : maximo.ToInt();
    // The higher of counter and table maximum, plus one: counter 12 and maximum 15 give 16,
    // counter 20 and maximum 15 give 21, and no counter with an empty table gives 1.
    const int32_t nuevo =
        (contador.IsBlank() ? maxTabla : std::max(contador.ToInt(), maxTabla)) + 1;
    const db::Params valores = {
        clave[0], clave[1], {QStringLiteral("P_RMT_MAXI"), Variant::FromInt32(nuevo)}};
    if (!hayContador) {
      // The INSERT names no columns, so it depends on GN_CORMT having exactly company, table name
      // and maximum, in this order.
      db.Execute(QStringLiteral("INSERT INTO GN_CORMT VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), "
                                ":P_RMT_MAXI)"),
                 valores);
    } else {
      // A counter row whose RMT_MAXI is Null is moved too: inserting it again would collide.
      db.Execute(QStringLiteral("UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI WHERE (COD_EMPR = "
                                ":P_COD_EMPR) AND (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL))"),
                 valores);
    }
    if (propia) db.Commit();
    return nuevo;
  } catch (...) {
    // The transaction may already have ended when the error arrives, for instance in a failed
    // commit. Rolling back only an open one lets the original error reach the caller.
    if (propia && db.InTransaction()) db.Rollback();
    throw;
  }
}

// --- numbered file names -------------------------------------------------------------------------

QString TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist) {
  // Folder, base name and extension as the caller wrote them (either separator).
  const int corte = std::max(pStFileName.lastIndexOf(u'\\'), pStFileName.lastIndexOf(u'/')) + 1;
  // Without a separator corte is 0 and the folder is empty. The dot is searched for only after the
  // folder is cut off, so a dot in a folder name is not taken for the extension:
  // "C:\v1.2\lista.a.txt" gives the base "lista.a" and the extension ".txt".
  const QString carpeta = pStFileName.left(corte);
  const QString archivo = pStFileName.mid(corte);
  const int punto = archivo.lastIndexOf(u'.');
  const QString base = punto >= 0 ? archivo.left(punto) : archivo;
  const QString extension = punto >= 0 ? archivo.mid(punto) : QString();
  auto candidato = [&](int n) {
    // Three digits are a minimum width: 7 gives "_007" and 1000 gives "_1000".
    return carpeta + base + QStringLiteral("_") + QStringLiteral("%1").arg(n, 3, 10, QChar(u'0')) +
           extension;
  };
  int n = 1;
  QString nombre = candidato(n);
  // With _001 held open, _002 closed and _003 missing, pBoUseExist returns _002 and its absence
  // returns _003. The loop has no upper limit, and the file is not created here.
  while (Existe(nombre)) {
    if (pBoUseExist && !ArchivoenUso(nombre)) return nombre;
    nombre = candidato(++n);
  }
  return nombre;
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                          QString& pStArchivoError) {
  std::vector<int> numeros(100);
  std::iota(numeros.begin(), numeros.end(), 0);
  // The seed is the clock in milliseconds, so runs started at different moments generally try the
  // names in a different order and seldom compete for the same one.
  std::mt19937 azar(static_cast<std::mt19937::result_type>(QDateTime::currentMSecsSinceEpoch()));
  std::shuffle(numeros.begin(), numeros.end(), azar);
  // Each of the 100 names once: a name that exists but can be written is taken as well.
  for (int numero : numeros) {
    // Here the number follows the name directly and the extension comes without its dot: "Error",
    // "txt" and 7 give "Error007.txt".
    const QString nombre =
        pStFileName + rtl::FormatFloat(QStringLiteral("00#"), numero) + u'.' + pStFileExt;
    const QString ruta = rtl::Paths::Map(nombre);
    if (!QFileInfo::exists(ruta)) {
      pStArchivoError = nombre;
      return;
    }
    QFile prueba(ruta);
    // ArchivoenUso must come before the open, because it also counts a file that this program
    // holds. Append mode tests writing without emptying the file, so its contents remain for the
    // caller.
    if (!ArchivoenUso(nombre) && prueba.open(QIODevice::WriteOnly | QIODevice::Append)) {
      prueba.close();
      pStArchivoError = nombre;
      return;
    }
  }
  throw InOutError(
      QStringLiteral("No hay un nombre de archivo libre para %1: los 100 nombres (%1000.%2 a "
                     "%1099.%2) existen y no se pueden escribir.")
          .arg(pStFileName, pStFileExt));
}

// --- re-query helpers ----------------------------------------------------------------------------

namespace {

// A value into a parameter by the parameter's declared type, else by the value's own kind.
void AsignarParametro(data::Param& p, const Variant& v) {
  // The declared type wins, so the text "12" reaches an Integer parameter as a number. Types not
  // listed here, among them a parameter with no type yet, fall through to the kind of the value.
  switch (p.DataType()) {
    case data::FieldType::String:
    case data::FieldType::FixedChar:
    case data::FieldType::WideString: p.SetAsString(v.ToString()); return;
    case data::FieldType::Smallint: p.SetAsSmallInt(v.ToInt()); return;
    case data::FieldType::Integer:
    case data::FieldType::Word:
    case data::FieldType::LongWord:
    case data::FieldType::ShortInt:
    case data::FieldType::Byte: p.SetAsInteger(v.ToInt()); return;
    case data::FieldType::Float:
    case data::FieldType::Currency: p.SetAsFloat(v.ToDouble()); return;
    case data::FieldType::Date: p.SetAsDate(v.ToDateTime()); return;
    case data::FieldType::DateTime: p.SetAsDateTime(v.ToDateTime()); return;
    default: break;
  }
  switch (v.Type()) {
    case VarType::Int16: p.SetAsSmallInt(v.ToInt()); return;
    case VarType::Int32:
    case VarType::Int8:
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64: p.SetAsInteger(v.ToInt()); return;
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: p.SetAsFloat(v.ToDouble()); return;
    case VarType::Date: p.SetAsDateTime(v.ToDateTime()); return;
    case VarType::String: p.SetAsString(v.ToString()); return;
    default: p.SetValue(v); return;
  }
}

}  // namespace

// Compares the values with the parameters by position and reopens at the first difference. An open
// dataset with parameters (1, 5) stays open for the values 1 and 5, and is reopened for 1 and 6.
// An empty list gives nothing to compare, so it always reopens.
void TDtmGnLibre::ReConsultarDataSet(data::ClientDataSet* pDataSet, const VariantList& pValores,
                                     bool pBoForzar) {
  data::Params& params = pDataSet->Params();
  bool reabrir = pBoForzar || !pDataSet->Active() || pValores.empty();
  for (size_t i = 0; !reabrir && i < pValores.size(); ++i) {
    const Variant& v = pValores[i];
    // A blank value or one beyond the last parameter forces the reopening. The count is tested
    // before the parameter is read, which keeps the index within range.
    reabrir = v.IsBlank() || static_cast<int>(i) >= params.Count() ||
              params[static_cast<int>(i)].Value() != v;
  }
  if (reabrir) {
    pDataSet->Close();
    for (size_t i = 0; i < pValores.size() && static_cast<int>(i) < params.Count(); ++i) {
      // A blank value does not clear its parameter: the earlier value stays and is used again.
      // Values beyond the last parameter are ignored.
      if (!pValores[i].IsBlank()) AsignarParametro(params[static_cast<int>(i)], pValores[i]);
    }
    for (int i = 0; i < params.Count(); ++i) {
      const data::ParamType tipo = params[i].ParamType();
      const bool entrada = tipo == data::ParamType::Input || tipo == data::ParamType::InputOutput ||
                           tipo == data::ParamType::Unknown;
      // Checked before opening, so a forgotten value is reported by its position, counted from 1,
      // and not as an empty result. Output parameters are exempt, while those of unknown direction
      // count as input. The dataset is already closed when this raises.
      if (entrada && params[i].IsNull()) {
        throw DatabaseError(QStringLiteral("No se ha asignado el parámetro %1 de la consulta %2")
                                .arg(i + 1)
                                .arg(pDataSet->Name()));
      }
    }
    pDataSet->Open();
  }
  // This also runs when nothing was reopened, so a caller loses its current record in either case.
  if (pDataSet->Active() && !pDataSet->IsEmpty()) pDataSet->First();
}

void TDtmGnLibre::ReConsultar(VClientDataSet* pDataSet, const VariantList& pValores) {
  ReConsultarDataSet(pDataSet, pValores, false);
}

void TDtmGnLibre::ReConsultar(VClientDataSet* pDataSet, const VariantList& pValores,
                              bool pBoForzar) {
  // Forcing is for rows that may have changed in the database while the parameter values stayed
  // the same.
  ReConsultarDataSet(pDataSet, pValores, pBoForzar);
}

// A VQuery goes through the same comparison as a client dataset, so both kinds follow the same
// rules for blank, missing and surplus values.
void TDtmGnLibre::ReConsultar(VQuery* pQuery, const VariantList& pValores) {
  ReConsultarDataSet(pQuery, pValores, false);
}

void TDtmGnLibre::ReConsultar(VQuery* pQuery, const VariantList& pValores, bool pBoForzar) {
  ReConsultarDataSet(pQuery, pValores, pBoForzar);
}

// --- territorial divisions -----------------------------------------------------------------------

void TDtmGnLibre::LocalQuerys(rpc::DcomConnection* DComConnection, const Variant& Pais,
                              const Variant& Dpto, const Variant& Mpio, const Variant& Loca,
                              QString& NomPais, QString& NomDpto, QString& NomMpio,
                              QString& NomLoca) {
  // Each look-up dataset is opened once and then reused. The connection matters only to those
  // still closed, and later changes on the server are not seen until a dataset is closed and
  // opened again.
  for (VClientDataSet* ds : {QryPais, QryDpto, QryMpio, QryLoca}) {
    if (ds->Active()) continue;
    ds->SetRemoteServer(DComConnection);
    ds->SetProviderName(QStringLiteral("DtsPTemporal"));
    ds->Open();
  }
  const QString noExiste = QStringLiteral("NO EXISTE");
  auto nombre = [&](VClientDataSet* ds, const char* claves, const Variant& valores,
                    const char* campo) {
    return ds->Locate(QLatin1String(claves), valores)
               ? ds->FieldByName(QLatin1String(campo))->AsString()
               : noExiste;
  };
  NomPais = nombre(QryPais, "cod_pais", Pais, "nom_pais");
  // Each level is located by its own code together with those of the levels above it. Only the
  // country has a name field of its own; the other three datasets give the name in nom_mpio.
  NomDpto = nombre(QryDpto, "cod_pais;cod_dpto", Variant{Pais, Dpto}, "nom_mpio");
  NomMpio = nombre(QryMpio, "cod_pais;cod_dpto;cod_mpio", Variant{Pais, Dpto, Mpio}, "nom_mpio");
  NomLoca.clear();
  if (!Loca.IsNull()) {
    if (QryLoca->Locate(QStringLiteral("cod_pais;cod_dpto;cod_mpio;cod_loca"),
                        Variant{Pais, Dpto, Mpio, Loca})) {
      NomLoca = QryLoca->FieldByName(QStringLiteral("nom_mpio"))->AsString();
    } else {
      int32_t localidad = -1;
      // The locality is optional: Null, or a 0 that is not found, leaves the name empty. Another
      // code that is not found, such as 12 or a text that is no number, gives "NO EXISTE".
      if (!(Loca.TryToInt(&localidad) && localidad == 0)) NomLoca = noExiste;
    }
  }
}

void TDtmGnLibre::DiviPol(rpc::DcomConnection* pConexion, data::DataSet* pDataSet,
                          const QStringList& pCampos, const VariantList& pValores) {
  VariantList codigos;
  // The server receives 0 in place of a Null code, so each code keeps its position in the list.
  for (const Variant& v : pValores) codigos.push_back(v.IsNull() ? Variant(0) : v);
  if (!pConexion) throw Exception(QStringLiteral("DiviPol: no hay conexión con el servidor"));
  // The first argument carries the codes out. The other two are read after the call: the names in
  // the second, the error text in the third.
  VariantList args{Variant(std::move(codigos)), Variant::EmptyArray(), Variant(QString())};
  const Variant resultado = pConexion->AppServer().Call(QStringLiteral("DiviPol"), args);
  int32_t codigo = 1;
  // Only the integer 0 means success; a result that is no integer fails as well. The fields are
  // written after this test, so a failed call leaves the dataset untouched.
  if (!resultado.TryToInt(&codigo) || codigo != 0) throw Exception(args[2].ToString());
  for (int i = 0; i < pCampos.size(); ++i) {
    // Names are matched to fields by position. A field beyond the names returned gets the text of
    // an empty Variant.
    const Variant valor = i < args[1].Count() ? args[1][i] : Variant();
    pDataSet->FieldByName(pCampos[i])->SetAsString(valor.ToString());
  }
}

// --- ordering, columns, datasets, version --------------------------------------------------------

void TDtmGnLibre::VerOrden(VQuery* pQuery, const QString& pStFiltro) {
  pQuery->Close();
  const QString texto = pQuery->SQL().Text();
  // The text is cut at the first ORDER BY, in any case, and all that follows is dropped, so the
  // query's only ORDER BY must be its last clause. "SELECT A FROM T ORDER BY A" with the filter
  // "B" ends in "ORDER BY B"; a blank filter just removes the ordering.
  const int orden = texto.toUpper().indexOf(QStringLiteral("ORDER BY"));
  if (orden >= 0) pQuery->SQL().Assign({texto.left(orden)});
  if (!pStFiltro.trimmed().isEmpty()) pQuery->SQL().Add(QStringLiteral(" ORDER BY ") + pStFiltro);
  pQuery->Open();
}

int32_t TDtmGnLibre::NumeroColumna(const ui::DataGrid* Grilla, const QString& NomCampo) const {
  const QList<ui::GridColumn>& columnas = Grilla->Columns();
  int32_t i = 0;
  while (true) {
    // The grid reports a column index past its last column.
    if (i >= columnas.size()) {
      throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    // The first match wins when several columns show the same field. In a grid of three columns an
    // unknown name raises the error with index 3.
    if (columnas.at(i).FieldName == NomCampo) return i;
    ++i;
  }
}

// For a dataset whose owner has an underscore in its name, looks among the application's direct
// children for an object of that same name and takes the dataset from there. Without such an owner
// or object the dataset itself comes back.
data::DataSet* TDtmGnLibre::BuscarDataset(data::DataSet* pDataset) const {
  if (!pDataset) return nullptr;
  const QObject* duenio = pDataset->parent();
  if (!duenio || !duenio->objectName().contains(u'_')) return pDataset;
  // The application's components: the objects the application object owns.
  QObject* aplicacion = QCoreApplication::instance();
  QObject* forma =
      aplicacion ? aplicacion->findChild<QObject*>(duenio->objectName(), Qt::FindDirectChildrenOnly)
                 : nullptr;
  if (!forma) return pDataset;
  // This gives null when the object found has no direct child dataset of that name, so callers
  // must be ready for null even when they pass a dataset.
  return forma->findChild<data::DataSet*>(pDataset->Name(), Qt::FindDirectChildrenOnly);
}

// The version comes from the settings file, not from the connected server, and the file is read on
// each call. A missing entry or one that is not a whole number gives 65.
int16_t TDtmGnLibre::VersionMSSQL() const {
  const rtl::IniFile ini(rtl::Paths::Map(QStringLiteral("c:\\orvane\\version\\textos.ini")));
  bool ok = false;
  const int version =
      ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65"))
          .trimmed()
          .toInt(&ok);
  return static_cast<int16_t>(ok ? version : 65);
}

}  // namespace orvane
