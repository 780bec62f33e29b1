#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/data/data_types.h"
#include "platform/rtl/date_time.h"
#include "platform/variant/variant.h"

namespace orvane::data {

// A named parameter of a command: what a provider substitutes for ":NAME" in the command text.
// The As… writers also set the data type; the readers give the default of their kind for Null.
class Param {
 public:
  Param() = default;
  Param(QString name, FieldType dataType, data::ParamType paramType);

  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  FieldType DataType() const { return dataType_; }
  void SetDataType(FieldType type) { dataType_ = type; }
  data::ParamType ParamType() const { return paramType_; }
  void SetParamType(data::ParamType type) { paramType_ = type; }

  const Variant& Value() const { return value_; }
  // Keeps the value as given; a parameter without a data type takes the value's.
  void SetValue(const Variant& value);
  bool IsNull() const { return value_.IsBlank(); }
  void Clear() { value_ = Variant::Null(); }

  QString AsString() const;
  void SetAsString(const QString& value);
  int AsInteger() const;
  void SetAsInteger(int value);
  int AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(int value);
  int AsWord() const { return AsInteger(); }
  void SetAsWord(int value);
  double AsFloat() const;
  void SetAsFloat(double value);
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  rtl::DateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(rtl::DateTime value);
  rtl::DateTime AsDateTime() const;
  void SetAsDateTime(rtl::DateTime value);

 private:
  QString name_;
  FieldType dataType_ = FieldType::Unknown;
  data::ParamType paramType_ = data::ParamType::Unknown;
  Variant value_ = Variant::Null();
};

// Ordered parameters; names are found ignoring letter case.
class Params {
 public:
  Params() = default;
  Params(const Params& other);
  Params& operator=(const Params& other);

  Param& CreateParam(FieldType dataType, const QString& name,
                     data::ParamType paramType = data::ParamType::Input);
  Param* FindParam(const QString& name) const;
  // Raises DatabaseError "Parameter 'X' not found".
  Param& ParamByName(const QString& name) const;
  void RemoveParam(const QString& name);
  void Clear() { items_.clear(); }

  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  Param& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }

  // Copies the values of the parameters of the same name.
  void AssignValues(const Params& other);

 private:
  std::vector<std::unique_ptr<Param>> items_;  // stable addresses for callers holding a Param&
};

}  // namespace orvane::data
