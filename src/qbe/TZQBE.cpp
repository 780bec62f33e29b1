/*
 * Query-by-example dialog: a grid of criteria per field, plus optional filters on contracts,
 * employees and states, an ordering list and a history of queries. MostrarModal copies the
 * inherited state (Criterios, Filtros, Historial, Ordenamiento) into the widgets, runs the dialog
 * and, on acceptance, reads criteria and filters back. In between, handlers call the inherited
 * operations and then the matching Cargar method to redraw. FCargando is raised during those loads
 * so that widget signals are not taken for user edits. Operators and dates are written into
 * whichever expression cell is selected, and acceptance first passes through PuedeCerrarAceptando.
 */
#include "qbe/TZQBE.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "components/TZvCmbCodigo.h"
#include "components/TZvFecha.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/formatting.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "qbe/TZVDBQbe.h"
#include "resources/Recursos.h"

namespace orvane {

namespace {

const QString kHintGrilla =
    QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta");
// One letter per state checkbox, in the same order as kEstadosNombres: position 2 is 'P' and
// belongs to "Pensionados". CargarFiltros and LeerFiltros pair them by index, so both lists must
// be reordered together.
const QString kEstadosLetras = QStringLiteral("AIPJB");
const char* const kEstadosNombres[5] = {"Activos", "Inactivos", "Pensionados", "Jubilados",
                                        "Beneficiarios"};
// Row order matters: row r of this grid is entry r of Filtros.Grillas, so moving a caption here
// would attach stored expressions to another criterion.
const char* const kFilasContratos[20] = {"Cargo",
                                         "Centro de Costo",
                                         "Centro de Trabajo",
                                         "Area de Riesgo",
                                         "Grupo de Prototipos",
                                         "Clase de Nómina",
                                         "Tipo de Contrato",
                                         "Tipo de Salario",
                                         "Forma de Pago",
                                         "Arbol",
                                         "Identificador de Arbol",
                                         "Código Nivel 1",
                                         "Código Nivel 2",
                                         "Código Nivel 3",
                                         "Código Nivel 4",
                                         "Código Nivel 5",
                                         "Código Nivel 6",
                                         "Código Nivel 7",
                                         "Dependencia",
                                         "Fecha de Contrato"};
// These rows continue the numbering of Filtros.Grillas from kPrimerCriterioEmpleado onwards; row 0
// here is that entry.
const char* const kFilasEmpleados[8] = {
    "Nombres", "Apellidos",    "Tipo de Documento",   "Código Interno",
    "Sexo",    "Nacionalidad", "Fecha de Nacimiento", "Estado Civil"};

// Caption of an operator: the pattern, blanks, then the label.
QString Leyenda(const QString& patron, const QString& etiqueta) {
  // Pads to 24 characters without cutting longer patterns: "x=y" gets 21 blanks before its label,
  // "x not between a and b" gets 3. The labels line up only in a fixed-width font.
  return patron.leftJustified(24, QLatin1Char(' ')) + etiqueta;
}

// The cell editor open in a view, if any.
QLineEdit* EditorAbierto(QAbstractItemView* vista) {
  for (QLineEdit* editor : vista->viewport()->findChildren<QLineEdit*>()) {
    // Qt hides a closed editor and deletes it later, so a stale one may still be among the
    // children; visibility tells the live editor apart.
    if (editor->isVisible()) return editor;
  }
  return nullptr;
}

// Gives the open editor's text to its cell and closes it.
void CerrarEditor(QAbstractItemView* vista) {
  QLineEdit* editor = EditorAbierto(vista);
  if (editor == nullptr) return;
  // commitData and closeEditor are protected slots of the view, so they are reached by name
  // through the meta-object system. The commit has to come first, because closing with NoHint does
  // not store the text.
  QMetaObject::invokeMethod(vista, "commitData", Q_ARG(QWidget*, editor));
  QMetaObject::invokeMethod(
      vista, "closeEditor", Q_ARG(QWidget*, editor),
      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// The cell editor of the three grids: the operators menu is its context menu too.
class EditorConMenu : public QStyledItemDelegate {
 public:
  // The menu is borrowed: the dialog creates and owns it, and it has to outlive the editors that
  // pop it up.
  EditorConMenu(QMenu* menu, QObject* parent) : QStyledItemDelegate(parent), menu_(menu) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* linea = qobject_cast<QLineEdit*>(editor)) {
      // Replaces the line edit's standard context menu, so a right click while typing offers the
      // operators instead of cut and paste.
      linea->setContextMenuPolicy(Qt::CustomContextMenu);
      // Copied to a local so that the lambda holds the menu pointer itself and not the delegate.
      // With the line edit as context object, the connection ends when the editor is destroyed.
      QMenu* menu = menu_;
      QObject::connect(linea, &QWidget::customContextMenuRequested, linea,
                       [menu, linea](const QPoint& p) { menu->popup(linea->mapToGlobal(p)); });
    }
    return editor;
  }

 private:
  QMenu* menu_;
};

// Builds a cell whose flags are set outright instead of added to the defaults, which include
// editing. Read-only cells stay selectable, so a click on a description still makes its row
// current. The grid that receives the item through setItem owns it.
QTableWidgetItem* Celda(const QString& texto, bool editable) {
  auto* item = new QTableWidgetItem(texto);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

}  // namespace

// Each entry holds a pattern and a label for the menu, another pair for the combo, and last the
// code written into the expression. The index is the operator's identity: the menu actions and the
// combo both pass it to AgregarOperador or ElegirOperador. Blanks inside the codes are
// significant, since AgregarOperador joins texts without adding a separator: "= 5" followed by "
// or " gives "= 5 or ".
const QList<TOperadorQBE>& TZQBE::Operadores() {
  static const QList<TOperadorQBE> operadores{
      {"x=y", "Igual", "x = y", "Igual", "="},
      {"x<>y", "No Igual", "x <> y", "No Igual", "<>"},
      {"x >y", "Mayor que", "x > y", "Mayor que", ">"},
      {"x>= y", "Mayor o Igual que", "x >= y", "Mayor o Igual que", ">= "},
      {"x< y", "Menor que", "x < y", "Menor que", "< "},
      {"x<= y", "Menor o Igual que", "x <= y", "Menor o Igual que", "<= "},
      {"IS NULL", "Nulo", "IS NULL", "Nulo", "IS NULL"},
      {"IS NOT NULL", "No Nulo", "IS NOT NULL", "No Nulo", "IS NOT NULL"},
      {"x IN (a,b,c ... )", "Incluido en", "x IN (a,b,c ... )", "Incluido en", "IN ( ) "},
      {"x between a and b", "Entre", "x between a and b", "Entre", "between    and"},
      {"x not between a and b", "No este entre", "x not between a and b", "No este Entre",
       "not between   and"},
      {"x=y or x=z", "o", "x = y or x = z", "o", " or "},
      {"expr()", "Expresion", "expr()", "Expresión", "EXPR( )"},
      {"x=y AND x=z", "y", "x = y AND x = z", "y", " and "},
  };
  return operadores;
}

// The texts serve both as menu captions and as the patterns FechaElegida hands to FormatDateTime,
// so an entry has to be a valid pattern, not just a readable caption.
const QStringList& TZQBE::FormatosFecha() {
  static const QStringList formatos{"mm/dd/yyyy",  "dd/mm/yyyy",  "yyyy/mm/dd", "yyyy-mm-dd",
                                    "yyyy/mmm/dd", "yyyy-mmm-dd", "yyyymmdd",   "yyyyddmm"};
  return formatos;
}

// Registers this class as the dialog TZVDBQbe creates, which keeps that component free of a direct
// dependency on the widget class. The returned unique_ptr owns the dialog although a widget owner
// is also its Qt parent, so the pointer must be released before that parent is destroyed.
void TZQBE::Instalar() {
  TZVDBQbe::SetFabricaDialogo([](QObject* owner) -> std::unique_ptr<TZQBEModelo> {
    return std::make_unique<TZQBE>(owner);
  });
}

// An owner that is not a widget, or is null, gives a dialog without a parent. The operators menu
// is built before the pages because the grid delegates created there store its pointer.
TZQBE::TZQBE(QObject* owner)
    : QDialog(qobject_cast<QWidget*>(owner)), TZQBEModelo(NombreDeClase(owner)) {
  setObjectName(QStringLiteral("ZQBE"));
  setWindowTitle(QStringLiteral("ORVANE QBE - Query by Example Ver 19.0.2.1"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setToolTip(QStringLiteral("Escriba las letras del Campo que esta buscando "));

  // The operators menu, shared by the three grids and their editors.
  FMenu = new QMenu(this);
  for (int i = 0; i < Operadores().size(); ++i) {
    const TOperadorQBE& op = Operadores().at(i);
    // The index is captured by value because the action fires long after the loop ends. The inner
    // lambda may capture by reference, since Proteger runs it before returning.
    FMenu->addAction(Leyenda(op.PatronMenu, op.EtiquetaMenu), this,
                     [this, i] { Proteger([&] { AgregarOperador(i); }); });
  }
  QMenu* formatos = FMenu->addMenu(QStringLiteral("Formato Fecha"));
  for (int i = 0; i < FormatosFecha().size(); ++i) {
    formatos->addAction(FormatosFecha().at(i), this, [this, i] { ElegirFormatoFecha(i); });
  }

  FPaginas = new QTabWidget(this);
  FPaginaGeneral = new QWidget;
  FPaginaConsultas = new QWidget;
  FPaginas->addTab(FPaginaGeneral, QStringLiteral("&General"));
  FPaginas->addTab(FPaginaConsultas, QStringLiteral("&Consultas"));
  CrearGeneral(FPaginaGeneral);
  CrearConsultas(FPaginaConsultas);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(FPaginas);
}

TZQBE::~TZQBE() = default;

// Runs an action and passes a std::exception to the application's handler. Handlers go through it
// because an exception must not escape into Qt's signal delivery and event loop. Anything not
// derived from std::exception still propagates, and the rest of the action after the throw is
// skipped.
void TZQBE::Proteger(const std::function<void()>& accion) {
  try {
    accion();
  } catch (const std::exception& error) {
    ui::Application::Instance().HandleException(error);
  }
}

// Looks a button up by caption without its mnemonic mark, so "Cancelar" finds "Ca&ncelar". Only
// the buttons made by CrearGeneral are added to FBotones; the pair on the other page is not
// searched. Returns null when nothing matches.
QPushButton* TZQBE::Boton(const QString& texto) const {
  for (QPushButton* boton : FBotones) {
    if (QString(boton->text()).remove(QLatin1Char('&')) == texto) return boton;
  }
  return nullptr;
}

void TZQBE::CrearGeneral(QWidget* pagina) {
  FGrid = new QTableWidget(0, 4, pagina);
  FGrid->setObjectName(QStringLiteral("StrGrdQBE"));
  FGrid->setAccessibleName(QStringLiteral("Criterios"));
  FGrid->setToolTip(kHintGrilla);
  FGrid->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE"),
                                    QStringLiteral("TIPO"), QStringLiteral("CAMPO")});
  const int anchos[4] = {180, 200, 29, 97};
  for (int c = 0; c < 4; ++c) FGrid->setColumnWidth(c, anchos[c]);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(22);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // Tab leaves the grid for the next control instead of walking through the cells, which the tab
  // order set at the end of this method relies on.
  FGrid->setTabKeyNavigation(false);
  // The width is the sum of the four columns plus 4, that is 510; the height is half of fifteen
  // 22-pixel rows, that is 165.
  FGrid->setMinimumSize(180 + 200 + 29 + 97 + 4, 15 * 22 / 2);
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  FGrid->setItemDelegate(new EditorConMenu(FMenu, FGrid));
  // Tooltip events of a scroll area arrive at its viewport, so the filter goes there for
  // eventFilter to choose a hint per cell.
  FGrid->viewport()->installEventFilter(this);
  connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Writes each edit of the expression column straight into Criterios. Changes made while
    // CargarCriterios fills the grid are ignored, as they come from Criterios in the first place.
    if (FCargando || item->column() != 1) return;
    if (item->row() < TZQBEModelo::Criterios.size()) {
      TZQBEModelo::Criterios[item->row()].Expresion = item->text();
    }
  });
  connect(FGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int fila, int columna) { Proteger([&] { DobleClick(FGrid, fila, columna); }); });
  connect(FGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { FMenu->popup(FGrid->viewport()->mapToGlobal(p)); });

  FBusqueda = new QLineEdit(pagina);
  FBusqueda->setObjectName(QStringLiteral("EdtBusqueda"));
  FBusqueda->setAccessibleName(QStringLiteral("Buscar campo"));
  FBusqueda->setToolTip(QStringLiteral("Escriba las letras del Campo que esta buscando "));
  connect(FBusqueda, &QLineEdit::textChanged, this, &TZQBE::BuscarDescripcion);
  auto* etiquetaBusqueda = new QLabel(QStringLiteral("&Buscar campo"), pagina);
  etiquetaBusqueda->setBuddy(FBusqueda);

  FOperadores = new TZvCmbCodigo(pagina);
  FOperadores->setObjectName(QStringLiteral("ZvCmbCodigo1"));
  FOperadores->setToolTip(QStringLiteral("Condiciones posibles para filtro"));
  FOperadores->setAccessibleName(QStringLiteral("Condiciones posibles para filtro"));
  QStringList items, codigos;
  for (const TOperadorQBE& op : Operadores()) {
    items << Leyenda(op.PatronCombo, op.EtiquetaCombo);
    codigos << op.Codigo;
  }
  // Items and codes are parallel lists in the order of Operadores, so the combo's item index can
  // be used directly as an operator index.
  FOperadores->SetItems(items);
  FOperadores->SetCodigos(codigos);
  // Starts with no operator chosen, and does so before the change handler is attached, so building
  // the dialog writes nothing into a cell.
  FOperadores->setCurrentIndex(-1);
  FOperadores->setMaxVisibleItems(14);
  FOperadores->SetOnChange([this](QObject*) { ElegirOperador(FOperadores->ItemIndex()); });
  auto* etiquetaOperador = new QLabel(QStringLiteral("&Operador"), pagina);
  etiquetaOperador->setBuddy(FOperadores);

  auto boton = [this, pagina](const QString& texto, const QString& hint) {
    auto* b = new QPushButton(texto, pagina);
    // Stops QDialog from treating the button as a default for Enter; that key is handled in
    // eventFilter.
    b->setAutoDefault(false);
    if (!hint.isEmpty()) b->setToolTip(hint);
    b->setAccessibleName(QString(texto).remove(QLatin1Char('&')));
    FBotones << b;
    return b;
  };
  QPushButton* aceptar = boton(QStringLiteral("&Aceptar"), QStringLiteral("Aceptar Selección"));
  aceptar->setIcon(recursos::Glyph(QStringLiteral("dbn_APLICAR")));
  connect(aceptar, &QPushButton::clicked, this, [this] { Proteger([this] { AceptarClick(); }); });
  QPushButton* cancelar = boton(QStringLiteral("Ca&ncelar"), QString());
  cancelar->setIcon(recursos::Glyph(QStringLiteral("dbn_CANCELAR")));
  connect(cancelar, &QPushButton::clicked, this, [this] { Cerrar(false); });
  QPushButton* ordenar =
      boton(QStringLiteral("O&rdenar"), QStringLiteral("Digitar Criterios de Orden"));
  connect(ordenar, &QPushButton::clicked, this, [this] { Proteger([this] { OrdenarClick(); }); });
  QPushButton* limpiar = boton(QStringLiteral("&Limpiar"), QString());
  connect(limpiar, &QPushButton::clicked, this, [this] { Proteger([this] { LimpiarClick(); }); });
  QPushButton* ayuda = boton(QStringLiteral("A&yuda"), QStringLiteral("Ayuda Acerca de QBE"));
  ayuda->setIcon(recursos::Glyph(QStringLiteral("AYUDA")));

  // Orderings.
  auto* ordenTitulo = new QLabel(QStringLiteral("Campos Ordenamiento"), pagina);
  FListaOrden = new QListWidget(pagina);
  FListaOrden->setObjectName(QStringLiteral("LstOrden"));
  FListaOrden->setToolTip(QStringLiteral("Campos sobre los cuales se va a ordenar"));
  FListaOrden->setAccessibleName(QStringLiteral("Campos Ordenamiento"));
  ordenTitulo->setBuddy(FListaOrden);
  connect(FListaOrden, &QListWidget::currentRowChanged, this, [this](int fila) {
    // Clearing the list in CargarOrden also reports a row change. Without this test
    // OrdenSeleccionado would be overwritten just before CargarOrden uses it to restore the
    // selection.
    if (!FCargando) OrdenSeleccionado = fila;
  });
  auto* direccion = new QGroupBox(pagina);
  direccion->setToolTip(QStringLiteral("Seleccione el(los) campos de ordenamiento"));
  FAsc = new QRadioButton(QStringLiteral("Asc"), direccion);
  FDesc = new QRadioButton(QStringLiteral("Desc"), direccion);
  FAsc->setChecked(true);
  auto* direccionLayout = new QVBoxLayout(direccion);
  direccionLayout->addWidget(FAsc);
  direccionLayout->addWidget(FDesc);
  // Applies the chosen direction and redraws the ordering list, as CambiarDireccion works on the
  // inherited state and not on the widget.
  auto cambiarDireccion = [this] {
    if (FCargando) return;
    CambiarDireccion(FDesc->isChecked());
    CargarOrden();
  };
  // Listening to one radio button is enough: the two are exclusive, so FAsc toggles whenever the
  // choice changes in either direction. Connecting FDesc as well would run the handler twice per
  // click.
  connect(FAsc, &QRadioButton::toggled, this, cambiarDireccion);
  QPushButton* subir = boton(QStringLiteral("Aumentar Prioridad"), QString());
  QPushButton* eliminar = boton(QStringLiteral("Eliminar Elemento"), QString());
  QPushButton* bajar = boton(QStringLiteral("Disminuir Prioridad"), QString());
  // Moving an entry keeps the selection at the same position of the list.
  for (auto [b, arriba] : {std::pair{subir, true}, std::pair{bajar, false}}) {
    // The init-capture copies the structured binding into an ordinary variable, because capturing
    // a binding by its plain name is not allowed before C++20.
    connect(b, &QPushButton::clicked, this, [this, arriba = arriba] {
      // Read before the move and the reload, since OrdenSeleccionado is shared state they may
      // change.
      const int fila = OrdenSeleccionado;
      arriba ? AumentarPrioridad() : DisminuirPrioridad();
      CargarOrden();
      FListaOrden->setFocus();
      FListaOrden->setCurrentRow(fila);
    });
  }
  connect(eliminar, &QPushButton::clicked, this, [this] {
    EliminarElemento();
    CargarOrden();
  });

  // History.
  auto* historialTitulo = new QLabel(QStringLiteral("Historial Consultas"), pagina);
  FListaConsultas = new QListWidget(pagina);
  FListaConsultas->setObjectName(QStringLiteral("LstConsultas"));
  FListaConsultas->setAccessibleName(QStringLiteral("Historial Consultas"));
  FListaConsultas->setViewMode(QListView::ListMode);
  FListaConsultas->setFlow(QListView::LeftToRight);
  FListaConsultas->setWrapping(true);
  FListaConsultas->setIconSize(QSize(16, 16));
  FListaConsultas->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
  historialTitulo->setBuddy(FListaConsultas);
  connect(FListaConsultas, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    Proteger([&] {
      // The row is taken from the item before anything is reloaded: CargarHistorial clears the
      // list and destroys the item. The three reloads then show the state that SeleccionarConsulta
      // leaves behind.
      SeleccionarConsulta(FListaConsultas->row(item));
      CargarHistorial();
      CargarCriterios();
      CargarOrden();
    });
  });
  connect(FListaConsultas, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (FCargando) return;
    const int fila = FListaConsultas->row(item);
    // The row was computed beforehand for the same reason, and the reload that follows stays
    // outside Proteger. If RenombrarConsulta throws, the list is still rebuilt from Historial and
    // shows the stored name instead of the typed one.
    Proteger([&] { RenombrarConsulta(fila, item->text()); });
    CargarHistorial();
  });
  QPushButton* anterior = boton(QStringLiteral("Anterior Consulta"), QString());
  QPushButton* siguiente = boton(QStringLiteral("Siguiente Consulta"), QString());
  QPushButton* borrar = boton(QStringLiteral("Borrar Consulta"), QString());
  QPushButton* nueva = boton(QStringLiteral("Nueva Consulta"), QString());
  for (auto [b, adelante] : {std::pair{anterior, false}, std::pair{siguiente, true}}) {
    connect(b, &QPushButton::clicked, this, [this, adelante = adelante] {
      Proteger([&] {
        // The keyboard can move the list's current row without a click, so ConsultaEnFoco is
        // refreshed from the widget before the step is taken relative to it.
        SincronizarFocoHistorial();
        FListaConsultas->setFocus();
        AnteriorSiguienteConsulta(adelante);
        CargarHistorial();
        CargarCriterios();
        CargarOrden();
      });
    });
  }
  connect(borrar, &QPushButton::clicked, this, [this] {
    Proteger([&] {
      SincronizarFocoHistorial();
      BorrarConsulta();
      CargarHistorial();
    });
  });
  connect(nueva, &QPushButton::clicked, this, [this] {
    Proteger([&] {
      // Brings the text of an open cell editor into Criterios before NuevaConsulta runs, so the
      // last expression typed is not missed.
      LeerCriterios();
      NuevaConsulta();
      CargarHistorial();
    });
  });

  // Notice area, and the hidden date button.
  auto* logo = new QLabel(pagina);
  logo->setPixmap(recursos::Bitmap(QStringLiteral("LOGO"), QSize(96, 32), devicePixelRatioF()));
  logo->setFixedSize(96, 32);
  logo->setAccessibleName(QStringLiteral("Orvane"));
  auto* version = new QLabel(QStringLiteral("Versión 19.0.2.1 Release"), pagina);
  // This control is never shown. DobleClick triggers it by code on a date field, and its click
  // callback leads to FechaElegida, which writes the result into the selected row.
  FFecha = new TZvFecha(pagina);
  FFecha->setObjectName(QStringLiteral("ZvFchQBE"));
  FFecha->setToolTip(QStringLiteral("Fecha"));
  FFecha->hide();
  FFecha->SetOnClick([this](QObject*) { FechaElegida(); });

  auto* buscar = new QGridLayout;
  buscar->addWidget(etiquetaBusqueda, 0, 0);
  buscar->addWidget(FBusqueda, 1, 0);
  buscar->addWidget(etiquetaOperador, 0, 1);
  buscar->addWidget(FOperadores, 1, 1);
  buscar->setColumnStretch(0, 1);
  buscar->setColumnStretch(1, 1);

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(FGrid, 1);
  izquierda->addLayout(buscar);

  auto* columna = new QVBoxLayout;
  for (QPushButton* b : {aceptar, cancelar, ordenar, limpiar, ayuda}) columna->addWidget(b);
  columna->addStretch(1);

  auto* arriba = new QHBoxLayout;
  arriba->addLayout(izquierda, 1);
  arriba->addLayout(columna);

  auto* ordenBotones = new QVBoxLayout;
  for (QPushButton* b : {subir, eliminar, bajar}) ordenBotones->addWidget(b);
  auto* orden = new QGridLayout;
  orden->addWidget(ordenTitulo, 0, 0, 1, 3);
  orden->addWidget(FListaOrden, 1, 0);
  orden->addWidget(direccion, 1, 1);
  orden->addLayout(ordenBotones, 1, 2);
  orden->setColumnStretch(0, 1);

  auto* historialBotones = new QGridLayout;
  historialBotones->addWidget(anterior, 0, 0);
  historialBotones->addWidget(siguiente, 0, 1);
  historialBotones->addWidget(borrar, 1, 0);
  historialBotones->addWidget(nueva, 1, 1);
  auto* historial = new QVBoxLayout;
  historial->addWidget(historialTitulo);
  historial->addWidget(FListaConsultas, 1);
  historial->addLayout(historialBotones);

  auto* abajo = new QHBoxLayout;
  abajo->addLayout(orden, 3);
  abajo->addLayout(historial, 2);

  auto* aviso = new QHBoxLayout;
  aviso->addWidget(logo);
  aviso->addStretch(1);
  aviso->addWidget(version);

  auto* todo = new QVBoxLayout(pagina);
  todo->addLayout(arriba, 3);
  todo->addLayout(abajo, 1);
  todo->addLayout(aviso);
  // Minimum heights follow the font, at four and three text lines, so the lists keep some visible
  // rows when the layout is squeezed or the font is large.
  FListaOrden->setMinimumHeight(4 * fontMetrics().height());
  FListaConsultas->setMinimumHeight(3 * fontMetrics().height());

  // The chain has to be built pair by pair, each call starting from the widget that ended the
  // previous one.
  setTabOrder(FGrid, FBusqueda);
  setTabOrder(FBusqueda, FOperadores);
  setTabOrder(FOperadores, aceptar);
  setTabOrder(aceptar, cancelar);
  setTabOrder(cancelar, ordenar);
  setTabOrder(ordenar, limpiar);
  setTabOrder(limpiar, ayuda);
  setTabOrder(ayuda, FListaOrden);
  setTabOrder(FListaOrden, FAsc);
  setTabOrder(FAsc, subir);
  setTabOrder(subir, eliminar);
  setTabOrder(eliminar, bajar);
  setTabOrder(bajar, FListaConsultas);
  setTabOrder(FListaConsultas, anterior);
  setTabOrder(anterior, siguiente);
  setTabOrder(siguiente, borrar);
  setTabOrder(borrar, nueva);
}

