#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

#include "platform/variant/variant.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace orvane {

namespace data {
class DataSet;
class Field;
}  // namespace data
namespace notes {
class FieldCheckBox;
class FieldEdit;
class FieldMemo;
class FieldRadioGroup;
}  // namespace notes
class TDBCmbCodigoBox;
class TOrvaneDBgrid;
class TZNavegador;
class TZvFecha;
class VClientDataSet;
class VDCOMConnection;
class VDataSource;

// The notes window: the notes of a window, or of one field's value, with their alert, lines,
// free text, the employees and the files they refer to. A window serves one public operation:
// the caller creates it, calls the operation and frees it.
class TFrmNotas : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmNotas(QWidget* parent = nullptr);
  ~TFrmNotas() override;

  // Shows, modally, every note that applies to the user, window, field and topic: the user's own
  // and the generic ones.
  void PGenerarNotas(QObject* pOwner, VDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                     const QString& pNombreForma, const QString& pTituloForma,
                     const QString& pNombreCampo, const QString& pTituloCampo,
                     const QString& pTemaCampo);
  // Shows one note of the user, modally.
  void PGenerarNotaUnica(QObject* pOwner, VDCOMConnection* pDCServidor,
                         const QString& pCodigoUsuario, const QString& pNombreForma,
                         const QString& pTituloForma, const QString& pNombreCampo,
                         const QString& pTituloCampo, const QString& pTemaCampo, int pRmtNota);
  // Whether a note applies; shows nothing.
  bool PExistenNotas(QObject* pOwner, VDCOMConnection* pDCServidor, const QString& pCodigoUsuario,
                     const QString& pNombreForma, const QString& pNombreCampo,
                     const QString& pTemaCampo, const QString& pAliasName);
  // Shows one note by its key; "S" when a note was saved or deleted meanwhile, "N" otherwise.
  QString PVerNota(QObject* pOwner, VDCOMConnection* pDCServidor, const QString& pCodUsua,
                   const QString& pStForNota, int pInRmtNota);

  // What the buttons do.
  void BtnGrillaClick();
  void BtnImprimirClick();
  void BtnBuscarArchivoClick();
  void BtnAbrirClick();
  void ChkAlertasClick();

  // A note was saved or deleted while the window was open.
  bool gBoModificado = false;
  int RmtNota() const { return FRMT_NOTA; }

  // Datasets.
  VClientDataSet* QryGnNotas() const { return FQryGnNotas; }
  VClientDataSet* QryExiste() const { return FQryExiste; }
  VClientDataSet* QryTemporal() const { return FQryTemporal; }
  VClientDataSet* QryUsuarios() const { return FQryUsuarios; }
  VClientDataSet* QryGnConot() const { return FQryGnConot; }
  VClientDataSet* QryValidar() const { return FQryValidar; }
  VClientDataSet* QryGnNfile() const { return FQryGnNfile; }
  VClientDataSet* QryBiEmple() const { return FQryBiEmple; }
  // Controls.
  TZNavegador* NavNotas() const { return FNavNotas; }
  TZNavegador* NavArchivos() const { return FNavArchivos; }
  TOrvaneDBgrid* GrdNotas() const { return FGrdNotas; }
  TOrvaneDBgrid* GrdArchivos() const { return FGrdArchivos; }
  TOrvaneDBgrid* GrdEmpleados() const { return FGrdEmpleados; }
  QTabWidget* PgcNotas() const { return FPgcNotas; }
  notes::FieldEdit* EdtTema() const { return FEdtTema; }
  notes::FieldCheckBox* ChkAlertas() const { return FChkAlertas; }
  notes::FieldCheckBox* ChkCumplida() const { return FChkCumplida; }
  notes::FieldCheckBox* ChkMostrar() const { return FChkMostrar; }
  notes::FieldCheckBox* ChkCorreo() const { return FChkCorreo; }
  notes::FieldEdit* EdtFecha() const { return FEdtFecha; }
  TZvFecha* BtnFecha() const { return FBtnFecha; }
  TDBCmbCodigoBox* CmbPrioridad() const { return FCmbPrioridad; }
  TDBCmbCodigoBox* CmbUsuarioAlterno() const { return FCmbUsuarioAlterno; }
  notes::FieldRadioGroup* RdGrpTipo() const { return FRdGrpTipo; }
  QLabel* PanelUsuario() const { return FPnlUsuario; }
  QLabel* PanelAviso() const { return FPnlAviso; }
  QLabel* PanelFecha() const { return FPnlFecha; }

  // How the window shows itself modally; tests drive it instead (the window is ready, its
  // datasets open, when the function runs). Empty: exec().
  using TMostrar = std::function<void(TFrmNotas* ventana)>;
  static void SetMostrar(TMostrar mostrar);
  // The yes/no questions (text, caption): true for Yes. Empty: a message box.
  using TPreguntar =
      std::function<bool(QWidget* owner, const QString& texto, const QString& titulo)>;
  static void SetPreguntar(TPreguntar preguntar);
  // The file dialog of the browse button: the file chosen, empty when cancelled.
  using TElegirArchivo =
      std::function<QString(QWidget* owner, const QString& titulo, const QString& inicial)>;
  static void SetElegirArchivo(TElegirArchivo elegir);
  // The print library, found by the dynamic loader's search ("libQelNota.so"); tests name another.
  static void SetLibreriaImpresion(const QString& fileName);

  // The longest file path GN_NFILE keeps.
  static constexpr int kLargoRuta = 250;

 private:
  friend class NotasConexionImpresion;
  void ConstruirDatos();
  void ConstruirVentana();
  static void CompactarNavegador(TZNavegador* navegador);
  void Conectar(VDCOMConnection* pDCServidor);
  // Connects the datasets and keeps the note's user, form, field and topic of an operation.
  void Recordar(VDCOMConnection* pDCServidor, const QString& usuario, const QString& forma,
                const QString& campo, const QString& tema);
  void Estado(const QString& usuario);
  void AbrirNotas(const QString& sql, const std::function<void(VClientDataSet*)>& parametros);
  void Mostrar();
  void AplicarAlertas(bool activas);
  QString Columnas() const;

  // Dataset handlers.
  void NotasAfterOpen();
  void NotasNewRecord();
  void NotasAleNotaChange(data::Field* field);
  void NotasBeforePost();
  void NotasGuardada();
  void NotasAfterEdit();
  void NotasBeforeDelete();
  void NotasAfterScroll();
  void AbrirDeNota(VClientDataSet* ds, const QString& sql);
  void AbrirEmpleados();
  void AbrirArchivos();
  void ArchivosNewRecord();
  void ArchivosAfterEdit();
  void ArchivosAfterPost();
  void ArchivosAfterDelete();
  void ArchivosAfterOpen();
  void EmpleadosBeforeChange();
  void EmpleadosNewRecord();
  void EmpleadosAfterPost();
  void EmpleadosCodEmplChange(data::Field* field);
  void EmpleadosCalcFields();
  QString NombreEmpleado(const Variant& codigo, bool soloActivo, Variant* empresa);
  Variant FechaServidor();
  int NumeroNota(const QString& forma);
  void EnviarCorreo();
  bool Preguntar(const QString& texto, const QString& titulo);
  void ErrorArchivo(const QString& prefijo, const std::exception& error);

  QString FUsuario;
  QString FNombreForma;
  QString FNombreCampo;
  QString FTemaCampo;
  QString FAliasName;
  QString FTituloForma;
  int FRMT_NOTA = 0;
  QHash<QString, QString> FNombres;  // employees' names by code, for the calculated field

  VClientDataSet* FQryGnNotas = nullptr;
  VClientDataSet* FQryExiste = nullptr;
  VClientDataSet* FQryTemporal = nullptr;
  VClientDataSet* FQryUsuarios = nullptr;
  VClientDataSet* FQryGnConot = nullptr;
  VClientDataSet* FQryValidar = nullptr;
  VClientDataSet* FQryGnNfile = nullptr;
  VClientDataSet* FQryBiEmple = nullptr;
  VDataSource* FDtsGnNotas = nullptr;
  VDataSource* FDtsGnConot = nullptr;
  VDataSource* FDtsGnNfile = nullptr;

  QLabel* FLblTitulo = nullptr;
  TZNavegador* FNavNotas = nullptr;
  QToolButton* FBtnGrilla = nullptr;
  QToolButton* FBtnImprimir = nullptr;
  notes::FieldEdit* FEdtTema = nullptr;
  QStackedWidget* FCuerpo = nullptr;
  TOrvaneDBgrid* FGrdNotas = nullptr;
  QTabWidget* FPgcNotas = nullptr;
  notes::FieldRadioGroup* FRdGrpTipo = nullptr;
  notes::FieldEdit* FEdtLineas[5] = {};
  TDBCmbCodigoBox* FCmbUsuarioAlterno = nullptr;
  notes::FieldCheckBox* FChkAlertas = nullptr;
  notes::FieldCheckBox* FChkCumplida = nullptr;
  notes::FieldCheckBox* FChkMostrar = nullptr;
  notes::FieldCheckBox* FChkCorreo = nullptr;
  notes::FieldEdit* FEdtFecha = nullptr;
  TZvFecha* FBtnFecha = nullptr;
  TDBCmbCodigoBox* FCmbPrioridad = nullptr;
  TOrvaneDBgrid* FGrdEmpleados = nullptr;
  notes::FieldMemo* FMemTexto = nullptr;
  TOrvaneDBgrid* FGrdArchivos = nullptr;
  TZNavegador* FNavArchivos = nullptr;
  QToolButton* FBtnBuscarArchivo = nullptr;
  QPushButton* FBtnAbrir = nullptr;
  QLabel* FPnlUsuario = nullptr;
  QLabel* FPnlAviso = nullptr;
  QLabel* FPnlFecha = nullptr;
};

}  // namespace orvane
