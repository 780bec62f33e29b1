/*
 * Builds and runs the base window of the process forms: menu, company combo, notes, work area,
 * buttons and status bar. The constructor only makes the widgets; the first show connects, logs in
 * and takes the reply through permissions, companies, date format and engine colour, where later
 * steps use what earlier ones left in Session(). Choosing a company runs cmbEmpresaChange, which
 * resets the selection and rereads the flags. Menu, button and combo handlers run inside
 * Protegido, which hands errors to AppException and so to an error library loaded on demand. The
 * window also filters the application's events for hints, the logo and modal dialogs.
 */
#include "forms/TFrmFormaProcesos.h"

#include <dlfcn.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <new>

#include "components/TZNavegador.h"
#include "components/TZPField.h"
#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "forms/InicioSesion.h"
#include "forms/QelErrorApi.h"
#include "forms/TDlgDigiflags.h"
#include "forms/TFrmGnAcerc.h"
#include "forms/TPBJustOne.h"
#include "module/SessionContext.h"
#include "notes/TZNotas.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/reporting/preview_window.h"
#include "platform/reporting/report.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/shell.h"
#include "platform/rtl/text_file.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menu.h"
#include "qbe/QbeSQL.h"
#include "qbe/TZVDBQbe.h"
#include "remote/VClientDataSet.h"
#include "remote/VDCOMConnection.h"
#include "resources/Recursos.h"

namespace orvane {

namespace rl = respuesta_login;

namespace {

// Held inside a function so that it exists from its first use, whatever the order in which static
// objects are built. While it is empty, Terminar quits the application.
TFrmFormaProcesos::TTerminar& Terminacion() {
  static TFrmFormaProcesos::TTerminar terminar;
  return terminar;
}

QString& LibreriaErrores() {
  static QString nombre = QStringLiteral("libQelError.so");
  return nombre;
}

// The components that the windows make at run time (the module-wide list).
std::unique_ptr<TZListComponents>& ListaComponentes() {
  static std::unique_ptr<TZListComponents> lista;
  return lista;
}

// A reply may be shorter than the positions asked for, so a missing element comes back as a blank
// Variant: index 4 of a reply with 4 elements is already outside.
Variant Elemento(const VariantList& respuesta, int indice) {
  return indice >= 0 && indice < int(respuesta.size()) ? respuesta[size_t(indice)] : Variant();
}

QLabel* PanelEstado(QWidget* owner, const char* nombre, int ancho) {
  auto* l = new QLabel(owner);
  l->setObjectName(QString::fromLatin1(nombre));
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  // Needed for PintarFondo, which changes only the Window colour: a child label does not paint
  // that colour unless it fills its background.
  l->setAutoFillBackground(true);
  l->setContentsMargins(4, 1, 4, 1);
  // A width of 0 sets no minimum; PnlMotor passes it and then fixes its own width.
  if (ancho > 0) l->setMinimumWidth(ancho);
  return l;
}

void PintarFondo(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
}

// The suite's class names of the errors, for the error library's details.
const char16_t* ClaseError(ErrorKind kind) {
  // General, and a value outside the enumeration, end in "Exception". The names are literals, so
  // the pointer stays valid for as long as a TGnErrorInfo carries it.
  switch (kind) {
    case ErrorKind::Database: return u"EDatabaseError";
    case ErrorKind::Conversion: return u"EConvertError";
    case ErrorKind::OutOfResources: return u"EOutOfResources";
    case ErrorKind::InputOutput: return u"EInOutError";
    case ErrorKind::OutOfMemory: return u"EOutOfMemory";
    case ErrorKind::General: break;
  }
  return u"Exception";
}

}  // namespace

// An empty function brings back the default, the queued quit in Terminar.
void TFrmFormaProcesos::SetTerminarAplicacion(TTerminar terminar) {
  Terminacion() = std::move(terminar);
}

// The name counts only until the library is loaded: AppException keeps the handle and does not
// read the name again. A name with a slash is used as a path and is not looked for beside the
// module.
void TFrmFormaProcesos::SetLibreriaErrores(const QString& fileName) {
  LibreriaErrores() = fileName.isEmpty() ? QStringLiteral("libQelError.so") : fileName;
}

TFrmFormaProcesos::TFrmFormaProcesos(QWidget* parent) : TFrmCliAncestro(parent) {
  setObjectName(QStringLiteral("FrmFormaProcesos"));
  setWindowFlag(Qt::FramelessWindowHint);
  QFont arial(QStringLiteral("Arial"));
  arial.setPointSize(8);
  setFont(arial);
  // This has to come first: GnProceFormCreate adds an item to FMnuParametros, and the event filter
  // compares what it sees with FImgOrvane. The server is left for the first show, when a
  // descendant's constructor has finished too.
  ConstruirComponentes();
  FPBJustOne1 = new TPBJustOne(this);
  qApp->installEventFilter(this);
  GnProceFormCreate();
}

TFrmFormaProcesos::~TFrmFormaProcesos() {
  // The filter goes first, so that events raised while the window is torn down no longer reach
  // eventFilter.
  qApp->removeEventFilter(this);
  // The handler set in FormCreate holds a pointer to this window; left in place, a later error
  // would call a destroyed object.
  if (ui::Application::Instance().OnException()) ui::Application::Instance().SetOnException({});
  // FormDestroy: the digiflags and the run-time components go with the window.
  Session().gLstDigiflags.clear();
  ListaComponentes().reset();
}

void TFrmFormaProcesos::ConstruirComponentes() {
  FDCOMCnction = new VDCOMConnection(this);
  FDCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
  FConsecutivos.SetConnection(FDCOMCnction);
  // The datasets are children of the window, so Qt frees them with it. They share the one
  // connection and differ in their provider; nothing is opened here, since FormCreate configures
  // and connects later.
  auto remoto = [this](const char* nombre, const char* proveedor) {
    auto* ds = new VClientDataSet(this);
    ds->setObjectName(QString::fromLatin1(nombre));
    ds->SetRemoteServer(FDCOMCnction);
    ds->SetProviderName(QString::fromLatin1(proveedor));
    return ds;
  };
  FCdsTemporal = remoto("CdsTemporal", "DtsPTemporal");
  FQryGnUempr = remoto("QryGnUempr", "DtsPGnUempr");
  FQryGnUempr->SetCommandText(
      QStringLiteral("select * from gn_uempr where cod_usua  = :P_COD_USUA"));
  // The name has to match the one after the colon in the statement above.
  FQryGnUempr->Params().CreateParam(data::FieldType::String, QStringLiteral("P_COD_USUA"));
  FCdsGnEmpre = remoto("CdsGnEmpre", "DtsGnEmpre");
  // No statement is set for this dataset here, only the parameter that cmbEmpresaChange fills with
  // the chosen company.
  FCdsGnEmpre->Params().CreateParam(data::FieldType::Smallint, QStringLiteral("PSM_COD_EMPR"));
  FDtsFrm = new VDataSource(this);
  FDtsFrm->setObjectName(QStringLiteral("DtsFrm"));

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);