void TZQBE::CrearConsultas(QWidget* pagina) {
  auto* texto1 = new QLabel(
      QStringLiteral(
          "Al realizar este tipo de filtros no es posible realizar modificaciones a los datos "
          "seleccionados."),
      pagina);
  auto* texto2 = new QLabel(
      QStringLiteral(
          "Para realizar modificaciones a los datos por favor realice nuevamente QBE sin "
          "seleccionar "
          "algun filtro o utilice el boton de Seleccionar Dato que se encuentra en la forma "
          "principal."),
      pagina);
  texto1->setWordWrap(true);
  texto2->setWordWrap(true);

  FGrupoEstados = new QGroupBox(QStringLiteral("  Realizar Filtro por  "), pagina);
  auto* estados = new QVBoxLayout(FGrupoEstados);
  for (int i = 0; i < 5; ++i) {
    FEstados[i] = new QCheckBox(QString::fromUtf8(kEstadosNombres[i]), FGrupoEstados);
    estados->addWidget(FEstados[i]);
  }
  estados->addStretch(1);

  FHojas = new QTabWidget(pagina);
  // Builds one filter sheet: its checkbox, a two-column grid and their connections. The checkbox
  // comes back through the reference parameter and the grid as the return value. Row captions are
  // decoded from UTF-8 because they contain accented letters.
  auto grilla = [this](QWidget* hoja, const char* const* filas, int cantidad, QCheckBox*& caja,
                       bool contratos) {
    caja = new QCheckBox(QStringLiteral("Realizar Filtros"), hoja);
    auto* g = new QTableWidget(cantidad, 2, hoja);
    g->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE")});
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setTabKeyNavigation(false);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    g->setItemDelegate(new EditorConMenu(FMenu, g));
    g->setAccessibleName(contratos ? QStringLiteral("Filtros de contratos")
                                   : QStringLiteral("Filtros de empleados"));
    g->viewport()->installEventFilter(this);
    g->setToolTip(kHintGrilla);
    // Both cells are created for every row up front. MarcarFiltro, CargarFiltros and LeerFiltros
    // use the expression cell without a null test, so no row may be left without its items.
    for (int r = 0; r < cantidad; ++r) {
      g->setItem(r, 0, Celda(QString::fromUtf8(filas[r]), false));
      g->setItem(r, 1, Celda(QString(), true));
    }
    g->resizeColumnToContents(0);
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint& p) { FMenu->popup(g->viewport()->mapToGlobal(p)); });
    connect(g, &QTableWidget::cellDoubleClicked, this,
            [this, g](int fila, int columna) { Proteger([&] { DobleClick(g, fila, columna); }); });
    connect(caja, &QCheckBox::toggled, this,
            [this, contratos](bool activo) { MarcarFiltro(contratos, activo); });
    auto* layout = new QVBoxLayout(hoja);
    layout->addWidget(caja);
    layout->addWidget(g, 1);
    return g;
  };
  FHojaContr = new QWidget;
  FHojaEmple = new QWidget;
  FGrillaContr = grilla(FHojaContr, kFilasContratos, 20, FRealizarContr, true);
  FGrillaEmple = grilla(FHojaEmple, kFilasEmpleados, 8, FRealizarEmple, false);
  // MostrarModal shows and hides these sheets by index, 0 for contracts and 1 for employee data,
  // so the order of the two calls must not change.
  FHojas->addTab(FHojaContr, QStringLiteral("Contratos"));
  FHojas->addTab(FHojaEmple, QStringLiteral("Biodata"));
  // Can run only once both grids exist, since MarcarFiltro reads the member pointers. It leaves
  // the sheets disabled until their boxes are ticked.
  MarcarFiltro(true, false);
  MarcarFiltro(false, false);

  auto boton = [this, pagina](const QString& texto) {
    auto* b = new QPushButton(texto, pagina);
    b->setAutoDefault(false);
    b->setAccessibleName(QString(texto).remove(QLatin1Char('&')));
    return b;
  };
  QPushButton* aceptar = boton(QStringLiteral("&Aceptar"));
  aceptar->setIcon(recursos::Glyph(QStringLiteral("dbn_APLICAR")));
  aceptar->setToolTip(QStringLiteral("Aceptar Selección"));
  connect(aceptar, &QPushButton::clicked, this, [this] { Proteger([this] { AceptarClick(); }); });
  QPushButton* cancelar = boton(QStringLiteral("Ca&ncelar"));
  cancelar->setIcon(recursos::Glyph(QStringLiteral("dbn_CANCELAR")));
  connect(cancelar, &QPushButton::clicked, this, [this] { Cerrar(false); });

  auto* centro = new QHBoxLayout;
  centro->addWidget(FGrupoEstados);
  centro->addWidget(FHojas, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(aceptar);
  botones->addWidget(cancelar);
  auto* todo = new QVBoxLayout(pagina);
  todo->addWidget(texto1);
  todo->addWidget(texto2);
  todo->addLayout(centro, 1);
  todo->addLayout(botones);
}

