/*
 * Collects finished trace lines in FlstLOG, which GetLog joins into one text and GuardarLog writes
 * to a file. An entry passes the level filter of the Lvl variants, then the debug switch in Add,
 * and AgregarEntrada puts the time tag and depth prefix before it; separators and attached blocks
 * go into the list directly. Secrets are masked by name while a line is being built.
 * CheckDebugRequest and ShowLog need a path in FArchivo first, from setRutaArchivo, SetArchivo or
 * GuardarLog with a program code.
 */
#include "diagnostics/TnxDevLog.h"

#include <QFile>
#include <QFileInfo>

#include "diagnostics/FrameworkUtilities.h"
#include "diagnostics/Secretos.h"
#include "diagnostics/TnxLogErrores.h"
#include "platform/data/params.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/rtl/text_file.h"

namespace orvane {

namespace {

// The marker of a named-parameter array (the remote layer's kMarcaParametros).
const QString kMarcaParametrosLog = QStringLiteral("<%PARAMETROS%>");

QString TextoSimple(const Variant& pValor) {
  QString texto;
  if (!pValor.TryToString(&texto)) texto.clear();  // arrays and bytes have no text form
  return texto;
}

// Names of a named-parameter array by value index, so that secrets can be masked.
QStringList NombresDeParametros(const Variant& pArreglo) {
  // The layout is the marker, the names joined by ";", then the values. Any other array gives no
  // names, and TextoElemento then masks nothing.
  if (pArreglo.Count() < 2) return {};
  const Variant& marca = pArreglo[0];
  if (!marca.IsString() || marca.StringRef() != kMarcaParametrosLog) return {};
  return TextoSimple(pArreglo[1]).split(QLatin1Char(';'));
}

QString TextoElemento(const Variant& pArreglo, const QStringList& pNombres, int pIndice) {
  // Values start at index 2, after the marker and the names: with "USUARIO;PWD" index 3 gives
  // position 1, "PWD", and is masked. Indexes 0 and 1 give negative positions and are written as
  // they are.
  const int posicion = pIndice - 2;
  if (posicion >= 0 && posicion < pNombres.size() && EsNombreSecreto(pNombres[posicion])) {
    return QString::fromUtf16(kTextoOculto);
  }
  return TextoSimple(pArreglo[pIndice]);
}

}  // namespace

// FnxLogErrores is the first member, so the error log receives this object before the line list
// and the settings are built: its constructor may keep the pointer but must not use the log. As a
// child it is deleted by QObject after those members are gone, so the same holds for its
// destructor.
TnxDevLog::TnxDevLog(QObject* owner)
    : QObject(owner), FnxLogErrores(new TnxLogErrores(this, this)) {}

TnxDevLog::~TnxDevLog() = default;

QString TnxDevLog::PrimeraLinea() const {
  const QString sello = TimeStamp(true, true, true);
  switch (FEntorno) {
    case TTipoEntorno::teCliente: return QStringLiteral("[CLI] ") + sello;
    case TTipoEntorno::teServidor: return QStringLiteral("[SRV] ") + sello;
    case TTipoEntorno::teNoDefinido: break;
  }
  return sello;
}

// With a CLI or SRV tag the prefix is 15 characters wide, as in "[CLI 10:30:15] "; AddBreak counts
// on that width, so the two must change together.
QString TnxDevLog::PrefijoEntrada() const {
  const QString hora = TimeStamp(true, false, true);
  switch (FEntorno) {
    case TTipoEntorno::teCliente: return QStringLiteral("[CLI ") + hora + QStringLiteral("] ");
    case TTipoEntorno::teServidor: return QStringLiteral("[SRV ") + hora + QStringLiteral("] ");
    case TTipoEntorno::teNoDefinido: break;
  }
  return QLatin1Char('[') + hora + QLatin1Char(']');
}

void TnxDevLog::AgregarEntrada(const QString& pTexto) {
  // The opening line comes with the first entry, not on construction, so its stamp tells when
  // tracing began; after Clear the next entry writes a new one.
  if (FlstLOG.isEmpty()) FlstLOG.append(PrimeraLinea());
  FlstLOG.append(PrefijoEntrada() + getCarcaterProfundidad() + pTexto);
}

QString TnxDevLog::TextoValor(const QString& pNombre, const Variant& pValor) const {
  if (EsNombreSecreto(pNombre)) return QString::fromUtf16(kTextoOculto);
  if (pValor.Type() == VarType::Double) return FmtValor(pValor.ToDouble());
  return TextoSimple(pValor);
}

TnxDevLog& TnxDevLog::Add(const QString& pTexto) {
  if (FDebugMode) AgregarEntrada(pTexto);
  return *this;
}

TnxDevLog& TnxDevLog::Add(const QString& pTexto, const Variant& pValor) {
  if (FDebugMode) AgregarEntrada(pTexto + QStringLiteral(" = ") + TextoValor(pTexto, pValor));
  return *this;
}

TnxDevLog& TnxDevLog::AddLvl(const QString& pTexto, int pNivel) {
  // Passes when the level is not above FNivel: at the initial 0 an entry of level 1 is dropped.
  // Add still checks the debug mode.
  if (FNivel >= pNivel) Add(pTexto);
  return *this;
}

TnxDevLog& TnxDevLog::AddLvl(const QString& pTexto, int pNivel, const Variant& pValor) {
  if (FNivel >= pNivel) Add(pTexto, pValor);
  return *this;
}

TnxDevLog& TnxDevLog::AddNear(const QString& pTexto) {
  if (!FlstLOG.isEmpty()) {
    FlstLOG.last() += pTexto;
  } else {
    Add(getCarcaterProfundidad() + pTexto);
  }
  return *this;
}

TnxDevLog& TnxDevLog::AddNear(const QString& pTexto, const Variant& pValor) {
  return AddNear(pTexto + QStringLiteral(" = ") + TextoValor(pTexto, pValor));
}

TnxDevLog& TnxDevLog::AddNearLvl(const QString& pTexto, int pNivel) {
  // Give the level of the entry being continued: if that entry was filtered out and this text is
  // not, it lands on an earlier, unrelated line.
  if (FNivel >= pNivel) AddNear(pTexto);
  return *this;
}

TnxDevLog& TnxDevLog::AddNearLvl(const QString& pTexto, int pNivel, const Variant& pValor) {
  if (FNivel >= pNivel) AddNear(pTexto, pValor);
  return *this;
}

TnxDevLog& TnxDevLog::AddBreak(int pCuantos) {
  if (!FDebugMode) return *this;
  for (int i = 0; i < pCuantos; ++i) FlstLOG.append(QString());
  return *this;
}

TnxDevLog& TnxDevLog::AddBreak(const QString& pSeparador, int pVeces, bool pTop) {
  if (!FDebugMode) return *this;
  if (pSeparador.isEmpty()) {
    FlstLOG.append(QString());
    return *this;
  }
  int veces = pVeces;
  QString sangria;
  if (pVeces == 0) {
    veces = 1;
    if (!FlstLOG.isEmpty()) {
      const QString& ultima = FlstLOG.last();
      // Entries start with "[" and a prefix 15 characters wide, then the depth prefix.
      if (ultima.startsWith(QLatin1Char('['))) {
        // Uses the current depth, which must not have changed since the entry. At depth 1 "[CLI
        // 10:30:15]   Start" has 22 characters: 15 + 2 = 17 blanks of indent, then 22 - 17 = 5
        // repeats under "Start".
        const int ancho = 15 + 2 * FProfundidad;
        sangria = QString(ancho, QLatin1Char(' '));
        veces = ultima.size() - ancho;
      } else {
        veces = ultima.size();
      }
    }
  }
  // An entry without text leaves no repeats, and the line holds only the indent. A separator of
  // one character matches the width of the text; a longer one runs past it.
  const QString separador = veces > 0 ? pSeparador.repeated(veces) : QString();
  // Must come before the append below: size - 1 is the entry's place only while the entry is still
  // the last line.
  if (pVeces == 0 && pTop && !FlstLOG.isEmpty())
    FlstLOG.insert(FlstLOG.size() - 1, sangria + separador);
  FlstLOG.append(sangria + separador);
  return *this;
}

// Neither this nor Sale touches the depth; the caller raises and lowers it.
TnxDevLog& TnxDevLog::Entra(const QString& pModulo) {
  return Add(QStringLiteral("Entra a: [") + pModulo + QLatin1Char(']'));
}

TnxDevLog& TnxDevLog::Sale(const QString& pModulo) {
  const QString modulo = pModulo.isEmpty() ? QStringLiteral("<Módulo no Especificado>") : pModulo;
  return Add(QStringLiteral("Sale de: [") + modulo + QLatin1Char(']'));
}

TnxDevLog& TnxDevLog::AttachLog(const QString& pTexto) {
  if (!FDebugMode || pTexto.isEmpty()) return *this;
  // The block joins the text after a lone CR, which reads back as one empty line before it.
  if (FlstLOG.isEmpty()) {
    FlstLOG = rtl::SplitTextLines(getCarcaterProfundidad() + pTexto);
  } else {
    // The depth prefix indents only the first line of the block; the others keep the form they
    // came in.
    FlstLOG = rtl::SplitTextLines(GetLog() + QLatin1Char('\r') + getCarcaterProfundidad() + pTexto);
  }
  // Keeps the next entry apart from the block; an AddNear right after it writes onto this empty
  // line.
  FlstLOG.append(QString());
  return *this;
}

TnxDevLog& TnxDevLog::AttachOleArrayToLog(const QString& pNombre, const Variant& pVariant) {
  if (!FDebugMode) return *this;
  if (pVariant.IsArray() && pVariant.Count() > 0) {
    Add(pNombre);
    const QStringList nombres = NombresDeParametros(pVariant);
    for (int i = 0; i < pVariant.Count(); ++i) {
      Add(QStringLiteral("   ") + QString::number(i) + QStringLiteral(" = ") +
          TextoElemento(pVariant, nombres, i));
    }
  } else if (!pVariant.IsBlank()) {
    Add(pNombre + QStringLiteral(" = ") +
        (EsNombreSecreto(pNombre) ? QString::fromUtf16(kTextoOculto) : TextoSimple(pVariant)));
  }
  return *this;
}

TnxDevLog& TnxDevLog::PrintOleVariant(const Variant& pParams, const QString& pTitulo) {
  if (!FDebugMode) return *this;
  Add(pTitulo);
  if (pParams.IsBlank()) return *this;
  // Add puts the depth prefix in too, so the elements stand deeper than the title: at depth 1 four
  // characters against two, at depth 0 no difference.
  const QString sangria = getCarcaterProfundidad();
  if (pParams.IsArray()) {
    const QStringList nombres = NombresDeParametros(pParams);
    for (int i = 0; i < pParams.Count(); ++i) {
      Add(sangria + QString::number(i) + QStringLiteral(" = ") +
          TextoElemento(pParams, nombres, i));
    }
  } else {
    Add(sangria + QStringLiteral("0 = ") + TextoSimple(pParams));
  }
  return *this;
}

TnxDevLog& TnxDevLog::PrintParams(const data::Params* pParams) {
  if (!FDebugMode || !pParams) return *this;
  Add(QStringLiteral("TParams:"));
  const QString sangria = getCarcaterProfundidad();
  for (int i = 0; i < pParams->Count(); ++i) {
    const data::Param& param = (*pParams)[i];
    const QString valor = EsNombreSecreto(param.Name()) ? QString::fromUtf16(kTextoOculto)
                                                        : TextoSimple(param.Value());
    Add(sangria + param.Name() + QLatin1Char(' ') + valor);
  }
  return *this;
}

TnxDevLog& TnxDevLog::SetProfundidad(int pValor) {
  // Lowering past 0 stops there and is not remembered: from depth 1, down 3 and up 3 gives 3.
  FProfundidad = pValor < 0 ? 0 : pValor;
  return *this;
}

TnxDevLog& TnxDevLog::SubirProfundidad(int pValor) { return SetProfundidad(FProfundidad + pValor); }

TnxDevLog& TnxDevLog::BajarProfundidad(int pValor) { return SetProfundidad(FProfundidad - pValor); }

TnxDevLog& TnxDevLog::SetCaracterProfundidad(QChar pValor) {
  FCaracterProfundidad = pValor;
  return *this;
}

QString TnxDevLog::getCarcaterProfundidad() const {
  return FProfundidad == 0 ? QString() : QString(2 * FProfundidad, FCaracterProfundidad);
}

TnxDevLog& TnxDevLog::SetNivel(int Value) {
  FNivel = Value;
  return *this;
}

QString TnxDevLog::GetLog() const { return rtl::JoinTextLines(FlstLOG); }

TnxDevLog& TnxDevLog::Clear(bool pBoclearErrors) {
  FlstLOG.clear();
  if (pBoclearErrors) ClearErrors();
  return *this;
}

TnxDevLog& TnxDevLog::ClearErrors() {
  FnxLogErrores->ClearErrors();
  return *this;
}

QString TnxDevLog::FmtValor(double pValor) {
  return rtl::FormatFloat(QStringLiteral("#,##0.##"), pValor);
}

// ---- files -------------------------------------------------------------------------------

QString TnxDevLog::RutaArchivoLog(const QString& pStCodProg, bool pCrearCarpeta) {
  return PerUserPath(QStringLiteral("\\Wrk\\"), pCrearCarpeta) + pStCodProg.trimmed() +
         QStringLiteral(".log");
}

TnxDevLog& TnxDevLog::setRutaArchivo(const QString& pStCodProg) {
  FCodPrograma = pStCodProg;
  FArchivo = RutaArchivoLog(pStCodProg, true);
  return *this;
}

QString TnxDevLog::CambiarExtension(const QString& pRuta, const QString& pExtension) {
  for (qsizetype i = pRuta.size() - 1; i >= 0; --i) {
    const QChar c = pRuta[i];
    if (c == QLatin1Char('.')) return pRuta.left(i) + pExtension;
    // Stops at the folder part, so a dot there is not taken for an extension: "a.b/log" becomes
    // "a.b/log.bgr", and "a.b/P1.log" becomes "a.b/P1.bgr".
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) break;
  }
  return pRuta + pExtension;
}