  FBarraMenu = new QMenuBar(this);
  FBarraMenu->setObjectName(QStringLiteral("MnMnuPrincipal"));
  // Where the platform has a global menu bar, Qt would move this one out of the window; switched
  // off, it stays in the first row of the layout.
  FBarraMenu->setNativeMenuBar(false);
  raiz->addWidget(FBarraMenu);

  // Header: company and notes on the left, the logo on the right.
  auto* cabecera = new QFrame(this);
  cabecera->setObjectName(QStringLiteral("GridPanel1"));
  cabecera->setFixedHeight(63);
  auto* columnas = new QHBoxLayout(cabecera);
  columnas->setContentsMargins(6, 4, 6, 4);
  auto* pnlMenu = new QFrame(cabecera);
  pnlMenu->setObjectName(QStringLiteral("PnlMenu"));
  auto* menuFila = new QHBoxLayout(pnlMenu);
  menuFila->setContentsMargins(0, 0, 0, 0);
  // Alt+E is the report window's error report button.
  auto* etiquetaEmpresa = new QLabel(QStringLiteral("E&mpresa:"), pnlMenu);
  FcmbEmpresa = new TZvCmbCodigo(pnlMenu);
  FcmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
  FcmbEmpresa->setAccessibleName(QStringLiteral("Empresa"));
  FcmbEmpresa->setMinimumWidth(260);
  {
    QFont negrita = FcmbEmpresa->font();
    negrita.setBold(true);
    FcmbEmpresa->setFont(negrita);
    QPalette p = FcmbEmpresa->palette();
    // Both roles are set because the one a combo box paints with depends on the style and on
    // whether it is editable.
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Button, p.color(QPalette::ToolTipBase));
    FcmbEmpresa->setPalette(p);
  }
  etiquetaEmpresa->setBuddy(FcmbEmpresa);
  // A change of company calls the server, and an exception must not travel up through Qt's event
  // handling, so the handler runs inside Protegido.
  FcmbEmpresa->SetOnChange([this](QObject*) { Protegido([this] { cmbEmpresaChange(); }); });
  FNotasOrvane = new TZNotas(pnlMenu);
  FNotasOrvane->setObjectName(QStringLiteral("NotasOrvane"));
  // The picture is refreshed before the notes window opens.
  FNotasOrvane->SetOnClick([this](QObject*) { NotasOrvaneClick(); });
  menuFila->addWidget(etiquetaEmpresa);
  menuFila->addWidget(FcmbEmpresa, 1);
  menuFila->addWidget(FNotasOrvane);
  menuFila->addStretch();
  auto* pnlOrvane = new QFrame(cabecera);
  pnlOrvane->setObjectName(QStringLiteral("PnlOrvane"));
  pnlOrvane->setFixedWidth(185);
  auto* logoFila = new QHBoxLayout(pnlOrvane);
  logoFila->setContentsMargins(0, 0, 0, 0);
  FImgOrvane = new QLabel(pnlOrvane);
  FImgOrvane->setObjectName(QStringLiteral("ImgOrvane"));
  FImgOrvane->setToolTip(QStringLiteral("Acerca de Orvane"));
  FImgOrvane->setAccessibleName(QStringLiteral("Acerca de Orvane"));
  FImgOrvane->setCursor(Qt::PointingHandCursor);
  FImgOrvane->setPixmap(
      recursos::Bitmap(QStringLiteral("LOGO"), QSize(170, 50), devicePixelRatioF()));
  // A QLabel has no clicked signal, so eventFilter catches the mouse release on it and opens the
  // about box.
  FImgOrvane->installEventFilter(this);
  logoFila->addWidget(FImgOrvane, 0, Qt::AlignRight | Qt::AlignVCenter);
  columnas->addWidget(pnlMenu, 1);
  columnas->addWidget(pnlOrvane);
  raiz->addWidget(cabecera);

  // Working area: the descendants' controls, the buttons and the progress bar.
  auto* principal = new QFrame(this);
  principal->setObjectName(QStringLiteral("PnlFrmPrncpal"));
  auto* principalFila = new QVBoxLayout(principal);
  principalFila->setContentsMargins(0, 0, 0, 0);
  auto* panel2 = new QFrame(principal);
  panel2->setObjectName(QStringLiteral("Panel2"));
  auto* panel2Fila = new QVBoxLayout(panel2);
  panel2Fila->setContentsMargins(0, 0, 0, 0);
  FScBFrm = new QScrollArea(panel2);
  FScBFrm->setObjectName(QStringLiteral("ScBFrm"));
  FScBFrm->setWidgetResizable(true);
  FScBFrm->setFrameShape(QFrame::NoFrame);
  auto* contenido = new QWidget();
  contenido->setObjectName(QStringLiteral("ScBFrmContenido"));
  auto* contenidoFila = new QVBoxLayout(contenido);
  contenidoFila->setContentsMargins(4, 4, 4, 4);
  contenidoFila->setSpacing(4);
  // Left without a layout, so that a descendant can set its own. The stretch of 1 gives it the
  // height that the rows below do not need.
  FAreaTrabajo = new QWidget(contenido);
  FAreaTrabajo->setObjectName(QStringLiteral("AreaTrabajo"));
  contenidoFila->addWidget(FAreaTrabajo, 1);

  FPnlOkCancel = new QFrame(contenido);
  FPnlOkCancel->setObjectName(QStringLiteral("PnlOkCancel"));
  auto* botones = new QHBoxLayout(FPnlOkCancel);
  // This window connects no click to this button, unlike the cancel and help buttons, so the
  // process has to connect its own. PEjePerm enables and disables it together with the selection
  // button.
  FBitBtnAcepta = new QPushButton(QStringLiteral("&Aceptar"), FPnlOkCancel);
  FBitBtnAcepta->setObjectName(QStringLiteral("BitBtnAcepta"));
  FBitBtnAcepta->setDefault(true);
  FBitBtnAcepta->setToolTip(QStringLiteral("Aceptar proceso"));
  FBitBtnAcepta->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  FZVDBQbe1 = new TZVDBQbe(FPnlOkCancel);
  FZVDBQbe1->setObjectName(QStringLiteral("ZVDBQbe1"));
  FZVDBQbe1->setText(QStringLiteral("&Selección"));
  FZVDBQbe1->setToolTip(QStringLiteral("Selección y ordenamientos"));
  FZVDBQbe1->setAccessibleName(QStringLiteral("Selección"));
  FZVDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FZVDBQbe1->setAutoRaise(true);
  FZVDBQbe1->SetOwner(this);
  FZVDBQbe1->SetPermiteFiltro(false);
  FBitBtnCancela = new QPushButton(QStringLiteral("&Cancelar"), FPnlOkCancel);
  FBitBtnCancela->setObjectName(QStringLiteral("BitBtnCancela"));
  FBitBtnCancela->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  // Hidden but already connected, as is the help button: a descendant that wants it only has to
  // show it.
  FBitBtnCancela->hide();
  connect(FBitBtnCancela, &QPushButton::clicked, this,
          [this] { Protegido([this] { BitBtnCancelaClick(); }); });
  FBitBtnAyuda = new QPushButton(QStringLiteral("Ay&uda"), FPnlOkCancel);
  FBitBtnAyuda->setObjectName(QStringLiteral("BitBtnAyuda"));
  FBitBtnAyuda->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  FBitBtnAyuda->hide();
  connect(FBitBtnAyuda, &QPushButton::clicked, this,
          [this] { Protegido([this] { BitBtnAyudaClick(); }); });
  // The list names its element type because the buttons are of two classes, from which no common
  // type could be deduced.
  for (QWidget* b :
       std::initializer_list<QWidget*>{FBitBtnAcepta, FZVDBQbe1, FBitBtnCancela, FBitBtnAyuda}) {
    botones->addWidget(b);
  }
  auto* okFila = new QHBoxLayout();
  okFila->addStretch();
  okFila->addWidget(FPnlOkCancel);
  okFila->addStretch();
  contenidoFila->addLayout(okFila);

  auto* panel3 = new QFrame(contenido);
  panel3->setObjectName(QStringLiteral("Panel3"));
  auto* panel3Fila = new QHBoxLayout(panel3);
  panel3Fila->setContentsMargins(0, 0, 0, 0);
  FProgressBar1 = new QProgressBar(panel3);
  FProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  FProgressBar1->setAccessibleName(QStringLiteral("Progreso"));
  FProgressBar1->setValue(0);
  panel3Fila->addWidget(FProgressBar1);
  contenidoFila->addWidget(panel3);
  // The content was made without a parent, and the scroll area takes ownership of it here. Its
  // layout is already in place, as Qt asks for before this call.
  FScBFrm->setWidget(contenido);
  panel2Fila->addWidget(FScBFrm);
  principalFila->addWidget(panel2);
  raiz->addWidget(principal, 1);

  // Status bar: hint, company, user, program, engine.
  auto* estado = new QFrame(this);
  estado->setObjectName(QStringLiteral("PnlStatus"));
  auto* estadoFila = new QHBoxLayout(estado);
  estadoFila->setContentsMargins(0, 0, 0, 0);
  estadoFila->setSpacing(1);
  FPD = PanelEstado(estado, "PD", 266);
  {
    QFont italica = FPD->font();
    italica.setItalic(true);
    FPD->setFont(italica);
  }
  FPD->setText(TextoAviso());
  FpnlEmpresa = PanelEstado(estado, "pnlEmpresa", 160);
  FpnlUsuario = PanelEstado(estado, "pnlUsuario", 120);
  FpnlPrograma = PanelEstado(estado, "pnlPrograma", 80);
  FPnlMotor = PanelEstado(estado, "PnlMotor", 0);
  FPnlMotor->setFixedWidth(11);
  FPnlMotor->setAccessibleName(QStringLiteral("Motor de base de datos"));
  estadoFila->addWidget(FPD, 2);
  estadoFila->addWidget(FpnlEmpresa, 2);
  estadoFila->addWidget(FpnlUsuario, 1);
  estadoFila->addWidget(FpnlPrograma, 1);
  estadoFila->addWidget(FPnlMotor);
  raiz->addWidget(estado);

  ConstruirMenu();
}