// Enables one filter grid and colours it pale yellow, or disables it and gives it the button
// colour so that it looks inert. Unticking the box by hand also erases the expressions, so a
// disabled grid does not keep criteria the user has switched off. During a load the texts are left
// alone, because CargarFiltros writes them itself.
void TZQBE::MarcarFiltro(bool contratos, bool activo) {
  QTableWidget* g = contratos ? FGrillaContr : FGrillaEmple;
  g->setEnabled(activo);
  QPalette paleta = g->palette();
  paleta.setColor(QPalette::Base,
                  activo ? QColor(255, 255, 225) : palette().color(QPalette::Button));
  g->setPalette(paleta);
  if (!activo && !FCargando) {
    for (int r = 0; r < g->rowCount(); ++r) g->item(r, 1)->setText(QString());
  }
}

// --- state shown and read back -------------------------------------------------------------------

void TZQBE::CargarCriterios() {
  // Row r of the grid mirrors entry r of Criterios; edits, reads and ordering all rely on that
  // match. The flag keeps the itemChanged handler from writing back while the cells are replaced.
  FCargando = true;
  FGrid->setRowCount(int(TZQBEModelo::Criterios.size()));
  for (int r = 0; r < TZQBEModelo::Criterios.size(); ++r) {
    const TFilaQBE& fila = TZQBEModelo::Criterios.at(r);
    FGrid->setItem(r, 0, Celda(fila.Descripcion, false));
    FGrid->setItem(r, 1, Celda(fila.Expresion, true));
    FGrid->setItem(r, 2, Celda(fila.Tipo, false));
    FGrid->setItem(r, 3, Celda(fila.Campo, false));
  }
  FCargando = false;
}

