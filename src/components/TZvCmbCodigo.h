#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/data/data_source.h"

namespace orvane {

// A combo box that shows descriptions (Items) while the program works with codes: entry i of
// Codigos is the code of item i. The two lists are independent; an item without a code entry has
// no code.
class TZvCmbCodigo : public QComboBox {
  Q_OBJECT

 public:
  explicit TZvCmbCodigo(QWidget* parent = nullptr);

  const QStringList& Codigos() const { return FCodigos; }
  void SetCodigos(const QStringList& codigos) { FCodigos = codigos; }
  QStringList Items() const;
  void SetItems(const QStringList& items);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  // The code of the chosen item; empty without a choice or a code for it.
  QString CodigoActual() const;

  // The user chose an entry (the platform's OnChange and OnClick of a list combo box).
  using NotifyEvent = std::function<void(QObject* sender)>;
  const NotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(NotifyEvent handler) { FOnChange = std::move(handler); }
  const NotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(NotifyEvent handler) { FOnClick = std::move(handler); }

 private:
  QStringList FCodigos;
  NotifyEvent FOnChange;
  NotifyEvent FOnClick;
};

// The data-aware code combo box: bound to a field, it shows the item whose code equals the
// field's text and writes the chosen item's code back into the field.
class TDBCmbCodigoBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDBCmbCodigoBox(QWidget* parent = nullptr);
  ~TDBCmbCodigoBox() override;

  data::DataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(data::DataSource* source);
  const QString& DataField() const { return FDataLink->FieldName(); }
  void SetDataField(const QString& name);
  data::Field* Field() const { return FDataLink->Field(); }
  bool ReadOnly() const { return FDataLink->ReadOnly(); }
  void SetReadOnly(bool readOnly) { FDataLink->SetReadOnly(readOnly); }

  const QStringList& Codigos() const { return FCodigos; }
  // Copies the list and shows the field's item again.
  void SetCodigos(const QStringList& codigos);
  QStringList Items() const;
  void SetItems(const QStringList& items);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  // Entry ItemIndex of Codigos, or empty without a selection.
  QString CodigoActual() const;

  using NotifyEvent = std::function<void(QObject* sender)>;
  const NotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(NotifyEvent handler) { FOnChange = std::move(handler); }
  const NotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(NotifyEvent handler) { FOnClick = std::move(handler); }

  // Writes the control's value into the field now (what leaving the control does).
  void UpdateRecord();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showPopup() override;

 private:
  void DataChange();
  void UpdateData();
  void Elegido(int index);

  std::unique_ptr<data::FieldDataLink> FDataLink;
  QStringList FCodigos;
  NotifyEvent FOnChange;
  NotifyEvent FOnClick;
  int FIndiceMostrado = -1;
  bool FCambiando = false;
};

}  // namespace orvane