void TFrmFormaProcesos::ConstruirMenu() {
  FMnMnuPrincipal = new ui::MainMenu(this);
  ui::MenuItem& raiz = FMnMnuPrincipal->Items();
  ui::MenuItem* exportar = raiz.Add(QStringLiteral("E&xportar Datos"));
  // The handlers are not wrapped here: ReconstruirBarraMenu puts Protegido around the Click of
  // each action.
  exportar->Add(QStringLiteral("&Texto"))->SetOnClick([this](ui::MenuItem&) { Texto1Click(); });
  exportar->Add(QStringLiteral("&XML"))->SetOnClick([this](ui::MenuItem&) { XML1Click(); });
  FMnuParametros = raiz.Add(QStringLiteral("&Parámetros"));
  FMnuParametros->Add(QStringLiteral("Digi&Flags"))->SetOnClick([this](ui::MenuItem&) {
    MnuIGnDigifClick();
  });
  // An item without children becomes a plain action on the bar. AplicarRespuestaServidor gives it
  // its caption, the data of the connection.
  FVacio01 = raiz.Add(QString());
  // Set after the first items are in, so the first bar comes from the direct call below and later
  // changes come through this handler.
  FMnMnuPrincipal->SetOnChange([this] { ReconstruirBarraMenu(); });
  ReconstruirBarraMenu();
}

// The bar is a copy of the item tree, emptied and made again as a whole. Its actions hold raw
// pointers to the menu items, so an item must not be freed while an action made for it can still
// be triggered.
void TFrmFormaProcesos::ReconstruirBarraMenu() {
  FBarraMenu->clear();
  // The type is spelled out because the function calls itself for deeper levels. It captures local
  // variables by reference, so it must not be kept after this method returns.
  std::function<void(QMenu*, ui::MenuItem*)> agregar = [&](QMenu* menu, ui::MenuItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
      ui::MenuItem* hijo = item->Items(i);
      if (!hijo->Visible()) continue;
      // An item with children becomes a submenu, and a click handler of its own is not connected.
      if (hijo->Count() > 0) {
        QMenu* sub = menu->addMenu(hijo->Caption());
        sub->setEnabled(hijo->Enabled());
        agregar(sub, hijo);
        continue;
      }
      QAction* a = menu->addAction(hijo->Caption());
      a->setEnabled(hijo->Enabled());
      // An item that is ticked without AutoCheck has to be checkable as well, or setChecked would
      // do nothing. setChecked does not emit triggered, so making the bar again runs no handler.
      a->setCheckable(hijo->AutoCheck() || hijo->Checked());
      a->setChecked(hijo->Checked());
      connect(a, &QAction::triggered, this, [this, hijo] { Protegido([hijo] { hijo->Click(); }); });
    }
  };
  ui::MenuItem& raiz = FMnMnuPrincipal->Items();
  for (int i = 0; i < raiz.Count(); ++i) {
    ui::MenuItem* item = raiz.Items(i);
    if (!item->Visible()) continue;
    if (item->Count() > 0) {
      QMenu* menu = FBarraMenu->addMenu(item->Caption());
      menu->setEnabled(item->Enabled());
      agregar(menu, item);
    } else {
      QAction* a = FBarraMenu->addAction(item->Caption());
      a->setEnabled(item->Enabled());
      connect(a, &QAction::triggered, this, [this, item] { Protegido([item] { item->Click(); }); });
    }
  }
}

void TFrmFormaProcesos::GnProceFormCreate() {
  // The register is module-wide, so a new list takes the place of an earlier one, whose components
  // are freed at this point.
  ListaComponentes() = std::make_unique<TZListComponents>();
  // The slot of the run-time menu item: the item itself lives in the main menu.
  const int slot = ListaComponentes()->Add();
  // The placeholder carries the name, so ItemByName finds the entry although the object stored is
  // not the menu item.
  ListaComponentes()->Items(slot)->setObjectName(QStringLiteral("MnuParametrosDependInfo"));
  // The bar has been built by now, so this item depends on the menu's OnChange handler to appear
  // on it.
  FMnuParametros->Add(QStringLiteral("Librerías Vinculadas"))->SetOnClick([this](ui::MenuItem&) {
    MostrarLibrerias();
  });
}