void TZQBE::LeerCriterios() {
  // An editor still open gives its text to the cell first.
  CerrarEditor(FGrid);
  // Stops at the shorter of grid and list, so a difference in length cannot index past either.
  // Committed edits are already in Criterios through itemChanged; this pass makes sure the text
  // just taken from the editor is there too.
  for (int r = 0; r < FGrid->rowCount() && r < TZQBEModelo::Criterios.size(); ++r) {
    TZQBEModelo::Criterios[r].Expresion = FGrid->item(r, 1)->text();
  }
}

void TZQBE::CargarOrden() {
  FCargando = true;
  FListaOrden->clear();
  FListaOrden->addItems(Ordenamiento);
  // An OrdenSeleccionado of -1 leaves no row current. The flag is still raised here, so restoring
  // the row is not reported as a user choice.
  FListaOrden->setCurrentRow(OrdenSeleccionado);
  FCargando = false;
}

// Rebuilds the history list from Historial, with a different icon for entries whose Imagen is 1.
// The items join the list on construction, so making them editable raises itemChanged; without
// FCargando that would be handled as a rename.
void TZQBE::CargarHistorial() {
  FCargando = true;
  FListaConsultas->clear();
  for (const TEntradaConsulta& entrada : Historial) {
    auto* item =
        new QListWidgetItem(recursos::Glyph(entrada.Imagen == 1 ? QStringLiteral("CONSULTA_SEL")
                                                                : QStringLiteral("CONSULTA")),
                            entrada.Nombre, FListaConsultas);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  FListaConsultas->setCurrentRow(ConsultaEnFoco);
  FCargando = false;
}

// Copies the list's current row into ConsultaEnFoco, or -1 when there is none. It is the reverse
// of the last step of CargarHistorial and has to run before operations that depend on the focused
// entry.
void TZQBE::SincronizarFocoHistorial() {
  const QListWidgetItem* item = FListaConsultas->currentItem();
  ConsultaEnFoco = item != nullptr ? FListaConsultas->row(item) : -1;
}

void TZQBE::CargarFiltros() {
  FCargando = true;
  for (int i = 0; i < 5; ++i) {
    // A box is ticked when its letter occurs in EstadosMarcados: "AP" ticks boxes 0 and 2 and
    // clears the others.
    FEstados[i]->setChecked(Filtros.EstadosMarcados.contains(kEstadosLetras.at(i)));
  }
  FRealizarContr->setChecked(Filtros.RealizarFiltrosContr);
  FRealizarEmple->setChecked(Filtros.RealizarFiltrosEmple);
  // Called explicitly because toggled is emitted only when a box really changes; a box already in
  // the right state would otherwise leave its grid's enabled state and colour unrefreshed.
  MarcarFiltro(true, Filtros.RealizarFiltrosContr);
  MarcarFiltro(false, Filtros.RealizarFiltrosEmple);
  for (int i = 0; i < kCantCriteriosAdicionales; ++i) {
    // One flat index covers both grids: entries below kPrimerCriterioEmpleado go to the contracts
    // grid at the same row, and later ones to the employee grid after subtracting it. The
    // constants must agree with the 20 and 8 rows built in CrearConsultas, because the cell is
    // dereferenced unchecked.
    QTableWidget* g = i < kPrimerCriterioEmpleado ? FGrillaContr : FGrillaEmple;
    const int r = i < kPrimerCriterioEmpleado ? i : i - kPrimerCriterioEmpleado;
    g->item(r, 1)->setText(Filtros.Grillas[i]);
  }
  FCargando = false;
}

void TZQBE::LeerFiltros() {
  for (QTableWidget* g : {FGrillaContr, FGrillaEmple}) {
    // An expression still being typed is committed first; otherwise the loop below would read the
    // old cell text.
    CerrarEditor(g);
  }
  Filtros.EstadosMarcados.clear();
  for (int i = 0; i < 5; ++i) {
    // The string is rebuilt in checkbox order, so ticking Jubilados and then Activos still gives
    // "AJ".
    if (FEstados[i]->isChecked()) Filtros.EstadosMarcados += kEstadosLetras.at(i);
  }
  Filtros.RealizarFiltrosContr = FRealizarContr->isChecked();
  Filtros.RealizarFiltrosEmple = FRealizarEmple->isChecked();
  for (int i = 0; i < kCantCriteriosAdicionales; ++i) {
    QTableWidget* g = i < kPrimerCriterioEmpleado ? FGrillaContr : FGrillaEmple;
    const int r = i < kPrimerCriterioEmpleado ? i : i - kPrimerCriterioEmpleado;
    Filtros.Grillas[i] = g->item(r, 1)->text();
  }
}

// Loads the widgets, decides which filter sheets to show, and blocks until the dialog closes.
// Returns true only on acceptance. Cancelling skips the final read, so Filtros is not updated from
// the widgets by that step, whereas edits committed in the main grid have already reached
// Criterios through itemChanged.
bool TZQBE::MostrarModal() {
  CargarCriterios();
  CargarFiltros();
  CargarHistorial();
  CargarOrden();
  // Which page and sheets the additional filters show.
  if (gBoPermiteFiltros) {
    bool conEmpleado = false;
    for (const TFilaQBE& fila : TZQBEModelo::Criterios) {
      // Looks for COD_EMPL anywhere in the field name and in any case, so a qualified name such as
      // "x.cod_empl" counts too.
      conEmpleado =
          conEmpleado || fila.Campo.contains(QStringLiteral("COD_EMPL"), Qt::CaseInsensitive);
    }
    if (FBoNmContr) {
      // With FBoNmContr set, the filter page shows without needing an employee field, but the
      // contracts sheet and the state boxes are hidden. The expression column is widened to 400.
      FPaginas->setTabVisible(1, true);
      FHojas->setTabVisible(0, false);
      FGrupoEstados->hide();
      FGrillaEmple->setColumnWidth(1, 400);
      FGrillaEmple->resizeColumnToContents(0);
    } else {
      // Here the filter page appears only if some criterion is on an employee code. The contracts
      // sheet is always offered on it, and the employee sheet unless FBoBiEmple is set.
      FPaginas->setTabVisible(1, conEmpleado);
      FHojas->setTabVisible(0, true);
      FHojas->setTabVisible(1, !FBoBiEmple);
      FGrupoEstados->setVisible(true);
      FGrillaEmple->setColumnWidth(1, 188);
      FGrillaEmple->resizeColumnToContents(0);
    }
  } else {
    FPaginas->setTabVisible(1, false);
  }
  const int resultado = exec();
  if (resultado != QDialog::Accepted) return false;
  // Reading here matters for acceptance with Enter, which closes the dialog without calling
  // LeerFiltros. After the Aceptar button it merely repeats the read.
  LeerCriterios();
  LeerFiltros();
  return true;
}

void TZQBE::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Keys are previewed by the window: Enter accepts wherever the focus is in it.
  qApp->installEventFilter(this);
  // Reopening the same dialog starts again on the first page with the cursor in the search box,
  // wherever it was left before.
  FPaginas->setCurrentIndex(0);
  FBusqueda->setFocus();
}

