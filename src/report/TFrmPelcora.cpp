/*
 * Runs the window where the user picks an accounting type, a period, a layout and an output, and
 * requests the report. The selection button validates and binds the filter, its rows fill the
 * grid, and the accept button sends that selection to the server. Editing the code or a date
 * closes the dataset, so accepting works only on rows that match the texts. Around this, a
 * replaceable remote process switches between the records and progress pages as it starts and
 * ends. Controls are built in the constructor; default dates and the process wait for the first
 * show.
 */
#include "report/TFrmPelcora.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "components/TOrvaneDBgrid.h"
#include "components/TZPField.h"
#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "diagnostics/FrameworkUtilities.h"
#include "diagnostics/TnxDevLog.h"
#include "forms/TCaptura.h"
#include "module/SessionContext.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "process/TnxProcesoClient.h"
#include "process/UEstProc.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "report/ReporteCostos.h"
#include "report/TDtmPelcora.h"

namespace orvane {

namespace {

const char kCaption[] = "Nómina - Reporte de Costos y Gastos";
const char kTituloForma[] = "Reporte de Costos y Gastos";

// The remote-process client, as the window uses it.
class ProcesoCliente : public ProcesoVentana {
 public:
  // The window is handed to the client as its owner, yet this wrapper deletes the client as well.
  // The QPointer settles the two: it turns null if the client is destroyed elsewhere first, and
  // deleting null does nothing.
  explicit ProcesoCliente(TFrmPelcora* forma)
      : FCliente(new TnxProcesoClient(forma, forma->DCOMCnction())) {
    FCliente->setObjectName(QStringLiteral("gNxProceso"));
  }
  ~ProcesoCliente() override { delete FCliente.data(); }

  void SetOnBeforeProceso(TNotifyEvent handler) override {
    FCliente->SetOnBeforeProceso(std::move(handler));
  }
  void SetOnTerminate(TnxOnTerminate handler) override {
    FCliente->SetOnTerminate(std::move(handler));
  }
  QString TimeEllapsed() const override { return FCliente->TimeEllapsed(); }
  QString StError() const override { return FCliente->StError(); }
  void GuardarLog(const QString& pStNombProg) override {
    FCliente->nxLog()->GuardarLog(pStNombProg);
  }
  void SetStTituloRpt(const QString& titulo) override { FCliente->SetStTituloRpt(titulo); }
  void ReporteErrores(VClientDataSet* CdsGnEmpre) override {
    FCliente->GenerarReporteErrores(CdsGnEmpre);
  }
  void ActualizarProgreso() override { FCliente->ActualizarEstado(); }
  void CancelarProceso() override { FCliente->SolicitarCancelacion(); }
  TnxProcesoClient* Cliente() const { return FCliente; }

 private:
  QPointer<TnxProcesoClient> FCliente;
};

// Used when no factory is set. The debug menu is configured on the concrete client, before the
// object is handed over as the plain interface, which gives no access to it.
std::unique_ptr<ProcesoVentana> ProcesoPorDefecto(TFrmPelcora* forma) {
  {
    auto proceso = std::make_unique<ProcesoCliente>(forma);
    // The debug menu only where the module's developer works (without the threads item).
    if (InDevelopmentEnvironment()) {
      proceso->Cliente()->ConfigurarMenuDebug(forma->MnMnuPrincipal(), false);
    }
    return std::unique_ptr<ProcesoVentana>(std::move(proceso));
  }
}

// Holding the factory inside a function makes it exist from the first use on, whatever the order
// in which static objects start. All windows share it; while it is empty, ConectarProceso falls
// back to ProcesoPorDefecto.
TFrmPelcora::TFabricaProceso& FabricaProceso() {
  static TFrmPelcora::TFabricaProceso fabrica;
  return fabrica;
}

QLabel* Etiqueta(const QString& texto, QWidget* parent, const char* nombre) {
  auto* l = new QLabel(texto, parent);
  l->setObjectName(QString::fromLatin1(nombre));
  return l;
}

// The events of one control, handed to a function of its window.
class FiltroEventos : public QObject {
 public:
  // When the function returns true the event stops before the control sees it; false lets it go
  // on. The parent owns the filter, so passing the watched control makes both live equally long.
  FiltroEventos(QObject* parent, std::function<bool(QEvent*)> filtro)
      : QObject(parent), FFiltro(std::move(filtro)) {}
  bool eventFilter(QObject*, QEvent* event) override { return FFiltro(event); }