QString TFrmFormaProcesos::TextoAviso() { return QStringLiteral("Orvane - Nómina"); }

// Empty while the selection button has no dataset; FormCreate passes the list to
// ConfigurarConexion either way.
QStringList TFrmFormaProcesos::CamposSeleccion() const {
  QStringList campos;
  if (const data::DataSet* ds = FZVDBQbe1->Dataset()) {
    for (const data::Field* f : ds->Fields()) campos << f->FieldName();
  }
  return campos;
}

// The bad_alloc clause has to come first, since that class is a std::exception too. It goes on
// untouched because showing an error needs memory. AppException raises bad_alloc itself for an
// Exception of kind OutOfMemory, so a caller can still receive that one.
void TFrmFormaProcesos::Protegido(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    AppException(&e);
  }
}

void TFrmFormaProcesos::showEvent(QShowEvent* event) {
  TFrmCliAncestro::showEvent(event);
  if (FIniciada) return;
  // Set before FormCreate, because a message box in there runs its own event loop, and another
  // show event in the meantime must not start a second login. For the same reason a start that
  // failed is not tried again when the window is shown anew.
  FIniciada = true;
  Protegido([this] { FormCreate(); });
}

void TFrmFormaProcesos::FormCreate() {
  SessionContext& s = Session();
  ui::Application& app = ui::Application::Instance();
  app.SetTitle(FTituloForma);
  s.gLstDigiflags.clear();
  s.gStDirIP = PrimeraDireccionIP();
  FZVDBQbe1->setAutoRaise(false);
  // Done at the first show, so that controls made in a descendant's constructor are found too.
  DecorarComponentes();

  ConfigurarConexion(*FDCOMCnction, CamposSeleccion());
  if (!s.gStCodiUsua.isEmpty()) {
    FpnlUsuario->setText(s.gStUsuaWindows + QLatin1Char(':') + s.gStCodiUsua);
  }
  app.SetOnException([this](const std::exception& e) { AppException(&e); });

  ConectarDCOM(*FDCOMCnction, s.gStProtocolo, s.gStParSrv);
  const VariantList respuesta = IniciarSesion(*FDCOMCnction);
  // Entries added before the first show are dropped here, so a descendant has to register its
  // before-post handlers after this point.
  FListaBeforePost.clear();
  // A host name longer than gWrTamano characters loses its end.
  gStMaquina = QSysInfo::machineHostName().left(int(gWrTamano));

  // A refused login ends the start here. Terminar may only queue the quit, so the return is what
  // keeps the steps below from running on a reply that was not accepted.
  if (!VerificarSesion(respuesta, FTituloForma)) {
    Terminar();
    return;
  }
  app.SetTitle(FTituloForma);
  s.gStMotor = Elemento(respuesta, rl::kMotor).ToString();
  s.gStPermisos = Elemento(respuesta, rl::kPermisos).ToString();
  if (!PgnVerificarPermisos()) return;
  ConectarComponentes();

  if (!VerificarEmpresas(respuesta)) return;
  // The order counts: the combo needs its codes before one is picked, and one has to be picked
  // before AbrirSeleccionInicial, whose cmbEmpresaChange takes an empty code as no access. The
  // date format goes out before that first query.
  LlenarEmpresas(respuesta);
  AsignarEmpresaInicial();
  AplicarFormatoFecha(Elemento(respuesta, rl::kFormatoFecha).ToString());
  AbrirSeleccionInicial();
  FpnlPrograma->setText(s.gStNombProg);
  ActualizarIconoNotas();
  AplicarRespuestaServidor(respuesta);
}

void TFrmFormaProcesos::AplicarRespuestaServidor(const VariantList& respuesta) {
  SessionContext& s = Session();
  gStSvrVersion = Elemento(respuesta, rl::kVersion).ToString();
  gStSvrDate = Elemento(respuesta, rl::kFecha).ToString();
  int32_t sesion = 0;
  // An element that does not convert leaves the session number as it was.
  if (Elemento(respuesta, rl::kSesion).TryToInt(&sesion)) s.gInSessionID = sesion;
  // The highest index of the reply: 9 elements give 8. A reply too short for the threads or the
  // trace leaves those members as they are.
  const int alto = int(respuesta.size()) - 1;
  if (alto >= rl::kHilos) {
    int32_t hilos = 0;
    if (Elemento(respuesta, rl::kHilos).TryToInt(&hilos)) gSmCantHilos = int16_t(hilos);
  }
  // There is at least one thread: a count of 0 or less becomes 1, also when the reply brought none
  // and the member was not positive yet.
  if (gSmCantHilos <= 0) gSmCantHilos = 1;
  if (alto >= rl::kTraza) {
    bool traza = false;
    if (Elemento(respuesta, rl::kTraza).TryToBool(&traza)) gBoTraza = traza;
  }
  const QString base = Elemento(respuesta, rl::kBaseDatos).ToString();
  const QString servidor = Elemento(respuesta, rl::kServidorBD).ToString();
  s.gStServidorBD = servidor;
  s.gStBaseDatos = base;
  PintarFondo(FPnlMotor, ColorMotor(s.gStMotor, gBoTraza));
  FPnlMotor->setToolTip(s.gStMotor);
  FVacio01->SetCaption(TextoMenuConexion(s.gStMotor, base, servidor, s.gStProtocolo));
}

// With motor "MSSQL", base "NOM", servidor "SRV1" and protocolo "P" the text is "    Motor :MSSQL
// Base: NOM  Servidor: SRV1     Protocolo: P". For "ORA" the place of the base stays blank, base
// is shown as the server, and servidor is not used.
QString TFrmFormaProcesos::TextoMenuConexion(const QString& motor, const QString& base,
                                             const QString& servidor, const QString& protocolo) {
  QString texto = QStringLiteral("    Motor :") + motor;
  if (motor != u"ORA") {
    texto += QStringLiteral("  Base: ") + base + QStringLiteral("  Servidor: ") + servidor;
  } else {
    texto += QStringLiteral("  Base:              ") + QStringLiteral("  Servidor: ") + base;
  }
  return texto + QStringLiteral("     Protocolo: ") + protocolo;
}

QColor TFrmFormaProcesos::ColorMotor(const QString& motor, bool traza) {
  // The trace comes before the engine, so while it is on the colour no longer tells which engine
  // is in use; the panel's hint still does. An engine not listed here takes the button colour.
  if (traza) return QColor(0xFF, 0xFF, 0x06);
  if (motor == u"ORA") return Qt::red;
  if (motor == u"MSSQL") return Qt::blue;
  if (motor == u"PG") return QColor(0x00, 0x80, 0x00);
  if (motor == u"SQLITE") return QColor(0x00, 0x80, 0x80);  // the embedded database
  return QApplication::palette().color(QPalette::Button);
}