// --- closing ------------------------------------------------------------------------------------

bool TZQBE::PuedeCerrarAceptando() {
  // Decides whether acceptance may go on. Two concatenations are kept: one of all expressions, and
  // one without those equal to FStFormatoSesion. If the only content is that marker, restricted
  // mode lets the query through, while the other mode treats it as unfiltered and may ask. Blanks
  // are not trimmed, so a cell holding a single space counts as a criterion. Only the main grid is
  // considered.
  LeerCriterios();
  QString todas, sinMarcador;
  for (const TFilaQBE& fila : TZQBEModelo::Criterios) {
    todas += fila.Expresion;
    if (fila.Expresion != FStFormatoSesion) sinMarcador += fila.Expresion;
  }
  if (gBoRestringido) {
    if (todas.isEmpty()) {
      ui::Dialogs::Current().MessageBox(this, QStringLiteral("Query Restringido a Filtrar Siempre"),
                                        QString(), ui::MessageIcon::Warning);
      return false;
    }
  } else if (gBoPreguntarTodo && sinMarcador.isEmpty()) {
    // Any answer other than Yes, including closing the question, keeps the dialog open.
    if (ui::Dialogs::Current().Ask(this, QStringLiteral("Consulta Todos los Registros ?"),
                                   QString(), ui::MessageIcon::Question,
                                   ui::mbYes | ui::mbNo) != ui::ModalResult::Yes) {
      return false;
    }
  }
  return true;
}

