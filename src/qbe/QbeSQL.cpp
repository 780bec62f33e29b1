#include "qbe/QbeSQL.h"

#include "platform/rtl/exception.h"

namespace orvane {

namespace {

const QString kFrom = QStringLiteral("FROM");

// The separators of the analysis: NUL, line feed, carriage return and blank (a tab is a word
// character there).
bool EsSeparador(QChar c) {
  const char16_t u = c.unicode();
  return u == 0 || u == 10 || u == 13 || u == 32;
}

// Where SQL text stands, character by character: within a quoted text, or how deep within
// parentheses.
struct Anidamiento {
  int profundidad = 0;
  bool enTexto = false;
  // Takes the next character; true when it belongs to a quoted text or is a quote or parenthesis.
  bool Avanzar(QChar c) {
    if (enTexto) {
      enTexto = c != QLatin1Char('\'');
    } else if (c == QLatin1Char('\'')) {
      enTexto = true;
    } else if (c == QLatin1Char('(')) {
      ++profundidad;
    } else if (c == QLatin1Char(')')) {
      profundidad = qMax(0, profundidad - 1);
    } else {
      return false;
    }
    return true;
  }
};

// The words that follow the leading keyword (everything before the first separator), grouped by
// the commas between them; with `soloElPrimero` the first comma ends the text. Only commas outside
// parentheses and quoted texts divide: NVL(A.SAL_BASI, 0) SALARIO is one item, and what stands in
// parentheses or quotes is one word with the text around it.
QList<QStringList> GruposDePalabras(QStringView texto, bool soloElPrimero) {
  QList<QStringList> grupos{QStringList()};
  bool enClave = true;
  bool enPalabra = false;
  Anidamiento nivel;
  for (const QChar c : texto) {
    const bool anidado = nivel.profundidad > 0 || nivel.enTexto;
    nivel.Avanzar(c);
    if (anidado && !enClave) {
      if (!enPalabra) {  // the parenthesis opened in the keyword: FROM(SELECT …
        grupos.last().append(QString());
        enPalabra = true;
      }
      grupos.last().last() += c;
    } else if (c == QLatin1Char(',')) {
      if (soloElPrimero) {
        break;
      }
      grupos.append(QStringList());
      enPalabra = false;
    } else if (EsSeparador(c)) {
      enClave = false;
      enPalabra = false;
    } else if (!enClave) {
      if (!enPalabra) {
        grupos.last().append(QString());
        enPalabra = true;
      }
      grupos.last().last() += c;
    }
  }
  return grupos;
}

bool EsCaracterDeNombre(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Position of the first keyword `palabra` that stands as a word outside parentheses and quoted
// texts, or -1. "FROM" inside EXTRACT(MONTH FROM ...) or a subquery does not count.
qsizetype PosicionPrincipal(const QString& texto, QLatin1StringView palabra) {
  Anidamiento nivel;
  const qsizetype n = texto.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (nivel.Avanzar(texto.at(i))) continue;
    if (nivel.profundidad == 0 && (i == 0 || !EsCaracterDeNombre(texto.at(i - 1))) &&
        QStringView(texto).mid(i, palabra.size()).compare(palabra, Qt::CaseInsensitive) == 0) {
      const qsizetype fin = i + palabra.size();
      if (fin >= n || !EsCaracterDeNombre(texto.at(fin))) {
        return i;
      }
    }
  }
  return -1;
}

// The table that follows the keyword FROM at the start of `lista`.
QString PrimeraTabla(const QString& lista) {
  qsizetype i = kFrom.size();
  while (i < lista.size() && lista.at(i).isSpace()) {
    ++i;
  }
  const qsizetype inicio = i;
  while (i < lista.size() && !lista.at(i).isSpace() && lista.at(i) != QLatin1Char(',')) {
    ++i;
  }
  return lista.mid(inicio, i - inicio);
}

// The company code as it goes into SQL text; it must be a number, nothing else may reach the
// statement through it.
QString CodigoEmpresa(const QString& codEmpr) {
  const QString codigo = codEmpr.trimmed();
  bool ok = false;
  codigo.toLongLong(&ok);
  if (!ok) {
    throw Exception(QStringLiteral("Código de empresa inválido: %1").arg(codigo));
  }
  return codigo;
}

// The dialog opens its own WHERE clause when it was told that nothing precedes its criteria; when
// the rewrite has written one already, the criteria continue it instead, and the other way round.
QString ContinuarCriterios(const QString& consulta, bool hayWhere) {
  static const QString kWhere = QStringLiteral(" where ");
  static const QString kAnd = QStringLiteral(" and ");
  if (hayWhere && consulta.startsWith(kWhere)) {
    return kAnd + consulta.mid(kWhere.size());
  }
  if (!hayWhere && consulta.startsWith(kAnd)) {
    return kWhere + consulta.mid(kAnd.size());
  }
  return consulta;
}

}  // namespace

void AnalizarTextoSQL(const QString& texto, TAnalisisSQL& estado) {
  estado.GStTabEmpr.clear();

  QString desdeFrom;
  const qsizetype from = texto.indexOf(kFrom, 0, Qt::CaseInsensitive);
  if (from >= 0) {
    desdeFrom = texto.mid(from);
    const qsizetype where = desdeFrom.indexOf(QLatin1StringView("WHERE"), 0, Qt::CaseInsensitive);
    if (where >= 0) {
      desdeFrom.truncate(where);
    }
  }

  const QString mayusculas = desdeFrom.toUpper();
  estado.FBoBiEmple = mayusculas.contains(QLatin1StringView("BI_EMPLE"));
  estado.FBoNmContr = mayusculas.contains(QLatin1StringView("NM_CONTR"));
  if (desdeFrom.contains(QLatin1Char(','))) {
    estado.FExJoin = true;
  }

  // The last word before the first comma: the first table's alias, or its name.
  const QStringList tabla = GruposDePalabras(desdeFrom, true).constFirst();
  if (!tabla.isEmpty()) {
    estado.GStTabEmpr = tabla.constLast();
  }
  if (tabla.size() > 1) {
    estado.FExAlias = true;
  }

  if (!estado.FExJoin) {
    return;
  }
  // Each select item is named by what a condition can compare: A.COD_EMPL of DISTINCT
  // A.COD_EMPL, and the expression of an item with an alias (EXTRACT(MONTH FROM FEC_PROC) of
  // EXTRACT(MONTH FROM FEC_PROC) MES_PROC), since the database knows no alias in WHERE.
  const qsizetype finLista = PosicionPrincipal(texto, QLatin1StringView("FROM"));
  const QStringView lista = finLista >= 0 ? QStringView(texto).left(finLista) : QStringView(texto);
  estado.FCampos.clear();
  for (QStringList palabras : GruposDePalabras(lista, false)) {
    if (!palabras.isEmpty() && palabras.constFirst().toUpper() == QLatin1StringView("DISTINCT")) {
      palabras.removeFirst();
    }
    if (palabras.size() > 1) {
      palabras.removeLast();
      if (palabras.size() > 1 && palabras.constLast().toUpper() == QLatin1StringView("AS")) {
        palabras.removeLast();
      }
    }
    const QString item = palabras.join(QLatin1Char(' '));
    if (!item.toUpper().contains(QLatin1StringView("DISTINCT"))) {
      estado.FCampos.append(item);
    }
  }
}

// Birth dates are dates too: compared as quoted text like the contract date, so that 01/01/1990
// is not read as a division.
const std::array<TCriterioAdicional, kCantCriteriosAdicionales> kCriteriosAdicionales = {{
    {"FCodCarg", "Cargo", "NM_CONTR", "COD_CARG", TComparacion::Texto},
    {"FCodCcos", "Centro de Costo", "NM_CONTR", "COD_CCOS", TComparacion::Valor},
    {"FCodCenp", "Centro de Trabajo", "NM_CONTR", "COD_CENP", TComparacion::Valor},
    {"FCodArea", "Area de Riesgo", "NM_CONTR", "COD_AREA", TComparacion::Valor},
    {"FCodGpro", "Grupo de Prototipos", "NM_CONTR", "COD_GPRO", TComparacion::Valor},
    {"FCodTnom", "Clase de Nómina", "NM_CONTR", "COD_TNOM", TComparacion::Valor},
    {"FTipCont", "Tipo de Contrato", "NM_CONTR", "TIP_CONT", TComparacion::Texto},
    {"FTipSala", "Tipo de Salario", "NM_CONTR", "TIP_SALA", TComparacion::Texto},
    {"FForPago", "Forma de Pago", "NM_CONTR", "FOR_PAGO", TComparacion::Texto},
    {"FCodArbo", "Arbol", "NM_CONTR", "COD_ARBO", TComparacion::Valor},
    {"FIdeArbo", "Identificador de Arbol", "NM_CONTR", "IDE_ARBO", TComparacion::Texto},
    {"FCodNiv1", "Código Nivel 1", "NM_CONTR", "COD_NIV1", TComparacion::Valor},
    {"FCodNiv2", "Código Nivel 2", "NM_CONTR", "COD_NIV2", TComparacion::Valor},
    {"FCodNiv3", "Código Nivel 3", "NM_CONTR", "COD_NIV3", TComparacion::Valor},
    {"FCodNiv4", "Código Nivel 4", "NM_CONTR", "COD_NIV4", TComparacion::Valor},
    {"FCodNiv5", "Código Nivel 5", "NM_CONTR", "COD_NIV5", TComparacion::Valor},
    {"FCodNiv6", "Código Nivel 6", "NM_CONTR", "COD_NIV6", TComparacion::Valor},
    {"FCodNiv7", "Código Nivel 7", "NM_CONTR", "COD_NIV7", TComparacion::Valor},
    {"FRmtNive", "Dependencia", "NM_CONTR", "RMT_NIVE", TComparacion::Valor},
    {"FFecCont", "Fecha de Contrato", "NM_CONTR", "FEC_INGR", TComparacion::Fecha},
    {"FNomEmpl", "Nombres", "BI_EMPLE", "NOM_EMPL", TComparacion::Texto},
    {"FApeEmpl", "Apellidos", "BI_EMPLE", "APE_EMPL", TComparacion::Texto},
    {"FTipDocu", "Tipo de Documento", "BI_EMPLE", "TIP_DOCU", TComparacion::Texto},
    {"FCodInte", "Código Interno", "BI_EMPLE", "COD_INTE", TComparacion::Texto},
    {"FSexEmpl", "Sexo", "BI_EMPLE", "SEX_EMPL", TComparacion::Texto},
    {"FNaciona", "Nacionalidad", "BI_EMPLE", "NAC_IONA", TComparacion::Texto},
    {"FFecNaci", "Fecha de Nacimiento", "BI_EMPLE", "FEC_NACI", TComparacion::Fecha},
    {"FEstCivi", "Estado Civil", "BI_EMPLE", "EST_CIVI", TComparacion::Texto},
}};

namespace {

using Miembro = QString TValoresAdicionales::*;
constexpr std::array<Miembro, kCantCriteriosAdicionales> kMiembros = {
    &TValoresAdicionales::FCodCarg, &TValoresAdicionales::FCodCcos, &TValoresAdicionales::FCodCenp,
    &TValoresAdicionales::FCodArea, &TValoresAdicionales::FCodGpro, &TValoresAdicionales::FCodTnom,
    &TValoresAdicionales::FTipCont, &TValoresAdicionales::FTipSala, &TValoresAdicionales::FForPago,
    &TValoresAdicionales::FCodArbo, &TValoresAdicionales::FIdeArbo, &TValoresAdicionales::FCodNiv1,
    &TValoresAdicionales::FCodNiv2, &TValoresAdicionales::FCodNiv3, &TValoresAdicionales::FCodNiv4,
    &TValoresAdicionales::FCodNiv5, &TValoresAdicionales::FCodNiv6, &TValoresAdicionales::FCodNiv7,
    &TValoresAdicionales::FRmtNive, &TValoresAdicionales::FFecCont, &TValoresAdicionales::FNomEmpl,
    &TValoresAdicionales::FApeEmpl, &TValoresAdicionales::FTipDocu, &TValoresAdicionales::FCodInte,
    &TValoresAdicionales::FSexEmpl, &TValoresAdicionales::FNaciona, &TValoresAdicionales::FFecNaci,
    &TValoresAdicionales::FEstCivi,
};

TComparacion ComparacionDe(const QString& c) {
  for (const TCriterioAdicional& criterio : kCriteriosAdicionales) {
    if (c.compare(QLatin1StringView(criterio.Columna), Qt::CaseInsensitive) == 0) {
      return criterio.Comparacion;
    }
  }
  return TComparacion::Valor;
}

}  // namespace

QString& TValoresAdicionales::operator[](int i) { return this->*kMiembros.at(i); }

const QString& TValoresAdicionales::operator[](int i) const { return this->*kMiembros.at(i); }

bool TValoresAdicionales::AlgunoEntre(int desde, int hasta) const {
  for (int i = desde; i < hasta; ++i) {
    if (!(*this)[i].trimmed().isEmpty()) {
      return true;
    }
  }
  return false;
}

void TValoresAdicionales::Limpiar(int desde, int hasta) {
  for (int i = desde; i < hasta; ++i) {
    (*this)[i].clear();
  }
}

QString CitarSQL(const QString& texto) {
  QString resultado = texto;
  resultado.replace(QLatin1Char('\''), QLatin1StringView("''"));
  return QLatin1Char('\'') + resultado + QLatin1Char('\'');
}

bool TieneMascaraFecha(const QString& texto, QChar d) {
  for (const QChar letra : {QLatin1Char('Y'), QLatin1Char('M'), QLatin1Char('D')}) {
    const QString antes = QString(d) + letra;
    const QString despues = QString(letra) + d;
    if (texto.contains(antes) || texto.contains(despues)) {
      return true;
    }
  }
  return false;
}

bool TieneNroCont(const TArCamposLista& campos) {
  for (const TArCampos& campo : campos) {
    if (campo.lStNombCampo.toUpper().contains(QLatin1StringView("NRO_CONT"))) {
      return true;
    }
  }
  return false;
}

void AgregarCondicion(const QString& t, QString& condicion, const QString& c, const QString& v) {
  const QString valor = v.trimmed();
  if (valor.isEmpty()) {
    return;
  }
  const QString columna = t + QLatin1Char('.') + c;
  const TComparacion comparacion = ComparacionDe(c);
  if (comparacion == TComparacion::Texto) {
    condicion += QStringLiteral(" AND (UPPER (") + columna + QStringLiteral(") LIKE UPPER (") +
                 CitarSQL(v) + QStringLiteral("))");
  } else if (valor.at(0).isDigit()) {
    // A date typed as digits is written between apostrophes, its own apostrophes doubled: it
    // is a text, never a piece of the statement.
    const QString dato = comparacion == TComparacion::Fecha ? CitarSQL(valor) : valor;
    condicion += QStringLiteral(" AND (") + columna + QLatin1Char('=') + dato + QLatin1Char(')');
  } else {
    condicion += QStringLiteral(" AND (") + columna + QLatin1Char(' ') + valor + QLatin1Char(')');
  }
}

bool HayEmpresa(const QString& codEmpr) {
  const QString codigo = codEmpr.trimmed();
  return !codigo.isEmpty() && codigo != QLatin1StringView("0");
}

QString CondicionEmpresa(const QString& codEmpr, int tag, const TAnalisisSQL& analisis) {
  if (!HayEmpresa(codEmpr)) {
    return QString();
  }
  const QString codigo = CodigoEmpresa(codEmpr);
  const bool calificar =
      (analisis.FExJoin || analisis.FExAlias) && !analisis.GStTabEmpr.trimmed().isEmpty();
  const QString columna =
      calificar ? analisis.GStTabEmpr + QStringLiteral(".COD_EMPR") : QStringLiteral("COD_EMPR");
  const QString conector = tag != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
  return (conector + columna + QStringLiteral(" = ") + codigo).toUpper();
}

QString ArmarSQLJoin(const TEntradaJoin& e) {
  // The FROM list: from the statement's own FROM (not one inside an expression) to the end. Its
  // own WHERE conditions, when it has them, stay in force after the joined tables' conditions.
  const qsizetype from = PosicionPrincipal(e.SQLOrig, QLatin1StringView("FROM"));
  const QString lista = from >= 0 ? e.SQLOrig.mid(from).trimmed() : QString();
  const qsizetype where = PosicionPrincipal(lista, QLatin1StringView("WHERE"));
  QString tablas = where >= 0 ? lista.left(where).trimmed() : lista;
  const QString propias = where >= 0 ? lista.mid(where + 5).trimmed() : QString();
  const bool hayWherePropio = !propias.isEmpty();

  const QString primera = tablas.isEmpty() ? QString() : PrimeraTabla(tablas);
  QString q = e.GStTabEmpr.trimmed();
  if (q.isEmpty()) {
    q = primera;
  }
  if (q.isEmpty()) {
    throw Exception(QStringLiteral("La consulta no indica la tabla sobre la cual filtrar."));
  }
  const bool empresa = HayEmpresa(e.FCodEmpr);
  const QString codigo = empresa ? CodigoEmpresa(e.FCodEmpr) : QString();
  const bool nroCont = TieneNroCont(e.Campos);
  const QString mayusculas = tablas.toUpper();

  QString joins;
  if ((e.FBoFiltroAdicionalContr && e.Valores.AlgunoEntre(0, kPrimerCriterioEmpleado)) ||
      !e.FStValorIndicador.isEmpty()) {
    if (!mayusculas.contains(QLatin1StringView("NM_CONTR"))) {
      tablas += QStringLiteral(", NM_CONTR");
    }
    if (empresa) {
      joins += QStringLiteral(" AND ");
    }
    joins += QLatin1Char(' ') + q + QStringLiteral(".COD_EMPR = NM_CONTR.COD_EMPR AND");
    if (nroCont) {
      joins += QLatin1Char(' ') + q + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL AND");
      joins += QLatin1Char(' ') + q + QStringLiteral(".NRO_CONT = NM_CONTR.NRO_CONT");
    } else {
      joins += QLatin1Char(' ') + q + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL");
    }
    // An inactive filter does not filter, whatever values it kept from an earlier run.
    if (e.FBoFiltroAdicionalContr) {
      for (int i = 0; i < kPrimerCriterioEmpleado; ++i) {
        AgregarCondicion(QStringLiteral("NM_CONTR"), joins,
                         QLatin1StringView(kCriteriosAdicionales[i].Columna), e.Valores[i]);
      }
    }
    if (!e.FStValorIndicador.isEmpty()) {
      QString estados;
      for (const QChar letra : QStringLiteral("AIPJB")) {
        if (e.FStValorIndicador.contains(letra)) {
          estados += (estados.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1Char('\'') +
                     letra + QLatin1Char('\'');
        }
      }
      joins += QStringLiteral(" AND NM_CONTR.IND_ACTI in (") + estados + QLatin1Char(')');
    }
  }
  if (e.FBoFiltroAdicionalEmple &&
      e.Valores.AlgunoEntre(kPrimerCriterioEmpleado, kCantCriteriosAdicionales)) {
    if (!mayusculas.contains(QLatin1StringView("BI_EMPLE"))) {
      tablas += QStringLiteral(", BI_EMPLE");
    }
    // Without a company condition the first joined part opens the conditions itself.
    if (empresa || !joins.isEmpty()) {
      joins += QStringLiteral(" AND ");
    }
    if (e.TieneCampoCodEmpr && empresa) {
      joins += QLatin1Char(' ') + q + QStringLiteral(".COD_EMPR = BI_EMPLE.COD_EMPR AND");
    }
    joins += QLatin1Char(' ') + q + QStringLiteral(".COD_EMPL = BI_EMPLE.COD_EMPL");
    for (int i = kPrimerCriterioEmpleado; i < kCantCriteriosAdicionales; ++i) {
      AgregarCondicion(QStringLiteral("BI_EMPLE"), joins,
                       QLatin1StringView(kCriteriosAdicionales[i].Columna), e.Valores[i]);
    }
  }

  const bool hayCondiciones = empresa || hayWherePropio || !joins.isEmpty();
  QString conector;
  if (hayWherePropio) {
    conector = QStringLiteral(" WHERE ") + propias;
    if (empresa) {
      conector += (QStringLiteral(" AND ") + q + QStringLiteral(".COD_EMPR = ") + codigo).toUpper();
    } else if (!joins.isEmpty()) {
      conector += QStringLiteral(" AND ");
    }
  } else if (empresa) {
    conector = (QStringLiteral(" WHERE ") + q + QStringLiteral(".COD_EMPR =") + codigo).toUpper();
  } else if (hayCondiciones) {
    conector = QStringLiteral(" WHERE ");
  }

  const QString cabeza = nroCont
                             ? QStringLiteral("SELECT ") + q + QStringLiteral(".*")
                             : QStringLiteral("SELECT DISTINCT ") + q + QStringLiteral(".COD_EMPL");
  const QString interno =
      cabeza + QLatin1Char(' ') + tablas + QLatin1Char(' ') + conector + QLatin1Char(' ') + joins;
  if (nroCont) {
    return interno + QLatin1Char(' ') + ContinuarCriterios(e.Consulta, hayCondiciones);
  }
  // The rows of the first table itself, for the employees that the joined query selects.
  QString externo = QStringLiteral("SELECT ") + q + QStringLiteral(".*  FROM ") + primera +
                    QLatin1Char(' ') + q + QLatin1Char(' ');
  if (empresa) {
    externo += (QStringLiteral(" WHERE ") + q + QStringLiteral(".COD_EMPR =") + codigo).toUpper() +
               QStringLiteral("  AND ");
  } else {
    externo += QStringLiteral(" WHERE  ");
  }
  return externo + q + QStringLiteral(".COD_EMPL IN ( ") + interno + QStringLiteral(") ") +
         ContinuarCriterios(e.Consulta, true);
}

}  // namespace orvane
