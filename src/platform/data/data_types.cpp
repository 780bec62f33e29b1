/*
 * Names and groups the field types, and converts values to the form in which a column of a given
 * type keeps them. Coerce is the centre: a blank becomes Null, a value already of the column's
 * NativeKind passes through, and the rest is converted by type. Integer columns end in
 * CheckedInteger, which raises on a value out of range, whereas text that is too long is cut
 * without an error.
 */
#include "platform/data/data_types.h"

#include <cmath>
#include <limits>

#include "platform/data/value_coercion.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"

namespace orvane::data {

// The names do not all match the enumerators in case: ShortInt gives "Shortint" and LargeInt gives
// "Largeint". With no default in the switch, a compiler can warn of an enumerator left out; the
// last return covers values outside the enum.
QString FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::Unknown: return QStringLiteral("Unknown");
    case FieldType::String: return QStringLiteral("String");
    case FieldType::FixedChar: return QStringLiteral("FixedChar");
    case FieldType::WideString: return QStringLiteral("WideString");
    case FieldType::ShortInt: return QStringLiteral("Shortint");
    case FieldType::Byte: return QStringLiteral("Byte");
    case FieldType::Smallint: return QStringLiteral("Smallint");
    case FieldType::Word: return QStringLiteral("Word");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::LongWord: return QStringLiteral("LongWord");
    case FieldType::LargeInt: return QStringLiteral("Largeint");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::BCD: return QStringLiteral("BCD");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::WideMemo: return QStringLiteral("WideMemo");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::OraClob: return QStringLiteral("OraClob");
  }
  return QStringLiteral("Unknown");
}

// These are the types whose size limits the text in Coerce. Memo types are left out, so their text
// is not cut.
bool IsTextType(FieldType type) {
  return type == FieldType::String || type == FieldType::FixedChar || type == FieldType::WideString;
}

bool IsMemoType(FieldType type) {
  return type == FieldType::Memo || type == FieldType::WideMemo || type == FieldType::OraClob;
}

// Every memo type counts as a blob type too, so code that treats the two differently must test
// IsMemoType first.
bool IsBlobType(FieldType type) { return IsMemoType(type) || type == FieldType::Blob; }

bool IsIntegerType(FieldType type) {
  switch (type) {
    case FieldType::ShortInt:
    case FieldType::Byte:
    case FieldType::Smallint:
    case FieldType::Word:
    case FieldType::Integer:
    case FieldType::LongWord:
    case FieldType::LargeInt:
    case FieldType::AutoInc: return true;
    default: return false;
  }
}

bool IsNumericType(FieldType type) {
  return IsIntegerType(type) || type == FieldType::Float || type == FieldType::Currency ||
         type == FieldType::BCD;
}