// Single exit for buttons and keyboard. Cancelling never runs the checks, and a refused acceptance
// simply leaves the dialog open.
void TZQBE::Cerrar(bool conAceptacion) {
  if (!conAceptacion) {
    reject();
    return;
  }
  if (PuedeCerrarAceptando()) accept();
}

void TZQBE::AceptarClick() {
  LeerFiltros();
  // A ticked filter sheet or state already narrows the query, so the question about fetching all
  // records is switched off before Cerrar runs the checks. The restricted-mode test is not
  // affected; it still wants an expression in the main grid.
  if (FRealizarContr->isChecked() || FRealizarEmple->isChecked() ||
      !Filtros.EstadosMarcados.isEmpty()) {
    gBoPreguntarTodo = false;
  }
  Cerrar(true);
}

// Unlike the button, this path does not read the filters first and leaves gBoPreguntarTodo as it
// is, so the question can appear even with filters ticked. MostrarModal reads the filters
// afterwards.
void TZQBE::AceptarConEnter() { Cerrar(true); }

// --- editing aids -------------------------------------------------------------------------------

int TZQBE::FilaSeleccionada() const {
  // Yields -1 when no row is current. Callers pass that on to CambiarExpresion, which ignores it,
  // or test it themselves.
  const int fila = FGrid->currentRow();
  return fila >= 0 && fila < FGrid->rowCount() ? fila : -1;
}

