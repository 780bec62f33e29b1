#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>
#include <memory>

#include "qbe/QbeSQL.h"
#include "qbe/TArCampos.h"

namespace orvane {

namespace data {
class DataSet;
}
class TZQBEModelo;

// The owner's event that sets the dataset's parameters before the button opens it.
using TSetupParametros = std::function<void()>;
// A click handler of the owner; an error it raises ends the click.
using TNotifyEvent = std::function<void(QObject* sender)>;

// The additional contract and employee criteria and the status letters the dialog chose.
struct TFiltrosAdicionales {
  bool FBoFiltroAdicionalContr = false;
  bool FBoFiltroAdicionalEmple = false;
  QString FStValorIndicador;    // any of "A", "I", "P", "J", "B"
  TValoresAdicionales Valores;  // FCodCarg ... FEstCivi
};

// The selection button: offers the visible fields of a dataset in the query-by-example dialog,
// turns the user's criteria into SQL, rewrites the dataset's command text with them and reopens
// it. Works on client datasets (their CommandText); any other dataset is only closed and reopened.
class TZVDBQbe : public QToolButton {
  Q_OBJECT

 public:
  // Makes the dialog for one click, owned by the button's owner. The widgets layer installs the
  // QBE window; a program without one gets an error on click.
  using TFabricaDialogo = std::function<std::unique_ptr<TZQBEModelo>(QObject* owner)>;
  static void SetFabricaDialogo(TFabricaDialogo fabrica);
  static const TFabricaDialogo& FabricaDialogo();

  explicit TZVDBQbe(QWidget* parent = nullptr);
  ~TZVDBQbe() override;

  // The window the button belongs to; its class names the saved-query folder. Defaults to the
  // parent.
  QObject* Owner() const;
  void SetOwner(QObject* owner) { FOwner = owner; }

  data::DataSet* Dataset() const;
  void SetDataset(data::DataSet* dataSet);
  bool Refrescar() const { return FRefrescar; }
  void SetRefrescar(bool value) { FRefrescar = value; }
  bool Restingir() const { return FRestringir; }
  void SetRestingir(bool value) { FRestringir = value; }
  bool PregTodo() const { return FPregTodo; }
  void SetPregTodo(bool value) { FPregTodo = value; }
  bool SQLUpperCase() const { return FSQLUpperCase; }
  void SetSQLUpperCase(bool value) { FSQLUpperCase = value; }
  bool PermiteFiltro() const { return FPermiteFiltro; }
  void SetPermiteFiltro(bool value) { FPermiteFiltro = value; }
  const QStringList& ExcluirCampos() const { return FCamposExcluir; }
  void SetExcluirCampos(const QStringList& campos) { FCamposExcluir = campos; }
  const QString& FormatoFecha() const { return FFormatoFecha; }
  void SetFormatoFecha(const QString& formato) { FFormatoFecha = formato; }
  const TSetupParametros& OnSetupParametros() const { return FOnSetupParametros; }
  void SetOnSetupParametros(TSetupParametros handler) { FOnSetupParametros = std::move(handler); }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }
  // Non-zero: the dataset's SQL already has a WHERE clause, so added conditions start with AND.
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }

  // Captures the dataset's SQL (analysing it unless Refrescar); `Auditor` offers the audit
  // columns.
  void Inicializar(bool Auditor);
  void AnalizarSQL();
  // Rebuilds gArCampos from the dataset's fields, keeping the previous criteria.
  void ArmarCampos();
  // Re-runs the captured SQL with the company condition and `pStConsulta` appended.
  void Zquery(const QString& pStConsulta);
  // Zquery's statement and parameters, left on the closed dataset: for a caller that only counts.
  void ArmarZquery(const QString& pStConsulta);
  // Re-runs the captured SQL joined to contracts and employees by the additional criteria.
  void ZqueryJoin(const QString& pStConsulta);
  // The click: the owner's handler, the dialog, the rewrite. Raises what any of them raises;
  // when the user presses the button, those errors go to the application's error handling.
  void Click();

  const TAnalisisSQL& Analisis() const { return FAnalisis; }
  const QString& GStTabEmpr() const { return FAnalisis.GStTabEmpr; }
  const QStringList& SQLOrig() const { return FSQLOrig; }
  const QString& MensajeError() const { return FMensajeError; }
  bool Inicializo() const { return FInicializo; }
  TFiltrosAdicionales& Filtros() { return FFiltros; }

  QString FCodEmpr;  // company code; empty or "0": no company condition
  TArCamposLista gArCampos;
  qint16 gSiCantCampos = 0;
  QString gStDriver;

 private:
  void CapturarSQL();
  void AbrirProtegido();

  QPointer<QObject> FDataSet;  // a data::DataSet; a guarded pointer needs no full type here
  QPointer<QObject> FOwner;
  QString FMensajeError;
  bool FRefrescar = false;
  bool FRestringir = false;
  bool FPregTodo = false;
  QStringList FSQLOrig;
  bool FAuditor = false;
  bool FSQLUpperCase = false;
  bool FInicializo = false;
  QStringList FCamposExcluir;
  TAnalisisSQL FAnalisis;
  QString FFormatoFecha;
  TSetupParametros FOnSetupParametros;
  TNotifyEvent FOnClick;
  bool FPermiteFiltro = false;
  TFiltrosAdicionales FFiltros;
  QString FStTabla;
  int FTag = 0;
};

}  // namespace orvane
