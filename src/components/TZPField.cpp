/*
 * Checks the value of a field against a server query on behalf of the lookup button tied to it.
 * Conectar_Eventos goes through the forms, numbers the validating buttons from 1 in a process-wide
 * table and writes each number into the tag of the button's first destination field. That field's
 * validation then arrives at the static ValidarCampo, which finds the button by the tag and lets
 * Validar run the query. The handlers the field had before are kept in the button and called after
 * a successful check.
 */
#include "components/TZPField.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/rpc/dcom_connection.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "remote/VClientDataSet.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {

struct Conexiones {
  // Slot 0 stays empty, so a button's number is its index and a field with tag 0 leads to no
  // button.
  TZPField* tabla[TZPField::kMaximoLupas + 1] = {};
  int cantidad = 0;
  TZPField::TTerminar terminar;
};

Conexiones& Estado() {
  static Conexiones estado;
  return estado;
}

// A handler set by SetTerminarAplicacion takes precedence. QCoreApplication::exit only asks the
// event loop to end and then returns, so callers must return by themselves.
void Terminar() {
  if (Estado().terminar) {
    Estado().terminar();
  } else if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::exit(EXIT_FAILURE);
  } else {
    std::exit(EXIT_FAILURE);
  }
}

// The validation dataset that every picker shares, on the picker's server.
VClientDataSet& DataSetValidacion() {
  static VClientDataSet* dataSet = [] {
    auto* ds = new VClientDataSet(QCoreApplication::instance());
    ds->SetName(QStringLiteral("CdsZPField"));
    ds->SetProviderName(QStringLiteral("DtsPTemporal"));
    ds->SetAutoApply(false);
    return ds;
  }();
  return *dataSet;
}

const QString kParametro = QStringLiteral("ZPVALOR");

}  // namespace

TZPField::TZPField(QWidget* parent)
    : QToolButton(parent), FTitulo(QStringLiteral(" Lista de Valores ")) {
  setIcon(recursos::Glyph(QStringLiteral("ZPFIELD")));
  setIconSize(QSize(16, 16));
  setAutoRaise(true);
  resize(24, 21);
  setToolTip(QStringLiteral("Lista de Valores"));
  setAccessibleName(QStringLiteral("Lista de Valores"));
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Exceptions are stopped here because Qt does not support them leaving a slot through its
    // event loop.
    try {
      if (FOnClick) FOnClick(this);
    } catch (const std::exception& error) {
      ui::Application::Instance().HandleException(error);
    }
  });
}

TZPField::~TZPField() {
  Conexiones& estado = Estado();
  // The slot is emptied but not reused and the count stays, so the numbers in the other fields'
  // tags remain right.
  for (TZPField*& lupa : estado.tabla) {
    if (lupa == this) lupa = nullptr;
  }
}

void TZPField::SetServidor(rpc::DcomConnection* servidor) {
  if (FSERVIDOR != servidor) FSERVIDOR = servidor;
}

void TZPField::Inicializar() {
  FSQL.clear();
  Fvalores.clear();
  Fvariables.clear();
  FDestino.clear();
  FTitulos.clear();
}

void TZPField::Error(const QString& texto) const {
  ui::Dialogs::Current().MessageBox(nullptr, texto, ui::Application::Instance().Title(),
                                    ui::MessageIcon::Error);
}

// Stops at the first problem with one message. The dataset is checked before the destination
// fields are looked up in it, and the lists must be of equal length and not empty, since
// Conectar_Eventos and Validar use their first entries.
bool TZPField::VerificarParametros() {
  const QString n = Name();
  if (FDataBase.trimmed().isEmpty()) {
    Error(QStringLiteral(" Error pendiente definir nombre de base de datos en [") + n +
          QStringLiteral("]"));
    return false;
  }
  if (FDataSet == nullptr) {
    Error(QStringLiteral(" Error pendiente definir query destino en [") + n + QStringLiteral("]"));
    return false;
  }
  if (Fvariables.size() != FDestino.size()) {
    Error(QStringLiteral(" Error en parametrización de componente [") + n +
          QStringLiteral("] número de campos en variables y destino deben ser iguales "));
    return false;
  }
  if (Fvariables.isEmpty()) {
    Error(QStringLiteral(" Error en parametrización de componente [") + n +
          QStringLiteral("] campos en variables y destino no definidos "));
    return false;
  }
  for (const QString& destino : FDestino) {
    if (FDataSet->FindField(destino.trimmed()) == nullptr) {
      Error(QStringLiteral(" Error en parametrización de componente [") + n +
            QStringLiteral("] \r el campo [") + destino.trimmed() +
            QStringLiteral("] no fue encontrado en query [") + FDataSet->Name() +
            QStringLiteral("]"));
      return false;
    }
  }
  if (FAliasField.trimmed().contains(QLatin1Char('.'))) {
    Error(QStringLiteral(" Error en parametrización de componente [") + n +
          QStringLiteral("] \r caracter [.] no valido en propiedad [AliasName] "));
    return false;
  }
  return true;
}

void TZPField::SetTerminarAplicacion(TTerminar terminar) {
  Estado().terminar = std::move(terminar);
}

TZPField* TZPField::Conectado(int numero) {
  if (numero < 1 || numero > kMaximoLupas) return nullptr;
  return Estado().tabla[numero];
}

int TZPField::CantidadConectados() { return Estado().cantidad; }