 private:
  std::function<bool(QEvent*)> FFiltro;
};

// The application's tag carries the company number that the queries compare with COD_EMPR.
int Empresa() { return int(ui::Application::Instance().Tag()); }

}  // namespace

// --- GrupoOpciones ---

GrupoOpciones::GrupoOpciones(const QString& titulo, const QStringList& items, int columnas,
                             QWidget* parent)
    : QGroupBox(titulo, parent), FItems(items), FGrupo(new QButtonGroup(this)) {
  auto* rejilla = new QGridLayout(this);
  rejilla->setContentsMargins(8, 4, 8, 4);
  rejilla->setVerticalSpacing(2);
  // Rounds up, then the loop fills downwards, column by column. Five items in three columns take
  // (5 + 3 - 1) / 3 = 2 rows: items 0 and 1 go in the first column, 2 and 3 in the second, 4 in
  // the third. The max avoids a division by zero.
  const int filas = (int(items.size()) + columnas - 1) / std::max(1, columnas);
  for (int i = 0; i < items.size(); ++i) {
    auto* opcion = new QRadioButton(items[i], this);
    opcion->setAccessibleName(items[i].trimmed());
    // The button id is the item's index, which ItemIndex returns and the server receives as the
    // report type.
    FGrupo->addButton(opcion, i);
    rejilla->addWidget(opcion, i % filas, i / filas);
  }
}

int GrupoOpciones::ItemIndex() const { return FGrupo->checkedId(); }

void GrupoOpciones::SetItemIndex(int index) {
  if (QAbstractButton* b = FGrupo->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* actual = FGrupo->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for that moment. This branch runs for an index without a button, such as -1, and leaves the
    // group without a choice.
    FGrupo->setExclusive(false);
    actual->setChecked(false);
    FGrupo->setExclusive(true);
  }
}

QString GrupoOpciones::Texto() const {
  // The item is returned untrimmed, so the blank at the end of the third layout reaches the file
  // name. Without a choice the index is -1 and the text is empty.
  const int i = ItemIndex();
  return i >= 0 && i < FItems.size() ? FItems[i] : QString();
}

ProcesoVentana::~ProcesoVentana() = default;

// --- TFrmPelcora ---

void TFrmPelcora::SetFabricaProceso(TFabricaProceso fabrica) {
  FabricaProceso() = std::move(fabrica);
}

TFrmPelcora::TFrmPelcora(QWidget* parent, TDtmPelcora* dtm) : TFrmFormaProcesos(parent) {
  setObjectName(QStringLiteral("FrmPelcora"));
  setWindowTitle(QString::fromUtf8(kCaption));
  SetTituloForma(QString::fromUtf8(kTituloForma));
  // The module passed in comes first, then the shared one, and last one owned by the window. This
  // has to be settled before ConstruirComponentes, which sets the counter handler on it.
  FDtm = dtm ? dtm : orvane::DtmPelcora;
  if (!FDtm) FDtm = new TDtmPelcora(this);
  FDtm->QryQbe->SetRemoteServer(DCOMCnction());
  ZVDBQbe1()->SetTag(1);
  ConstruirComponentes();
  resize(648, 550);
}

TFrmPelcora::~TFrmPelcora() {
  // The data module may outlive the window: it must not call back into it.
  if (FDtm && FDtm->parent() != this) {
    // The counter handler captures this window, so leaving it set would make the next opening or
    // closing of the dataset write to a destroyed label. A module that is the window's own child
    // skips this, as it goes away with the window.
    FDtm->SetOnNroRegistros({});
    FDtm->QryQbe->SetRemoteServer(nullptr);
  }
  // Ends the process while the window's members still exist, because its hooks capture the window
  // too.
  FNxProceso.reset();
}

void TFrmPelcora::ConstruirComponentes() {
  QWidget* area = AreaTrabajo();
  auto* raiz = new QVBoxLayout(area);
  raiz->setContentsMargins(4, 0, 4, 0);
  raiz->setSpacing(4);

  auto* datos = new QGridLayout();
  datos->setHorizontalSpacing(6);
  datos->setVerticalSpacing(4);
  FLblTipoContabililzacion =
      Etiqueta(QStringLiteral("Tipo Contabilización"), area, "LblTipoContabililzacion");
  FEdtCodigo = new QLineEdit(area);
  FEdtCodigo->setObjectName(QStringLiteral("EdtTipoContabilizacionCodigo"));
  FEdtCodigo->setAccessibleName(QStringLiteral("Código del tipo de contabilización"));
  FEdtCodigo->setFixedWidth(50);
  // Pasted text obeys the same rule as typed keys.
  FEdtCodigo->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FEdtCodigo));
  // The filter sees a key before the edit does, which lets it clear the description on an accepted
  // digit. It also catches the loss of focus, which starts the lookup.
  FEdtCodigo->installEventFilter(
      new FiltroEventos(FEdtCodigo, [this](QEvent* e) { return FiltrarCodigo(e); }));
  FLblTipoContabililzacion->setBuddy(FEdtCodigo);
  FZpfTipoContabilizacion = new TZPField(area);
  FZpfTipoContabilizacion->setObjectName(QStringLiteral("ZpfTipoContabilizacion"));
  FZpfTipoContabilizacion->SetVariables({QStringLiteral("COD_CONT"), QStringLiteral("NOM_CONT")});
  FZpfTipoContabilizacion->SetTitulo(QStringLiteral(" Lista de Tipos de Contabilización"));
  FZpfTipoContabilizacion->SetTitulos({QStringLiteral("Codigo"), QStringLiteral("Nombre")});
  FZpfTipoContabilizacion->SetServidor(DCOMCnction());
  FZpfTipoContabilizacion->SetOnClick(
      [this](QObject*) { Protegido([this] { ZpfTipoContabilizacionClick(); }); });
  FEdtDescripcion = new QLineEdit(area);
  FEdtDescripcion->setObjectName(QStringLiteral("EdtTipoContabilizacionDescripcion"));
  FEdtDescripcion->setAccessibleName(QStringLiteral("Nombre del tipo de contabilización"));
  FEdtDescripcion->setFixedWidth(250);
  FEdtDescripcion->setEnabled(false);
  {
    QPalette p = FEdtDescripcion->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
    // Disabled text is normally drawn faint; here it takes the active colour so that the name
    // stays readable on the grey base.
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
    FEdtDescripcion->setPalette(p);
  }
  datos->addWidget(FLblTipoContabililzacion, 0, 0);
  auto* filaCodigo = new QHBoxLayout();
  filaCodigo->setSpacing(2);
  filaCodigo->addWidget(FEdtCodigo);
  filaCodigo->addWidget(FZpfTipoContabilizacion);
  filaCodigo->addWidget(FEdtDescripcion);
  filaCodigo->addStretch();
  datos->addLayout(filaCodigo, 0, 1, 1, 4);

  // Builds a label, an edit and a calendar button for one date. The edit and the button go out
  // through the references, which are the window's fields. The label takes `columna` and the pair
  // the next one, so 0 and 2 fill columns 0 to 3, and column 4 is left to absorb the spare width.
  auto fecha = [&](const char* etiqueta, const char* texto, const char* edit, const char* boton,
                   QLineEdit*& e, TZvFecha*& z, int columna) {
    QLabel* l = Etiqueta(QString::fromUtf8(texto), area, etiqueta);
    e = new QLineEdit(area);
    e->setObjectName(QString::fromLatin1(edit));
    e->setAccessibleName(QString::fromUtf8(texto));
    e->setFixedWidth(80);
    l->setBuddy(e);
    z = new TZvFecha(area);
    z->setObjectName(QString::fromLatin1(boton));
    z->setAccessibleName(QStringLiteral("Calendario ") + QString::fromUtf8(texto));
    auto* fila = new QHBoxLayout();
    fila->setSpacing(2);
    fila->addWidget(e);
    fila->addWidget(z);
    fila->addStretch();
    datos->addWidget(l, 1, columna);
    datos->addLayout(fila, 1, columna + 1);
  };
  fecha("Label3", "Fecha Inicial", "EdtFecInic", "ZvFecInic", FEdtFecInic, FZvFecInic, 0);
  fecha("Label4", "Fecha Final", "EdtFecFina", "ZvFecFina", FEdtFecFina, FZvFecFina, 2);
  datos->setColumnStretch(4, 1);
  raiz->addLayout(datos);

  QStringList tipos(TiposReporte().begin(), TiposReporte().end());
  FRdGrpTipoReporte = new GrupoOpciones(QStringLiteral(" Tipo Reporte "), tipos, 3, area);
  FRdGrpTipoReporte->setObjectName(QStringLiteral("RdGrpTipoReporte"));
  FRdGrpTipoReporte->SetItemIndex(0);
  QStringList salidas(SalidasReporte().begin(), SalidasReporte().end());
  FRdGrpGenerar = new GrupoOpciones(QStringLiteral(" Generar "), salidas, 3, area);
  FRdGrpGenerar->setObjectName(QStringLiteral("RdGrpGenerar"));
  FRdGrpGenerar->SetItemIndex(0);
  // One above the other: side by side they need more than the window's width.
  raiz->addWidget(FRdGrpTipoReporte);
  auto* generar = new QHBoxLayout();
  generar->addWidget(FRdGrpGenerar);
  generar->addStretch();
  raiz->addLayout(generar);

  FPgeProceso = new QTabWidget(area);
  FPgeProceso->setObjectName(QStringLiteral("PgeProceso"));
  FTbsRegistros = new QWidget();
  FTbsRegistros->setObjectName(QStringLiteral("TbsRegistros"));
  auto* registros = new QVBoxLayout(FTbsRegistros);
  registros->setContentsMargins(4, 4, 4, 4);
  registros->setSpacing(4);
  FLblNroReg = Etiqueta(QStringLiteral("Nro. Registros ( 0 )"), FTbsRegistros, "LblNroReg");
  FDBGFrm = new TOrvaneDBgrid(FTbsRegistros);
  FDBGFrm->setObjectName(QStringLiteral("DBGFrm"));
  FDBGFrm->setAccessibleName(QStringLiteral("Empleados a Procesar"));
  FDBGFrm->SetReadOnly(true);
  FDBGFrm->SetOption(ui::GridOption::Editing, false);
  QList<ui::GridColumn> columnas;
  // A column finds its data by field name, so each name has to match one of the fields TDtmPelcora
  // defines.
  for (const char* campo : {"COD_EMPL", "COD_INTE", "NRO_CONT", "NOM_EMPL", "APE_EMPL", "COD_IPRO",
                            "NOM_IPRO", "COD_CUEN", "NAT_TRAN", "NOM_CUEN", "CCO_RELA", "CAM_ADI2",
                            "CAM_ADI3", "COD_CONC", "MES_PROC"}) {
    ui::GridColumn c;
    c.FieldName = QString::fromLatin1(campo);
    columnas << c;
  }
  FDBGFrm->SetColumns(columnas);
  FDBGFrm->SetDataSource(DtsFrm());
  registros->addWidget(FLblNroReg);
  registros->addWidget(FDBGFrm, 1);
  FPgeProceso->addTab(FTbsRegistros, QStringLiteral("Empleados a Procesar"));

  FTbsProgreso = new QWidget();
  FTbsProgreso->setObjectName(QStringLiteral("TbsProgreso"));
  auto* progreso = new QGridLayout(FTbsProgreso);
  progreso->setContentsMargins(6, 4, 6, 4);
  progreso->setVerticalSpacing(4);
  FlblSubProceso = Etiqueta(QStringLiteral("Procesando..."), FTbsProgreso, "lblSubProceso");
  {
    QFont negrita = FlblSubProceso->font();
    negrita.setBold(true);
    FlblSubProceso->setFont(negrita);
  }
  FLblNomEmpl = Etiqueta(QString(), FTbsProgreso, "LblNomEmpl");
  FLblEllapsed = Etiqueta(QStringLiteral("Lapso"), FTbsProgreso, "LblEllapsed");
  FLblItemActual = Etiqueta(QStringLiteral("0 de 0"), FTbsProgreso, "LblItemActual");
  FGgePorProc = new TGauge(FTbsProgreso);
  FGgePorProc->setObjectName(QStringLiteral("GgePorProc"));
  FGgePorProc->setAccessibleName(QStringLiteral("Avance del proceso"));
  FGgePorProc->setValue(0);
  FBitBtnActualizar = new QPushButton(QStringLiteral("Actualizar"), FTbsProgreso);
  FBitBtnActualizar->setObjectName(QStringLiteral("BitBtnActualizar"));
  FBitBtnActualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  FBitBtn1 = new QPushButton(QStringLiteral("Cancelar"), FTbsProgreso);
  FBitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  FBitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  FBitBtn1->hide();
  progreso->addWidget(FlblSubProceso, 0, 0, 1, 3);
  progreso->addWidget(
      Etiqueta(QStringLiteral("Último Registro Procesado:"), FTbsProgreso, "Label1"), 1, 0);
  progreso->addWidget(FLblNomEmpl, 1, 1, 1, 2);
  progreso->addWidget(Etiqueta(QStringLiteral("Tiempo Transcurrido:"), FTbsProgreso, "Label2"), 2,
                      0);
  progreso->addWidget(FLblEllapsed, 2, 1);
  progreso->addWidget(FLblItemActual, 2, 2, Qt::AlignRight);
  progreso->addWidget(FGgePorProc, 3, 0, 1, 3);
  // The refresh button stays centred in the page (the resize of the original did it by hand).
  auto* botones = new QHBoxLayout();
  botones->addStretch();
  botones->addWidget(FBitBtnActualizar);
  botones->addWidget(FBitBtn1);
  botones->addStretch();
  progreso->addLayout(botones, 4, 0, 1, 3);
  progreso->setRowStretch(5, 1);
  progreso->setColumnStretch(1, 1);
  FPgeProceso->addTab(FTbsProgreso, QStringLiteral("Estadísticas del Proceso"));
  raiz->addWidget(FPgeProceso, 1);

  FBitBtnErrores = new QPushButton(QStringLiteral("&Errores"), PnlOkCancel());
  FBitBtnErrores->setObjectName(QStringLiteral("BitBtnErrores"));
  FBitBtnErrores->setToolTip(QStringLiteral("Reporte de errores del proceso"));
  FBitBtnErrores->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  FBitBtnErrores->setEnabled(false);
  if (auto* fila = qobject_cast<QBoxLayout*>(PnlOkCancel()->layout())) {
    fila->insertWidget(2, FBitBtnErrores);
  }

  FfrxReport1 = new reporting::Report(this);
  FfrxReport1->setObjectName(QStringLiteral("frxReport1"));

  // Code and dates share one handler, since a change in any of them makes the rows in the grid
  // stale.
  connect(FEdtCodigo, &QLineEdit::textChanged, this,
          [this] { Protegido([this] { EdtTipoContabilizacionCodigoChange(); }); });
  connect(FEdtFecInic, &QLineEdit::textChanged, this,
          [this] { Protegido([this] { EdtTipoContabilizacionCodigoChange(); }); });
  connect(FEdtFecFina, &QLineEdit::textChanged, this,
          [this] { Protegido([this] { EdtTipoContabilizacionCodigoChange(); }); });
  FZvFecInic->SetOnClick([this](QObject*) { ZvFecInicClick(); });
  FZvFecFina->SetOnClick([this](QObject*) { ZvFecFinaClick(); });
  ZVDBQbe1()->SetOnClick([this](QObject*) { ZVDBQbe1Click(); });
  ZVDBQbe1()->SetOnSetupParametros([this] { ZVDBQbe1SetupParametros(); });
  connect(BitBtnAcepta(), &QPushButton::clicked, this,
          [this] { Protegido([this] { BitBtnAceptaClick(); }); });
  connect(FBitBtnErrores, &QPushButton::clicked, this,
          [this] { Protegido([this] { BitBtnErroresClick(); }); });
  connect(FBitBtnActualizar, &QPushButton::clicked, this,
          [this] { Protegido([this] { BitBtnActualizarClick(); }); });
  connect(FBitBtn1, &QPushButton::clicked, this, [this] { Protegido([this] { BitBtn1Click(); }); });
  FDtm->SetOnNroRegistros([this](const QString& texto) { FLblNroReg->setText(texto); });

  setTabOrder(FEdtCodigo, FZpfTipoContabilizacion);
  setTabOrder(FZpfTipoContabilizacion, FEdtFecInic);
  setTabOrder(FEdtFecInic, FZvFecInic);
  setTabOrder(FZvFecInic, FEdtFecFina);
  setTabOrder(FEdtFecFina, FZvFecFina);
}

