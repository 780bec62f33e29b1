#pragma once

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/data/data_types.h"

namespace orvane {

namespace data {
class DataSet;
class Field;
}  // namespace data
class VDCOMConnection;

// The notes button: opens the notes of its window (or of one field's value on the current
// record) and shows "NOTASB" when notes apply, "NOTAS" when none does. Attached to a dataset it
// checks again after every scroll and post, after the dataset's own handlers.
class TZNotas : public QToolButton {
  Q_OBJECT

 public:
  explicit TZNotas(QWidget* owner = nullptr);
  ~TZNotas() override;

  data::DataSet* DataSet() const;
  void SetDataSet(data::DataSet* dataSet);
  const QString& TituloForma() const { return FTituloForma; }
  void SetTituloForma(const QString& value) { FTituloForma = value; }
  const QString& Forma() const { return FForma; }
  void SetForma(const QString& value) { FForma = value; }
  const QString& Campo() const { return FCampo; }
  void SetCampo(const QString& value) { FCampo = value; }
  const QString& Usuario() const { return FUsuario; }
  void SetUsuario(const QString& value) { FUsuario = value; }
  VDCOMConnection* Servidor() const { return FSERVIDOR; }
  void SetServidor(VDCOMConnection* connection) { FSERVIDOR = connection; }

  // The host's own click handler, run before the notes window opens.
  using TNotifyEvent = std::function<void(QObject* sender)>;
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

  // What a press does: the host's handler, then the notes window, then the picture.
  void Click();
  // Whether the window as a whole has notes; the picture is left as it is.
  bool ExistenNotas();

  // "NOTAS" or "NOTASB": the picture shown.
  const QString& Imagen() const { return FImagen; }
  void SetImagen(const QString& nombre);

  // The field's value as the notes' topic: integers in decimal, floating-point numbers in their
  // shortest form, date-times as the user's settings write them, texts as they are; empty for a
  // value of any other type.
  static QString TextoValor(const data::Field* field);

 private:
  struct Enganche;
  void Refrescar(data::DataSet* dataSet);

  VDCOMConnection* FSERVIDOR = nullptr;
  QString FTituloForma;
  QString FForma;
  QString FCampo;
  QString FUsuario;
  QPointer<data::DataSet> FDataSet;
  // The dataset's own handlers and the way back to the button, shared with the hooks: a hook
  // outliving the button, or left on a dataset the button moved away from, only calls them.
  std::shared_ptr<Enganche> FEnganche;
  TNotifyEvent FOnClick;
  QString FImagen;
};

}  // namespace orvane
