/*
 * Keeps errors and warnings as rows of an in-memory dataset and turns those rows into XML or
 * readable text. New rows and merged packets both reach the table through TablaAbierta, which
 * builds it on first use or after it was closed, while the queries look at it without creating it.
 * A row added here is also echoed to the developer log, but merged rows are not. The text builders
 * read the row under the cursor, so the dataset must be positioned before they run, and reading
 * row texts moves the cursor.
 */
#include "diagnostics/TnxLogErrores.h"

#include "diagnostics/FrameworkUtilities.h"
#include "diagnostics/TnxDevLog.h"
#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane {

namespace {

// One column of the table; tamano is the text limit in characters, and 0 for the date, which has
// no length.
struct Columna {
  const char16_t* nombre;
  data::FieldType tipo;
  int tamano;
};

// The order here is the column order of the table. Other functions look the columns up by these
// names and skip a field they do not find, so a column renamed here alone would lose its value
// without any error.
const Columna kColumnas[] = {
    {u"Fecha", data::FieldType::DateTime, 0},       {u"Tipo", data::FieldType::String, 25},
    {u"Clave", data::FieldType::String, 250},       {u"Mensaje", data::FieldType::String, 4000},
    {u"Parametros", data::FieldType::String, 4000}, {u"Entorno", data::FieldType::String, 5},
    {u"Modulo", data::FieldType::String, 4000},
};

QString Nombre(const Columna& c) { return QString::fromUtf16(c.nombre); }

// A missing column reads as empty text, so the row texts can still be built from a table that
// lacks it.
QString Texto(const data::DataSet& ds, const char* campo) {
  const data::Field* f = ds.FindField(QString::fromLatin1(campo));
  return f ? f->AsString() : QString();
}

// "[modulo] (clave) mensaje PARAMS = parametros", the parts that are empty left out.
QString Detalle(const QString& pModulo, const QString& pClave, const QString& pMensaje,
                const QString& pParametros) {
  // For example, "ventas", "K1", "No existe" and "id=7" give "[ventas] (K1) No existe PARAMS =
  // id=7"; with the message alone the result is "No existe".
  QString texto;
  if (!pModulo.isEmpty()) texto += QLatin1Char('[') + pModulo + QStringLiteral("] ");
  if (!pClave.isEmpty()) texto += QLatin1Char('(') + pClave + QStringLiteral(") ");
  texto += pMensaje;
  if (!pParametros.isEmpty()) texto += QStringLiteral(" PARAMS = ") + pParametros;
  return texto;
}

QString TextoCortoActual(const data::DataSet& ds) {
  return Texto(ds, "Tipo") + QStringLiteral(": ") +
         Detalle(Texto(ds, "Modulo"), Texto(ds, "Clave"), Texto(ds, "Mensaje"),
                 Texto(ds, "Parametros"));
}

QString TextoLargoActual(const data::DataSet& ds) {
  QString texto;
  const data::Field* fecha = ds.FindField(QStringLiteral("Fecha"));
  // The date's brackets stay even without a date, as "[] ", whereas an empty Entorno takes its
  // brackets with it.
  texto += QLatin1Char('[') +
           (fecha && !fecha->IsNull() ? rtl::DateTimeToStr(fecha->AsDateTime()) : QString()) +
           QStringLiteral("] ");
  const QString entorno = Texto(ds, "Entorno");
  if (!entorno.isEmpty()) texto += QLatin1Char('[') + entorno + QStringLiteral("] ");
  return texto + TextoCortoActual(ds);
}

}  // namespace

TnxLogErrores::TnxLogErrores(QObject* owner, TnxDevLog* pNxDevLog)
    : QObject(owner), FnxDevLog(pNxDevLog) {}

TnxLogErrores::~TnxLogErrores() = default;

data::ClientDataSet* TnxLogErrores::Tabla() const {
  // Creates the table when there is none, but hands back a closed one still closed; TablaAbierta
  // is the one that guarantees an open table.
  if (!FcdsErrores) CrearTabla();
  return FcdsErrores.get();
}

data::ClientDataSet& TnxLogErrores::TablaAbierta() const {
  if (!FcdsErrores || !FcdsErrores->Active()) CrearTabla();
  return *FcdsErrores;
}