void TFrmFormaProcesos::DecorarComponentes() {
  const QSize boton(28, 28);
  for (TZPField* picker : findChildren<TZPField*>()) {
    picker->setIcon(recursos::Glyph(QStringLiteral("ZPFIELD")));
    picker->setFixedSize(boton);
  }
  for (TZvFecha* fecha : findChildren<TZvFecha*>()) {
    fecha->setIcon(recursos::Glyph(QStringLiteral("Fecha")));
    fecha->setFixedSize(boton);
  }
  for (TZVDBQbe* qbe : findChildren<TZVDBQbe*>()) {
    // The main selection button shows its caption beside the icon, which a fixed size of 28 by 28
    // would cut off.
    if (qbe == FZVDBQbe1) continue;
    qbe->setIcon(recursos::Glyph(QStringLiteral("QBE")));
    qbe->setFixedSize(boton);
  }
  static const char* const kHints[] = {"Primer Registro", "Anterior",        "Siguiente",
                                       "Último Registro", "Insertar",        "Borrar",
                                       "Editar",          "Aplicar",         "Cancelar",
                                       "Refrescar",       "Aplicar Cambios", "Cancelar Cambios"};
  for (TZNavegador* navegador : findChildren<TZNavegador*>()) {
    navegador->setFixedHeight(28);
    ui::DBNavigator* base = navegador;
    // A navigator that already has hints keeps them. The texts are converted from UTF-8 because of
    // the accent in "Último".
    if (base->Hints().isEmpty()) {
      QStringList hints;
      for (const char* h : kHints) hints << QString::fromUtf8(h);
      base->SetHints(hints);
    }
  }
  // Controls with a hint show it in the status bar while the mouse is over them.
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    if (!b->toolTip().trimmed().isEmpty()) b->installEventFilter(this);
  }
}

void TFrmFormaProcesos::ConectarComponentes() {
  const SessionContext& s = Session();
  FNotasOrvane->setToolTip(QStringLiteral("Notas ") + ui::Application::Instance().Title());
  FNotasOrvane->setAccessibleDescription(FNotasOrvane->toolTip());
  FNotasOrvane->installEventFilter(this);
  // FNotasOrvane is found here too, being inside this window. Until it has its server,
  // ActualizarIconoNotas does nothing, so the icon is refreshed after this step.
  for (TZNotas* notas : findChildren<TZNotas*>()) {
    notas->SetServidor(FDCOMCnction);
    notas->SetUsuario(s.gStCodiUsua);
    // The notes take the window's object name, so a descendant has to set its own name before the
    // first show.
    notas->SetForma(objectName());
  }
  FNotasOrvane->SetTituloForma(FTituloForma);
}

bool TFrmFormaProcesos::PgnVerificarPermisos() {
  // The qualified name is needed: without it the member would call itself. When this method
  // answers false, Terminar has been called already and the caller only has to return.
  if (!orvane::PgnVerificarPermisos()) {
    Terminar();
    return false;
  }
  PEjePerm();
  return true;
}

void TFrmFormaProcesos::PEjePerm() {
  // Accept and selection change together. SinCambio leaves both as they were, so a state set by a
  // descendant survives it.
  switch (orvane::PEjePerm()) {
    case TPermisoEjecucion::Deshabilitar:
      FBitBtnAcepta->setEnabled(false);
      FZVDBQbe1->setEnabled(false);
      break;
    case TPermisoEjecucion::Habilitar:
      FBitBtnAcepta->setEnabled(true);
      FZVDBQbe1->setEnabled(true);
      break;
    case TPermisoEjecucion::SinCambio: break;
  }
}

void TFrmFormaProcesos::LlenarEmpresas(const VariantList& respuesta) {
  const TEmpresasUsuario empresas = orvane::LlenarEmpresas(respuesta);
  // The combo's signals are held while it is filled, so that this does not count as a choice by
  // the user. AbrirSeleccionInicial calls cmbEmpresaChange itself once list and index are ready.
  const QSignalBlocker bloqueo(FcmbEmpresa);
  // Codes and names have to run in the same order: AsignarEmpresaInicial looks for a position
  // among the codes and uses it as the item's index.
  FcmbEmpresa->SetCodigos(empresas.Codigos);
  FcmbEmpresa->SetItems(empresas.Nombres);
}

void TFrmFormaProcesos::AsignarEmpresaInicial() {
  const QSignalBlocker bloqueo(FcmbEmpresa);
  const QStringList& codigos = FcmbEmpresa->Codigos();
  // With the codes "1" and "7", a session company "7" gives index 1 and tag 7; "3" is not there,
  // so the first is taken, index 0 and tag 1. The comparison is of text, so "07" does not match
  // "7". With no codes the index stays -1 and the tag is left alone.
  int indice = codigos.indexOf(Session().gStCodiEmpr);
  if (indice < 0 && !codigos.isEmpty()) indice = 0;
  FcmbEmpresa->SetItemIndex(indice);
  if (indice >= 0) ui::Application::Instance().SetTag(codigos[indice].toInt());
}

void TFrmFormaProcesos::AplicarFormatoFecha(const QString& formato) {
  orvane::AplicarFormatoFecha(formato);
  // Every selection button of the module's windows takes the server's format.
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* qbe = qobject_cast<TZVDBQbe*>(w)) qbe->SetFormatoFecha(formato);
  }
}

void TFrmFormaProcesos::AbrirSeleccionInicial() {
  SessionContext& s = Session();
  FZVDBQbe1->Inicializar(false);
  // Called directly, since the combo's signals were held while it was filled. It leaves the chosen
  // company in the session, where the condition below reads it.
  cmbEmpresaChange();
  if (s.gBoCriterioQbe) {
    if (auto* cds = qobject_cast<data::ClientDataSet*>(FZVDBQbe1->Dataset())) {
      // The company column as the button qualifies it (the selection may join tables that
      // all have one), and a blank before the host's condition.
      QString sql = cds->CommandText();
      sql += CondicionEmpresa(s.gStCodiEmpr, FZVDBQbe1->Tag(), FZVDBQbe1->Analisis());
      sql += QLatin1Char(' ') + s.gStCriterio;
      cds->SetCommandText(sql);
      cds->Open();
    }
    // The host's condition serves for one opening, so the flag also goes down when the button's
    // dataset is not a ClientDataSet and nothing was opened.
    s.gBoCriterioQbe = false;
  }
}

