#pragma once

#include <QDialog>
#include <QPointer>

#include "qbe/TZQBEModelo.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class QWidget;

namespace orvane {

class TZvCmbCodigo;
class TZvFecha;

// One operator of the dialog: its combo caption, its menu caption and the code it inserts.
struct TOperadorQBE {
  QString PatronCombo, EtiquetaCombo, PatronMenu, EtiquetaMenu, Codigo;
};

// The query-by-example dialog: the "&General" page with the criteria grid, the operators, the
// orderings and the history of saved queries; the "&Consultas" page with the status and the
// additional contract and employee filters. The exchange with the button, the translation into
// SQL and the saved queries are its model's.
class TZQBE : public QDialog, public TZQBEModelo {
  Q_OBJECT

 public:
  static const QList<TOperadorQBE>& Operadores();
  static const QStringList& FormatosFecha();
  // Makes the selection buttons open this dialog.
  static void Instalar();

  // `owner`: the window that owns the selection button; its class names the saved queries.
  explicit TZQBE(QObject* owner);
  ~TZQBE() override;

  // The parts, for tests and the screens.
  QTabWidget* Paginas() const { return FPaginas; }
  QTableWidget* Criterios() const { return FGrid; }
  QLineEdit* Busqueda() const { return FBusqueda; }
  TZvCmbCodigo* ZvCmbCodigo1() const { return FOperadores; }
  QMenu* MenuOperadores() const { return FMenu; }
  QListWidget* ListaOrden() const { return FListaOrden; }
  QRadioButton* Asc() const { return FAsc; }
  QRadioButton* Desc() const { return FDesc; }
  QListWidget* ListaConsultas() const { return FListaConsultas; }
  QPushButton* Boton(const QString& texto) const;
  QCheckBox* Estado(int i) const { return FEstados[i]; }
  QCheckBox* RealizarContr() const { return FRealizarContr; }
  QCheckBox* RealizarEmple() const { return FRealizarEmple; }
  QTableWidget* GrillaContr() const { return FGrillaContr; }
  QTableWidget* GrillaEmple() const { return FGrillaEmple; }
  QTabWidget* Hojas() const { return FHojas; }
  QGroupBox* GrupoEstados() const { return FGrupoEstados; }
  TZvFecha* ZvFchQBE() const { return FFecha; }
  bool PreguntarTodo() const { return gBoPreguntarTodo; }

  // What the controls do, as their events run them.
  void AceptarClick();     // "Aceptar" of either page
  void AceptarConEnter();  // the Enter key
  void OrdenarClick();
  void LimpiarClick();
  void ElegirOperador(int indice);      // the operator combo
  void AgregarOperador(int indice);     // an item of the operators menu
  void ElegirFormatoFecha(int indice);  // an item of "Formato Fecha"
  void DobleClick(QTableWidget* grilla, int fila, int columna);
  void BuscarDescripcion(const QString& texto);
  void FechaElegida();  // after the date button has run
  // The grid the operators menu writes into: the focused one, the one of the focused cell
  // editor, else the criteria grid.
  QTableWidget* GrillaActiva() const;
  // The hint of a grid at a cell (column 0 shows the cell's text).
  QString HintDe(QTableWidget* grilla, int fila, int columna) const;

 protected:
  bool MostrarModal() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CrearGeneral(QWidget* pagina);
  void CrearConsultas(QWidget* pagina);
  void CargarCriterios();
  void LeerCriterios();
  void CargarOrden();
  void CargarHistorial();
  void CargarFiltros();
  void LeerFiltros();
  void MarcarFiltro(bool contratos, bool activo);
  void Cerrar(bool conAceptacion);
  bool PuedeCerrarAceptando();
  void SincronizarFocoHistorial();
  void Proteger(const std::function<void()>& accion);
  int FilaSeleccionada() const;
  void CambiarExpresion(QTableWidget* grilla, int fila, const QString& expresion);
  QString ExpresionDe(QTableWidget* grilla, int fila) const;

  QTabWidget* FPaginas;
  QWidget* FPaginaGeneral;
  QWidget* FPaginaConsultas;
  QTableWidget* FGrid;
  QLineEdit* FBusqueda;
  TZvCmbCodigo* FOperadores;
  QMenu* FMenu;
  QListWidget* FListaOrden;
  QRadioButton* FAsc;
  QRadioButton* FDesc;
  QListWidget* FListaConsultas;
  QList<QPushButton*> FBotones;
  QCheckBox* FEstados[5];
  QGroupBox* FGrupoEstados;
  QTabWidget* FHojas;
  QWidget* FHojaContr;
  QWidget* FHojaEmple;
  QCheckBox* FRealizarContr;
  QCheckBox* FRealizarEmple;
  QTableWidget* FGrillaContr;
  QTableWidget* FGrillaEmple;
  TZvFecha* FFecha;
  bool FCargando = false;
};

}  // namespace orvane