TnxDevLog& TnxDevLog::CheckDebugRequest() {
  if (FArchivo.trimmed().isEmpty()) return *this;
  const QString solicitud = CambiarExtension(FArchivo, QStringLiteral(".bgr"));
  if (QFileInfo::exists(solicitud)) {
    QFile::remove(solicitud);
    FDebugMode = true;
  }
  return *this;
}

TnxDevLog& TnxDevLog::GuardarLog(const QString& pStCodProg) {
  if (!FDebugMode || FlstLOG.isEmpty()) return *this;
  if (!pStCodProg.isEmpty()) {
    // A failed write raises before the assignment, so FArchivo then keeps its old path. After a
    // success ShowLog and a call without a code use this file. The file is replaced, not appended
    // to, because the list is written in full.
    FArchivo = WriteTextFile(GetLog(), RutaArchivoLog(pStCodProg, true), false, false, true);
  } else if (!FArchivo.isEmpty()) {
    WriteTextFile(GetLog(), FArchivo, false, false, true);
  }
  return *this;
}

TnxDevLog& TnxDevLog::ShowLog() {
  // Shows the file as last saved; lines added since then are not in it.
  if (FDebugMode && !FArchivo.isEmpty() && QFileInfo::exists(FArchivo)) OpenFile(FArchivo, false);
  return *this;
}