void TFrmFormaProcesos::cmbEmpresaChange() {
  SessionContext& s = Session();
  const QString codigo = FcmbEmpresa->CodigoActual();
  if (codigo.isEmpty()) {
    ui::Dialogs::Current().MessageDlg(
        QStringLiteral("Usuario No tiene permiso de acceso a ésta empresa!!!"),
        ui::MsgDlgType::Error, ui::mbOK);
    Terminar();
  } else {
    s.gStCodiEmpr = codigo;
  }
  AsignarEmpresa(*FDCOMCnction, s.gStCodiEmpr);
  FZVDBQbe1->FCodEmpr = s.gStCodiEmpr;
  // No row meets 1=0, so the condition asks for no data of the newly chosen company until the user
  // makes a selection.
  FZVDBQbe1->Zquery(QStringLiteral(" And  1=0"));

  // Closed first, so that the Open below reads again with the new parameter. The parameter is a
  // signed 16-bit number, so company codes go up to 32767.
  FCdsGnEmpre->Close();
  FCdsGnEmpre->Params()
      .ParamByName(QStringLiteral("PSM_COD_EMPR"))
      .SetValue(Variant::FromInt16(int16_t(s.gStCodiEmpr.toInt())));
  FCdsGnEmpre->Open();
  // Being at the end right after Open means that the company has no row; the panel is then
  // cleared, so it does not go on showing the former company's name.
  if (const data::Field* nombre = FCdsGnEmpre->FindField(QStringLiteral("NOM_EMPR"));
      nombre && !FCdsGnEmpre->Eof()) {
    FpnlEmpresa->setText(nombre->AsString().trimmed());
  } else {
    FpnlEmpresa->clear();
  }
  ColorEstado();
  LeerDigiflags();
}

void TFrmFormaProcesos::ColorEstado() {
  const SessionContext& s = Session();
  const QPalette& paleta = QApplication::palette();
  // The panels take the button colour while the company is the one in gStEmprInicial and the
  // tooltip colour in another, so working elsewhere stands out. PnlMotor is not among them because
  // its colour tells the engine.
  const QColor color = s.gStCodiEmpr == s.gStEmprInicial ? paleta.color(QPalette::Button)
                                                         : paleta.color(QPalette::ToolTipBase);
  for (QWidget* panel : {static_cast<QWidget*>(FPD), static_cast<QWidget*>(FpnlUsuario),
                         static_cast<QWidget*>(FpnlPrograma), static_cast<QWidget*>(FpnlEmpresa)}) {
    PintarFondo(panel, color);
  }
}

void TFrmFormaProcesos::LeerDigiflags() {
  SessionContext& s = Session();
  s.gLstDigiflags.clear();
  // A work dataset with no statement of its own: the filter and parameters of an earlier use are
  // removed first, and it is left closed and without SQL both on success and on failure.
  VClientDataSet* ds = FCdsTemporal;
  ds->Close();
  ds->SetFilter(QString());
  ds->Params().Clear();
  ds->SetSQL({QStringLiteral("SELECT COD_VARI FROM GN_DDIGI"),
              QStringLiteral("WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG")});
  // The column and the value are both trimmed and put in capitals, so blanks and case do not
  // matter: a program " knm01 " is looked for as "KNM01".
  ds->Params()
      .CreateParam(data::FieldType::String, QStringLiteral("P_COD_PROG"))
      .SetValue(Variant(s.gStNombProg.trimmed().toUpper()));
  try {
    ds->Open();
    for (ds->First(); !ds->Eof(); ds->Next()) {
      // The codes are kept in capitals and without blanks around them, so a lookup in the list has
      // to use that form.
      s.gLstDigiflags
          << ds->FieldByName(QStringLiteral("COD_VARI"))->AsString().trimmed().toUpper();
    }
  } catch (...) {
    // The dataset is put back in order before the error goes on. Codes read before the failure
    // stay in the list.
    ds->Close();
    ds->SetSQL({});
    throw;
  }
  ds->Close();
  ds->SetSQL({});
}

void TFrmFormaProcesos::ActualizarIconoNotas() {
  // Before ConectarComponentes sets the server there is nobody to ask about notes, so the icon
  // stays as it is.
  if (!FNotasOrvane->Servidor()) return;
  FNotasOrvane->SetImagen(FNotasOrvane->ExistenNotas() ? QStringLiteral("NOTASB")
                                                       : QStringLiteral("NOTAS"));
}

void TFrmFormaProcesos::NotasOrvaneClick() { ActualizarIconoNotas(); }

void TFrmFormaProcesos::AppException(const std::exception* E) {
  const QString titulo = FTituloForma;
  // Whatever happens, the cursor is the default one again.
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // A lack of memory is not shown, since loading the library and building the texts need memory
  // too. The C++ error and the suite's own kind both leave as bad_alloc, outside the try below.
  if (E && (dynamic_cast<const std::bad_alloc*>(E) ||
            (dynamic_cast<const Exception*>(E) &&
             static_cast<const Exception*>(E)->Kind() == ErrorKind::OutOfMemory))) {
    throw std::bad_alloc();
  }
  try {
    // The handle is kept, so the search is made once. A failed load leaves it at 0, and the next
    // error tries again.
    if (!gHQelError) {
      // Beside this module first (as its search path says), then wherever the loader finds it.
      const QString nombre = LibreriaErrores();
      Dl_info info{};
      // dladdr tells the file this module's code was loaded from: with /opt/app/libforms.so and
      // the default name, /opt/app/libQelError.so is tried. A name with a slash is a path already
      // and skips this step.
      if (!nombre.contains(u'/') &&
          dladdr(reinterpret_cast<void*>(&TFrmFormaProcesos::SetLibreriaErrores), &info) &&
          info.dli_fname) {
        const QString junto =
            QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/' + nombre;
        if (QFileInfo::exists(junto)) {
          gHQelError =
              uintptr_t(dlopen(QFile::encodeName(junto).constData(), RTLD_NOW | RTLD_LOCAL));
        }
      }
      if (!gHQelError) {
        gHQelError =
            uintptr_t(dlopen(QFile::encodeName(nombre).constData(), RTLD_NOW | RTLD_LOCAL));
      }
      if (!gHQelError) {
        throw Exception(
            QStringLiteral("No se ha sido posible cargar la librería de Errores: QelError.dll."));
      }
    }
    auto mostrar = reinterpret_cast<TPGnMostrarError>(
        dlsym(reinterpret_cast<void*>(gHQelError), "PGnMostrarError"));
    if (!mostrar) return;
    // "G" without details is what a null E shows. With an error, the kind picks R, D or C, and the
    // rest are X: an InputOutput error goes out as X with the class EInOutError.
    const char16_t* tipo = u"G";
    // Declared outside the if because info.Mensaje points into this string's buffer, which has to
    // live until mostrar returns.
    QString mensaje;
    TGnErrorInfo info{sizeof(TGnErrorInfo), u"Exception", nullptr};
    if (E) {
      const auto* propio = dynamic_cast<const Exception*>(E);
      const ErrorKind kind = propio ? propio->Kind() : ErrorKind::General;
      mensaje = propio ? propio->Message() : QString::fromLocal8Bit(E->what());
      info.Clase = ClaseError(kind);
      info.Mensaje = reinterpret_cast<const char16_t*>(mensaje.utf16());
      tipo = kind == ErrorKind::OutOfResources ? u"R"
             : kind == ErrorKind::Database     ? u"D"
             : kind == ErrorKind::Conversion   ? u"C"
                                               : u"X";
    }
    mostrar(uintptr_t(winId()), reinterpret_cast<const char16_t*>(titulo.utf16()), tipo,
            E ? &info : nullptr, 0);
  } catch (const Exception& e) {
    // The platform's own error box, when the suite's cannot be shown.
    ui::Dialogs::Current().MessageBox(this, e.Message(), titulo, ui::MessageIcon::Error);
  }
}

