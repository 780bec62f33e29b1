/*
 * Shows a list of values from a query and returns the chosen row's columns as texts. One shared
 * dialog serves successive uses: CapturarDesdeCampo hands a picker's settings to EjecutarCaptura,
 * which resets the state, prepares the query and runs the dialog. The real query starts in
 * FormShow, once the window is visible. Accepting or double-clicking gathers the values in
 * FValores, and EjecutarCaptura copies them to the caller after the dialog closes.
 * FCambiandoBusqueda marks changes the code itself makes to the search boxes, so that they start
 * no search.
 */
#include "forms/TCaptura.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/TOrvaneDBgrid.h"
#include "components/TZNavegador.h"
#include "components/TZPField.h"
#include "components/TZvCmbCodigo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/reconcile_dialog.h"
#include "qbe/TZQBE.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {

// The QPointer turns null when the dialog is destroyed elsewhere, and Instancia then makes a new
// one.
QPointer<TCaptura>& InstanciaGuardada() {
  static QPointer<TCaptura> instancia;
  return instancia;
}

// The picker of the current use.
QPointer<TZPField>& LupaActual() {
  static QPointer<TZPField> lupa;
  return lupa;
}

// Runs an action from a Qt handler and passes a std::exception to the application's handler, since
// exceptions must not travel through Qt's event loop.
void Proteger(const std::function<void()>& accion) {
  try {
    accion();
  } catch (const std::exception& error) {
    ui::Application::Instance().HandleException(error);
  }
}

QLabel* Etiqueta(const QString& texto, QWidget* amigo, QWidget* parent) {
  auto* label = new QLabel(texto, parent);
  // The buddy gets the focus when the label's & shortcut is pressed; the accessible name is the
  // same text without the &.
  label->setBuddy(amigo);
  amigo->setAccessibleName(QString(texto).remove(QLatin1Char('&')));
  return label;
}

}  // namespace

void InstalarDialogosEstandar() {
  TZQBE::Instalar();
  SetReconcileErrorDialog(
      [](data::DataSet* dataSet, data::ReconcileError& error, data::UpdateKind updateKind) {
        return ui::ShowReconcileErrorDialog(dataSet, error, updateKind);
      });
}

TCaptura& TCaptura::Instancia() {
  if (InstanciaGuardada().isNull()) InstanciaGuardada() = new TCaptura();
  return *InstanciaGuardada();
}

// Replaces the shared dialog without deleting the previous one.
void TCaptura::SetInstancia(TCaptura* captura) { InstanciaGuardada() = captura; }

