/*
 * Keeps the settings of one dataset column and converts its value between the dataset's variant
 * and text, numbers, dates or bytes. A field holds no value itself: reads and writes go through
 * Value and SetValue to the owning dataset. The typed getters build on Value, and text input ends
 * in SetAsString unless a handler takes it over. Changes to label, width, visibility, format or
 * order are announced through the dataset, but only while it is active.
 */
#include "platform/data/field.h"

#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane::data {

// The dataset pointer is kept and used without a null check by the other methods, so it must be
// valid as long as the field is in use.
Field::Field(data::DataSet* dataSet, QString name, FieldType type, int size, data::FieldKind kind)
    : dataSet_(dataSet), name_(std::move(name)), dataType_(type), kind_(kind), size_(size) {}

Field::~Field() = default;

void Field::SetDisplayLabel(const QString& label) {
  displayLabel_ = label;
  if (dataSet_->Active()) dataSet_->Notify(DataEvent::LayoutChange);
}

void Field::SetVisible(bool visible) {
  // Setting the same value again sends no notification.
  if (visible_ == visible) return;
  visible_ = visible;
  if (dataSet_->Active()) dataSet_->Notify(DataEvent::LayoutChange);
}

void Field::SetSize(int size) {
  // Checked first, so the size stays unchanged when the dataset is active and the check raises an
  // error.
  dataSet_->CheckInactive();
  size_ = size;
}

// Found by identity, not by name; -1 means that the dataset does not list this field.
int Field::Index() const {
  const auto& fields = dataSet_->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == this) return static_cast<int>(i);
  }
  return -1;
}

void Field::SetIndex(int index) {
  auto& fields = dataSet_->fields_;
  const int from = Index();
  // An index out of range moves the field to the nearest end: with 5 fields, 9 becomes 4.
  index = std::clamp(index, 0, static_cast<int>(fields.size()) - 1);
  if (from < 0 || from == index) return;
  // The list owns the fields, so this one is moved out first; erasing its entry would otherwise
  // destroy the object whose method is running.
  std::unique_ptr<Field> self = std::move(fields[static_cast<size_t>(from)]);
  fields.erase(fields.begin() + from);
  // The index counts after the removal, so it is the final position: moving A from 0 to 2 in A, B,
  // C, D gives B, C, A, D.
  fields.insert(fields.begin() + index, std::move(self));
  // Runs once the owning list has its new order and before listeners hear of the change.
  dataSet_->RebuildFieldList();
  if (dataSet_->Active()) dataSet_->Notify(DataEvent::LayoutChange);
}

// Several types can share a name, so the result does not identify the data type: String and
// FixedChar give the same one.
QString Field::ClassName() const {
  switch (dataType_) {
    case FieldType::String:
    case FieldType::FixedChar: return QStringLiteral("TStringField");
    case FieldType::WideString: return QStringLiteral("TWideStringField");
    case FieldType::ShortInt: return QStringLiteral("TShortintField");
    case FieldType::Byte: return QStringLiteral("TByteField");
    case FieldType::Smallint: return QStringLiteral("TSmallintField");
    case FieldType::Word: return QStringLiteral("TWordField");
    case FieldType::Integer: return QStringLiteral("TIntegerField");
    case FieldType::LongWord: return QStringLiteral("TLongWordField");
    case FieldType::LargeInt: return QStringLiteral("TLargeintField");
    case FieldType::AutoInc: return QStringLiteral("TAutoIncField");
    case FieldType::Boolean: return QStringLiteral("TBooleanField");
    case FieldType::Float: return QStringLiteral("TFloatField");
    case FieldType::Currency: return QStringLiteral("TCurrencyField");
    case FieldType::BCD: return QStringLiteral("TBCDField");
    case FieldType::Date: return QStringLiteral("TDateField");
    case FieldType::Time: return QStringLiteral("TTimeField");
    case FieldType::DateTime: return QStringLiteral("TDateTimeField");
    case FieldType::Memo:
    case FieldType::OraClob: return QStringLiteral("TMemoField");
    case FieldType::WideMemo: return QStringLiteral("TWideMemoField");
    case FieldType::Blob: return QStringLiteral("TBlobField");
    case FieldType::Unknown: break;
  }
  return QStringLiteral("TField");
}

int Field::DisplayWidth() const {
  // A negative width means that none was set, so setting one brings back the default for the type.
  if (displayWidth_ >= 0) return displayWidth_;
  switch (dataType_) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString: return size_;
    case FieldType::Boolean: return 5;
    case FieldType::DateTime: return 18;
    default: return 10;
  }
}

void Field::SetDisplayWidth(int width) {
  displayWidth_ = width;
  if (dataSet_->Active()) dataSet_->Notify(DataEvent::LayoutChange);
}

void Field::SetDisplayFormat(const QString& format) {
  displayFormat_ = format;
  // Sends DataSetChange, not LayoutChange as the other display settings do: the format changes the
  // shown text, not the columns.
  if (dataSet_->Active()) dataSet_->Notify(DataEvent::DataSetChange);
}

bool Field::CanModify() const {
  // Calculated fields are refused whatever their read-only flag says; other kinds depend on that
  // flag and on the dataset.
  return !readOnly_ && kind_ != data::FieldKind::Calculated && dataSet_->CanModify();
}

Variant Field::Value() const { return dataSet_->GetFieldValue(this); }
void Field::SetValue(const Variant& value) { dataSet_->SetFieldValue(this, value); }
Variant Field::OldValue() const { return dataSet_->GetOldValue(this); }
bool Field::IsNull() const { return Value().IsBlank(); }

