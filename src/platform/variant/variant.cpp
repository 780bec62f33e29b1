/*
 * Implements a tagged value that holds a number, text, bytes or an array in shared storage, with
 * conversions and comparison between the kinds. The type tag says which union member is alive, so
 * text, bytes and arrays are built by placement new and ended by Destroy. Copies of an array share
 * one block until MutableArray splits it before a write. The Try conversions report failure by
 * their result, and the throwing conversions are built on them. AsType and CompareText rest on
 * those conversions, so a change to one rule, such as True counting as -1, shows in all of them.
 */
#include "platform/variant/variant.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "platform/rtl/exception.h"
#include "platform/rtl/formatting.h"

namespace orvane {

// The block that copies of an array share through a shared_ptr.
struct Variant::ArrayData {
  VariantList items;
};

namespace {

// Gives Elements something to refer to when the variant is no array; it lives until the program
// ends.
const VariantList& EmptyList() {
  static const VariantList empty;
  return empty;
}

bool IsSignedKind(VarType t) {
  return t == VarType::Int8 || t == VarType::Int16 || t == VarType::Int32 || t == VarType::Int64;
}
bool IsUnsignedKind(VarType t) {
  return t == VarType::UInt8 || t == VarType::UInt16 || t == VarType::UInt32 ||
         t == VarType::UInt64;
}

// Round half to even, as the platform converts floats to integers.
bool RoundToInt64(double d, int64_t* out) {
  // NaN must be caught first, because both range comparisons below are false for it.
  if (std::isnan(d)) return false;
  const double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
  // The upper bound is exclusive: the largest int64 has no exact double and would round up to
  // 2^63, which does not fit. Infinities fail here too.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  *out = static_cast<int64_t>(r);
  return true;
}

int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

QString VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Int8: return QStringLiteral("ShortInt");
    case VarType::Int16: return QStringLiteral("Smallint");
    case VarType::Int32: return QStringLiteral("Integer");
    case VarType::Int64: return QStringLiteral("Int64");
    case VarType::UInt8: return QStringLiteral("Byte");
    case VarType::UInt16: return QStringLiteral("Word");
    case VarType::UInt32: return QStringLiteral("LongWord");
    case VarType::UInt64: return QStringLiteral("UInt64");
    case VarType::Single: return QStringLiteral("Single");
    case VarType::Double: return QStringLiteral("Double");
    case VarType::Currency: return QStringLiteral("Currency");
    case VarType::Date: return QStringLiteral("Date");
    case VarType::Boolean: return QStringLiteral("Boolean");
    case VarType::String: return QStringLiteral("OleStr");
    case VarType::Bytes: return QStringLiteral("Array Byte");
    case VarType::Array: return QStringLiteral("Array Variant");
  }
  // Reached only for a value outside the enum.
  return QStringLiteral("Unknown");
}

// --- lifetime ----------------------------------------------------------------------------------

void Variant::Destroy() noexcept {
  // Only these three kinds own something; the rest are plain numbers in num_.
  switch (type_) {
    case VarType::String: str_.~QString(); break;
    case VarType::Bytes: bytes_.~QByteArray(); break;
    case VarType::Array: array_.~shared_ptr(); break;
    default: break;
  }
  // Leaves a valid Empty value, so a second Destroy does nothing and CopyFrom or MoveFrom may
  // build a new member in place.
  type_ = VarType::Empty;
  num_.i = 0;
}

// The target must own nothing, since placement new overwrites the storage without ending an old
// member. An array copies only the pointer, so both variants then share its elements.
void Variant::CopyFrom(const Variant& other) {
  switch (other.type_) {
    case VarType::String: new (&str_) QString(other.str_); break;
    case VarType::Bytes: new (&bytes_) QByteArray(other.bytes_); break;
    case VarType::Array: new (&array_) std::shared_ptr<ArrayData>(other.array_); break;
    default: num_ = other.num_; break;
  }
  // Set last: if copying a member throws, the tag does not yet claim a member that was never
  // built.
  type_ = other.type_;
}