TCaptura::TCaptura(QWidget* parent) : QDialog(parent) {
  // A static local runs the installation once per process, when the first dialog is built.
  static const bool instalados = (InstalarDialogosEstandar(), true);
  (void)instalados;
  setObjectName(QStringLiteral("Captura"));
  // With CustomizeWindowHint only the listed hints apply, so the title bar is asked for without a
  // close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral(" Lista de Valores "));
  resize(721, 409);

  FCdsTmp = new VClientDataSet(this);
  FCdsTmp->SetName(QStringLiteral("CdsTmp"));
  FCdsTmp->SetProviderName(QStringLiteral("DtsPTemporal"));
  FCdsTmp->SetAfterOpen([this](data::DataSet*) { CdsTmpAfterOpen(); });
  FDatos1 = new data::DataSource(this);
  FDatos1->setObjectName(QStringLiteral("Datos1"));
  FDatos1->SetDataSet(FCdsTmp);
  // Both events refresh the Aceptar button, as moving through the data and opening or closing it
  // can each change whether there is a row to accept.
  FDatos1->SetOnDataChange([this](data::DataSource*, data::Field*) { ActualizarAceptar(); });
  FDatos1->SetOnStateChange([this](data::DataSource*) { ActualizarAceptar(); });

  // Search row.
  FCmbCampos = new TZvCmbCodigo(this);
  FCmbCampos->setObjectName(QStringLiteral("CmbCampos"));
  FCmbCampos->setMaxVisibleItems(15);
  FCmbCampos->setMinimumWidth(160);
  FCmbCampos->SetOnClick([this](QObject*) { CmbCamposClick(); });
  FLabel3 = Etiqueta(QStringLiteral("&Campo"), FCmbCampos, this);
  FEdtBusqueda = new QLineEdit(this);
  FEdtBusqueda->setObjectName(QStringLiteral("edtBusqueda"));
  // The filter lets eventFilter note the text before a key changes it, which edtBusquedaChange
  // needs to undo bad input.
  FEdtBusqueda->installEventFilter(this);
  connect(FEdtBusqueda, &QLineEdit::textChanged, this, &TCaptura::edtBusquedaChange);
  FLabel4 = Etiqueta(QStringLiteral("Busqueda &Incremental"), FEdtBusqueda, this);
  FEdtValor = new QLineEdit(this);
  FEdtValor->setObjectName(QStringLiteral("edtValor"));
  FLabel5 = Etiqueta(QStringLiteral("Busqueda por &Valor"), FEdtValor, this);
  FSpeedButton1 = new QToolButton(this);
  FSpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  FSpeedButton1->setAutoRaise(true);
  FSpeedButton1->setFixedSize(28, 28);
  FSpeedButton1->setIcon(recursos::Glyph(QStringLiteral("ZPFIELD")));
  FSpeedButton1->setIconSize(QSize(18, 18));
  FSpeedButton1->setToolTip(QStringLiteral("Buscar el valor"));
  FSpeedButton1->setAccessibleName(QStringLiteral("Buscar el valor"));
  connect(FSpeedButton1, &QToolButton::clicked, this,
          [this] { Proteger([this] { SpeedButton1Click(); }); });
  // Enter in the value box searches instead of accepting the dialog.
  connect(FEdtValor, &QLineEdit::returnPressed, this,
          [this] { Proteger([this] { SpeedButton1Click(); }); });

  // The grid and its navigator.
  FDBGrid1 = new TOrvaneDBgrid(this);
  FDBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  FDBGrid1->setAccessibleName(QStringLiteral("Registros"));
  FDBGrid1->SetReadOnly(true);
  FDBGrid1->SetOption(ui::GridOption::AlwaysShowEditor, false);
  FDBGrid1->SetColorFilaA(Qt::white);
  FDBGrid1->SetColorFilaB(TOrvaneDBgrid::ColorInfoBk());
  FDBGrid1->SetDataSource(FDatos1);
  FDBGrid1->SetOnDblClick([this](ui::DataGrid*) { DBGrid1DblClick(); });
  FZNavegador1 = new TZNavegador(this);
  FZNavegador1->setObjectName(QStringLiteral("ZNavegador1"));
  FZNavegador1->SetDataSource(FDatos1);
  FZNavegador1->SetVisibleButtons({ui::NavigateBtn::First, ui::NavigateBtn::Prior,
                                   ui::NavigateBtn::Next, ui::NavigateBtn::Last});
  FZNavegador1->setFixedSize(24 * 4, 18);

  // Panel2: the buttons.
  FBitBtnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  FBitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
  // Enter accepts the dialog; the Cancelar and Ayuda buttons switch autoDefault off so that they
  // do not take Enter over when focused.
  FBitBtnAceptar->setDefault(true);
  FBitBtnAceptar->setIcon(recursos::Glyph(QStringLiteral("dbn_APLICAR")));
  connect(FBitBtnAceptar, &QPushButton::clicked, this, [this] {
    Proteger([this] { BitBtnAceptarClick(); });
    accept();
  });
  FBitBtn2 = new QPushButton(QStringLiteral("Cancelar"), this);
  FBitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  FBitBtn2->setAutoDefault(false);
  FBitBtn2->setIcon(recursos::Glyph(QStringLiteral("dbn_CANCELAR")));
  connect(FBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  FZVDBQbe1 = new TZVDBQbe(this);
  FZVDBQbe1->setObjectName(QStringLiteral("ZVDBQbe1"));
  FZVDBQbe1->setText(QStringLiteral("&Query     "));
  FZVDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FZVDBQbe1->setToolTip(QStringLiteral("Query By Example"));
  FZVDBQbe1->setAccessibleName(QStringLiteral("Query By Example"));
  FZVDBQbe1->SetRefrescar(true);
  FZVDBQbe1->SetSQLUpperCase(true);
  FZVDBQbe1->SetPermiteFiltro(false);
  FZVDBQbe1->SetOwner(this);
  FZVDBQbe1->setMinimumHeight(28);
  FZVDBQbe1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FBitBtn3 = new QPushButton(QStringLiteral("Ayuda"), this);
  FBitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  FBitBtn3->setAutoDefault(false);
  FBitBtn3->setIcon(recursos::Glyph(QStringLiteral("AYUDA")));

  // The second panel: notice, version, logo.
  FLblAviso = new QLabel(
      QStringLiteral("Elija un registro y pulse Aceptar, o haga doble clic sobre él."), this);
  FLblAviso->setObjectName(QStringLiteral("LblAviso"));
  FLblAviso->setWordWrap(true);
  FLblVersion = new QLabel(this);
  FLblVersion->setObjectName(QStringLiteral("LblVersion"));
  FLblNmVersion = new QLabel(QStringLiteral("by Miravel"), this);
  FLblNmVersion->setObjectName(QStringLiteral("LblNmVersion"));
  FImgOrvane = new QLabel(this);
  FImgOrvane->setObjectName(QStringLiteral("ImgOrvane"));
  FImgOrvane->setToolTip(QStringLiteral("Acerca de Orvane"));
  FImgOrvane->setAccessibleName(QStringLiteral("Acerca de Orvane"));
  FImgOrvane->setPixmap(
      recursos::Bitmap(QStringLiteral("LOGO"), QSize(96, 32), devicePixelRatioF()));
  FImgOrvane->setFixedSize(96, 32);

  auto* busqueda = new QGridLayout;
  busqueda->addWidget(FLabel3, 0, 0);
  busqueda->addWidget(FLabel4, 0, 1);
  busqueda->addWidget(FLabel5, 0, 2, 1, 2);
  busqueda->addWidget(FCmbCampos, 1, 0);
  busqueda->addWidget(FEdtBusqueda, 1, 1);
  busqueda->addWidget(FEdtValor, 1, 2);
  busqueda->addWidget(FSpeedButton1, 1, 3);
  busqueda->setColumnStretch(0, 2);
  busqueda->setColumnStretch(1, 3);
  busqueda->setColumnStretch(2, 3);

  auto* izquierda = new QVBoxLayout;
  izquierda->addLayout(busqueda);
  izquierda->addWidget(FDBGrid1, 1);
  izquierda->addWidget(FZNavegador1, 0, Qt::AlignLeft);

  auto* panel2 = new QVBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{FBitBtnAceptar, FBitBtn2, FZVDBQbe1, FBitBtn3}) {
    panel2->addWidget(w);
  }
  panel2->addStretch(1);

  auto* arriba = new QHBoxLayout;
  arriba->addLayout(izquierda, 1);
  arriba->addLayout(panel2);

  auto* version = new QVBoxLayout;
  version->addWidget(FLblVersion);
  version->addWidget(FLblNmVersion);
  auto* abajo = new QHBoxLayout;
  abajo->addWidget(FLblAviso, 1);
  abajo->addLayout(version);
  abajo->addWidget(FImgOrvane);

  auto* todo = new QVBoxLayout(this);
  todo->setContentsMargins(8, 8, 8, 6);
  todo->addLayout(arriba, 1);
  todo->addLayout(abajo);

  // Each call places its second widget after its first, so the calls form a chain and must stay in
  // this order.
  setTabOrder(FCmbCampos, FEdtBusqueda);
  setTabOrder(FEdtBusqueda, FEdtValor);
  setTabOrder(FEdtValor, FSpeedButton1);
  setTabOrder(FSpeedButton1, FDBGrid1);
  setTabOrder(FDBGrid1, FZNavegador1->Button(ui::NavigateBtn::First));
  setTabOrder(FZNavegador1->Button(ui::NavigateBtn::Last), FBitBtnAceptar);
  setTabOrder(FBitBtnAceptar, FBitBtn2);
  setTabOrder(FBitBtn2, FZVDBQbe1);
  setTabOrder(FZVDBQbe1, FBitBtn3);
  FZVDBQbe1->setFocusPolicy(Qt::StrongFocus);
  // The dataset is still closed here, so Aceptar starts disabled.
  ActualizarAceptar();
}

