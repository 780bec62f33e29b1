/*
 * Builds a modal dialog for one refused row and hands the user's decision back as a reconcile
 * action. ShowReconcileErrorDialog runs the form; its constructor builds the widgets and Fill
 * turns the error's columns into table rows, which the two check boxes filter. Editing a changed
 * value selects the correcting action, and ApplyCorrections later reads the table cells back into
 * the same error object. The form keeps only a reference to that error, so the error must outlive
 * it. The marker texts for null and unchanged values are written by Fill and recognised by
 * ApplyCorrections, so both must use the same constants.
 */
#include "platform/ui/reconcile_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/data/dataset.h"
#include "platform/data/delta.h"

namespace orvane::ui {

namespace {

using data::ReconcileAction;

// The order here is the order of the radio buttons on screen; the button ids come from the enum
// values, so reordering this list changes only the layout.
constexpr ReconcileAction kActions[] = {ReconcileAction::Skip,    ReconcileAction::Cancel,
                                        ReconcileAction::Correct, ReconcileAction::Refresh,
                                        ReconcileAction::Merge,   ReconcileAction::Abort};

QString KindCaption(data::UpdateKind kind) {
  switch (kind) {
    case data::UpdateKind::Modify: return QStringLiteral("Modificación");
    case data::UpdateKind::Insert: return QStringLiteral("Inserción");
    case data::UpdateKind::Delete: return QStringLiteral("Borrado");
  }
  return {};
}

// Typing this marker into a cell sets the field to null, because ApplyCorrections compares the
// cell's text with it.
const QString kNull = QStringLiteral("<Nulo>");
// Stands in the changed-value column for a field the update leaves alone; a cell still holding it
// is skipped when corrections are applied.
const QString kUnchanged = QStringLiteral("<Sin cambio>");

QString Shown(const Variant& value) { return value.IsBlank() ? kNull : value.ToString(); }

}  // namespace

// The letter after each ampersand is the keyboard shortcut. These letters differ from each other
// and from those of the labels and check boxes in the constructor, so a new caption needs a free
// letter.
QString ReconcileErrorForm::ActionCaption(ReconcileAction action) {
  switch (action) {
    case ReconcileAction::Skip: return QStringLiteral("&Omitir");
    case ReconcileAction::Abort: return QStringLiteral("&Abortar");
    case ReconcileAction::Merge: return QStringLiteral("Co&mbinar");
    case ReconcileAction::Correct: return QStringLiteral("Co&rregir");
    case ReconcileAction::Cancel: return QStringLiteral("&Deshacer el cambio");
    case ReconcileAction::Refresh: return QStringLiteral("Re&frescar");
  }
  return {};
}

ReconcileErrorForm::ReconcileErrorForm(data::DataSet* dataSet, data::ReconcileError& error,
                                       data::UpdateKind updateKind, QWidget* parent)
    : QDialog(parent), error_(error), kind_(updateKind) {
  setObjectName(QStringLiteral("ReconcileErrorForm"));
  const QString name = dataSet != nullptr ? dataSet->Name() : QString();
  setWindowTitle(name.isEmpty() ? QStringLiteral("Error de actualización")
                                : QStringLiteral("Error de actualización - ") + name);

  auto* kindLabel = new QLabel(QStringLiteral("Tipo de cambio: ") + KindCaption(updateKind), this);
  kindLabel->setObjectName(QStringLiteral("LblTipo"));
  auto* errorLabel = new QLabel(QStringLiteral("Mensaje de &error:"), this);
  auto* message = new QPlainTextEdit(error.Message(), this);
  message->setObjectName(QStringLiteral("EdtMensaje"));
  message->setReadOnly(true);
  message->setAccessibleName(QStringLiteral("Mensaje de error"));
  // Room for about four lines of text plus a small margin; a longer message scrolls instead of
  // squeezing the table.
  message->setMaximumHeight(4 * fontMetrics().height() + 12);
  errorLabel->setBuddy(message);

  auto* valuesLabel = new QLabel(QStringLiteral("&Valores del registro:"), this);
  values_ = new QTableWidget(0, 4, this);
  values_->setObjectName(QStringLiteral("GrdValores"));
  values_->setAccessibleName(QStringLiteral("Valores del registro"));
  values_->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor cambiado"),
                                      QStringLiteral("Valor en el servidor"),
                                      QStringLiteral("Valor original")});
  values_->verticalHeader()->hide();
  values_->setWordWrap(false);
  values_->horizontalHeader()->setStretchLastSection(true);
  // Tab then leaves the table for the next control instead of walking through its cells.
  values_->setTabKeyNavigation(false);
  values_->setSelectionMode(QAbstractItemView::SingleSelection);
  valuesLabel->setBuddy(values_);

  conflictsOnly_ = new QCheckBox(QStringLiteral("Solo los campos en &conflicto"), this);
  changedOnly_ = new QCheckBox(QStringLiteral("Solo los campos cam&biados"), this);
  // Set before the signals are connected, so it does not trigger a Fill; the table is filled once,
  // at the end of the constructor. A modification starts with only its changed fields, the other
  // kinds with every column.
  changedOnly_->setChecked(updateKind == data::UpdateKind::Modify);
  connect(conflictsOnly_, &QCheckBox::toggled, this, &ReconcileErrorForm::Fill);
  connect(changedOnly_, &QCheckBox::toggled, this, &ReconcileErrorForm::Fill);

  auto* group = new QGroupBox(QStringLiteral("Acción"), this);
  actions_ = new QButtonGroup(this);
  auto* groupLayout = new QVBoxLayout(group);
  for (ReconcileAction action : kActions) {
    auto* radio = new QRadioButton(ActionCaption(action), group);
    // The enum value is the button id, which lets Action cast the checked id straight back and
    // SetAction find the button.
    actions_->addButton(radio, int(action));
    groupLayout->addWidget(radio);
  }
  // An inserted row cannot be refreshed nor merged: the server has none to give.
  if (updateKind == data::UpdateKind::Insert) {
    actions_->button(int(ReconcileAction::Refresh))->setEnabled(false);
  }
  // A deleted row has no new values to edit; Fill makes its cells read-only for the same reason.
  actions_->button(int(ReconcileAction::Correct))
      ->setEnabled(updateKind != data::UpdateKind::Delete);
  // One button is checked from the start and the group is exclusive, so Action finds a checked id.
  SetAction(ReconcileAction::Skip);

  connect(values_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // The table also signals itemChanged when Fill places its items; without the filling_ test,
    // merely opening the dialog or toggling a filter would select Correct. Column 1 is the only
    // one that can be edited.
    if (!filling_ && item->column() == 1) SetAction(ReconcileAction::Correct);
  });

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* checks = new QHBoxLayout;
  checks->addWidget(conflictsOnly_);
  checks->addWidget(changedOnly_);
  checks->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(kindLabel);
  left->addWidget(errorLabel);
  left->addWidget(message);
  left->addWidget(valuesLabel);
  left->addWidget(values_, 1);
  left->addLayout(checks);
  auto* right = new QVBoxLayout;
  right->addWidget(group);
  right->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addWidget(buttons);
  resize(720, 380);
  // Runs last because it needs the table and both check boxes.
  Fill();
}