void TFrmPelcora::showEvent(QShowEvent* event) {
  // Qt sends a show event each time the window is shown, so two flags keep the one-time work from
  // repeating. They are set before the work, so a failure is not retried either. Dataset and dates
  // are ready before the base class handles the event; the process is connected after it.
  if (!FPreparada) {
    FPreparada = true;
    Protegido([this] { PrepararInicio(); });
  }
  TFrmFormaProcesos::showEvent(event);
  if (!FConectada) {
    FConectada = true;
    Protegido([this] {
      ConectarProceso();
      EnabledTabProgreso(false);
      NxAsignarRptPreview({this});
    });
  }
}

void TFrmPelcora::PrepararInicio() {
  ZVDBQbe1()->SetDataset(FDtm->QryQbe);
  DtsFrm()->SetDataSet(FDtm->QryQbe);
  // OnTerminateProceso saves the process log under this name.
  Session().gStNombProg = QStringLiteral("ZPelcora");
  int ano, mes, dia;
  rtl::DecodeDate(rtl::Today(), &ano, &mes, &dia);
  const QString formato = QStringLiteral("dd/mm/yyyy");
  // The period starts as the whole current month, which already meets the month rules of
  // ValidarSeleccion: in a month of 30 days the two texts begin with 01 and 30.
  FEdtFecInic->setText(rtl::FormatDateTime(formato, rtl::EncodeDate(ano, mes, 1)));
  FEdtFecFina->setText(
      rtl::FormatDateTime(formato, rtl::EncodeDate(ano, mes, rtl::DaysInMonth(ano, mes))));
}