void TnxLogErrores::CrearTabla() const {
  // Built in a local and moved into the member last, so a failure on the way leaves the old table
  // in place. The move destroys the previous table, and with it any pointer a caller kept from
  // Tabla().
  auto tabla = std::make_unique<data::ClientDataSet>();
  for (const Columna& c : kColumnas) tabla->FieldDefs().Add(Nombre(c), c.tipo, c.tamano);
  tabla->CreateDataSet();
  tabla->SetLogChanges(false);  // a log, not pending updates: rows travel as plain rows
  FcdsErrores = std::move(tabla);
}

TnxLogErrores& TnxLogErrores::AddError(const QString& pMensaje, const QString& pClave,
                                       const QString& pParametros, const QString& pModulo) {
  return Agregar(QStringLiteral("ERROR"), pMensaje, pClave, pParametros, pModulo);
}

TnxLogErrores& TnxLogErrores::AddWarning(const QString& pMensaje, const QString& pClave,
                                         const QString& pParametros, const QString& pModulo) {
  return Agregar(QStringLiteral("WARNING"), pMensaje, pClave, pParametros, pModulo);
}

TnxLogErrores& TnxLogErrores::Agregar(const QString& pTipo, const QString& pMensaje,
                                      const QString& pClave, const QString& pParametros,
                                      const QString& pModulo) {
  data::ClientDataSet& t = TablaAbierta();
  try {
    const auto poner = [&t](const char* campo, const QString& valor) {
      if (data::Field* f = t.FindField(QString::fromLatin1(campo))) {
        // Cuts to the column's size before storing: a Clave of 300 characters keeps its first 250.
        f->SetAsString(f->Size() > 0 ? valor.left(f->Size()) : valor);
      }
    };
    t.Append();
    if (data::Field* f = t.FindField(QStringLiteral("Fecha"))) f->SetAsDateTime(rtl::Now());
    // Stored in upper case because ShowErrors compares it exactly with an upper-case filter.
    poner("Tipo", pTipo.trimmed().toUpper());
    poner("Clave", pClave);
    poner("Parametros", pParametros);
    poner("Mensaje", pMensaje);
    poner("Modulo", pModulo);
    if (data::Field* f = t.FindField(QStringLiteral("Entorno"))) {
      if (!FnxDevLog) {
        f->Clear();
      } else {
        switch (FnxDevLog->Entorno()) {
          case TTipoEntorno::teCliente: f->SetAsString(QStringLiteral("CLI")); break;
          case TTipoEntorno::teServidor: f->SetAsString(QStringLiteral("SRV")); break;
          case TTipoEntorno::teNoDefinido: f->SetAsString(QString()); break;
        }
      }
    }
    t.Post();
    // Read back from the posted row, so the developer log gets the texts as they were cut for the
    // table.
    if (FnxDevLog) FnxDevLog->Add(TextoCortoActual(t));
  } catch (const Exception& e) {
    // Drops the half-filled row. When the failure came after Post the dataset is browsing again,
    // and the row stays.
    if (t.Active() && t.State() != data::DataSetState::Browse) t.Cancel();
    if (FnxDevLog) {
      // Uses the caller's own arguments, uncut, since the row cannot be relied on here; the module
      // is left out.
      FnxDevLog->Add(pTipo + QStringLiteral(": ") +
                     Detalle(QString(), pClave, pMensaje, pParametros));
    }
  }
  return *this;
}

TnxLogErrores& TnxLogErrores::AppendErrors(const QString& pXML) {
  if (pXML.isEmpty()) return *this;
  // The word NULL, in any case and with blanks around it, opens the table without adding rows.
  if (pXML.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
    TablaAbierta();
    return *this;
  }
  data::ClientDataSet origen;
  try {
    // Parsed into a separate dataset, so that a bad packet cannot touch the rows already logged.
    origen.SetXMLData(pXML);
  } catch (const Exception&) {
    TablaAbierta();  // a malformed packet leaves the table as it was, or empty
    return *this;
  }
  // The rows go into the log's own columns, matched by name, also when the log is empty: a
  // packet with fewer columns must not leave the log without the ones it lacks.
  data::ClientDataSet& t = TablaAbierta();
  // The field pairs are matched once, before the loop. They point into both datasets, so neither
  // may be rebuilt until the loop ends. Packet columns unknown to the log find no partner and are
  // dropped.
  std::vector<std::pair<data::Field*, const data::Field*>> pares;
  for (data::Field* destino : t.Fields()) {
    if (const data::Field* fuente = origen.FindField(destino->FieldName()))
      pares.emplace_back(destino, fuente);
  }
  t.DisableControls();
  try {
    for (origen.First(); !origen.Eof(); origen.Next()) {
      t.Append();
      for (auto& [destino, fuente] : pares) {
        // A null in the packet leaves the new row's field unset.
        if (fuente->IsNull()) continue;
        if (destino->DataType() == data::FieldType::String && destino->Size() > 0) {
          destino->SetAsString(fuente->AsString().left(destino->Size()));
        } else {
          destino->SetValue(fuente->Value());
        }
      }
      t.Post();
    }
  } catch (const Exception&) {
    // A row that fails ends the merge: it is cancelled, and the rows posted before it remain.
    if (t.State() != data::DataSetState::Browse) t.Cancel();
  }
  // Reached on success and after a caught Exception alike, to balance DisableControls.
  t.EnableControls();
  return *this;
}

