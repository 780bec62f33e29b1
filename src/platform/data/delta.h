#pragma once

#include <QString>
#include <vector>

#include "platform/data/data_types.h"
#include "platform/data/field_def.h"
#include "platform/variant/variant.h"

namespace orvane::data {

// One changed record, as a provider applies it.
struct DeltaRow {
  UpdateKind Kind = UpdateKind::Modify;
  quint32 RecordId = 0;   // the record in its dataset; an UpdateError names the row instead
  VariantList OldValues;  // Modify and Delete: the values before the change, one per column
  VariantList NewValues;  // Insert and Modify: the values after it

  // Insert: the value is not null; Modify: old and new differ; Delete: never.
  bool Changed(int column) const;
};

// The changes not yet applied, in the dataset's record order (deletions included).
struct Delta {
  FieldDefs Columns;  // the dataset's data columns, in the order of the values
  std::vector<DeltaRow> Rows;

  bool IsEmpty() const { return Rows.empty(); }
  int ColumnIndex(const QString& name) const { return Columns.IndexOf(name); }
};

// A row of a delta that the provider refused.
struct UpdateError {
  int Row = -1;  // index in Delta::Rows
  QString Message;
  int ErrorCode = 0;
  VariantList CurrentValues;  // the provider's values of the record now, when it sent them
};

// What OnReconcileError gets for a refused row. With the Correct action the new values that the
// handler set are written into the record, and the change stays to be applied again.
class ReconcileError {
 public:
  ReconcileError(const Delta& delta, const UpdateError& error);

  const QString& Message() const { return message_; }
  int ErrorCode() const { return errorCode_; }
  UpdateKind Kind() const { return row_.Kind; }
  const DeltaRow& Row() const { return row_; }
  const FieldDefs& Columns() const { return columns_; }

  // Values of a column by name; Null when the row has none (an insert has no old values).
  Variant OldValue(const QString& field) const;
  Variant NewValue(const QString& field) const;
  Variant CurValue(const QString& field) const;
  // Raises DatabaseError "Field 'X' not found".
  void SetNewValue(const QString& field, const Variant& value);
  bool NewValuesChanged() const { return newValuesChanged_; }
  const VariantList& CurrentValues() const { return current_; }

 private:
  int Column(const QString& field) const;

  const FieldDefs& columns_;
  DeltaRow row_;
  VariantList current_;
  QString message_;
  int errorCode_;
  bool newValuesChanged_ = false;
};

}  // namespace orvane::data
