// The controls of the notes window and their layout.

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/TOrvaneDBgrid.h"
#include "components/TZNavegador.h"
#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "notes/FieldControls.h"
#include "notes/TFrmNotas.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"
#include "remote/VClientDataSet.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {

using ui::NavigateBtn;

// The page tabs on the window's light blue, their captions where the suite draws them.
class PestanasNotas : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  // Paints each tab entirely by hand and never calls the base class, so anything else a tab should
  // show, such as an icon or a disabled look, has to be drawn here too.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor fondo(203, 219, 234);
    for (int i = 0; i < count(); ++i) {
      // A one-pixel outline reaches one pixel beyond the rectangle's width and height. A tab 80
      // wide is cut to 79 so that its border still falls inside the tab.
      const QRect r = tabRect(i).adjusted(0, 0, -1, -1);
      p.fillRect(r, i == currentIndex() ? fondo : fondo.darker(110));
      p.setPen(palette().color(QPalette::Mid));
      p.drawRect(r);
      QFont f = font();
      f.setBold(i == currentIndex());
      p.setFont(f);
      p.setPen(palette().color(QPalette::WindowText));
      const QFontMetrics fm(f);
      // The y given to drawText is the baseline, hence the ascent: with the tab's top at 0 and an
      // ascent of 12, the text stands on 16 and starts 4 below the edge. The ampersand is removed
      // because this call would print it, so "Te&xto" is drawn as "Texto".
      p.drawText(r.left() + 6, r.top() + 4 + fm.ascent(), QString(tabText(i)).remove(u'&'));
      if (hasFocus() && i == currentIndex()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(r.adjusted(2, 2, -2, -2));
      }
    }
  }
  // Measures in bold for every tab, although only the current one is painted bold, so that tabs
  // keep their width when the selection moves. A caption 40 wide gets a tab of 64: 6 before the
  // text, as in paintEvent, and 18 after it.
  QSize tabSizeHint(int index) const override {
    QFont f = font();
    f.setBold(true);
    const QFontMetrics fm(f);
    return QSize(fm.horizontalAdvance(QString(tabText(index)).remove(u'&')) + 24, fm.height() + 10);
  }
};

class PaginasNotas : public QTabWidget {
 public:
  explicit PaginasNotas(QWidget* parent) : QTabWidget(parent) {
    // Qt requires the tab bar to be replaced before the first page is added, so it is done in the
    // constructor.
    setTabBar(new PestanasNotas(this));
  }
};

// A small round mark of a priority's colour, sharp at every scale.
QIcon IconoPrioridad(const QColor& color) {
  QIcon icono;
  for (const qreal escala : {1.0, 2.0}) {
    QPixmap pm(QSize(14, 14) * escala);
    // With the ratio set, both pixmaps are painted in the same 14 by 14 coordinates, though the
    // second holds 28 by 28 pixels. The circle therefore runs from 2 to 12 in either one.
    pm.setDevicePixelRatio(escala);
    // A new pixmap starts with undefined contents, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color.darker(140));
    p.setBrush(color);
    p.drawEllipse(QRectF(2, 2, 10, 10));
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icono.addPixmap(pm);
  }
  return icono;
}

ui::GridColumn Columna(const QString& campo, int ancho) {
  ui::GridColumn c;
  c.FieldName = campo;
  c.Width = ancho;
  return c;
}

// A printer, drawn: the module's resources have no picture of one.
QIcon IconoImprimir() {
  QIcon icono;
  for (const qreal escala : {1.0, 2.0}) {
    QPixmap pm(QSize(20, 20) * escala);
    // As in IconoPrioridad, one set of coordinates, here 20 by 20, serves the 20 and the 40 pixel
    // picture.
    pm.setDevicePixelRatio(escala);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 70), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 9, 6));  // the paper going in
    // The order of drawing makes the overlaps. The body starts at 7.5 and covers the foot of the
    // paper, which ends at 8.5; the outgoing page starts at 12.5 and covers the body's lower edge
    // at 14.5.
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);  // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 12.5, 9, 5));  // the page coming out
    p.setPen(QPen(QColor(60, 60, 70), 0.8));
    p.drawLine(QPointF(7, 14.5), QPointF(13, 14.5));
    p.drawLine(QPointF(7, 16), QPointF(12, 16));
    p.end();
    icono.addPixmap(pm);
  }
  return icono;
}