namespace detail {

namespace {

// Reads the value as 64 bits, checks it against the column's range and only then narrows it. For a
// Byte column 300 lies above 255 and raises; without the check the cast would store 44.
Variant CheckedInteger(FieldType type, const Variant& value, const QString& fieldName) {
  const int64_t v = value.ToInt64();
  // The full 64-bit range is the default, and LargeInt keeps it, so nothing that ToInt64 returns
  // is refused for that type.
  int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  switch (type) {
    case FieldType::ShortInt: lo = -128, hi = 127; break;
    case FieldType::Byte: lo = 0, hi = 255; break;
    case FieldType::Smallint: lo = -32768, hi = 32767; break;
    case FieldType::Word: lo = 0, hi = 65535; break;
    case FieldType::Integer:
    case FieldType::AutoInc:
      lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
      break;
    case FieldType::LongWord: lo = 0, hi = std::numeric_limits<uint32_t>::max(); break;
    default: break;
  }
  if (v < lo || v > hi) {
    throw ConvertError(
        QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
            .arg(v)
            .arg(fieldName)
            .arg(lo)
            .arg(hi));
  }
  switch (type) {
    case FieldType::ShortInt: return Variant::FromInt8(static_cast<int8_t>(v));
    case FieldType::Byte: return Variant::FromUInt8(static_cast<uint8_t>(v));
    case FieldType::Smallint: return Variant::FromInt16(static_cast<int16_t>(v));
    case FieldType::Word: return Variant::FromUInt16(static_cast<uint16_t>(v));
    case FieldType::LongWord: return Variant::FromUInt32(static_cast<uint32_t>(v));
    case FieldType::LargeInt: return Variant::FromInt64(v);
    // Integer and AutoInc end here. A new integer type needs a case in both switches, or its
    // values are cut to 32 bits without an error.
    default: return Variant::FromInt32(static_cast<int32_t>(v));
  }
}

QString TextOf(const Variant& value) {
  // Bytes given to a text column are read as UTF-8, the form the text columns give them back in.
  return value.IsBytes() ? QString::fromUtf8(value.BytesRef()) : value.ToString();
}

}  // namespace

VarType NativeKind(FieldType type) {
  switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::OraClob: return VarType::String;
    case FieldType::Blob: return VarType::Bytes;
    case FieldType::Boolean: return VarType::Boolean;
    // BCD shares the double with Float, so its columns do not keep decimal digits as such.
    case FieldType::Float:
    case FieldType::BCD: return VarType::Double;
    case FieldType::Currency: return VarType::Currency;
    case FieldType::DateTime: return VarType::Date;
    case FieldType::ShortInt: return VarType::Int8;
    case FieldType::Byte: return VarType::UInt8;
    case FieldType::Smallint: return VarType::Int16;
    case FieldType::Word: return VarType::UInt16;
    case FieldType::Integer:
    case FieldType::AutoInc: return VarType::Int32;
    case FieldType::LongWord: return VarType::UInt32;
    case FieldType::LargeInt: return VarType::Int64;
    // Date and Time land here although they are stored as VarType::Date. Such a value may hold
    // both a day and a time, so it must not match and skip the cut that Coerce makes. DateTime
    // keeps both parts and has its own case above.
    default: return VarType::Empty;
  }
}

Variant Coerce(FieldType type, int size, const Variant& value, const QString& fieldName) {
  // Comes before everything else, so the conversions below do not have to deal with blanks.
  if (value.IsBlank()) return Variant::Null();
  // The kind is compared first, so StringRef is called only on a string. A size of 0 or less means
  // no limit. "ABCDE" for a String column of size 3 fails the test and goes on to be cut. Integers
  // that match need no range check, since each kind covers exactly its column's range.
  if (value.Type() == NativeKind(type) &&
      (!IsTextType(type) || size <= 0 || value.StringRef().size() <= size)) {
    return value;  // already as the column keeps it
  }
  switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString: {
      QString text = TextOf(value);
      // The size counts QString's 16-bit units, not bytes: "ABCDE" with size 3 becomes "ABC".
      if (size > 0 && text.size() > size) text.truncate(size);
      return Variant(std::move(text));
    }
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::OraClob:
    // The size is ignored for memos, and a column of Unknown type keeps its value as text.
    case FieldType::Unknown: return Variant(TextOf(value));
    case FieldType::Blob:
      // Texts given to a byte column keep one byte per character.
      return value.IsString() ? Variant(value.StringRef().toLatin1()) : Variant(value.ToBytes());
    case FieldType::Boolean: return Variant::FromBool(value.ToBool());
    case FieldType::Float:
    case FieldType::BCD: return Variant::FromDouble(value.ToDouble());
    case FieldType::Currency:
      return value.Type() == VarType::Currency ? value : Variant::FromCurrency(value.ToDouble());
    // A day with the time 14:30 keeps only the day in a Date column and only 14:30 in a Time
    // column, both as VarType::Date.
    case FieldType::Date: return Variant::FromDate(rtl::DateOf(value.ToDateTime()));
    case FieldType::Time: return Variant::FromDate(rtl::TimeOf(value.ToDateTime()));
    case FieldType::DateTime: return Variant::FromDate(value.ToDateTime());
    // Only the integer types are left at this point; a new type that is not an integer needs its
    // own case above, or it would be stored as one.
    default: return CheckedInteger(type, value, fieldName);
  }
}

}  // namespace detail

}  // namespace orvane::data
