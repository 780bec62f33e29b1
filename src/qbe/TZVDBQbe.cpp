/*
 * Rewrites a dataset's SQL from criteria the user gives in a dialog, then reopens the dataset. A
 * click runs the owner's handler, captures and analyses the SQL if that has not been done yet,
 * rebuilds the list of offered fields, shows the dialog and, on acceptance, passes its text to
 * Zquery or ZqueryJoin. Both query paths start again from the captured FSQLOrig, so the criteria
 * of one search do not pile up on the next. FAnalisis is shared state: it decides how ArmarCampos
 * qualifies the names and feeds the company condition and the join.
 */
#include "qbe/TZVDBQbe.h"

#include <QHash>

#include "platform/data/client_dataset.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "qbe/TZQBEModelo.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {

// One factory for the whole program, built on first use, so it can be installed at any point of
// the start-up. It stays empty until SetFabricaDialogo is called, and Click tests for that.
TZVDBQbe::TFabricaDialogo& Fabrica() {
  static TZVDBQbe::TFabricaDialogo fabrica;
  return fabrica;
}

const QString kCasCont = QStringLiteral("CAS_CONT");

// Letter that tells the dialog what kind of criterion a field takes. Any type without a case of
// its own, numeric ones included, falls to "I".
QString TipoCampo(data::FieldType tipo) {
  switch (tipo) {
    case data::FieldType::String: return QStringLiteral("S");
    case data::FieldType::Date:
    case data::FieldType::DateTime: return QStringLiteral("D");
    case data::FieldType::Memo:
    case data::FieldType::WideMemo:
    case data::FieldType::OraClob: return QStringLiteral("M");
    default: return QStringLiteral("I");
  }
}