void TFrmPelcora::ConectarProceso() {
  // A factory may give null. The window then works without a process, and for that reason the
  // later uses test the pointer.
  FNxProceso = FabricaProceso() ? FabricaProceso()(this) : ProcesoPorDefecto(this);
  if (!FNxProceso) return;
  FNxProceso->SetOnTerminate([this](QObject* sender, bool error, bool cancelado) {
    OnTerminateProceso(sender, error, cancelado);
  });
  FNxProceso->SetOnBeforeProceso([this](QObject* sender) { OnBeforeProceso(sender); });
}

// Switches the window between its two states. With true, the progress page is shown and the
// company box, the grid and the selection button are disabled; with false this is undone. The
// errors button follows the same flag, so a caller that wants it on with the records page must
// enable it after this call.
void TFrmPelcora::EnabledTabProgreso(bool pEnabled) {
  FPgeProceso->setTabVisible(FPgeProceso->indexOf(FTbsProgreso), pEnabled);
  FPgeProceso->setCurrentWidget(pEnabled ? FTbsProgreso : FTbsRegistros);
  FBitBtnErrores->setEnabled(pEnabled);
  ZVDBQbe1()->setEnabled(!pEnabled);
  cmbEmpresa()->setEnabled(!pEnabled);
  FDBGFrm->setEnabled(!pEnabled);
}