QString TnxLogErrores::GetXMLErrors() const {
  if (!HayErrorOAviso()) return QString();
  return FcdsErrores->XMLData();
}

bool TnxLogErrores::HayErrorOAviso() const {
  return FcdsErrores && FcdsErrores->Active() && FcdsErrores->RecordCount() > 0;
}

bool TnxLogErrores::HayTipo(const QString& pTipo) const {
  if (!HayErrorOAviso() || !FcdsErrores->FindField(QStringLiteral("Tipo"))) return false;
  // Searches Tipo and asks for Tipo back, so a match returns the type's own text and a blank means
  // no such row.
  return !FcdsErrores->Lookup(QStringLiteral("Tipo"), Variant(pTipo), QStringLiteral("Tipo"))
              .IsBlank();
}

bool TnxLogErrores::HayErrores() const { return HayTipo(QStringLiteral("ERROR")); }

bool TnxLogErrores::HayWarnings() const { return HayTipo(QStringLiteral("WARNING")); }

int TnxLogErrores::Count() const {
  return FcdsErrores && FcdsErrores->Active() ? FcdsErrores->RecordCount() : 0;
}

QString TnxLogErrores::TextoLargo(int pFila) const {
  data::ClientDataSet& t = *Tabla();
  // pFila counts from 0 and record numbers from 1, so row 0 is record 1.
  t.SetRecNo(pFila + 1);
  return TextoLargoActual(t);
}

QString TnxLogErrores::TextoCorto(int pFila) const {
  data::ClientDataSet& t = *Tabla();
  t.SetRecNo(pFila + 1);
  return TextoCortoActual(t);
}

TnxLogErrores& TnxLogErrores::ShowErrors(const QString& pNombreArchivo, const QString& pTipo) {
  if (!HayErrorOAviso()) return *this;
  data::ClientDataSet& t = *FcdsErrores;
  const QString tipo = pTipo.trimmed().toUpper();
  QStringList lineas;
  for (t.First(); !t.Eof(); t.Next()) {
    if (tipo.isEmpty() || Texto(t, "Tipo") == tipo) lineas.append(TextoLargoActual(t));
  }
  // With no row of the wanted type, no file is written and no editor opens.
  if (lineas.isEmpty()) return *this;

  QString archivo = pNombreArchivo;
  // The file name comes from the caller, else from the developer log's file with .ERR, else from a
  // time-stamped name under the user's Tmp folder.
  if (archivo.isEmpty() && FnxDevLog && !FnxDevLog->Archivo().isEmpty()) {
    archivo = TnxDevLog::CambiarExtension(FnxDevLog->Archivo(), QStringLiteral(".ERR"));
  }
  if (archivo.isEmpty()) {
    archivo = PerUserPath(QStringLiteral("\\Tmp\\"), true) + QStringLiteral("ERRORS_") +
              TimeStamp(false, true, true) + QStringLiteral(".ERR");
  }
  QString contenido;
  for (const QString& linea : lineas) contenido += linea + QStringLiteral("\r\n");
  const QString ruta = WriteTextFile(contenido, archivo, false, false, false);
  // Opens the path that WriteTextFile returned, not the one asked for.
  OpenFile(ruta, true);
  return *this;
}

void TnxLogErrores::ClearErrors() {
  if (!FcdsErrores) return;  // made empty when needed
  // A closed table is rebuilt, while an open one keeps its columns and loses its rows.
  if (!FcdsErrores->Active()) {
    CrearTabla();
  } else {
    FcdsErrores->EmptyDataSet();
  }
}

}  // namespace orvane
