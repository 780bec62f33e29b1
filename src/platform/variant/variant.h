#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace orvane {

// The kinds of value a Variant holds, as the system exchanges them with its server.
enum class VarType : uint8_t {
  Empty,  // unassigned
  Null,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Single,
  Double,
  Currency,  // fixed point, four decimals (stored as the value times 10,000)
  Date,      // days since 30 December 1899, time of day as fraction
  Boolean,
  String,
  Bytes,
  Array,  // one-dimensional, lower bound 0, elements are variants
};

// Name of a kind as conversion errors print it ("Integer", "Date", "Array Variant", …).
QString VarTypeName(VarType type);

class Variant;
using VariantList = std::vector<Variant>;

// OLE-style variant with value semantics: copying a variant copies its text, bytes or array
// (arrays share their elements until one copy changes).
class Variant {
 public:
  Variant() noexcept : type_(VarType::Empty) { num_.i = 0; }
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  // Implicit constructors for the kinds code writes most.
  Variant(bool value) noexcept : type_(VarType::Boolean) { num_.b = value; }
  Variant(int value) noexcept : type_(VarType::Int32) { num_.i = value; }
  Variant(long long value) noexcept : type_(VarType::Int64) { num_.i = value; }
  Variant(long value) noexcept : type_(VarType::Int64) { num_.i = value; }
  Variant(unsigned value) noexcept : type_(VarType::UInt32) { num_.u = value; }
  Variant(unsigned long value) noexcept : type_(VarType::UInt64) { num_.u = value; }
  Variant(unsigned long long value) noexcept : type_(VarType::UInt64) { num_.u = value; }
  Variant(double value) noexcept : type_(VarType::Double) { num_.d = value; }
  Variant(const QString& value);
  Variant(QString&& value);
  Variant(const char* utf8);
  Variant(const QByteArray& bytes);
  Variant(const VariantList& elements);
  Variant(VariantList&& elements);
  Variant(std::initializer_list<Variant> elements);

  static Variant Null();
  static Variant FromInt8(int8_t v);
  static Variant FromInt16(int16_t v);
  static Variant FromInt32(int32_t v);
  static Variant FromInt64(int64_t v);
  static Variant FromUInt8(uint8_t v);
  static Variant FromUInt16(uint16_t v);
  static Variant FromUInt32(uint32_t v);
  static Variant FromUInt64(uint64_t v);
  static Variant FromSingle(float v);
  static Variant FromDouble(double v);
  static Variant FromCurrency(double v);              // rounded to four decimals
  static Variant FromCurrencyScaled(int64_t scaled);  // the value times 10,000
  static Variant FromDate(double dateTime);
  static Variant FromBool(bool v);
  static Variant FromString(const QString& v);
  static Variant FromBytes(const QByteArray& v);
  // A new array with bounds 0 to count - 1, every element unassigned.
  static Variant NewArray(int count);
  // An array with no elements (a "empty variant array", not the empty variant).
  static Variant EmptyArray();

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  // Cleared: holds nothing. Of the kinds exchanged with the server only the unassigned value is
  // (there are no interface kinds that could be released).
  bool IsClear() const { return type_ == VarType::Empty; }
  // Unassigned, Null or cleared: what callers test before reading a value.
  bool IsBlank() const { return IsClear() || type_ == VarType::Null; }
  bool IsArray() const { return type_ == VarType::Array; }
  bool IsString() const { return type_ == VarType::String; }
  bool IsBytes() const { return type_ == VarType::Bytes; }
  bool IsBoolean() const { return type_ == VarType::Boolean; }
  bool IsDate() const { return type_ == VarType::Date; }
  bool IsOrdinal() const;  // any integer kind or boolean
  bool IsFloat() const;    // single, double, currency
  bool IsNumeric() const;  // integers, floats and currency

  // Conversions. The To… forms raise ConvertError when the value does not convert; the Try…
  // forms say false and leave the output alone.
  QString ToString() const;  // Empty and Null give an empty text
  int32_t ToInt() const;     // floats round half to even, as the platform does
  int64_t ToInt64() const;
  double ToDouble() const;
  bool ToBool() const;
  double ToDateTime() const;
  QByteArray ToBytes() const;  // bytes as they are, text as UTF-8
  bool TryToString(QString* out) const;
  bool TryToInt(int32_t* out) const;
  bool TryToInt64(int64_t* out) const;
  bool TryToDouble(double* out) const;
  bool TryToBool(bool* out) const;
  bool TryToDateTime(double* out) const;

  // The same value as another kind (VarAsType); ConvertError when it does not convert.
  Variant AsType(VarType type) const;

  // Raw payloads, valid only for the matching kinds.
  const QString& StringRef() const;
  const QByteArray& BytesRef() const;
  int64_t CurrencyScaled() const;

  // Arrays. Count() is 0 for anything that is not an array; HighBound() is Count() - 1.
  int Count() const;
  int HighBound() const { return Count() - 1; }
  const Variant& At(int index) const;  // ConvertError "Variant array index out of bounds"
  Variant& At(int index);
  const Variant& operator[](int index) const { return At(index); }
  Variant& operator[](int index) { return At(index); }
  void Append(const Variant& value);  // turns the value into an array when it is not one
  void Resize(int count);             // keeps the first elements, new ones unassigned
  void RemoveAt(int index);
  const VariantList& Elements() const;  // empty list for a non-array

  // Value comparison: numbers, dates and booleans by number, texts by text (a text against a
  // number compares as a number when it reads as one). Empty and Null are equal to each other
  // and below every other value. Arrays compare element by element.
  static int Compare(const Variant& a, const Variant& b);
  // Compare() ignoring letter case for texts.
  static int CompareText(const Variant& a, const Variant& b, bool caseInsensitive);
  friend bool operator==(const Variant& a, const Variant& b) { return Compare(a, b) == 0; }
  friend bool operator!=(const Variant& a, const Variant& b) { return Compare(a, b) != 0; }
  // Same kind and same value (no conversion): what the wire and the tests check.
  bool Identical(const Variant& other) const;

  // Human-readable form for logs and test failures: kind and value ("Int32(5)", "Array[2]{…}").
  QString DebugText() const;

 private:
  struct ArrayData;
  void Destroy() noexcept;
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant&& other) noexcept;
  ArrayData* MutableArray();
  [[noreturn]] void ThrowCast(VarType target) const;

  VarType type_;
  union Number {
    int64_t i;
    uint64_t u;
    double d;
    float f;
    bool b;
  };
  union {
    Number num_;
    QString str_;
    QByteArray bytes_;
    std::shared_ptr<ArrayData> array_;
  };
};

// Prints DebugText(); lets GoogleTest show variants in failures.
void PrintTo(const Variant& value, std::ostream* os);

}  // namespace orvane
