#pragma once

#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <functional>

#include "platform/data/data_types.h"
#include "platform/rpc/dcom_connection.h"

namespace orvane {

namespace data {
class DataSet;
class Field;
}  // namespace data

// The lookup picker: the magnifying-glass button beside a code edit. It carries the lookup's SQL,
// the columns to return, their titles and the list window's title; the owner's click handler
// shows the list (CapturarDesdeCampo) and reads Valores back. Connected with Conectar_Eventos, it
// also checks a code typed into a dataset field against its SQL.
class TZPField : public QToolButton {
  Q_OBJECT

 public:
  static constexpr int kMaximoLupas = 30;

  explicit TZPField(QWidget* parent = nullptr);
  ~TZPField() override;

  QString Name() const { return objectName(); }
  bool AbortOnError() const { return FAbort; }
  void SetAbortOnError(bool value) { FAbort = value; }
  rpc::DcomConnection* Servidor() const { return FSERVIDOR; }
  void SetServidor(rpc::DcomConnection* servidor);
  data::DataSet* DataSet() const { return FDataSet; }
  void SetDataSet(data::DataSet* dataSet) { FDataSet = dataSet; }
  const QString& Titulo() const { return FTitulo; }
  void SetTitulo(const QString& titulo) { FTitulo = titulo; }
  const QString& AliasField() const { return FAliasField; }
  void SetAliasField(const QString& alias) { FAliasField = alias; }
  const QString& LookUpField() const { return FLookupField; }
  void SetLookUpField(const QString& campo) { FLookupField = campo; }
  const QString& LookUpValue() const { return FLookupValue; }
  void SetLookUpValue(const QString& valor) { FLookupValue = valor; }
  using TNotifyEvent = std::function<void(QObject* sender)>;
  const TNotifyEvent& AssignSQL() const { return FAssignSQL; }
  void SetAssignSQL(TNotifyEvent handler) { FAssignSQL = std::move(handler); }
  QStringList& Variables() { return Fvariables; }
  void SetVariables(const QStringList& lista) { Fvariables = lista; }
  QStringList& Valores() { return Fvalores; }
  void SetValores(const QStringList& lista) { Fvalores = lista; }
  QStringList& SQL() { return FSQL; }
  void SetSQL(const QStringList& lista) { FSQL = lista; }
  QStringList& Destino() { return FDestino; }
  void SetDestino(const QStringList& lista) { FDestino = lista; }
  QStringList& Titulos() { return FTitulos; }
  void SetTitulos(const QStringList& lista) { FTitulos = lista; }
  const QString& DataBaseName() const { return FDataBase; }
  void SetDataBaseName(const QString& nombre) { FDataBase = nombre; }
  bool Validate() const { return FValidate; }
  void SetValidate(bool value) { FValidate = value; }
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

  // Empties SQL, Valores, Variables, Destino and Titulos.
  void Inicializar();
  // True when the picker can validate; otherwise shows why in an error box.
  bool VerificarParametros();

  // Connects every picker with Validate set, on every window of the application, to its
  // destination field. A picker that cannot validate, or a 31st one, ends the application.
  static void Conectar_Eventos();
  // The picker stored under a connected field's number (1 to 30), or null.
  static TZPField* Conectado(int numero);
  static int CantidadConectados();
  // The validation of a connected field (its OnValidate).
  static void ValidarCampo(data::Field* field);
  // How the application is ended after a configuration error; tests record it instead.
  using TTerminar = std::function<void()>;
  static void SetTerminarAplicacion(TTerminar terminar);

 private:
  void LlamarManejadores(data::Field* field);
  void Validar(data::Field* field);
  void Error(const QString& texto) const;

  bool FAbort = false;
  QPointer<rpc::DcomConnection> FSERVIDOR;
  data::DataSet* FDataSet = nullptr;
  QString FTitulo;
  QString FAliasField;
  QString FLookupField;
  QString FLookupValue;
  TNotifyEvent FAssignSQL;
  QStringList Fvariables;
  QStringList Fvalores;
  QStringList FSQL;
  QStringList FDestino;
  QStringList FTitulos;
  QString FDataBase;
  data::FieldNotifyEvent FOnValidate;
  data::FieldNotifyEvent FOnChange;
  bool FValidate = false;
  int FTag = 0;
  TNotifyEvent FOnClick;
};

}  // namespace orvane
