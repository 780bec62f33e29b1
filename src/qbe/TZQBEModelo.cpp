/*
 * Runs a query-by-example session without any widgets and turns the result into SQL text.
 * FboGn_LlamarQBE copies the caller's settings into members, lists the saved queries and calls
 * EjecutarDialogo, which fills Criterios and Filtros, waits in the virtual MostrarModal and, on
 * acceptance, has AsignarSQL build the conditions and the order by. While the dialog is open, the
 * ordering and history methods edit the same members, using OrdenSeleccionado and ConsultaEnFoco
 * as indexes where -1 means none. Saved queries are ini files, one per query, in a folder named
 * after the owner; FConsultas has to stay in step with Historial.
 */
#include "qbe/TZQBEModelo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "qbe/QbeRegex.h"

namespace orvane {

namespace {

const QString kAsc = QStringLiteral(" - ASC");
const QString kDesc = QStringLiteral(" - DESC");
// The order of these letters is the order in which OrdenarLetras returns them.
const QString kEstados = QStringLiteral("AIPJB");

// The closing parenthesis must end the text, so AsignarSQL tests the trimmed criterion; a trailing
// blank would otherwise prevent the match.
const QbeRegex& ExpresionCompleta() {
  static const QbeRegex regex(QStringLiteral("\\bexpr\\b\\s*\\(.*\\)$"), true);
  return regex;
}

// Takes the blanks after the word too, so removing the match from "EXPR (A > 1)" leaves "(A > 1)".
const QbeRegex& PalabraExpr() {
  static const QbeRegex regex(QStringLiteral("\\bexpr\\b\\s*"), true);
  return regex;
}

const QbeRegex& SaltosDeLinea() {
  static const QbeRegex regex(QStringLiteral("[\\r\\n]+"), false);
  return regex;
}

// A criterion as a saved query keeps it: one line, no surrounding blanks.
QString EnUnaLinea(const QString& expresion) {
  // Trimming first keeps breaks at either end from turning into blanks. A whole run of breaks
  // gives one space: "A\r\nB" becomes "A B".
  return SaltosDeLinea().ReplaceAll(expresion.trimmed(), QStringLiteral(" "));
}

bool TieneSaltos(const QString& texto) {
  return texto.contains(QLatin1Char('\r')) || texto.contains(QLatin1Char('\n'));
}

const QString kSeccionSQL = QStringLiteral("SQL");
const QString kSeccionOrden = QStringLiteral("ORDER");
const QString kExtension = QStringLiteral(".zqb");

// Saved queries are the user's own texts: new files are UTF-8 so that no character is lost.
constexpr rtl::TextEncoding kCodificacion = rtl::TextEncoding::Utf8;

// EXPR( ) hands raw SQL to the server; these words have no business inside a condition.
bool EsExpresionPeligrosa(const QString& mayusculas) {
  // The words are in upper case and compared as they stand, so the caller has to pass text already
  // converted with toUpper.
  static const char* const kPalabras[] = {"SELECT", "INSERT", "DELETE", "UPDATE",
                                          "CREATE", "ALTER",  "MODIFY", "DROP"};
  if (!mayusculas.contains(QLatin1StringView("EXPR"))) {
    return false;
  }
  for (const char* palabra : kPalabras) {
    if (mayusculas.contains(QLatin1StringView(palabra))) {
      return true;
    }
  }
  return false;
}

// Undoes the ending Ordenar adds: "SALARY - DESC" gives "SALARY". Text with neither ending comes
// back unchanged.
QString ColumnaDeOrden(const QString& entrada) {
  if (entrada.endsWith(kDesc)) {
    return entrada.left(entrada.size() - kDesc.size());
  }
  if (entrada.endsWith(kAsc)) {
    return entrada.left(entrada.size() - kAsc.size());
  }
  return entrada;
}

// Walks kEstados rather than the input, so the result has a fixed order, no repeated letters and
// no unknown ones: "BXAB" gives "AB".
QString OrdenarLetras(const QString& letras) {
  QString resultado;
  for (const QChar letra : kEstados) {
    if (letras.contains(letra)) {
      resultado += letra;
    }
  }
  return resultado;
}

}  // namespace

TZQBEModelo::TZQBEModelo(QString nameOwner) : FNameOwner(std::move(nameOwner)) {}

TZQBEModelo::~TZQBEModelo() = default;

// Keeps what follows the last colon: "orvane::TVentana" gives "TVentana". With no colon
// lastIndexOf returns -1, so mid starts at 0 and the whole name stays. A null owner gives an empty
// name.
QString TZQBEModelo::NombreDeClase(const QObject* owner) {
  if (owner == nullptr) {
    return QString();
  }
  const QString nombre = QString::fromLatin1(owner->metaObject()->className());
  return nombre.mid(nombre.lastIndexOf(QLatin1Char(':')) + 1);
}

QChar TZQBEModelo::SeparadorFecha() { return rtl::CurrentFormatSettings().DateSeparator; }

bool TZQBEModelo::FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, bool pBoPermiteFiltro,
                                  const QString& pStTabla, bool& pBoFiltroAdicionalContr,
                                  bool& pBoFiltroAdicionalEmple, TValoresAdicionales& pValores,
                                  QString& pStValorIndicador, TArCamposLista& pArCampos,
                                  qint16 pSiCantCampos, qint16 clauswhere, QString& pStConsulta,
                                  bool pBoRestringir, bool pBoPregTodo,
                                  const QString& pStFormatoFecha) {
  Q_UNUSED(pBoPregTodo);  // the dialog always asks before querying everything
  FBoBiEmple = pBoBiEmple;
  FBoNmContr = pBoNmContr;
  gBoRestringido = pBoRestringir;
  gBoPreguntarTodo = true;

  FStFormatoFecha = pStFormatoFecha;
  rtl::FormatSettings& settings = rtl::CurrentFormatSettings();
  // A blank format, or one equal to the current one, leaves the settings alone. Otherwise the
  // shared settings object is changed and keeps the new format after this method returns.
  if (!FStFormatoFecha.trimmed().isEmpty() && FStFormatoFecha != settings.ShortDateFormat) {
    settings.ShortDateFormat = FStFormatoFecha;
  }

  SetupConsultas();

  gBoPermiteFiltros = pBoPermiteFiltro;
  gStValorIndicador = pStValorIndicador.left(255);
  gBoFiltroAdicionalContr = pBoFiltroAdicionalContr;
  gBoFiltroAdicionalEmple = pBoFiltroAdicionalEmple;
  gValores = pValores;

  gStTabla.clear();
  // Columns get a table prefix only when the query names a single table and some field contains
  // COD_EMPL. The name is then held with its dot, for example "EMPLE."; a list such as "A,B"
  // leaves gStTabla empty and the columns unprefixed.
  if (!pStTabla.contains(QLatin1Char(','))) {
    for (const TArCampos& campo : pArCampos) {
      if (campo.lStNombCampo.contains(QLatin1StringView("COD_EMPL"), Qt::CaseInsensitive)) {
        gStTabla = pStTabla.left(254) + QLatin1Char('.');
        break;
      }
    }
  }

  QString resultado;
  const bool acepto = EjecutarDialogo(pArCampos, pSiCantCampos, clauswhere, resultado);
  if (acepto) {
    pStConsulta += resultado;
  }

  // EjecutarDialogo changes these members only after acceptance, so on a cancel it hands back the
  // values received, with the letters cut to 255 characters.
  pStValorIndicador = gStValorIndicador.left(255);
  pBoFiltroAdicionalContr = gBoFiltroAdicionalContr;
  pBoFiltroAdicionalEmple = gBoFiltroAdicionalEmple;
  pValores = gValores;
  return acepto;
}

