#pragma once

#include <QDialog>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/data/data_source.h"

class QCalendarWidget;
class QPushButton;

namespace orvane {

// The calendar window of the date picker: borderless, rounded, 220 × 228, a close button "X",
// the month calendar and "&Aceptar".
class TOrvaneDate : public QDialog {
  Q_OBJECT

 public:
  explicit TOrvaneDate(QWidget* parent = nullptr);

  // Shows the window on the date of the text (today when it is not a date) and puts the result
  // into the same text: the chosen date in the short date format, or "Unknown".
  void GetDate(QString& fecha);

  QCalendarWidget* MnthClndrOrvane() const { return FCalendario; }
  QPushButton* BotonAceptar() const { return FAceptar; }
  QPushButton* BotonCerrar() const { return FCerrar; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Redondear(qreal radioX, qreal radioY);
  QCalendarWidget* FCalendario;
  QPushButton* FAceptar;
  QPushButton* FCerrar;
  QString FFechaInicial;
};

// The date picker button: opens the calendar and keeps the chosen date as text in Fecha, or
// writes it into a bound field.
class TZvFecha : public QToolButton {
  Q_OBJECT

 public:
  explicit TZvFecha(QWidget* parent = nullptr);
  ~TZvFecha() override;

  const QString& Fecha() const { return FFecha; }
  void SetFecha(const QString& fecha) { FFecha = fecha; }
  data::DataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(data::DataSource* source) { FDataLink->SetDataSource(source); }
  const QString& DatField() const { return FDataLink->FieldName(); }
  void SetDatField(const QString& name) { FDataLink->SetFieldName(name); }

  using TNotifyEvent = std::function<void(QObject* sender)>;
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

  // The click: the calendar, then the owner's handler.
  void Click();

  // Makes the calendar window for a pick (tests drive it); by default a TOrvaneDate owned by the
  // button's window.
  using TFabricaCalendario = std::function<QString(QWidget* owner, const QString& inicial)>;
  static void SetFabricaCalendario(TFabricaCalendario fabrica);

 private:
  QString FFecha;
  std::unique_ptr<data::FieldDataLink> FDataLink;
  TNotifyEvent FOnClick;
};

}  // namespace orvane
