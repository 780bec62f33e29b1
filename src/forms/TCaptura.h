#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orvane {

namespace data {
class DataSet;
class DataSource;
}  // namespace data
namespace rpc {
class DcomConnection;
}
class TOrvaneDBgrid;
class TZNavegador;
class TZPField;
class TZVDBQbe;
class TZvCmbCodigo;
class VClientDataSet;

// The module's list window for picking a record: the rows of a SQL text in a grid, searched
// incrementally or by value, or narrowed with the selection dialog; the chosen row's values go
// back to the caller. The module creates one when it loads and reuses it.
class TCaptura : public QDialog {
  Q_OBJECT

 public:
  explicit TCaptura(QWidget* parent = nullptr);
  ~TCaptura() override;

  // The module's instance (made on first use when the module has not made one).
  static TCaptura& Instancia();
  static void SetInstancia(TCaptura* captura);

  // Shows the rows of `sql` modally; `columnas` are the columns whose values come back in
  // `valores` (left alone when none came back). True when the user accepted.
  bool EjecutarCaptura(rpc::DcomConnection* conexion, const QStringList& sql,
                       const QStringList& columnas, const QString& titulo,
                       const QStringList& titulos, QStringList& valores);

  bool FBoAbrir = true;  // the whole list at once instead of the selection dialog first

  // The parts, for the windows and tests that drive the dialog.
  TZvCmbCodigo* CmbCampos() const { return FCmbCampos; }
  QLineEdit* edtBusqueda() const { return FEdtBusqueda; }
  QLineEdit* edtValor() const { return FEdtValor; }
  QToolButton* SpeedButton1() const { return FSpeedButton1; }
  TOrvaneDBgrid* DBGrid1() const { return FDBGrid1; }
  TZNavegador* ZNavegador1() const { return FZNavegador1; }
  QPushButton* BitBtnAceptar() const { return FBitBtnAceptar; }
  QPushButton* BitBtn2() const { return FBitBtn2; }
  QPushButton* BitBtn3() const { return FBitBtn3; }
  TZVDBQbe* ZVDBQbe1() const { return FZVDBQbe1; }
  VClientDataSet* CdsTmp() const { return FCdsTmp; }
  const QStringList& Valores() const { return FValores; }
  const QStringList& Variables() const { return FVariables; }

  // The handlers, as the window's events run them.
  void BitBtnAceptarClick();
  void DBGrid1DblClick();
  void SpeedButton1Click();
  void CmbCamposClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void CdsTmpAfterOpen();
  void edtBusquedaChange(const QString& texto);
  void ActualizarAceptar();

  QLabel* FLabel3;
  TZvCmbCodigo* FCmbCampos;
  QLabel* FLabel4;
  QLineEdit* FEdtBusqueda;
  QLabel* FLabel5;
  QLineEdit* FEdtValor;
  QToolButton* FSpeedButton1;
  TOrvaneDBgrid* FDBGrid1;
  TZNavegador* FZNavegador1;
  QPushButton* FBitBtnAceptar;
  QPushButton* FBitBtn2;
  TZVDBQbe* FZVDBQbe1;
  QPushButton* FBitBtn3;
  QLabel* FLblAviso;
  QLabel* FLblVersion;
  QLabel* FLblNmVersion;
  QLabel* FImgOrvane;
  data::DataSource* FDatos1;
  VClientDataSet* FCdsTmp;

  QStringList FValores;
  QStringList FVariables;
  QStringList FDestino;
  data::DataSet* FDataSet = nullptr;
  QStringList FTitulos;    // the column titles of the current use
  QString FTextoAnterior;  // the search text before the last key
  bool FAceptadoDobleClick = false;
  bool FCambiandoBusqueda = false;
};

// Makes the selection buttons open the QBE dialog and a refused row show the reconcile-error
// dialog. The capture dialog does it when the module creates it; programs without one call it.
void InstalarDialogosEstandar();

// What a lookup picker's click handler calls: the capture dialog over the picker's SQL, opened
// on the whole list when the picker's Tag is 0 and on the selection dialog otherwise; the picked
// row's values come back in the picker's Valores. True when the user accepted.
bool CapturarDesdeCampo(TZPField* picker);

}  // namespace orvane