QString TZQBE::ExpresionDe(QTableWidget* grilla, int fila) const {
  const QTableWidgetItem* item = grilla->item(fila, 1);
  return item != nullptr ? item->text() : QString();
}

// Common write path for operators, field names and dates. A row out of range or without a cell is
// ignored, so callers need not check the selection. On the main grid setText raises itemChanged,
// which updates Criterios as well.
void TZQBE::CambiarExpresion(QTableWidget* grilla, int fila, const QString& expresion) {
  if (fila < 0 || fila >= grilla->rowCount() || grilla->item(fila, 1) == nullptr) return;
  grilla->item(fila, 1)->setText(expresion);
}

void TZQBE::OrdenarClick() {
  LeerCriterios();
  // The direction has to be set before Ordenar is called, as it is handed over through inherited
  // state and not as an argument.
  OrdenDescendente = FDesc->isChecked();
  Ordenar(FilaSeleccionada());
  CargarOrden();
}

void TZQBE::LimpiarClick() {
  // Closes any open editor of the main grid before the reset, so a pending text cannot be
  // committed afterwards over a reloaded row.
  LeerCriterios();
  Limpiar();
  CargarCriterios();
  CargarFiltros();
}

void TZQBE::ElegirOperador(int indice) {
  if (indice < 0 || indice >= Operadores().size()) return;
  // The combo replaces the whole expression, whereas the menu appends: picking IS NULL over ">= 5"
  // leaves just "IS NULL".
  CambiarExpresion(FGrid, FilaSeleccionada(), Operadores().at(indice).Codigo);
}