// Trims the list's entries but not `nombre`, so the caller has to pass a trimmed name.
bool EstaEn(const QStringList& lista, const QString& nombre) {
  for (const QString& entrada : lista) {
    if (entrada.trimmed().compare(nombre, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

// The command text as the button stores it: one entry, read back with a final line break.
QString TextoDe(const QStringList& lineas) {
  // A single entry "SELECT 1" gives "SELECT 1" plus CR LF; an empty list gives an empty text, not
  // a lone break.
  QString texto;
  for (const QString& linea : lineas) {
    texto += linea + QStringLiteral("\r\n");
  }
  return texto;
}

}  // namespace

void TZVDBQbe::SetFabricaDialogo(TFabricaDialogo fabrica) { Fabrica() = std::move(fabrica); }

const TZVDBQbe::TFabricaDialogo& TZVDBQbe::FabricaDialogo() { return Fabrica(); }

TZVDBQbe::TZVDBQbe(QWidget* parent) : QToolButton(parent) {
  resize(28, 28);
  setAutoRaise(true);
  setIcon(recursos::Glyph(QStringLiteral("QBE")));
  setIconSize(QSize(20, 20));
  setToolTip(QStringLiteral("Query By Example"));
  // Qt cannot carry an exception through its event loop: an error of the click (the owner's
  // checks among them) goes to the application's error handling.
  connect(this, &QAbstractButton::clicked, this, [this] {
    try {
      Click();
    } catch (const std::exception& error) {
      ui::Application::Instance().HandleException(error);
    }
  });
}

TZVDBQbe::~TZVDBQbe() = default;

// FOwner is a guarded pointer: if the owner that was set is destroyed, it reads as null and the
// parent takes its place.
QObject* TZVDBQbe::Owner() const { return FOwner ? FOwner.data() : parent(); }

// The cast is unchecked. It holds because SetDataset is the one place that stores FDataSet and it
// accepts nothing but a DataSet; keep it that way. A destroyed dataset reads as null.
data::DataSet* TZVDBQbe::Dataset() const { return static_cast<data::DataSet*>(FDataSet.data()); }

void TZVDBQbe::SetDataset(data::DataSet* dataSet) {
  if (FDataSet != dataSet) {
    FDataSet = dataSet;
  }
}

// With FRefrescar the analysis waits for the query methods, and the cleared flags make ArmarCampos
// offer bare field names until then. Each call captures the command text as it stands, so call it
// while the dataset still holds its base SQL, not a text already extended with criteria.
void TZVDBQbe::Inicializar(bool Auditor) {
  FAuditor = Auditor;
  FAnalisis.FExJoin = false;
  FAnalisis.FExAlias = false;
  if (!FRefrescar) {
    AnalizarSQL();
  }
  CapturarSQL();
  FInicializo = true;
}

// Keeps the whole command text as one list entry. For a dataset that is not a client dataset,
// FSQLOrig stays as it was.
void TZVDBQbe::CapturarSQL() {
  if (const auto* cds = qobject_cast<data::ClientDataSet*>(Dataset())) {
    FSQLOrig = QStringList{cds->CommandText()};
  }
}

void TZVDBQbe::AnalizarSQL() {
  const auto* cds = qobject_cast<data::ClientDataSet*>(Dataset());
  AnalizarTextoSQL(cds != nullptr ? cds->CommandText() : QString(), FAnalisis);
}

// Runs in three passes: settle whether CAS_CONT is offered, save the criteria already typed, then
// rebuild the list from the dataset's fields and put those criteria back by name.
void TZVDBQbe::ArmarCampos() {
  if (FDataSet == nullptr) {
    gArCampos.clear();
    gSiCantCampos = 0;
    return;
  }
  // The field's visibility overrides the exclusion list: a visible CAS_CONT is removed from it
  // even if the owner had put it there, and a hidden or absent one is added, once.
  const data::Field* casCont = Dataset()->FindField(kCasCont);
  if (casCont != nullptr && casCont->Visible()) {
    FCamposExcluir.removeIf(
        [](const QString& campo) { return campo.compare(kCasCont, Qt::CaseInsensitive) == 0; });
  } else if (!EstaEn(FCamposExcluir, kCasCont)) {
    FCamposExcluir.append(kCasCont);
  }

  // Criteria are keyed by upper-case column name without the table prefix, because the prefix can
  // change with the analysis. A qualified name keeps up to eight characters after its first dot,
  // so "E.cod_empl" becomes "COD_EMPL"; an unqualified name is kept whole.
  QHash<QString, TValorCampo> recordados;
  for (const TArCampos& campo : gArCampos) {
    const QString valor = campo.lStValoCampo.trimmed();
    if (valor.isEmpty()) {
      continue;
    }
    QString clave = campo.lStNombCampo;
    const qsizetype punto = clave.indexOf(QLatin1Char('.'));
    if (punto >= 0) {
      clave = clave.mid(punto + 1, 8);
    }
    recordados.insert(clave.trimmed().toUpper(), TValorCampo{valor});
  }
  gArCampos.clear();

  const std::vector<data::Field*>& campos = Dataset()->Fields();
  for (int i = 0; i < static_cast<int>(campos.size()); ++i) {
    const data::Field* campo = campos[i];
    const QString nombre = campo->FieldName().toUpper();
    const bool auditoria = nombre == QLatin1StringView("ACT_USUA") ||
                           nombre == QLatin1StringView("ACT_HORA") ||
                           nombre == QLatin1StringView("ACT_ESTA");
    // COD_EMPR is held back unless FRefrescar is set, since the query methods deal with the
    // company themselves. The audit columns need the Auditor flag given to Inicializar.
    if ((nombre == QLatin1StringView("COD_EMPR") && !FRefrescar) || campo->Calculated() ||
        campo->Lookup() ||
        campo->ClassName().trimmed().toUpper() == QLatin1StringView("TBLOBFIELD") ||
        !campo->Visible() || nombre == QLatin1StringView("ADJ_GUID") ||
        EstaEn(FCamposExcluir, campo->FieldName().trimmed()) || (!FAuditor && auditoria)) {
      continue;
    }
    TArCampos ofrecido;
    // `i` also counts the skipped fields, which keeps it in step with the select list: with field
    // 0 hidden, field 1 still takes FCampos.at(1). The bounds test comes after the filter, so a
    // skipped field beyond the list raises nothing.
    if (FAnalisis.FExJoin) {
      // The select list and the dataset's fields are matched by position.
      if (i >= FAnalisis.FCampos.size()) {
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
      }
      ofrecido.lStNombCampo = FAnalisis.FCampos.at(i);
    } else if (FAnalisis.FExAlias) {
      ofrecido.lStNombCampo = FAnalisis.GStTabEmpr + QLatin1Char('.') + campo->FieldName();
    } else {
      ofrecido.lStNombCampo = campo->FieldName();
    }
    ofrecido.lStTipoCampo = TipoCampo(campo->DataType());
    ofrecido.lStValoCampo = recordados.value(nombre).VAL_CAMP;
    ofrecido.lStDescCampo = campo->DisplayLabel();
    gArCampos.append(ofrecido);
  }
  gSiCantCampos = static_cast<qint16>(gArCampos.size());
}

void TZVDBQbe::Click() {
  // The owner's handler goes first so that what it sets, such as FCodEmpr, the tag or the filters,
  // counts for this same click. If it raises, nothing below runs.
  if (FOnClick) {
    FOnClick(this);
  }
  // Done once: after a query the command text already contains criteria, and capturing it again
  // would make them part of the base SQL.
  if (!FInicializo) {
    if (!FRefrescar) {
      AnalizarSQL();
    }
    CapturarSQL();
    FInicializo = true;
  }
  // 1 when nothing ahead of the dialog's text opens a WHERE clause. Company "0" with tag 0 gives
  // 1; a real company code, or a non-zero tag, gives 0.
  const qint16 clauswhere = !HayEmpresa(FCodEmpr) && FTag == 0 ? 1 : 0;
  FStTabla = FAnalisis.GStTabEmpr.left(255);

  if (!Fabrica()) {
    throw Exception(QStringLiteral("El diálogo de consulta no está disponible."));
  }
  const std::unique_ptr<TZQBEModelo> dialogo = Fabrica()(Owner());
  ArmarCampos();
  QString consulta;
  const bool acepto = dialogo->FboGn_LlamarQBE(
      FAnalisis.FBoBiEmple, FAnalisis.FBoNmContr, FPermiteFiltro, FStTabla,
      FFiltros.FBoFiltroAdicionalContr, FFiltros.FBoFiltroAdicionalEmple, FFiltros.Valores,
      FFiltros.FStValorIndicador, gArCampos, gSiCantCampos, clauswhere, consulta, FRestringir,
      FPregTodo, FFormatoFecha);
  // Leaving here comes before either query method closes the dataset, so a cancelled dialog keeps
  // the current rows and SQL.
  if (!acepto) {
    return;
  }
  // One additional criterion or status letter is enough to need the contract and employee tables,
  // hence the joined statement.
  if (FFiltros.FBoFiltroAdicionalContr || FFiltros.FBoFiltroAdicionalEmple ||
      !FFiltros.FStValorIndicador.isEmpty()) {
    ZqueryJoin(consulta);
  } else {
    Zquery(consulta);
  }
}

void TZVDBQbe::Zquery(const QString& pStConsulta) {
  if (FDataSet == nullptr) {
    return;
  }
  ArmarZquery(pStConsulta);
  AbrirProtegido();
}

void TZVDBQbe::ArmarZquery(const QString& pStConsulta) {
  if (FDataSet == nullptr) {
    return;
  }
  // The order matters from here on: close, restore the captured SQL, analyse it, add the company
  // condition, let the owner set parameters, then append the criteria.
  Dataset()->Close();
  auto* cds = qobject_cast<data::ClientDataSet*>(Dataset());
  if (cds != nullptr) {
    cds->SetCommandText(QString());
    cds->SetCommandText(TextoDe(FSQLOrig));
  }
  // Must follow the restore, because AnalizarSQL reads the command text and would otherwise see
  // the previous search's criteria.
  if (FRefrescar) {
    AnalizarSQL();
  }
  if (cds != nullptr) {
    const QString empresa = CondicionEmpresa(FCodEmpr, FTag, FAnalisis);
    if (!empresa.isEmpty()) {
      // trimmed() drops the final line break and nothing is put in its place, so the appended
      // condition has to bring its own leading space. The same goes for pStConsulta below.
      cds->SetCommandText(cds->CommandText().trimmed() + empresa);
    }
  }
  if (FOnSetupParametros) {
    FOnSetupParametros();
  }
  if (cds != nullptr) {
    cds->SetCommandText(cds->CommandText().trimmed() + pStConsulta);
  }
}

void TZVDBQbe::ZqueryJoin(const QString& pStConsulta) {
  if (FDataSet == nullptr) {
    return;
  }
  gStDriver = QStringLiteral("MSSQL");
  Dataset()->Close();
  auto* cds = qobject_cast<data::ClientDataSet*>(Dataset());
  if (cds != nullptr) {
    cds->SetCommandText(QString());
  }
  const QString sqlOrig = TextoDe(FSQLOrig);
  // The command text is empty by now: the captured SQL is what describes the tables.
  if (FRefrescar) {
    AnalizarTextoSQL(sqlOrig, FAnalisis);
  }
  if (cds != nullptr) {
    TEntradaJoin entrada;
    entrada.SQLOrig = sqlOrig;
    entrada.GStTabEmpr = FAnalisis.GStTabEmpr;
    entrada.FCodEmpr = FCodEmpr;
    entrada.FBoFiltroAdicionalContr = FFiltros.FBoFiltroAdicionalContr;
    entrada.FBoFiltroAdicionalEmple = FFiltros.FBoFiltroAdicionalEmple;
    entrada.Valores = FFiltros.Valores;
    entrada.FStValorIndicador = FFiltros.FStValorIndicador;
    entrada.Campos = gArCampos;
    entrada.TieneCampoCodEmpr = Dataset()->FindField(QStringLiteral("COD_EMPR")) != nullptr;
    entrada.Consulta = pStConsulta;
    const QString texto = ArmarSQLJoin(entrada);
    // Runs after the statement is built and before it is stored, so a command text set by the
    // handler is replaced here. In ArmarZquery, by contrast, the criteria are appended to whatever
    // the handler leaves.
    if (FOnSetupParametros) {
      FOnSetupParametros();
    }
    cds->SetCommandText(texto);
  } else if (FOnSetupParametros) {
    FOnSetupParametros();
  }
  AbrirProtegido();
}

// Expects a dataset; both callers return early without one.
void TZVDBQbe::AbrirProtegido() {
  try {
    Dataset()->Open();
  } catch (const Exception& error) {
    // Other kinds of error pass through unchanged. A database error is raised again with the full
    // statement attached, and MensajeError keeps that text for the owner.
    if (error.Kind() != ErrorKind::Database) {
      throw;
    }
    const auto* cds = qobject_cast<data::ClientDataSet*>(Dataset());
    FMensajeError = error.Message() + QStringLiteral("\rCriterio de Busqueda :\r") +
                    (cds != nullptr ? cds->CommandText() : QString());
    throw Exception(FMensajeError);
  }
}

}  // namespace orvane
