/*
 * Two combo boxes that show descriptions and answer with the code at the same position in a second
 * list. The plain one just reports the user's choice to its handlers. In the bound one, data and
 * active changes of the link run DataChange, which selects the item for the field's text, while a
 * user's choice goes through Elegido, which asks the link for edit mode and marks it modified.
 * UpdateData writes the chosen code into the field, and leaving the control requests that write
 * through UpdateRecord.
 */
#include "components/TZvCmbCodigo.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/data/field.h"
#include "platform/rtl/exception.h"
#include "platform/ui/application.h"

namespace orvane {

TZvCmbCodigo::TZvCmbCodigo(QWidget* parent) : QComboBox(parent) {
  setMaxVisibleItems(15);
  // Qt emits activated for a user's choice but not for setCurrentIndex, so SetItemIndex does not
  // run the handlers.
  connect(this, &QComboBox::activated, this, [this] {
    try {
      if (FOnChange) FOnChange(this);
      if (FOnClick) FOnClick(this);
    } catch (const std::exception& error) {
      ui::Application::Instance().HandleException(error);
    }
  });
}

QStringList TZvCmbCodigo::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void TZvCmbCodigo::SetItems(const QStringList& items) {
  clear();
  addItems(items);
}

QString TZvCmbCodigo::CodigoActual() const {
  const int index = currentIndex();
  // The size check covers a code list shorter than the items: with 3 items and 2 codes, choosing
  // index 2 gives an empty code.
  return index >= 0 && index < FCodigos.size() ? FCodigos.at(index) : QString();
}

// --- TDBCmbCodigoBox ---------------------------------------------------------------------------

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget* parent)
    : QComboBox(parent), FDataLink(std::make_unique<data::FieldDataLink>()) {
  FDataLink->SetOnDataChange([this] { DataChange(); });
  FDataLink->SetOnActiveChange([this] { DataChange(); });
  FDataLink->SetOnUpdateData([this] { UpdateData(); });
  FDataLink->SetOnEditingChange([this] {});
  connect(this, &QComboBox::activated, this, &TDBCmbCodigoBox::Elegido);
}

TDBCmbCodigoBox::~TDBCmbCodigoBox() = default;

void TDBCmbCodigoBox::SetDataSource(data::DataSource* source) {
  FDataLink->SetDataSource(source);
  DataChange();
}

void TDBCmbCodigoBox::SetDataField(const QString& name) {
  FDataLink->SetFieldName(name);
  DataChange();
}

void TDBCmbCodigoBox::SetCodigos(const QStringList& codigos) {
  FCodigos = codigos;
  FIndiceMostrado = -2;  // the field's item is looked up again
  DataChange();
}

QStringList TDBCmbCodigoBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void TDBCmbCodigoBox::SetItems(const QStringList& items) {
  FCambiando = true;
  clear();
  addItems(items);
  FCambiando = false;
  // Qt selects the first item when a cleared list is filled. Without this reset, an empty field
  // and no code for item 0 would compare equal in DataChange, and that item would stay shown.
  FIndiceMostrado = -2;
  DataChange();
}

QString TDBCmbCodigoBox::CodigoActual() const {
  const int index = currentIndex();
  return index >= 0 && index < FCodigos.size() ? FCodigos.at(index) : QString();
}

void TDBCmbCodigoBox::DataChange() {
  const data::Field* field = FDataLink->Field();
  const QString texto = field != nullptr ? field->Text() : QString();
  // Codes are compared, not indexes; -2 is never a real index and forces the selection to be made
  // again.
  if (texto == CodigoActual() && FIndiceMostrado != -2) return;
  // With codes A, B, C the text B selects index 1. A repeated code selects its first item.
  const int index = texto.isEmpty() ? -1 : int(FCodigos.indexOf(texto));
  FCambiando = true;
  setUpdatesEnabled(false);
  setCurrentIndex(index);
  setUpdatesEnabled(true);
  FCambiando = false;
  FIndiceMostrado = index;
  // A code the list does not know shows no item, and a post writes that: an empty code.
  if (field != nullptr && index < 0 && !texto.isEmpty()) FDataLink->Modified();
}

void TDBCmbCodigoBox::UpdateData() {
  if (data::Field* field = FDataLink->Field()) field->SetText(CodigoActual());
}

void TDBCmbCodigoBox::Elegido(int index) {
  if (FCambiando) return;
  try {
    // A field that cannot be edited refuses the choice: the field's item comes back.
    if (!FDataLink->Edit()) {
      FCambiando = true;
      // Both -1 and -2 mean that no item can be restored, so the box is left without a selection.
      setCurrentIndex(FIndiceMostrado < 0 ? -1 : FIndiceMostrado);
      FCambiando = false;
      return;
    }
    FIndiceMostrado = index;
    FDataLink->Modified();
    if (FOnChange) FOnChange(this);
    if (FOnClick) FOnClick(this);
  } catch (const std::exception& error) {
    ui::Application::Instance().HandleException(error);
  }
}

void TDBCmbCodigoBox::UpdateRecord() { FDataLink->UpdateRecord(); }

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape is consumed just when there is a change to undo; otherwise the base class receives
      // it.
      if (FDataLink->Field() != nullptr && FDataLink->IsModified()) {
        FDataLink->Reset();
        FIndiceMostrado = -2;
        DataChange();
        event->accept();
        return;
      }
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      // Moving through the items changes the field: only while it can be edited.
      if (FDataLink->Field() != nullptr && !FDataLink->Edit()) {
        event->accept();
        return;
      }
      break;
    default: break;
  }
  QComboBox::keyPressEvent(event);
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  try {
    UpdateRecord();
  } catch (const std::exception& error) {
    // When the write fails, focus comes back so that the user can correct the choice.
    setFocus();
    ui::Application::Instance().HandleException(error);
  }
}

void TDBCmbCodigoBox::showPopup() {
  if (FDataLink->Field() != nullptr) {
    try {
      // A false result still opens the list, and Elegido then refuses the choice; an exception
      // keeps it closed.
      FDataLink->Edit();
    } catch (const std::exception& error) {
      ui::Application::Instance().HandleException(error);
      return;
    }
  }
  QComboBox::showPopup();
}

}  // namespace orvane