// An empty hint brings the standing text back, so the panel is not left blank.
void TFrmFormaProcesos::MostrarAyuda(const QString& hint) {
  FPD->setText(hint.isEmpty() ? TextoAviso() : hint);
}

void TFrmFormaProcesos::ObjectMouseEnter(QWidget* control) {
  if (control && !control->toolTip().trimmed().isEmpty()) FPD->setText(control->toolTip());
}

void TFrmFormaProcesos::ObjectMouseLeave() { FPD->setText(TextoAviso()); }

// The filter sits on qApp and, for some widgets, on the widget as well, so one event can pass here
// twice. Qt runs the application's filters first, and answering true for the logo's release stops
// the event there, so the about box opens once. Setting the same hint text again changes nothing.
bool TFrmFormaProcesos::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      // Through qApp the events of other windows come here too, so only widgets inside this one
      // change the hint. A watched object that is not a widget casts to null and fails the test.
      if (watched != this && isAncestorOf(qobject_cast<QWidget*>(watched))) {
        ObjectMouseEnter(static_cast<QWidget*>(watched));
      }
      break;
    case QEvent::Leave:
      if (watched != this && isAncestorOf(qobject_cast<QWidget*>(watched))) ObjectMouseLeave();
      break;
    case QEvent::MouseButtonRelease:
      if (watched == FImgOrvane) {
        Protegido([this] { ImgOrvaneClick(); });
        return true;
      }
      break;
    case QEvent::Show:
    case QEvent::Hide:
      // Modal dialogs are counted, so that only the outermost acts: with one inside another the
      // count goes 0, 1, 2, 1, 0, Begin runs at the first show and End at the last hide. The test
      // for more than 0 passes over a hide whose show was not counted.
      if (auto* dlg = qobject_cast<QDialog*>(watched); dlg && dlg->isModal()) {
        if (event->type() == QEvent::Show) {
          if (FModales++ == 0) ApplicationEventsModalBegin();
        } else if (FModales > 0 && --FModales == 0) {
          ApplicationEventsModalEnd();
        }
      }
      break;
    default: break;
  }
  return TFrmCliAncestro::eventFilter(watched, event);
}

void TFrmFormaProcesos::ApplicationEventsModalBegin() {
  // The grids keep still while a modal dialog is up; the window itself stays enabled, since a
  // dialog it owns would be disabled with it.
  for (QAbstractItemView* grid : findChildren<QAbstractItemView*>()) {
    if (grid->window() == window()) grid->setEnabled(false);  // not the dialog's own
  }
}

void TFrmFormaProcesos::ApplicationEventsModalEnd() {
  for (QAbstractItemView* grid : findChildren<QAbstractItemView*>()) grid->setEnabled(true);
}

