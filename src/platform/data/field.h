#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "platform/data/data_types.h"
#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

namespace orvane::data {

class DataSet;

// One column of a dataset as code reads and writes it: a data field stored in the records, a
// calculated field filled by OnCalcFields, or a lookup field that shows a value of another
// dataset found by key. Reads give the value of the dataset's active record (the current one, or
// the one being calculated or filtered); the As… readers give the default of their kind for
// Null (empty text, 0, false). Writes need the dataset in edit or insert state.
class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  ~Field();

  data::DataSet* DataSet() const { return dataSet_; }
  const QString& FieldName() const { return name_; }
  // The label shown to users: the display label, or the name when there is none.
  QString DisplayLabel() const { return displayLabel_.isEmpty() ? name_ : displayLabel_; }
  void SetDisplayLabel(const QString& label);
  QString DisplayName() const { return DisplayLabel(); }
  FieldType DataType() const { return dataType_; }
  data::FieldKind FieldKind() const { return kind_; }
  int Size() const { return size_; }
  void SetSize(int size);  // only while the dataset is closed
  int Precision() const { return precision_; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Position among the dataset's fields; moving a field shifts the others.
  int Index() const;
  void SetIndex(int index);
  // 1-based column of a data field in the dataset's records; 0 for calculated and lookup fields.
  int FieldNo() const { return column_ + 1; }
  qintptr Tag() const { return tag_; }
  void SetTag(qintptr tag) { tag_ = tag; }
  // The platform's class name of a field of this type ("TStringField", "TBlobField", …).
  QString ClassName() const;
  // Width in characters a grid gives the column.
  int DisplayWidth() const;
  void SetDisplayWidth(int width);
  // Pattern of DisplayText for dates and times (the date-time pattern language); empty = default.
  const QString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const QString& format);

  bool IsBlob() const { return IsBlobType(dataType_); }
  bool FixedChar() const { return dataType_ == FieldType::FixedChar; }
  bool Calculated() const { return kind_ == data::FieldKind::Calculated; }
  bool Lookup() const { return kind_ == data::FieldKind::Lookup; }
  // The field accepts writes: not read-only and the dataset can be modified.
  bool CanModify() const;

  Variant Value() const;
  void SetValue(const Variant& value);
  // Value of the record before the changes not yet applied (the current value when there are none).
  Variant OldValue() const;
  bool IsNull() const;
  void Clear() { SetValue(Variant::Null()); }

  QString AsString() const;
  void SetAsString(const QString& value);  // an empty text clears fields that are not texts
  int AsInteger() const;
  void SetAsInteger(int value) { SetValue(Variant::FromInt32(value)); }
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 value) { SetValue(Variant::FromInt64(value)); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(Variant::FromDouble(value)); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { SetValue(Variant::FromCurrency(value)); }
  rtl::DateTime AsDateTime() const;
  void SetAsDateTime(rtl::DateTime value) { SetValue(Variant::FromDate(value)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(Variant::FromBool(value)); }
  // Bytes of a blob; memos give their text as UTF-8.
  QByteArray AsBytes() const;
  void SetAsBytes(const QByteArray& value) { SetValue(Variant(value)); }
  Variant AsVariant() const { return Value(); }
  void SetAsVariant(const Variant& value) { SetValue(value); }

  // Text shown in grids and labels: OnGetText when assigned, else the value formatted for display
  // (memos and blobs show "(MEMO)", "(BLOB)", … in upper case when they hold a value).
  QString DisplayText() const;
  // Text for editing: OnGetText (not for display) when assigned, else AsString.
  QString Text() const;
  // Writes an edited text: OnSetText when assigned, else SetAsString.
  void SetText(const QString& text);
  // Asks the controls linked to this field to take the focus.
  void FocusControl();

  // Lookup fields: the value of LookupResultField in the record of LookupDataSet whose
  // LookupKeyFields equal this dataset's KeyFields (";"-separated lists of the same length).
  data::DataSet* LookupDataSet() const;
  void SetLookupDataSet(data::DataSet* dataSet);
  const QString& KeyFields() const { return keyFields_; }
  void SetKeyFields(const QString& names) { keyFields_ = names; }
  const QString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
  const QString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const QString& name) { lookupResultField_ = name; }

  // Runs before a new value is kept; the field already reads the new value, and raising an error
  // rejects it.
  const FieldNotifyEvent& OnValidate() const { return onValidate_; }
  void SetOnValidate(FieldNotifyEvent handler) { onValidate_ = std::move(handler); }
  const FieldNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(FieldNotifyEvent handler) { onChange_ = std::move(handler); }
  const FieldGetTextEvent& OnGetText() const { return onGetText_; }
  void SetOnGetText(FieldGetTextEvent handler) { onGetText_ = std::move(handler); }
  const FieldSetTextEvent& OnSetText() const { return onSetText_; }
  void SetOnSetText(FieldSetTextEvent handler) { onSetText_ = std::move(handler); }

 private:
  friend class DataSet;
  Field(data::DataSet* dataSet, QString name, FieldType type, int size, data::FieldKind kind);
  QString FormattedText(bool display) const;

  data::DataSet* dataSet_;
  QString name_;
  QString displayLabel_;
  QString displayFormat_;
  FieldType dataType_;
  data::FieldKind kind_;
  int size_;
  int precision_ = 0;
  int displayWidth_ = -1;    // -1: derived from the type and size
  int column_ = -1;          // storage column of a bound data field
  int calcSlot_ = -1;        // slot in the calculated values of calculated and lookup fields
  bool persistent_ = false;  // created by code, kept when the dataset's structure is rebuilt
  bool required_ = false;
  bool readOnly_ = false;
  bool visible_ = true;
  qintptr tag_ = 0;
  QPointer<data::DataSet> lookupDataSet_;
  QString keyFields_, lookupKeyFields_, lookupResultField_;
  FieldNotifyEvent onValidate_, onChange_;
  FieldGetTextEvent onGetText_;
  FieldSetTextEvent onSetText_;
};

}  // namespace orvane::data