bool TZQBEModelo::EjecutarDialogo(TArCamposLista& campos, int cantCampos, qint16 clauswhere,
                                  QString& resultado) {
  FStFormatoSesion = FStFormatoFecha;

  // Limits the count to the fields that exist: 12 requested with 8 in the list gives 8 rows, and a
  // negative count gives none.
  const int filas = qMin<int>(qMax(cantCampos, 0), campos.size());
  Criterios.clear();
  for (int r = 0; r < filas; ++r) {
    const TArCampos& campo = campos.at(r);
    TFilaQBE fila{campo.lStDescCampo, campo.lStValoCampo, campo.lStTipoCampo, campo.lStNombCampo};
    // An empty date row shows the date format as a placeholder. AsignarSQL compares against the
    // same FStFormatoSesion to recognise a row the user left untouched, so the two must agree.
    if (fila.Tipo == QLatin1StringView("D") && fila.Expresion.isEmpty()) {
      fila.Expresion = FStFormatoSesion;
    }
    Criterios.append(fila);
  }

  // Without the filter page the boxes and grids stay as designed: nothing ticked, nothing typed.
  Filtros = TPantallaFiltros{};
  if (gBoPermiteFiltros) {
    Filtros.EstadosMarcados = OrdenarLetras(gStValorIndicador);
    Filtros.RealizarFiltrosContr = gBoFiltroAdicionalContr;
    Filtros.RealizarFiltrosEmple = gBoFiltroAdicionalEmple;
    for (int i = 0; i < kCantCriteriosAdicionales; ++i) {
      // Rows below kPrimerCriterioEmpleado belong to the contracts filter and the rest to the
      // employees filter; values of an inactive filter are not shown.
      const bool activo =
          i < kPrimerCriterioEmpleado ? gBoFiltroAdicionalContr : gBoFiltroAdicionalEmple;
      if (activo) {
        Filtros.Grillas[i] = gValores[i];
      }
    }
    // Drops the dot added by FboGn_LlamarQBE. AsignarSQL puts it back when it finds none, so
    // "EMPLE" and "EMPLE." both end as the prefix "EMPLE.".
    const qsizetype punto = gStTabla.indexOf(QLatin1Char('.'));
    if (punto >= 0) {
      gStTabla.remove(punto, 1);
    }
  }

  Ordenamiento.clear();
  OrdenSeleccionado = -1;
  if (!MostrarModal()) {
    return false;
  }

  // From here on the dialog's state replaces the caller's. If the filter page was not offered and
  // Filtros kept its defaults, accepting clears the letters and both filter flags.
  gStValorIndicador.clear();
  gBoFiltroAdicionalContr = Filtros.RealizarFiltrosContr;
  gBoFiltroAdicionalEmple = Filtros.RealizarFiltrosEmple;
  // A filter that is ticked but has no value in its rows is switched off, so the caller is not
  // told to apply an empty filter. The employees filter below follows the same rule.
  if (gBoFiltroAdicionalContr && !Filtros.Grillas.AlgunoEntre(0, kPrimerCriterioEmpleado)) {
    gBoFiltroAdicionalContr = false;
    Filtros.Grillas.Limpiar(0, kPrimerCriterioEmpleado);
  }
  if (gBoFiltroAdicionalEmple &&
      !Filtros.Grillas.AlgunoEntre(kPrimerCriterioEmpleado, kCantCriteriosAdicionales)) {
    gBoFiltroAdicionalEmple = false;
    Filtros.Grillas.Limpiar(kPrimerCriterioEmpleado, kCantCriteriosAdicionales);
  }
  gValores = Filtros.Grillas;
  gStValorIndicador = OrdenarLetras(Filtros.EstadosMarcados);
  AsignarSQL(campos, clauswhere, resultado, Criterios.size());
  return true;
}