void TZPField::Conectar_Eventos() {
  Conexiones& estado = Estado();
  estado.cantidad = 0;
  for (TZPField*& lupa : estado.tabla) lupa = nullptr;
  for (QWidget* forma : QApplication::topLevelWidgets()) {
    for (TZPField* lupa : forma->findChildren<TZPField*>()) {
      if (!lupa->Validate()) continue;
      if (!lupa->VerificarParametros()) {
        Terminar();
        return;
      }
      // Raised before the table is written, so a number past the limit is never used as an index.
      // The limit in the message is plain text and has to follow kMaximoLupas.
      if (++estado.cantidad > kMaximoLupas) {
        lupa->Error(
            QStringLiteral(" Error se ha superado el máximo número \r de componentes lupa "
                           "por aplicación [30]"));
        Terminar();
        return;
      }
      data::Field* field = lupa->DataSet()->FieldByName(lupa->Destino().first().trimmed());
      // Both handlers are saved before they are replaced. OnChange is emptied because
      // LlamarManejadores calls the saved one after the check; left on the field, it could run
      // twice.
      lupa->FOnValidate = field->OnValidate();
      lupa->FOnChange = field->OnChange();
      field->SetTag(estado.cantidad);
      field->SetOnChange(nullptr);
      field->SetOnValidate(&TZPField::ValidarCampo);
      estado.tabla[estado.cantidad] = lupa;
    }
  }
}

void TZPField::LlamarManejadores(data::Field* field) {
  if (FOnValidate) FOnValidate(field);
  if (FOnChange) FOnChange(field);
}

void TZPField::ValidarCampo(data::Field* field) {
  const qintptr tag = field->Tag();
  // Tag 1004 leads to button 4, so button numbers must stay below 1000.
  if (tag >= 1000) {
    // A raised tag suspends the lookup check; the field's own handlers still run.
    if (TZPField* lupa = Conectado(int(tag - 1000))) lupa->LlamarManejadores(field);
    return;
  }
  TZPField* lupa = Conectado(int(tag));
  if (lupa == nullptr) return;
  lupa->Validar(field);
}

void TZPField::Validar(data::Field* field) {
  // Null needs no lookup: it is accepted without a query, and the handlers still run.
  if (field->IsNull()) {
    FLookupValue.clear();
    LlamarManejadores(field);
    return;
  }
  // Runs before the condition goes in, so the caller can still set the query's text and settings
  // here.
  if (FAssignSQL) FAssignSQL(this);
  QString clave = Fvariables.value(0).trimmed();
  if (!FAliasField.trimmed().isEmpty()) clave = FAliasField.trimmed() + QLatin1Char('.') + clave;
  // With alias "A" and first variable "COD" this reads "A.COD = :ZPVALOR"; the value itself
  // travels as a parameter.
  const QString condicion =
      QLatin1Char(' ') + clave + QStringLiteral(" = :") + kParametro + QLatin1Char(' ');
  bool insertada = false;
  for (QString& linea : FSQL) {
    const int donde = int(linea.toUpper().indexOf(QStringLiteral("WHERE")));
    if (donde >= 0) {
      // The condition goes right after the first WHERE, 5 characters long, and ahead of the
      // existing ones: "WHERE X = 1" becomes "WHERE COD = :ZPVALOR and X = 1", spacing aside.
      linea.insert(donde + 5, condicion + QStringLiteral(" and "));
      insertada = true;
      break;
    }
  }
  if (!insertada) FSQL.append(QStringLiteral("WHERE ") + condicion);

  VClientDataSet& ds = DataSetValidacion();
  // Closes the shared dataset on every way out, including the exceptions thrown below.
  struct Cerrar {
    VClientDataSet& ds;
    ~Cerrar() { ds.Close(); }
  } cerrar{ds};
  ds.Close();
  ds.SetRemoteServer(FSERVIDOR);
  ds.SetCommandText(FSQL.join(QStringLiteral("\r\n")));
  ds.Params().Clear();
  const data::FieldType tipo = field->DataType();
  // Dates and times are sent as text, in the form AsString gives them; other types that are not
  // text keep their own.
  const bool comoTexto = data::IsTextType(tipo) || tipo == data::FieldType::Date ||
                         tipo == data::FieldType::Time || tipo == data::FieldType::DateTime;
  data::Param& parametro = ds.Params().CreateParam(comoTexto ? data::FieldType::String : tipo,
                                                   kParametro, data::ParamType::Input);
  if (comoTexto) {
    parametro.SetAsString(field->AsString());
  } else {
    parametro.SetValue(field->Value());
  }
  ds.Open();
  ds.First();
  if (ds.IsEmpty()) {
    Error(QStringLiteral(" Valor para campo [") + field->DisplayLabel() +
          QStringLiteral("] no valido "));
    if (FAbort) throw AbortError();  // the typed value is refused; the field keeps its old one
    // The refused value gives way to null. Raising here would put the typed value back, so the
    // write ends quietly with the field cleared.
    field->Clear();
    return;
  }
  if (!FLookupField.isEmpty()) {
    // The lookup value comes from the first row found. A missing column is reported, but the typed
    // value still counts as valid.
    if (data::Field* columna = ds.FindField(FLookupField)) {
      FLookupValue = columna->AsString();
    } else {
      Error(QStringLiteral(" Error de parametrización de componente [") + Name() +
            QStringLiteral("] campo LookUpField [") + FLookupField +
            QStringLiteral("] no encontrado en query de consulta "));
    }
  } else {
    FLookupValue.clear();
  }
  // Called last, so that the handlers find FLookupValue already set for the new value.
  LlamarManejadores(field);
}

}  // namespace orvane