// Losing the focus starts the lookup, except when a popup such as the context menu takes it, as
// the user has not left the edit then. Returning true swallows a refused key; everything else
// gives false and goes on to the edit.
bool TFrmPelcora::FiltrarCodigo(QEvent* event) {
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    Protegido([this] { EdtTipoContabilizacionCodigoExit(); });
  } else if (event->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(event);
    const QString texto = tecla->text();
    // Keys without a printable character (arrows, Tab, Enter, Delete) keep their meaning.
    const bool caracter = texto.size() == 1 && (texto[0].isPrint() || texto[0] == QChar(8));
    // With Ctrl or Alt held the key is a shortcut, not text, so it passes untested. Without them a
    // letter is refused, while a digit or backspace clears the description and goes on.
    if (caracter && !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        !EdtTipoContabilizacionCodigoKeyPress(texto[0])) {
      return true;
    }
  }
  return false;
}

bool TFrmPelcora::EdtTipoContabilizacionCodigoKeyPress(QChar Key) {
  const bool pasa = Key == QChar(8) || (Key >= u'0' && Key <= u'9');
  // Emptying the description is what forces a new lookup, because ValidarTipoContabilizacion skips
  // the query while one is there.
  if (pasa) FEdtDescripcion->clear();
  return pasa;
}

