#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "forms/TFrmFormaProcesos.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace orvane {

class TDtmPelcora;
class TGauge;
class TOrvaneDBgrid;
class TZPField;
class TZvFecha;

// A framed group of exclusive choices in columns; ItemIndex is the chosen one (-1: none).
class GrupoOpciones : public QGroupBox {
  Q_OBJECT

 public:
  GrupoOpciones(const QString& titulo, const QStringList& items, int columnas,
                QWidget* parent = nullptr);

  const QStringList& Items() const { return FItems; }
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The chosen item's text, empty without a choice.
  QString Texto() const;

 private:
  QStringList FItems;
  QButtonGroup* FGrupo;
};

// What the report window asks of its remote-process client: its events, the end of a run (time,
// error text, developer log), the error report, the progress refresh and the cancellation.
class ProcesoVentana {
 public:
  virtual ~ProcesoVentana();

  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TnxOnTerminate = std::function<void(QObject* Sender, bool pBoError, bool pBoCancelado)>;
  virtual void SetOnBeforeProceso(TNotifyEvent handler) = 0;
  virtual void SetOnTerminate(TnxOnTerminate handler) = 0;

  virtual QString TimeEllapsed() const = 0;
  virtual QString StError() const = 0;
  // Saves the run's developer log under the program's name.
  virtual void GuardarLog(const QString& pStNombProg) = 0;
  virtual void SetStTituloRpt(const QString& titulo) = 0;
  // The error report of the last run for the company of `CdsGnEmpre`.
  virtual void ReporteErrores(VClientDataSet* CdsGnEmpre) = 0;
  virtual void ActualizarProgreso() = 0;
  virtual void CancelarProceso() = 0;
};

// The module's window, "Nómina - Reporte de Costos y Gastos": an accounting type, a period of
// whole months (at most three, one year), a layout and an output; the selection of employees'
// movements; the report run on the server, with the statistics page while it lasts.
class TFrmPelcora : public TFrmFormaProcesos {
  Q_OBJECT

 public:
  // `dtm` is the report's data module (the module's DtmPelcora by default; the window makes its
  // own when there is none).
  explicit TFrmPelcora(QWidget* parent = nullptr, TDtmPelcora* dtm = nullptr);
  ~TFrmPelcora() override;

  // How the window makes its process client at start: by default the remote-process client on
  // the window's connection (tests give a stand-in; an empty one puts the default back).
  using TFabricaProceso = std::function<std::unique_ptr<ProcesoVentana>(TFrmPelcora* forma)>;
  static void SetFabricaProceso(TFabricaProceso fabrica);

  // Handlers.
  void ZpfTipoContabilizacionClick();
  void ZVDBQbe1Click();
  void ZVDBQbe1SetupParametros();
  void ZvFecInicClick();
  void ZvFecFinaClick();
  void EdtTipoContabilizacionCodigoChange();
  void EdtTipoContabilizacionCodigoExit();
  // True when the key may reach the edit: backspace and the digits (each clears the name).
  bool EdtTipoContabilizacionCodigoKeyPress(QChar Key);
  void BitBtnAceptaClick();
  void EnabledTabProgreso(bool pEnabled);
  // The code's name looked up in NM_NCCON when it is not known yet.
  void ValidarTipoContabilizacion();

  // The process run's hooks.
  void OnBeforeProceso(QObject* Sender);
  void OnTerminateProceso(QObject* Sender, bool pBoError, bool pBoCancelado);
  void BitBtnErroresClick();
  void BitBtnActualizarClick();
  void BitBtn1Click();
  ProcesoVentana* gNxProceso() const { return FNxProceso.get(); }

  // Components.
  TDtmPelcora* DtmPelcora() const { return FDtm; }
  QLabel* LblTipoContabililzacion() const { return FLblTipoContabililzacion; }
  QLineEdit* EdtTipoContabilizacionCodigo() const { return FEdtCodigo; }
  QLineEdit* EdtTipoContabilizacionDescripcion() const { return FEdtDescripcion; }
  TZPField* ZpfTipoContabilizacion() const { return FZpfTipoContabilizacion; }
  QLineEdit* EdtFecInic() const { return FEdtFecInic; }
  QLineEdit* EdtFecFina() const { return FEdtFecFina; }
  TZvFecha* ZvFecInic() const { return FZvFecInic; }
  TZvFecha* ZvFecFina() const { return FZvFecFina; }
  GrupoOpciones* RdGrpTipoReporte() const { return FRdGrpTipoReporte; }
  GrupoOpciones* RdGrpGenerar() const { return FRdGrpGenerar; }
  QTabWidget* PgeProceso() const { return FPgeProceso; }
  QWidget* TbsRegistros() const { return FTbsRegistros; }
  QWidget* TbsProgreso() const { return FTbsProgreso; }
  QLabel* LblNroReg() const { return FLblNroReg; }
  TOrvaneDBgrid* DBGFrm() const { return FDBGFrm; }
  QLabel* lblSubProceso() const { return FlblSubProceso; }
  QLabel* LblNomEmpl() const { return FLblNomEmpl; }
  QLabel* LblEllapsed() const { return FLblEllapsed; }
  QLabel* LblItemActual() const { return FLblItemActual; }
  TGauge* GgePorProc() const { return FGgePorProc; }
  QPushButton* BitBtnActualizar() const { return FBitBtnActualizar; }
  QPushButton* BitBtn1() const { return FBitBtn1; }
  QPushButton* BitBtnErrores() const { return FBitBtnErrores; }
  reporting::Report* frxReport1() const { return FfrxReport1; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ConstruirComponentes();
  // The code edit's keys and its exit.
  bool FiltrarCodigo(QEvent* event);
  void PrepararInicio();
  void ConectarProceso();
  // The date a picker gave, or today when it gave none.
  static QString FechaElegida(const QString& fecha);

  TDtmPelcora* FDtm = nullptr;
  bool FPreparada = false;
  bool FConectada = false;
  std::unique_ptr<ProcesoVentana> FNxProceso;

  QLabel* FLblTipoContabililzacion = nullptr;
  QLineEdit* FEdtCodigo = nullptr;
  QLineEdit* FEdtDescripcion = nullptr;
  TZPField* FZpfTipoContabilizacion = nullptr;
  QLineEdit* FEdtFecInic = nullptr;
  QLineEdit* FEdtFecFina = nullptr;
  TZvFecha* FZvFecInic = nullptr;
  TZvFecha* FZvFecFina = nullptr;
  GrupoOpciones* FRdGrpTipoReporte = nullptr;
  GrupoOpciones* FRdGrpGenerar = nullptr;
  QTabWidget* FPgeProceso = nullptr;
  QWidget* FTbsRegistros = nullptr;
  QWidget* FTbsProgreso = nullptr;
  QLabel* FLblNroReg = nullptr;
  TOrvaneDBgrid* FDBGFrm = nullptr;
  QLabel* FlblSubProceso = nullptr;
  QLabel* FLblNomEmpl = nullptr;
  QLabel* FLblEllapsed = nullptr;
  QLabel* FLblItemActual = nullptr;
  TGauge* FGgePorProc = nullptr;
  QPushButton* FBitBtnActualizar = nullptr;
  QPushButton* FBitBtn1 = nullptr;
  QPushButton* FBitBtnErrores = nullptr;
  reporting::Report* FfrxReport1 = nullptr;
};

}  // namespace orvane
