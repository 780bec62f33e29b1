#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "forms/ConsecutivosDocumento.h"
#include "forms/TFrmCliAncestro.h"
#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

class QFrame;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace orvane {

namespace data {
class DataSet;
class Field;
}  // namespace data
namespace reporting {
class Report;
}  // namespace reporting
namespace ui {
class MainMenu;
class MenuItem;
}  // namespace ui
class TPBJustOne;
class TZNotas;
class TZVDBQbe;
class TZvCmbCodigo;
class VClientDataSet;
class VDCOMConnection;
class VDataSource;

// A dataset's before-post handler of the master-record hook.
using TDataSetNotifyEvent = std::function<void(data::DataSet* DataSet)>;
struct TBeforePostEntry {
  QString Nombre;  // not read by the window
  data::DataSet* DataSet = nullptr;
  TDataSetNotifyEvent Evento;
};

// The ancestor of the suite's process windows: its connection to the application server, the
// header with the company selector, notes button and logo, the main menu, the working area with
// the OK / selection / help / cancel buttons, and the status bar. Its first show connects, logs
// the program in, checks the user's permissions and selects the company.
class TFrmFormaProcesos : public TFrmCliAncestro {
  Q_OBJECT

 public:
  explicit TFrmFormaProcesos(QWidget* parent = nullptr);
  ~TFrmFormaProcesos() override;

  // The window's title (what the notes button of the header carries as its TituloForma).
  const QString& TituloForma() const { return FTituloForma; }
  void SetTituloForma(const QString& titulo) { FTituloForma = titulo; }

  // The start, run by the first show; a descendant runs its own preparation first. Errors go
  // to AppException.
  void FormCreate();
  // The exit notice to the server; its errors are ignored.
  void FormClose();

  // The server's version, date, session, threads and tracing of the login answer (elements 14
  // and 15 only when it has them), and the connection summary with the engine's colour.
  void AplicarRespuestaServidor(const VariantList& respuesta);
  bool PgnVerificarPermisos();
  void PEjePerm();
  void cmbEmpresaChange();
  // Shows an error through the error library with its kind letter; null: no error object.
  void AppException(const std::exception* E);
  void MostrarAyuda(const QString& hint);
  void ObjectMouseEnter(QWidget* control);
  void ObjectMouseLeave();
  void ImgOrvaneClick();
  void NotasOrvaneClick();
  void MnuIGnDigifClick();
  void BitBtnAyudaClick();
  void BitBtnCancelaClick();
  void ApplicationEventsModalBegin();
  void ApplicationEventsModalEnd();

  // Every report component that the given components own previews with NxRptPreview.
  void NxAsignarRptPreview(const std::vector<QObject*>& componentes);
  // The preview keeps only its system menu and takes the application's title as caption.
  static void NxRptPreview(reporting::Report* Sender);

  void CambiarAltura(int Alto);
  void CambiarTamano(int Alto, int Ancho);

  // Services for descendants.
  void Texto1Click();
  void XML1Click();
  // The rows of DtsFrm's dataset as tab-separated display texts, one line each.
  void ExportarTexto(const QString& fileName);
  void ExportarXML(const QString& fileName);
  static bool IncluirCampoExportacion(const data::Field* field);
  int Leer_Consecutivo(uint16_t Empresa, uint16_t Documento, rtl::DateTime Fecha);
  bool Actualizar_Consecutivo(uint16_t Empresa, uint16_t Documento, rtl::DateTime Fecha);
  void BeforePostMaestro(data::DataSet* DataSet);
  int ExecRemoteFunction(const QString& FunctionName, const Variant& pDataIn, Variant& pDataOut,
                         QString& pStError);

  // How the window ends the application (a failed session or permission check, a company that
  // cannot be selected); by default the application quits once control returns to its loop.
  using TTerminar = std::function<void()>;
  static void SetTerminarAplicacion(TTerminar terminar);
  // The error library's file, found by the dynamic loader's search ("libQelError.so"); tests
  // name another.
  static void SetLibreriaErrores(const QString& fileName);