// Replaces SQL with one condition per usable row, in grid order, followed by the orderings. Rows
// with nothing to compare are skipped before a separator is written, so no "where" or "and" is
// left without its condition.
void TZQBEModelo::AsignarSQL(TArCamposLista& nombres1, qint16 clauswhere, QString& SQL,
                             int CantCampos) {
  SQL.clear();
  QString separador = QStringLiteral(" ");
  bool hayWhere = false;

  QString prefijo;
  const QString tabla = gStTabla.trimmed();
  // A blank name or a lone dot means no prefix; otherwise the prefix ends in the dot that
  // separates it from the column.
  if (!tabla.isEmpty()) {
    if (!gStTabla.contains(QLatin1Char('.'))) {
      prefijo = gStTabla + QLatin1Char('.');
    } else if (tabla != QLatin1StringView(".")) {
      prefijo = gStTabla;
    }
  }
  auto columnaDe = [&prefijo](const QString& campo) {
    // An expression of the select list names its own columns.
    return campo.contains(QLatin1Char('.')) || campo.contains(QLatin1Char('(')) ? campo
                                                                                : prefijo + campo;
  };

  const QChar d = SeparadorFecha();
  const QString marcador = FStFormatoSesion.toUpper();
  const int filas = qMin<int>(qMax(CantCampos, 0), Criterios.size());
  for (int r = 0; r < filas; ++r) {
    const TFilaQBE& fila = Criterios.at(r);
    QString expresion = fila.Expresion;
    // Stored before the checks below, so the caller also remembers a placeholder or a criterion
    // that adds no condition.
    if (r < nombres1.size()) {
      nombres1[r].lStValoCampo = expresion;
    }
    QString mayusculas = expresion.toUpper();
    if (EsExpresionPeligrosa(mayusculas)) {
      expresion.clear();
      mayusculas.clear();
    }
    if (expresion.isEmpty() || mayusculas == marcador) {
      continue;
    }
    const QString& tipo = fila.Tipo;
    const bool esTexto = tipo == QLatin1StringView("S");
    const bool esMemo = tipo == QLatin1StringView("M");
    const bool esFecha = tipo == QLatin1StringView("D");
    // The comparison with marcador recognises only the session's own placeholder; this test also
    // skips a date row that still shows another mask.
    if (esFecha && TieneMascaraFecha(mayusculas, d)) {
      continue;
    }
    // A text criterion with an apostrophe adds no condition unless it contains EXPR, where the
    // quotes belong to the SQL that was typed.
    if (esTexto && expresion.contains(QLatin1Char('\'')) &&
        !mayusculas.contains(QLatin1StringView("EXPR"))) {
      continue;
    }
    const QString recortada = expresion.trimmed();
    // A numeric or date criterion of blanks only has nothing to compare with.
    if (!esTexto && !esMemo && recortada.isEmpty()) {
      continue;
    }

    // Only clauswhere 1 opens a WHERE, and only at the first row that gets this far. With other
    // values even the first condition starts with " and ", so the text can follow a WHERE the
    // caller already has.
    if (clauswhere == 1 && !hayWhere) {
      SQL += QStringLiteral(" where ");
      separador = QStringLiteral(" ");
      hayWhere = true;
    } else {
      separador = QStringLiteral(" and ");
    }

    const QString columna = columnaDe(fila.Campo);
    // A complete EXPR replaces the whole condition, whatever the row's type, and its column is not
    // added: "EXPR(A > B)" gives "(A > B)".
    if (ExpresionCompleta().Matches(recortada)) {
      SQL += separador + PalabraExpr().ReplaceAll(recortada, QString());
    } else if (esTexto || esMemo) {
      // With NULL the criterion is an operator, not a value to search for: "IS NULL" on a text
      // column NOM gives "(UPPER(NOM) IS NULL)", while a memo column goes without UPPER.
      if (expresion.contains(QLatin1StringView("NULL"))) {
        SQL += esTexto ? separador + QStringLiteral("(UPPER(") + columna + QStringLiteral(") ") +
                             expresion + QLatin1Char(')')
                       : separador + QLatin1Char('(') + columna + QLatin1Char(' ') + expresion +
                             QLatin1Char(')');
      } else {
        SQL += esTexto ? separador + QStringLiteral("(UPPER(") + columna +
                             QStringLiteral(") like UPPER(") + CitarSQL(expresion) +
                             QStringLiteral("))")
                       : separador + QLatin1Char('(') + columna + QStringLiteral(" like ") +
                             CitarSQL(expresion) + QLatin1Char(')');
      }
    } else if (recortada.at(0).isDigit()) {
      // A leading digit means equality: "100" on a numeric column SAL gives "(SAL=100)", and a
      // date is quoted. Blank criteria of these types were skipped above, so there is a first
      // character to test.
      SQL += esFecha ? separador + QLatin1Char('(') + columna + QStringLiteral(" = ") +
                           CitarSQL(recortada) + QLatin1Char(')')
                     : separador + QLatin1Char('(') + columna + QLatin1Char('=') + recortada +
                           QLatin1Char(')');
    } else {
      // Anything else is expected to bring its own operator: "> 100" gives "(SAL > 100)".
      SQL +=
          separador + QLatin1Char('(') + columna + QLatin1Char(' ') + recortada + QLatin1Char(')');
    }
  }

  // Orderings: "COL - ASC" / "COL - DESC" become COL ASC / COL DESC, in list order.
  if (!Ordenamiento.isEmpty()) {
    SQL += QStringLiteral(" order by ");
    bool primera = true;
    for (const QString& entrada : Ordenamiento) {
      QString columna;
      QString direccion;
      if (entrada.contains(QLatin1StringView("- ASC"))) {
        // The number cut is the length of the ending: 6 for " - ASC" and 7 for " - DESC" below.
        // "SALARY - ASC" has 12 characters, which leaves the 6 of "SALARY".
        columna = entrada.left(entrada.size() - 6);
        direccion = QStringLiteral(" ASC");
      } else if (entrada.contains(QLatin1StringView("- DESC"))) {
        columna = entrada.left(entrada.size() - 7);
        direccion = QStringLiteral(" DESC");
      } else {
        // Ordenar and VisualizaConsulta add only entries with one of the two endings. Other code
        // that fills Ordenamiento must do the same, because " order by " has already been written
        // when an entry is skipped here.
        continue;
      }
      SQL += (primera ? QString() : QStringLiteral(",")) + columnaDe(columna) + direccion;
      primera = false;
    }
  }
}