// Drops the rows chosen under the old filter; BitBtnAceptaClick then refuses until a new selection
// is opened.
void TFrmPelcora::EdtTipoContabilizacionCodigoChange() { FDtm->QryQbe->Close(); }

void TFrmPelcora::EdtTipoContabilizacionCodigoExit() { ValidarTipoContabilizacion(); }

void TFrmPelcora::ValidarTipoContabilizacion() {
  // The lookup works on a copy, so when it raises, the edit keeps what it showed.
  QString descripcion = FEdtDescripcion->text();
  orvane::ValidarTipoContabilizacion(*CdsTemporal(), Empresa(), FEdtCodigo->text(), descripcion);
  FEdtDescripcion->setText(descripcion);
}

void TFrmPelcora::ZpfTipoContabilizacionClick() {
  FZpfTipoContabilizacion->SetSQL(
      {QStringLiteral("SELECT COD_CONT, NOM_CONT FROM NM_NCCON  WHERE COD_EMPR = ") +
       QString::number(Empresa())});
  if (CapturarDesdeCampo(FZpfTipoContabilizacion) &&
      !FZpfTipoContabilizacion->Valores().isEmpty()) {
    const QStringList& valores = FZpfTipoContabilizacion->Valores();
    // Setting a different code fires the change handler, which closes the selection. The name is
    // filled along with it, so leaving the edit needs no second lookup; a missing value gives an
    // empty text instead of an access out of range.
    FEdtCodigo->setText(valores.value(0));
    FEdtDescripcion->setText(valores.value(1));
  }
}