// Has the same precondition as CopyFrom: the target must own nothing.
void Variant::MoveFrom(Variant&& other) noexcept {
  switch (other.type_) {
    case VarType::String: new (&str_) QString(std::move(other.str_)); break;
    case VarType::Bytes: new (&bytes_) QByteArray(std::move(other.bytes_)); break;
    case VarType::Array: new (&array_) std::shared_ptr<ArrayData>(std::move(other.array_)); break;
    default: num_ = other.num_; break;
  }
  type_ = other.type_;
  // A moved-from member still needs its destructor; this also leaves the source Empty instead of
  // holding a hollow text or a null array pointer.
  other.Destroy();
}

Variant::Variant(const Variant& other) : type_(VarType::Empty) { CopyFrom(other); }
Variant::Variant(Variant&& other) noexcept : type_(VarType::Empty) { MoveFrom(std::move(other)); }

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The source may sit inside this variant's own array, as in v = v.At(0). Destroying first
    // could free it, so the copy is taken beforehand. A copy that throws also leaves the old value
    // untouched.
    Variant copy(other);
    Destroy();
    MoveFrom(std::move(copy));
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test a self-move would destroy the value before reading it.
  if (this != &other) {
    Destroy();
    MoveFrom(std::move(other));
  }
  return *this;
}

Variant::~Variant() { Destroy(); }

Variant::Variant(const QString& value) : type_(VarType::String) { new (&str_) QString(value); }
Variant::Variant(QString&& value) : type_(VarType::String) {
  new (&str_) QString(std::move(value));
}
Variant::Variant(const char* utf8) : type_(VarType::String) {
  new (&str_) QString(QString::fromUtf8(utf8));
}
Variant::Variant(const QByteArray& bytes) : type_(VarType::Bytes) {
  new (&bytes_) QByteArray(bytes);
}
Variant::Variant(const VariantList& elements) : type_(VarType::Array) {
  new (&array_) std::shared_ptr<ArrayData>(std::make_shared<ArrayData>(ArrayData{elements}));
}
Variant::Variant(VariantList&& elements) : type_(VarType::Array) {
  new (&array_)
      std::shared_ptr<ArrayData>(std::make_shared<ArrayData>(ArrayData{std::move(elements)}));
}
Variant::Variant(std::initializer_list<Variant> elements) : Variant(VariantList(elements)) {}

// --- factories ---------------------------------------------------------------------------------

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}

// Storing through the 64-bit member extends the sign, so each signed kind can later be read from
// num_.i whatever its width: an int8 of -1 is stored as the int64 -1.
#define ORVANE_SIGNED_FACTORY(Name, Kind, Type) \
  Variant Variant::Name(Type value) {           \
    Variant v;                                  \
    v.type_ = VarType::Kind;                    \
    v.num_.i = value;                           \
    return v;                                   \
  }
// The unsigned twin fills num_.u with zeros above the value: a uint8 of 255 is stored as 255, not
// -1.
#define ORVANE_UNSIGNED_FACTORY(Name, Kind, Type) \
  Variant Variant::Name(Type value) {             \
    Variant v;                                    \
    v.type_ = VarType::Kind;                      \
    v.num_.u = value;                             \
    return v;                                     \
  }
// Each line defines one factory; Currency uses the signed form because its amount is an int64
// scaled by 10,000.
ORVANE_SIGNED_FACTORY(FromInt8, Int8, int8_t)
ORVANE_SIGNED_FACTORY(FromInt16, Int16, int16_t)
ORVANE_SIGNED_FACTORY(FromInt32, Int32, int32_t)
ORVANE_SIGNED_FACTORY(FromInt64, Int64, int64_t)
ORVANE_SIGNED_FACTORY(FromCurrencyScaled, Currency, int64_t)
ORVANE_UNSIGNED_FACTORY(FromUInt8, UInt8, uint8_t)
ORVANE_UNSIGNED_FACTORY(FromUInt16, UInt16, uint16_t)
ORVANE_UNSIGNED_FACTORY(FromUInt32, UInt32, uint32_t)
ORVANE_UNSIGNED_FACTORY(FromUInt64, UInt64, uint64_t)
#undef ORVANE_SIGNED_FACTORY
#undef ORVANE_UNSIGNED_FACTORY