void TZQBEModelo::Ordenar(int fila) {
  if (fila < 0 || fila >= Criterios.size()) {
    return;
  }
  const QString& campo = Criterios.at(fila).Campo;
  for (const QString& entrada : Ordenamiento) {
    if (entrada.left(8) == campo) {
      return;
    }
  }
  // The ending is part of the stored format: ColumnaDeOrden, AsignarSQL and the check in
  // VisualizaConsulta all depend on it.
  Ordenamiento.append(campo + (OrdenDescendente ? kDesc : kAsc));
}

// The direction is remembered even with no entry selected, because the next Ordenar uses it. A
// selected entry is rewritten in place and keeps its priority.
void TZQBEModelo::CambiarDireccion(bool descendente) {
  OrdenDescendente = descendente;
  if (OrdenSeleccionado < 0 || OrdenSeleccionado >= Ordenamiento.size()) {
    return;
  }
  QString& entrada = Ordenamiento[OrdenSeleccionado];
  entrada = ColumnaDeOrden(entrada) + (descendente ? kDesc : kAsc);
}

// An earlier entry comes first in the order by, so moving up one place raises its priority.
// OrdenSeleccionado is not changed here; it keeps its index while the entries trade places.
void TZQBEModelo::AumentarPrioridad() {
  if (OrdenSeleccionado > 0 && OrdenSeleccionado < Ordenamiento.size()) {
    Ordenamiento.swapItemsAt(OrdenSeleccionado, OrdenSeleccionado - 1);
  }
}