void TFrmFormaProcesos::ImgOrvaneClick() {
  const SessionContext& s = Session();
  TFrmGnAcerc acerca(this);
  acerca.PGn_Acercade(FTituloForma, s.gStNombProg, s.gStFechaCliente, s.gStVersCliente, gStSvrDate,
                      gStSvrVersion);
  acerca.exec();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void TFrmFormaProcesos::MnuIGnDigifClick() {
  const SessionContext& s = Session();
  // The dialog's statement has one condition per code, so without codes there is nothing to ask
  // for and it is not opened.
  if (s.gLstDigiflags.isEmpty()) return;
  TDlgDigiflags dlg(this, FDCOMCnction, s.gLstDigiflags);
  dlg.exec();
}

void TFrmFormaProcesos::BitBtnAyudaClick() {
  const SessionContext& s = Session();
  // The key is the second and third characters of the program's name, in capitals: "knm01" gives
  // "NM". A shorter name gives a shorter or empty key.
  const QString clave = s.gStNombProg.mid(1, 2).toUpper();
  const QString archivo = rtl::Paths::Map(QStringLiteral("c:\\Orvane\\Version\\help.ini"));
  ui::Dialogs& dialogs = ui::Dialogs::Current();
  if (!QFileInfo::exists(archivo)) {
    dialogs.MessageDlg(
        QStringLiteral("Archivo c:\\Orvane\\Version\\help.ini\rNo Existe en el Disco Duro!!"),
        ui::MsgDlgType::Information, ui::mbOK);
    return;
  }
  const rtl::IniFile ini(archivo);
  const QString ayuda = ini.ReadString(QStringLiteral("AYUDAS"), clave, QString());
  if (ayuda.isEmpty()) {
    dialogs.MessageDlg(
        QStringLiteral("No Existe Seccion en Archivo c:\\Orvane\\Version\\help.ini\rPara Modulo ") +
            clave,
        ui::MsgDlgType::Information, ui::mbOK);
    return;
  }
  const QString documento = rtl::Paths::Map(ayuda);
  // Results up to 32 mean failure, as with ShellExecute in Windows. The exception reaches the user
  // through the Protegido around the button's handler.
  if (rtl::Shell::Open(documento) <= 32) {
    throw Exception(QStringLiteral("No se pudo abrir la ayuda %1").arg(documento));
  }
}

void TFrmFormaProcesos::BitBtnCancelaClick() { close(); }

void TFrmFormaProcesos::Terminar() {
  if (Terminacion()) {
    Terminacion()();
    return;
  }
  // Queued because Terminar can run inside the first show, possibly before the main event loop has
  // started, when a direct quit would be lost. It returns at once, so a caller that must not go on
  // has to return by itself.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TFrmFormaProcesos::closeEvent(QCloseEvent* event) {
  // A window can receive more than one close event; the exit notice goes to the server only with
  // the first.
  if (!FCerrada) {
    FCerrada = true;
    FormClose();
  }
  TFrmCliAncestro::closeEvent(event);
}

void TFrmFormaProcesos::FormClose() {
  try {
    // The notice uses a connection that is already open; a window that did not get to connect
    // closes without calling the server.
    if (FDCOMCnction->Connected()) {
      Variant programa(Session().gStNombProg);
      FDCOMCnction->AppServer().Call(QStringLiteral("ActualizarSalidas"), {programa});
    }
  } catch (const std::exception&) {
    // The exit notice is a courtesy to the server.
  }
  // Outside the try, so the flags are cleared whether or not the notice got through.
  Session().gLstDigiflags.clear();
}

void TFrmFormaProcesos::resizeEvent(QResizeEvent* event) {
  TFrmCliAncestro::resizeEvent(event);
  FormResize();
}

void TFrmFormaProcesos::FormResize() {
  // The layout keeps the buttons centred; descendants that place the panel themselves rely on
  // the same rule.
  if (FPnlOkCancel->parentWidget() && !FPnlOkCancel->parentWidget()->layout()) {
    // Reached only when the panel's parent has no layout, since a layout would place the panel
    // itself. The half is rounded: a window of 501 and a panel of 200 give 150.5, so the left edge
    // is 151. The height on the window does not change.
    FPnlOkCancel->move(qRound((width() - FPnlOkCancel->width()) / 2.0), FPnlOkCancel->y());
  }
}

void TFrmFormaProcesos::NxAsignarRptPreview(const std::vector<QObject*>& componentes) {
  for (QObject* componente : componentes) {
    if (!componente) continue;
    // Only reports directly under each component are taken; one nested deeper keeps its own
    // handler. Null entries in the list are passed over.
    for (reporting::Report* reporte :
         componente->findChildren<reporting::Report*>(Qt::FindDirectChildrenOnly)) {
      reporte->SetOnPreview([](reporting::Report* r) { NxRptPreview(r); });
    }
  }
}

void TFrmFormaProcesos::NxRptPreview(reporting::Report* Sender) {
  reporting::PreviewWindow* vista = Sender ? Sender->Preview() : nullptr;
  if (!vista) return;
  // These flags replace the whole set, so the minimise and maximise buttons, which are not named,
  // go. Qt hides a visible window when its flags change, so this belongs before the preview is
  // shown.
  vista->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
  vista->setWindowTitle(ui::Application::Instance().Title());
}

// Qt does not accept a negative maximum, so the result stops at 0: 600 gives 582, and 10 gives 0.
void TFrmFormaProcesos::CambiarAltura(int Alto) { setMaximumHeight(std::max(0, Alto - 18)); }

// Both values are upper limits: a window already smaller than them keeps its size. An Ancho of
// 1024 allows 1022.
void TFrmFormaProcesos::CambiarTamano(int Alto, int Ancho) {
  setMaximumHeight(std::max(0, Alto - 18));
  setMaximumWidth(std::max(0, Ancho - 2));
}

// --- services ---

bool TFrmFormaProcesos::IncluirCampoExportacion(const data::Field* field) {
  // Calculated and lookup fields stay out even for an auditor, because this test comes before the
  // one on gBoAuditor. The three ACT_ columns go out only with gBoAuditor set, and their names are
  // compared in capitals.
  if (field->Calculated() || field->Lookup()) return false;
  if (Session().gBoAuditor) return true;
  const QString nombre = field->FieldName().toUpper();
  return nombre != u"ACT_USUA" && nombre != u"ACT_HORA" && nombre != u"ACT_ESTA";
}

void TFrmFormaProcesos::ExportarTexto(const QString& fileName) {
  data::DataSet* ds = FDtsFrm->DataSet();
  // Checked before the cursor and the controls are touched, so raising here leaves nothing to
  // undo.
  if (!ds) throw Exception(QStringLiteral("La ventana no tiene datos para exportar."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList lineas;
  ds->DisableControls();
  const data::Bookmark marca = ds->Bookmark();
  // Both ways out pass through here: it writes the lines read so far and then, whether or not the
  // write works, returns to the bookmark, enables the controls and restores the cursor. Each of
  // these undoes one step taken above, so a new step there needs its counterpart in both branches
  // here.
  auto terminar = [&] {
    try {
      rtl::WriteTextLines(fileName, lineas, rtl::TextEncoding::Utf8);
    } catch (...) {
      if (marca.IsValid() && ds->BookmarkValid(marca)) ds->GotoBookmark(marca);
      ds->EnableControls();
      QApplication::restoreOverrideCursor();
      throw;
    }
    if (marca.IsValid() && ds->BookmarkValid(marca)) ds->GotoBookmark(marca);
    ds->EnableControls();
    QApplication::restoreOverrideCursor();
  };
  try {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      QStringList valores;
      for (const data::Field* f : ds->Fields()) {
        // The text is the one shown to the user, not the stored value. The test depends on the
        // field and the session, not on the row, so the lines have the same columns in the same
        // order; no heading line is written.
        if (IncluirCampoExportacion(f)) valores << f->DisplayText();
      }
      lineas << valores.join(QLatin1Char('\t'));
    }
  } catch (...) {
    // If this write fails as well, its error goes on in place of the one from reading.
    terminar();  // what was read is saved, then the error goes on
    throw;
  }
  // Called outside the try: inside it, a failed write would land in the catch and run terminar a
  // second time, enabling the controls and restoring the cursor twice.
  terminar();
}

void TFrmFormaProcesos::ExportarXML(const QString& fileName) {
  // The cast gives null both when there is no dataset and when it is of another class, so both
  // cases end in the same message, before the cursor changes.
  auto* cds = qobject_cast<data::ClientDataSet*>(FDtsFrm->DataSet());
  if (!cds) throw Exception(QStringLiteral("La ventana no tiene datos para exportar."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    cds->SaveToFile(fileName);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

namespace {

// An empty answer stands for a cancelled dialog, and the callers then export nothing. The suffix
// is added only to a name typed without one: "nomina" becomes "nomina.txt".
QString PedirArchivo(QWidget* owner, const QString& extension, const QString& filtro) {
  QFileDialog dlg(owner, QStringLiteral("Orvane - Exportar "));
  dlg.setObjectName(QStringLiteral("Exportar"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(extension);
  dlg.setNameFilter(filtro);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().front();
}

}  // namespace

void TFrmFormaProcesos::Texto1Click() {
  const QString archivo =
      PedirArchivo(this, QStringLiteral("txt"), QStringLiteral("Texto (*.txt)"));
  if (!archivo.isEmpty()) ExportarTexto(archivo);
}

void TFrmFormaProcesos::XML1Click() {
  const QString archivo =
      PedirArchivo(this, QStringLiteral("xml"), QStringLiteral("Archivos XML (*.xml)"));
  if (!archivo.isEmpty()) ExportarXML(archivo);
}

int TFrmFormaProcesos::Leer_Consecutivo(uint16_t Empresa, uint16_t Documento, rtl::DateTime Fecha) {
  return FConsecutivos.Leer(Empresa, Documento, Fecha);
}

bool TFrmFormaProcesos::Actualizar_Consecutivo(uint16_t Empresa, uint16_t Documento,
                                               rtl::DateTime Fecha) {
  return FConsecutivos.Actualizar(Empresa, Documento, Fecha);
}

void TFrmFormaProcesos::BeforePostMaestro(data::DataSet* DataSet) {
  // The search ends at the first entry for the dataset, with or without a handler, so a second
  // entry for the same one is not called. A dataset that is not in the list passes without any
  // action.
  for (const TBeforePostEntry& entrada : FListaBeforePost) {
    if (entrada.DataSet != DataSet) continue;
    if (entrada.Evento) entrada.Evento(DataSet);
    return;
  }
}

int TFrmFormaProcesos::ExecRemoteFunction(const QString& FunctionName, const Variant& pDataIn,
                                          Variant& pDataOut, QString& pStError) {
  // Supplies the window's own connection. The ancestor's version is named in full because this
  // overload hides it.
  return TFrmCliAncestro::ExecRemoteFunction(*FDCOMCnction, FunctionName, pDataIn, pDataOut,
                                             pStError);
}

}  // namespace orvane
