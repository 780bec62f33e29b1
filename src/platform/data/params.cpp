/*
 * Holds a list of named values, each with a data type and a parameter type. The list owns each
 * Param through a separate allocation, so references to one stay valid while others are added,
 * until it is removed or the list is assigned to. Names are found ignoring case and the first
 * match wins, as CreateParam does not check for duplicates. The typed setters replace type and
 * value together, whereas SetValue keeps a type already known.
 */
#include "platform/data/params.h"

#include "platform/rtl/exception.h"

namespace orvane::data {

namespace {

// A null has no type of its own and gives Unknown, which leaves the parameter's type open.
FieldType TypeOfValue(const Variant& value) {
  switch (value.Type()) {
    case VarType::Int8: return FieldType::ShortInt;
    case VarType::UInt8: return FieldType::Byte;
    case VarType::Int16: return FieldType::Smallint;
    case VarType::UInt16: return FieldType::Word;
    case VarType::Int32: return FieldType::Integer;
    case VarType::UInt32: return FieldType::LongWord;
    case VarType::Int64:
    case VarType::UInt64: return FieldType::LargeInt;
    case VarType::Single:
    case VarType::Double: return FieldType::Float;
    case VarType::Currency: return FieldType::Currency;
    case VarType::Date: return FieldType::DateTime;
    case VarType::Boolean: return FieldType::Boolean;
    case VarType::String: return FieldType::String;
    case VarType::Bytes: return FieldType::Blob;
    default: return FieldType::Unknown;
  }
}

}  // namespace

Param::Param(QString name, FieldType dataType, data::ParamType paramType)
    : name_(std::move(name)), dataType_(dataType), paramType_(paramType) {}

void Param::SetValue(const Variant& value) {
  value_ = value.IsEmpty() ? Variant::Null() : value;
  // The first value with a known type settles an open type. After a null and then a 32-bit 5 the
  // type is Integer, and a text set later through SetValue does not change it.
  if (dataType_ == FieldType::Unknown) dataType_ = TypeOfValue(value_);
}

QString Param::AsString() const { return value_.IsBlank() ? QString() : value_.ToString(); }
int Param::AsInteger() const { return value_.IsBlank() ? 0 : value_.ToInt(); }
double Param::AsFloat() const { return value_.IsBlank() ? 0.0 : value_.ToDouble(); }
bool Param::AsBoolean() const { return value_.IsBlank() ? false : value_.ToBool(); }
rtl::DateTime Param::AsDateTime() const { return value_.IsBlank() ? 0.0 : value_.ToDateTime(); }

void Param::SetAsString(const QString& value) {
  dataType_ = FieldType::String;
  value_ = Variant(value);
}
void Param::SetAsInteger(int value) {
  dataType_ = FieldType::Integer;
  value_ = Variant::FromInt32(value);
}
void Param::SetAsSmallInt(int value) {
  dataType_ = FieldType::Smallint;
  value_ = Variant::FromInt16(static_cast<int16_t>(value));
}
void Param::SetAsWord(int value) {
  dataType_ = FieldType::Word;
  value_ = Variant::FromUInt16(static_cast<uint16_t>(value));
}
void Param::SetAsFloat(double value) {
  dataType_ = FieldType::Float;
  value_ = Variant::FromDouble(value);
}
void Param::SetAsCurrency(double value) {
  dataType_ = FieldType::Currency;
  value_ = Variant::FromCurrency(value);
}
void Param::SetAsBoolean(bool value) {
  dataType_ = FieldType::Boolean;
  value_ = Variant::FromBool(value);
}
void Param::SetAsDate(rtl::DateTime value) {
  dataType_ = FieldType::Date;
  // The time of day is cut off so that the value agrees with the Date type.
  value_ = Variant::FromDate(rtl::DateOf(value));
}
void Param::SetAsDateTime(rtl::DateTime value) {
  dataType_ = FieldType::DateTime;
  value_ = Variant::FromDate(value);
}

Params::Params(const Params& other) { *this = other; }

Params& Params::operator=(const Params& other) {
  // Without this check, assigning a list to itself would clear the items it is about to copy.
  if (this == &other) return *this;
  items_.clear();
  // Each Param is copied into a new object, so the two lists share nothing.
  for (const auto& p : other.items_) items_.push_back(std::make_unique<Param>(*p));
  return *this;
}

Param& Params::CreateParam(FieldType dataType, const QString& name, data::ParamType paramType) {
  items_.push_back(std::make_unique<Param>(name, dataType, paramType));
  return *items_.back();
}

Param* Params::FindParam(const QString& name) const {
  for (const auto& p : items_) {
    if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
  }
  return nullptr;
}

Param& Params::ParamByName(const QString& name) const {
  Param* p = FindParam(name);
  if (!p) throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
  return *p;
}

void Params::RemoveParam(const QString& name) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if ((*it)->Name().compare(name, Qt::CaseInsensitive) == 0) {
      // Erasing invalidates the iterator, so the loop must end here; a second parameter of the
      // same name stays.
      items_.erase(it);
      return;
    }
  }
}

// Matches by name, not by position. Parameters without a counterpart keep their value, and names
// found only in the other list are ignored.
void Params::AssignValues(const Params& other) {
  for (const auto& p : items_) {
    if (const Param* source = other.FindParam(p->Name())) p->SetValue(source->Value());
  }
}

}  // namespace orvane::data