void TZQBEModelo::DisminuirPrioridad() {
  if (OrdenSeleccionado >= 0 && OrdenSeleccionado + 1 < Ordenamiento.size()) {
    Ordenamiento.swapItemsAt(OrdenSeleccionado, OrdenSeleccionado + 1);
  }
}

// The selection is dropped because the next entry slides into the freed index and would otherwise
// be hit by the following action.
void TZQBEModelo::EliminarElemento() {
  if (OrdenSeleccionado >= 0 && OrdenSeleccionado < Ordenamiento.size()) {
    Ordenamiento.removeAt(OrdenSeleccionado);
    OrdenSeleccionado = -1;
  }
}

// Orderings and the history selection are kept. Date rows go back to the placeholder, which
// AsignarSQL treats as no criterion.
void TZQBEModelo::Limpiar() {
  for (TFilaQBE& fila : Criterios) {
    fila.Expresion = fila.Tipo == QLatin1StringView("D") ? FStFormatoSesion : QString();
  }
  Filtros = TPantallaFiltros{};
}

QString TZQBEModelo::CarpetaConsultas() const {
  return rtl::Paths::Map(QStringLiteral("c:\\Orvane\\Consultas\\") + FNameOwner);
}

QString TZQBEModelo::ArchivoConsulta(const QString& pStFileName) const {
  const QString carpeta = CarpetaConsultas();
  const QString exacto = carpeta + QLatin1Char('/') + pStFileName + kExtension;
  if (QFileInfo::exists(exacto)) {
    return exacto;
  }
  // The history lists "SQL001.ZQB" as well (the system's names ignore letter case): it is the
  // file of that entry.
  const QString buscado = pStFileName + kExtension;
  for (const QString& archivo : QDir(carpeta).entryList(QDir::Files)) {
    if (archivo.compare(buscado, Qt::CaseInsensitive) == 0) {
      return carpeta + QLatin1Char('/') + archivo;
    }
  }
  // With no match this is the path a new file would take, which the saving methods use to create
  // it.
  return exacto;
}

