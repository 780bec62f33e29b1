#pragma once

#include <QDialog>

#include "platform/data/data_types.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace orvane::data {
class DataSet;
class ReconcileError;
}  // namespace orvane::data

namespace orvane::ui {

// The platform's reconcile-error dialog for a row the provider refused: the kind of change, the
// error, the row's values (changed, the server's now, original) and the action to take. Changed
// values may be corrected in place, which chooses "Corregir".
class ReconcileErrorForm : public QDialog {
  Q_OBJECT

 public:
  ReconcileErrorForm(data::DataSet* dataSet, data::ReconcileError& error,
                     data::UpdateKind updateKind, QWidget* parent = nullptr);
  ~ReconcileErrorForm() override;

  // The action chosen (Skip until the user chooses another); Abort when the dialog is cancelled.
  data::ReconcileAction Action() const;
  void SetAction(data::ReconcileAction action);
  // Writes the corrected values into the error (only for Correct).
  void ApplyCorrections();

  QTableWidget* Values() const { return values_; }
  QCheckBox* ConflictsOnly() const { return conflictsOnly_; }
  QCheckBox* ChangedOnly() const { return changedOnly_; }

  // The column titles and action captions.
  static QString ActionCaption(data::ReconcileAction action);

 private:
  void Fill();

  data::ReconcileError& error_;
  data::UpdateKind kind_;
  QTableWidget* values_;
  QCheckBox* conflictsOnly_;
  QCheckBox* changedOnly_;
  QButtonGroup* actions_;
  bool filling_ = false;
};

// Shows the dialog modally and answers the action chosen (corrections written into the error).
data::ReconcileAction ShowReconcileErrorDialog(data::DataSet* dataSet, data::ReconcileError& error,
                                               data::UpdateKind updateKind,
                                               QWidget* parent = nullptr);

}  // namespace orvane::ui