  // Components.
  VDCOMConnection* DCOMCnction() const { return FDCOMCnction; }
  VClientDataSet* CdsTemporal() const { return FCdsTemporal; }
  VClientDataSet* QryGnUempr() const { return FQryGnUempr; }
  VClientDataSet* CdsGnEmpre() const { return FCdsGnEmpre; }
  VDataSource* DtsFrm() const { return FDtsFrm; }
  TZvCmbCodigo* cmbEmpresa() const { return FcmbEmpresa; }
  TZVDBQbe* ZVDBQbe1() const { return FZVDBQbe1; }
  TZNotas* NotasOrvane() const { return FNotasOrvane; }
  QPushButton* BitBtnAcepta() const { return FBitBtnAcepta; }
  QPushButton* BitBtnCancela() const { return FBitBtnCancela; }
  QPushButton* BitBtnAyuda() const { return FBitBtnAyuda; }
  QFrame* PnlOkCancel() const { return FPnlOkCancel; }
  QScrollArea* ScBFrm() const { return FScBFrm; }
  QWidget* AreaTrabajo() const { return FAreaTrabajo; }
  QProgressBar* ProgressBar1() const { return FProgressBar1; }
  QLabel* PD() const { return FPD; }
  QLabel* pnlUsuario() const { return FpnlUsuario; }
  QLabel* pnlPrograma() const { return FpnlPrograma; }
  QLabel* pnlEmpresa() const { return FpnlEmpresa; }
  QLabel* PnlMotor() const { return FPnlMotor; }
  ui::MainMenu* MnMnuPrincipal() const { return FMnMnuPrincipal; }
  ui::MenuItem* MnuParametros() const { return FMnuParametros; }
  ui::MenuItem* Vacio01() const { return FVacio01; }
  QMenuBar* BarraMenu() const { return FBarraMenu; }
  std::vector<TBeforePostEntry>& ListaBeforePost() { return FListaBeforePost; }

  // Login answer values.
  QString gStSvrVersion;
  QString gStSvrDate;
  uintptr_t gHQelGnFunci = 0;
  uintptr_t gHQelError = 0;
  bool gBoTraza = false;
  uint32_t gWrTamano = 50;
  QString gStMaquina;
  int16_t gSmCantHilos = 1;

  // The colour of the engine panel for an engine code, yellow while tracing.
  static QColor ColorMotor(const QString& motor, bool traza);
  // The main menu's connection summary for the login answer's elements 0 to 2.
  static QString TextoMenuConexion(const QString& motor, const QString& base,
                                   const QString& servidor, const QString& protocolo);
  // The fixed text of the hint panel while no hint shows.
  static QString TextoAviso();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The field names of the selection button's dataset (the host's criteria may name one).
  QStringList CamposSeleccion() const;
  // Runs a handler; its error goes to AppException.
  void Protegido(const std::function<void()>& handler);

 private:
  void GnProceFormCreate();
  void ConstruirComponentes();
  void ConstruirMenu();
  void ReconstruirBarraMenu();
  void DecorarComponentes();
  void ConectarComponentes();
  void LlenarEmpresas(const VariantList& respuesta);
  void AsignarEmpresaInicial();
  void AplicarFormatoFecha(const QString& formato);
  void AbrirSeleccionInicial();
  void ColorEstado();
  void LeerDigiflags();
  void ActualizarIconoNotas();
  void Terminar();
  void FormResize();

  QString FTituloForma;
  bool FIniciada = false;
  bool FCerrada = false;
  int FModales = 0;
  ConsecutivosDocumento FConsecutivos;
  std::vector<TBeforePostEntry> FListaBeforePost;

  VDCOMConnection* FDCOMCnction = nullptr;
  VClientDataSet* FCdsTemporal = nullptr;
  VClientDataSet* FQryGnUempr = nullptr;
  VClientDataSet* FCdsGnEmpre = nullptr;
  VDataSource* FDtsFrm = nullptr;
  TPBJustOne* FPBJustOne1 = nullptr;
  ui::MainMenu* FMnMnuPrincipal = nullptr;
  ui::MenuItem* FMnuParametros = nullptr;
  ui::MenuItem* FVacio01 = nullptr;
  QMenuBar* FBarraMenu = nullptr;
  TZvCmbCodigo* FcmbEmpresa = nullptr;
  TZNotas* FNotasOrvane = nullptr;
  QLabel* FImgOrvane = nullptr;
  QScrollArea* FScBFrm = nullptr;
  QWidget* FAreaTrabajo = nullptr;
  QFrame* FPnlOkCancel = nullptr;
  QPushButton* FBitBtnAcepta = nullptr;
  TZVDBQbe* FZVDBQbe1 = nullptr;
  QPushButton* FBitBtnCancela = nullptr;
  QPushButton* FBitBtnAyuda = nullptr;
  QProgressBar* FProgressBar1 = nullptr;
  QLabel* FPD = nullptr;
  QLabel* FpnlEmpresa = nullptr;
  QLabel* FpnlUsuario = nullptr;
  QLabel* FpnlPrograma = nullptr;
  QLabel* FPnlMotor = nullptr;
};

}  // namespace orvane