// The buddy gives the ampersand in the caption its use: the shortcut of "&Tema" moves the focus to
// the edit. The control must therefore be created before its label.
QLabel* Rotulo(const QString& texto, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(texto, parent);
  l->setBuddy(buddy);
  return l;
}

// Runs an action started from a signal and keeps standard exceptions from passing through Qt's
// event loop. AbortError ends the action quietly; the others go to the application's handler.
template <typename F>
void Protegido(F&& accion) {
  try {
    accion();
  } catch (const AbortError&) {
  } catch (const std::exception& error) {
    ui::Application::Instance().HandleException(error);
  }
}

}  // namespace

// Fixes the width from the buttons visible at the time of the call, so it has to follow
// SetVisibleButtons. The notes navigator shows nine and becomes 26 * 9 = 234 wide; the files one
// shows five and becomes 130.
void TFrmNotas::CompactarNavegador(TZNavegador* navegador) {
  // Only the buttons shown, side by side.
  int botones = 0;
  for (int i = 0; i < ui::kNavigateButtons; ++i) {
    botones += navegador->ButtonVisible(NavigateBtn(i)) ? 1 : 0;
  }
  navegador->SetAutoLayout(true);
  navegador->setFixedSize(26 * botones, 26);
}

// Creates each control, binds it to its dataset's source and places it. The three data sources
// must exist before this runs, since the controls take their pointers here. Widgets belong to
// their Qt parents, so the member pointers are never deleted through this class's own code here.
void TFrmNotas::ConstruirVentana() {
  setModal(true);
  setFixedSize(800, 600);
  // Replaces all the flags, which leaves a title and a close button but no minimise or maximise.
  // Changing flags hides a visible window, so this belongs before the first show.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* raiz = new QVBoxLayout(this);
  // No bottom margin, so that the status bar added last sits on the window's edge.
  raiz->setContentsMargins(8, 8, 8, 0);

  // Header: title, navigator, the grid and print buttons, the topic.
  auto* cabecera = new QHBoxLayout;
  FLblTitulo = new QLabel(QStringLiteral("Notas"), this);
  QFont grande = FLblTitulo->font();
  grande.setBold(true);
  grande.setPointSizeF(grande.pointSizeF() * 1.4);
  FLblTitulo->setFont(grande);
  cabecera->addWidget(FLblTitulo);
  FNavNotas = new TZNavegador(this);
  FNavNotas->setObjectName(QStringLiteral("NavNotas"));
  FNavNotas->setAccessibleName(QStringLiteral("Navegador de notas"));
  FNavNotas->SetDataSource(FDtsGnNotas);
  FNavNotas->SetVisibleButtons({NavigateBtn::First, NavigateBtn::Prior, NavigateBtn::Next,
                                NavigateBtn::Last, NavigateBtn::Insert, NavigateBtn::Delete,
                                NavigateBtn::Edit, NavigateBtn::Post, NavigateBtn::Cancel});
  FNavNotas->SetConfirmDelete(false);
  CompactarNavegador(FNavNotas);
  cabecera->addWidget(FNavNotas);
  FBtnGrilla = new QToolButton(this);
  FBtnGrilla->setObjectName(QStringLiteral("BtnGrilla"));
  // Being checkable, the button has already changed its state when clicked is emitted, so
  // BtnGrillaClick sees the new one.
  FBtnGrilla->setCheckable(true);
  FBtnGrilla->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  FBtnGrilla->setToolTip(QStringLiteral("Lista de notas / detalle de la nota"));
  FBtnGrilla->setAccessibleName(QStringLiteral("Lista de notas"));
  FBtnGrilla->setFixedSize(28, 28);
  connect(FBtnGrilla, &QToolButton::clicked, this, [this] { BtnGrillaClick(); });
  cabecera->addWidget(FBtnGrilla);
  FBtnImprimir = new QToolButton(this);
  FBtnImprimir->setObjectName(QStringLiteral("BtnImprimir"));
  FBtnImprimir->setIcon(IconoImprimir());
  FBtnImprimir->setIconSize(QSize(20, 20));
  FBtnImprimir->setToolTip(QStringLiteral("Imprimir las notas"));
  FBtnImprimir->setAccessibleName(QStringLiteral("Imprimir"));
  FBtnImprimir->setFixedSize(28, 28);
  connect(FBtnImprimir, &QToolButton::clicked, this,
          [this] { Protegido([this] { BtnImprimirClick(); }); });
  cabecera->addWidget(FBtnImprimir);
  cabecera->addSpacing(12);
  FEdtTema = new notes::FieldEdit(this);
  FEdtTema->setObjectName(QStringLiteral("EdtTema"));
  FEdtTema->setAccessibleName(QStringLiteral("Tema"));
  FEdtTema->SetDataSource(FDtsGnNotas, QStringLiteral("TEM_NOTA"));
  cabecera->addWidget(Rotulo(QStringLiteral("&Tema"), FEdtTema, this));
  // The stretch gives the topic all the header width the other controls leave.
  cabecera->addWidget(FEdtTema, 1);
  raiz->addLayout(cabecera);

  // Holds two alternatives in the same space: the list of notes and the tabbed detail. Only one is
  // visible at a time.
  FCuerpo = new QStackedWidget(this);
  raiz->addWidget(FCuerpo, 1);

  // The list of notes.
  FGrdNotas = new TOrvaneDBgrid(FCuerpo);
  FGrdNotas->setObjectName(QStringLiteral("GrdNotas"));
  FGrdNotas->setAccessibleName(QStringLiteral("Lista de notas"));
  FGrdNotas->SetDataSource(FDtsGnNotas);
  // The list is for looking and moving between notes; the values are edited in the header and the
  // pages, which share its data source and so follow its current row.
  FGrdNotas->SetReadOnly(true);
  QList<ui::GridColumn> columnas;
  for (const char* c : {"TEM_NOTA", "ALE_NOTA", "FEC_ALER", "CUM_ALER", "PRI_ALER", "COR_ALER",
                        "FEC_NOTA", "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"}) {
    ui::GridColumn col;
    col.FieldName = QLatin1String(c);
    // The conditional applies to the whole "or": the topic and the five text lines get 180, the
    // other six columns 125. That makes 1080 + 750 = 1830, far wider than the window, so the list
    // is read by scrolling sideways.
    col.Width = QByteArray(c).startsWith("DES_") || QByteArray(c) == "TEM_NOTA" ? 180 : 125;
    columnas << col;
  }
  FGrdNotas->SetColumns(columnas);
  FCuerpo->addWidget(FGrdNotas);

  // The pages.
  FPgcNotas = new PaginasNotas(FCuerpo);
  FPgcNotas->setObjectName(QStringLiteral("PgcNotas"));
  FCuerpo->addWidget(FPgcNotas);

  // Page "Notas".
  auto* pagNotas = new QWidget(FPgcNotas);
  auto* gNotas = new QGridLayout(pagNotas);
  // Captions and stored values are matched by position: the first option writes "G" and the second
  // "U". Both lists must be changed together.
  FRdGrpTipo = new notes::FieldRadioGroup(QStringLiteral("Tipo"),
                                          {QStringLiteral("&Genérica"), QStringLiteral("&Usuario")},
                                          {QStringLiteral("G"), QStringLiteral("U")}, pagNotas);
  FRdGrpTipo->setObjectName(QStringLiteral("RdGrpTipo"));
  FRdGrpTipo->SetDataSource(FDtsGnNotas, QStringLiteral("TIP_ALER"));
  gNotas->addWidget(FRdGrpTipo, 0, 0);

  auto* grpAlterno = new QWidget(pagNotas);
  auto* fAlterno = new QFormLayout(grpAlterno);
  FCmbUsuarioAlterno = new TDBCmbCodigoBox(grpAlterno);
  FCmbUsuarioAlterno->setObjectName(QStringLiteral("CmbUsuarioAlterno"));
  FCmbUsuarioAlterno->setAccessibleName(QStringLiteral("Usuario Alterno"));
  FCmbUsuarioAlterno->SetDataSource(FDtsGnNotas);
  FCmbUsuarioAlterno->SetDataField(QStringLiteral("USU_ALTE"));
  fAlterno->addRow(Rotulo(QStringLiteral("Usuario &Alterno"), FCmbUsuarioAlterno, grpAlterno),
                   FCmbUsuarioAlterno);
  gNotas->addWidget(grpAlterno, 0, 1);

  auto* grpLineas = new QGroupBox(QStringLiteral("Nota"), pagNotas);
  auto* fLineas = new QFormLayout(grpLineas);
  // The index starts at 0 but names and fields start at 1: i = 0 builds EdtNota1, bound to
  // DES_NOT1, with the label "&1:" and so the shortcut of digit 1.
  for (int i = 0; i < 5; ++i) {
    FEdtLineas[i] = new notes::FieldEdit(grpLineas);
    FEdtLineas[i]->setObjectName(QStringLiteral("EdtNota%1").arg(i + 1));
    FEdtLineas[i]->setAccessibleName(QStringLiteral("Línea %1").arg(i + 1));
    FEdtLineas[i]->SetDataSource(FDtsGnNotas, QStringLiteral("DES_NOT%1").arg(i + 1));
    fLineas->addRow(Rotulo(QStringLiteral("&%1:").arg(i + 1), FEdtLineas[i], grpLineas),
                    FEdtLineas[i]);
  }
  gNotas->addWidget(grpLineas, 1, 0, 1, 2);

  auto* grpAlerta = new QGroupBox(QStringLiteral("Alerta"), pagNotas);
  auto* gAlerta = new QGridLayout(grpAlerta);
  // The pointer is taken by reference so that the member itself receives the new control. The
  // lambda captures locals by reference and must not outlive this method.
  auto check = [&](notes::FieldCheckBox*& chk, const QString& texto, const char* nombre,
                   const char* campo, int fila, int col) {
    chk = new notes::FieldCheckBox(texto, grpAlerta);
    chk->setObjectName(QLatin1String(nombre));
    chk->SetDataSource(FDtsGnNotas, QLatin1String(campo));
    gAlerta->addWidget(chk, fila, col);
  };
  check(FChkAlertas, QStringLiteral("A&lertas"), "ChkAlertas", "ALE_NOTA", 0, 0);
  check(FChkCumplida, QStringLiteral("Cu&mplida"), "ChkCumplida", "CUM_ALER", 0, 1);
  check(FChkMostrar, QStringLiteral("M&ostrar "), "ChkMostrar", "MOS_NOTA", 0, 2);
  check(FChkCorreo, QStringLiteral("&Correo"), "ChkCorreo", "COR_ALER", 0, 3);
  // The caption ends in a blank; the accessible name is given without it.
  FChkMostrar->setAccessibleName(QStringLiteral("Mostrar"));
  FChkAlertas->SetOnClick([this](notes::FieldCheckBox*) { ChkAlertasClick(); });
  FEdtFecha = new notes::FieldEdit(grpAlerta);
  FEdtFecha->setObjectName(QStringLiteral("EdtFecha"));
  FEdtFecha->setAccessibleName(QStringLiteral("Fecha de la alerta"));
  FEdtFecha->SetDataSource(FDtsGnNotas, QStringLiteral("FEC_ALER"));
  FBtnFecha = new TZvFecha(grpAlerta);
  FBtnFecha->setObjectName(QStringLiteral("BtnFecha"));
  FBtnFecha->setAccessibleName(QStringLiteral("Elegir la fecha de la alerta"));
  FBtnFecha->setIcon(recursos::Glyph(QStringLiteral("Fecha")));
  FBtnFecha->setFixedSize(28, 28);
  FBtnFecha->SetDataSource(FDtsGnNotas);
  // The button and the edit are bound to the same field, so the dataset is their only link;
  // neither knows the other.
  FBtnFecha->SetDatField(QStringLiteral("FEC_ALER"));
  auto* filaFecha = new QHBoxLayout;
  filaFecha->addWidget(FEdtFecha, 1);
  filaFecha->addWidget(FBtnFecha);
  gAlerta->addWidget(Rotulo(QStringLiteral("&Fecha"), FEdtFecha, grpAlerta), 1, 0);
  gAlerta->addLayout(filaFecha, 1, 1);
  FCmbPrioridad = new TDBCmbCodigoBox(grpAlerta);
  FCmbPrioridad->setObjectName(QStringLiteral("CmbPrioridad"));
  FCmbPrioridad->setAccessibleName(QStringLiteral("Prioridad"));
  FCmbPrioridad->SetItems(
      {QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
  // Codes run parallel to the items: "Media" at index 1 is kept in PRI_ALER as "1". Reordering one
  // list without the other, or without the icons below, would change the meaning of saved notes.
  FCmbPrioridad->SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
  // Icons go on by index, and Qt ignores an index that does not exist, so the items have to be set
  // first.
  FCmbPrioridad->setItemIcon(0, IconoPrioridad(QColor(214, 48, 49)));
  FCmbPrioridad->setItemIcon(1, IconoPrioridad(QColor(240, 170, 30)));
  FCmbPrioridad->setItemIcon(2, IconoPrioridad(QColor(60, 160, 80)));
  FCmbPrioridad->SetDataSource(FDtsGnNotas);
  FCmbPrioridad->SetDataField(QStringLiteral("PRI_ALER"));
  gAlerta->addWidget(Rotulo(QStringLiteral("&Prioridad"), FCmbPrioridad, grpAlerta), 1, 2);
  gAlerta->addWidget(FCmbPrioridad, 1, 3);
  gNotas->addWidget(grpAlerta, 2, 0, 1, 2);

  auto* grpEmpleados = new QGroupBox(QStringLiteral("Empleados"), pagNotas);
  auto* vEmpleados = new QVBoxLayout(grpEmpleados);
  FGrdEmpleados = new TOrvaneDBgrid(grpEmpleados);
  FGrdEmpleados->setObjectName(QStringLiteral("GrdEmpleados"));
  FGrdEmpleados->setAccessibleName(QStringLiteral("Empleados de la nota"));
  FGrdEmpleados->SetDataSource(FDtsGnConot);
  FGrdEmpleados->SetReadOnly(true);
  FGrdEmpleados->SetColumns(
      {Columna(QStringLiteral("COD_EMPL"), 130), Columna(QStringLiteral("DtfNmbEmpleado"), 360)});
  vEmpleados->addWidget(FGrdEmpleados);
  gNotas->addWidget(grpEmpleados, 3, 0, 1, 2);
  // Only the employees' row stretches, so it takes the height left over by the three rows above.
  gNotas->setRowStretch(3, 1);
  FPgcNotas->addTab(pagNotas, QStringLiteral("&Notas"));

  // Page "Texto".
  auto* pagTexto = new QWidget(FPgcNotas);
  auto* vTexto = new QVBoxLayout(pagTexto);
  FMemTexto = new notes::FieldMemo(pagTexto);
  FMemTexto->setObjectName(QStringLiteral("MemTexto"));
  FMemTexto->setAccessibleName(QStringLiteral("Texto de la nota"));
  FMemTexto->SetDataSource(FDtsGnNotas, QStringLiteral("LIT_NOTA"));
  vTexto->addWidget(FMemTexto);
  FPgcNotas->addTab(pagTexto, QStringLiteral("Te&xto"));

  // Page "Archivos".
  auto* pagArchivos = new QWidget(FPgcNotas);
  auto* vArchivos = new QVBoxLayout(pagArchivos);
  auto* barra = new QHBoxLayout;
  FNavArchivos = new TZNavegador(pagArchivos);
  FNavArchivos->setObjectName(QStringLiteral("NavArchivos"));
  FNavArchivos->setAccessibleName(QStringLiteral("Navegador de archivos"));
  FNavArchivos->SetDataSource(FDtsGnNfile);
  // There are no movement buttons here: the current file is chosen in the grid below, which shares
  // this source.
  FNavArchivos->SetVisibleButtons({NavigateBtn::Insert, NavigateBtn::Delete, NavigateBtn::Edit,
                                   NavigateBtn::Post, NavigateBtn::Cancel});
  CompactarNavegador(FNavArchivos);
  barra->addWidget(FNavArchivos);
  FBtnBuscarArchivo = new QToolButton(pagArchivos);
  FBtnBuscarArchivo->setObjectName(QStringLiteral("BtnBuscarArchivo"));
  FBtnBuscarArchivo->setText(QStringLiteral("..."));
  FBtnBuscarArchivo->setToolTip(QStringLiteral("Buscar el archivo de la fila"));
  FBtnBuscarArchivo->setAccessibleName(QStringLiteral("Buscar archivo"));
  FBtnBuscarArchivo->setFixedSize(28, 28);
  connect(FBtnBuscarArchivo, &QToolButton::clicked, this, [this] { BtnBuscarArchivoClick(); });
  barra->addWidget(FBtnBuscarArchivo);
  barra->addStretch();
  FBtnAbrir = new QPushButton(QStringLiteral("&Abrir"), pagArchivos);
  FBtnAbrir->setObjectName(QStringLiteral("BtnAbrir"));
  FBtnAbrir->setToolTip(QStringLiteral("Abrir el archivo con su programa"));
  connect(FBtnAbrir, &QPushButton::clicked, this, [this] { BtnAbrirClick(); });
  barra->addWidget(FBtnAbrir);
  vArchivos->addLayout(barra);
  FGrdArchivos = new TOrvaneDBgrid(pagArchivos);
  FGrdArchivos->setObjectName(QStringLiteral("GrdArchivos"));
  FGrdArchivos->setAccessibleName(QStringLiteral("Archivos de la nota"));
  FGrdArchivos->SetDataSource(FDtsGnNfile);
  // Unlike the other two grids, this one is not made read-only here, so its cells are the place
  // for a file's description and path; the page has no separate edits for them.
  FGrdArchivos->SetColumns(
      {Columna(QStringLiteral("DES_FILE"), 280), Columna(QStringLiteral("RUT_FILE"), 440)});
  // A double click takes the same path as the open button, so both act alike.
  FGrdArchivos->SetOnDblClick([this](ui::DataGrid*) { BtnAbrirClick(); });
  vArchivos->addWidget(FGrdArchivos, 1);
  FPgcNotas->addTab(pagArchivos, QStringLiteral("A&rchivos"));
  FPgcNotas->setCurrentIndex(0);

  // Status bar: the user, a notice, when the window opened.
  auto* estado = new QStatusBar(this);
  // The window has a fixed size, so a grip would have nothing to do.
  estado->setSizeGripEnabled(false);
  FPnlUsuario = new QLabel(estado);
  FPnlUsuario->setObjectName(QStringLiteral("PnlUsuario"));
  FPnlUsuario->setMinimumWidth(110);
  FPnlAviso = new QLabel(estado);
  FPnlAviso->setObjectName(QStringLiteral("PnlAviso"));
  FPnlFecha = new QLabel(estado);
  FPnlFecha->setObjectName(QStringLiteral("PnlFecha"));
  estado->addWidget(FPnlUsuario);
  estado->addWidget(FPnlAviso, 1);
  // A permanent widget stays at the right and is not covered by temporary messages, which can hide
  // the two labels added before it.
  estado->addPermanentWidget(FPnlFecha);
  raiz->addWidget(estado);

  // A stacked widget shows the first page it was given, here the list, so the detail is selected
  // explicitly. This agrees with the grid button, which starts unchecked.
  FCuerpo->setCurrentWidget(FPgcNotas);
  // The window starts with the alert state off. The call comes last, when all the controls have
  // been created.
  AplicarAlertas(false);
}

}  // namespace orvane