void TZQBEModelo::SetupConsultas() {
  Historial.clear();
  ConsultaEnFoco = -1;
  const QDir carpeta(CarpetaConsultas());
  if (!carpeta.exists()) {
    return;
  }
  // QDir name filters ignore letter case unless told otherwise, so "SQL001.ZQB" is listed too.
  // Cutting the extension by length, not by text, handles both spellings.
  const QStringList archivos = carpeta.entryList({QLatin1Char('*') + kExtension}, QDir::Files,
                                                 QDir::Name | QDir::IgnoreCase);
  for (const QString& archivo : archivos) {
    Historial.append({archivo.left(archivo.size() - kExtension.size()), 0});
  }
  // This count is the upper limit for AnteriorSiguienteConsulta and the starting number for
  // NuevaConsulta.
  FConsultas = static_cast<quint16>(archivos.size());
}

void TZQBEModelo::NuevaConsulta() {
  ++FConsultas;
  // The owner's folder may not exist before its first query is saved; SetupConsultas accepts that
  // and lists nothing.
  QDir().mkpath(CarpetaConsultas());
  // The next number that names no query yet: after a deletion the count names an existing one,
  // whose file would take the new criteria into its own.
  auto enUso = [this](const QString& nombre) {
    for (const TEntradaConsulta& entrada : Historial) {
      if (entrada.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) {
        return true;
      }
    }
    return QFileInfo::exists(ArchivoConsulta(nombre));
  };
  // With SQL001 to SQL003 saved and SQL001 deleted, the count is 2 and becomes 3; SQL003 is taken,
  // so the new query is SQL004. Three digits is a minimum width, so 1000 gives SQL1000.
  int numero = FConsultas;
  QString nombre;
  do {
    nombre = QStringLiteral("SQL%1").arg(numero++, 3, 10, QLatin1Char('0'));
  } while (enUso(nombre));
  Historial.append({nombre, 0});
  GuardarExpresion(nombre);
  GuardarOrdenamiento(nombre);
}

// Empty rows are not written and their keys are not removed either, so the name should be a fresh
// one, as NuevaConsulta provides. Date placeholders are not empty and do get saved, which is why
// VisualizaConsulta has to deal with old masks.
void TZQBEModelo::GuardarExpresion(const QString& pStFileName) {
  rtl::IniFile ini(ArchivoConsulta(pStFileName), kCodificacion);
  for (const TFilaQBE& fila : Criterios) {
    if (!fila.Expresion.isEmpty()) {
      ini.WriteString(kSeccionSQL, fila.Campo, EnUnaLinea(fila.Expresion));
    }
  }
}

// The keys are the positions from 0, so entry 0 is the one with the highest priority.
void TZQBEModelo::GuardarOrdenamiento(const QString& pStFileName) {
  rtl::IniFile ini(ArchivoConsulta(pStFileName), kCodificacion);
  for (int i = 0; i < Ordenamiento.size(); ++i) {
    ini.WriteString(kSeccionOrden, QString::number(i), Ordenamiento.at(i));
  }
}

// Overwrites the criteria and orderings on screen. A row whose column is not in the file becomes
// empty and so adds no condition. Loading can also write to the file, when it updates a date mask
// or joins a broken line.
void TZQBEModelo::VisualizaConsulta(const QString& pStFileName) {
  rtl::IniFile ini(ArchivoConsulta(pStFileName), kCodificacion);
  Ordenamiento.clear();
  OrdenSeleccionado = -1;
  const QChar d = SeparadorFecha();
  const QString formato = FormatoFechaQBE().trimmed();
  for (TFilaQBE& fila : Criterios) {
    // A date saved while the dialog used another format still shows that format's mask.
    if (fila.Tipo == QLatin1StringView("D")) {
      const QString guardado = ini.ReadString(kSeccionSQL, fila.Campo, QString());
      // A saved real date is kept; only a mask that differs from the current format is replaced.
      // The new mask is written first so that the read below picks it up.
      if (TieneMascaraFecha(guardado.toUpper(), d) && guardado.trimmed() != formato) {
        ini.WriteString(kSeccionSQL, fila.Campo, formato);
      }
    }
    QString valor = ini.ReadString(kSeccionSQL, fila.Campo, QString());
    if (TieneSaltos(valor)) {
      valor = EnUnaLinea(valor);
      ini.WriteString(kSeccionSQL, fila.Campo, valor);
    }
    fila.Expresion = valor;
  }
  // An ordering is one of the criteria rows' columns and a direction, as the dialog writes it;
  // anything else in the file (a planted sub-query) is dropped.
  for (const QString& clave : ini.ReadSection(kSeccionOrden)) {
    const QString entrada = ini.ReadString(kSeccionOrden, clave, QString());
    for (const TFilaQBE& fila : Criterios) {
      if (entrada == fila.Campo + kAsc || entrada == fila.Campo + kDesc) {
        Ordenamiento.append(entrada);
        // Stops at the first match, so two rows with the same column do not add the ordering
        // twice.
        break;
      }
    }
  }
}