TCaptura::~TCaptura() {
  // Another dialog may have been registered through SetInstancia, so the pointer is cleared only
  // if it is this one.
  if (InstanciaGuardada() == this) InstanciaGuardada() = nullptr;
}

bool TCaptura::EjecutarCaptura(rpc::DcomConnection* conexion, const QStringList& sql,
                               const QStringList& columnas, const QString& titulo,
                               const QStringList& titulos, QStringList& valores) {
  // The dialog is reused, and BitBtnAceptarClick appends to FValores, so values left from the last
  // use would be returned again.
  FAceptadoDobleClick = false;
  FValores.clear();
  FVariables.clear();
  FDestino.clear();
  FDataSet = nullptr;
  FVariables = columnas;
  setWindowTitle(titulo);

  // Closed before the server and the command text change, because both belong to the next opening.
  FCdsTmp->Close();
  FCdsTmp->SetRemoteServer(conexion);
  FCdsTmp->SetCommandText(QString());
  FCdsTmp->SetCommandText(sql.join(QStringLiteral("\r\n")));
  FZVDBQbe1->SetDataset(FCdsTmp);
  FTitulos = titulos;

  int tag = 0;
  for (const QString& linea : sql) {
    // The tag says whether the query already has a condition: 1 means that more are joined with
    // AND, 0 that they need their own WHERE. It is a plain text search, so a WHERE inside a
    // subquery or as part of a name counts too.
    if (linea.toUpper().contains(QStringLiteral("WHERE"))) {
      tag = 1;
      break;
    }
  }
  FZVDBQbe1->SetTag(tag);

  rtl::FormatSettings& formatos = rtl::CurrentFormatSettings();
  // An empty date format is filled in the current settings themselves, so the default stays in
  // force after this dialog.
  if (formatos.ShortDateFormat.trimmed().isEmpty()) {
    formatos.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
  }
  FZVDBQbe1->SetFormatoFecha(formatos.ShortDateFormat.trimmed());

  FZVDBQbe1->SetRefrescar(true);
  FZVDBQbe1->Inicializar(false);
  // Closes the dataset on every way out, including an exception from the query or the dialog. The
  // values are safe from this, as they were already copied as texts.
  struct Cerrar {
    VClientDataSet* ds;
    ~Cerrar() { ds->Close(); }
  } cerrar{FCdsTmp};
  // A condition that is never true asks for the columns without rows. "SELECT A FROM T WHERE B=1"
  // gets " AND 1=0", and the same query without its condition gets " WHERE 1=0".
  FZVDBQbe1->Zquery(tag == 1 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));

  FDBGrid1->setEnabled(true);
  // Blocks until the dialog closes; the queued FormShow runs inside this call.
  const int resultado = exec();

  // When nothing was chosen, the caller's list keeps its earlier values.
  if (!FValores.isEmpty()) {
    valores.clear();
    valores << FValores;
  }
  // A double click closes the dialog through reject, so its own flag has to count as acceptance.
  return resultado == QDialog::Accepted || FAceptadoDobleClick;
}