// ---- error log -----------------------------------------------------------------------------

TnxDevLog& TnxDevLog::AddError(const QString& pMensaje, const QString& pClave,
                               const QString& pParametros, const QString& pModulo) {
  // Passed on with debug mode off as well, unlike the trace entries.
  FnxLogErrores->AddError(pMensaje, pClave, pParametros, pModulo);
  return *this;
}

TnxDevLog& TnxDevLog::AddWarning(const QString& pMensaje, const QString& pClave,
                                 const QString& pParametros, const QString& pModulo) {
  FnxLogErrores->AddWarning(pMensaje, pClave, pParametros, pModulo);
  return *this;
}

TnxDevLog& TnxDevLog::AppendErrors(const QString& pXML) {
  FnxLogErrores->AppendErrors(pXML);
  return *this;
}

QString TnxDevLog::GetXMLErrors() const { return FnxLogErrores->GetXMLErrors(); }
bool TnxDevLog::HayErrores() const { return FnxLogErrores->HayErrores(); }
bool TnxDevLog::HayWarnings() const { return FnxLogErrores->HayWarnings(); }
bool TnxDevLog::HayErrorOAviso() const { return FnxLogErrores->HayErrorOAviso(); }

TnxDevLog& TnxDevLog::ShowErrors(const QString& pNombreArchivo, const QString& pTipo) {
  FnxLogErrores->ShowErrors(pNombreArchivo, pTipo);
  return *this;
}

}  // namespace orvane