ReconcileErrorForm::~ReconcileErrorForm() = default;

// Rebuilds the table from the error, one row for each column that passes both filters. It runs at
// construction and on every toggle of a check box.
void ReconcileErrorForm::Fill() {
  filling_ = true;
  values_->setRowCount(0);
  const data::DeltaRow& row = error_.Row();
  const data::FieldDefs& columns = error_.Columns();
  for (int c = 0; c < columns.Count(); ++c) {
    const QString& name = columns[c].Name;
    const bool changed = row.Changed(c);
    const Variant current = error_.CurValue(name);
    const Variant newValue = error_.NewValue(name);
    // With no server values there is nothing to compare, so no field counts as a conflict.
    // Otherwise a field conflicts when the server's value now differs from the one the row was
    // read with: original 10, server 12 is a conflict.
    const bool conflict = !error_.CurrentValues().empty() && current != error_.OldValue(name);
    if (changedOnly_->isChecked() && !changed) continue;
    if (conflictsOnly_->isChecked() && !conflict) continue;
    // Skipped columns leave no gap, so a table row number is not a column index; ApplyCorrections
    // therefore finds the field by the name in column 0.
    const int r = values_->rowCount();
    values_->insertRow(r);
    // The table takes ownership of each item handed to setItem.
    auto cell = [](const QString& text, bool editable) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                              : item->flags() & ~Qt::ItemIsEditable);
      return item;
    };
    const bool editable = kind_ != data::UpdateKind::Delete;
    values_->setItem(r, 0, cell(name, false));
    // Three cases: a deletion shows nothing, an inserted or changed field shows its new value, and
    // an untouched field of a modification shows the unchanged marker.
    values_->setItem(r, 1,
                     cell(kind_ == data::UpdateKind::Delete              ? QString()
                          : changed || kind_ == data::UpdateKind::Insert ? Shown(newValue)
                                                                         : kUnchanged,
                          editable));
    // Blank when the server's values are not known, which keeps that case apart from a server
    // value that is null and shows the null marker.
    values_->setItem(r, 2,
                     cell(error_.CurrentValues().empty() ? QString() : Shown(current), false));
    values_->setItem(
        r, 3,
        cell(kind_ == data::UpdateKind::Insert ? QString() : Shown(error_.OldValue(name)), false));
  }
  values_->resizeColumnsToContents();
  filling_ = false;
}

data::ReconcileAction ReconcileErrorForm::Action() const {
  return ReconcileAction(actions_->checkedId());
}

void ReconcileErrorForm::SetAction(ReconcileAction action) {
  // An action without a button is ignored and the earlier choice stays.
  if (QAbstractButton* button = actions_->button(int(action))) button->setChecked(true);
}

// Covers only the rows now in the table; fields hidden by a filter keep the values the error
// already has.
void ReconcileErrorForm::ApplyCorrections() {
  for (int r = 0; r < values_->rowCount(); ++r) {
    const QString text = values_->item(r, 1)->text();
    if (text == kUnchanged) continue;
    const QString name = values_->item(r, 0)->text();
    const Variant value = text == kNull ? Variant::Null() : Variant(text);
    // Writes only real differences. A numeric 12 is shown as "12", and CompareText compares that
    // text with the number by value, so an untouched cell does not replace the number with a text.
    if (Variant::CompareText(value, error_.NewValue(name), false) != 0) {
      error_.SetNewValue(name, value);
    }
  }
}

// Anything but accepting the dialog gives Abort, whatever button was checked. The cells are read
// while the form still exists, and only for Correct, so edits followed by another choice are
// dropped.
data::ReconcileAction ShowReconcileErrorDialog(data::DataSet* dataSet, data::ReconcileError& error,
                                               data::UpdateKind updateKind, QWidget* parent) {
  ReconcileErrorForm form(dataSet, error, updateKind,
                          parent != nullptr ? parent : QApplication::activeWindow());
  if (form.exec() != QDialog::Accepted) return ReconcileAction::Abort;
  const ReconcileAction action = form.Action();
  if (action == ReconcileAction::Correct) form.ApplyCorrections();
  return action;
}

}  // namespace orvane::ui