bool TZQBEModelo::BorraConsulta(const QString& pStFileName) {
  return QFile::remove(ArchivoConsulta(pStFileName));
}

// Every mark is cleared before one is set, so at most one entry has Imagen 1. An index out of
// range changes nothing and keeps the current query.
void TZQBEModelo::SeleccionarConsulta(int indice) {
  if (indice < 0 || indice >= Historial.size()) {
    return;
  }
  for (TEntradaConsulta& entrada : Historial) {
    entrada.Imagen = 0;
  }
  ConsultaEnFoco = indice;
  Historial[indice].Imagen = 1;
  VisualizaConsulta(Historial.at(indice).Nombre);
}

// With no entry in focus, either direction goes to the first one. At both ends it stays put rather
// than wrapping round, and with an empty history SeleccionarConsulta ignores index 0.
void TZQBEModelo::AnteriorSiguienteConsulta(bool siguiente) {
  int destino = 0;
  if (ConsultaEnFoco >= 0) {
    destino = ConsultaEnFoco + (siguiente ? 1 : -1);
    if (destino < 0 || destino >= FConsultas) {
      return;
    }
  }
  SeleccionarConsulta(destino);
}

// The file goes first: if it cannot be deleted, the entry, the focus and the count stay as they
// were. Afterwards nothing is in focus, while the criteria already loaded remain on screen.
void TZQBEModelo::BorrarConsulta() {
  if (ConsultaEnFoco < 0 || ConsultaEnFoco >= Historial.size()) {
    return;
  }
  if (BorraConsulta(Historial.at(ConsultaEnFoco).Nombre)) {
    Historial.removeAt(ConsultaEnFoco);
    ConsultaEnFoco = -1;
    --FConsultas;
  }
}

// The marks are cleared before any check, so they are gone even when the name does not change or
// the rename fails.
void TZQBEModelo::RenombrarConsulta(int indice, const QString& nuevoNombre) {
  for (TEntradaConsulta& entrada : Historial) {
    entrada.Imagen = 0;
  }
  if (indice < 0 || indice >= Historial.size()) {
    return;
  }
  const QString nombre = nuevoNombre.trimmed();
  // Leaving the caption as it was renames nothing.
  if (nombre == Historial.at(indice).Nombre) {
    return;
  }
  const QString origen = ArchivoConsulta(Historial.at(indice).Nombre);
  QString destino = ArchivoConsulta(nombre);
  // ArchivoConsulta ignores letter case, so renaming "SQL001" to "sql001" finds the existing file
  // as its own target. The path is built directly here so that the new spelling reaches the disk.
  if (destino == origen) {  // only the letter case changes
    destino = CarpetaConsultas() + QLatin1Char('/') + nombre + kExtension;
  }
  // A query stays in its window's folder: a name is no path.
  const bool esRuta = nombre.contains(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\'));
  QFile archivo(origen);
  // The name checks come first, so a bad name never reaches the rename. QFile::rename refuses to
  // replace an existing file, so another query's name raises the error instead of overwriting that
  // query.
  if (nombre.isEmpty() || esRuta || !archivo.rename(destino)) {
    const QString motivo = nombre.isEmpty() ? QStringLiteral("The name is empty")
                           : esRuta         ? QStringLiteral("The name holds a path separator")
                                            : archivo.errorString();
    throw InOutError(
        QStringLiteral("Cannot rename file \"%1\" to \"%2\". %3").arg(origen, destino, motivo));
  }
  // Reached only after the file has moved, so the entry and its file keep matching names.
  Historial[indice].Nombre = nombre;
}

}  // namespace orvane