QString Field::AsString() const {
  const Variant v = Value();
  // Null reads as an empty string, so callers that must tell the two apart need IsNull.
  if (v.IsBlank()) return QString();
  switch (dataType_) {
    // Latin-1 maps each byte to one character, and SetAsString turns the characters back into the
    // same bytes.
    case FieldType::Blob: return QString::fromLatin1(v.BytesRef());
    case FieldType::Date: return rtl::DateToStr(v.ToDateTime());
    case FieldType::Time: return rtl::TimeToStr(v.ToDateTime());
    case FieldType::DateTime: return rtl::DateTimeToStr(v.ToDateTime());
    // Formats the scaled integer directly, without a detour through a double.
    case FieldType::Currency: return rtl::CurrScaledToStr(v.CurrencyScaled());
    default: return v.ToString();
  }
}

void Field::SetAsString(const QString& value) {
  // Text is passed on as it is, with its spaces, and empty text is set as a value instead of
  // clearing the field.
  if (IsTextType(dataType_) || IsMemoType(dataType_)) {
    SetValue(Variant(value));
    return;
  }
  if (dataType_ == FieldType::Blob) {
    SetValue(Variant(value.toLatin1()));
    return;
  }
  const QString text = value.trimmed();
  // For the remaining types blank input means null, not a parse error.
  if (text.isEmpty()) {
    Clear();
    return;
  }
  switch (dataType_) {
    // "t" and "TRU" set true, "f" sets false. Empty text cannot get here; it would count as a
    // beginning of "True".
    case FieldType::Boolean: {
      // Any beginning of "True" or "False", as the platform reads its display values.
      if (QStringLiteral("True").startsWith(text, Qt::CaseInsensitive)) {
        SetValue(Variant::FromBool(true));
      } else if (QStringLiteral("False").startsWith(text, Qt::CaseInsensitive)) {
        SetValue(Variant::FromBool(false));
      } else {
        throw ConvertError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                               .arg(value, DisplayName()));
      }
      return;
    }
    case FieldType::Date: SetValue(Variant::FromDate(rtl::StrToDate(text))); return;
    case FieldType::Time: SetValue(Variant::FromDate(rtl::StrToTime(text))); return;
    case FieldType::DateTime: SetValue(Variant::FromDate(rtl::StrToDateTime(text))); return;
    case FieldType::Float:
    case FieldType::BCD:
    // BCD and Currency input passes through a double as well.
    case FieldType::Currency: SetValue(Variant::FromDouble(rtl::StrToFloat(text))); return;
    default: SetValue(Variant::FromInt64(rtl::StrToInt64(text))); return;
  }
}

int Field::AsInteger() const {
  const Variant v = Value();
  // A null field reads as 0, the same as a stored 0. The other numeric, date and boolean getters
  // treat null alike.
  return v.IsBlank() ? 0 : v.ToInt();
}

qint64 Field::AsLargeInt() const {
  const Variant v = Value();
  return v.IsBlank() ? 0 : v.ToInt64();
}

double Field::AsFloat() const {
  const Variant v = Value();
  return v.IsBlank() ? 0.0 : v.ToDouble();
}

rtl::DateTime Field::AsDateTime() const {
  const Variant v = Value();
  return v.IsBlank() ? 0.0 : v.ToDateTime();
}

bool Field::AsBoolean() const {
  const Variant v = Value();
  return v.IsBlank() ? false : v.ToBool();
}

QByteArray Field::AsBytes() const {
  const Variant v = Value();
  if (v.IsBlank()) return QByteArray();
  // Byte values are returned unchanged; any other type gives the UTF-8 bytes of its AsString text.
  return v.IsBytes() ? v.BytesRef() : AsString().toUtf8();
}

// The common fallback of DisplayText and Text when no handler is set; display tells the two apart.
QString Field::FormattedText(bool display) const {
  if (IsBlob()) {
    if (!display) return AsString();
    const QString name = FieldTypeName(dataType_);
    // Shows a placeholder instead of the content, and its case tells whether there is any: a type
    // name Memo gives (Memo) for null and (MEMO) otherwise.
    return QLatin1Char('(') + (IsNull() ? name : name.toUpper()) + QLatin1Char(')');
  }
  // The display format applies to date and time types only; other types ignore it.
  if (display && !displayFormat_.isEmpty() &&
      (dataType_ == FieldType::Date || dataType_ == FieldType::Time ||
       dataType_ == FieldType::DateTime)) {
    const Variant v = Value();
    return v.IsBlank() ? QString() : rtl::FormatDateTime(displayFormat_, v.ToDateTime());
  }
  return AsString();
}

QString Field::DisplayText() const {
  if (onGetText_) {
    QString text;
    // The handler replaces the standard text completely, so a handler that sets nothing gives
    // empty text. The last argument is true for display and false in Text.
    onGetText_(const_cast<Field*>(this), text, true);
    return text;
  }
  return FormattedText(true);
}

QString Field::Text() const {
  if (onGetText_) {
    QString text;
    onGetText_(const_cast<Field*>(this), text, false);
    return text;
  }
  return FormattedText(false);
}

void Field::SetText(const QString& text) {
  // With a handler set, nothing is stored here; the handler has to set the value itself.
  if (onSetText_) {
    onSetText_(this, text);
  } else {
    SetAsString(text);
  }
}

void Field::FocusControl() {
  // The field travels as an integer in the event data, so a receiver has to cast it back to a
  // Field pointer.
  dataSet_->Notify(DataEvent::FocusControl, reinterpret_cast<qintptr>(this));
}

data::DataSet* Field::LookupDataSet() const { return lookupDataSet_.data(); }

void Field::SetLookupDataSet(data::DataSet* dataSet) { lookupDataSet_ = dataSet; }

}  // namespace orvane::data