QString TFrmPelcora::FechaElegida(const QString& fecha) {
  rtl::DateTime valor = 0;
  // A cancelled pick gives "Unknown": today instead.
  if (!rtl::TryStrToDate(fecha, &valor)) valor = rtl::Today();
  return rtl::DateToStr(valor);
}

void TFrmPelcora::ZvFecInicClick() { FEdtFecInic->setText(FechaElegida(FZvFecInic->Fecha())); }

void TFrmPelcora::ZvFecFinaClick() { FEdtFecFina->setText(FechaElegida(FZvFecFina->Fecha())); }

void TFrmPelcora::ZVDBQbe1Click() {
  QString descripcion = FEdtDescripcion->text();
  ValidarSeleccion(*CdsTemporal(), Empresa(), FEdtCodigo->text(), descripcion, FEdtFecInic->text(),
                   FEdtFecFina->text());
  FEdtDescripcion->setText(descripcion);
}

void TFrmPelcora::ZVDBQbe1SetupParametros() {
  AsignarParametrosSeleccion(*FDtm->QryQbe, FEdtCodigo->text(), FEdtFecInic->text(),
                             FEdtFecFina->text());
}

// The confirmation comes before the checks, so a missing selection is reported after the user has
// said yes. The path is worked out before the progress page appears, so a failure in RutaReporte,
// such as no output chosen, leaves the pages as they were.
void TFrmPelcora::BitBtnAceptaClick() {
  ui::Dialogs& dialogs = ui::Dialogs::Current();
  if (dialogs.MessageDlg(QStringLiteral("¿Generar Reporte de Costos y Gastos ") +
                             FRdGrpTipoReporte->Texto() + QLatin1Char('?'),
                         ui::MsgDlgType::Confirmation,
                         ui::mbYes | ui::mbNo) != ui::ModalResult::Yes) {
    return;
  }
  if (FRdGrpTipoReporte->ItemIndex() < 0) {
    throw Exception(QStringLiteral("Defina el tipo de reporte"));
  }
  VClientDataSet& seleccion = *FDtm->QryQbe;
  // An open dataset also means that code and dates are unchanged since it was opened, as an edit
  // closes it.
  if (!seleccion.Active() || seleccion.IsEmpty()) {
    throw Exception(QStringLiteral("No se han seleccionado datos para generar el reporte."));
  }
  const int generar = FRdGrpGenerar->ItemIndex();
  const QString ruta = RutaReporte(*CdsTemporal(), Empresa(), FRdGrpTipoReporte->Texto(), generar);

  const int pagina = FPgeProceso->indexOf(FTbsProgreso);
  FPgeProceso->setTabVisible(pagina, true);
  FPgeProceso->setCurrentWidget(FTbsProgreso);
  FLblItemActual->setText(QStringLiteral("0 de ") + QString::number(seleccion.RecordCount()));
  // The server reports no progress of the report: the bar stands at its start.
  FGgePorProc->setRange(0, std::max(1, seleccion.RecordCount()));
  FGgePorProc->setValue(0);
  FLblEllapsed->setText(rtl::DateTimeToStr(rtl::Now()));
  // The call blocks the window: the page is drawn before it.
  FTbsProgreso->repaint();
  // Goes back to the records page on either way out, by return or by exception. The page is
  // switched before the tab is hidden, so the tab being hidden is no longer the current one.
  struct Registros {
    TFrmPelcora* f;
    int pagina;
    ~Registros() {
      f->FPgeProceso->setCurrentWidget(f->FTbsRegistros);
      f->FPgeProceso->setTabVisible(pagina, false);
    }
  } alFinal{this, pagina};
  // Code and dates travel as texts beside the selection's statement. They are the ones it was
  // opened with, since a change would have closed it.
  SolicitarReporte(*DCOMCnction(), *FfrxReport1, this, ruta, FRdGrpTipoReporte->ItemIndex(),
                   generar, FEdtCodigo->text(), FEdtFecInic->text(), FEdtFecFina->text(),
                   seleccion.CommandText());
}