void TCaptura::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list or the selection dialog comes once the window is on the screen.
  QMetaObject::invokeMethod(
      this, [this] { Proteger([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TCaptura::FormShow() {
  FZVDBQbe1->setAutoRaise(false);
  const QDate hoy = QDate::currentDate();
  // The version text comes from today's date: in 2025 it reads "Versión 25.0 2025".
  FLblVersion->setText(QStringLiteral("Versión ") + hoy.toString(QStringLiteral("yy")) +
                       QStringLiteral(".0 ") + hoy.toString(QStringLiteral("yyyy")));
  // Either lists the rows at once or presses the query button for the user, so that conditions
  // come first.
  if (FBoAbrir) {
    FZVDBQbe1->Zquery(QString());
  } else {
    FZVDBQbe1->Click();
  }
  FCmbCampos->clear();
  QStringList codigos, items;
  // Read after the query, since the fields come from the open dataset. The codes keep the field
  // names, which edtBusquedaChange searches by, while the items show the titles.
  for (const data::Field* field : FCdsTmp->Fields()) {
    codigos << field->FieldName();
    const int i = int(codigos.size()) - 1;
    // Titles pair with columns by position; a column beyond the last title shows its field name.
    items << (!FTitulos.isEmpty() && i < FTitulos.size() ? FTitulos.at(i) : field->FieldName());
  }
  FCmbCampos->SetCodigos(codigos);
  FCmbCampos->SetItems(items);
  FCmbCampos->SetItemIndex(items.isEmpty() ? -1 : 0);
  FCambiandoBusqueda = true;
  FEdtBusqueda->clear();
  FEdtValor->clear();
  FCambiandoBusqueda = false;
  FDBGrid1->setFocus();
}

void TCaptura::CdsTmpAfterOpen() {
  // A list of titles of the wrong length is reported and none of it is applied. An empty list is
  // allowed and leaves the labels alone.
  if (!FTitulos.isEmpty() && FTitulos.size() != FCdsTmp->FieldCount()) {
    ui::Dialogs::Current().ShowMessage(
        QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
  } else {
    for (int i = 0; i < FTitulos.size(); ++i) {
      FCdsTmp->Fields()[size_t(i)]->SetDisplayLabel(FTitulos.at(i));
    }
  }
  // Comes after the labels are set, so that the grid is laid out with them.
  FDBGrid1->LayoutColumns();
  ActualizarAceptar();
}

void TCaptura::ActualizarAceptar() {
  // Accepting reads the current row, so it needs an open dataset with at least one.
  FBitBtnAceptar->setEnabled(FCdsTmp->Active() && !FCdsTmp->IsEmpty());
}

bool TCaptura::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdtBusqueda && event->type() == QEvent::KeyPress) {
    // The filter sees the key before the box does, so this is still the text without the new
    // character.
    FTextoAnterior = FEdtBusqueda->text();
  }
  return QDialog::eventFilter(watched, event);
}

void TCaptura::edtBusquedaChange(const QString& texto) {
  // Does nothing for the code's own changes, for an empty text, or while there is no data to
  // search.
  if (FCambiandoBusqueda || texto.isEmpty() || !FCdsTmp->Active()) return;
  data::Field* field = FCdsTmp->FindField(FCmbCampos->CodigoActual());
  if (field == nullptr) return;
  // The text must read as the kind of value the field holds now.
  Variant valor(texto);
  const Variant actual = field->Value();
  bool convierte = true;
  // The column's type is tested too, so that a numeric column still counts as one when its current
  // value is null.
  if (actual.IsNumeric() || data::IsNumericType(field->DataType())) {
    double numero = 0;
    convierte = rtl::TryStrToFloat(texto, &numero);
  } else if (actual.IsDate()) {
    rtl::DateTime fecha;
    convierte = rtl::TryStrToDate(texto, &fecha);
  }
  if (!convierte) {
    // Puts the last good text back: with "12" in a numeric column, typing "a" gives "12a", which
    // is no number, and the box returns to "12". The flag stops setText from starting the check
    // again.
    FCambiandoBusqueda = true;
    FEdtBusqueda->setText(FTextoAnterior);
    FEdtValor->clear();
    FCambiandoBusqueda = false;
    return;
  }
  // Finds values that begin with the text, whatever their case, which is what makes the search
  // incremental.
  FCdsTmp->Locate(field->FieldName(), valor,
                  data::LocateOption::CaseInsensitive | data::LocateOption::PartialKey);
}

void TCaptura::SpeedButton1Click() {
  // No key press passes through the filter here, so the text to return to is saved by hand.
  FTextoAnterior = FEdtBusqueda->text();
  // Changing the search box fires textChanged, and edtBusquedaChange then does the checking and
  // the search.
  FEdtBusqueda->setText(FEdtValor->text());
}

void TCaptura::CmbCamposClick() {
  // The texts belonged to the column chosen before, so both boxes are emptied without searching.
  FCambiandoBusqueda = true;
  FEdtBusqueda->clear();
  FEdtValor->clear();
  FCambiandoBusqueda = false;
}

void TCaptura::BitBtnAceptarClick() {
  for (int i = 0; i < FVariables.size(); ++i) {
    const QString nombre = FVariables.at(i).toUpper().trimmed();
    if (nombre.isEmpty()) {
      ui::Dialogs::Current().ShowMessage(QStringLiteral("[Error en VARIABLES][Linea (") +
                                         QString::number(i + 1) + QStringLiteral(") vacia ]"));
      return;
    }
    FVariables[i] = nombre;
    // Adds one text per variable, in the order of FVariables, so the caller can match values to
    // names by position.
    FValores << FCdsTmp->FieldByName(nombre)->AsString();
  }
}

void TCaptura::DBGrid1DblClick() {
  if (!FCdsTmp->Active() || FCdsTmp->IsEmpty()) return;
  Proteger([this] { BitBtnAceptarClick(); });
  // reject only ends the dialog's loop once this handler has returned, so the flag set after it is
  // in place when EjecutarCaptura reads it.
  reject();
  FAceptadoDobleClick = true;
}

bool CapturarDesdeCampo(TZPField* picker) {
  TCaptura& captura = TCaptura::Instancia();
  // A picker with Tag 0 lists its rows at once; any other Tag opens the query conditions first.
  captura.FBoAbrir = picker->Tag() == 0;
  LupaActual() = picker;
  // The picker's own list of values is passed by reference, so an accepted choice is written
  // straight into it.
  return captura.EjecutarCaptura(picker->Servidor(), picker->SQL(), picker->Variables(),
                                 picker->Titulo(), picker->Titulos(), picker->Valores());
}

}  // namespace orvane