// Finds the grid the shared menu should act on. Focus on a grid or on anything inside it, such as
// its cell editor, decides first; then a grid with an open editor; otherwise the main grid. The
// result is never null.
QTableWidget* TZQBE::GrillaActiva() const {
  QWidget* foco = QApplication::focusWidget();
  for (QTableWidget* g : {FGrid, FGrillaContr, FGrillaEmple}) {
    if (foco != nullptr && (foco == g || g->isAncestorOf(foco))) return g;
  }
  for (QTableWidget* g : {FGrid, FGrillaContr, FGrillaEmple}) {
    if (EditorAbierto(g) != nullptr) return g;
  }
  return FGrid;
}

void TZQBE::AgregarOperador(int indice) {
  if (indice < 0 || indice >= Operadores().size()) return;
  QTableWidget* g = GrillaActiva();
  const int fila = g->currentRow();
  if (fila < 0) return;
  const QString codigo = Operadores().at(indice).Codigo;
  QLineEdit* editor = EditorAbierto(g);
  if (editor != nullptr) {
    // The editor shows the stored expression with the code added, caret at the end.
    editor->setText(ExpresionDe(g, fila) + codigo);
    // Only the editor's text has changed at this point; the cell receives it when the editor
    // commits, so the user can go on typing the operand.
    editor->setCursorPosition(int(editor->text().size()));
    return;
  }
  CambiarExpresion(g, fila, ExpresionDe(g, fila) + codigo);
}

void TZQBE::ElegirFormatoFecha(int indice) {
  if (indice < 0 || indice >= FormatosFecha().size()) return;
  // Affects only dates inserted from now on; those already written in expressions keep their
  // format.
  FStFormatoFecha = QString(FormatosFecha().at(indice)).remove(QLatin1Char('&'));
}

void TZQBE::DobleClick(QTableWidget* grilla, int fila, int columna) {
  if (fila < 0) return;
  if (columna == 1) {
    // Column 3 holds the field name in the main grid, and a double click on the expression appends
    // it. The two filter grids have only two columns, so the item is null there and nothing is
    // appended.
    const QTableWidgetItem* campo = grilla->item(fila, 3);
    if (campo != nullptr) CambiarExpresion(grilla, fila, ExpresionDe(grilla, fila) + campo->text());
    CerrarEditor(grilla);
  } else if (columna == 2 && grilla == FGrid && grilla->item(fila, 2) != nullptr &&
             grilla->item(fila, 2)->text() == QLatin1StringView("D")) {
    FFecha->Click();
  }
}

void TZQBE::FechaElegida() {
  const QString fecha = FFecha->Fecha();
  // This text in place of a date leaves the expression untouched.
  if (fecha == QLatin1StringView("Unknown")) return;
  rtl::DateTime valor;
  // A text that parses as a date is rewritten in the chosen format; one that does not is inserted
  // as it came.
  const QString formateada =
      rtl::TryStrToDate(fecha, &valor) ? rtl::FormatDateTime(FStFormatoFecha, valor) : fecha;
  const int fila = FilaSeleccionada();
  if (fila < 0) return;
  QString expresion = ExpresionDe(FGrid, fila);
  // The session marker stands for an unfilled criterion, so the date replaces it instead of being
  // appended to it.
  if (expresion.trimmed() == FStFormatoSesion) expresion.clear();
  // An empty cell receives the bare date, but after existing text the date is quoted and preceded
  // by a blank. For a date text F, an empty cell becomes F and "=" becomes "= 'F'".
  expresion = expresion.isEmpty()
                  ? formateada
                  : expresion + QStringLiteral(" '") + formateada + QLatin1Char('\'');
  CambiarExpresion(FGrid, fila, expresion);
}

// Incremental search: each keystroke jumps to the first row whose description contains the text,
// ignoring case. An empty text or no match leaves the current row alone. The expression column is
// made current, so an operator picked next goes to the row found.
void TZQBE::BuscarDescripcion(const QString& texto) {
  if (texto.isEmpty()) return;
  for (int r = 0; r < FGrid->rowCount(); ++r) {
    if (FGrid->item(r, 0)->text().contains(texto, Qt::CaseInsensitive)) {
      FGrid->setCurrentCell(r, 1);
      FGrid->scrollToItem(FGrid->item(r, 1), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

// Over the first column the hint repeats the description in full, which helps when the column cuts
// it off. Elsewhere, and outside the cells where row and column are -1, it is the general hint.
QString TZQBE::HintDe(QTableWidget* grilla, int fila, int columna) const {
  if (columna == 0 && fila >= 0 && grilla->item(fila, 0) != nullptr) {
    return grilla->item(fila, 0)->text();
  }
  return kHintGrilla;
}

void TZQBE::hideEvent(QHideEvent* event) {
  // Pairs with the installation in showEvent, so the dialog inspects the application's events only
  // while it is visible.
  qApp->removeEventFilter(this);
  QDialog::hideEvent(event);
}

bool TZQBE::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* tecla = static_cast<QKeyEvent*>(event);
    auto* destino = qobject_cast<QWidget*>(watched);
    // Enter accepts, except in the editor of a history entry's caption, where it renames.
    const bool renombrando =
        destino != nullptr && destino != FListaConsultas && FListaConsultas->isAncestorOf(destino);
    // The filter sees key presses of the whole application, so the window test leaves Enter alone
    // in other windows, message boxes included. Watched objects that are not widgets give a null
    // destino and are ignored. Returning true consumes the key, so the focused control does not
    // act on it as well.
    if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
        tecla->modifiers() == Qt::NoModifier && destino != nullptr && destino->window() == this &&
        !renombrando) {
      Proteger([this] { AceptarConEnter(); });
      return true;
    }
  }
  if (event->type() == QEvent::ToolTip) {
    for (QTableWidget* g : {FGrid, FGrillaContr, FGrillaEmple}) {
      // Handles only the viewports of the three grids; tooltips of other widgets fall through to
      // the default treatment. Returning true keeps the grid's own fixed tooltip from replacing
      // the one chosen for the cell.
      if (watched != g->viewport()) continue;
      auto* ayuda = static_cast<QHelpEvent*>(event);
      const QModelIndex indice = g->indexAt(ayuda->pos());
      QToolTip::showText(ayuda->globalPos(), HintDe(g, indice.row(), indice.column()), g);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace orvane