// --- process hooks ---

void TFrmPelcora::OnBeforeProceso(QObject*) { EnabledTabProgreso(true); }

// Saves the log first, then restores the records page, and tells the outcome last. A cancellation
// leaves early: with an error it shows the time and the error text, without one just a short
// notice.
void TFrmPelcora::OnTerminateProceso(QObject*, bool pBoError, bool pBoCancelado) {
  if (FNxProceso) FNxProceso->GuardarLog(Session().gStNombProg);
  EnabledTabProgreso(false);
  ui::Dialogs& dialogs = ui::Dialogs::Current();
  const QString tiempo = FNxProceso ? FNxProceso->TimeEllapsed() : QString();
  if (pBoCancelado) {
    if (pBoError) {
      dialogs.ShowMessage(QStringLiteral("Proceso Cancelado.\rTiempo de Ejecución: ") + tiempo +
                          QLatin1Char('\r') + (FNxProceso ? FNxProceso->StError() : QString()));
    } else {
      dialogs.ShowMessage(QStringLiteral("Proceso Cancelado."));
    }
    return;
  }
  // Has to follow EnabledTabProgreso(false), which turns the button off. A cancelled process has
  // returned above, so the button stays off even when it brought an error.
  FBitBtnErrores->setEnabled(pBoError);
  if (pBoError) {
    dialogs.MessageBox(
        this, QStringLiteral("Proceso terminado con errores.\rTiempo de Ejecución: ") + tiempo,
        TituloForma(), ui::MessageIcon::Error);
  } else {
    dialogs.MessageBox(
        this, QStringLiteral("Proceso terminado Exitosamente\rTiempo de Ejecución: ") + tiempo,
        TituloForma(), ui::MessageIcon::Information);
  }
}

void TFrmPelcora::BitBtnErroresClick() {
  if (!FNxProceso) return;
  // The title is a setting of the client, so it goes in before the report is asked for.
  FNxProceso->SetStTituloRpt(QStringLiteral("Reporte de Errores"));
  FNxProceso->ReporteErrores(CdsGnEmpre());
}

void TFrmPelcora::BitBtnActualizarClick() {
  if (FNxProceso) FNxProceso->ActualizarProgreso();
}

void TFrmPelcora::BitBtn1Click() {
  // Only passes the request on: the page stays as it is, and the messages for a cancelled process
  // belong to OnTerminateProceso.
  if (FNxProceso) FNxProceso->CancelarProceso();
}

}  // namespace orvane