Variant Variant::FromSingle(float value) {
  Variant v;
  v.type_ = VarType::Single;
  v.num_.f = value;
  return v;
}
Variant Variant::FromDouble(double value) { return Variant(value); }
Variant Variant::FromCurrency(double value) {
  // Keeps four decimals, so 1.25 is stored as 12500. llround takes halves away from zero, unlike
  // the half-to-even rounding used when converting to integers.
  return FromCurrencyScaled(std::llround(value * 10000.0));
}
Variant Variant::FromDate(double dateTime) {
  Variant v;
  v.type_ = VarType::Date;
  v.num_.d = dateTime;
  return v;
}
Variant Variant::FromBool(bool value) { return Variant(value); }
Variant Variant::FromString(const QString& value) { return Variant(value); }
Variant Variant::FromBytes(const QByteArray& value) { return Variant(value); }
// A negative count gives an empty array; the elements start as Empty.
Variant Variant::NewArray(int count) { return Variant(VariantList(std::max(count, 0))); }
Variant Variant::EmptyArray() { return Variant(VariantList()); }

// --- kind tests --------------------------------------------------------------------------------

bool Variant::IsOrdinal() const {
  // Boolean counts as ordinal but not as numeric, and Currency counts as a float although it is
  // stored as an integer.
  return IsSignedKind(type_) || IsUnsignedKind(type_) || type_ == VarType::Boolean;
}
bool Variant::IsFloat() const {
  return type_ == VarType::Single || type_ == VarType::Double || type_ == VarType::Currency;
}
bool Variant::IsNumeric() const {
  return IsSignedKind(type_) || IsUnsignedKind(type_) || IsFloat();
}

void Variant::ThrowCast(VarType target) const {
  throw ConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                         .arg(VarTypeName(type_), VarTypeName(target)));
}

// --- conversions -------------------------------------------------------------------------------

bool Variant::TryToString(QString* out) const {
  // Empty and Null both give an empty text and succeed, whereas Null fails in the numeric
  // conversions. Bytes and arrays have no text form.
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: *out = QString(); return true;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64: *out = QString::number(num_.i); return true;
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64: *out = QString::number(num_.u); return true;
    case VarType::Single: *out = rtl::SingleToStr(num_.f); return true;
    case VarType::Double: *out = rtl::FloatToStr(num_.d); return true;
    case VarType::Currency: *out = rtl::CurrScaledToStr(num_.i); return true;
    case VarType::Date: *out = rtl::DateTimeToStr(num_.d); return true;
    case VarType::Boolean:
      *out = num_.b ? QStringLiteral("True") : QStringLiteral("False");
      return true;
    case VarType::String: *out = str_; return true;
    case VarType::Bytes:
    case VarType::Array: return false;
  }
  return false;
}

// The throwing form: it runs the Try version and turns failure into a ConvertError naming both
// types. The other throwing scalar conversions work the same way.
QString Variant::ToString() const {
  QString out;
  if (!TryToString(&out)) ThrowCast(VarType::String);
  return out;
}

// Empty counts as 0, but Null, bytes and arrays fail.
bool Variant::TryToDouble(double* out) const {
  switch (type_) {
    case VarType::Empty: *out = 0; return true;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64: *out = static_cast<double>(num_.i); return true;
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64: *out = static_cast<double>(num_.u); return true;
    case VarType::Single: *out = num_.f; return true;
    case VarType::Double:
    case VarType::Date: *out = num_.d; return true;
    case VarType::Currency: *out = static_cast<double>(num_.i) / 10000.0; return true;
    // True is -1 as a number, so it compares below False.
    case VarType::Boolean: *out = num_.b ? -1.0 : 0.0; return true;
    case VarType::String: return rtl::TryStrToFloat(str_, out);
    default: return false;
  }
}

