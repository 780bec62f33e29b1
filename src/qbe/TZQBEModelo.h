#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "qbe/QbeSQL.h"
#include "qbe/TArCampos.h"

class QObject;

namespace orvane {

// One row of the dialog's criteria grid.
struct TFilaQBE {
  QString Descripcion;  // column 0: the field's label
  QString Expresion;    // column 1: the criterion as typed
  QString Tipo;         // column 2: type code
  QString Campo;        // column 3: the column text (lStNombCampo)
};

// What the "&Consultas" page shows: its boxes and the value column of its two grids.
struct TPantallaFiltros {
  QString EstadosMarcados;  // letters of the ticked status boxes, any order
  bool RealizarFiltrosContr = false;
  bool RealizarFiltrosEmple = false;
  TValoresAdicionales Grillas;  // contracts grid rows 1-20, then employees grid rows 1-8
};

// One saved query of the history list.
struct TEntradaConsulta {
  QString Nombre;
  int Imagen = 0;  // 0 normal, 1 the query last loaded
};

// The query-by-example dialog without its screens: the exchange with the selection button, the
// criteria grid, the orderings, the additional filters, the translation into SQL and the saved
// queries. The dialog window derives from it and shows this state; tests drive it directly.
class TZQBEModelo {
 public:
  // `nameOwner` is the class name of the window that owns the button; it names the folder of the
  // saved queries.
  explicit TZQBEModelo(QString nameOwner);
  // The class name of an owner as the saved-query folder uses it: without C++ namespaces.
  static QString NombreDeClase(const QObject* owner);
  virtual ~TZQBEModelo();
  TZQBEModelo(const TZQBEModelo&) = delete;
  TZQBEModelo& operator=(const TZQBEModelo&) = delete;

  // Runs the dialog for the button. On acceptance the criteria text is appended to pStConsulta
  // and the field list remembers the criteria; the filters and status letters are copied back
  // whatever the outcome. True when the user accepted.
  bool FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, bool pBoPermiteFiltro,
                       const QString& pStTabla, bool& pBoFiltroAdicionalContr,
                       bool& pBoFiltroAdicionalEmple, TValoresAdicionales& pValores,
                       QString& pStValorIndicador, TArCamposLista& pArCampos, qint16 pSiCantCampos,
                       qint16 clauswhere, QString& pStConsulta, bool pBoRestringir,
                       bool pBoPregTodo, const QString& pStFormatoFecha);

  // Translates the criteria rows 1..CantCampos and the orderings into SQL. clauswhere 1 makes
  // the first condition open the WHERE clause.
  void AsignarSQL(TArCamposLista& nombres1, qint16 clauswhere, QString& SQL, int CantCampos);

  QString FormatoFechaQBE() const { return FStFormatoFecha; }

  // Orderings. "Ordenar" adds the column of criteria row `fila` (0-based) in the direction of
  // OrdenDescendente unless an entry already starts with it.
  void Ordenar(int fila);
  void CambiarDireccion(bool descendente);
  void AumentarPrioridad();
  void DisminuirPrioridad();
  void EliminarElemento();

  // "Limpiar": empty criteria (date rows show the placeholder again), no status, no filters.
  void Limpiar();

  // Saved queries: one file per query in the owner window's folder under the installation root.
  QString CarpetaConsultas() const;
  QString ArchivoConsulta(const QString& pStFileName) const;
  void SetupConsultas();  // fills the history from the folder
  void NuevaConsulta();   // "Nueva Consulta": saves the criteria and orderings as SQLnnn
  void GuardarExpresion(const QString& pStFileName);
  void GuardarOrdenamiento(const QString& pStFileName);
  void VisualizaConsulta(const QString& pStFileName);
  bool BorraConsulta(const QString& pStFileName);  // true when the file was deleted
  // A click on history entry `indice`: marks it and loads it.
  void SeleccionarConsulta(int indice);
  // "Anterior Consulta" / "Siguiente Consulta".
  void AnteriorSiguienteConsulta(bool siguiente);
  // "Borrar Consulta": deletes the focused entry's file and, when that worked, the entry.
  void BorrarConsulta();
  // The caption of entry `indice` edited in place: its file takes the new name. Raises InOutError
  // when the file cannot be renamed; the entry and its file keep the old name then.
  void RenombrarConsulta(int indice, const QString& nuevoNombre);

  // Date separator character the date-mask test uses (the process-wide one).
  static QChar SeparadorFecha();

  // Exchange with the button.
  QString FStFormatoFecha;   // date format used for picked dates
  QString FStFormatoSesion;  // placeholder of empty date rows
  QString FNameOwner;
  quint16 FConsultas = 0;
  bool FBoNmContr = false;
  bool FBoBiEmple = false;
  bool gBoPermiteFiltros = false;
  bool gBoFiltroAdicionalContr = false;
  bool gBoFiltroAdicionalEmple = false;
  QString gStValorIndicador;
  QString gStTabla;
  TValoresAdicionales gValores;  // gStCodCarg ... gStEstCivi
  bool gBoRestringido = false;   // refuse to accept without criteria
  bool gBoPreguntarTodo = true;  // ask before querying every record

  // What the screens show and edit.
  QList<TFilaQBE> Criterios;
  TPantallaFiltros Filtros;
  QStringList Ordenamiento;
  int OrdenSeleccionado = -1;
  bool OrdenDescendente = false;  // the "Asc"/"Desc" radio group
  QList<TEntradaConsulta> Historial;
  int ConsultaEnFoco = -1;

 protected:
  // Lays out the screens for the prepared state, shows them modally and leaves the user's edits
  // in the state above; true when the user accepted.
  virtual bool MostrarModal() = 0;

 private:
  bool EjecutarDialogo(TArCamposLista& campos, int cantCampos, qint16 clauswhere,
                       QString& resultado);
};

}  // namespace orvane