double Variant::ToDouble() const {
  double out = 0;
  if (!TryToDouble(&out)) ThrowCast(VarType::Double);
  return out;
}

bool Variant::TryToInt64(int64_t* out) const {
  switch (type_) {
    case VarType::Empty: *out = 0; return true;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64: *out = num_.i; return true;
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
      // Values above the int64 maximum are refused rather than wrapped to negative numbers.
      if (num_.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      *out = static_cast<int64_t>(num_.u);
      return true;
    case VarType::Boolean: *out = num_.b ? -1 : 0; return true;
    case VarType::String: {
      qint64 i = 0;
      // Tried before the float route because a double cannot hold every integer beyond 2^53; large
      // whole numbers in text stay exact this way.
      if (rtl::TryStrToInt64(str_, &i)) {
        *out = i;
        return true;
      }
      double d = 0;
      // Text with a fraction is rounded half to even: 2.5 gives 2 and 3.5 gives 4.
      return rtl::TryStrToFloat(str_, &d) && RoundToInt64(d, out);
    }
    case VarType::Currency: {
      // Scaled by 10,000: round half to even on the exact fixed-point value.
      const int64_t q = num_.i / 10000, r = num_.i % 10000;
      int64_t result = q;
      // The remainder has the sign of the amount, so each direction has its own test, and q & 1
      // finds an odd quotient. 25000 (2.5) has q = 2 and stays 2; 35000 (3.5) has q = 3 and
      // becomes 4; -35000 becomes -4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++result;
      if (r < -5000 || (r == -5000 && (q & 1))) --result;
      *out = result;
      return true;
    }
    default: {
      // Floats and dates go through double and are rounded. Null, bytes and arrays also land here
      // and fail in TryToDouble.
      double d = 0;
      return TryToDouble(&d) && RoundToInt64(d, out);
    }
  }
}

int64_t Variant::ToInt64() const {
  int64_t out = 0;
  if (!TryToInt64(&out)) ThrowCast(VarType::Int64);
  return out;
}

bool Variant::TryToInt(int32_t* out) const {
  int64_t wide = 0;
  // The range is tested on the 64-bit result, after rounding, so an oversized value fails instead
  // of being cut.
  if (!TryToInt64(&wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *out = static_cast<int32_t>(wide);
  return true;
}

int32_t Variant::ToInt() const {
  int32_t out = 0;
  if (!TryToInt(&out)) ThrowCast(VarType::Int32);
  return out;
}

bool Variant::TryToBool(bool* out) const {
  switch (type_) {
    case VarType::Empty: *out = false; return true;
    case VarType::Boolean: *out = num_.b; return true;
    case VarType::String: {
      // The words are accepted in any letter case with blanks around them; other text must read as
      // a number, and a nonzero one is true.
      const QString s = str_.trimmed();
      if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        *out = true;
        return true;
      }
      if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        *out = false;
        return true;
      }
      double d = 0;
      if (!rtl::TryStrToFloat(s, &d)) return false;
      *out = d != 0;
      return true;
    }
    default: {
      double d = 0;
      // Null fails here rather than counting as false; Empty was handled above.
      if (!TryToDouble(&d)) return false;
      *out = d != 0;
      return true;
    }
  }
}

bool Variant::ToBool() const {
  bool out = false;
  if (!TryToBool(&out)) ThrowCast(VarType::Boolean);
  return out;
}

bool Variant::TryToDateTime(double* out) const {
  // Text goes to the date parser, not the number parser; other kinds supply their number as the
  // date value.
  if (type_ == VarType::String) return rtl::TryStrToDateTime(str_, out);
  return TryToDouble(out);
}

double Variant::ToDateTime() const {
  double out = 0;
  if (!TryToDateTime(&out)) ThrowCast(VarType::Date);
  return out;
}

QByteArray Variant::ToBytes() const {
  switch (type_) {
    case VarType::Empty: return QByteArray();
    case VarType::Bytes: return bytes_;
    // Text is encoded as UTF-8, so the byte count can exceed the character count.
    case VarType::String: return str_.toUtf8();
    case VarType::Array: {
      QByteArray out;
      out.reserve(Count());
      for (const Variant& e : array_->items) {
        int32_t b = 0;
        // Each element must convert to a whole number from 0 to 255: {1, 255} gives the bytes 01
        // FF, while 256 or True (-1) throws.
        if (!e.TryToInt(&b) || b < 0 || b > 255) ThrowCast(VarType::Bytes);
        out.append(static_cast<char>(b));
      }
      return out;
    }
    default: ThrowCast(VarType::Bytes);
  }
}

// Converts through the throwing conversions, so a value that does not fit raises ConvertError.
// Null becomes an empty text when a string is asked for, but throws for numeric targets.
Variant Variant::AsType(VarType type) const {
  if (type == type_) return *this;
  switch (type) {
    case VarType::Empty: return Variant();
    case VarType::Null: return Null();
    case VarType::Int8: {
      const int64_t v = ToInt64();
      // Checked after rounding: 127.4 becomes 127 and fits, while 127.5 rounds to 128 and throws.
      if (v < INT8_MIN || v > INT8_MAX) ThrowCast(type);
      return FromInt8(static_cast<int8_t>(v));
    }
    case VarType::Int16: {
      const int64_t v = ToInt64();
      if (v < INT16_MIN || v > INT16_MAX) ThrowCast(type);
      return FromInt16(static_cast<int16_t>(v));
    }
    case VarType::Int32: return FromInt32(ToInt());
    case VarType::Int64: return FromInt64(ToInt64());
    case VarType::UInt8: {
      const int64_t v = ToInt64();
      if (v < 0 || v > UINT8_MAX) ThrowCast(type);
      return FromUInt8(static_cast<uint8_t>(v));
    }
    case VarType::UInt16: {
      const int64_t v = ToInt64();
      if (v < 0 || v > UINT16_MAX) ThrowCast(type);
      return FromUInt16(static_cast<uint16_t>(v));
    }
    case VarType::UInt32: {
      const int64_t v = ToInt64();
      if (v < 0 || v > UINT32_MAX) ThrowCast(type);
      return FromUInt32(static_cast<uint32_t>(v));
    }
    case VarType::UInt64: {
      // Unsigned sources are copied directly, because ToInt64 would refuse values above the int64
      // maximum.
      if (IsUnsignedKind(type_)) return FromUInt64(num_.u);
      const int64_t v = ToInt64();
      if (v < 0) ThrowCast(type);
      return FromUInt64(static_cast<uint64_t>(v));
    }
    case VarType::Single: return FromSingle(static_cast<float>(ToDouble()));
    case VarType::Double: return FromDouble(ToDouble());
    case VarType::Currency: return FromCurrency(ToDouble());
    case VarType::Date: return FromDate(ToDateTime());
    case VarType::Boolean: return FromBool(ToBool());
    case VarType::String: return FromString(ToString());
    case VarType::Bytes: return FromBytes(ToBytes());
    // Only a value that is already an array can be returned as one, and that case left at the top.
    case VarType::Array: ThrowCast(type);
  }
  ThrowCast(type);
}

// Returns a reference without converting: a number gives the shared empty text, not its digits.
// The reference to a real text lasts only while this variant keeps it.
const QString& Variant::StringRef() const {
  static const QString empty;
  return type_ == VarType::String ? str_ : empty;
}

const QByteArray& Variant::BytesRef() const {
  static const QByteArray empty;
  return type_ == VarType::Bytes ? bytes_ : empty;
}

int64_t Variant::CurrencyScaled() const { return type_ == VarType::Currency ? num_.i : 0; }

// --- arrays ------------------------------------------------------------------------------------

int Variant::Count() const {
  // Zero for anything but an array, which lets the index checks below also refuse other kinds
  // before array_ is touched.
  return type_ == VarType::Array ? static_cast<int>(array_->items.size()) : 0;
}

const VariantList& Variant::Elements() const {
  return type_ == VarType::Array ? array_->items : EmptyList();
}

// Every change to an array goes through here. Any other value is discarded and replaced by an
// empty array, so appending to a text starts a new list.
Variant::ArrayData* Variant::MutableArray() {
  if (type_ != VarType::Array) {
    *this = EmptyArray();
  } else if (array_.use_count() > 1) {
    // Another variant shares the block, so this one takes its own copy first: after b = a,
    // b.Append(1) leaves a as it was. Nested arrays stay shared until they are written to
    // themselves.
    array_ = std::make_shared<ArrayData>(*array_);
  }
  return array_.get();
}

const Variant& Variant::At(int index) const {
  if (index < 0 || index >= Count()) {
    throw ConvertError(QStringLiteral("Variant array index out of bounds"));
  }
  return array_->items[static_cast<size_t>(index)];
}

// The non-const form splits a shared array even if the caller only reads, since it hands out a
// writable reference. Elements or the const form avoid that copy.
Variant& Variant::At(int index) {
  if (index < 0 || index >= Count()) {
    throw ConvertError(QStringLiteral("Variant array index out of bounds"));
  }
  return MutableArray()->items[static_cast<size_t>(index)];
}

void Variant::Append(const Variant& value) {
  Variant copy(value);  // value may be an element of this very array
  MutableArray()->items.push_back(std::move(copy));
}

void Variant::Resize(int count) {
  // A negative count clears the array; added elements are Empty.
  MutableArray()->items.resize(static_cast<size_t>(std::max(count, 0)));
}

void Variant::RemoveAt(int index) {
  // Checked before MutableArray, so a bad index neither copies a shared array nor replaces a value
  // of another kind.
  if (index < 0 || index >= Count()) {
    throw ConvertError(QStringLiteral("Variant array index out of bounds"));
  }
  auto& items = MutableArray()->items;
  items.erase(items.begin() + index);
}

// --- comparison --------------------------------------------------------------------------------

int Variant::CompareText(const Variant& a, const Variant& b, bool caseInsensitive) {
  const bool aBlank = a.IsBlank(), bBlank = b.IsBlank();
  // Blank values equal each other and sort before everything else.
  if (aBlank || bBlank) return aBlank == bBlank ? 0 : (aBlank ? -1 : 1);

  if (a.IsArray() || b.IsArray()) {
    // An array sorts after any value that is not one.
    if (!(a.IsArray() && b.IsArray())) return a.IsArray() ? 1 : -1;
    const auto& x = a.Elements();
    const auto& y = b.Elements();
    // The first differing element decides; if there is none, the shorter array comes first. So {1,
    // 2} is below {1, 3}, and {1} is below {1, 2}.
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      const int c = CompareText(x[i], y[i], caseInsensitive);
      if (c != 0) return c;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
  }

  if (a.IsBytes() || b.IsBytes()) {
    // Text on the other side is compared by its UTF-8 bytes; a number there has no byte form and
    // makes ToBytes throw.
    const int c = a.ToBytes().compare(b.ToBytes());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }

  const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (a.IsString() && b.IsString()) {
    const int c = a.str_.compare(b.str_, cs);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }

  // At least one side is a number, date or boolean.
  if (a.IsString() || b.IsString()) {
    const Variant& text = a.IsString() ? a : b;
    const Variant& other = a.IsString() ? b : a;
    double t = 0, o = 0;
    int c = 0;
    // Against a date the text is read as a date, otherwise as a number, so "5" equals the integer
    // 5.
    const bool textIsNumber = other.IsDate() ? text.TryToDateTime(&t) : text.TryToDouble(&t);
    if (textIsNumber && other.TryToDouble(&o)) {
      c = Sign(t - o);
    } else {
      // Text that cannot be read that way is compared with the other value's own text, which lets
      // "true" match True when letter case is ignored.
      const int k = text.str_.compare(other.ToString(), cs);
      c = k < 0 ? -1 : (k > 0 ? 1 : 0);
    }
    // c was worked out as text against other, so it is reversed when the text is b. For a = 5 and
    // b = "7", c is 1 and the result is -1.
    return a.IsString() ? c : -c;
  }

  // Exact integer comparison when both sides are integers.
  const bool aInt = IsSignedKind(a.type_) || IsUnsignedKind(a.type_);
  const bool bInt = IsSignedKind(b.type_) || IsUnsignedKind(b.type_);
  if (aInt && bInt) {
    if (IsUnsignedKind(a.type_) && IsUnsignedKind(b.type_)) {
      return a.num_.u < b.num_.u ? -1 : (a.num_.u > b.num_.u ? 1 : 0);
    }
    // An unsigned value above the int64 maximum exceeds every signed one. Once both such cases are
    // gone, each side reads correctly through num_.i.
    if (IsUnsignedKind(a.type_) && a.num_.u > static_cast<uint64_t>(INT64_MAX)) return 1;
    if (IsUnsignedKind(b.type_) && b.num_.u > static_cast<uint64_t>(INT64_MAX)) return -1;
    const int64_t x = a.num_.i, y = b.num_.i;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Left are pairs with a float, currency, date or boolean, compared as doubles.
  const double x = a.ToDouble(), y = b.ToDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

int Variant::Compare(const Variant& a, const Variant& b) { return CompareText(a, b, false); }

// Stricter than Compare: the kinds must match too, so an Int32 of 5 and an Int64 of 5 are not
// identical although Compare gives 0.
bool Variant::Identical(const Variant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::String: return str_ == other.str_;
    case VarType::Bytes: return bytes_ == other.bytes_;
    case VarType::Array: {
      const auto& x = array_->items;
      const auto& y = other.array_->items;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!x[i].Identical(y[i])) return false;
      }
      return true;
    }
    case VarType::Single: return num_.f == other.num_.f;
    case VarType::Double:
    case VarType::Date:
      // NaN does not equal itself, so two NaNs are matched explicitly.
      return num_.d == other.num_.d || (std::isnan(num_.d) && std::isnan(other.num_.d));
    case VarType::Boolean: return num_.b == other.num_.b;
    // Covers the integer kinds and Currency; unsigned values can share the test because equality
    // depends only on the 64 bits.
    default: return num_.i == other.num_.i;
  }
}

// Names the kind along with the value, so values with the same text stay distinct: an array of the
// Int32 1 and Null gives Array[2]{Integer(1), Null}.
QString Variant::DebugText() const {
  switch (type_) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::String: return QStringLiteral("String(\"%1\")").arg(str_);
    case VarType::Bytes:
      return QStringLiteral("Bytes(%1)").arg(QString::fromLatin1(bytes_.toHex()));
    case VarType::Array: {
      QStringList parts;
      for (const Variant& e : array_->items) parts << e.DebugText();
      return QStringLiteral("Array[%1]{%2}").arg(Count()).arg(parts.join(QStringLiteral(", ")));
    }
    case VarType::Date:
      return QStringLiteral("Date(%1)")
          .arg(rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), num_.d));
    // ToString cannot fail here, since bytes and arrays were handled above.
    default: return QStringLiteral("%1(%2)").arg(VarTypeName(type_), ToString());
  }
}

// Has the name and signature GoogleTest looks for when it prints a value in a failed assertion.
void PrintTo(const Variant& value, std::ostream* os) { *os << value.DebugText().toStdString(); }

}  // namespace orvane
